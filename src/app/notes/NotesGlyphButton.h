#pragma once

#include <QAbstractButton>
#include <QColor>

namespace wendlark {

// A plain painted button of the notes views: a symbol, optionally followed by a text, on an
// optional rounded or round fill with an optional border. Its owner sets every colour, so the
// button follows whatever theme the owner applies.
class NotesGlyphButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor fg;
        QColor fill;          // invalid: none
        QColor border;        // invalid: none
        qreal borderWidth = 0;
        qreal radius = 0;     // corner radius; ignored when round
        bool round = false;
        QColor shadow;        // invalid: none
        QFont textFont;
        qreal glyphSize = 14;
        int padX = 0;
        int padY = 0;
        int spacing = 4;
    };

    NotesGlyphButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    // Turns the symbol half a turn, as a chevron that points the other way.
    void setFlipped(bool flipped);
    bool isFlipped() const { return m_flipped; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    Look m_look;
    bool m_flipped = false;
    bool m_hovered = false;
};

} // namespace wendlark
