/*
 * Builds the two tab sheets that the strip and the sidebar share, close confirmation and rename,
 * on LarkSheet. Each sheet's answered signal is connected to a callback, with the anchor widget as
 * the connection's context. requestClose decides between closing at once and asking first. Also
 * implements AttentionPulse: a single QVariantAnimation that, while the status is attn, loops the
 * opacity from 1 down to lowOpacity and back on a custom curve, and otherwise eases it back to 1.
 */
#include "views/tabs/TabDialogs.h"

#include "models/TerminalSession.h"
#include "views/controls/LarkSheet.h"
#include "views/tabs/TabRules.h"

#include <QVariantAnimation>

#include <cmath>

namespace wendlark {

namespace {

// 0 at both ends and 1 in the middle, eased in and out on each half.
qreal pulseCurve(qreal t)
{
    // Examples: t=0 gives 0; t=0.25 gives half=0.5 and (1−cos(π/2))/2 = 0.5; t=0.5 gives 1; t=0.75
    // gives 0.5; t=1 gives 0. Applied to a 1→lowOpacity animation, the value reaches lowOpacity
    // mid-loop and returns to 1 at the loop's end.
    const qreal half = t < 0.5 ? 2 * t : 2 * (1 - t);
    return (1 - std::cos(M_PI * half)) / 2;
}

} // namespace

namespace TabDialogs {

LarkSheet *confirmClose(QWidget *anchor, const LarkTheme &theme, const QString &fullTitle,
                        const QString &program, SessionStatus storedStatus, CloseDefault defaultButton,
                        std::function<void()> onConfirm)
{
    LarkSheet::Content content;
    content.title = TabRules::closeConfirmationTitle();
    content.message = TabRules::closeConfirmationMessage(fullTitle, storedStatus, program);
    content.buttons = {{QStringLiteral("Close Tab"), LarkSheet::Role::destructive},
                       {QStringLiteral("Cancel"), LarkSheet::Role::cancel}};
    // Index 0 is Close Tab and 1 is Cancel; the default button is picked by that index.
    content.defaultButton = defaultButton == CloseDefault::closeTab ? 0 : 1;
    LarkSheet *sheet = LarkSheet::open(anchor, content, theme);
    // When open() yields no sheet, nothing is connected and the null is returned.
    if (sheet) {
        QObject::connect(sheet, &LarkSheet::answered, anchor,
                         [onConfirm = std::move(onConfirm)](int index) {
            // Only Close Tab (index 0) runs the callback; Cancel or any other index does nothing.
            if (index == 0 && onConfirm)
                onConfirm();
        });
    }
    return sheet;
}

LarkSheet *rename(QWidget *anchor, const LarkTheme &theme, const QString &fullTitle,
                  std::function<void(QString)> onRename)
{
    LarkSheet::Content content;
    content.title = QStringLiteral("Rename Tab");
    // The field starts with the full title, not a shortened one.
    content.field = LarkSheet::Field{QStringLiteral("Tab name"), QStringLiteral("Tab name"), fullTitle};
    content.buttons = {{QStringLiteral("Rename"), LarkSheet::Role::plain},
                       {QStringLiteral("Cancel"), LarkSheet::Role::cancel}};
    content.defaultButton = 0;
    LarkSheet *sheet = LarkSheet::open(anchor, content, theme);
    if (sheet) {
        QObject::connect(sheet, &LarkSheet::answered, anchor,
                         [onRename = std::move(onRename)](int index, const QString &typed) {
            if (index != 0 || !onRename)
                return;
            // renamedTitle may reject the typed text, and then the callback is not called.
            if (const auto name = TabRules::renamedTitle(typed))
                onRename(*name);
        });
    }
    return sheet;
}

LarkSheet *requestClose(QWidget *anchor, const LarkTheme &theme, TerminalSession &session,
                        CloseDefault defaultButton, std::function<void()> onClose)
{
    // With no question needed, the callback runs synchronously, before the null return.
    if (!session.closeNeedsQuestion()) {
        if (onClose)
            onClose();
        return nullptr;
    }
    // Named as it stands now: the program the daemon last reported, not one seen earlier.
    const SessionStatus asked = session.status() == SessionStatus::attn ? SessionStatus::attn
                                                                        : SessionStatus::live;
    // Any stored status other than attn is worded as live in the message.
    return confirmClose(anchor, theme, session.title(), session.foregroundProgram(), asked,
                        defaultButton, std::move(onClose));
}

} // namespace TabDialogs

AttentionPulse::AttentionPulse(QObject *parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_value = value.toReal();
        emit opacityChanged();
    });
}

void AttentionPulse::setEffectiveStatus(SessionStatus status)
{
    // A repeated attn while already pulsing only records the status; the loop keeps running
    // without restarting, so the dot does not jump.
    if (status == SessionStatus::attn && isPulsing()) {
        m_status = status;
        return;
    }
    m_status = status;
    m_animation->stop();
    if (status == SessionStatus::attn) {
        // One loop fades out and back in, each half eased in and out, for ever.
        m_animation->setStartValue(1.0);
        m_animation->setEndValue(lowOpacity);
        QEasingCurve there;
        there.setCustomType(pulseCurve);
        m_animation->setEasingCurve(there);
        m_animation->setDuration(2 * halfPeriodMs);
        // A loop count of −1 repeats forever; m_value is set to 1 so opacity() matches the loop's
        // first frame at once.
        m_animation->setLoopCount(-1);
        m_value = 1.0;
        m_animation->start();
    } else if (m_value < 1.0) {
        // Back to full opacity quickly, which ends the pulse.
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(1.0);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        m_animation->setDuration(250);
        m_animation->setLoopCount(1);
        m_animation->start();
    }
    // Emitted in every branch that reaches here, even when no animation started, so views repaint
    // with the new status.
    emit opacityChanged();
}

qreal AttentionPulse::opacity() const
{
    // Outside attn the reported opacity is always 1, whatever m_value holds.
    return m_status == SessionStatus::attn ? m_value : 1.0;
}

bool AttentionPulse::isPulsing() const
{
    // Pulsing needs both attn and a running animation; the non-attn return fade never counts.
    return m_status == SessionStatus::attn && m_animation->state() == QAbstractAnimation::Running;
}

} // namespace wendlark
