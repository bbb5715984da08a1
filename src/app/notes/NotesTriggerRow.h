#pragma once

#include <QAbstractButton>

namespace wendlark {

class NotesStore;
class PreferencesStore;

// The sidebar's row that folds the compact notes panel: the note symbol, "Notes", the draft's
// line counter and a chevron that turns over while the panel is open.
class NotesTriggerRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotesTriggerRow(NotesStore &notes, const PreferencesStore &preferences,
                             QWidget *parent = nullptr);

    // What the counter shows now ("12/1000").
    QString counterText() const;
    QColor counterColor() const;
    // The chevron's turn in degrees: 0 points down (folded), 180 up (open). The panel drives it
    // with its fold.
    qreal chevronAngle() const { return m_chevronAngle; }
    void setChevronAngle(qreal degrees);
    // The square the chevron's drawing is fitted into.
    QRectF chevronRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NotesStore &m_notes;
    const PreferencesStore &m_preferences;
    qreal m_chevronAngle = 0;
};

} // namespace wendlark
