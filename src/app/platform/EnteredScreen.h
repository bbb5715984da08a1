#pragma once

#include <QObject>
#include <QString>

namespace wendlark {

// Where the user is on native Wayland, as far as the compositor tells us: the name of the screen
// of the window of ours that the pointer or the keyboard entered last. A client sees the pointer
// only over its own surfaces, so this is all it knows of the monitor with the pointer. Follows
// every window of the application from construction.
class EnteredScreen : public QObject {
    Q_OBJECT

public:
    explicit EnteredScreen(QObject *parent = nullptr);
    ~EnteredScreen() override;

    // Empty until the pointer or the keyboard has entered a window of ours.
    QString name() const { return m_name; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_name;
};

} // namespace wendlark
