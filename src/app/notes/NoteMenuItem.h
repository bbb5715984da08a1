#pragma once

#include "models/Note.h"

#include <QColor>
#include <QWidget>

namespace wendlark {

class NotesStore;
class PanelStore;
class PreferencesStore;
class NotesGlyphButton;
class NotesMotion;

// One note in the notes menu: a card (title, preview, time of the last save) in the grid, or a
// one-line row in the list. A click opens the note; the pointer over it shows a delete control,
// whose click only asks for the deletion. Titles and texts are drawn as plain text.
class NoteMenuItem : public QWidget {
    Q_OBJECT

public:
    enum class Kind { card, row };

    NoteMenuItem(NotesStore &notes, PanelStore &panel, const PreferencesStore &preferences,
                 const Note &note, Kind kind, QWidget *parent = nullptr);

    const Note &note() const { return m_note; }
    // The same note saved again (its id unchanged): redrawn, its card measured anew. Returns
    // whether its card's height changed (or may have, when it was never measured).
    bool setNote(const Note &note);
    Kind kind() const { return m_kind; }
    bool isSelected() const;
    // Whether the pointer is over it: set at once. A card's look eases after it (the fill, the
    // border and the delete control); a row's follows at once.
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    NotesGlyphButton *deleteButton() const { return m_delete; }
    // How far the hover look shows, 0 to 1.
    NotesMotion *hoverEase() const { return m_hover; }

    // What the card or row paints now: its fill, border colour and width.
    QColor fillColor() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    // The title as drawn: "Untitled" for a blank one, cut short with an ellipsis where it has no room.
    QString displayedTitle() const;
    // The card's height for its preview at `width`.
    int cardHeight(int width) const;

    QSize sizeHint() const override;

signals:
    void openRequested(const QUuid &id);
    void deleteRequested(const wendlark::Note &note);
    void hoverChanged(const QUuid &id, bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeDeleteButton();
    qreal hoverShown() const;
    QRectF titleRect() const;
    const QFont &titleFont() const;
    qreal titleTextWidth() const;

    NotesStore &m_notes;
    PanelStore &m_panel;
    const PreferencesStore &m_preferences;
    Note m_note;
    Kind m_kind;
    // The last card height measured and the width it was for: the layout asks for every card at
    // each change of the list, and only a changed note needs its preview laid out again.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    bool m_hovered = false;
    bool m_pressed = false;
    NotesGlyphButton *m_delete;
    NotesMotion *m_hover;
};

} // namespace wendlark
