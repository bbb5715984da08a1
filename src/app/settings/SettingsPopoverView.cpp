/*
 * Builds the settings popover: a fixed-width scroll area without scroll bars, holding a column of
 * the setting cards in a set order, with the footer card last and then a stretch. The cards get
 * the shared state or its preferences; the view keeps only the scroll area, the column and the
 * footer, whose flags it passes on. Its height follows the column's content up to maxHeight, and a
 * filter on the column announces a new geometry whenever the column's layout changes, so whatever
 * hosts the view can resize. The background is painted from the current theme and repainted when
 * the appearance changes.
 */
#include "settings/SettingsPopoverView.h"

#include "settings/AccentColorCard.h"
#include "settings/CloudRelayCard.h"
#include "settings/FontSizeCard.h"
#include "settings/InviteCard.h"
#include "settings/NewTabsCard.h"
#include "settings/PanelHeightCard.h"
#include "settings/PanelPlacementCard.h"
#include "settings/RemoteConnectionCard.h"
#include "settings/SettingsFooterCard.h"
#include "state/LarkState.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace wendlark {

SettingsPopoverView::SettingsPopoverView(LarkState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_footer(new SettingsFooterCard(state, m_column))
{
    setObjectName(QStringLiteral("settingsPopover"));
    setFixedWidth(popoverWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column takes the viewport's width, so cards follow the fixed 280 minus the padding;
    // content taller than the viewport then scrolls.
    m_scroll->setWidgetResizable(true);
    // The viewport must not paint over the popover's background either.
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(cardSpacing);
    // Keeps the column's minimum and maximum sizes at its layout's, so its height tracks the
    // cards.
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    column->addWidget(new AccentColorCard(state.preferences(), m_column));
    column->addWidget(new FontSizeCard(state.preferences(), m_column));
    column->addWidget(new PanelHeightCard(state, m_column));
    column->addWidget(new PanelPlacementCard(state, m_column));
    column->addWidget(new NewTabsCard(state.preferences(), m_column));
    column->addWidget(new RemoteConnectionCard(state, m_column));
    column->addWidget(new CloudRelayCard(state, m_column));
    column->addWidget(new InviteCard(state, m_column));
    column->addWidget(m_footer);
    // Takes any spare height when the viewport is taller than the cards, keeping them at the top.
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    // After setWidget(), which makes the column fill itself with the window colour: the
    // popover's own background must show through.
    m_column->setAutoFillBackground(false);
    // A card that grows or shrinks (the shortcuts list) changes the popover's own height.
    m_column->installEventFilter(this);

    // paintEvent reads the theme afresh, so a repaint is all a new appearance needs here.
    connect(&state.preferences(), &PreferencesStore::appearanceChanged, this,
            qOverload<>(&QWidget::update));
}

QSize SettingsPopoverView::sizeHint() const
{
    // The shortcuts list wraps its texts, so the column's height depends on its width.
    const QLayout *column = m_column->layout();
    // Measured at 280, not at the column's preferred width; e.g. content of 700 gives a hint of
    // 280 by 560 and the rest scrolls.
    const int content = column->hasHeightForWidth() ? column->totalHeightForWidth(popoverWidth)
                                                    : column->sizeHint().height();
    return {popoverWidth, std::min(maxHeight, content)};
}

bool SettingsPopoverView::showShortcuts() const
{
    return m_footer->showShortcuts();
}

bool SettingsPopoverView::showFeedback() const
{
    return m_footer->showFeedback();
}

bool SettingsPopoverView::eventFilter(QObject *watched, QEvent *event)
{
    // A changed card posts a LayoutRequest to the column; updateGeometry makes this view's
    // sizeHint be asked again.
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // Every event is passed on, so the column still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

void SettingsPopoverView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_state.preferences().theme().aboutBg());
}

} // namespace wendlark
