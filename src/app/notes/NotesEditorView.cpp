/*
 * A scroll area that holds one NoteTextEdit, sizes it by hand and passes its bindings through to
 * the editor and its gutter. Text goes in through setText() to the editor, and each user edit
 * comes back out as textEdited(). When the editor's padded height changes, fitTextEdit() sizes it
 * again. Each caret move scrolls the view to keep the caret in sight, and each refusal for the
 * line limit shows the notice over the bottom of the view. Focus is always requested through a
 * queued call: on the first show, when isActive turns on, and when the window is activated while
 * active.
 */
#include "notes/NotesEditorView.h"

#include "notes/LineNumberGutter.h"
#include "notes/NoteLimitNotice.h"
#include "notes/NoteTextEdit.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/PanelScrollBarLook.h"

#include <QScrollBar>

#include <algorithm>

namespace wendlark {

// The editor gets no parent here; setWidget() makes the scroll area its owner. The notice is a
// child of the scroll area, not of the viewport, so it stays in place while the text scrolls.
NotesEditorView::NotesEditorView(QWidget *parent)
    : QScrollArea(parent)
    , m_textEdit(new NoteTextEdit)
    , m_notice(new NoteLimitNotice(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area leaves the editor's size alone; fitTextEdit() sets it, so the editor can be
    // taller than the viewport.
    setWidgetResizable(false);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    setWidget(m_textEdit);
    // Focus given to the view is passed on to the editor.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_textEdit);
    m_textEdit->setFont(LarkType::bodyMono());

    connect(m_textEdit, &NoteTextEdit::textEdited, this, &NotesEditorView::textEdited);
    connect(m_textEdit, &NoteTextEdit::paddedHeightChanged, this, &NotesEditorView::fitTextEdit);
    connect(m_textEdit, &QPlainTextEdit::cursorPositionChanged, this, &NotesEditorView::followCursor);
    connect(m_textEdit, &NoteTextEdit::lineLimitRefused, this, [this](const QString &message) {
        m_notice->showMessage(message);
        placeNotice();
    });

    // Default colours from a theme built here, so the editor paints properly before an owner
    // applies its own theme.
    applyTheme(LarkTheme(true, std::nullopt));
    fitTextEdit();
}

NotesEditorView::~NotesEditorView() = default;

QString NotesEditorView::text() const
{
    return m_textEdit->text();
}

void NotesEditorView::setText(const QString &text)
{
    m_textEdit->setText(text);
}

QFont NotesEditorView::textFont() const
{
    return m_textEdit->font();
}

void NotesEditorView::setTextFont(const QFont &font)
{
    m_textEdit->setFont(font);
    // A new font changes the row heights, so the gutter is repainted to match.
    m_textEdit->gutter()->update();
}

void NotesEditorView::setBgColor(const QColor &color)
{
    m_bgColor = color;
    applyColors();
}

void NotesEditorView::setTextColor(const QColor &color)
{
    m_textColor = color;
    applyColors();
}

QColor NotesEditorView::gutterBg() const
{
    return gutter()->gutterBg();
}

void NotesEditorView::setGutterBg(const QColor &color)
{
    gutter()->setGutterBg(color);
}

QColor NotesEditorView::gutterFg() const
{
    return gutter()->gutterFg();
}

void NotesEditorView::setGutterFg(const QColor &color)
{
    gutter()->setGutterFg(color);
}

QColor NotesEditorView::separatorColor() const
{
    return gutter()->separatorColor();
}

void NotesEditorView::setSeparatorColor(const QColor &color)
{
    gutter()->setSeparatorColor(color);
}

int NotesEditorView::lineLimit() const
{
    return m_textEdit->lineLimit();
}

void NotesEditorView::setLineLimit(int limit)
{
    m_textEdit->setLineLimit(limit);
}

void NotesEditorView::setIsDark(bool dark)
{
    m_isDark = dark;
    applyScrollBarLook();
}

void NotesEditorView::setIsActive(bool active)
{
    m_isActive = active;
    // Focus is taken only when isActive turns on; setting it to true again does nothing.
    if (active && !m_wasActive)
        requestFocus();
    m_wasActive = active;
}

void NotesEditorView::applyTheme(const LarkTheme &theme)
{
    // The fields are written directly so the palette is applied once, not once per setter.
    m_bgColor = theme.nsNoteBg();
    m_textColor = theme.nsNoteFg();
    applyColors();
    setGutterBg(theme.nsNoteGutterBg());
    setGutterFg(theme.nsNoteGutterFg());
    setSeparatorColor(theme.nsNoteGutterSeparator());
    setIsDark(theme.isDark());
    m_notice->setColors(theme.noteHeaderBg(), theme.nsNoteGutterSeparator(), theme.fg());
}

LineNumberGutter *NotesEditorView::gutter() const
{
    return m_textEdit->gutter();
}

void NotesEditorView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitTextEdit();
    placeNotice();
}

void NotesEditorView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    fitTextEdit();
    // A newly placed editor takes the focus once, whatever isActive says: opening a notes view
    // means typing into it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        requestFocus();
    }
}

