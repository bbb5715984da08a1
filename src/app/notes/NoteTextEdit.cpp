/*
 * A plain text editor for one note that holds the note to a line cap, grows with its text instead
 * of scrolling, and hosts the line-number gutter in its left viewport margin. Every change reaches
 * onTextChanged(), which compares the text with m_acceptedText. An accepted edit updates it and
 * emits textEdited(); any other edit is taken back and announced through lineLimitRefused(). Line
 * breaks, pastes and drops are checked before they reach the document, so most refusals leave it
 * untouched. paddedHeight(), the larger of the text's height and the cap's rows, is reported
 * through paddedHeightChanged() so the area around can size the widget.
 */
#include "notes/NoteTextEdit.h"

#include "models/NotesStore.h"
#include "notes/LineNumberGutter.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// The text container's inset on every side.
constexpr qreal documentInset = 4;

} // namespace

NoteTextEdit::NoteTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_gutter(new LineNumberGutter(*this))
    , m_lineLimit(NotesStore::maxNoteLines)
{
    setFrameShape(QFrame::NoFrame);
    // Both scroll bars stay off because the area around does the scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Falls back to breaking anywhere, so an unbroken long word still wraps.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab inserts a tab instead of moving the focus.
    setTabChangesFocus(false);
    document()->setDocumentMargin(documentInset);
    m_gutter->setPlaceholderCap(m_lineLimit);
    m_gutter->setTextFont(font());

    connect(this, &QPlainTextEdit::textChanged, this, &NoteTextEdit::onTextChanged);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &NoteTextEdit::updateGutterWidth);
    // Sets the left margin and the gutter's geometry before the first paint.
    updateGutterWidth();
}

NoteTextEdit::~NoteTextEdit() = default;

QString NoteTextEdit::withLineFeeds(QString text)
{
    // The document keeps paragraph ends as U+2029 and frame marks as U+FDD0/U+FDD1; a pasted
    // or stored text may bring carriage returns and U+2028.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Each mark is replaced by one character, so the length is kept; carriage-return line-feed
    // pairs were joined first so they give one line feed, not two. For example, "a\r\nb\rc"
    // becomes "a\nb\nc".
    for (QChar &c : text) {
        switch (c.unicode()) {
        case u'\r':
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0:
        case 0xfdd1: c = u'\n'; break;
        default: break;
        }
    }
    return text;
}

QString NoteTextEdit::text() const
{
    return withLineFeeds(document()->toRawText());
}

