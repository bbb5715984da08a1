#include "NotesTabFullView.h"

#include "LarkIcon.h"
#include "LarkRadius.h"
#include "LarkState.h"
#include "LarkTheme.h"
#include "LarkType.h"
#include "NotesEditorView.h"
#include "NotesGlyphButton.h"
#include "NotesMenuView.h"
#include "NotesSeparator.h"
#include "NotesViewRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace wendlark {

namespace {

void setBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// The header's "note.text" symbol beside the "Notes" title.
class HeaderSymbol : public QWidget {
public:
    HeaderSymbol(LarkState *state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
    {
        const int s = int(LarkIcon::glyphSize(LarkType::body()));
        setFixedSize(s, s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_state)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        LarkIcon::paint(p, QRectF(rect()), QStringLiteral("note.text"), m_state->theme().fgMid());
    }

private:
    QPointer<LarkState> m_state;
};

} // namespace

NotesTabFullView::NotesTabFullView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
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
    header->addWidget(new HeaderSymbol(state, m_header));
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
    m_menu = new NotesMenuView(state, this);
    column->addWidget(m_menu);
    m_menuSeparator = new NotesSeparator(this);
    column->addWidget(m_menuSeparator);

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
    m_editor->setLineLimit(LarkState::maxNoteLines);
    column->addWidget(m_editor, 1);

    m_fab = new NotesGlyphButton(QStringLiteral("plus"), QString(), this);
    m_fab->setObjectName(QStringLiteral("notesNewNote"));
    m_fab->setToolTip(QStringLiteral("New note"));
    // Room around the circle for its shadow.
    m_fab->setFixedSize(fabSize + 8, fabSize + 8);
    m_fab->raise();

    connect(m_gridButton, &QAbstractButton::clicked, state,
            [state] { state->setNotesViewMode(NotesViewMode::grid); });
    connect(m_listButton, &QAbstractButton::clicked, state,
            [state] { state->setNotesViewMode(NotesViewMode::list); });
    connect(m_collapseButton, &QAbstractButton::clicked, state,
            [state] { state->setNotesMenuCollapsed(!state->notesMenuCollapsed()); });
    connect(m_titleField, &QLineEdit::textEdited, state, &LarkState::setDraftTitle);
    connect(m_editor, &NotesEditorView::textEdited, state, &LarkState::setDraftContent);
    connect(m_fab, &QAbstractButton::clicked, state, &LarkState::startNewNoteDraft);
    connect(m_menu, &NotesMenuView::deleteRequested, this, &NotesTabFullView::requestDeletion);

    for (auto signal : {&LarkState::notesMenuCollapsedChanged, &LarkState::notesViewModeChanged,
                        &LarkState::draftTitleChanged, &LarkState::draftContentChanged,
                        &LarkState::notesTabActiveChanged})
        connect(state, signal, this, &NotesTabFullView::syncFromState);
    for (auto signal : {&LarkState::appearanceChanged, &LarkState::accentHexChanged})
        connect(state, signal, this, &NotesTabFullView::applyTheme);
    applyTheme();
    syncFromState();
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
    if (!m_state)
        return;
    const bool collapsed = m_state->notesMenuCollapsed();
    m_menu->setVisible(!collapsed);
    m_menuSeparator->setVisible(!collapsed);
    m_collapseButton->setFlipped(collapsed);
    m_collapseButton->setToolTip(collapsed ? QStringLiteral("Show notes menu")
                                           : QStringLiteral("Hide notes menu"));
    if (m_titleField->text() != m_state->draftTitle())
        m_titleField->setText(m_state->draftTitle());
    m_placeholder->setVisible(m_state->draftTitle().isEmpty());
    m_editor->setText(m_state->draftContent());
    m_editor->setIsActive(m_state->notesTabActive());
    applyTheme();
}

void NotesTabFullView::applyTheme()
{
    if (!m_state)
        return;
    const LarkTheme theme = m_state->theme();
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

    const bool grid = m_state->notesViewMode() == NotesViewMode::grid;
    for (auto [button, selected] : {std::pair{m_gridButton, grid}, std::pair{m_listButton, !grid}}) {
        NotesGlyphButton::Look look;
        look.fg = selected ? theme.fg() : theme.fgMute();
        look.fill = selected ? theme.hoverBg() : QColor();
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
    fab.shadow = QColor(0, 0, 0, m_state->isDark() ? 89 : 38);
    fab.glyphSize = LarkIcon::glyphSize(LarkType::iconGlyphFAB());
    m_fab->setLook(fab);

    m_editor->applyTheme(theme);
    update();
}

void NotesTabFullView::requestDeletion(const Note &note)
{
    if (m_alert)
        return;
    m_pendingDeletion = note;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("notesDeleteAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Delete Note?"));
    box->setText(QStringLiteral("Delete Note?"));
    // A title is the user's text, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(NotesViewRules::deleteMessage(note.title));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *clicked) {
        if (clicked == remove && m_pendingDeletion && m_state)
            m_state->deleteNote(m_pendingDeletion->id);
    });
    // Any way the alert ends clears the pending note, so a new request can follow at once.
    connect(box, &QDialog::finished, this, [this] { m_pendingDeletion.reset(); });
    box->setWindowModality(Qt::WindowModal);
    m_alert = box;
    box->open();
}

void NotesTabFullView::paintEvent(QPaintEvent *)
{
    if (!m_state)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), LarkRadius::lg, LarkRadius::lg);
    p.fillPath(shape, m_state->theme().nsNoteBg());
}

void NotesTabFullView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

void NotesTabFullView::placeFab()
{
    // The circle itself stands 16 pt from the right and bottom edges; the button's extra room
    // around it holds the shadow.
    const int slack = (m_fab->width() - fabSize) / 2;
    m_fab->move(width() - fabMargin - fabSize - slack, height() - fabMargin - fabSize - (slack - 2));
    m_fab->raise();
}

} // namespace wendlark
