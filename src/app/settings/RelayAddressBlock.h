#pragma once

#include "views/controls/ThemeLabel.h"

namespace wendlark {

class CopiedBanner;
class LarkState;
class MiddleElidedText;

// Where a phone finds the relay while it is on: the user's own relay server when one is typed
// (spaces and tabs around it do not count), else the tunnel's public address, else why the tunnel
// tool could not be launched, else a line that waits for the tunnel to report one.
class RelayAddressBlock : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 6;

    explicit RelayAddressBlock(LarkState &state, QWidget *parent = nullptr);

private:
    void refresh();
    void copyShownAddress();

    LarkState &m_state;
    ThemeLabel *m_heading;
    QWidget *m_addressPart;
    MiddleElidedText *m_address;
    CopiedBanner *m_banner;
    QWidget *m_waitingRow;
    QWidget *m_failurePart;
    ThemeLabel *m_failureText;
    MiddleElidedText *m_failurePath;
    // Whether the row shows the tunnel's address, which a copy reads afresh, rather than the
    // relay server address, which a copy takes as shown.
    bool m_showsTunnel = false;
};

} // namespace wendlark
