/*
 * Draws one note in the notes menu as a grid card or a list row, and turns pointer input into
 * open, delete and hover signals. Hover drives a NotesMotion whose value fades the delete control
 * and mixes the fill and border colours; rows jump to the new value, visible cards ease. A card's
 * height comes from its preview, laid out with QTextLayout and cached by width in mutable fields
 * that setNote() clears when the content changes. Selection is read from the notes store's editing
 * id each time it is asked.
 */
#include "notes/NoteMenuItem.h"
#include "models/NotesStore.h"

#include "notes/NotesGlyphButton.h"
#include "notes/NotesMotion.h"
#include "notes/NotesViewRules.h"
#include "models/NotesStore.h"
#include "models/PreferencesStore.h"
#include "state/PanelStore.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/CardPainting.h"
#include "views/controls/LarkIcon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// The side of the square delete control, and also the least height of a card's title row so the
// control fits beside the title.
constexpr int deleteSize = 24;
constexpr qreal cardSpacing = 6;
constexpr qreal timeTopPadding = 2;
constexpr int previewMaxLines = 3;
constexpr qreal rowPadding = 8;

// The preview laid out at `width`, at most three lines, the last cut with an ellipsis.
QStringList previewLines(const QString &text, qreal width)
{
    QStringList lines;
    // An empty text or no width gives no preview lines, so the card's height has no preview part.
    if (text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF metrics(LarkType::captionEmph());
    QTextLayout layout(text, LarkType::captionEmph());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // When two lines are taken, everything from the third line's start goes into one elided
        // line, so the ellipsis marks any text left out.
        if (lines.size() == previewMaxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimmed so a wrap point's trailing space is not drawn.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

NoteMenuItem::NoteMenuItem(NotesStore &notes, PanelStore &panel, const PreferencesStore &preferences,
                           const Note &note, Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_notes(notes)
    , m_panel(panel)
    , m_preferences(preferences)
    , m_note(note)
    , m_kind(kind)
    , m_delete(new NotesGlyphButton(QStringLiteral("trash"), QString(), this))
    , m_hover(new NotesMotion(0, this))
{
    // The object name differs by kind.
    setObjectName(kind == Kind::card ? QStringLiteral("noteCard") : QStringLiteral("noteRow"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_delete->setObjectName(QStringLiteral("noteDelete"));
    m_delete->setToolTip(QStringLiteral("Delete note"));
    NotesGlyphButton::Look look;
    look.fg = preferences.theme().danger();
    look.glyphSize = LarkIcon::glyphSize(LarkType::labelReg());
    m_delete->setLook(look);
    m_delete->setFixedSize(deleteSize, deleteSize);
    // Hidden at opacity 0 until the pointer comes over the item.
    m_delete->hide();
    m_delete->setOpacity(0);
    connect(m_hover, &NotesMotion::valueChanged, this, [this](qreal shown) {
        // Follows the motion while it runs, clamped to 0..1.
        m_delete->setOpacity(std::clamp<qreal>(shown, 0, 1));
        update();
    });
    connect(m_hover, &NotesMotion::settled, this, [this](qreal shown) {
        // Once settled at 0, the control is hidden, so it takes no clicks; at any other value it
        // stays shown.
        m_delete->setVisible(shown > 0);
        m_delete->setOpacity(shown);
        update();
    });
    // The delete control's click ends there: it asks, and never opens the note.
    connect(m_delete, &QAbstractButton::clicked, this, [this] { emit deleteRequested(m_note); });
    // Rows have a fixed height; a card's height comes from cardHeight().
    if (kind == Kind::row)
        setFixedHeight(int(NotesViewRules::listRowHeight));
}

bool NoteMenuItem::setNote(const Note &note)
{
    // An unchanged note shares its texts with the one shown: told apart without reading them.
    const auto sameText = [](const QString &a, const QString &b) {
        // Qt's implicit sharing lets an unchanged string be told apart by its data pointer and
        // size; only otherwise are the characters compared.
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    };
    const bool sameContent = sameText(note.content, m_note.content);
    // Id, save time, title and content all equal: nothing to redraw and no height change.
    if (note.id == m_note.id && note.updatedAt == m_note.updatedAt && sameText(note.title, m_note.title)
        && sameContent)
        return false;
    m_note = note;
    update();
    // A new title alone cannot change a card's height, and a row's height is fixed.
    if (sameContent || m_kind != Kind::card)
        return false;
    // Measured again at the width it is laid out at: most keys leave the preview's lines as many
    // as they were.
    const int before = m_measuredWidth == width() ? m_measuredHeight : -1;
    m_measuredWidth = -1;
    // True when never measured at this width, or when the fresh measurement differs, for example
    // 132 then 148.
    return before < 0 || cardHeight(width()) != before;
}

bool NoteMenuItem::isSelected() const
{
    return m_notes.editingNoteID() == m_note.id;
}

void NoteMenuItem::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // A control on its way out is still drawn for a moment but takes no more clicks.
    m_delete->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered);
    if (hovered)
        m_delete->show();
    const qreal target = hovered ? 1 : 0;
    // A row's hover look, or one not on screen, jumps straight to the target.
    if (m_kind == Kind::row || !isVisible())
        m_hover->jump(target);
    else
        m_hover->ease(target, m_panel.reduceMotion());
    update();
}

QColor NoteMenuItem::fillColor() const
{
    const LarkTheme theme = m_preferences.theme();
    if (isSelected())
        return theme.accentTint();
    // Cards rest on L3 and rows on transparent, mixed toward the hover background by how far the
    // hover shows.
    const QColor rest = m_kind == Kind::card ? theme.L3() : QColor(Qt::transparent);
    return CardPainting::mix(rest, theme.hoverBg(), hoverShown());
}

QColor NoteMenuItem::borderColor() const
{
    if (m_kind == Kind::row)
        return QColor();
    const LarkTheme theme = m_preferences.theme();
    if (isSelected()) {
        QColor c = theme.accentReadable();
        // The selected border is the readable accent at half its alpha.
        c.setAlphaF(c.alphaF() * 0.5f);
        return c;
    }
    return CardPainting::mix(theme.stroke1(), theme.stroke2(), hoverShown());
}

qreal NoteMenuItem::borderWidth() const
{
    if (m_kind == Kind::row)
        return 0;
    // From 0.5 at rest to 1.0 at full hover.
    return 0.5 + 0.5 * hoverShown();
}

qreal NoteMenuItem::hoverShown() const
{
    return std::clamp<qreal>(m_hover->value(), 0, 1);
}

int NoteMenuItem::cardHeight(int width) const
{
    // The mutable cache lets this const method store its result; a repeat call at the same width
    // lays nothing out.
    if (width == m_measuredWidth)
        return m_measuredHeight;
    const qreal inner = width - 2 * NotesViewRules::gridCardPadding;
    const QStringList preview = previewLines(NotesViewRules::previewText(m_note.content), inner);
    const qreal titleH = std::max<qreal>(QFontMetricsF(LarkType::bodyEmph()).height(), deleteSize);
    // Padding, title row, spacing plus preview lines, spacing plus the time line, padding. For
    // example, with a padding of 12, a 24 title row, three 16 lines and a 14 time line: 12 + 24 +
    // 6 + 48 + 6 + 2 + 14 + 12 = 124.
    qreal h = NotesViewRules::gridCardPadding + titleH;
    h += cardSpacing + preview.size() * QFontMetricsF(LarkType::captionEmph()).lineSpacing();
    h += cardSpacing + timeTopPadding + QFontMetricsF(LarkType::pip()).height();
    h += NotesViewRules::gridCardPadding;
    m_measuredWidth = width;
    // Never below the grid's least card height, rounded up to whole pixels.
    m_measuredHeight = int(std::ceil(std::max(h, NotesViewRules::gridCardMinHeight)));
    return m_measuredHeight;
}

QSize NoteMenuItem::sizeHint() const
{
    // A row's hint has a fixed width of 200 and the list row height.
    if (m_kind == Kind::row)
        return QSize(200, int(NotesViewRules::listRowHeight));
    // A card's hint is its height at the grid's least card width.
    return QSize(int(NotesViewRules::gridCardMinWidth),
                 cardHeight(int(NotesViewRules::gridCardMinWidth)));
}

QRectF NoteMenuItem::titleRect() const
{
    // A row's title fills the row's height, with 8 on each side.
    if (m_kind == Kind::row)
        return QRectF(rowPadding, 0, width() - 2 * rowPadding, height());
    const qreal p = NotesViewRules::gridCardPadding;
    const qreal titleH = std::max<qreal>(QFontMetricsF(LarkType::bodyEmph()).height(), deleteSize);
    // A card's title row sits inside the padding and is never shorter than the delete control.
    return QRectF(p, p, width() - 2 * p, titleH);
}

const QFont &NoteMenuItem::titleFont() const
{
    return m_kind == Kind::card ? LarkType::bodyEmph() : LarkType::bodyReg();
}

qreal NoteMenuItem::titleTextWidth() const
{
    // Room for the delete control and the spacer's 4 pt while it shows.
    return titleRect().width() - (m_hovered ? deleteSize + 4 : 0);
}

QString NoteMenuItem::displayedTitle() const
{
    return QFontMetricsF(titleFont())
        .elidedText(NotesViewRules::displayTitle(m_note.title), Qt::ElideRight, titleTextWidth());
}

void NoteMenuItem::placeDeleteButton()
{
    const QRectF title = titleRect();
    // Right-aligned in the title rect and centred on it vertically.
    m_delete->move(int(title.right()) - deleteSize, int(title.center().y() - deleteSize / 2.0));
}

void NoteMenuItem::resizeEvent(QResizeEvent *event)
{
    // The title rect follows the width, so the control is placed again on every resize.
    placeDeleteButton();
    QWidget::resizeEvent(event);
}

void NoteMenuItem::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_kind == Kind::card) {
        QPainterPath shape;
        shape.addRoundedRect(box, LarkRadius::lg, LarkRadius::lg);
        p.fillPath(shape, fillColor());
        // The stroke is inset by half its width so it stays inside the widget; the radius shrinks
        // by the same amount so the curve stays concentric with the fill.
        const qreal half = borderWidth() / 2;
        p.setPen(QPen(borderColor(), borderWidth()));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(half, half, -half, -half), LarkRadius::lg - half,
                          LarkRadius::lg - half);
    } else {
        p.fillRect(box, fillColor());
    }

    const QRectF title = titleRect();
    p.setFont(titleFont());
    p.setPen(theme.fg());
    p.drawText(QRectF(title.left(), title.top(), titleTextWidth(), title.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedTitle());
    // A row shows only its title.
    if (m_kind == Kind::row)
        return;

    const qreal inner = width() - 2 * NotesViewRules::gridCardPadding;
    // These steps mirror cardHeight()'s sum, so the painted content fits the measured height.
    qreal y = title.bottom() + cardSpacing;
    const QFontMetricsF previewMetrics(LarkType::captionEmph());
    p.setFont(LarkType::captionEmph());
    p.setPen(theme.fgMute());
    for (const QString &line : previewLines(NotesViewRules::previewText(m_note.content), inner)) {
        p.drawText(QRectF(title.left(), y, inner, previewMetrics.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += previewMetrics.lineSpacing();
    }
    y += cardSpacing + timeTopPadding;
    QColor timeColor = theme.fgMute();
    // The time is drawn at 70% of the muted colour's alpha.
    timeColor.setAlphaF(timeColor.alphaF() * 0.7f);
    p.setFont(LarkType::pip());
    p.setPen(timeColor);
    // Measured against the store's current time.
    const QString when = NotesViewRules::relativeTime(m_note.updatedAt, m_notes.now());
    p.drawText(QRectF(title.left(), y, inner, QFontMetricsF(LarkType::pip()).height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, when);
}

void NoteMenuItem::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    // The look changes first, then listeners hear of it.
    emit hoverChanged(m_note.id, true);
    QWidget::enterEvent(event);
}

void NoteMenuItem::leaveEvent(QEvent *event)
{
    setHovered(false);
    emit hoverChanged(m_note.id, false);
    QWidget::leaveEvent(event);
}

void NoteMenuItem::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a click; the press is accepted so it does not reach the parent.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NoteMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press and a left release inside the item; dragging out before release
    // cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton
                    && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit openRequested(m_note.id);
}

} // namespace wendlark
