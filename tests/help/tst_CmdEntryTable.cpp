// The command-line help table as pure rules: which lines of a table give entries, which entries a
// query finds, what a row types, how a table file is read, and that the shipped table is whole.

#include "help/CmdEntryTable.h"
#include "TestDirs.h"

#include <QFile>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// An entry as the tests spell it: command, arguments, description.
using Row = QStringList;

// Drops each entry's id and keeps command, arguments and description, so QCOMPARE can check parsed
// entries against plain string rows whose ids could never be known in advance.
QList<Row> rowsOf(const QList<CmdEntry> &entries)
{
    QList<Row> rows;
    for (const CmdEntry &e : entries)
        rows.append(Row{e.cmd, e.args, e.desc});
    return rows;
}

// Four entries in a fixed order that the filter cases rely on: "disk" is only in du's and df's
// descriptions, "show" starts three descriptions, "status" and "-sh" occur only in arguments, and
// every description holds a space.
QList<CmdEntry> sample()
{
    return {CmdEntry::make("grep", "-rn x .", "Search files for a pattern"),
            CmdEntry::make("du", "-sh .", "Show disk usage of a folder"),
            CmdEntry::make("df", "-h", "Show free disk space"),
            CmdEntry::make("git", "status", "Show changed files")};
}

} // namespace

// Each *_data slot fills a table that QtTest runs through the slot of the same name, one row at a
// time.
class tst_CmdEntryTable : public QObject {
    Q_OBJECT

private slots:
    void parseKeepsOnlyFullRows_data();
    void parseKeepsOnlyFullRows();
    void filterMatchesCommandOrDescription_data();
    void filterMatchesCommandOrDescription();
    void typedTextDropsControlCharacters_data();
    void typedTextDropsControlCharacters();
    void loadReadsOnlyUtf8Files_data();
    void loadReadsOnlyUtf8Files();
    void shippedTableParsesWhole();
};

void tst_CmdEntryTable::parseKeepsOnlyFullRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Row>>("expected");

    // The one entry that most parse cases expect, so a row that parses differently fails against
    // it.
    const Row ls{"ls", "-la", "List files"};
    QTest::newRow("header and separator skipped")
        << "| Command | Arguments | Description |\n|---|---|---|\n| ls | -la | List files |"
        << QList<Row>{ls};
    // Only "Command" with a capital C marks a header row; the lowercase word in a description
    // keeps the row.
    QTest::newRow("header word is case-sensitive")
        << "| ls | -la | the command list |" << QList<Row>{{"ls", "-la", "the command list"}};
    QTest::newRow("description naming Command skipped")
        << "| ls | -la | Command of note |" << QList<Row>{};
    // Dashes anywhere in a row mark it as a separator, even inside a description.
    QTest::newRow("description holding dashes skipped") << "| ls | -la | a --- b |" << QList<Row>{};
    // A cell left empty after trimming makes the whole row unusable.
    QTest::newRow("empty arguments give nothing") << "| ls |  | List files |" << QList<Row>{};
    QTest::newRow("two cells give nothing") << "| ls | -la |" << QList<Row>{};
    QTest::newRow("fourth cell ignored") << "| ls | -la | List files | extra |" << QList<Row>{ls};
    QTest::newRow("spaces and tabs before the pipe")
        << " \t | ls | -la | List files |" << QList<Row>{ls};
    QTest::newRow("no trailing pipe") << "| ls | -la | List files" << QList<Row>{ls};
    // Trimming covers Unicode spaces such as the no-break and ideographic space, not only ASCII
    // blanks.
    QTest::newRow("unicode spaces trimmed")
        << QString::fromUtf8("\u00a0| ls\u00a0| -la | List files\u3000|") << QList<Row>{ls};
    QTest::newRow("inner tab kept") << "| ls | -l\t-a | List files |"
                                    << QList<Row>{{"ls", "-l\t-a", "List files"}};
    QTest::newRow("not starting with a pipe") << "ls | -la | List files |" << QList<Row>{};
    // Cells are split on every pipe with no escaping, so "grep ssh" becomes the description and
    // "Find it" is dropped like a fourth cell.
    QTest::newRow("a pipe in a cell splits it")
        << "| ps | aux | grep ssh | Find it |" << QList<Row>{{"ps", "aux", "grep ssh"}};
    QTest::newRow("markup taken literally")
        << "| `ls` | **-l** | _long_ |" << QList<Row>{{"`ls`", "**-l**", "_long_"}};
    QTest::newRow("carriage return and line feed") << "| a | b | c |\r\n| d | e | f |\r\n"
                                                   << QList<Row>{{"a", "b", "c"}, {"d", "e", "f"}};
    // Vertical tab, form feed, U+0085, U+2028, U+2029 and a lone carriage return each end a line,
    // as well as a line feed.
    QTest::newRow("every line break splits")
        << QString::fromUtf8("| a | b | c |\v| d | e | f |\f| g | h | i |\u0085| j | k | l |\u2028"
                             "| m | n | o |\u2029| p | q | r |\r| s | t | u |")
        << QList<Row>{{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}, {"j", "k", "l"},
                      {"m", "n", "o"}, {"p", "q", "r"}, {"s", "t", "u"}};
    // Lines without a leading pipe and blank lines between rows are skipped; entries keep file
    // order and are not sorted.
    QTest::newRow("order of the file") << "| z | 1 | last |\ntext between\n\n| a | 2 | first |"
                                       << QList<Row>{{"z", "1", "last"}, {"a", "2", "first"}};
    QTest::newRow("empty text") << "" << QList<Row>{};
}

