/*
 * Qt Test suite that drives a NotesEditorView in a small shown window and checks it through
 * user-like input: QTest key clicks, clipboard pastes and input-method events. Text set from
 * outside must come back unchanged, apart from line breaks, which become line feeds, and must
 * raise no textEdited signal; user edits raise textEdited with the whole text. A line limit
 * refuses a Return, paste or input-method commit that would add lines past it, leaves text and
 * caret as they were, and shows a notice over the editor. The line-number gutter is checked for
 * size, row pitch, placeholder rows up to the limit and wrapped lines, and focus is checked
 * against the editor's active state. Each test builds its own EditorWindow and waits for it to be
 * exposed before acting.
 */
#include "models/NoteLineLimit.h"
#include "notes/LineNumberGutter.h"
#include "notes/NoteLimitNotice.h"
#include "notes/NotesEditorView.h"
#include "notes/NoteTextEdit.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "TestDirs.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace wendlark;

namespace {

// No-break space U+00A0, used to check that the editor keeps it instead of turning it into an
// ordinary space.
const QChar nbsp(0x00a0);

QString lines(int count, const QString &prefix = QStringLiteral("line "))
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << prefix + QString::number(i);
    return list.join(QLatin1Char('\n'));
}

// An editor in a window of its own, beside a field that can hold the focus instead.
struct EditorWindow {
    // Declared first so window.get() is valid when the two child widgets below are built; field
    // and editor are children of the window and go when it is destroyed.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *field = new QLineEdit(window.get());
    NotesEditorView *editor = new NotesEditorView(window.get());

    // The editor gets stretch 1, so it takes all the height below the one-line field; show() is
    // called here so exposed() has something to wait for.
    explicit EditorWindow(int lineLimit = 1000, QSize size = QSize(420, 260))
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(field);
        layout->addWidget(editor, 1);
        editor->setLineLimit(lineLimit);
        window->resize(size);
        window->show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(window.get()); }
    NoteTextEdit *text() const { return editor->textEdit(); }

    // The notice's words while it is on screen over the editor, else nothing.
    QString noticeShown() const
    {
        // The notice counts only when it is visible, not empty, and wholly inside the editor's
        // rectangle in window coordinates, so a notice drawn elsewhere or with no size reads as no
        // notice.
        const NoteLimitNotice *notice = editor->limitNotice();
        if (!notice->isVisible())
            return QString();
        const QRect over(notice->mapTo(window.get(), QPoint(0, 0)), notice->size());
        const QRect editorArea(editor->mapTo(window.get(), QPoint(0, 0)), editor->size());
        if (over.isEmpty() || !editorArea.contains(over))
            return QString();
        return notice->text();
    }

    // The anchor is set first and the position moved with KeepAnchor, so a position below the
    // anchor gives a backward selection.
    void placeCursor(int anchor, int position)
    {
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        text()->setTextCursor(cursor);
    }

    void cursorToEnd()
    {
        QTextCursor cursor = text()->textCursor();
        cursor.movePosition(QTextCursor::End);
        text()->setTextCursor(cursor);
    }

    void cursorToLineStart(int line)
    {
        text()->setTextCursor(QTextCursor(text()->document()->findBlockByNumber(line - 1)));
    }

    // The numbers the gutter draws in the part of the editor that is on screen.
    QList<LineNumberGutter::Row> visibleRows() const
    {
        // Negating the text widget's y gives the top of the visible band in the text widget's own
        // coordinates; the band is one viewport height tall.
        const qreal top = -text()->y();
        return editor->gutter()->rowsBetween(top, top + editor->viewport()->height());
    }
};

// Everything posted to the event loop before this call has run when it returns.
void drainPosted()
{
    // The queued call to marker is posted behind everything already waiting, so by the time
    // QTRY_VERIFY sees reached set, those earlier events have run.
    QObject marker;
    bool reached = false;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(reached);
}

} // namespace

// QTest runs the private slots in declared order; each slot ending in _data supplies rows that the
// slot of the same name without the suffix runs once per row.
class tst_NotesEditor : public QObject {
    Q_OBJECT

private slots:

