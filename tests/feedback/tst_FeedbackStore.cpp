/*
 * Checks that FeedbackStore writes each entry as one file of exact bytes under
 * Documents/Wendlark/Feedback. Names come from the entry's local time and the start of its id, a
 * taken name moves on to -2, -3 and so on, and any failure prints one line and leaves no trace.
 * Every test uses a fresh TempDir as the documents folder. Failures are forced by a file in the
 * folder's place, an empty documents path, or a FileSizeLimit guard that cuts writes short.
 * filesUnder compares the whole tree before and after, so a stray folder or partial file is
 * caught.
 */
#include "services/FeedbackEntry.h"
#include "services/FeedbackStore.h"
#include "StdoutCapture.h"
#include "TestDirs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// A fixed id makes the expected JSON and file names exact; its first eight characters become the
// name's suffix.
const QString knownId = QStringLiteral("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");

// Builds moments in UTC, so the expected timestamps do not depend on the machine's zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// An unreadable or missing file reads as empty, and the comparisons then fail on the content
// instead of aborting.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under `root`, as paths relative to it, sorted.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Hidden and System are included so dot files and dangling links show up in the listing too.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QString feedbackFolder(const TempDir &documents)
{
    return documents.file(QStringLiteral("Wendlark/Feedback"));
}

// Writes past this many bytes of any file fail (EFBIG) until the guard ends; root is bound too.
struct FileSizeLimit {
    // Saved whole, so the destructor restores both the soft and the hard limit exactly.
    rlimit previous{};
    void (*previousHandler)(int) = SIG_DFL;

    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        // The signal would end the process; the failing write is what the test wants.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered and the hard limit stays, so the process can raise it
        // back afterwards.
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the handler, so no write can raise the signal in between.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
};

// The three ways the failure test breaks a save; each row sets one of them up.
enum class Failure { feedbackFolderIsAFile, noDocumentsFolder, writeCutShort };

} // namespace

Q_DECLARE_METATYPE(Failure)

class tst_FeedbackStore : public QObject {
    Q_OBJECT

private slots:
    void fileHoldsTheEntryByteForByte_data();
    void fileHoldsTheEntryByteForByte();
    void fileNameCarriesLocalTimeAndIdPrefix_data();
    void fileNameCarriesLocalTimeAndIdPrefix();
    void newEntriesGetUpperCaseIdsAndTheirOwnFiles();
    void takenNameGetsTheNextNameAndLeavesTheEarlierFileAlone_data();
    void takenNameGetsTheNextNameAndLeavesTheEarlierFileAlone();
    void failurePrintsOneLineAndLeavesNoFile_data();
    void failurePrintsOneLineAndLeavesNoFile();
};

void tst_FeedbackStore::fileHoldsTheEntryByteForByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QDateTime>("timestamp");
    QTest::addColumn<QByteArray>("expected");

    // 250 ms is written as .25, and row two's 5 ms as .005, so trailing zeros are dropped.
    QTest::newRow("plain texts, a fraction of a second")
        << "Ada Lovelace"
        << "ada@example.com"
        << "Works well." << utc(2024, 3, 5, 14, 7, 9, 250)
        << QByteArray(R"({"id":"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9","name":"Ada Lovelace",)"
                      R"("email":"ada@example.com","message":"Works well.","timestamp":731340429.25,)"
                      R"("appVersion":"1.2.3"})");
    QTest::newRow("quotes, backslashes, slashes and control characters")
        << "a/b"
        << "" << QString::fromUtf8("say \"hi\"\\ C:/x\n\r\t\b\f\x01\x1f end")
        << utc(2024, 3, 5, 14, 7, 9, 5)
        << QByteArray(R"({"id":"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9","name":"a\/b","email":"",)"
                      R"("message":"say \"hi\"\\ C:\/x\n\r\t\b\f\u0001\u001f end",)"
                      R"("timestamp":731340429.005,"appVersion":"1.2.3"})");
    // A whole second is written without any fraction, as 788918399.
    QTest::newRow("unicode goes out as UTF-8")
        << QString::fromUtf8("Zoë 漢字 🐦") << QString::fromUtf8("zoë@exämple.org")
        << QString::fromUtf8("line\u2028sep \x7f") << utc(2025, 12, 31, 23, 59, 59)
        << QByteArray(
               "{\"id\":\"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9\",\"name\":\"Zo\xc3\xab "
               "\xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x90\xa6\",\"email\":\"zo\xc3\xab@ex\xc3\xa4mple.org\","
               "\"message\":\"line\xe2\x80\xa8sep \x7f\",\"timestamp\":788918399,\"appVersion\":\"1.2.3\"}");
    QTest::newRow("a moment before the reference date")
        << "n"
        << "e"
        << "m" << utc(2000, 12, 31, 23, 59, 58, 500)
        << QByteArray(R"({"id":"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9","name":"n","email":"e",)"
                      R"("message":"m","timestamp":-1.5,"appVersion":"1.2.3"})");
}

