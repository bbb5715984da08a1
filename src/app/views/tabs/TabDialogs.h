#pragma once

#include "base/LarkStateTypes.h"

#include <QObject>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace wendlark {

class LarkSheet;
class LarkTheme;
class TerminalSession;

// The questions that a tab button, a sidebar row and the keyboard ask about a tab. Each is a
// LarkSheet over the panel that holds `anchor`, so the panel keeps the keyboard; the callbacks run
// only on the confirming button and only while `anchor` lives. Each returns its sheet, or null
// when another sheet was open (that one comes forward instead).
namespace TabDialogs {

// Which button Return chooses in "Close Tab?": the keyboard's request closes, a tab's own close
// mark and menu cancel.
enum class CloseDefault { closeTab, cancel };

// "Close Tab?" with "Close Tab" (destructive) and "Cancel".
LarkSheet *confirmClose(QWidget *anchor, const LarkTheme &theme, const QString &fullTitle,
                        const QString &program, SessionStatus storedStatus, CloseDefault defaultButton,
                        std::function<void()> onConfirm);

// "Rename Tab": a field labelled and with the placeholder "Tab name", holding `fullTitle`,
// "Rename" (the default) and "Cancel". A name that is empty once trimmed is dropped.
LarkSheet *rename(QWidget *anchor, const LarkTheme &theme, const QString &fullTitle,
                  std::function<void(QString)> onRename);

// The close request: asks first while the session's stored status has a process at work,
// otherwise closes at once (and returns null).
LarkSheet *requestClose(QWidget *anchor, const LarkTheme &theme, TerminalSession &session,
                        CloseDefault defaultButton, std::function<void()> onClose);

} // namespace TabDialogs

// The status dot's opacity: it fades between 1.0 and 0.25, 2 s each way, while the effective
// status is attn, and is 1.0 otherwise.
class AttentionPulse : public QObject {
    Q_OBJECT

public:
    static constexpr int halfPeriodMs = 2000;
    static constexpr qreal lowOpacity = 0.25;

    explicit AttentionPulse(QObject *parent = nullptr);

    // The first call is the dot's first showing; later calls are changes of the effective status.
    void setEffectiveStatus(SessionStatus status);
    qreal opacity() const;
    bool isPulsing() const;

signals:
    void opacityChanged();

private:
    QVariantAnimation *m_animation;
    SessionStatus m_status = SessionStatus::idle;
    qreal m_value = 1.0;
};

} // namespace wendlark