    void textFromOutsideAppearsAndEditsComeOut();
    void settingTheHeldTextKeepsUndo();
    void outsideTextKeepsTheSelectionWhereItFits_data();
    void outsideTextKeepsTheSelectionWhereItFits();
    void nonBreakingSpacesSurvive();
    void lineBreaksOfEveryKindBecomeLineFeeds();

    void lineBreakKeysAtTheLimit_data();
    void lineBreakKeysAtTheLimit();
    void pasteThatWouldPassTheLimitIsRefused_data();
    void pasteThatWouldPassTheLimitIsRefused();
    void refusalNoticeShowsWhileTypingGoesOnThenGoes();
    void inputMethodTextPastTheLimitIsTakenBack();
    void longerTextIsKeptWholeAndStaysEditable();

    void gutterFollowsTheFont_data();
    void gutterFollowsTheFont();
    void gutterWidensForALongerText();
    void placeholdersFillThePageToTheLimit();
    void wrappedLineCarriesOneNumber();

    void activeEditorTakesTheFocus();
    void onlyItsOwnWindowCallsTheFocusBack();

    void screenshots();
};

void tst_NotesEditor::textFromOutsideAppearsAndEditsComeOut()
{
    EditorWindow w;
    QVERIFY(w.exposed());
    QSignalSpy edits(w.editor, &NotesEditorView::textEdited);

    w.editor->setText(QStringLiteral("alpha\nbeta"));
    QCOMPARE(w.text()->document()->blockCount(), 2);
    QCOMPARE(w.editor->text(), QStringLiteral("alpha\nbeta"));
    // Text set from outside raises no textEdited; only user edits do, each carrying the whole
    // text.
    QCOMPARE(edits.count(), 0);

    w.cursorToEnd();
    QTest::keyClicks(w.text(), QStringLiteral("!"));
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("alpha\nbeta!"));
    QTest::keyClick(w.text(), Qt::Key_Backspace);
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("alpha\nbeta"));
}

// Setting text equal to what the editor already holds must keep the undo history and the caret, as
// a two-way binding does after every edit.
void tst_NotesEditor::settingTheHeldTextKeepsUndo()
{
    EditorWindow w;
    QVERIFY(w.exposed());
    w.editor->setText(QStringLiteral("start"));
    w.cursorToEnd();
    QTest::keyClicks(w.text(), QStringLiteral(" typed"));
    QTest::keyClick(w.text(), Qt::Key_Return);
    QTest::keyClicks(w.text(), QStringLiteral("more"));

    // A binding hands every edit straight back.
    w.editor->setText(w.editor->text());
    QVERIFY(w.text()->document()->isUndoAvailable());
    // The caret stays at the end: "start typed\nmore" is 5 + 6 + 1 + 4 = 16 characters.
    QCOMPARE(w.text()->textCursor().position(), int(w.editor->text().size()));

    // The first undo takes back "more", the second the Return, leaving "start typed".
    w.text()->undo();
    w.text()->undo();
    QCOMPARE(w.editor->text(), QStringLiteral("start typed"));
}

// Rows check that the caret and selection survive a new text, cut back to its length: anchor and
// position 6 in a 2-character text become 2 and 2, a 1 to 5 selection in "abc" becomes 1 to 3, and
// a backward selection keeps its direction when it still fits.
void tst_NotesEditor::outsideTextKeepsTheSelectionWhereItFits_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("anchorAfter");
    QTest::addColumn<int>("positionAfter");

    QTest::newRow("caret inside both")
        << QStringLiteral("abcdef") << 3 << 3 << QStringLiteral("abXdef") << 3 << 3;
    QTest::newRow("caret past the new end")
        << QStringLiteral("abcdef") << 6 << 6 << QStringLiteral("ab") << 2 << 2;
    QTest::newRow("selection cut by the new end")
        << QStringLiteral("abcdef") << 1 << 5 << QStringLiteral("abc") << 1 << 3;
    QTest::newRow("backward selection")
        << QStringLiteral("abcdef") << 5 << 2 << QStringLiteral("abcdefgh") << 5 << 2;
}

void tst_NotesEditor::outsideTextKeepsTheSelectionWhereItFits()
{
    QFETCH(QString, before);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, after);
    QFETCH(int, anchorAfter);
    QFETCH(int, positionAfter);

    EditorWindow w;
    QVERIFY(w.exposed());
    w.editor->setText(before);
    w.placeCursor(anchor, position);
    w.editor->setText(after);
    QCOMPARE(w.editor->text(), after);
    QCOMPARE(w.text()->textCursor().anchor(), anchorAfter);
    QCOMPARE(w.text()->textCursor().position(), positionAfter);
}

