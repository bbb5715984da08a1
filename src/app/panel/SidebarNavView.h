#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class LarkState;

// The navigation column of the left-sidebar tab layout. For now an empty column of its width.
class SidebarNavView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarNavView(LarkState *state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

private:
    QPointer<LarkState> m_state;
};

} // namespace wendlark