void tst_FeedbackStore::fileHoldsTheEntryByteForByte()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, message);
    QFETCH(QDateTime, timestamp);
    QFETCH(QByteArray, expected);

    TempDir documents;
    const FeedbackEntry entry(knownId, name, email, message, timestamp, QStringLiteral("1.2.3"));
    // The store is given only the documents folder and must create Wendlark/Feedback beneath it.
    QVERIFY(FeedbackStore(documents.path()).save(entry));

    // The first save makes both folders.
    const QString fileName = FeedbackStore::fileNameFor(entry);
    // Exactly one file in the whole tree: nothing temporary is left next to it.
    QCOMPARE(filesUnder(documents.path()), QStringList{QStringLiteral("Wendlark/Feedback/") + fileName});
    const QByteArray written = readFile(QDir(feedbackFolder(documents)).filePath(fileName));
    QCOMPARE(written, expected);

    const std::optional<FeedbackEntry> back = FeedbackEntry::fromJson(written);
    QVERIFY(back);
    // Reading the bytes back must give an equal entry, so the escaping is reversible.
    QCOMPARE(*back, entry);
}

// Names are built from the entry's local time down to the second, then the first eight characters
// of its id.
void tst_FeedbackStore::fileNameCarriesLocalTimeAndIdPrefix_data()
{
    QTest::addColumn<QDateTime>("localTime");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");

    QTest::newRow("leading zeros everywhere")
        << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 4), Qt::LocalTime) << knownId
        << "feedback-2024-03-05-090704-0A1B2C3D.json";
    // 23:59:59.999 is written as 235959: milliseconds are dropped, not rounded up into the next
    // day.
    QTest::newRow("afternoon on the 24-hour clock")
        << QDateTime(QDate(2023, 11, 28), QTime(23, 59, 59, 999), Qt::LocalTime)
        << "FFFFFFFF-0000-4000-8000-000000000000"
        << "feedback-2023-11-28-235959-FFFFFFFF.json";
    QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0), Qt::LocalTime) << knownId
                              << "feedback-2025-01-01-000000-0A1B2C3D.json";
}

void tst_FeedbackStore::fileNameCarriesLocalTimeAndIdPrefix()
{
    QFETCH(QDateTime, localTime);
    QFETCH(QString, id);
    QFETCH(QString, expected);

    const FeedbackEntry entry(id, QStringLiteral("n"), QString(), QStringLiteral("m"), localTime,
                              QStringLiteral("1.0.0"));
    QCOMPARE(FeedbackStore::fileNameFor(entry), expected);
}

// The four-argument constructor makes its own id and timestamp. The checks require an upper-case
// UUID, a time between the two readings taken around the construction, and distinct ids for the
// two entries.
void tst_FeedbackStore::newEntriesGetUpperCaseIdsAndTheirOwnFiles()
{
    TempDir documents;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const FeedbackEntry first(QStringLiteral("n"), QString(), QStringLiteral("one"),
                              QStringLiteral("1.0.0"));
    const FeedbackEntry second(QStringLiteral("n"), QString(), QStringLiteral("two"),
                               QStringLiteral("1.0.0"));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    for (const FeedbackEntry *entry : {&first, &second}) {
        QVERIFY2(uuid.match(entry->id()).hasMatch(), qPrintable(entry->id()));
        QVERIFY(entry->timestamp() >= before && entry->timestamp() <= after);
        QVERIFY(
            FeedbackStore::fileNameFor(*entry).endsWith(entry->id().left(8) + QStringLiteral(".json")));
    }
    QVERIFY(first.id() != second.id());

    const FeedbackStore store(documents.path());
    QVERIFY(store.save(first));
    QVERIFY(store.save(second));
    // Different ids give different names, even when both entries come from the same second.
    QCOMPARE(filesUnder(feedbackFolder(documents)).size(), 2);
}

// Three kinds of occupant are tried on the name: an earlier save, a stranger's file, and a symlink
// whose target does not exist.
void tst_FeedbackStore::takenNameGetsTheNextNameAndLeavesTheEarlierFileAlone_data()
{
    QTest::addColumn<QString>("occupant");
    QTest::newRow("an earlier entry") << "entry";
    QTest::newRow("someone else's file") << "file";
    QTest::newRow("a link to nowhere") << "dangling link";
}

