/*
 * A clickable sidebar row that paints a fading hover highlight, a branch glyph, a label elided to
 * fit, and a lock glyph. A left press followed by a left release inside the row opens a
 * single-button sheet through LarkSheet::open. m_alert follows that sheet until it is answered.
 */
#include "views/frame/GitHubSignInView.h"

#include "models/PreferencesStore.h"
#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/LarkSheet.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace wendlark {

namespace {

const QString label = QStringLiteral("GitHub Repos");

} // namespace

GitHubSignInView::GitHubSignInView(const PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_hover(new HoverAnimation(this, hoverFadeMs))
{
    setObjectName(QStringLiteral("gitHubSignInRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    // Only appearance changes trigger a repaint here; accent changes do not.
    connect(&preferences, &PreferencesStore::appearanceChanged, this, qOverload<>(&QWidget::update));
}

QSize GitHubSignInView::sizeHint() const
{
    return {180, rowHeight};
}

QSize GitHubSignInView::minimumSizeHint() const
{
    // The minimum leaves room for the padding on both sides only.
    return {padding * 2, rowHeight};
}

void GitHubSignInView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // When the hover value is 0, the highlight step is skipped entirely. Between 0 and 1, the
    // value fades hoverBg in through the painter's opacity, which is then reset for the glyphs.
    if (m_hover->value() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), LarkRadius::md, LarkRadius::md);
        p.setOpacity(m_hover->value());
        p.fillPath(shape, theme.hoverBg());
        p.setOpacity(1);
    }
    const qreal mid = height() / 2.0;
    const qreal branchSide = LarkIcon::glyphSize(LarkType::captionEmph());
    const QRectF branch(padding, mid - branchSide / 2, branchSide, branchSide);
    LarkIcon::paint(p, branch, QStringLiteral("arrow.triangle.branch"), theme.fgMute());

    const qreal lockSide = LarkIcon::glyphSize(LarkType::pip());
    // The lock is pinned to the right edge, inside the padding, and vertically centred like the
    // branch.
    const QRectF lock(width() - padding - lockSide, mid - lockSide / 2, lockSide, lockSide);
    LarkIcon::paint(p, lock, QStringLiteral("lock.fill"), theme.fgMute());

    const qreal textLeft = branch.right() + spacing;
    // The text runs from one spacing past the branch to one spacing short of the lock. Its width
    // is clamped at 0 when the row is too narrow for both glyphs.
    const QRectF text(textLeft, 0, std::max<qreal>(0, lock.left() - spacing - textLeft), height());
    p.setFont(LarkType::bodyReg());
    p.setPen(theme.fgMid());
    // The label is cut to the available width with an ellipsis at its end.
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               QFontMetrics(LarkType::bodyReg()).elidedText(label, Qt::ElideRight, int(text.width())));
}

void GitHubSignInView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hover->setHovered(true);
}

void GitHubSignInView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover->setHovered(false);
}


void GitHubSignInView::mousePressEvent(QMouseEvent *event)
{
    // A press with any other button clears the flag, so the release that follows cannot open the
    // sheet.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void GitHubSignInView::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared on every release. A click counts only if the press and the release were
    // both left-button and the release lands inside the row.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openAlert();
}

void GitHubSignInView::openAlert()
{
    LarkSheet::Content content;
    content.title = QStringLiteral("Coming Soon");
    content.message = QStringLiteral("GitHub repo browsing is on the way.");
    // The sheet has a single button with the cancel role.
    content.buttons = {{QStringLiteral("OK"), LarkSheet::Role::cancel}};
    // While a sheet is open (this one or another) it comes forward instead.
    if (LarkSheet *sheet = LarkSheet::open(this, content, m_preferences.theme())) {
        m_alert = sheet;
        // m_alert is cleared when the sheet is answered. Being a QPointer, it also becomes null if
        // the sheet is destroyed.
        connect(sheet, &LarkSheet::answered, this, [this] { m_alert = nullptr; });
    }
}

} // namespace wendlark
