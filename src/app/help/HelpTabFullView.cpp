/*
 * Shows the command help as a full tab: a header with a glyph, a title and a count, then the
 * search bar, dividers, and the command list in a scroll area that takes the remaining height.
 * Each query goes to the list first and then refreshes the count. On every appearance change, the
 * label and scroll-bar colours are reapplied from the theme. A hide that the application makes
 * itself clears the query and scrolls back to the top, so the next showing starts fresh.
 */
#include "help/HelpTabFullView.h"

#include "help/CmdEntryTable.h"
#include "help/CommandLineHelpList.h"
#include "help/CommandLineHelpParts.h"
#include "help/CommandLineHelpSearchBar.h"
#include "models/PreferencesStore.h"
#include "state/TabList.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/PanelScrollBarLook.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace wendlark {

namespace {

constexpr int padding = 8;

} // namespace

HelpTabFullView::HelpTabFullView(TabList &tabs, const PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("helpTabFull"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());
    stack->addWidget(new CommandLineHelpDivider(preferences, this));
    m_searchBar = new CommandLineHelpSearchBar(preferences, this);
    stack->addWidget(m_searchBar);
    stack->addWidget(new CommandLineHelpDivider(preferences, this));

    m_list = new CommandLineHelpList(tabs, preferences, CmdEntryTable::allCmds(), this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("helpTabScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Unlike the compact panel, this scroll area shows its vertical bar whenever the list is
    // taller than the space left for it.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The scroll area gets stretch 1, so it takes all the height the header, search bar and
    // dividers leave.
    stack->addWidget(m_scroll, 1);

    // The query reaches the list before the count is refreshed, so `shownEntries` already reflects
    // the new filter when it is counted.
    connect(m_searchBar, &CommandLineHelpSearchBar::queryChanged, this, [this](const QString &query) {
        m_list->setQuery(query);
        showCount();
    });
    connect(&preferences, &PreferencesStore::appearanceChanged, this, &HelpTabFullView::applyTheme);
    // The count is set once before any query and then again on each change; colours are applied
    // only after the labels exist.
    showCount();
    applyTheme();
}

QWidget *HelpTabFullView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("helpTabHeader"));
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(8);
    row->addWidget(new CommandLineHelpGlyph(m_preferences, QStringLiteral("info.circle"),
                                            LarkType::label(), &LarkTheme::fgMid, header));
    m_title = new QLabel(QStringLiteral("Command Line Help"), header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(LarkType::body());
    row->addWidget(m_title);
    row->addStretch(1);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("helpTabCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(LarkType::microMono());
    row->addWidget(m_count);
    return header;
}

void HelpTabFullView::showCount()
{
    // The count is the number of entries the list currently shows, not the size of the whole
    // table.
    m_count->setText(QString::number(m_list->shownEntries().size()));
}

void HelpTabFullView::applyTheme()
{
    const LarkTheme theme = m_preferences.theme();
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, theme.fgMid());
    m_title->setPalette(title);
    QPalette count = m_count->palette();
    count.setColor(QPalette::WindowText, theme.fgMute());
    m_count->setPalette(count);
    // The scroll bar is restyled from the dark flag on every appearance change, because its look
    // is applied rather than inherited.
    PanelScrollBarLook::apply(*m_scroll->verticalScrollBar(), m_preferences.isDark());
    update();
}

void HelpTabFullView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the tab ends this showing of it: the next one starts with an empty query at the
    // top of the list, as a view made anew would.
    if (event->spontaneous())
        return;
    // Clearing the field emits `textChanged` and so `queryChanged`, which refilters the list and
    // updates the count through the same connection as typing.
    m_searchBar->field()->clear();
    m_scroll->verticalScrollBar()->setValue(0);
}

void HelpTabFullView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The whole widget is filled as one rounded card in the theme's `L1` colour, with
    // `LarkRadius::lg` corners.
    card.addRoundedRect(QRectF(rect()), LarkRadius::lg, LarkRadius::lg);
    p.fillPath(card, m_preferences.theme().L1());
}

} // namespace wendlark