// QTextDocument::toPlainText turns no-break spaces into ordinary spaces, so this checks the
// editor's text keeps them through setText, typing, cut and paste.
void tst_NotesEditor::nonBreakingSpacesSurvive()
{
    EditorWindow w;
    QVERIFY(w.exposed());
    QSignalSpy edits(w.editor, &NotesEditorView::textEdited);
    // Two lines: "10", a no-break space, "km", then "no", a no-break space, "break".
    const QString text = QStringLiteral("10") + nbsp + QStringLiteral("km\nno") + nbsp
                       + QStringLiteral("break");

    w.editor->setText(text);
    QCOMPARE(w.editor->text(), text);

    w.cursorToEnd();
    QTest::keyClicks(w.text(), QStringLiteral("s"));
    QCOMPARE(edits.last().at(0).toString(), text + QStringLiteral("s"));

    // Cut and paste inside the editor keep them too.
    w.text()->selectAll();
    // Cut puts the whole text on the clipboard, so the paste below brings it back into the same
    // editor.
    w.text()->cut();
    QCOMPARE(w.editor->text(), QString());
    w.text()->paste();
    QCOMPARE(w.editor->text(), text + QStringLiteral("s"));
    QCOMPARE(edits.last().at(0).toString(), text + QStringLiteral("s"));
}

// CRLF, a lone CR, U+2028 and U+2029 each count as one break, so "a" to "e" give five lines.
void tst_NotesEditor::lineBreaksOfEveryKindBecomeLineFeeds()
{
    EditorWindow w;
    QVERIFY(w.exposed());
    w.editor->setText(QStringLiteral("a\r\nb\rc") + QChar(QChar::LineSeparator) + QStringLiteral("d")
                      + QChar(QChar::ParagraphSeparator) + QStringLiteral("e"));
    QCOMPARE(w.editor->text(), QStringLiteral("a\nb\nc\nd\ne"));
    // One numbered row per line the cap counts.
    QCOMPARE(w.text()->document()->blockCount(), 5);

    QSignalSpy edits(w.editor, &NotesEditorView::textEdited);
    w.cursorToEnd();
    // A plain QTextEdit inserts a line separator inside the block for Shift+Return; here it must
    // come out as a line feed and make a sixth block.
    QTest::keyClick(w.text(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("a\nb\nc\nd\ne\n"));
    QCOMPARE(w.text()->document()->blockCount(), 6);
}

// All rows start from a five-line note at limit 5, so any key press that adds a break is refused.
void tst_NotesEditor::lineBreakKeysAtTheLimit_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("accepted");

    const int end = int(lines(5).size());
    const int secondLine = int(lines(1).size()) + 1;
    QTest::newRow("return at the end") << end << end << Qt::KeyboardModifiers() << false;
    QTest::newRow("shift return at the end")
        << end << end << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("return inside a line") << 3 << 3 << Qt::KeyboardModifiers() << false;
    // Selecting 5 to 9 spans the line feed at 6, so Return swaps one break for another and the
    // count stays at 5.
    QTest::newRow("return over a selected line break")
        << secondLine - 2 << secondLine + 2 << Qt::KeyboardModifiers() << true;
    QTest::newRow("return over a selection without one")
        << secondLine << secondLine + 3 << Qt::KeyboardModifiers() << false;
}

