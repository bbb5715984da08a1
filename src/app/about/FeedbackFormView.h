#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace wendlark {

class LarkState;
class LarkTheme;

// The small form in which the user writes feedback: a name, an optional e-mail address and a
// message. Send keeps it as a file through the state's feedback store and, once that worked,
// swaps the form for a thank-you view for good. Nothing is sent over the network. Whoever
// presents the form closes it on dismissRequested().
class FeedbackFormView : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 360;
    static constexpr int padding = 16;
    static constexpr int messageHeight = 120;
    static constexpr int successFadeMs = 200;
    // The version recorded when the application names none of its own.
    static constexpr const char *fallbackVersion = "1.0.0";

    explicit FeedbackFormView(LarkState &state, QWidget *parent = nullptr);

    // A name and a message are both needed; the e-mail address is optional.
    static bool canSubmit(const QString &name, const QString &message);

    // The entry was saved; the thank-you view has replaced the form.
    bool didSubmit() const { return m_didSubmit; }
    // The last save failed; the error line shows until a save works.
    bool errored() const { return m_errored; }

signals:
    // Cancel or Done: the presenter should close the form.
    void dismissRequested();

private:
    QWidget *buildForm();
    QWidget *buildSuccess();
    QWidget *field(const QString &label, const QString &placeholder, QLineEdit *edit);
    void submit();
    void showSuccess();
    void openFolder();
    void refreshSendButton();
    void applyTheme();
    LarkTheme theme() const;

    LarkState &m_state;
    bool m_didSubmit = false;
    bool m_errored = false;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_email = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_error = nullptr;
    QAbstractButton *m_send = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_success = nullptr;
};

} // namespace wendlark
