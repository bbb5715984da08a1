#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QWidget>

namespace wendlark {

class NoteTextEdit;

// The line numbers beside a note: the text's own lines carry their numbers on their first row
// (a wrapped line's further rows carry none), and below the text the numbers go on as
// placeholders up to placeholderCap(), so the editor always shows a page of numbered rows.
// It lives in the text widget's left margin and scrolls with it.
class LineNumberGutter : public QWidget {
    Q_OBJECT

public:
    explicit LineNumberGutter(NoteTextEdit &textEdit);

    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont &font);
    // The numbers' font: the interface font one size below the text's, never below 9.
    QFont labelFont() const;

    QColor gutterBg() const { return m_gutterBg; }
    void setGutterBg(const QColor &color);
    QColor gutterFg() const { return m_gutterFg; }
    void setGutterFg(const QColor &color);
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color);

    int placeholderCap() const { return m_placeholderCap; }
    void setPlaceholderCap(int cap);

    // The widest number the gutter must hold: the cap, or more for a text longer than it.
    void setLargestNumber(int number);
    // Wide enough for the largest number in the label font, and never narrower than 36.
    int preferredWidth() const;

    // A number and the row it is drawn in, in this widget's coordinates.
    struct Row {
        int number;
        QRectF rect;
    };
    // The numbered rows, the text's and the placeholders, that meet [top, bottom).
    QList<Row> rowsBetween(qreal top, qreal bottom) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NoteTextEdit &m_textEdit;
    QFont m_textFont;
    QColor m_gutterBg;
    QColor m_gutterFg;
    QColor m_separatorColor;
    int m_placeholderCap = 100;
    int m_largestNumber = 100;
};

} // namespace wendlark
