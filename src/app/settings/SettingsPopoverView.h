#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class LarkState;

// The settings popover's content. This build shows its frame only: the settings come later.
class SettingsPopoverView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPopoverView(LarkState *state, QWidget *parent = nullptr);

private:
    QPointer<LarkState> m_state;
};

} // namespace wendlark
