#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace wendlark {

// A short line over the panel's content that tells the user something they may put away: the
// text, wrapped to the width it gets, and a close mark at its right end.
class NoticeLine : public QWidget {
    Q_OBJECT

public:
    explicit NoticeLine(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setColors(const QColor &background, const QColor &text, const QColor &mark);
    QAbstractButton *dismissButton() const { return m_dismiss; }

signals:
    // The close mark was clicked.
    void dismissed();

private:
    QLabel *m_label = nullptr;
    QAbstractButton *m_dismiss = nullptr;
};

} // namespace wendlark
