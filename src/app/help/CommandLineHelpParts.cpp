/*
 * Paints three small theme-coloured widgets for the help views: a hairline divider, an "Open as
 * Tab" button and a single symbol. Each one holds a reference to the PreferencesStore and reads
 * the theme from it at every paint. repaintOnThemeChange asks for that paint when the theme
 * changes, so no colour is cached. The store must outlive every widget that refers to it.
 */
#include "help/CommandLineHelpParts.h"

#include "models/PreferencesStore.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace wendlark {

namespace {

// The divider is 1 pixel tall and fills only its top half pixel, which antialiasing draws as a
// faint line.
constexpr qreal hairline = 0.5;
constexpr int buttonPadX = 8;
constexpr int buttonPadY = 4;
constexpr int buttonSpacing = 4;

} // namespace

CommandLineHelpDivider::CommandLineHelpDivider(const PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("commandLineHelpDivider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(preferences, this);
}

void CommandLineHelpDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), hairline), m_preferences.theme().stroke1());
}

CommandLineHelpOpenAsTabButton::CommandLineHelpOpenAsTabButton(const PreferencesStore &preferences,
                                                               QWidget *parent)
    : QAbstractButton(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("commandLineHelpOpenAsTab"));
    setText(QStringLiteral("Open as Tab"));
    setFont(LarkType::caption());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    repaintOnThemeChange(preferences, this);
}

QSize CommandLineHelpOpenAsTabButton::sizeHint() const
{
    // Measured with LarkType::caption(), the font the constructor sets, and with the glyph sized
    // for micro() as in paintEvent.
    const QFontMetrics metrics(LarkType::caption());
    const int glyph = qCeil(LarkIcon::glyphSize(LarkType::micro()));
    // With a glyph of 10 and text 60 wide: 8·2 + 10 + 4 + 60 = 90 wide, and 4·2 plus the larger of
    // 10 and the line height, high.
    return {buttonPadX * 2 + glyph + buttonSpacing + metrics.horizontalAdvance(text()),
            buttonPadY * 2 + std::max(glyph, metrics.height())};
}

void CommandLineHelpOpenAsTabButton::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), LarkRadius::xs, LarkRadius::xs);
    p.fillPath(shape, theme.accentTint());
    const qreal glyph = LarkIcon::glyphSize(LarkType::micro());
    // The glyph sits at the left padding, centred vertically; the text starts after the glyph and
    // the spacing, the same layout sizeHint adds up.
    LarkIcon::paint(p, QRectF(buttonPadX, (height() - glyph) / 2, glyph, glyph),
                    QStringLiteral("rectangle.stack.badge.plus"), theme.accentReadable());
    p.setFont(font());
    p.setPen(theme.accentReadable());
    const qreal textLeft = buttonPadX + glyph + buttonSpacing;
    p.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

CommandLineHelpGlyph::CommandLineHelpGlyph(const PreferencesStore &preferences, QString symbol,
                                           const QFont &font, Tint tint, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_symbol(std::move(symbol))
    , m_tint(tint)
{
    // Rounded to whole pixels for the fixed size; paintEvent then fills the whole widget with the
    // symbol.
    const int side = qRound(LarkIcon::glyphSize(font));
    setFixedSize(side, side);
    repaintOnThemeChange(preferences, this);
}

void CommandLineHelpGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // m_tint is a pointer to a LarkTheme member function, called on the theme read at this paint,
    // so a theme change recolours the symbol.
    LarkIcon::paint(p, QRectF(rect()), m_symbol, (m_preferences.theme().*m_tint)());
}

} // namespace wendlark
