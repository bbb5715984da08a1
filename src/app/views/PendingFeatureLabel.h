#pragma once

#include <QLabel>

namespace wendlark {

class LarkState;

// The text that stands in a frame whose content this build does not offer yet, in the theme's
// muted colour, following the appearance.
class PendingFeatureLabel : public QLabel {
    Q_OBJECT

public:
    PendingFeatureLabel(LarkState *state, const QString &text, QWidget *parent = nullptr);

private:
    void applyTheme();

    LarkState *m_state;
};

} // namespace wendlark
