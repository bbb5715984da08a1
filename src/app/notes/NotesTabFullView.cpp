/*
 * Builds the notes tab as one vertical column: the header with the mode toggle and fold chevron,
 * the menu band inside a MenuBox, the title bar, and the editor, with the new-note button floating
 * over them. Edits go one way into NotesStore (title, content, new draft, view mode), and its
 * change signals come back through syncFromState and applyTheme. The menu's fold flag lives in
 * PanelStore. followMenuFlag turns each change into either a jump or an animated NotesMotion move;
 * the move's ticks drive showMenuOpenness and its end drives settleMenuFold. A deletion goes
 * through a LarkSheet, which holds the note in m_pendingDeletion until it is answered.
 */
#include "notes/NotesTabFullView.h"
#include "models/NotesStore.h"

#include "notes/NotesEditorView.h"
#include "notes/NotesGlyphButton.h"
#include "notes/NotesMenuView.h"
#include "notes/NotesMotion.h"
#include "notes/NotesSeparator.h"
#include "notes/NotesViewRules.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/LarkSheet.h"
#include "views/controls/ThemeChanges.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

void setBackground(QWidget *widget, const QColor &color)
{
    // Without auto-fill a plain QWidget never paints its Window role, so the palette colour would
    // have no effect.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// The header's "note.text" symbol beside the "Notes" title.
class HeaderSymbol : public QWidget {
public:
    HeaderSymbol(const PreferencesStore &preferences, QWidget *parent)
        : QWidget(parent)
        , m_preferences(preferences)
    {
        // A square sized from the body font's glyph size, to match the title beside it.
        const int s = int(LarkIcon::glyphSize(LarkType::body()));
        setFixedSize(s, s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        LarkIcon::paint(p, QRectF(rect()), QStringLiteral("note.text"), m_preferences.theme().fgMid());
    }

private:
    const PreferencesStore &m_preferences;
};

// The band that holds the menu and the separator under it. It shows as much of them as the fold
// has opened, from the top, so the title bar and the editor below move with the fold; the menu
// keeps its own height meanwhile and the band clips it.
class MenuBox : public QWidget {
public:
    // Reparents the menu and separator and places them by hand rather than in a layout, so the box
    // can be shorter than they are and clip them.
    MenuBox(NotesMenuView *menu, NotesSeparator *separator, QWidget *parent)
        : QWidget(parent)
        , m_menu(menu)
        , m_separator(separator)
        , m_fade(new QGraphicsOpacityEffect(this))
    {
        setObjectName(QStringLiteral("notesMenuBox"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        menu->setParent(this);
        separator->setParent(this);
        // The effect stays off until a fade is under way; opacity() reports 1 while it is off.
        m_fade->setEnabled(false);
        setGraphicsEffect(m_fade);
        // When the menu's band changes height, the clipped height is worked out again at the
        // current openness.
        QObject::connect(menu, &NotesMenuView::bandHeightChanged, this, [this] { refit(); });
        refit();
    }

    qreal opacity() const { return m_fade->isEnabled() ? m_fade->opacity() : 1; }

    void setOpenness(qreal openness, bool fading)
    {
        // The spring overshoots past 1, so the value is clamped; the box never grows taller than
        // its content or gets a negative height.
        m_openness = std::clamp<qreal>(openness, 0, 1);
        m_fade->setEnabled(fading);
        m_fade->setOpacity(m_openness);
        refit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void refit()
    {
        const int full = m_menu->height() + m_separator->height();
        // For example, a 200 px menu and a 1 px separator at openness 0.5 give round(100.5) = 101
        // px.
        setFixedHeight(int(std::round(full * m_openness)));
        place();
    }

    void place()
    {
        // The menu keeps its full height, anchored at the top; the box's smaller height clips
        // whatever lies below.
        m_menu->setGeometry(0, 0, width(), m_menu->height());
        m_separator->setGeometry(0, m_menu->height(), width(), m_separator->height());
    }

    NotesMenuView *m_menu;
    NotesSeparator *m_separator;
    QGraphicsOpacityEffect *m_fade;
    qreal m_openness = 1;
};

// The tab's rounded corners hold for its children too: an opaque header or editor would
// otherwise paint square corners over them.
QRegion roundedRegion(const QRect &rect, qreal radius)
{
    // QRegion has no curves, so the rounded rectangle is flattened to a polygon.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

NotesTabFullView::NotesTabFullView(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("notesTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("notesHeader"));
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(8, 4, 8, 4);
    header->setSpacing(8);
    header->addWidget(new HeaderSymbol(state.preferences(), m_header));
    auto *title = new QLabel(QStringLiteral("Notes"), m_header);
    title->setObjectName(QStringLiteral("notesHeaderTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(LarkType::bodyEmph());
    header->addWidget(title);
    header->addStretch(1);
    auto *toggle = new QHBoxLayout;
    toggle->setSpacing(4);
    m_gridButton = headerButton(QStringLiteral("square.grid.3x1.below.line.grid.1x2"));
    m_gridButton->setObjectName(QStringLiteral("notesGridMode"));
    m_listButton = headerButton(QStringLiteral("list.bullet"));
    m_listButton->setObjectName(QStringLiteral("notesListMode"));
    toggle->addWidget(m_gridButton);
    toggle->addWidget(m_listButton);
    header->addLayout(toggle);
    m_collapseButton = headerButton(QStringLiteral("chevron.up"));
    m_collapseButton->setObjectName(QStringLiteral("notesMenuCollapse"));
    header->addWidget(m_collapseButton);
    column->addWidget(m_header);

    m_headerSeparator = new NotesSeparator(this);
    column->addWidget(m_headerSeparator);
    m_menu = new NotesMenuView(state.notesStore(), state.panel(), state.preferences(), this);
    m_menuSeparator = new NotesSeparator(this);
    m_menuBox = new MenuBox(m_menu, m_menuSeparator, this);
    column->addWidget(m_menuBox);
    // Starts at the flag's current value, so the first showing needs no animation.
    m_menuFold = new NotesMotion(state.panel().notesMenuCollapsed() ? 0 : 1, this);
    connect(m_menuFold, &NotesMotion::valueChanged, this, &NotesTabFullView::showMenuOpenness);
    connect(m_menuFold, &NotesMotion::settled, this, &NotesTabFullView::settleMenuFold);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("notesTitleBar"));
    auto *titleRow = new QHBoxLayout(m_titleBar);
    titleRow->setContentsMargins(8, 6, 8, 6);
    auto *stack = new QWidget(m_titleBar);
    auto *layers = new QStackedLayout(stack);
    layers->setStackingMode(QStackedLayout::StackAll);
    m_titleField = new QLineEdit(stack);
    m_titleField->setObjectName(QStringLiteral("notesTitleField"));
    m_titleField->setFrame(false);
    m_titleField->setFont(LarkType::body());
    m_titleField->setFocusPolicy(Qt::ClickFocus);
    m_placeholder = new QLabel(QStringLiteral("Note title"), stack);
    m_placeholder->setObjectName(QStringLiteral("notesTitlePlaceholder"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setFont(LarkType::body());
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // QLineEdit's own margin, so the placeholder sits where typed text starts.
    m_placeholder->setContentsMargins(2, 0, 0, 0);
    layers->addWidget(m_titleField);
    layers->addWidget(m_placeholder);
    m_placeholder->raise();
    titleRow->addWidget(stack);
    column->addWidget(m_titleBar);

    m_titleSeparator = new NotesSeparator(this);
    column->addWidget(m_titleSeparator);

    m_editor = new NotesEditorView(this);
    m_editor->setObjectName(QStringLiteral("notesTabEditor"));
    m_editor->setTextFont(LarkType::bodyMono());
    m_editor->setLineLimit(NotesStore::maxNoteLines);
    column->addWidget(m_editor, 1);

    m_fab = new NotesGlyphButton(QStringLiteral("plus"), QString(), this);
    m_fab->setObjectName(QStringLiteral("notesNewNote"));
    m_fab->setToolTip(QStringLiteral("New note"));
    // Room around the circle for its shadow.
    m_fab->setFixedSize(fabSize + 8, fabSize + 8);
    m_fab->raise();

    connect(m_gridButton, &QAbstractButton::clicked, this,
            [this] { m_state.notesStore().setNotesViewMode(NotesViewMode::grid); });
    connect(m_listButton, &QAbstractButton::clicked, this,
            [this] { m_state.notesStore().setNotesViewMode(NotesViewMode::list); });
    connect(m_collapseButton, &QAbstractButton::clicked, this, [this] {
        // The flag is raised only for the span of this call. A fold started by this button
        // therefore animates, while the same flag changed from anywhere else jumps.
        m_nextFoldAnimates = true;
        m_state.panel().setNotesMenuCollapsed(!m_state.panel().notesMenuCollapsed());
        m_nextFoldAnimates = false;
    });
    NotesStore *notes = &state.notesStore();
    // textEdited fires only on user edits, so the setText in syncFromState does not echo back into
    // the store.
    connect(m_titleField, &QLineEdit::textEdited, notes, &NotesStore::setDraftTitle);
    connect(m_editor, &NotesEditorView::textEdited, notes, &NotesStore::setDraftContent);
    connect(m_fab, &QAbstractButton::clicked, notes, &NotesStore::startNewNoteDraft);
    connect(m_menu, &NotesMenuView::deleteRequested, this, &NotesTabFullView::requestDeletion);

    connect(&state.panel(), &PanelStore::notesMenuCollapsedChanged, this,
            &NotesTabFullView::followMenuFlag);
    // Any of these three store changes brings the title field, placeholder and editor back in line
    // with the draft.
    for (auto signal : {&NotesStore::notesViewModeChanged, &NotesStore::draftTitleChanged,
                        &NotesStore::draftContentChanged})
        connect(notes, signal, this, &NotesTabFullView::syncFromState);
    // The mode buttons show which mode is on.
    connect(notes, &NotesStore::notesViewModeChanged, this, &NotesTabFullView::applyTheme);
    // The editor's active state follows whether the notes tab is the selected one.
    connect(&state.tabs(), &TabList::selectedChanged, this, &NotesTabFullView::syncFromState);
    onThemeChange(state.preferences(), this, [this] { applyTheme(); });
    connect(&state.panel(), &PanelStore::reduceMotionChanged, this, &NotesTabFullView::applyTheme);
    applyTheme();
    syncFromState();
    // Called last, with m_nextFoldAnimates false, so the initial fold state is set by a jump.
    followMenuFlag();
}

NotesGlyphButton *NotesTabFullView::headerButton(const QString &symbol)
{
    auto *button = new NotesGlyphButton(symbol, QString(), m_header);
    button->setFixedSize(headerButtonSize, headerButtonSize);
    return button;
}

QList<NotesSeparator *> NotesTabFullView::visibleSeparators() const
{
    QList<NotesSeparator *> shown;
    for (NotesSeparator *s : {m_headerSeparator, m_menuSeparator, m_titleSeparator})
        if (!s->isHidden())
            shown.append(s);
    return shown;
}

void NotesTabFullView::syncFromState()
{
    // Setting the same text again would move the cursor while the user types, so it is set only
    // when it differs.
    if (m_titleField->text() != m_state.notesStore().draftTitle())
        m_titleField->setText(m_state.notesStore().draftTitle());
    m_placeholder->setVisible(m_state.notesStore().draftTitle().isEmpty());
    m_editor->setText(m_state.notesStore().draftContent());
    m_editor->setIsActive(m_state.tabs().notesTabActive());
}

void NotesTabFullView::followMenuFlag()
{
    const bool collapsed = m_state.panel().notesMenuCollapsed();
    m_collapseButton->setToolTip(collapsed ? QStringLiteral("Show notes menu")
                                           : QStringLiteral("Hide notes menu"));
    const qreal target = collapsed ? 0 : 1;
    // A hidden view has nothing to watch, so it jumps; the jump still settles, which hides or
    // shows the menu.
    if (!m_nextFoldAnimates || !isVisible()) {
        m_menuFold->jump(target);
        return;
    }
    const bool reduce = m_state.panel().reduceMotion();
    // With reduced motion the chevron snaps to its final angle at once instead of following the
    // fade: collapsing (target 0) gives 180°.
    m_chevronFollowsFold = !reduce;
    if (reduce)
        m_collapseButton->setRotation(180 * (1 - target));
    // A menu folded to 0 was hidden by the last settle, so it is shown again before it can grow.
    m_menuBox->show();
    m_menu->show();
    m_menuSeparator->show();
    // A folding menu is still drawn for a moment but takes no more clicks.
    m_menuBox->setAttribute(Qt::WA_TransparentForMouseEvents, collapsed);
    // Applies the current value at once, with the fade on, so the box starts from the height the
    // fold leaves.
    showMenuOpenness(m_menuFold->value());
    m_menuFold->fold(target, reduce);
}

qreal NotesTabFullView::menuOpacity() const
{
    // A hidden box counts as fully faded out.
    if (m_menuBox->isHidden())
        return 0;
    return static_cast<MenuBox *>(m_menuBox)->opacity();
}

void NotesTabFullView::showMenuOpenness(qreal openness)
{
    // While moving, opacity equals openness, so the band fades in step with its height.
    static_cast<MenuBox *>(m_menuBox)->setOpenness(openness, true);
    // The chevron points up while the menu shows and turns down as it folds.
    if (m_chevronFollowsFold)
        m_collapseButton->setRotation(180 * (1 - openness));
}

void NotesTabFullView::settleMenuFold(qreal openness)
{
    // Any openness above 0 leaves the menu shown; only a full fold to 0 hides it.
    const bool shown = openness > 0;
    m_chevronFollowsFold = true;
    m_collapseButton->setRotation(180 * (1 - openness));
    static_cast<MenuBox *>(m_menuBox)->setOpenness(openness, false);
    // Clicks come back in both settled states; they were blocked only during a collapse.
    m_menuBox->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Folded means hidden, not merely transparent: nothing of it is left to click or lay out.
    m_menu->setVisible(shown);
    m_menuSeparator->setVisible(shown);
    m_menuBox->setVisible(shown);
}

void NotesTabFullView::applyTheme()
{
    const LarkTheme theme = m_state.preferences().theme();
    setBackground(m_header, theme.noteHeaderBg());
    setBackground(m_titleBar, theme.L1());
    for (NotesSeparator *s : {m_headerSeparator, m_menuSeparator, m_titleSeparator})
        s->setColor(theme.stroke1());
    for (QLabel *label : m_header->findChildren<QLabel *>()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.fgMid());
        label->setPalette(palette);
    }
    QPalette field = m_titleField->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, theme.fg());
    m_titleField->setPalette(field);
    QPalette placeholder = m_placeholder->palette();
    placeholder.setColor(QPalette::WindowText, theme.fgMid());
    m_placeholder->setPalette(placeholder);

    const bool grid = m_state.notesStore().notesViewMode() == NotesViewMode::grid;
    // Each mode button gets the selected look exactly when it matches the store's view mode, so
    // exactly one of them is highlighted.
    for (auto [button, selected] : {std::pair{m_gridButton, grid}, std::pair{m_listButton, !grid}}) {
        NotesGlyphButton::Look look;
        look.fg = selected ? theme.fg() : theme.fgMute();
        look.fill = selected ? theme.hoverBg() : QColor();
        // The unselected mode shows the selected one's fill under the pointer.
        look.hoverFill = theme.hoverBg();
        look.reduceMotion = m_state.panel().reduceMotion();
        look.radius = LarkRadius::xs;
        look.glyphSize = LarkIcon::glyphSize(LarkType::body());
        button->setLook(look);
    }
    NotesGlyphButton::Look chevron;
    chevron.fg = theme.fgMute();
    chevron.glyphSize = LarkIcon::glyphSize(LarkType::label());
    m_collapseButton->setLook(chevron);

    NotesGlyphButton::Look fab;
    fab.fg = theme.ctaFg();
    fab.fill = theme.ctaBgHover();
    fab.border = theme.ctaBorder();
    fab.borderWidth = 0.5;
    fab.round = true;
    // The shadow's alpha is stronger in dark mode than in light mode.
    fab.shadow = QColor(0, 0, 0, m_state.preferences().isDark() ? 89 : 38);
    fab.glyphSize = LarkIcon::glyphSize(LarkType::iconGlyphFAB());
    m_fab->setLook(fab);

    m_editor->applyTheme(theme);
    update();
}

void NotesTabFullView::requestDeletion(const Note &note)
{
    LarkSheet::Content content;
    content.title = QStringLiteral("Delete Note?");
    content.message = NotesViewRules::deleteMessage(note.title);
    content.buttons = {{QStringLiteral("Delete"), LarkSheet::Role::destructive},
                       {QStringLiteral("Cancel"), LarkSheet::Role::cancel}};
    // Index 1 is Cancel, so the default action keeps the note.
    content.defaultButton = 1;
    // While a sheet is open (this one or another) it comes forward and the request is dropped.
    LarkSheet *sheet = LarkSheet::open(this, content, m_state.preferences().theme());
    // A null result means another sheet is already up; that sheet comes forward and nothing is
    // stored.
    if (!sheet)
        return;
    m_pendingDeletion = note;
    m_alert = sheet;
    connect(sheet, &LarkSheet::answered, this, [this](int index) {
        // Only index 0, Delete, deletes, and only while a note is still pending.
        if (index == 0 && m_pendingDeletion)
            m_state.notesStore().deleteNote(m_pendingDeletion->id);
        // Any way the sheet ends clears the pending note, so a new request can follow at once.
        m_pendingDeletion.reset();
        m_alert = nullptr;
    });
}

void NotesTabFullView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), LarkRadius::lg, LarkRadius::lg);
    // Fills only the rounded shape, leaving the corners unpainted.
    p.fillPath(shape, m_state.preferences().theme().nsNoteBg());
}

void NotesTabFullView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // As a window of its own (only ever in a test) the shape would be the window's.
    if (!isWindow())
        setMask(roundedRegion(rect(), LarkRadius::lg));
    placeFab();
}

void NotesTabFullView::placeFab()
{
    // The circle itself stands 16 pt from the right and bottom edges; the button's extra room
    // around it holds the shadow.
    const int slack = (m_fab->width() - fabSize) / 2;
    // For example, the button's left edge sits 64 px in from the right edge and its top 62 px up
    // from the bottom, because the vertical offset uses slack − 2.
    m_fab->move(width() - fabMargin - fabSize - slack, height() - fabMargin - fabSize - (slack - 2));
    // Raised again after each placement so it stays above the editor.
    m_fab->raise();
}

} // namespace wendlark
