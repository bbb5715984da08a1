/*
 * Shows a question as a child widget that covers a host panel: a scrim over the host and a centred
 * card holding a title, an optional message, an optional text field and a row of buttons. open()
 * finds the host, which is the nearest ancestor marked by makeHost within the window or else the
 * window itself. It refuses to open a second sheet while a sheet that is not closing is a child
 * there, and otherwise constructs one. The constructor records where the focus should return,
 * builds and colours the card, filters the host's events and places itself. choose() is the one
 * way out: it restores the focus, hides the sheet, emits answered and deletes the sheet, and
 * m_closing makes every later call do nothing.
 */
#include "views/controls/LarkSheet.h"

#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "views/controls/CardPainting.h"
#include "views/controls/LarkSheetButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace wendlark {

namespace {

// These are dynamic property names; makeHost sets them, and hostFor and the constructor read them.
constexpr const char *hostProperty = "wendlarkSheetHost";
constexpr const char *hostRadiusProperty = "wendlarkSheetHostRadius";
// Pixel gaps between the card's rows, used by build.
constexpr int titleToMessage = 6;
constexpr int textToField = 14;
constexpr int labelToField = 5;
constexpr int textToButtons = 18;
constexpr int buttonSpacing = 8;

QString rgba(const QColor &c)
{
    // alphaF is written as a fraction, the form a style sheet's rgba() takes: a half-transparent
    // red gives rgba(255,0,0,0.5).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QWidget *hostFor(const QWidget *anchor)
{
    // The walk stops at the first window, so a marked widget in an outer window is never chosen;
    // without a marked host the anchor's own window serves. The anchor must not be null.
    for (const QWidget *w = anchor; w; w = w->parentWidget()) {
        if (w->property(hostProperty).toBool())
            return const_cast<QWidget *>(w);
        if (w->isWindow())
            break;
    }
    return anchor->window();
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Titles come from shells and users: text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

} // namespace

LarkSheet *LarkSheet::open(QWidget *anchor, const Content &content, const LarkTheme &theme)
{
    QWidget *host = hostFor(anchor);
    // There is only one sheet per host: the open one is raised and focused, and the caller gets
    // null, so it must check before connecting to answered.
    if (LarkSheet *shown = openOver(host)) {
        shown->bringForward();
        return nullptr;
    }
    auto *sheet = new LarkSheet(host, content, theme);
    // show comes first; bringForward then raises the new sheet and puts the focus inside it.
    sheet->show();
    sheet->bringForward();
    return sheet;
}

LarkSheet *LarkSheet::openOver(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QWidget *host = hostFor(widget);
    // Only the host's direct children are searched. A sheet already closing, between choose and
    // its deferred deletion, is skipped, so a new one can open.
    for (QObject *child : host->children()) {
        auto *sheet = qobject_cast<LarkSheet *>(child);
        if (sheet && !sheet->m_closing)
            return sheet;
    }
    return nullptr;
}

LarkSheet *LarkSheet::containing(const QWidget *widget)
{
    // The nearest enclosing sheet decides: when it is closing the result is null, and nothing
    // further up is looked at.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<LarkSheet *>(const_cast<QWidget *>(w)))
            return sheet->m_closing ? nullptr : sheet;
    }
    return nullptr;
}

void LarkSheet::makeHost(QWidget *host, qreal cornerRadius)
{
    host->setProperty(hostProperty, true);
    host->setProperty(hostRadiusProperty, cornerRadius);
}

LarkSheet::LarkSheet(QWidget *host, const Content &content, const LarkTheme &theme)
    : QWidget(host)
    , m_theme(theme)
    , m_host(host)
    , m_hostRadius(host->property(hostRadiusProperty).toReal())
    , m_card(new QWidget(this))
{
    setObjectName(QStringLiteral("larkSheet"));
    // The title and message double as the sheet's accessible name and description.
    setAccessibleName(content.title);
    setAccessibleDescription(content.message);
    m_card->setObjectName(QStringLiteral("larkSheetCard"));
    // What had the keyboard in the panel gets it back. The host remembers its part that had it
    // last even while the window parks the focus outside it (in the background, or behind a menu
    // that is closing); the window's own focus widget serves otherwise.
    QWidget *inside = host->focusWidget();
    // For example, if the host's focusWidget is a view it contains, that view gets the focus back;
    // if it is null or lies outside the host, the window's focus widget is used.
    m_returnFocus = inside && host->isAncestorOf(inside) ? inside : host->window()->focusWidget();
    build(content);
    applyColours();
    // The filter lets place() follow the host's resizes and re-raises the sheet over children
    // added later.
    host->installEventFilter(this);
    place();
}

void LarkSheet::build(const Content &content)
{
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    m_title = plainLabel(content.title, LarkType::formValueStrong(), m_card);
    m_title->setObjectName(QStringLiteral("larkSheetTitle"));
    column->addWidget(m_title);
    // Each optional part is added only when asked for, together with the gap before it, so a
    // missing message or field leaves no empty space.
    if (!content.message.isEmpty()) {
        m_message = plainLabel(content.message, LarkType::bodyReg(), m_card);
        m_message->setObjectName(QStringLiteral("larkSheetMessage"));
        column->addSpacing(titleToMessage);
        column->addWidget(m_message);
    }
    if (content.field) {
        m_fieldLabel = plainLabel(content.field->label, LarkType::captionEmph(), m_card);
        m_fieldLabel->setObjectName(QStringLiteral("larkSheetFieldLabel"));
        m_field = new QLineEdit(content.field->text, m_card);
        m_field->setObjectName(QStringLiteral("larkSheetField"));
        m_field->setPlaceholderText(content.field->placeholder);
        m_field->setAccessibleName(content.field->label);
        m_field->setFont(LarkType::body());
        // The starting text is selected, so typing replaces it.
        m_field->selectAll();
        // The buddy link passes the label's mnemonic on to the field.
        m_fieldLabel->setBuddy(m_field);
        column->addSpacing(textToField);
        column->addWidget(m_fieldLabel);
        column->addSpacing(labelToField);
        column->addWidget(m_field);
    }
    column->addSpacing(textToButtons);
    auto *row = new QHBoxLayout;
    row->setSpacing(buttonSpacing);
    row->addStretch(1);
    m_default = content.defaultButton;
    // Each button's index into content.buttons is captured by its click handler and passed to
    // choose. m_buttons and m_roles keep the same order, so index i names the same button in all
    // three lists.
    for (qsizetype i = 0; i < content.buttons.size(); ++i) {
        const Button &asked = content.buttons.at(i);
        auto *button = new LarkSheetButton(asked.text, asked.role == Role::destructive, m_theme, m_card);
        // Only the button whose index equals defaultButton is marked; an index out of range marks
        // none.
        button->setDefault(i == m_default);
        connect(button, &QAbstractButton::clicked, this, [this, i] { choose(int(i)); });
        row->addWidget(button);
        m_buttons.append(button);
        m_roles.append(asked.role);
    }
    column->addLayout(row);
}

void LarkSheet::applyColours()
{
    setTextColour(m_title, m_theme.fg());
    if (m_message)
        setTextColour(m_message, m_theme.fgMid());
    if (m_fieldLabel)
        setTextColour(m_fieldLabel, m_theme.fgMid());
    if (m_field) {
        // The field is styled by a style sheet built from theme colours, and its border turns to
        // fgMute while it has the focus.
        m_field->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: %4px; padding: 4px 7px; "
                           "selection-background-color: %5; }"
                           "QLineEdit:focus { border-color: %6; }")
                .arg(rgba(m_theme.L1()), rgba(m_theme.fg()), rgba(m_theme.stroke3()))
                .arg(LarkRadius::sm)
                .arg(rgba(m_theme.nsTermSelectionBg()), rgba(m_theme.fgMute())));
        QPalette p = m_field->palette();
        // The placeholder colour is set through the palette.
        p.setColor(QPalette::PlaceholderText, m_theme.fgMute());
        m_field->setPalette(p);
    }
}

