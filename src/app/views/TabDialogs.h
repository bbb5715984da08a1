#pragma once

#include "base/LarkStateTypes.h"

#include <QObject>

#include <functional>

class QDialog;
class QMessageBox;
class QVariantAnimation;
class QWidget;

namespace wendlark {

class TerminalSession;

// The dialogs that a tab button and a sidebar row share. Each opens window-modal over `parent`
// without blocking, and calls back only on the confirming button.
namespace TabDialogs {

// "Close Tab?" with "Close Tab" (destructive) and "Cancel".
QMessageBox *confirmClose(QWidget *parent, const QString &fullTitle, SessionStatus storedStatus,
                          std::function<void()> onConfirm);

// "Rename Tab": a field with the placeholder "Tab name" holding `fullTitle`, "Rename" and
// "Cancel". A name that is empty once trimmed is dropped.
QDialog *rename(QWidget *parent, const QString &fullTitle, std::function<void(QString)> onRename);

// The close request: asks first while the session's stored status has a process at work,
// otherwise closes at once. Returns the confirmation when one was opened.
QMessageBox *requestClose(QWidget *parent, TerminalSession &session, std::function<void()> onClose);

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