void tst_CmdEntryTable::parseKeepsOnlyFullRows()
{
    QFETCH(QString, text);
    QFETCH(QList<Row>, expected);
    const QList<CmdEntry> entries = CmdEntryTable::parse(text);
    QCOMPARE(rowsOf(entries), expected);
    // Each parsed entry must carry an id of its own: a duplicate id would shrink the set below the
    // entry count.
    QSet<QUuid> ids;
    for (const CmdEntry &e : entries)
        ids.insert(e.id);
    QCOMPARE(ids.size(), entries.size());
}

void tst_CmdEntryTable::filterMatchesCommandOrDescription_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("commands");

    // The empty query keeps every entry, in the order of sample().
    QTest::newRow("empty query keeps all in order") << "" << QStringList{"grep", "du", "df", "git"};
    QTest::newRow("command in capitals") << "GREP" << QStringList{"grep"};
    QTest::newRow("description ignoring case") << "DISK" << QStringList{"du", "df"};
    QTest::newRow("arguments are never searched") << "status" << QStringList{};
    QTest::newRow("arguments only, with a dash") << "-sh" << QStringList{};
    // The query is used as typed: " free" matches df's description only because the space before
    // "free" is part of it.
    QTest::newRow("a space is searched, not trimmed") << " free" << QStringList{"df"};
    QTest::newRow("spaces alone match descriptions") << " " << QStringList{"grep", "du", "df", "git"};
    QTest::newRow("several matches keep file order") << "show" << QStringList{"du", "df", "git"};
    QTest::newRow("nothing matches") << "xyz" << QStringList{};
}

void tst_CmdEntryTable::filterMatchesCommandOrDescription()
{
    QFETCH(QString, query);
    QFETCH(QStringList, commands);
    QStringList found;
    for (const CmdEntry &e : CmdEntryTable::filter(sample(), query))
        found.append(e.cmd);
    QCOMPARE(found, commands);
}

void tst_CmdEntryTable::typedTextDropsControlCharacters_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");

    // commandText joins command and arguments with one space; typedText is the same text with
    // control characters removed.
    QTest::newRow("command and arguments") << "ls"
                                           << "-la"
                                           << "ls -la"
                                           << "ls -la";
    QTest::newRow("no arguments, no trailing space") << "ls"
                                                     << ""
                                                     << "ls"
                                                     << "ls";
    QTest::newRow("carriage return") << "echo"
                                     << "a\rb"
                                     << "echo a\rb"
                                     << "echo ab";
    QTest::newRow("line feed") << "echo"
                               << "a\nb"
                               << "echo a\nb"
                               << "echo ab";
    QTest::newRow("tab") << "echo"
                         << "a\tb"
                         << "echo a\tb"
                         << "echo ab";
    // Only the escape character is removed, so "[2J" is kept as ordinary text and reaches the line
    // harmlessly.
    QTest::newRow("escape sequence") << "echo"
                                     << "\x1b[2Jx"
                                     << "echo \x1b[2Jx"
                                     << "echo [2Jx";
    QTest::newRow("delete") << "echo"
                            << "ab\x7f"
                            << "echo ab\x7f"
                            << "echo ab";
    // Characters from the C1 range are removed like ASCII controls.
    QTest::newRow("C1 controls") << "echo" << QString::fromUtf8("a\u009b2J\u0085b")
                                 << QString::fromUtf8("echo a\u009b2J\u0085b") << "echo a2Jb";
    // Accented letters, arrows and characters outside the Basic Multilingual Plane pass through
    // typedText unchanged.
    QTest::newRow("text beyond ASCII kept")
        << "echo" << QString::fromUtf8("h\u00e9llo \u2192 \U0001F600")
        << QString::fromUtf8("echo h\u00e9llo \u2192 \U0001F600")
        << QString::fromUtf8("echo h\u00e9llo \u2192 \U0001F600");
}

