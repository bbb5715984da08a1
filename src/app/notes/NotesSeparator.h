#pragma once

#include <QColor>
#include <QWidget>

namespace wendlark {

// A hairline between the notes views' parts: 0.5 pt of `color` across the whole width.
class NotesSeparator : public QWidget {
    Q_OBJECT

public:
    explicit NotesSeparator(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace wendlark
