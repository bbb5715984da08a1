#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace wendlark {

class LarkState;

// The sidebar's row that folds the compact notes panel: the note symbol, "Notes", the draft's
// line counter and a chevron that turns over while the panel is open.
class NotesTriggerRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotesTriggerRow(LarkState *state, QWidget *parent = nullptr);

    // What the counter shows now ("12/1000").
    QString counterText() const;
    QColor counterColor() const;
    bool chevronTurned() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<LarkState> m_state;
};

} // namespace wendlark