void tst_CmdEntryTable::typedTextDropsControlCharacters()
{
    QFETCH(QString, cmd);
    QFETCH(QString, args);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    const CmdEntry entry = CmdEntry::make(cmd, args, "d");
    QCOMPARE(entry.commandText(), shown);
    QCOMPARE(entry.typedText(), typed);
}

void tst_CmdEntryTable::loadReadsOnlyUtf8Files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<Row>>("expected");

    QTest::newRow("utf-8") << QByteArray(
        "| Command | Args | Desc |\n|---|---|---|\n| caf\xc3\xa9 | -a | b |\n")
                           << QList<Row>{{QString::fromUtf8("caf\u00e9"), "-a", "b"}};
    // Windows line endings in a file give the same rows as line feeds.
    QTest::newRow("carriage returns as line feeds") << QByteArray("| a | b | c |\r\n| d | e | f |\r\n")
                                                    << QList<Row>{{"a", "b", "c"}, {"d", "e", "f"}};
    // A single invalid UTF-8 byte makes load return nothing, including the first row, which is
    // valid on its own.
    QTest::newRow("not utf-8 gives nothing")
        << QByteArray("| a | b | c |\n| caf\xe9 | -a | b |\n") << QList<Row>{};
    QTest::newRow("empty file") << QByteArray() << QList<Row>{};
}

void tst_CmdEntryTable::loadReadsOnlyUtf8Files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<Row>, expected);
    TempDir dir;
    const QString path = dir.file("command-lines.md");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are written exactly as given, with no encoding step in between, so load sees the
    // same bytes the data row holds.
    file.write(bytes);
    file.close();
    QCOMPARE(rowsOf(CmdEntryTable::load(path)), expected);
    // A file that does not exist gives an empty list, not an error.
    QVERIFY(CmdEntryTable::load(dir.file("absent.md")).isEmpty());
    // The same holds for a resource path that resolves to nothing.
    QVERIFY(CmdEntryTable::load(CmdEntryTable::resourcePath("absent", "md", "Metadata")).isEmpty());
}

// Every row line of the shipped table gives an entry (none is lost to a stray "Command", "---" or
// empty cell), there are enough of them to be useful, and none types a control character.
void tst_CmdEntryTable::shippedTableParsesWhole()
{
    const QString path = CmdEntryTable::bundledTablePath();
    // The shipped table is read from the Qt resource system, not from disk.
    QCOMPARE(path, QStringLiteral(":/Metadata/command-lines.md"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reads the raw file next to what allCmds gives, so every row line can be checked against its
    // entry.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    const QList<CmdEntry> &entries = CmdEntryTable::allCmds();
    QCOMPARE(lines.value(0).trimmed(), QStringLiteral("| Command | Arguments | Description |"));
    QStringList rowLines;
    // mid(2) skips the header and separator lines; after that, every line starting with a pipe is
    // counted as a row.
    for (const QString &line : lines.mid(2)) {
        if (line.trimmed().startsWith('|'))
            rowLines.append(line.trimmed());
    }
    // Equal counts show that parsing dropped no row line of the shipped file.
    QCOMPARE(entries.size(), rowLines.size());
    // On failure the message shows the actual entry count.
    QVERIFY2(entries.size() >= 60, qPrintable(QString::number(entries.size())));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CmdEntry &e = entries[i];
        // Each entry, written back in the plain "| cmd | args | desc |" form, must match its line
        // in the file: this checks order and trimming, and shows that no cell holds a pipe or an
        // extra cell.
        QCOMPARE(rowLines[i], QStringLiteral("| %1 | %2 | %3 |").arg(e.cmd, e.args, e.desc));
        // When typedText equals commandText, no shipped command contains a control character.
        QCOMPARE(e.typedText(), e.commandText());
    }
    // Loaded once: the same entries, ids included, at every use.
    QCOMPARE(CmdEntryTable::allCmds().first().id, entries.first().id);
}

// Runs the tests with a core application and no GUI; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(tst_CmdEntryTable)
#include "tst_CmdEntryTable.moc"
