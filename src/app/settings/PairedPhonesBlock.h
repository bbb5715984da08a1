#pragma once

#include "views/controls/ThemeLabel.h"

class QVBoxLayout;

namespace wendlark {

class FlatButton;
class LarkState;

// The phones that stay paired through the relay, each with its name, when it paired and when it
// was last seen, and "Forget", which asks first and then deletes it and refuses it at once; under
// them, why phones
// pair again after a start: a quick tunnel's address changes, or the relay cannot keep phones
// paired. Hidden while the relay is off, or on and with nothing to show.
class PairedPhonesBlock : public QWidget {
    Q_OBJECT

public:
    explicit PairedPhonesBlock(LarkState &state, QWidget *parent = nullptr);

    static QString quickTunnelNote();
    static QString relayCannotKeepNote();
    static QString forgetQuestion();

private:
    void refresh();
    FlatButton *textButton(const QString &objectName, const QString &text, QWidget *parent);

    LarkState &m_state;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    ThemeLabel *m_note;
};

} // namespace wendlark
