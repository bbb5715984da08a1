#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class LarkState;

// The command-line help section. This build shows its frame only: the help table comes later.
// With `showsTrigger` it carries its "Command Line Help" row, which opens and closes the section
// through LarkState::showCommandHelp.
class CommandLineHelpView : public QWidget {
    Q_OBJECT

public:
    CommandLineHelpView(LarkState *state, bool showsTrigger, QWidget *parent = nullptr);

private:
    QPointer<LarkState> m_state;
};

// The help tab's content. This build shows its frame only.
class HelpTabFullView : public QWidget {
    Q_OBJECT

public:
    explicit HelpTabFullView(LarkState *state, QWidget *parent = nullptr);

private:
    QPointer<LarkState> m_state;
};

} // namespace wendlark
