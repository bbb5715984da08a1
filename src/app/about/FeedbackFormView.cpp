/*
 * Builds the feedback panel: a header and divider, then two pages in one column, the entry form
 * and a thank-you page, of which only one shows at a time. The small painted widgets each hold a
 * ThemeSource callback and read the current theme whenever they paint. Labels and editors are
 * recoloured only when applyTheme runs. Typing in the name or message re-checks canSubmit to
 * enable Send. submit saves a trimmed FeedbackEntry through the state's feedback store, then
 * either swaps to the thank-you page or shows the error line.
 */
#include "about/FeedbackFormView.h"

#include "base/SpaceTrim.h"
#include "services/FeedbackStore.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "style/TimingCurve.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/ThemeChanges.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

#include <functional>
#include <utility>

namespace wendlark {

namespace {

using ThemeSource = std::function<LarkTheme()>;
using ColourRole = QColor (LarkTheme::*)() const;

// Formats the colour for a Qt style sheet, with alpha as a fraction from 0 to 1 rather than 0 to
// 255; opaque red gives "rgba(255,0,0,1)".
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Scales the colour's existing alpha rather than replacing it, so a colour already at 0.5 with
// factor 0.2 ends at 0.1.
QColor withOpacity(QColor colour, qreal factor)
{
    colour.setAlphaF(colour.alphaF() * factor);
    return colour;
}

// A plain-text label in one of the theme's colours, recoloured with the theme.
class ThemedLabel : public QLabel {
public:
    // The constructor sets no colour; the label takes its role's colour only once applyTheme is
    // called on it. Plain text keeps the text from being read as rich text.
    ThemedLabel(const QString &text, const QFont &font, ColourRole colourRole, QWidget *parent)
        : QLabel(text, parent)
        , role(colourRole)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
    }
    // Only WindowText changes; the label inherits every other palette role.
    void applyTheme(const LarkTheme &theme)
    {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, (theme.*role)());
        setPalette(p);
    }

    // A getter of LarkTheme, such as &LarkTheme::fgMute, looked up again on each applyTheme call.
    ColourRole role;
};

// One of the theme's symbols, painted at the size it takes beside text of `font`.
class SymbolView : public QWidget {
public:
    SymbolView(QString symbol, const QFont &font, ThemeSource theme, ColourRole role, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_theme(std::move(theme))
        , m_role(role)
    {
        // The glyph size is rounded up so the square never clips it; a glyph of 17.3 gives an 18
        // by 18 widget.
        const int edge = qCeil(LarkIcon::glyphSize(font));
        setFixedSize(edge, edge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the theme at every paint, so calling update() after a theme
        // change is enough to recolour it.
        LarkIcon::paint(painter, rect(), m_symbol, (m_theme().*m_role)());
    }

private:
    QString m_symbol;
    ThemeSource m_theme;
    ColourRole m_role;
};

// The header's envelope on a 32-point tile of the accent at one fifth.
class IconTile : public QWidget {
public:
    IconTile(ThemeSource theme, QWidget *parent) : QWidget(parent), m_theme(std::move(theme))
    {
        // The paint code centres the glyph on 16, half of this edge, so changing the size also
        // means changing that centre.
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme t = m_theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Both the plate and the glyph use the accent; the plate keeps a fifth of the accent's own
        // alpha.
        painter.setBrush(withOpacity(t.accent(), 0.2));
        painter.drawRoundedRect(rect(), LarkRadius::md, LarkRadius::md);
        const qreal g = LarkIcon::glyphSize(LarkType::formValueEmph());
        // The glyph's square is centred on (16, 16); for g = 14 it starts at (9, 9).
        LarkIcon::paint(painter, QRectF(16 - g / 2, 16 - g / 2, g, g), QStringLiteral("envelope"),
                        t.accent());
    }

private:
    ThemeSource m_theme;
};

// A hairline across the form.
class Divider : public QWidget {
public:
    Divider(ThemeSource theme, QWidget *parent) : QWidget(parent), m_theme(std::move(theme))
    {
        // The widget reserves one layout pixel, but only its top half pixel is painted.
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 0.5), m_theme().stroke2());
    }

private:
    ThemeSource m_theme;
};