void tst_NotesEditor::lineBreakKeysAtTheLimit()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, accepted);

    EditorWindow w(5);
    QVERIFY(w.exposed());
    const QString full = lines(5);
    w.editor->setText(full);
    w.placeCursor(anchor, position);
    QSignalSpy edits(w.editor, &NotesEditorView::textEdited);

    QTest::keyClick(w.text(), Qt::Key_Return, modifiers);
    // For the accepted row, start is 5 and the text becomes "line " + "\n" + full.mid(9).
    const int start = std::min(anchor, position);
    if (accepted) {
        QCOMPARE(edits.count(), 1);
        const QString expected = full.left(start) + QLatin1Char('\n')
                               + full.mid(std::max(anchor, position));
        QCOMPARE(w.editor->text(), expected);
        QCOMPARE(w.noticeShown(), QString());
        return;
    }
    QCOMPARE(edits.count(), 0);
    QCOMPARE(w.editor->text(), full);
    // A refused Return leaves the caret, and any selection, where it was.
    QCOMPARE(w.text()->textCursor().position(), position);
    QCOMPARE(w.noticeShown(), QStringLiteral("No new line: a note holds at most 5 lines."));
    // Typing goes on where the caret was.
    QTest::keyClicks(w.text(), QStringLiteral("z"));
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.last().at(0).toString(),
             full.left(start) + QLatin1Char('z') + full.mid(std::max(anchor, position)));
}

// Each paste goes at the end of the last line, so a note of n lines and a paste of k lines give n
// + k - 1 lines.
void tst_NotesEditor::pasteThatWouldPassTheLimitIsRefused_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("accepted");
    // What the editor tells the user when it refuses.
    QTest::addColumn<QString>("notice");

    // The notice writes the limit with a thousands separator.
    const QString thousand = QStringLiteral("Not pasted: a note holds at most 1,000 lines.");
    QTest::newRow("many lines into an empty note")
        << QString() << 1000 << lines(1500) << false << thousand;
    // Pasted at the end of the last line, k pasted lines add k - 1.
    QTest::newRow("exactly up to the limit") << lines(2) << 1000 << lines(999) << true << QString();
    // 2 + 1000 - 1 = 1001 lines, one past the limit.
    QTest::newRow("one line past the limit") << lines(2) << 1000 << lines(1000) << false << thousand;
    // Three lines plus a three-line paste with CRLF breaks gives 5: it fits at limit 5 and is
    // refused at 4.
    QTest::newRow("windows line ends that fit")
        << lines(3) << 5 << QStringLiteral("a\r\nb\r\nc") << true << QString();
    QTest::newRow("windows line ends past the limit")
        << lines(3) << 4 << QStringLiteral("a\r\nb\r\nc") << false
        << QStringLiteral("Not pasted: a note holds at most 4 lines.");
    // A paste with no break adds no line, so it is taken even when the note is already at its
    // limit.
    QTest::newRow("text without a line break at the limit")
        << lines(5) << 5 << QStringLiteral("words") << true << QString();
}

void tst_NotesEditor::pasteThatWouldPassTheLimitIsRefused()
{
    QFETCH(QString, before);
    QFETCH(int, limit);
    QFETCH(QString, pasted);
    QFETCH(bool, accepted);
    QFETCH(QString, notice);

    EditorWindow w(limit);
    QVERIFY(w.exposed());
    w.editor->setText(before);
    w.cursorToEnd();
    QSignalSpy edits(w.editor, &NotesEditorView::textEdited);
    QApplication::clipboard()->setText(pasted);

    QTest::keySequence(w.text(), QKeySequence::Paste);
    if (accepted) {
        QCOMPARE(edits.count(), 1);
        // The accepted paste is compared in line-feed form, through the same static conversion the
        // editor offers.
        QCOMPARE(w.editor->text(), before + NoteTextEdit::withLineFeeds(pasted));
        QCOMPARE(edits.last().at(0).toString(), w.editor->text());
    } else {
        QCOMPARE(edits.count(), 0);
        QCOMPARE(w.editor->text(), before);
        // A refused paste leaves the caret at the end of the old text.
        QCOMPARE(w.text()->textCursor().position(), int(before.size()));
    }
    QCOMPARE(w.noticeShown(), notice);
}

