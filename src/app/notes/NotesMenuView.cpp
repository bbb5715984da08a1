/*
 * A band listing the notes as list rows or grid cards inside its own scroll area, with a fade over
 * its bottom edge. rebuild() makes every item anew when the view mode changes. followNotes() keeps
 * items by note id when the notes change and handles a single saved note without a full pass. Both
 * end in layoutContent(), which places items and separators, sizes the content, and through
 * setContentHeight() gives the band its fixed height, shows or hides the fade and emits
 * bandHeightChanged(). The hovered note's id is tracked from the items and dropped when its item
 * goes.
 */
#include "notes/NotesMenuView.h"
#include "models/NotesStore.h"

#include "notes/NoteMenuItem.h"
#include "notes/NotesSeparator.h"
#include "notes/NotesViewRules.h"
#include "models/NotesStore.h"
#include "models/PreferencesStore.h"
#include "state/PanelStore.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/PanelScrollBarLook.h"
#include "views/controls/ThemeChanges.h"

#include <QEvent>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace wendlark {

namespace {

// Height of the fade strip along the band's bottom.
constexpr int fadeHeight = 28;

// Only a widget that really moves is told so: every setGeometry makes the next paint look at all
// of the band's items again, and a key typed into a note moves none of them.
void place(QWidget *widget, const QRect &rect)
{
    if (widget->geometry() != rect)
        widget->setGeometry(rect);
}

// The fade along the band's bottom edge: the band's colour rising from clear, and a chevron.
// It lets the pointer through to the scroll view beneath.
class MenuFade : public QWidget {
public:
    // Only a reference is held, so the preferences store must outlive the fade.
    MenuFade(const PreferencesStore &preferences, QWidget *parent)
        : QWidget(parent)
        , m_preferences(preferences)
    {
        setObjectName(QStringLiteral("notesMenuFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The theme is read at each paint, so a theme change needs only an update().
        const LarkTheme theme = m_preferences.theme();
        QPainter p(this);
        QLinearGradient gradient(0, 0, 0, height());
        QColor clear = theme.L2();
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, theme.L2());
        p.fillRect(rect(), gradient);
        const qreal s = LarkIcon::glyphSize(LarkType::micro());
        // The chevron is centred, 4 above the bottom edge.
        LarkIcon::paint(p, QRectF((width() - s) / 2, height() - 4 - s, s, s),
                        QStringLiteral("chevron.down"), theme.fgMute());
    }

private:
    const PreferencesStore &m_preferences;
};

} // namespace

NotesMenuView::NotesMenuView(NotesStore &notes, PanelStore &panel, const PreferencesStore &preferences,
                             QWidget *parent)
    : QWidget(parent)
    , m_notes(notes)
    , m_panel(panel)
    , m_preferences(preferences)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_fade(new MenuFade(preferences, this))
{
    setObjectName(QStringLiteral("notesMenu"));
    m_scroll->setObjectName(QStringLiteral("notesMenuScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layoutContent() sizes the content itself.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(true);
    // The viewport's resizes are caught in eventFilter().
    m_scroll->viewport()->installEventFilter(this);
    // Hidden until setContentHeight() decides from the content height.
    m_fade->hide();
    connect(&notes, &NotesStore::notesChanged, this, &NotesMenuView::followNotes);
    connect(&notes, &NotesStore::notesViewModeChanged, this, &NotesMenuView::rebuild);
    // A change of the note being edited moves nothing; every item is only repainted.
    connect(&notes, &NotesStore::editingNoteIDChanged, this, [this] {
        for (NoteMenuItem *item : std::as_const(m_items))
            item->update();
    });
    onThemeChange(preferences, this, [this] { applyTheme(); });
    applyTheme();
    rebuild();
}

bool NotesMenuView::fadeShown() const
{
    return NotesViewRules::showsFade(m_contentHeight);
}

// Every item made anew: the view mode decides what kind each one is.
void NotesMenuView::rebuild()
{
    // Pointers to deleted items are dropped, and so is the hovered id, since no item now reports
    // it.
    qDeleteAll(m_items);
    m_items.clear();
    qDeleteAll(m_separators);
    m_separators.clear();
    m_hovered.reset();
    const QList<Note> notes = m_notes.notes();
    for (const Note &note : notes)
        m_items.append(makeItem(note));
    syncSeparators();
    layoutContent();
}

void NotesMenuView::followNotes()
{
    const QList<Note> notes = m_notes.notes();
    // A key typed into a note: only its item changes, moved when the note moved, and the band is
    // laid out again only when something may have moved or grown.
    const std::optional<NoteSaved> saved = m_notes.lastSaved();
    // The fast path needs the same note count, both indices in range and the item at `from` to
    // carry the saved id. For example, a note saved at index 3 that moves to 0 has its item moved
    // from 3 to 0, shifting the ones before it down, and the band is laid out again. When `from`
    // equals `to` and the item has not grown, nothing is laid out.
    if (saved && notes.size() == m_items.size() && saved->from >= 0 && saved->from < m_items.size()
        && saved->to >= 0 && saved->to < notes.size()
        && m_items.at(saved->from)->note().id == saved->id) {
        NoteMenuItem *item = m_items.at(saved->from);
        const bool grown = item->setNote(notes.at(saved->to));
        if (saved->from != saved->to)
            m_items.move(saved->from, saved->to);
        if (grown || saved->from != saved->to)
            layoutContent();
        return;
    }
    // Otherwise, items are matched to notes by id; take() removes each match, so only items of
    // removed notes remain.
    QHash<QUuid, NoteMenuItem *> kept;
    kept.reserve(m_items.size());
    for (NoteMenuItem *item : std::as_const(m_items))
        kept.insert(item->note().id, item);
    QList<NoteMenuItem *> items;
    items.reserve(notes.size());
    for (const Note &note : notes) {
        NoteMenuItem *item = kept.take(note.id);
        if (item)
            item->setNote(note);
        else
            item = makeItem(note);
        items.append(item);
    }
    // What is left names notes that are gone.
    for (NoteMenuItem *gone : std::as_const(kept)) {
        // A removed item that was hovered must not leave its id behind.
        if (m_hovered == gone->note().id)
            m_hovered.reset();
        delete gone;
    }
    m_items = items;
    // The separator count follows the new item count.
    syncSeparators();
    layoutContent();
}

NoteMenuItem *NotesMenuView::makeItem(const Note &note)
{
    // The kind is fixed when an item is made, so a view-mode change goes through rebuild().
    const bool grid = m_notes.notesViewMode() == NotesViewMode::grid;
    auto *item = new NoteMenuItem(m_notes, m_panel, m_preferences, note,
                                  grid ? NoteMenuItem::Kind::card : NoteMenuItem::Kind::row, m_content);
    connect(item, &NoteMenuItem::openRequested, &m_notes, &NotesStore::openNoteForEditing);
    connect(item, &NoteMenuItem::deleteRequested, this, &NotesMenuView::deleteRequested);
    connect(item, &NoteMenuItem::hoverChanged, this, [this](const QUuid &id, bool hovered) {
        if (hovered)
            m_hovered = id;
        else
            m_hovered.reset();
    });
    item->show();
    return item;
}

// The list's rows have a separator between each two; the grid's cards have none.
void NotesMenuView::syncSeparators()
{
    const bool grid = m_notes.notesViewMode() == NotesViewMode::grid;
    // Five rows need 4 separators; max() gives 0 for an empty list.
    const qsizetype wanted = grid ? 0 : std::max<qsizetype>(0, m_items.size() - 1);
    while (m_separators.size() > wanted)
        delete m_separators.takeLast();
    while (m_separators.size() < wanted) {
        auto *separator = new NotesSeparator(m_content);
        separator->setColor(m_preferences.theme().stroke1());
        separator->show();
        m_separators.append(separator);
    }
}

void NotesMenuView::layoutContent()
{
    const int width = m_scroll->viewport()->width();
    qreal height = 0;
    if (m_notes.notesViewMode() == NotesViewMode::grid) {
        // Items fill the grid row by row. With 5 items in 2 columns, rows start at 0, 2 and 4, and
        // the last row holds one card. Each row is as tall as its tallest card at the column
        // width, and each card's x is the outer padding plus its column times the column width
        // plus spacing.
        const int columns = NotesViewRules::gridColumns(width);
        const qreal columnWidth = NotesViewRules::gridColumnWidth(width);
        qreal y = NotesViewRules::gridOuterPadding;
        for (qsizetype start = 0; start < m_items.size(); start += columns) {
            int rowHeight = 0;
            for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_items.size()); ++i)
                rowHeight = std::max(rowHeight, m_items.at(i)->cardHeight(int(columnWidth)));
            for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_items.size()); ++i) {
                const qreal x = NotesViewRules::gridOuterPadding
                              + (i - start) * (columnWidth + NotesViewRules::gridSpacing);
                place(m_items.at(i),
                      QRect(int(std::round(x)), int(std::round(y)), int(columnWidth), rowHeight));
            }
            y += rowHeight + NotesViewRules::gridSpacing;
        }
        // Only the spacing after the last row is taken back; an empty grid is twice the outer
        // padding tall.
        if (!m_items.isEmpty())
            y -= NotesViewRules::gridSpacing;
        height = y + NotesViewRules::gridOuterPadding;
    } else {
        // A separator follows each of the first m_separators.size() rows, so none follows the last
        // row.
        qreal y = NotesViewRules::listVerticalPadding;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            place(m_items.at(i),
                  QRect(0, int(std::round(y)), width, int(NotesViewRules::listRowHeight)));
            y += NotesViewRules::listRowHeight;
            if (i < m_separators.size()) {
                place(m_separators.at(i), QRect(0, int(std::round(y)), width, 1));
                y += NotesViewRules::separatorHeight;
            }
        }
        height = y + NotesViewRules::listVerticalPadding;
    }
    // The height is rounded up so a fractional last pixel is not cut off.
    if (m_content->size() != QSize(width, int(std::ceil(height))))
        m_content->resize(width, int(std::ceil(height)));
    setContentHeight(height);
}

