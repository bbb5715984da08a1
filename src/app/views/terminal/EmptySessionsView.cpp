/*
 * Shows what appears when there are no sessions: a terminal icon, a title, a subtitle and a New
 * Session button, stacked in one centred column. The view paints the icon and the two lines of
 * text itself; only the button is a child widget, placed at the bottom of the same column. Both
 * layoutChildren and paintEvent derive the column's top from columnHeight, which keeps the painted
 * text and the placed button lined up. The theme is read from the preferences at each paint, and
 * an appearance change repaints both the view and the button. Clicking the button asks the tab
 * list to create a session.
 */
#include "views/terminal/EmptySessionsView.h"

#include "models/PreferencesStore.h"
#include "state/TabList.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace wendlark {

namespace {

const QString title = QStringLiteral("No Terminal Sessions");
const QString subtitle = QStringLiteral("Create a new session to get started");
const QString buttonText = QStringLiteral("New Session");
// The gap between neighbouring items of the column, in pixels.
constexpr int spacing = 16;
constexpr int symbolSize = 40;
constexpr int buttonPadH = 20;
constexpr int buttonPadV = 10;
constexpr int buttonIconGap = 6;

// Paints a ctaBg rounded rectangle with a plus icon and the label, centred together as one group.
// It holds a reference to the preferences, so the preferences must outlive the button.
class NewSessionButton : public QAbstractButton {
public:
    NewSessionButton(const PreferencesStore &preferences, QWidget *parent)
        : QAbstractButton(parent)
        , m_preferences(preferences)
    {
        setObjectName(QStringLiteral("newSessionButton"));
        setText(buttonText);
        setFont(LarkType::bodyEmph());
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int icon = qRound(LarkIcon::glyphSize(font()));
        // The width is the padding on both sides plus the icon, the gap and the label. With a 14
        // px icon and an 80 px label, that is 40 + 14 + 6 + 80 = 140.
        return {buttonPadH * 2 + icon + buttonIconGap + metrics.horizontalAdvance(buttonText),
                buttonPadV * 2 + metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The theme is fetched on every paint, so an appearance change needs only a repaint.
        const LarkTheme theme = m_preferences.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), LarkRadius::md, LarkRadius::md);
        p.fillPath(shape, theme.ctaBg());
        const QFontMetrics metrics(font());
        const qreal icon = LarkIcon::glyphSize(font());
        const qreal contentWidth = icon + buttonIconGap + metrics.horizontalAdvance(buttonText);
        // Centres the icon-and-label group, not the label alone.
        const qreal left = (width() - contentWidth) / 2;
        LarkIcon::paint(p, QRectF(left, (height() - icon) / 2, icon, icon), QStringLiteral("plus"),
                        theme.fg());
        p.setPen(theme.fg());
        p.setFont(font());
        // The text rectangle begins just after the icon and the gap. Left alignment keeps the
        // label starting there, even though the rectangle is wider than the text.
        p.drawText(QRectF(left + icon + buttonIconGap, 0, contentWidth, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, buttonText);
    }

private:
    const PreferencesStore &m_preferences;
};

} // namespace

EmptySessionsView::EmptySessionsView(TabList &tabs, const PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_tabs(tabs)
    , m_preferences(preferences)
    , m_button(new NewSessionButton(preferences, this))
{
    setObjectName(QStringLiteral("emptySessions"));
    // The view does not hide itself here; it only asks the tab list for a new session.
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_tabs.createSession(); });
    // The button does not listen for appearance changes itself, so it is repainted from here along
    // with the view.
    connect(&preferences, &PreferencesStore::appearanceChanged, this, [this] {
        update();
        m_button->update();
    });
}

int EmptySessionsView::columnHeight() const
{
    // The icon, title line, subtitle line and button, with three gaps between them. With 20 px and
    // 16 px text lines and a 36 px button, this is 40+16+20+16+16+16+36 = 160.
    return symbolSize + spacing + QFontMetrics(LarkType::formValueEmph()).height() + spacing
         + QFontMetrics(LarkType::body()).height() + spacing + m_button->sizeHint().height();
}

void EmptySessionsView::layoutChildren()
{
    const QSize button = m_button->sizeHint();
    // The same top that paintEvent starts from. The button's bottom edge is placed on the bottom
    // edge of the column.
    const int top = (height() - columnHeight()) / 2;
    m_button->setGeometry((width() - button.width()) / 2, top + columnHeight() - button.height(),
                          button.width(), button.height());
}

void EmptySessionsView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void EmptySessionsView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must match the top used in layoutChildren, or the text would drift away from the button.
    int y = (height() - columnHeight()) / 2;
    LarkIcon::paint(p, QRectF((width() - symbolSize) / 2.0, y, symbolSize, symbolSize),
                    QStringLiteral("terminal"), theme.iconFgMute());
    y += symbolSize + spacing;
    const int titleHeight = QFontMetrics(LarkType::formValueEmph()).height();
    p.setFont(LarkType::formValueEmph());
    // The title is drawn in fgMid and the subtitle in fgMute, so the title stands out more.
    p.setPen(theme.fgMid());
    p.drawText(QRect(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, title);
    y += titleHeight + spacing;
    p.setFont(LarkType::body());
    p.setPen(theme.fgMute());
    p.drawText(QRect(0, y, width(), QFontMetrics(LarkType::body()).height()),
               Qt::AlignHCenter | Qt::AlignVCenter, subtitle);
}

} // namespace wendlark