// Pasting two lines onto a three-line note at limit 3 would make four, so the paste is refused and
// the notice appears.
void tst_NotesEditor::refusalNoticeShowsWhileTypingGoesOnThenGoes()
{
    EditorWindow w(3);
    QVERIFY(w.exposed());
    w.editor->setText(lines(3));
    w.cursorToEnd();
    QApplication::clipboard()->setText(lines(2));
    QTest::keySequence(w.text(), QKeySequence::Paste);
    const QString refused = QStringLiteral("Not pasted: a note holds at most 3 lines.");
    QCOMPARE(w.noticeShown(), refused);
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    // The window is saved as an image while the notice shows, for looking at outside the test run.
    QVERIFY(w.window->grab().save(test::artifactPath(QStringLiteral("notes-editor-refused-paste.png"))));

    // Typing goes on while it shows, and the caret keeps the keyboard.
    QTest::keyClicks(w.text(), QStringLiteral("!"));
    QCOMPARE(w.editor->text(), lines(3) + QLatin1Char('!'));
    QCOMPARE(w.noticeShown(), refused);
    // The notice must go by itself; four times its display time leaves room for a slow event loop.
    QTRY_VERIFY_WITH_TIMEOUT(w.noticeShown().isEmpty(), 4 * NoteLimitNotice::shownMs);
    QCOMPARE(w.editor->text(), lines(3) + QLatin1Char('!'));
}

// A three-line limit with "one\ntwo typed" already typed, so the first commit, which would make
// four lines, must be taken back whole.
void tst_NotesEditor::inputMethodTextPastTheLimitIsTakenBack()
{
    EditorWindow w(3);
    QVERIFY(w.exposed());
    w.editor->setText(QStringLiteral("one\ntwo"));
    w.cursorToEnd();
    QTest::keyClicks(w.text(), QStringLiteral(" typed"));
    QSignalSpy edits(w.editor, &NotesEditorView::textEdited);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\nthree\nfour"));
    QApplication::sendEvent(w.text(), &commit);
    QCOMPARE(w.editor->text(), QStringLiteral("one\ntwo typed"));
    // The refused commit raises no textEdited.
    QCOMPARE(edits.count(), 0);
    // What was typed before stays, and its undo step too.
    w.text()->undo();
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("one\ntwo"));

    QInputMethodEvent fits;
    // "\nthree" brings the note to exactly three lines, the limit, so it is taken.
    fits.setCommitString(QStringLiteral("\nthree"));
    QApplication::sendEvent(w.text(), &fits);
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("one\ntwo\nthree"));
    QCOMPARE(w.editor->text(), QStringLiteral("one\ntwo\nthree"));
}

// An eight-line text at limit 5 is kept whole rather than cut, and edits that do not add lines
// still go through.
void tst_NotesEditor::longerTextIsKeptWholeAndStaysEditable()
{
    EditorWindow w(5);
    QVERIFY(w.exposed());
    const QString longer = lines(8);
    w.editor->setText(longer);
    QCOMPARE(w.editor->text(), longer);
    QSignalSpy edits(w.editor, &NotesEditorView::textEdited);

    // Typing inside a line.
    w.placeCursor(2, 2);
    QTest::keyClicks(w.text(), QStringLiteral("X"));
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.last().at(0).toString(), longer.left(2) + QLatin1Char('X') + longer.mid(2));

    // No new line, even after one was removed: such a text only shrinks towards the limit.
    w.cursorToEnd();
    // Return at the end would make nine lines, so it is refused and the edit count stays at 1.
    QTest::keyClick(w.text(), Qt::Key_Return);
    QCOMPARE(edits.count(), 1);
    w.cursorToLineStart(8);
    QTest::keyClick(w.text(), Qt::Key_Backspace);
    QCOMPARE(edits.count(), 2);
    QCOMPARE(NoteLineLimit::lineCount(w.editor->text()), 7);
    // Seven lines are still past the limit of 5, so Return is refused again.
    QTest::keyClick(w.text(), Qt::Key_Return);
    QCOMPARE(NoteLineLimit::lineCount(w.editor->text()), 7);
    QCOMPARE(edits.count(), 2);
    // And its numbers all show.
    QCOMPARE(w.visibleRows().first().number, 1);
    // Across the full text height, numbering stops at the text's last line, 7, with no rows past
    // it.
    QCOMPARE(w.editor->gutter()->rowsBetween(0, w.text()->height()).last().number, 7);
}

// Every row matches a label one pixel smaller than the text but not below 9: 10 gives 9, 28 gives
// 27, 9 stays 9.
void tst_NotesEditor::gutterFollowsTheFont_data()
{
    QTest::addColumn<int>("textSize");
    QTest::addColumn<int>("labelSize");

    QTest::newRow("9") << 9 << 9;
    QTest::newRow("10") << 10 << 9;
    QTest::newRow("12") << 12 << 11;
    QTest::newRow("13") << 13 << 12;
    QTest::newRow("28") << 28 << 27;
}