// The rounded well that a text field or the message editor sits in.
class FieldWell : public QWidget {
public:
    FieldWell(ThemeSource theme, QWidget *parent) : QWidget(parent), m_theme(std::move(theme)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme t = m_theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.L1());
        painter.drawRoundedRect(rect(), LarkRadius::sm, LarkRadius::sm);
        painter.setPen(QPen(t.stroke1(), 0.5));
        painter.setBrush(Qt::NoBrush);
        // The 0.5 pen is centred on the path, so the outline is inset by half its width to keep
        // the stroke inside the widget. The radius shrinks by the same 0.25 so the outline follows
        // the filled shape.
        const QRectF inside = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.drawRoundedRect(inside, LarkRadius::sm - 0.25, LarkRadius::sm - 0.25);
    }

private:
    ThemeSource m_theme;
};

// A chrome-less button: its label (with an optional symbol before it) on a rounded plate. The
// plate's opacity drops to `disabledFillOpacity` of itself while the button is disabled; a press
// dims the label, as a plain button does.
class PlateButton : public QAbstractButton {
public:
    // The fields are given positionally at the call sites in this order: font, foreground, fill,
    // padH, padV, symbol, symbolFont, disabledFillOpacity. A null fill draws no plate at all,
    // which is how Done appears as bare text.
    struct Look {
        QFont font;
        ColourRole foreground;
        ColourRole fill = nullptr;
        qreal padH = 0;
        qreal padV = 0;
        QString symbol;
        QFont symbolFont;
        qreal disabledFillOpacity = 1.0;
    };

    PlateButton(const QString &text, Look look, ThemeSource theme, QWidget *parent)
        : QAbstractButton(parent)
        , m_look(std::move(look))
        , m_theme(std::move(theme))
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
    }

    // Width is the text advance plus padding on both sides, plus the symbol edge and a spacing of
    // 6 when a symbol is set. Height is the font's line height plus both vertical paddings. The
    // extra pixel each way keeps toSize's rounding from cutting the content.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_look.font);
        qreal width = metrics.horizontalAdvance(text()) + 2 * m_look.padH;
        if (!m_look.symbol.isEmpty())
            width += symbolEdge() + symbolSpacing;
        return QSizeF(width, metrics.height() + 2 * m_look.padV).toSize() + QSize(1, 1);
    }
    // Layouts are not allowed to squeeze the button below the width of its content.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme t = m_theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_look.fill) {
            // Only the plate takes the disabled opacity; the label keeps full colour. Send uses
            // 0.4, so its disabled plate shows 40 percent of ctaBg's alpha.
            const qreal opacity = isEnabled() ? 1.0 : m_look.disabledFillOpacity;
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity((t.*m_look.fill)(), opacity));
            painter.drawRoundedRect(rect(), LarkRadius::sm, LarkRadius::sm);
        }
        // The dimming is set after the plate is drawn, so a press fades the symbol and text but
        // not the plate.
        if (isDown())
            painter.setOpacity(0.6);
        const QColor fg = (t.*m_look.foreground)();
        const QFontMetricsF metrics(m_look.font);
        qreal contentWidth = metrics.horizontalAdvance(text());
        if (!m_look.symbol.isEmpty())
            contentWidth += symbolEdge() + symbolSpacing;
        // Symbol, spacing and text are centred as one group. With a widget 100 wide and content 60
        // wide, drawing starts at x = 20.
        qreal x = (width() - contentWidth) / 2;
        if (!m_look.symbol.isEmpty()) {
            const qreal edge = symbolEdge();
            LarkIcon::paint(painter, QRectF(x, (height() - edge) / 2, edge, edge), m_look.symbol, fg);
            x += edge + symbolSpacing;
        }
        painter.setFont(m_look.font);
        painter.setPen(fg);
        // The text rectangle runs from x to the right edge and is left-aligned, so the horizontal
        // centring comes from x alone.
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr qreal symbolSpacing = 6;
    qreal symbolEdge() const { return LarkIcon::glyphSize(m_look.symbolFont); }

    Look m_look;
    ThemeSource m_theme;
};

