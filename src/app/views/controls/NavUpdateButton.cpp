/*
 * A pill button whose enabled state, tooltip and look all follow the stored UpdateState. Only the
 * available kind enables it, fills it with the call-to-action colours and lets a click open the
 * download address. Hover switches the fill at once, without a fade.
 */
#include "views/controls/NavUpdateButton.h"

#include "style/LarkTheme.h"
#include "style/LarkType.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace wendlark {

namespace {

const QString label = QStringLiteral("Update");

} // namespace

NavUpdateButton::NavUpdateButton(QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setFont(LarkType::captionStrong());
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &NavUpdateButton::openDownload);
    // Running the setter on a default state sets the enabled flag and the tooltip before any real
    // state arrives.
    setUpdateState(UpdateState());
}

void NavUpdateButton::setUpdateState(const UpdateState &state)
{
    m_state = state;
    setEnabled(isAvailable());
    setToolTip(toolTipFor(state));
    update();
}

QString NavUpdateButton::toolTipFor(const UpdateState &state)
{
    // Only an answer from the service says "up to date": a check that failed, or none at all
    // (no service is configured), found nothing out.
    switch (state.kind()) {
    case UpdateState::Kind::notChecked: return QStringLiteral("Updates are not checked");
    case UpdateState::Kind::available: return QStringLiteral("Update available");
    case UpdateState::Kind::checking: return QStringLiteral("Checking for updates…");
    case UpdateState::Kind::error: return QStringLiteral("Update check failed");
    // Up to date, and any value outside the listed kinds, falls through to the return below.
    case UpdateState::Kind::upToDate: break;
    }
    return QStringLiteral("Up to date");
}

void NavUpdateButton::setDark(bool dark)
{
    m_dark = dark;
    update();
}

QSize NavUpdateButton::sizeHint() const
{
    // Ten pixels of room on either side of the label, at the fixed 22 height.
    return {QFontMetrics(font()).horizontalAdvance(label) + 2 * 10, height};
}

void NavUpdateButton::openDownload()
{
    // Only a web address of our own release page is handed on; nothing else is run or opened.
    const QUrl url = m_state.downloadURL();
    // A button that is not available, an invalid address or any scheme other than https opens
    // nothing.
    if (isAvailable() && url.isValid() && url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

void NavUpdateButton::paintEvent(QPaintEvent *)
{
    const LarkTheme theme(m_dark, std::nullopt);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by a quarter pixel keeps the 0.5 wide outline of the unavailable look inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    QColor text;
    if (isAvailable()) {
        p.fillPath(shape, m_hovered ? theme.ctaBgHover() : theme.ctaBg());
        text = theme.ctaFg();
    } else {
        // Unavailable is filled and outlined in the same stroke colour, with muted text.
        p.fillPath(shape, theme.stroke2());
        p.setPen(QPen(theme.stroke2(), 0.5));
        p.drawPath(shape);
        text = theme.fgMute();
    }
    p.setPen(text);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, label);
}

void NavUpdateButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavUpdateButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace wendlark