void NotesMenuView::setContentHeight(qreal height)
{
    m_contentHeight = height;
    const bool grid = m_notes.notesViewMode() == NotesViewMode::grid;
    const qreal band = grid ? NotesViewRules::gridBandHeight(height)
                            : NotesViewRules::listBandHeight(height);
    const int bandHeight = int(std::round(band));
    // setFixedHeight() sets the minimum height, so comparing with it before the call tells whether
    // the band height changes.
    const bool changed = bandHeight != minimumHeight();
    setFixedHeight(bandHeight);
    m_fade->setVisible(fadeShown());
    m_fade->setGeometry(0, this->height() - fadeHeight, this->width(), fadeHeight);
    m_fade->raise();
    if (changed)
        emit bandHeightChanged();
}

void NotesMenuView::applyTheme()
{
    const LarkTheme theme = m_preferences.theme();
    QPalette palette = m_scroll->viewport()->palette();
    palette.setColor(QPalette::Window, theme.L2());
    m_scroll->viewport()->setPalette(palette);
    PanelScrollBarLook::apply(*m_scroll->verticalScrollBar(), m_preferences.isDark());
    for (NotesSeparator *separator : std::as_const(m_separators))
        separator->setColor(theme.stroke1());
    for (NoteMenuItem *item : std::as_const(m_items))
        item->update();
    m_fade->update();
}

void NotesMenuView::resizeEvent(QResizeEvent *event)
{
    // The scroll area fills the whole band; the content is laid out for the new width, then the
    // fade is moved to the new bottom.
    m_scroll->setGeometry(rect());
    layoutContent();
    m_fade->setGeometry(0, height() - fadeHeight, width(), fadeHeight);
    QWidget::resizeEvent(event);
}

bool NotesMenuView::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll bar coming or going changes the viewport's width, and with it the grid.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutContent();
    return QWidget::eventFilter(watched, event);
}

} // namespace wendlark
