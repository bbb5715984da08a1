/*
 * Builds and runs the search strip: a frameless line edit, a clear button, previous and next
 * chevrons and Done, placed by hand over plates, icons and a count that the bar paints itself. The
 * query lives in the PanelStore: user edits write to it, and its findQueryChanged signal comes
 * back through queryChanged, which syncs the field and, once appear() has run, recounts through
 * FindMatchCount and has the terminal jump to the next match. m_matchCount enables the chevrons
 * and feeds the count text, and each change to it relays the bar out. Closing clears the
 * terminal's search, hides the bar through the store and empties the query.
 */
#include "views/terminal/FindBarView.h"

#include "models/TerminalSession.h"
#include "models/PreferencesStore.h"
#include "state/PanelStore.h"
#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "views/terminal/FindMatchCount.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/ThemeChanges.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <functional>

namespace wendlark {

namespace {

// A chrome-less button that paints a tinted symbol, dimmed to half while disabled.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString &symbol, const QFont &font, QWidget *parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_font(font)
    {
        // With no focus policy a click on the button leaves keyboard focus in the search field.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }
    // Read at every paint, so a new theme or match count shows on the next update; while unset the
    // symbol paints black.
    std::function<QColor()> tint;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.5);
        // The glyph square is centred in the button whatever size the layout gives it.
        const qreal g = LarkIcon::glyphSize(m_font);
        const QRectF r(width() / 2.0 - g / 2, height() / 2.0 - g / 2, g, g);
        LarkIcon::paint(painter, r, m_symbol, tint ? tint() : QColor(Qt::black));
    }

private:
    QString m_symbol;
    QFont m_font;
};

// "Done": its label on a small rounded, bordered plate.
class DoneButton : public QAbstractButton {
public:
    explicit DoneButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("Done"));
        setFocusPolicy(Qt::NoFocus);
    }
    // paintEvent calls this without a check, so it must be set before the button first paints.
    std::function<LarkTheme()> theme;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The quarter-point inset keeps the half-point border inside the widget instead of half
        // clipped at its edge.
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(t.stroke3(), 0.5));
        painter.setBrush(t.L0());
        painter.drawRoundedRect(r, LarkRadius::xs, LarkRadius::xs);
        painter.setFont(LarkType::label());
        painter.setPen(t.fg());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Formats a colour for a style sheet with alpha as a fraction: opaque white gives
// "rgba(255,255,255,1)".
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

// Order matters here: every child pointer is set before the first relayout, the field takes the
// stored query before the store's signal is connected, and setMatchCount(0) at the end disables
// the chevrons and performs the first layout.
FindBarView::FindBarView(PanelStore &panel, const PreferencesStore &preferences,
                         WendlarkTerminalView &terminal, QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_preferences(preferences)
    , m_terminal(terminal)
    , m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("findBar"));
    setAttribute(Qt::WA_NoSystemBackground);

    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search"));
    m_field->setFont(LarkType::labelReg());
    m_field->installEventFilter(this);

    auto *clear = new SymbolButton(QStringLiteral("xmark.circle.fill"), LarkType::labelReg(), this);
    clear->setObjectName(QStringLiteral("findClear"));
    clear->tint = [this] { return theme().iconFgMute(); };
    m_clear = clear;

    // Captures this and reads m_matchCount at paint time, so both chevrons brighten as soon as one
    // match exists.
    auto navTint = [this] { return m_matchCount >= 1 ? theme().iconFg() : theme().iconFgMute(); };
    auto *previous = new SymbolButton(QStringLiteral("chevron.left"), LarkType::microStrong(), this);
    previous->setObjectName(QStringLiteral("findPrevious"));
    previous->tint = navTint;
    m_previous = previous;
    auto *next = new SymbolButton(QStringLiteral("chevron.right"), LarkType::microStrong(), this);
    next->setObjectName(QStringLiteral("findNext"));
    next->tint = navTint;
    m_next = next;

    auto *done = new DoneButton(this);
    done->setObjectName(QStringLiteral("findDone"));
    done->theme = [this] { return theme(); };
    m_done = done;

    // Clearing goes through the store; the field empties when queryChanged echoes the change back,
    // and focus returns to the field.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_panel.setFindQuery(QString());
        m_field->setFocus(Qt::OtherFocusReason);
    });
    connect(m_previous, &QAbstractButton::clicked, this, &FindBarView::goToPrevious);
    connect(m_next, &QAbstractButton::clicked, this, &FindBarView::goToNext);
    connect(m_done, &QAbstractButton::clicked, this, &FindBarView::close);
    // Return in the field steps forward, the same as the right chevron.
    connect(m_field, &QLineEdit::returnPressed, this, &FindBarView::goToNext);
    // textEdited fires for user edits only, not for setText, so the store's echo through
    // queryChanged never writes back to the store.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_panel.setFindQuery(text); });
    m_field->setText(m_panel.findQuery());
    connect(&m_panel, &PanelStore::findQueryChanged, this, &FindBarView::queryChanged);
    // Restyles on every theme change; the direct call below styles for the starting theme.
    onThemeChange(m_preferences, this, [this] { applyTheme(); });
    applyTheme();
    // Nothing is counted yet: counting starts only at appear().
    setMatchCount(0);
}