// The editors draw only their text; the well behind them gives the surface.
void styleEditor(QWidget *editor, const LarkTheme &t)
{
    // The transparent background lets the FieldWell painted behind the editor show through. The
    // selection uses the accent at 35 percent of its alpha.
    editor->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0; "
                                         "color: %1; selection-background-color: %2;")
                              .arg(rgba(t.fg()), rgba(withOpacity(t.accent(), 0.35))));
    QPalette p = editor->palette();
    // The placeholder colour is set through the palette, alongside the style sheet.
    p.setColor(QPalette::PlaceholderText, t.fgMute());
    editor->setPalette(p);
}

QString applicationVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An application that sets no version of its own records fallbackVersion instead of an empty
    // string.
    return version.isEmpty() ? QString::fromLatin1(FeedbackFormView::fallbackVersion) : version;
}

} // namespace

// Both pages are built before applyTheme runs, because applyTheme styles m_name, m_email and
// m_message.
FeedbackFormView::FeedbackFormView(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("feedbackForm"));
    setFixedWidth(formWidth);
    setAutoFillBackground(true);
    // Each helper widget given this source calls theme() on this view whenever it paints.
    const ThemeSource source = [this] { return theme(); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(source, this));
    header->addWidget(
        new ThemedLabel(QStringLiteral("Send Feedback"), LarkType::titleM(), &LarkTheme::fg, this));
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(16);
    column->addWidget(new Divider(source, this));
    column->addSpacing(16);

    // The two pages share one column; a hidden widget takes no space in the layout, so the visible
    // page alone sets the height.
    m_form = buildForm();
    m_success = buildSuccess();
    m_success->hide();
    column->addWidget(m_form);
    column->addWidget(m_success);

    onThemeChange(m_state.preferences(), this, [this] { applyTheme(); });
    applyTheme();
    // The fields start empty, so canSubmit fails and Send starts disabled.
    refreshSendButton();
}

bool FeedbackFormView::canSubmit(const QString &name, const QString &message)
{
    // Whitespace counts as empty, so a name of "   " cannot be submitted. The e-mail address is
    // never checked.
    return !SpaceTrim::trimmed(name).isEmpty() && !SpaceTrim::trimmed(message).isEmpty();
}