void NoteTextEdit::setText(const QString &text)
{
    // An equal text leaves the document and the cursor as they are.
    if (text == this->text())
        return;
    QTextCursor cursor = textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    {
        // The guard stops onTextChanged() from treating the load as an edit. The accepted text is
        // set unconditionally, so a text over the cap is kept whole.
        const QScopedValueRollback<bool> guard(m_settingText, true);
        // One block per line, so the gutter's numbers are the lines the cap counts.
        QString lines = text;
        lines.replace(QChar(QChar::LineSeparator), QChar(u'\n'));
        setPlainText(lines);
        m_acceptedText = this->text();
    }
    const int length = int(m_acceptedText.size());
    cursor = textCursor();
    // The old selection is clamped to the new length; a cursor at 50 in a new 30-character text
    // lands at 30.
    cursor.setPosition(std::min(anchor, length));
    cursor.setPosition(std::min(position, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    updatePadding();
}

void NoteTextEdit::setLineLimit(int limit)
{
    // An unchanged limit leaves the gutter and padding as they are.
    if (limit == m_lineLimit)
        return;
    m_lineLimit = limit;
    m_gutter->setPlaceholderCap(limit);
    updateGutterWidth();
    updatePadding();
}

qreal NoteTextEdit::rowHeight() const
{
    // The same steps as the plain text layout takes for a line, so placeholder rows keep the
    // pitch of the text's own rows.
    QTextLayout layout(QString(), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    // A negative leading is rounded up and added; a leading of -1.5 takes 1 off the height, and
    // one of -0.4 takes nothing.
    qreal height = line.height();
    if (line.leading() < 0)
        height += std::ceil(line.leading());
    return height;
}

qreal NoteTextEdit::minDocumentHeight() const
{
    // Room for one more row than the cap, plus the margin top and bottom. With rows of 20, a limit
    // of 100 and a margin of 4: 2020 + 8 = 2028.
    return rowHeight() * (m_lineLimit + 1) + 2 * document()->documentMargin();
}

qreal NoteTextEdit::contentHeight() const
{
    // The top margin plus each block's full height.
    qreal height = document()->documentMargin();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    return height;
}

int NoteTextEdit::paddedHeight() const
{
    return int(std::ceil(std::max(contentHeight(), minDocumentHeight())));
}

NoteTextEdit::LineRows NoteTextEdit::lineRows(qreal top, qreal bottom) const
{
    LineRows result;
    QTextBlock block = firstVisibleBlock();
    const qreal viewportTop = viewport()->y();
    // The first visible block's top, in the editor's coordinates, which are also the gutter's,
    // since the gutter sits at the editor's origin.
    qreal y = viewportTop + contentOffset().y() + blockBoundingGeometry(block).top();
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        if (layout && layout->lineCount() > 0) {
            // Only a block's first layout line is numbered, so a wrapped line's further rows get
            // none.
            const QTextLine first = layout->lineAt(0);
            const qreal rowTop = y + first.y();
            // Kept when the row overlaps [top, bottom).
            if (rowTop < bottom && rowTop + first.height() > top)
                result.rows.append({block.blockNumber() + 1, rowTop, first.height()});
        }
        y += bounds.height();
    }
    result.textBottom = y - document()->documentMargin();
    // The block count is what the gutter's placeholder numbers go on from.
    result.lineCount = document()->blockCount();
    return result;
}

bool NoteTextEdit::acceptsReplacingSelection(const QString &insertion) const
{
    const QTextCursor cursor = textCursor();
    const QString current = text();
    // The text as it would be if the insertion replaced the selection. It is judged against the
    // accepted text, so an old text already over the cap may still be edited without adding lines.
    const QString candidate = current.left(cursor.selectionStart()) + insertion
                            + current.mid(cursor.selectionEnd());
    return NoteLineLimit::accepts(m_acceptedText, candidate, m_lineLimit);
}

void NoteTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool lineBreak = event->matches(QKeySequence::InsertParagraphSeparator)
                        || event->matches(QKeySequence::InsertLineSeparator);
    if (lineBreak && !isReadOnly()) {
        event->accept();
        // At the cap, Return with no selection is refused; over a selection that spans a line feed
        // it is let through, because the line count stays the same.
        if (!acceptsReplacingSelection(QStringLiteral("\n")))
            return announceRefusal(NoteLineLimit::Refusal::lineBreak);
        // A line separator would start a second row inside one numbered line; a note's line
        // breaks are all line feeds.
        QKeyEvent plainReturn(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QPlainTextEdit::keyPressEvent(&plainReturn);
        return;
    }
    // The widget is as tall as its text, so its own page moves would jump to the end.
    if (event->matches(QKeySequence::MoveToNextPage))
        return movePage(true, QTextCursor::MoveAnchor);
    if (event->matches(QKeySequence::MoveToPreviousPage))
        return movePage(false, QTextCursor::MoveAnchor);
    if (event->matches(QKeySequence::SelectNextPage))
        return movePage(true, QTextCursor::KeepAnchor);
    if (event->matches(QKeySequence::SelectPreviousPage))
        return movePage(false, QTextCursor::KeepAnchor);
    QPlainTextEdit::keyPressEvent(event);
}

void NoteTextEdit::movePage(bool down, QTextCursor::MoveMode mode)
{
    // A page in rows, less one, and at least one; a 400 px page with 20 px rows moves 19 rows.
    const int rows = std::max(1, int(m_pageHeight / rowHeight()) - 1);
    QTextCursor cursor = textCursor();
    cursor.movePosition(down ? QTextCursor::Down : QTextCursor::Up, mode, rows);
    // Where the cursor cannot move, such as on the last line, it goes to the end or the start
    // instead.
    if (cursor.position() == textCursor().position())
        cursor.movePosition(down ? QTextCursor::End : QTextCursor::Start, mode);
    setTextCursor(cursor);
}

void NoteTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    // Only the source's plain text is taken, with its line breaks made line feeds.
    const QString insertion = withLineFeeds(source->text());
    if (!acceptsReplacingSelection(insertion))
        return announceRefusal(m_dropping ? NoteLineLimit::Refusal::other
                                          : NoteLineLimit::Refusal::paste);
    // A fresh object holding only that text, so no rich content is inserted.
    QMimeData plain;
    plain.setText(insertion);
    QPlainTextEdit::insertFromMimeData(&plain);
}

void NoteTextEdit::dropEvent(QDropEvent *event)
{
    // Set only while the base drop runs, which is when it calls insertFromMimeData().
    const QScopedValueRollback<bool> guard(m_dropping, true);
    QPlainTextEdit::dropEvent(event);
}

void NoteTextEdit::announceRefusal(NoteLineLimit::Refusal refusal)
{
    emit lineLimitRefused(NoteLineLimit::refusalText(refusal, m_lineLimit));
}

QMimeData *NoteTextEdit::createMimeDataFromSelection() const
{
    // QPlainTextEdit's own copy goes through toPlainText() and loses non-breaking spaces.
    auto *mime = new QMimeData;
    // selectedText() gives U+2029 for paragraph ends, which are turned back into line feeds.
    mime->setText(withLineFeeds(textCursor().selectedText()));
    return mime;
}

void NoteTextEdit::onTextChanged()
{
    // A load by setText() or by refuseEdit() skips the check but still updates the padding and the
    // gutter below.
    if (!m_settingText) {
        const QString now = text();
        if (now != m_acceptedText) {
            if (NoteLineLimit::accepts(m_acceptedText, now, m_lineLimit)) {
                m_acceptedText = now;
                emit textEdited(now);
            } else {
                refuseEdit();
            }
        }
    }
    updatePadding();
    m_gutter->update();
}

void NoteTextEdit::refuseEdit()
{
    // An edit that came in past the checks above (an input method, an undo step): take it back
    // with the history when that gives exactly the text that stood, else put that text back.
    announceRefusal(NoteLineLimit::Refusal::other);
    // The guard keeps undo() and setPlainText() from coming back into the check.
    const QScopedValueRollback<bool> guard(m_settingText, true);
    if (document()->isUndoAvailable()) {
        undo();
        // Kept only when the undo gives back exactly the accepted text.
        if (text() == m_acceptedText)
            return;
    }
    const int position = textCursor().position();
    setPlainText(m_acceptedText);
    QTextCursor cursor = textCursor();
    // The cursor is clamped to the restored text's length.
    cursor.setPosition(std::min(position, int(m_acceptedText.size())));
    setTextCursor(cursor);
}

void NoteTextEdit::wheelEvent(QWheelEvent *event)
{
    // No zoom: the font is the editor's binding. Scrolling belongs to the area around.
    event->ignore();
}

void NoteTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // The gutter keeps the editor's full height.
    m_gutter->setGeometry(0, 0, m_gutter->preferredWidth(), height());
    updatePadding();
}

void NoteTextEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // A font change alters the labels' size, the gutter's width and the row pitch behind the
    // padded height.
    if (event->type() == QEvent::FontChange) {
        m_gutter->setTextFont(font());
        updateGutterWidth();
        updatePadding();
    }
}

void NoteTextEdit::updateGutterWidth()
{
    // The cap, or the block count when the text is longer; a limit of 100 with 140 blocks measures
    // "140".
    m_gutter->setLargestNumber(std::max(m_lineLimit, document()->blockCount()));
    const int width = m_gutter->preferredWidth();
    // The margins are reset only when the width changes.
    if (viewportMargins().left() != width)
        setViewportMargins(width, 0, 0, 0);
    m_gutter->setGeometry(0, 0, width, height());
}

void NoteTextEdit::updatePadding()
{
    const int padded = paddedHeight();
    // Emits only when the rounded height changes.
    if (padded == m_lastPaddedHeight)
        return;
    m_lastPaddedHeight = padded;
    emit paddedHeightChanged(padded);
}

} // namespace wendlark
