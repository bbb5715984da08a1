#pragma once

#include <QAbstractButton>

namespace wendlark {

class LarkState;

// A full-width row that opens and closes a section below it: a label and a chevron that points up
// while the section is open.
class SectionTriggerRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int rowHeight = 32;

    SectionTriggerRow(LarkState &state, const QString &label, QWidget *parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return m_open; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    LarkState &m_state;
    bool m_open = false;
    bool m_hovered = false;
};

} // namespace wendlark
