#pragma once

#include "base/LarkStateTypes.h"

#include <QAbstractButton>

namespace wendlark {

// The small "Update" pill: enabled only while a newer version is known, and then a click opens
// its download address in the desktop's handler. The panel and the state stay as they are.
class NavUpdateButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int height = 22;
    static constexpr qreal cornerRadius = 5;

    explicit NavUpdateButton(QWidget *parent = nullptr);

    void setUpdateState(const UpdateState &state);
    static QString toolTipFor(const UpdateState &state);
    UpdateState updateState() const { return m_state; }
    void setDark(bool dark);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool isAvailable() const { return m_state.kind() == UpdateState::Kind::available; }
    void openDownload();

    UpdateState m_state;
    bool m_dark = true;
    bool m_hovered = false;
};

} // namespace wendlark