void tst_NotesEditor::gutterFollowsTheFont()
{
    QFETCH(int, textSize);
    QFETCH(int, labelSize);

    EditorWindow w;
    QVERIFY(w.exposed());
    QFont font = LarkType::bodyMono();
    font.setPixelSize(textSize);
    w.editor->setTextFont(font);

    LineNumberGutter *gutter = w.editor->gutter();
    const QFont label = gutter->labelFont();
    QCOMPARE(label.pixelSize(), labelSize);
    // The widest number fits between the gutter's edge and the text, with room either side.
    const qreal widest = QFontMetricsF(label).horizontalAdvance(QStringLiteral("1000"));
    QVERIFY2(gutter->width() >= widest + 12, qPrintable(QString::number(gutter->width())));
    QVERIFY(gutter->width() >= 36);
    QCOMPARE(w.text()->viewport()->x(), gutter->width());

    // Rows follow the font: text rows and placeholders keep one pitch, and a page of the new
    // height still reaches the limit.
    w.editor->setText(QStringLiteral("a\nb"));
    const qreal row = w.text()->rowHeight();
    const QList<LineNumberGutter::Row> rows = w.visibleRows();
    // The text has two lines, so rows[2] is a placeholder; its pitch must equal the pitch between
    // real rows.
    QCOMPARE(rows[1].rect.top() - rows[0].rect.top(), row);
    QCOMPARE(rows[2].rect.top() - rows[1].rect.top(), row);
    // The text widget must be tall enough for 1001 row pitches plus 8 pixels.
    QVERIFY(w.text()->height() >= row * 1001 + 8);
}

void tst_NotesEditor::gutterWidensForALongerText()
{
    EditorWindow w(5);
    QVERIFY(w.exposed());
    // The width at limit 5, before the 10000-line text makes the gutter fit five digits.
    const int capWidth = w.editor->gutter()->width();
    w.editor->setText(lines(10000));
    const QFontMetricsF label(w.editor->gutter()->labelFont());
    QVERIFY(w.editor->gutter()->width() >= label.horizontalAdvance(QStringLiteral("10000")) + 12);
    QVERIFY(w.editor->gutter()->width() > capWidth);
}

void tst_NotesEditor::placeholdersFillThePageToTheLimit()
{
    EditorWindow w;
    QVERIFY(w.exposed());
    // The trailing line feed makes three lines, the last one empty.
    w.editor->setText(QStringLiteral("first\nsecond\n"));
    const qreal row = w.text()->rowHeight();

    // At the top: the text's three lines (the last one empty), then placeholders at one pitch.
    QList<LineNumberGutter::Row> rows = w.visibleRows();
    QVERIFY(rows.size() > 5);
    for (int i = 0; i < rows.size(); ++i) {
        // Real rows and placeholders number on from 1 with no gap, each one pitch below the last.
        QCOMPARE(rows[i].number, i + 1);
        if (i > 0)
            QCOMPARE(rows[i].rect.top(), rows[i - 1].rect.top() + row);
    }

    // At the bottom: the last number is the limit and nothing follows it.
    QScrollBar *bar = w.editor->verticalScrollBar();
    // At the bottom of the scroll range, the last visible row must be number 1000, inside the text
    // widget.
    bar->setValue(bar->maximum());
    rows = w.visibleRows();
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.last().number, 1000);
    QVERIFY(rows.last().rect.bottom() <= w.text()->height());
    // Over the whole text height there are exactly as many rows as the limit.
    QCOMPARE(w.editor->gutter()->rowsBetween(0, w.text()->height()).size(), 1000);
}

