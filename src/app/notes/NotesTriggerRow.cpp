/*
 * Paints a clickable notes-section row: the note glyph and "Notes" label on the left, a rotatable
 * chevron at the right, and the draft's line counter just left of the chevron. It draws everything
 * itself, reading the draft from NotesStore on each paint. Changes to the draft content and to the
 * theme trigger repaints, and setChevronAngle lets the owner turn the chevron.
 */
#include "notes/NotesTriggerRow.h"
#include "models/NotesStore.h"

#include "models/NotesStore.h"
#include "models/PreferencesStore.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/NavButtonLook.h"
#include "views/controls/ThemeChanges.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace wendlark {

namespace {

// Used as the left and right inset and as the vertical margin added to the font height.
constexpr qreal padding = 8;
constexpr qreal spacing = 8;

} // namespace

NotesTriggerRow::NotesTriggerRow(NotesStore &notes, const PreferencesStore &preferences, QWidget *parent)
    : QAbstractButton(parent)
    , m_notes(notes)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("notesSectionTrigger"));
    setText(QStringLiteral("Notes"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(preferences, this);
    // qOverload<> picks the no-argument update(), so the signal's argument is dropped.
    connect(&notes, &NotesStore::draftContentChanged, this, qOverload<>(&QWidget::update));
}

QString NotesTriggerRow::counterText() const
{
    // The lines are counted again on every call, and a paint calls both counterText and
    // counterColor.
    const qint64 lines = NavButtonLook::noteLineCount(m_notes.draftContent());
    return NavButtonLook::noteCounterText(lines, NotesStore::maxNoteLines);
}

QColor NotesTriggerRow::counterColor() const
{
    const qint64 lines = NavButtonLook::noteLineCount(m_notes.draftContent());
    return NavButtonLook::noteCounterColor(m_preferences.theme(), lines, NotesStore::maxNoteLines);
}

void NotesTriggerRow::setChevronAngle(qreal degrees)
{
    // An unchanged angle does not schedule a repaint.
    if (m_chevronAngle == degrees)
        return;
    m_chevronAngle = degrees;
    update();
}

QRectF NotesTriggerRow::chevronRect() const
{
    return LarkIcon::trailingChevronRect(size(), padding);
}

QSize NotesTriggerRow::sizeHint() const
{
    // Fits the taller of the two fonts drawn: for example, heights of 17 and 14 give ceil(17 + 16)
    // = 33 px.
    const qreal h = std::max(QFontMetricsF(LarkType::body()).height(),
                             QFontMetricsF(LarkType::label()).height());
    return QSize(160, int(std::ceil(h + 2 * padding)));
}

void NotesTriggerRow::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal midY = height() / 2.0;

    const qreal note = LarkIcon::glyphSize(LarkType::label());
    QRectF glyph(padding, midY - note / 2, note, note);
    LarkIcon::paint(p, glyph, QStringLiteral("note.text"), theme.fgMid());

    p.setFont(LarkType::body());
    p.setPen(theme.fgMid());
    const qreal labelW = QFontMetricsF(LarkType::body()).horizontalAdvance(text());
    // The one extra pixel of width keeps a fractional advance from clipping the last glyph.
    p.drawText(QRectF(glyph.right() + spacing, 0, labelW + 1, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());

    const QRectF chevronRect = this->chevronRect();
    p.save();
    // Rotates about the chevron's centre, so it turns in place.
    p.translate(chevronRect.center());
    p.rotate(m_chevronAngle);
    p.translate(-chevronRect.center());
    LarkIcon::paint(p, chevronRect, QStringLiteral("chevron.down"), theme.fgMute());
    p.restore();

    p.setFont(LarkType::microMono());
    p.setPen(counterColor());
    const QString counter = counterText();
    const qreal counterW = QFontMetricsF(LarkType::microMono()).horizontalAdvance(counter);
    // The chevron's left edge is taken from the chevron font's pixel size, and the counter ends
    // `spacing` before it.
    const qreal chevronLeft = width() - padding - QFontInfo(LarkType::chevron()).pixelSize();
    // Right-aligned in a box that ends there, so a longer counter grows to the left.
    p.drawText(QRectF(chevronLeft - spacing - counterW - 1, 0, counterW + 1, height()),
               Qt::AlignRight | Qt::AlignVCenter, counter);
}

} // namespace wendlark
