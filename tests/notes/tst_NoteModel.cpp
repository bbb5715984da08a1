/*
 * Checks two pure rules: Note::encodeList and decodeList must turn a list into exactly the
 * expected JSON bytes and back, and NoteLineLimit must let an edit through unless it raises the
 * line count past NotesStore::maxNoteLines. Each line-limit row gives old text, new text and the
 * answer, and accepts and limited are held to that same answer.
 */
#include "models/Note.h"
#include "models/NoteLineLimit.h"
#include "models/NotesStore.h"
#include "state/LarkState.h"

#include <QTest>

using namespace wendlark;

// The pure rules under the notes: the stored bytes of the list and the editor's line cap.
class tst_NoteModel : public QObject {
    Q_OBJECT

private slots:
    void listIsWrittenAsTheseBytes();
    void lineLimitStopsGrowthOnly_data();
    void lineLimitStopsGrowthOnly();
};

namespace {

// Joins word1 to wordN with line feeds and no feed after the last, so lines(3) is three lines
// ending in "line3", and lines(0) is empty.
QString lines(int count, const QString &word = QStringLiteral("line"))
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << word + QString::number(i);
    return out.join(QLatin1Char('\n'));
}

// Times are seconds from Note::referenceDate, kept to the millisecond: at(-86400.5) is a day and
// half a second before it.
QDateTime at(double seconds)
{
    return Note::referenceDate().addMSecs(qint64(seconds * 1000));
}

} // namespace

void tst_NoteModel::listIsWrittenAsTheseBytes()
{
    const QList<Note> notes{
        {QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
         QStringLiteral("Ship \"it\""), QStringLiteral("  line 1\nline 2\ttab \u00e9 \U0001F600  "),
         at(700000000.25)},
        {QUuid::fromString(QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7")),
         QStringLiteral("Before"), QString(), at(-86400.5)},
    };
    // The id comes out upper case though it went in lower case. Quotes, the line feed and the tab
    // are escaped, non-ASCII text is raw UTF-8, updatedAt is fractional seconds from the reference
    // date, and empty content is an empty string.
    const QByteArray expected =
        "[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"title\":\"Ship \\\"it\\\"\","
        "\"content\":\"  line 1\\nline 2\\ttab \xc3\xa9 \xf0\x9f\x98\x80  \",\"updatedAt\":700000000.25},"
        "{\"id\":\"7C9E6679-7425-40DE-944B-E07FC1F90AE7\",\"title\":\"Before\",\"content\":\"\","
        "\"updatedAt\":-86400.5}]";
    QCOMPARE(Note::encodeList(notes), expected);
    QCOMPARE(Note::decodeList(expected), std::optional(notes));
    QCOMPARE(Note::encodeList({}), QByteArray("[]"));
}

void tst_NoteModel::lineLimitStopsGrowthOnly_data()
{
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<bool>("accepted");
    const int cap = NotesStore::maxNoteLines;
    QTest::newRow("typing under the cap") << lines(3) << lines(4) << true;
    QTest::newRow("reaching the cap") << lines(cap - 1) << lines(cap) << true;
    // The trailing feed opens an empty last line, so this text has cap lines and passes; the same
    // feed at the cap, in the next row, makes cap plus one.
    QTest::newRow("a line feed at the end counts a line") << lines(cap - 1) << lines(cap - 1) + '\n'
                                                          << true;
    QTest::newRow("return at the cap") << lines(cap) << lines(cap) + '\n' << false;
    QTest::newRow("paste that would pass the cap") << lines(10) << lines(1500) << false;
    QTest::newRow("paste into an empty note that fills it") << QString() << lines(cap) << true;
    // For a note already over the cap, an edit passes as long as the line count does not rise,
    // even if it stays over the cap.
    QTest::newRow("longer note edited inside a line")
        << lines(1500) << lines(1500, QStringLiteral("lime")) << true;
    QTest::newRow("longer note loses a line") << lines(1500) << lines(1499) << true;
    QTest::newRow("longer note cut still over the cap") << lines(1500) << lines(1200) << true;
    QTest::newRow("longer note gains a line") << lines(1500) << lines(1501) << false;
    QTest::newRow("longer note replaced by a longer paste") << lines(1500) << lines(3000) << false;
}

void tst_NoteModel::lineLimitStopsGrowthOnly()
{
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(bool, accepted);
    const int cap = NotesStore::maxNoteLines;
    QCOMPARE(NoteLineLimit::accepts(oldText, newText, cap), accepted);
    // When refused, limited keeps the old text whole rather than cutting the new one.
    QCOMPARE(NoteLineLimit::limited(oldText, newText, cap), accepted ? newText : oldText);
}

QTEST_GUILESS_MAIN(tst_NoteModel)
#include "tst_NoteModel.moc"