FindBarView::~FindBarView()
{
    // Removes the terminal's search mark so no highlight outlives the bar.
    m_terminal.clearSearch();
}

LarkTheme FindBarView::theme() const
{
    return m_preferences.theme();
}

QSize FindBarView::sizeHint() const
{
    return {400, barHeight};
}

void FindBarView::appear()
{
    // From here on, query changes recount and jump instead of only relaying out.
    m_appeared = true;
    m_field->setFocus(Qt::OtherFocusReason);
    recomputeAndJump();
}

QString FindBarView::countText() const
{
    if (m_panel.findQuery().isEmpty() || m_matchCount < 1)
        return {};
    return QString::number(m_matchCount);
}

void FindBarView::setMatchCount(int count)
{
    // The count text changes width with the number, and the edit's width depends on it, hence the
    // relayout.
    m_matchCount = count;
    m_previous->setEnabled(count >= 1);
    m_next->setEnabled(count >= 1);
    relayout();
    update();
}

void FindBarView::queryChanged()
{
    // Skipped when the text already matches, as it does after the user's own keystroke; setText
    // would otherwise move the caret to the end.
    if (m_field->text() != m_panel.findQuery())
        m_field->setText(m_panel.findQuery());
    if (m_appeared)
        recomputeAndJump();
    else
        relayout();
}

void FindBarView::recomputeAndJump()
{
    const QString query = m_panel.findQuery();
    // The old mark goes first, so a query with no match leaves no stale highlight behind.
    m_terminal.clearSearch();
    // An empty query or a detached terminal counts as zero matches.
    if (query.isEmpty() || !m_terminal.isAttached()) {
        setMatchCount(0);
        return;
    }
    setMatchCount(FindMatchCount::count(m_terminal.engine(), query));
    if (m_matchCount >= 1)
        m_terminal.findNext(query);
}

void FindBarView::goToNext()
{
    const QString query = m_panel.findQuery();
    // Also a no-op with a query but no matches, so Return does nothing then.
    if (query.isEmpty() || m_matchCount < 1)
        return;
    m_terminal.findNext(query);
}

void FindBarView::goToPrevious()
{
    const QString query = m_panel.findQuery();
    if (query.isEmpty() || m_matchCount < 1)
        return;
    m_terminal.findPrevious(query);
}

void FindBarView::close()
{
    m_terminal.clearSearch();
    // Hides through the store and then empties the shared query, which reaches queryChanged and
    // the field.
    m_panel.setFindVisible(false);
    m_panel.setFindQuery(QString());
    setMatchCount(0);
}

void FindBarView::applyTheme()
{
    const LarkTheme t = theme();
    // The field draws no background or border of its own, so the plate the bar paints beneath it
    // shows through.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                          "padding: 0; color: %1; selection-background-color: %2; }")
                               .arg(rgba(t.fg()), rgba(t.nsTermSelectionBg())));
    QPalette palette = m_field->palette();
    // The placeholder colour comes from the palette, not the style sheet.
    palette.setColor(QPalette::PlaceholderText, t.fgMute());
    m_field->setPalette(palette);
    update();
    // The children's tint and theme lambdas read the theme while painting, so a repaint is all
    // they need.
    for (QWidget *child : {static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_previous),
                           static_cast<QWidget *>(m_next), static_cast<QWidget *>(m_done)})
        child->update();
}