void tst_FeedbackStore::takenNameGetsTheNextNameAndLeavesTheEarlierFileAlone()
{
    QFETCH(QString, occupant);

    TempDir documents;
    const FeedbackStore store(documents.path());
    // All entries share this moment and this id, so they all want the same file name.
    const QDateTime sameSecond = utc(2024, 6, 1, 12, 0, 0, 100);
    auto entry = [&](const QString &message) {
        return FeedbackEntry(knownId, QStringLiteral("n"), QString(), message, sameSecond,
                             QStringLiteral("1.0.0"));
    };
    const QString folder = store.folderPath();
    // The message plays no part in the name, so an empty one gives the shared base.
    const QString base = FeedbackStore::fileNameFor(entry(QString()));
    const QString taken = QDir(folder).filePath(base);
    const QString linkTarget = documents.file(QStringLiteral("elsewhere.json"));

    QByteArray occupantBytes;
    if (occupant == QLatin1String("entry")) {
        QVERIFY(store.save(entry(QStringLiteral("earlier"))));
        occupantBytes = entry(QStringLiteral("earlier")).toJson();
    } else if (occupant == QLatin1String("file")) {
        occupantBytes = "not ours";
        QFile file(taken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(occupantBytes);
    } else {
        // The link points at a file that is never created. A save that followed the link would
        // create it, which the check below would catch.
        QVERIFY(QFile::link(linkTarget, taken));
    }

    const FeedbackEntry later = entry(QStringLiteral("later"));
    const FeedbackEntry latest = entry(QStringLiteral("latest"));
    QVERIFY(store.save(later));
    QVERIFY(store.save(latest));

    // chopped(5) removes ".json" before the counter goes in, e.g. feedback-…-0A1B2C3D-2.json.
    const QString second = base.chopped(5) + QStringLiteral("-2.json");
    const QString third = base.chopped(5) + QStringLiteral("-3.json");
    QCOMPARE(readFile(QDir(folder).filePath(second)), later.toJson());
    QCOMPARE(readFile(QDir(folder).filePath(third)), latest.toJson());
    if (occupant == QLatin1String("dangling link")) {
        QVERIFY(QFileInfo(taken).isSymLink());
        // The link is still there, and its target was never written.
        QVERIFY2(!QFile::exists(linkTarget), "the save wrote through the link");
    } else {
        QCOMPARE(readFile(taken), occupantBytes);
    }
    // The occupant and the two new files make three; System is included so the dangling link is
    // counted.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

void tst_FeedbackStore::failurePrintsOneLineAndLeavesNoFile_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::newRow("a file where the feedback folder belongs") << Failure::feedbackFolderIsAFile;
    QTest::newRow("no documents folder") << Failure::noDocumentsFolder;
    QTest::newRow("the write is cut short") << Failure::writeCutShort;
}

// Each row breaks the save in one way, then checks the result: false, exactly one line naming the
// file and a reason, and the documents tree and working directory as they were.
void tst_FeedbackStore::failurePrintsOneLineAndLeavesNoFile()
{
    QFETCH(Failure, failure);

    TempDir documents;
    TempDir scratch;
    QString documentsFolder = documents.path();
    QString message = QStringLiteral("m");
    if (failure == Failure::feedbackFolderIsAFile) {
        QVERIFY(QDir().mkpath(documents.file(QStringLiteral("Wendlark"))));
        QFile blocker(feedbackFolder(documents));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("in the way");
    } else if (failure == Failure::noDocumentsFolder) {
        // An empty documents path must not make the store fall back to a relative path; that is
        // checked below through the working directory.
        documentsFolder.clear();
    } else {
        // 64 KiB of message is far beyond the 4096-byte limit set below, so the write stops
        // partway.
        message = QString(64 * 1024, QLatin1Char('x'));
    }
    const QStringList filesBefore = filesUnder(documents.path());
    const QDir workingDir = QDir::current();
    // Recorded first, so a Wendlark folder that already existed here is not blamed on the save.
    const bool hadWendlarkHere = workingDir.exists(QStringLiteral("Wendlark"));

    const FeedbackEntry entry(knownId, QStringLiteral("n"), QString(), message,
                              utc(2024, 3, 5, 14, 7, 9), QStringLiteral("1.0.0"));
    bool saved = true;
    QByteArray printed;
    {
        std::optional<FileSizeLimit> limit;
        // The limit also covers the capture file opened after it, but a single short line stays
        // far below 4096 bytes.
        if (failure == Failure::writeCutShort)
            limit.emplace(4096);
        StdoutCapture capture(scratch.file(QStringLiteral("stdout")));
        saved = FeedbackStore(documentsFolder).save(entry);
        // finish() runs while the limit still holds; the guard is destroyed after the capture, in
        // reverse declaration order.
        printed = capture.finish();
    }

    QVERIFY(!saved);
    const QByteArray prefix = "FeedbackStore: failed to write "
                            + FeedbackStore::fileNameFor(entry).toUtf8() + ": ";
    QVERIFY2(printed.startsWith(prefix), printed.constData());
    // Something must follow the ": ", besides the closing line break.
    QVERIFY2(printed.size() > prefix.size() + 1, "no reason given");
    QVERIFY2(printed.endsWith('\n') && printed.count('\n') == 1, printed.constData());

    // Identical before and after, so no partial or temporary file survived the failure.
    QCOMPARE(filesUnder(documents.path()), filesBefore);
    QCOMPARE(workingDir.exists(QStringLiteral("Wendlark")), hadWendlarkHere);
    if (failure == Failure::feedbackFolderIsAFile)
        QCOMPARE(readFile(feedbackFolder(documents)), QByteArray("in the way"));
}

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_FeedbackStore)
#include "tst_FeedbackStore.moc"