bool NotesEditorView::event(QEvent *event)
{
    // Its own window becoming active calls the focus back; other windows' changes never reach
    // here.
    if (event->type() == QEvent::WindowActivate && m_isActive)
        requestFocus();
    return QScrollArea::event(event);
}

void NotesEditorView::fitTextEdit()
{
    // The width is applied first, so paddedHeight() is read after the editor has its final width.
    const int width = viewport()->width();
    m_textEdit->setPageHeight(viewport()->height());
    if (m_textEdit->width() != width)
        m_textEdit->resize(width, m_textEdit->height());
    // For a 400×300 viewport, a padded height of 900 gives a 400×900 editor; a padded height of
    // 200 gives 400×300, so the editor always fills the view.
    const int height = std::max(viewport()->height(), m_textEdit->paddedHeight());
    if (m_textEdit->height() != height)
        m_textEdit->resize(width, height);
}

void NotesEditorView::placeNotice()
{
    // Centred over the bottom of what is on screen, inside the editor's width.
    constexpr int margin = 8;
    const QRect area = viewport()->geometry();
    // With a margin of 8, an area 300 wide and a hint 400 wide, the notice gets width 284 at
    // left+8; max() keeps the width at zero when the area is narrower than 16.
    const int width = std::min(m_notice->sizeHint().width(), area.width() - 2 * margin);
    const int height = m_notice->sizeHint().height();
    // QRect::bottom() is one pixel above the rectangle's lower edge, hence the +1.
    m_notice->setGeometry(area.left() + (area.width() - width) / 2, area.bottom() + 1 - margin - height,
                          std::max(width, 0), height);
    m_notice->raise();
}

void NotesEditorView::followCursor()
{
    // cursorRect() is in the editor viewport's coordinates and is mapped into the editor widget,
    // which is the scroll area's content; a vertical margin of half the caret's height plus one
    // keeps the whole caret row in view.
    const QRect caret = m_textEdit->cursorRect();
    const QPoint centre = m_textEdit->viewport()->mapTo(m_textEdit, caret.center());
    ensureVisible(centre.x(), centre.y(), 0, caret.height() / 2 + 1);
}

void NotesEditorView::requestFocus()
{
    // After the current layout and update pass, and only while the editor is on screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
        if (m_textEdit->isVisible())
            m_textEdit->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void NotesEditorView::applyColors()
{
    QPalette palette = m_textEdit->palette();
    palette.setColor(QPalette::Base, m_bgColor);
    palette.setColor(QPalette::Window, m_bgColor);
    palette.setColor(QPalette::Text, m_textColor);
    palette.setColor(QPalette::HighlightedText, m_textColor);
    QColor selection = m_textColor;
    selection.setAlphaF(0.22f);
    palette.setColor(QPalette::Highlight, selection);
    m_textEdit->setPalette(palette);

    // The scroll area and its viewport get the same background as the editor.
    QPalette own = this->palette();
    own.setColor(QPalette::Window, m_bgColor);
    own.setColor(QPalette::Base, m_bgColor);
    setPalette(own);
    viewport()->setPalette(own);
}

void NotesEditorView::applyScrollBarLook()
{
    PanelScrollBarLook::apply(*verticalScrollBar(), m_isDark);
}

} // namespace wendlark
