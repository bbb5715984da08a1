/*
 * Builds the sidebar's command-help section: an optional trigger row, and under it a card holding
 * the search bar, the command list in a fixed-height scroll area, an "Open as Tab" bar and a
 * resize grip. With a trigger, the card follows PanelStore's `showCommandHelp` flag. `followState`
 * passes it to `foldTo`, which either settles at once or runs `m_foldClock`. Each tick of the
 * clock feeds `showOpenness`, which drives the card's opacity effect and the chevron's angle.
 * `settleFold` ends every fold by showing or hiding the card outright. Behind the card,
 * `paintEvent` draws a ring shadow whose strength follows the panel's opacity.
 */
#include "help/CommandLineHelpView.h"

#include "help/CmdEntryTable.h"
#include "help/CommandLineHelpList.h"
#include "help/CommandLineHelpParts.h"
#include "help/CommandLineHelpSearchBar.h"
#include "help/HelpResizeHandle.h"
#include "state/LarkState.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "style/TimingCurve.h"
#include "views/controls/LarkIcon.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace wendlark {

namespace {

constexpr int padding = 8;
constexpr qreal panelCornerRadius = 8;
constexpr qreal borderWidth = 0.5;
constexpr qreal shadowRadius = 8;
constexpr qreal shadowOffsetY = 4;
constexpr qreal shadowOpacity = 0.4;

const QString title = QStringLiteral("Command Line Help");

// The panel's card: square top corners under the trigger, rounded bottom corners, a hairline
// border inside its edge.
class HelpPanelCard : public QWidget {
public:
    HelpPanelCard(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
    {
        setObjectName(QStringLiteral("commandLineHelpPanel"));
        setFixedWidth(CommandLineHelpView::panelWidth);
        repaintOnThemeChange(state.preferences(), this);
    }

    // Traces the outline clockwise. It runs straight across the top, so the top corners stay
    // square, then down the right edge to one radius above the bottom. A quarter arc from 0° to
    // -90° turns onto the bottom edge, which runs left to one radius short of the left side. A
    // second arc from -90° to -180° turns up the left side, and closing the path returns to the
    // top-left corner.
    static QPainterPath shape(const QRectF &r)
    {
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - panelCornerRadius);
        path.arcTo(QRectF(r.right() - 2 * panelCornerRadius, r.bottom() - 2 * panelCornerRadius,
                          2 * panelCornerRadius, 2 * panelCornerRadius),
                   0, -90);
        path.lineTo(r.left() + panelCornerRadius, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * panelCornerRadius, 2 * panelCornerRadius,
                          2 * panelCornerRadius),
                   -90, -90);
        path.closeSubpath();
        return path;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme theme = m_state.preferences().theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline is drawn on a rect inset by half the border width, because a stroke is
        // centred on its path. Without the inset, half of the 0.5 hairline would fall outside the
        // widget and be clipped.
        const QRectF inner = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2,
                                                     -borderWidth / 2);
        p.fillPath(shape(QRectF(rect())), theme.L1());
        p.setPen(QPen(theme.stroke2(), borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape(inner));
    }

private:
    LarkState &m_state;
};

} // namespace

CommandLineHelpTrigger::CommandLineHelpTrigger(LarkState &state, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("commandLineHelpTrigger"));
    setText(title);
    setFont(LarkType::body());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(state.preferences(), this);
}

void CommandLineHelpTrigger::setChevronAngle(qreal degrees)
{
    if (m_chevronAngle == degrees)
        return;
    m_chevronAngle = degrees;
    update();
}

QSize CommandLineHelpTrigger::sizeHint() const
{
    // The width adds up as padding, icon, 8 px gap, title, 8 px gap, chevron and padding. The
    // height is the padding on both sides plus the taller of the icon and the font's line height.
    const QFontMetrics metrics(font());
    const int icon = qCeil(LarkIcon::glyphSize(LarkType::label()));
    const int chevron = qCeil(LarkIcon::glyphSize(LarkType::chevron()));
    // The title keeps its whole width: the row never asks for less.
    return {padding * 2 + icon + 8 + metrics.horizontalAdvance(text()) + 8 + chevron,
            padding * 2 + std::max(icon, metrics.height())};
}

