#pragma once

#include <QAbstractButton>
#include <QColor>

namespace wendlark {

class NotesMotion;

// A plain painted button of the notes views: a symbol, optionally followed by a text, on an
// optional rounded or round fill with an optional border. Its owner sets every colour, so the
// button follows whatever theme the owner applies.
class NotesGlyphButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor fg;
        QColor fill; // invalid: none
        // Eased in under the pointer where `fill` is none; invalid: no hover look.
        QColor hoverFill;
        bool reduceMotion = false;
        QColor border; // invalid: none
        qreal borderWidth = 0;
        qreal radius = 0; // corner radius; ignored when round
        bool round = false;
        QColor shadow; // invalid: none
        QFont textFont;
        qreal glyphSize = 14;
        int padX = 0;
        int padY = 0;
        int spacing = 4;

        friend bool operator==(const Look &, const Look &) = default;
    };

    NotesGlyphButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    // Turns the symbol about its centre, in degrees: a chevron at 180 points the other way.
    void setRotation(qreal degrees);
    qreal rotation() const { return m_rotation; }
    // The whole button fades with this, 0 to 1.
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }
    bool isHovered() const { return m_hovered; }
    // How far the hover fill shows, 0 to 1.
    NotesMotion *hoverEase() const { return m_hoverEase; }
    // The fill it paints now.
    QColor currentFill() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void followHover();

    QString m_symbol;
    Look m_look;
    qreal m_rotation = 0;
    qreal m_opacity = 1;
    bool m_hovered = false;
    NotesMotion *m_hoverEase;
};

} // namespace wendlark
