/*
 * Builds a fixed list of keyboard shortcuts from ShortcutListTexts: a heading and rows for the
 * terminal, a divider, a heading and rows for notes, a divider, then a wrapped footnote, all
 * direct children in one vertical layout. setDark derives a theme from the dark flag alone and
 * pushes its colours into every row, label and divider, finding them among the direct children;
 * the constructor calls it last, once they all exist. setHotKeyText changes the first row in
 * creation order.
 */
#include "settings/ShortcutsListView.h"

#include "base/ShortcutListTexts.h"
#include "settings/ShortcutRow.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// The list's dividers: a hairline with 4 points of room above and below.
class ListDivider : public QWidget {
public:
    static constexpr int room = 4;

    explicit ListDivider(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("shortcutsDivider"));
        // 4 above, the 1-high rule, 4 below: 9 in all.
        setFixedHeight(2 * room + 1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Set by setDark, which also repaints the divider.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The rule lies at y 4, across the full width.
        p.fillRect(QRectF(0, room, width(), 1), color);
    }
};

LarkTheme themeFor(bool isDark)
{
    // Only the appearance flag goes in, so the list's colours never follow the chosen accent.
    return LarkTheme(isDark, std::nullopt);
}

} // namespace

ShortcutsListView::ShortcutsListView(bool isDark, QWidget *parent) : QWidget(parent), m_isDark(isDark)
{
    setObjectName(QStringLiteral("shortcutsList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    addText(QStringLiteral("Terminal"), LarkType::captionStrong())
        ->setObjectName(QStringLiteral("heading"));
    for (const auto &entry : ShortcutListTexts::terminalEntries())
        column->addWidget(new ShortcutRow(entry.key, entry.action, this));
    addDivider();
    addText(QStringLiteral("Notes"), LarkType::captionStrong())
        ->setObjectName(QStringLiteral("heading"));
    for (const auto &entry : ShortcutListTexts::notesEntries())
        column->addWidget(new ShortcutRow(entry.key, entry.action, this));
    addDivider();
    QLabel *footnote = addText(ShortcutListTexts::footnote(), LarkType::bodyReg());
    footnote->setObjectName(QStringLiteral("footnote"));
    footnote->setWordWrap(true);
    setDark(isDark);
}

QLabel *ShortcutsListView::addText(const QString &text, const QFont &font)
{
    auto *label = new QLabel(this);
    // Plain text, so the footnote's characters are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    // layout() is the column made in the constructor, which must exist before any text or divider
    // is added.
    layout()->addWidget(label);
    return label;
}

void ShortcutsListView::addDivider()
{
    layout()->addWidget(new ListDivider(this));
}

void ShortcutsListView::setDark(bool isDark)
{
    m_isDark = isDark;
    const LarkTheme theme = themeFor(isDark);
    // Muted icon colour for the action text and the labels, the normal foreground on chips, hover
    // background as chip fill.
    const ShortcutRow::Colors colors{theme.iconFgMute(), theme.fg(), theme.hoverBg()};
    for (ShortcutRow *row : rows())
        row->setColors(colors);
    // Headings and the footnote are the only direct QLabel children, so both take the muted
    // colour.
    for (QLabel *label : findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colors.muted);
        label->setPalette(palette);
    }
    for (QWidget *child :
         findChildren<QWidget *>(QStringLiteral("shortcutsDivider"), Qt::FindDirectChildrenOnly)) {
        static_cast<ListDivider *>(child)->color = theme.stroke1();
        // color is a plain field, so the divider must be asked to repaint.
        child->update();
    }
}

void ShortcutsListView::setHotKeyText(const QString &text)
{
    // The first row of the terminal's, as the list texts put it.
    if (const QList<ShortcutRow *> all = rows(); !all.isEmpty())
        all.first()->setKey(text);
}

QList<ShortcutRow *> ShortcutsListView::rows() const
{
    return findChildren<ShortcutRow *>(Qt::FindDirectChildrenOnly);
}

} // namespace wendlark
