#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace wendlark {

class LarkState;
class FlatButton;
class ThemeLabel;

// The hot key's row under "Keyboard Shortcuts": the chord in a chip that records a new one when
// clicked, a way back to Control+backtick, and a line that says why a chord was not taken. While
// it records, every key comes here and nowhere else (the application's key monitor asks
// isRecording()); a modifier alone waits for the rest of the chord, Esc alone stops.
class HotKeyRecorder : public QWidget {
    Q_OBJECT

public:
    HotKeyRecorder(LarkState &state, QWidget *parent = nullptr);

    bool isRecording() const { return m_recording; }
    // What the line under the chip says now; empty when it says nothing.
    QString message() const;
    QAbstractButton *chip() const { return m_chip; }
    QAbstractButton *resetButton() const;

    void startRecording();
    void stopRecording();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void record(QKeyEvent *event);
    void showChord();
    void setMessage(const QString &text);

    LarkState &m_state;
    QAbstractButton *m_chip;
    FlatButton *m_reset;
    ThemeLabel *m_resetText;
    ThemeLabel *m_message;
    bool m_recording = false;
};

} // namespace wendlark