void tst_NotesEditor::wrappedLineCarriesOneNumber()
{
    // The narrower 300-pixel window makes the 74-character first line wrap.
    EditorWindow w(1000, QSize(300, 260));
    QVERIFY(w.exposed());
    QStringList words;
    while (words.size() < 15)
        words << QStringLiteral("word");
    w.editor->setText(words.join(QLatin1Char(' ')) + QStringLiteral("\nafter"));
    const QTextLayout *layout = w.text()->document()->firstBlock().layout();
    QVERIFY(layout->lineCount() > 1);

    const QList<LineNumberGutter::Row> rows = w.visibleRows();
    QVERIFY(rows.size() > 3);
    QCOMPARE(rows[0].number, 1);
    QCOMPARE(rows[1].number, 2);
    // Its further rows carry no number: the next one sits below its last row.
    QCOMPARE(rows[1].rect.top(), rows[0].rect.top() + layout->lineCount() * w.text()->rowHeight());
    QCOMPARE(rows[2].number, 3);
    // Row 2's rectangle is one line tall, so row 3 starts at its bottom edge.
    QCOMPARE(rows[2].rect.top(), rows[1].rect.bottom());
}

void tst_NotesEditor::activeEditorTakesTheFocus()
{
    EditorWindow w;
    QVERIFY(w.exposed());
    // Focus only reaches a widget in the active window, so the window is activated before any
    // focus check.
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // A newly shown editor takes the focus once, active or not.
    QTRY_VERIFY(w.text()->hasFocus());

    w.field->setFocus();
    // Going from inactive to active asks for the focus.
    w.editor->setIsActive(true);
    QTRY_VERIFY(w.text()->hasFocus());

    // Staying active asks for nothing more.
    w.field->setFocus();
    w.editor->setIsActive(true);
    // drainPosted lets any posted focus request run before checking that the field still has the
    // focus.
    drainPosted();
    QVERIFY(w.field->hasFocus());

    w.editor->setIsActive(false);
    // Going inactive and then active again asks for the focus anew.
    w.editor->setIsActive(true);
    QTRY_VERIFY(w.text()->hasFocus());
}

void tst_NotesEditor::onlyItsOwnWindowCallsTheFocusBack()
{
    EditorWindow w;
    QVERIFY(w.exposed());
    QWidget other;
    // A second window holding its own field, to take activation away from the editor's window.
    new QLineEdit(&other);
    other.resize(200, 80);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // drainPosted runs the posted focus request, so the text has the focus without polling.
    w.editor->setIsActive(true);
    drainPosted();
    QVERIFY(w.text()->hasFocus());
    w.field->setFocus();
    QVERIFY(w.field->hasFocus());

    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    drainPosted();
    // While the other window is active, the editor's window keeps the field as its focus widget.
    QCOMPARE(w.window->focusWidget(), w.field);

    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // Once its own window is active again, the focus goes back to the text, not to the field.
    QTRY_VERIFY(w.text()->hasFocus());
}

void tst_NotesEditor::screenshots()
{
    // The text has a no-break space, an empty line and a line long enough to wrap at 360 pixels.
    const QString text = QStringLiteral(
        "Groceries\n- oat milk\n- 10\u00a0kg of rice\n\nA longer thought that runs past the "
        "edge of the editor, so the line wraps and its second row carries no number.\nlast line");
    for (const bool dark : {true, false}) {
        EditorWindow w(1000, QSize(360, 240));
        QVERIFY(w.exposed());
        w.editor->applyTheme(LarkTheme(dark, std::nullopt));
        w.editor->setText(text);
        QTextCursor cursor = w.text()->textCursor();
        // A 10 to 20 selection, so the images show selected text as well.
        cursor.setPosition(10);
        cursor.setPosition(20, QTextCursor::KeepAnchor);
        w.text()->setTextCursor(cursor);
        const QImage image = w.editor->grab().toImage();
        const QString name = dark ? QStringLiteral("notes-editor-dark.png")
                                  : QStringLiteral("notes-editor-light.png");
        QVERIFY(image.save(test::artifactPath(name)));
        // The gutter and the text area show their own backgrounds.
        const LarkTheme theme(dark, std::nullopt);
        // The pixels are sampled 2 pixels above the bottom edge, one 2 pixels in from the left for
        // the gutter and one 20 pixels in from the right for the text area, and compared with the
        // theme's colours.
        QCOMPARE(image.pixelColor(2, image.height() - 2).rgb(), theme.nsNoteGutterBg().rgb());
        QCOMPARE(image.pixelColor(image.width() - 20, image.height() - 2).rgb(), theme.nsNoteBg().rgb());
    }
}

// QTEST_MAIN builds the application object and runs the slots; the .moc include is needed because
// a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_NotesEditor)
#include "tst_NotesEditor.moc"