void CommandLineHelpTrigger::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_state.preferences().theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal icon = LarkIcon::glyphSize(LarkType::label());
    LarkIcon::paint(p, QRectF(padding, (height() - icon) / 2, icon, icon), QStringLiteral("info.circle"),
                    theme.fgMid());
    const qreal textLeft = padding + icon + 8;
    p.setFont(font());
    p.setPen(theme.fgMid());
    p.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
    // The painter turns about the chevron's own centre by translating there, rotating, and
    // translating back. At 0° this step is skipped, and at 180° the down-pointing glyph is drawn
    // pointing up.
    const QRectF chevronRect = LarkIcon::trailingChevronRect(size(), padding);
    if (m_chevronAngle != 0) {
        p.translate(chevronRect.center());
        p.rotate(m_chevronAngle);
        p.translate(-chevronRect.center());
    }
    LarkIcon::paint(p, chevronRect, QStringLiteral("chevron.down"), theme.fgMute());
}

CommandLineHelpView::CommandLineHelpView(LarkState &state, bool showsTrigger, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_showsTrigger(showsTrigger)
    , m_helpPanelHeight(HelpResizeHandle::initialHeight)
    , m_foldClock(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("commandLineHelp"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The trigger, its divider and the opacity effect exist only with `showsTrigger`. Without a
    // trigger they stay null, and `followState` returns early, so no fold ever touches them.
    if (showsTrigger) {
        m_trigger = new CommandLineHelpTrigger(state, this);
        column->addWidget(m_trigger);
        m_triggerDivider = new CommandLineHelpDivider(state.preferences(), this);
        column->addWidget(m_triggerDivider);
        // `m_nextFold` is spring only for the duration of the setter call. If the setter emits
        // `showCommandHelpChanged` synchronously, `followState` reads spring. Resetting it to jump
        // afterwards means a flag change from anywhere else snaps instead of animating.
        connect(m_trigger, &QAbstractButton::clicked, this, [this] {
            m_nextFold = Fold::spring;
            m_state.panel().setShowCommandHelp(!m_state.panel().showCommandHelp());
            m_nextFold = Fold::jump;
        });
    }
    m_panel = buildPanel();
    column->addWidget(m_panel, 0, Qt::AlignHCenter);
    if (showsTrigger) {
        m_panelFade = new QGraphicsOpacityEffect(m_panel);
        m_panelFade->setEnabled(false);
        m_panel->setGraphicsEffect(m_panelFade);
    }
    // The clock always starts at 0, and `foldTo` sets its end value to the duration with no easing
    // curve. The value it delivers is therefore the elapsed time in ms, and the shape of the
    // motion comes from `foldProgressAt`.
    m_foldClock->setStartValue(0);
    connect(m_foldClock, &QVariantAnimation::valueChanged, this, [this](const QVariant &ms) {
        // The openness is interpolated between the start and the target. For example, a fold
        // turning round at 0.3 towards 1 reaches 0.3 + 0.7 × 0.5 = 0.65 when the progress is 0.5.
        showOpenness(m_foldFrom + (m_foldTarget - m_foldFrom) * foldProgressAt(ms.toInt()));
    });
    connect(m_foldClock, &QVariantAnimation::finished, this, &CommandLineHelpView::settleFold);
    connect(&state.panel(), &PanelStore::showCommandHelpChanged, this,
            &CommandLineHelpView::followState);
    // A change of appearance can switch the shadow on or off (see `shadowColor`), so the view
    // repaints itself.
    connect(&state.preferences(), &PreferencesStore::appearanceChanged, this,
            qOverload<>(&QWidget::update));
    column->addStretch(1);
    // At construction `m_nextFold` is jump, so this settles straight to the stored flag. The card
    // starts open or hidden without any animation.
    followState();
}

QWidget *CommandLineHelpView::buildPanel()
{
    auto *panel = new HelpPanelCard(m_state, this);
    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_searchBar = new CommandLineHelpSearchBar(m_state.preferences(), panel);
    stack->addWidget(m_searchBar);
    stack->addWidget(new CommandLineHelpDivider(m_state.preferences(), panel));

    // The list gets the full command table; the search bar's query narrows it through `setQuery`.
    m_list = new CommandLineHelpList(m_state.tabs(), m_state.preferences(), CmdEntryTable::allCmds(),
                                     panel);
    m_scroll = new QScrollArea(panel);
    m_scroll->setObjectName(QStringLiteral("commandLineHelpScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The scroll area's fixed height is the list's height. It starts at the handle's
    // `initialHeight` (248) and changes only through `setHelpPanelHeight`.
    m_scroll->setFixedHeight(qRound(m_helpPanelHeight));
    stack->addWidget(m_scroll);
    stack->addWidget(new CommandLineHelpDivider(m_state.preferences(), panel));

    auto *actionBar = new QWidget(panel);
    actionBar->setObjectName(QStringLiteral("commandLineHelpActionBar"));
    auto *actions = new QHBoxLayout(actionBar);
    actions->setContentsMargins(padding, 4, padding, 4);
    actions->setSpacing(0);
    actions->addStretch(1);
    m_openAsTab = new CommandLineHelpOpenAsTabButton(m_state.preferences(), actionBar);
    actions->addWidget(m_openAsTab);
    stack->addWidget(actionBar);

    m_handle = new HelpResizeHandle(m_state.preferences(), panel);
    stack->addWidget(m_handle);

    connect(m_searchBar, &CommandLineHelpSearchBar::queryChanged, m_list,
            &CommandLineHelpList::setQuery);
    // The panel folds with an ease-out before the terminal is brought forward. Resetting to jump
    // keeps later changes from other sources instant, as with the trigger.
    connect(m_list, &CommandLineHelpList::entryClicked, this, [this](const CmdEntry &, bool typed) {
        m_nextFold = Fold::easeOut;
        m_state.panel().setShowCommandHelp(false);
        m_nextFold = Fold::jump;
        // The keys that follow finish the command: they go to the terminal it went to, wherever
        // the keyboard was (the notes editor kept it while this list was open beside the notes).
        // Nothing typed, nothing to finish: the notes or help tab stays in front.
        if (typed)
            m_state.tabs().showActiveTerminal();
    });
    // The fold starts first; opening the help tab afterwards can write the flag again with false.
    // The guard in `foldTo` then keeps that repeat from cutting the ease-out short.
    connect(m_openAsTab, &QAbstractButton::clicked, this, [this] {
        m_nextFold = Fold::easeOut;
        m_state.panel().setShowCommandHelp(false);
        m_nextFold = Fold::jump;
        m_state.tabs().openHelpTab();
    });
    connect(m_handle, &HelpResizeHandle::heightChangeRequested, this,
            &CommandLineHelpView::setHelpPanelHeight);
    return panel;
}

// The handle's current height is updated together with the scroll area, so the next drag is
// measured from the height that was actually applied. The value arrives already clamped by
// `draggedHeight`.
void CommandLineHelpView::setHelpPanelHeight(qreal height)
{
    m_helpPanelHeight = height;
    m_handle->setCurrentHeight(height);
    m_scroll->setFixedHeight(qRound(height));
}

void CommandLineHelpView::followState()
{
    // Without a trigger the panel is always shown and the flag is ignored.
    if (!m_showsTrigger)
        return;
    foldTo(m_state.panel().showCommandHelp(), m_nextFold);
}

QAbstractAnimation *CommandLineHelpView::foldAnimation() const
{
    return m_foldClock;
}

qreal CommandLineHelpView::panelOpacity() const
{
    if (!m_showsTrigger)
        return 1;
    // A hidden panel reports 0 whatever its openness. The clamp is needed because a spring can
    // briefly carry the openness past 1.
    return m_panel->isHidden() ? 0 : std::clamp<qreal>(m_openness, 0, 1);
}

void CommandLineHelpView::foldTo(bool open, Fold motion)
{
    const qreal target = open ? 1 : 0;
    // The flag is written again with its own value now and then (handing over to the help tab
    // does): that must not cut short a fold already heading there.
    if (target == m_foldTarget && m_foldClock->state() == QAbstractAnimation::Running)
        return;
    // A fold under way turns round from where it stands instead of finishing first.
    m_foldClock->stop();
    m_foldFrom = m_openness;
    m_foldTarget = target;
    // Three cases skip the animation and settle at once: a jump, a view that is not visible (so
    // nothing could be seen moving), and a panel already at its target.
    if (motion == Fold::jump || !isVisible() || m_openness == m_foldTarget) {
        settleFold();
        return;
    }
    const bool reduce = m_state.panel().reduceMotion();
    // With reduced motion every fold becomes a linear fade. The chevron then snaps to its final
    // angle at the start, and `m_chevronFollowsFold` is false, so `showOpenness` leaves it in
    // place.
    m_fold = reduce ? Fold::linear : motion;
    m_chevronFollowsFold = !reduce;
    if (reduce)
        m_trigger->setChevronAngle(180 * m_foldTarget);
    // The card and divider are shown even for a close, so the fade-out is visible. The effect is
    // enabled only while a fold runs.
    m_triggerDivider->show();
    m_panel->show();
    // A folding panel is still drawn for a moment but takes no more clicks.
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    m_panelFade->setEnabled(true);
    showOpenness(m_openness);
    // The duration depends on the kind of fold. A spring runs for its settle time rounded up to
    // whole ms, an ease-out for `foldAwayMs` (180), and a linear fade for `reducedMotionFadeMs`.
    int durationMs = reducedMotionFadeMs;
    if (m_fold == Fold::spring)
        durationMs = int(std::ceil(toggleSpring.settleSeconds() * 1000));
    else if (m_fold == Fold::easeOut)
        durationMs = foldAwayMs;
    m_foldClock->setEndValue(durationMs);
    m_foldClock->setDuration(durationMs);
    m_foldClock->start();
}

double CommandLineHelpView::foldProgressAt(int ms) const
{
    const int durationMs = m_foldClock->duration();
    // Any time at or past the end returns exactly 1, and so does a zero or negative duration. This
    // means the last tick lands on the target before `finished` calls `settleFold`.
    if (durationMs <= 0 || ms >= durationMs)
        return 1;
    switch (m_fold) {
    // The spring is sampled in seconds rather than as a fraction of the duration, so its overshoot
    // past 1 comes through unchanged.
    case Fold::spring: return toggleSpring.valueAt(ms / 1000.0);
    case Fold::easeOut:
        return TimingCurve::valueAt(TimingCurve::Curve::easeOut, double(ms) / durationMs);
    case Fold::linear:
    case Fold::jump: break;
    }
    return double(ms) / durationMs;
}

void CommandLineHelpView::showOpenness(qreal openness)
{
    m_openness = openness;
    // Only the opacity is clamped; `m_openness` keeps the overshoot so the chevron can swing past
    // 180° with it.
    m_panelFade->setOpacity(std::clamp<qreal>(openness, 0, 1));
    if (m_chevronFollowsFold)
        m_trigger->setChevronAngle(180 * openness);
    update();
}

void CommandLineHelpView::settleFold()
{
    // Settling snaps every value to the target, whether the fold finished or was skipped. It
    // restores full opacity, disables the effect, and lets clicks through again, so a resting
    // panel is drawn without the effect.
    const bool open = m_foldTarget > 0;
    m_openness = m_foldTarget;
    m_chevronFollowsFold = true;
    m_trigger->setChevronAngle(180 * m_foldTarget);
    m_panelFade->setOpacity(1);
    m_panelFade->setEnabled(false);
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Folded means hidden, not merely transparent: nothing of it is left to click or lay out.
    m_triggerDivider->setVisible(open);
    m_panel->setVisible(open);
    update();
}

QColor CommandLineHelpView::shadowColor() const
{
    // The light appearance returns a fully transparent colour, and `paintEvent` treats zero alpha
    // as no shadow at all.
    if (m_state.preferences().appearance() != Appearance::dark)
        return Qt::transparent;
    return QColor::fromRgbF(0, 0, 0, shadowOpacity);
}

void CommandLineHelpView::paintEvent(QPaintEvent *)
{
    QColor shadow = shadowColor();
    if (shadow.alpha() == 0 || !m_panel->isVisible())
        return;
    // The shadow fades with the panel; at a `panelOpacity` of 0.5 the base alpha drops from 0.4 to
    // 0.2.
    shadow.setAlphaF(shadow.alphaF() * float(panelOpacity()));
    // Rings that fade outwards stand in for a blur; they stay within this view's own bounds.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow is shifted 4 px down from the card's geometry, so it shows mostly below the card.
    const QRectF under = QRectF(m_panel->geometry()).translated(0, shadowOffsetY);
    const int rings = int(shadowRadius);
    for (int i = rings; i >= 1; --i) {
        QColor ring = shadow;
        // The rings go from the outermost in, each growing by `i` px on every side with a radius
        // of 8 + `i`. Ring 8 gets 0.4 × (1/9) / 8 × 2 ≈ 0.011 and ring 1 gets 0.4 × (8/9) / 4 ≈
        // 0.089. Because the rings overlap, the alpha builds up towards the card.
        ring.setAlphaF(shadow.alphaF() * (1.0 - qreal(i) / (rings + 1)) / rings * 2);
        QPainterPath path;
        path.addRoundedRect(under.adjusted(-i, -i, i, i), panelCornerRadius + i, panelCornerRadius + i);
        p.fillPath(path, ring);
    }
}

} // namespace wendlark
