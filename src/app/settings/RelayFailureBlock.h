#pragma once

#include "views/controls/ThemeLabel.h"

namespace wendlark {

class FlatButton;
class LarkState;

// Why the relay could not be joined, in one line; for a certificate that nothing vouches for,
// also its SHA-256 fingerprint and a way to trust it, which the user confirms in a second step
// after comparing the fingerprint with the one the relay printed. Hidden while nothing failed.
class RelayFailureBlock : public QWidget {
    Q_OBJECT

public:
    explicit RelayFailureBlock(LarkState &state, QWidget *parent = nullptr);

private:
    void refresh();
    void askToConfirm(bool ask);

    LarkState &m_state;
    ThemeLabel *m_reason;
    QWidget *m_certificatePart;
    ThemeLabel *m_fingerprint;
    FlatButton *m_trust;
    QWidget *m_confirmPart;
    // The fingerprint the shown block offers; a confirmation trusts this one only.
    QString m_offered;
};

} // namespace wendlark