QWidget *FeedbackFormView::buildForm()
{
    const ThemeSource source = [this] { return theme(); };
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("feedbackFormContent"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The editor is created under form so that field() can take form as the parent of its block;
    // field() then moves the editor into its well.
    m_name = new QLineEdit(form);
    m_name->setObjectName(QStringLiteral("feedbackName"));
    column->addWidget(field(QStringLiteral("Full Name"), QStringLiteral("Your name"), m_name));
    m_email = new QLineEdit(form);
    m_email->setObjectName(QStringLiteral("feedbackEmail"));
    column->addWidget(field(QStringLiteral("Email"), QStringLiteral("you@example.com"), m_email));

    auto *messageBlock = new QVBoxLayout;
    messageBlock->setSpacing(4);
    messageBlock->addWidget(
        new ThemedLabel(QStringLiteral("Feedback"), LarkType::label(), &LarkTheme::fgMute, form));
    auto *well = new FieldWell(source, form);
    // Only the message well has a fixed height of messageHeight; the one-line fields size to their
    // content.
    well->setFixedHeight(messageHeight);
    auto *wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(4, 4, 4, 4);
    m_message = new QPlainTextEdit(well);
    m_message->setObjectName(QStringLiteral("feedbackMessage"));
    m_message->setFont(LarkType::bodyReg());
    m_message->setFrameShape(QFrame::NoFrame);
    m_message->viewport()->setAutoFillBackground(false);
    // Tab moves focus out of the message editor instead of typing a tab character into it.
    m_message->setTabChangesFocus(true);
    wellLayout->addWidget(m_message);
    messageBlock->addWidget(well);
    column->addLayout(messageBlock);

    // The error line stays hidden until a save fails.
    m_error = new ThemedLabel(QStringLiteral("Failed to save feedback. Please try again."),
                              LarkType::caption(), &LarkTheme::danger, form);
    m_error->setObjectName(QStringLiteral("feedbackError"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *cancel = new PlateButton(
        QStringLiteral("Cancel"),
        {LarkType::body(), &LarkTheme::fgMid, &LarkTheme::hoverBg, 16, 7, {}, {}, 1.0}, source, form);
    cancel->setObjectName(QStringLiteral("feedbackCancel"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_send = new PlateButton(
        QStringLiteral("Send"),
        {LarkType::body(), &LarkTheme::ctaFg, &LarkTheme::ctaBg, 20, 7, {}, {}, 0.4}, source, form);
    m_send->setObjectName(QStringLiteral("feedbackSend"));
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    // Cancel forwards its click straight to the signal, with no check of what was typed.
    connect(cancel, &QAbstractButton::clicked, this, &FeedbackFormView::dismissRequested);
    connect(m_send, &QAbstractButton::clicked, this, &FeedbackFormView::submit);
    // Only the two required fields are watched; the e-mail field does not affect Send.
    connect(m_name, &QLineEdit::textChanged, this, &FeedbackFormView::refreshSendButton);
    connect(m_message, &QPlainTextEdit::textChanged, this, &FeedbackFormView::refreshSendButton);
    return form;
}

QWidget *FeedbackFormView::field(const QString &labelText, const QString &placeholder, QLineEdit *edit)
{
    const ThemeSource source = [this] { return theme(); };
    // The block takes the editor's current parent, so the editor must already have one that the
    // block can live under.
    auto *block = new QWidget(edit->parentWidget());
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ThemedLabel(labelText, LarkType::label(), &LarkTheme::fgMute, block));
    auto *well = new FieldWell(source, block);
    auto *wellLayout = new QHBoxLayout(well);
    // The margins of 10 by 6 inset the one-line editor inside its well.
    wellLayout->setContentsMargins(10, 6, 10, 6);
    edit->setParent(well);
    edit->setFrame(false);
    edit->setFont(LarkType::bodyReg());
    edit->setPlaceholderText(placeholder);
    wellLayout->addWidget(edit);
    column->addWidget(well);
    return block;
}

QWidget *FeedbackFormView::buildSuccess()
{
    const ThemeSource source = [this] { return theme(); };
    auto *success = new QWidget(this);
    success->setObjectName(QStringLiteral("feedbackSuccess"));
    auto *column = new QVBoxLayout(success);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(16);

    column->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), LarkType::iconGlyphXL(),
                                     source, &LarkTheme::accent, success),
                      0, Qt::AlignHCenter);
    column->addWidget(new ThemedLabel(QStringLiteral("Thank you for your feedback!"),
                                      LarkType::bodyEmph(), &LarkTheme::fg, success),
                      0, Qt::AlignHCenter);
    column->addWidget(new ThemedLabel(QStringLiteral("Your response has been saved."),
                                      LarkType::labelReg(), &LarkTheme::fgMute, success),
                      0, Qt::AlignHCenter);
    // This button is the only one with a symbol; the symbol is sized by captionEmph while the text
    // uses labelEmph.
    auto *open = new PlateButton(QStringLiteral("Open Feedback Folder"),
                                 {LarkType::labelEmph(), &LarkTheme::ctaFg, &LarkTheme::ctaBg, 16, 7,
                                  QStringLiteral("folder"), LarkType::captionEmph(), 1.0},
                                 source, success);
    open->setObjectName(QStringLiteral("feedbackOpenFolder"));
    column->addWidget(open, 0, Qt::AlignHCenter);
    auto *done = new PlateButton(QStringLiteral("Done"),
                                 {LarkType::body(), &LarkTheme::fgMid, nullptr, 0, 0, {}, {}, 1.0},
                                 source, success);
    done->setObjectName(QStringLiteral("feedbackDone"));
    column->addWidget(done, 0, Qt::AlignHCenter);

    connect(open, &QAbstractButton::clicked, this, &FeedbackFormView::openFolder);
    connect(done, &QAbstractButton::clicked, this, &FeedbackFormView::dismissRequested);
    return success;
}

void FeedbackFormView::submit()
{
    // After one successful save every further click is ignored, so a double click cannot store the
    // entry twice. canSubmit is checked again here as well as through the Send button's enabled
    // state.
    if (m_didSubmit || !canSubmit(m_name->text(), m_message->toPlainText()))
        return;
    // Only the stored entry is trimmed; the fields keep what the user typed.
    const FeedbackEntry entry(SpaceTrim::trimmed(m_name->text()), SpaceTrim::trimmed(m_email->text()),
                              SpaceTrim::trimmed(m_message->toPlainText()), applicationVersion());
    // When the save fails, the form stays as it is, so the user can press Send again with the same
    // text.
    if (m_state.feedbackStore().save(entry)) {
        m_didSubmit = true;
        showSuccess();
    } else {
        // Nothing here clears m_errored or hides the error line.
        m_errored = true;
        m_error->show();
    }
}

void FeedbackFormView::showSuccess()
{
    m_form->hide();
    m_success->show();
    // The height follows the content; a window of its own shrinks to it.
    if (isWindow())
        adjustSize();
    // With reduced motion the thank-you page simply appears, with no effect or animation attached.
    if (m_state.panel().reduceMotion())
        return;
    // The effect, and the animation below, are parented to m_success, so they are destroyed with
    // the page.
    auto *effect = new QGraphicsOpacityEffect(m_success);
    effect->setOpacity(0);
    m_success->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", m_success);
    fade->setDuration(successFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    // The effect renders the view off-screen; once opaque it has nothing more to add.
    connect(fade, &QPropertyAnimation::finished, m_success,
            [success = m_success] { success->setGraphicsEffect(nullptr); });
    // With DeleteWhenStopped, the animation deletes itself once the fade ends.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FeedbackFormView::openFolder()
{
    const QString folder = m_state.feedbackStore().folderPath();
    // When the store reports an empty path, nothing is opened.
    if (!folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void FeedbackFormView::refreshSendButton()
{
    m_send->setEnabled(canSubmit(m_name->text(), m_message->toPlainText()));
    // The cursor changes with the enabled state, so a disabled Send no longer shows a pointing
    // hand.
    m_send->setCursor(m_send->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

LarkTheme FeedbackFormView::theme() const
{
    // The theme is read fresh from the preferences on every call; every ThemeSource in this file
    // goes through here.
    return m_state.preferences().theme();
}

void FeedbackFormView::applyTheme()
{
    const LarkTheme t = theme();
    QPalette p = palette();
    p.setColor(QPalette::Window, t.aboutBg());
    setPalette(p);
    // Only ThemedLabel children are recoloured; any other QLabel keeps its own palette.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (auto *themed = dynamic_cast<ThemedLabel *>(label))
            themed->applyTheme(t);
    }
    for (QWidget *editor : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_email),
                            static_cast<QWidget *>(m_message)})
        styleEditor(editor, t);
    // The painted widgets store no colours, so repainting them all makes them read the new theme.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
    update();
}

} // namespace wendlark
