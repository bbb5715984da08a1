#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class LarkState;

// The header of the top-bar tab layout. For now an empty bar of its final height.
class NavBarView : public QWidget {
    Q_OBJECT

public:
    explicit NavBarView(LarkState *state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

private:
    QPointer<LarkState> m_state;
};

} // namespace wendlark
