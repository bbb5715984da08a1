#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class LarkState;

// The hand-drawn slider that sets the expanded panel's height.
class DockHeightSliderView : public QWidget {
    Q_OBJECT

public:
    explicit DockHeightSliderView(LarkState *state, QWidget *parent = nullptr);

private:
    QPointer<LarkState> m_state;
};

} // namespace wendlark