// Lays the bar out from the right. With width 400 and "Done" 30 wide: Done is 54 wide at x 334,
// the nav pair 52.5 wide at x 273.5, and the field runs from 12 to 265.5. Inside the field, icons
// sit on the left, clear and count on the right, and the edit takes what remains.
FindBarView::Layout FindBarView::layoutFor(qreal width) const
{
    Layout l;
    const qreal top = padV;
    const QFontMetricsF labelMetrics(LarkType::label());
    const qreal doneWidth = std::ceil(labelMetrics.horizontalAdvance(QStringLiteral("Done"))) + 2 * padH;
    l.done = QRectF(width - padH - doneWidth, top, doneWidth, itemHeight);
    // The extra half point is the gap for the divider painted between the two chevrons.
    const qreal navWidth = 2 * navButtonWidth + 0.5;
    l.nav = QRectF(l.done.left() - spacing - navWidth, top, navWidth, itemHeight);
    l.previous = QRectF(l.nav.left(), top, navButtonWidth, itemHeight);
    l.next = QRectF(l.nav.right() - navButtonWidth, top, navButtonWidth, itemHeight);
    // Clamped at zero so a very narrow bar yields an empty field, not a negative width.
    l.field = QRectF(padH, top, std::max<qreal>(0, l.nav.left() - spacing - padH), itemHeight);

    const qreal glass = LarkIcon::glyphSize(LarkType::captionStrong());
    const qreal chevron = LarkIcon::glyphSize(LarkType::chevronStrong());
    // Magnifier, a 4-point gap and a chevron, 8 points in from the field's left edge.
    l.decoration = QRectF(l.field.left() + 8, top, glass + 4 + chevron, itemHeight);
    qreal trailing = l.field.right() - 8;
    const bool hasQuery = !m_panel.findQuery().isEmpty();
    // Without a query the clear and count rects stay empty, which hides the clear button in
    // relayout.
    if (hasQuery) {
        const qreal clear = LarkIcon::glyphSize(LarkType::labelReg());
        l.clear = QRectF(trailing - clear, top, clear, itemHeight);
        trailing = l.clear.left() - spacing;
        const QString count = countText();
        if (!count.isEmpty()) {
            // Measured in the micro font it is drawn in, right-aligned at paint time.
            const qreal w = std::ceil(QFontMetricsF(LarkType::micro()).horizontalAdvance(count));
            l.count = QRectF(trailing - w, top, w, itemHeight);
            trailing = l.count.left() - spacing;
        }
    }
    const qreal editLeft = l.decoration.right() + spacing;
    l.edit = QRectF(editLeft, top, std::max<qreal>(0, trailing - editLeft), itemHeight);
    return l;
}

void FindBarView::relayout()
{
    const Layout l = layoutFor(width());
    m_field->setGeometry(l.edit.toRect());
    // Clear shows only when the layout gave it a non-empty rect, that is, only with a query.
    m_clear->setVisible(!l.clear.isEmpty());
    m_clear->setGeometry(l.clear.toRect());
    m_previous->setGeometry(l.previous.toRect());
    m_next->setGeometry(l.next.toRect());
    m_done->setGeometry(l.done.toRect());
}

void FindBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool FindBarView::eventFilter(QObject *watched, QEvent *event)
{
    // The field's focus changes repaint the bar so its plate border follows focus; a plain Escape
    // in the field closes the bar and is consumed before the line edit sees it.
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                close();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBarView::keyPressEvent(QKeyEvent *event)
{
    // The same Escape handling for when the bar itself, not the field, has focus.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FindBarView::paintEvent(QPaintEvent *)
{
    const LarkTheme t = theme();
    const Layout l = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The surface is partly see-through in the light appearance: the terminal's own background
    // beneath it keeps the text under the bar from showing through.
    painter.fillRect(rect(), t.termBg());
    // The bar's surface over that background, a hairline highlight along the top and a hairline
    // stroke along the bottom.
    painter.fillRect(rect(), t.L2());
    painter.fillRect(QRectF(0, 0, width(), 0.5), t.innerHighlight());
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), t.stroke2());

    // Paints the same rounded plate as DoneButton, with a chosen border colour.
    auto plate = [&](const QRectF &r, const QColor &border) {
        painter.setPen(QPen(border, 0.5));
        painter.setBrush(t.L0());
        painter.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), LarkRadius::xs, LarkRadius::xs);
    };
    // The field's plate border takes the focus colour while the field has focus.
    plate(l.field, m_field->hasFocus() ? t.focusBorder() : t.stroke3());
    plate(l.nav, t.stroke3());
    // A 16-point divider centred vertically in the gap between the two chevrons.
    painter.fillRect(QRectF(l.previous.right(), l.nav.center().y() - 8, 0.5, 16), t.stroke3());

    const qreal glass = LarkIcon::glyphSize(LarkType::captionStrong());
    const qreal chevron = LarkIcon::glyphSize(LarkType::chevronStrong());
    const qreal cy = l.decoration.center().y();
    LarkIcon::paint(painter, QRectF(l.decoration.left(), cy - glass / 2, glass, glass),
                    QStringLiteral("magnifyingglass"), t.iconFgMute());
    LarkIcon::paint(painter, QRectF(l.decoration.left() + glass + 4, cy - chevron / 2, chevron, chevron),
                    QStringLiteral("chevron.down"), t.iconFgMute());

    // The count rect is only non-empty with a query and at least one match.
    if (!l.count.isEmpty()) {
        painter.setFont(LarkType::micro());
        painter.setPen(t.fgMute());
        painter.drawText(l.count, Qt::AlignRight | Qt::AlignVCenter, countText());
    }
}

} // namespace wendlark
