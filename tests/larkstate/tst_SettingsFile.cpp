#include "services/SettingsFile.h"
#include "StateFixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>

using namespace wendlark;
using namespace wendlark::test;

// The settings file on disk as the application opens it, with the central state writing to it:
// who may read it, and that nothing stored in it is lost to a rewrite.
class tst_SettingsFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileIsPrivateFromItsCreation_data();
    void fileIsPrivateFromItsCreation();
    void unparsableFileIsCopiedAsideWhole_data();
    void unparsableFileIsCopiedAsideWhole();
    void everyUnparsableFileKeepsItsCopy();
    void unloadableValueKeepsItsRawText_data();
    void unloadableValueKeepsItsRawText();

private:
    mode_t m_umask = 0;
};

namespace {

// -1 when there is nothing at `path`.
int modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes, int mode = 0644)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// What a reader finds in the file once everything is written.
std::unique_ptr<QSettings> reread(StateFixture &f)
{
    const QString path = f.settings->fileName();
    f.settings->sync();
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace

void tst_SettingsFile::init()
{
    // Files are made private by the application itself, not by a careful umask of the tests.
    m_umask = ::umask(022);
}

void tst_SettingsFile::cleanup()
{
    ::umask(m_umask);
}

void tst_SettingsFile::fileIsPrivateFromItsCreation_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("existing"); // empty: no file yet
    QTest::newRow("first start") << "config/Wendlark/Wendlark.ini" << QByteArray();
    QTest::newRow("left readable by others")
        << "Wendlark.ini" << QByteArray("[General]\nWendlark.Notes=my notes\n");
}

void tst_SettingsFile::fileIsPrivateFromItsCreation()
{
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, existing);
    StateFixture f;
    const QString path = f.dir.file(relativePath);
    if (!existing.isEmpty())
        QVERIFY(writeFile(path, existing, 0644));

    f.settings = SettingsFile::open(path);
    // Before QSettings has written anything: its save keeps the mode of the file it replaces.
    QCOMPARE(modeOf(path), 0600);
    auto state = f.make();
    state->saveSettings();
    const auto stored = reread(f);
    QVERIFY(stored->contains(QStringLiteral("Wendlark.Settings")));
    QCOMPARE(modeOf(path), 0600);
    if (existing.isEmpty())
        QCOMPARE(modeOf(f.dir.file(QStringLiteral("config/Wendlark"))), 0700);
    else
        QCOMPARE(stored->value(QStringLiteral("Wendlark.Notes")).toString(), QStringLiteral("my notes"));
}

void tst_SettingsFile::unparsableFileIsCopiedAsideWhole_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator generator(8);
    for (char &byte : random)
        byte = char(generator.bounded(256));
    QTest::newRow("random bytes") << random;
    QTest::newRow("words, no keys") << QByteArray("my notes from today\nbuy milk\n");
    // Read in part: what follows the broken line would be lost to the next save.
    QTest::newRow("section never closed")
        << QByteArray("[General]\nWendlark.Notes=kept\n[Wendlark\nWendlark.NotesList=lost\n");
}

void tst_SettingsFile::unparsableFileIsCopiedAsideWhole()
{
    QFETCH(QByteArray, garbage);
    StateFixture f;
    const QString path = f.dir.file(QStringLiteral("Wendlark.ini"));
    QVERIFY(writeFile(path, garbage));

    f.settings = SettingsFile::open(path);
    auto state = f.make();
    state->saveSettings();
    const auto stored = reread(f);

    const QString copy = path + QStringLiteral(".unreadable");
    QCOMPARE(contents(copy), garbage);
    QCOMPARE(modeOf(copy), 0600);
    // The file itself is rewritten readable.
    QCOMPARE(stored->status(), QSettings::NoError);
    QVERIFY(stored->contains(QStringLiteral("Wendlark.Settings")));
}

void tst_SettingsFile::everyUnparsableFileKeepsItsCopy()
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Wendlark.ini"));
    const QString copy = path + QStringLiteral(".unreadable");
    const QByteArray first = "[first\n";
    const QByteArray second = "[second\n";
    for (const QByteArray &garbage : {first, first, second}) {
        QVERIFY(writeFile(path, garbage));
        SettingsFile::open(path);
    }
    // The same file met twice is copied once; another one gets a copy of its own.
    QCOMPARE(contents(copy), first);
    QCOMPARE(contents(copy + QStringLiteral(".2")), second);
    QCOMPARE(modeOf(copy + QStringLiteral(".3")), -1);
}

void tst_SettingsFile::unloadableValueKeepsItsRawText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("throughStore"); // else the state gets a QSettings of its own
    const QString badType = QStringLiteral(R"(@Variant(\xff\xff\xff\xff))");
    const QString notData = QStringLiteral("@Variant(my notes)");
    QTest::newRow("settings record") << "Wendlark.Settings" << badType << true;
    QTest::newRow("notes") << "Wendlark.NotesList" << notData << true;
    QTest::newRow("tab snapshots") << "Wendlark.sessionSnapshots" << badType << true;
    QTest::newRow("a key nobody reads") << "Wendlark.someday" << notData << true;
    // The state itself keeps aside what it reads, however its store was opened.
    QTest::newRow("settings record, plain store") << "Wendlark.Settings" << badType << false;
    QTest::newRow("notes, plain store") << "Wendlark.NotesList" << notData << false;
}

void tst_SettingsFile::unloadableValueKeepsItsRawText()
{
    QFETCH(QString, key);
    QFETCH(QString, raw);
    QFETCH(bool, throughStore);
    StateFixture f;
    const QString path = f.dir.file(QStringLiteral("Wendlark.ini"));
    QVERIFY(writeFile(path, "[General]\n" + key.toUtf8() + '=' + raw.toUtf8()
                                + "\nWendlark.Notes=my notes\n"));
    {
        const QSettings plain(path, QSettings::IniFormat);
        QVERIFY(plain.contains(key));
        QVERIFY(!plain.value(key).isValid());
    }
    f.settings = throughStore ? SettingsFile::open(path)
                              : std::make_unique<QSettings>(path, QSettings::IniFormat);

    auto state = f.make();
    state->saveSettings();
    state->tabs().saveSessionSnapshots();
    const auto stored = reread(f);
    QVERIFY2(!contents(path).contains("@Invalid()"), contents(path).constData());
    QCOMPARE(stored->value(key + QStringLiteral(".unreadable")).toString(), raw);
    QCOMPARE(stored->value(QStringLiteral("Wendlark.Notes")).toString(), QStringLiteral("my notes"));
}

QTEST_MAIN(tst_SettingsFile)
#include "tst_SettingsFile.moc"
