/*
 * Opens the tab dialogs without blocking: each is window-modal, deletes itself on close and calls
 * back from a signal connection only for its confirming button, then hands the keyboard back to
 * the parent's window. AttentionPulse drives one QVariantAnimation whose values become the status
 * dot's opacity. It emits opacityChanged on every frame and on every status change. A repeated
 * attn status leaves a running loop alone.
 */
#include "views/TabDialogs.h"

#include "models/TerminalSession.h"
#include "views/TabRules.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace wendlark {

namespace {

// 0 at both ends and 1 in the middle, eased in and out on each half.
qreal pulseCurve(qreal t)
{
    // The input folds at the middle and each half is eased by a cosine. For t 0.25: half 0.5,
    // result (1 − cos(π/2))/2 = 0.5; for t 0.5 the result is 1. With start 1.0 and end 0.25, one
    // loop therefore goes 1.0 → 0.25 → 1.0.
    const qreal half = t < 0.5 ? 2 * t : 2 * (1 - t);
    return (1 - std::cos(M_PI * half)) / 2;
}

} // namespace

namespace TabDialogs {

namespace {

// The desktop gives the keyboard to whatever it likes once a dialog closes; the panel takes it
// back, so typing goes on into the active tab.
void returnKeyboardOnClose(QDialog *dialog, QWidget *parent)
{
    // A QPointer goes null if the window is destroyed before the dialog finishes, so the lambda
    // never touches a dead window; with no parent, nothing is activated.
    QPointer<QWidget> window = parent ? parent->window() : nullptr;
    QObject::connect(dialog, &QDialog::finished, dialog, [window] {
        if (window && window->isVisible())
            window->activateWindow();
    });
}

} // namespace

QMessageBox *confirmClose(QWidget *parent, const QString &fullTitle, SessionStatus storedStatus,
                          std::function<void()> onConfirm)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(TabRules::closeConfirmationTitle());
    box->setText(TabRules::closeConfirmationTitle());
    box->setInformativeText(TabRules::closeConfirmationMessage(fullTitle, storedStatus));
    // A title is the shell's or the user's text, never markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton *close = box->addButton(QStringLiteral("Close Tab"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both pick Cancel, so only an explicit click on "Close Tab" closes the tab.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [close, onConfirm = std::move(onConfirm)](QAbstractButton *clicked) {
                         // An empty callback makes "Close Tab" simply dismiss the box.
                         if (clicked == close && onConfirm)
                             onConfirm();
                     });
    box->setWindowModality(Qt::WindowModal);
    returnKeyboardOnClose(box, parent);
    // open() returns at once; the box deletes itself once closed, so the caller must not keep the
    // returned pointer beyond that.
    box->open();
    return box;
}

QDialog *rename(QWidget *parent, const QString &fullTitle, std::function<void(QString)> onRename)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Rename Tab"));
    // Room for a title of a few words without scrolling the field.
    dialog->setMinimumWidth(320);
    auto *layout = new QVBoxLayout(dialog);
    auto *field = new QLineEdit(fullTitle, dialog);
    field->setObjectName(QStringLiteral("renameField"));
    field->setPlaceholderText(QStringLiteral("Tab name"));
    // The whole old title is selected, so typing replaces it.
    field->selectAll();
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *renameButton = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    renameButton->setDefault(true);
    layout->addWidget(buttons);
    // Routing through accept and reject means the accepted signal below fires only for Rename, or
    // for Return, since Rename is the default.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [field, onRename = std::move(onRename)] {
                         // When renamedTitle gives no value, the dialog still closes but the
                         // callback is skipped.
                         if (const auto name = TabRules::renamedTitle(field->text()); name && onRename)
                             onRename(*name);
                     });
    dialog->setWindowModality(Qt::WindowModal);
    returnKeyboardOnClose(dialog, parent);
    dialog->open();
    return dialog;
}

QMessageBox *requestClose(QWidget *parent, TerminalSession &session, std::function<void()> onClose)
{
    // No confirmation is needed: onClose runs synchronously, and nullptr tells the caller that no
    // dialog is open.
    if (!TabRules::closeNeedsConfirmation(session.status())) {
        if (onClose)
            onClose();
        return nullptr;
    }
    // The title and status are read now; later changes to the session do not reach a box that is
    // already open.
    return confirmClose(parent, session.title(), session.status(), std::move(onClose));
}

} // namespace TabDialogs

AttentionPulse::AttentionPulse(QObject *parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
{
    // Each frame stores the value, which opacity() reports only while the status is attn.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_value = value.toReal();
        emit opacityChanged();
    });
}

void AttentionPulse::setEffectiveStatus(SessionStatus status)
{
    // Already pulsing: the loop keeps its phase instead of jumping back to full opacity.
    if (status == SessionStatus::attn && isPulsing()) {
        m_status = status;
        return;
    }
    m_status = status;
    // Whatever runs is stopped first, either the loop or a fade back, before it is reconfigured.
    m_animation->stop();
    if (status == SessionStatus::attn) {
        // One loop fades out and back in, each half eased in and out, for ever.
        m_animation->setStartValue(1.0);
        m_animation->setEndValue(lowOpacity);
        QEasingCurve there;
        there.setCustomType(pulseCurve);
        m_animation->setEasingCurve(there);
        m_animation->setDuration(2 * halfPeriodMs);
        // A count of −1 repeats the animation until stop() is called.
        m_animation->setLoopCount(-1);
        // Set now because the animation's first value may arrive only on a later frame; opacity()
        // is already right at the start.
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
    // Emitted even when nothing animates, so listeners see a change of status at once.
    emit opacityChanged();
}

qreal AttentionPulse::opacity() const
{
    // Any status other than attn reads as full opacity, whatever m_value holds.
    return m_status == SessionStatus::attn ? m_value : 1.0;
}

bool AttentionPulse::isPulsing() const
{
    // Both tests are needed: the running animation may be the fade back, which is not a pulse.
    return m_status == SessionStatus::attn && m_animation->state() == QAbstractAnimation::Running;
}

} // namespace wendlark