QString LarkSheet::title() const
{
    return m_title->text();
}

QString LarkSheet::message() const
{
    return m_message ? m_message->text() : QString();
}

QList<QAbstractButton *> LarkSheet::buttons() const
{
    // Converts the LarkSheetButton pointers into base-class button pointers.
    return {m_buttons.cbegin(), m_buttons.cend()};
}

QAbstractButton *LarkSheet::button(const QString &text) const
{
    for (LarkSheetButton *button : m_buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QAbstractButton *LarkSheet::defaultButton() const
{
    // Returns null when Content.defaultButton names no existing button.
    return m_default >= 0 && m_default < m_buttons.size() ? m_buttons.at(m_default) : nullptr;
}

QRect LarkSheet::cardGeometry() const
{
    return m_card->geometry();
}

void LarkSheet::place()
{
    // The sheet always covers the whole host. The card is maxCardWidth wide, or narrower to keep a
    // margin on each side, and never negative: a 300-wide host gives min(340, 300 - 32) = 268.
    setGeometry(m_host->rect());
    const int width = std::max(0, std::min(maxCardWidth, this->width() - 2 * margin));
    QLayout *layout = m_card->layout();
    // Height-for-width lets the wrapped labels take as many lines as the chosen width needs.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    // Centred; a card taller than the panel starts at the top margin rather than above it.
    const int top = std::max(std::min(margin, this->height() / 2), (this->height() - height) / 2);
    // For example, a host 500 high and a card 200 high give top = max(16, 150) = 150; a card 600
    // high gives max(16, -50) = 16.
    m_card->setGeometry((this->width() - width) / 2, top, width, height);
}

void LarkSheet::bringForward()
{
    // A closing sheet is never raised or focused again.
    if (m_closing)
        return;
    raise();
    focusInside();
}

void LarkSheet::setReturnFocus(QWidget *widget)
{
    m_returnFocus = widget;
}

void LarkSheet::focusInside()
{
    // Focus already inside the sheet stays on the same widget; otherwise it goes to the field, or
    // else to the default button.
    const QWidget *focus = window()->focusWidget();
    if (focus && isAncestorOf(focus)) {
        const_cast<QWidget *>(focus)->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_field)
        m_field->setFocus(Qt::OtherFocusReason);
    else if (QAbstractButton *button = defaultButton())
        button->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> LarkSheet::focusables() const
{
    QList<QWidget *> list;
    if (m_field)
        list.append(m_field);
    for (LarkSheetButton *button : m_buttons)
        list.append(button);
    return list;
}

void LarkSheet::choose(int index)
{
    // m_closing makes choose run only once, so Escape, Return or clicks after the first are
    // ignored.
    if (m_closing)
        return;
    m_closing = true;
    const QString text = m_field ? m_field->text() : QString();
    // The filter is removed first, so the host's resizes and new children no longer reach a sheet
    // that is leaving.
    m_host->removeEventFilter(this);
    // Before hiding: a focused widget that hides passes the focus on to whatever comes next in
    // the window's chain.
    giveFocusBack();
    hide();
    // answered is emitted only after the sheet is hidden and the focus is back. deleteLater keeps
    // the object alive until control returns to the event loop, so slots can still read it.
    emit answered(index, text);
    deleteLater();
}

void LarkSheet::cancel()
{
    // With no cancel button indexOf gives -1, and choose(-1) still closes the sheet and reports
    // -1.
    choose(int(m_roles.indexOf(Role::cancel)));
}

void LarkSheet::giveFocusBack()
{
    QWidget *back = m_returnFocus;
    // The remembered widget is used only while it still exists, is in this window, lies outside
    // the sheet and is enabled. It must also be visible, unless the whole window is hidden, where
    // visibility tells nothing.
    if (back && back->window() == window() && !isAncestorOf(back) && back->isEnabled()
        && (back->isVisible() || !window()->isVisible())) {
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    // What had it is gone (the closed tab's last view): the panel's card holds it, so no stray
    // control beneath does.
    m_host->setFocus(Qt::OtherFocusReason);
}

void LarkSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath scrim;
    // The scrim's corners follow the radius that makeHost stored for the host.
    scrim.addRoundedRect(QRectF(rect()), m_hostRadius, m_hostRadius);
    p.fillPath(scrim, m_theme.scrim());
    const QRectF card = QRectF(m_card->geometry());
    // The shadow has a blur of 18 and sits 6 pixels lower; it is darker in dark themes, with alpha
    // 110 against 46.
    CardPainting::paintShadow(p, card, LarkRadius::lg, 18, QPointF(0, 6),
                              QColor(0, 0, 0, m_theme.isDark() ? 110 : 46));
    CardPainting::paint(p, card, LarkRadius::lg, m_theme.L2(), m_theme.stroke2(),
                        m_theme.innerHighlight());
}

void LarkSheet::keyPressEvent(QKeyEvent *event)
{
    // Keys that the field and the buttons leave come here; none goes past the sheet.
    event->accept();
    // Shortcuts that use Ctrl, Alt or Meta are swallowed without any action.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Escape: cancel(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Return picks the focused button, else the default one: with the field focused, indexOf
        // gives -1 and m_default is chosen.
        const qsizetype focused = m_buttons.indexOf(qobject_cast<LarkSheetButton *>(focusWidget()));
        choose(int(focused >= 0 ? focused : m_default));
        return;
    }
    default: return;
    }
}

void LarkSheet::mousePressEvent(QMouseEvent *event)
{
    // The scrim takes the clicks meant for what lies beneath.
    event->accept();
}

bool LarkSheet::focusNextPrevChild(bool next)
{
    const QList<QWidget *> list = focusables();
    if (list.isEmpty())
        return true;
    // Tab moves only among the field and the buttons and wraps around. With three entries and the
    // focus on the last, (2 + 1 + 3) % 3 = 0 goes back to the first. When the focus is outside the
    // list, Tab goes to the first entry and Backtab to the last. Returning true keeps Qt's own
    // focus chain from running.
    const qsizetype at = list.indexOf(window()->focusWidget());
    const qsizetype step = next ? 1 : -1;
    const qsizetype target = at < 0 ? (next ? 0 : list.size() - 1)
                                    : (at + step + list.size()) % list.size();
    list.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool LarkSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::Resize) {
            // The sheet is fitted again to the host's new size.
            place();
        } else if (event->type() == QEvent::ChildAdded) {
            // A part made while the sheet is open is stacked on top: the sheet goes back above it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                // The raise is queued, so it runs after the new child is in place; the check skips
                // a sheet that has begun closing in the meantime.
                if (!m_closing)
                    raise();
                },
                Qt::QueuedConnection);
        }
    }
    // The event is never consumed, so the host still handles it.
    return QWidget::eventFilter(watched, event);
}

} // namespace wendlark
