// Launch at login through an XDG autostart entry, in a temporary folder.

#include "platform/LoginItem.h"
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace wendlark;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class tst_LoginItem : public QObject {
    Q_OBJECT

private slots:
    void enableWritesAndDisableRemovesTheEntry()
    {
        test::TempDir dir;
        const QString folder = dir.file(QStringLiteral("config/autostart")); // not there yet
        LoginItem item(folder, QStringLiteral("/opt/Wendlark Apps/wendlark"));
        QVERIFY(!item.isEnabled());

        item.setEnabled(true);
        QVERIFY(item.isEnabled());
        QCOMPARE(item.filePath(), folder + QStringLiteral("/wendlark.desktop"));
        const QByteArray entry = readAll(item.filePath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nExec=\"/opt/Wendlark Apps/wendlark\"\n"));

        item.setEnabled(false);
        QVERIFY(!QFile::exists(item.filePath()));
        QVERIFY(!item.isEnabled());
        item.setEnabled(false); // already off: nothing to do, nothing fails
        QVERIFY(!item.isEnabled());
    }

    void startsThisApplicationByDefault()
    {
        test::TempDir dir;
        LoginItem item(dir.path());
        item.setEnabled(true);
        const QString path = QCoreApplication::applicationFilePath();
        QVERIFY(QDir::isAbsolutePath(path));
        QVERIFY(readAll(item.filePath()).contains("\nExec=" + LoginItem::execValue(path).toUtf8()));
    }

    void aFolderThatCannotBeMadeLeavesItOff()
    {
        test::TempDir dir;
        QVERIFY(writeFile(dir.file(QStringLiteral("file")), "not a folder"));
        LoginItem item(dir.file(QStringLiteral("file/autostart")), QStringLiteral("/usr/bin/w"));
        item.setEnabled(true);
        QVERIFY(!item.isEnabled());
    }

    void readsTheEntryAsTheDesktopDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("plain entry")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=w\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=w\nHidden=true\n") << false;
        QTest::newRow("switched off in the desktop's settings")
            << QByteArray("[Desktop Entry]\nExec=w\nX-GNOME-Autostart-enabled = false\n") << false;
        QTest::newRow("Hidden in another group")
            << QByteArray("[Desktop Entry]\nExec=w\n[Desktop Action x]\nHidden=true\n") << true;
        QTest::newRow("no desktop entry group") << QByteArray("Exec=w\n") << false;
    }

    void readsTheEntryAsTheDesktopDoes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, enabled);
        test::TempDir dir;
        LoginItem item(dir.path(), QStringLiteral("/usr/bin/w"));
        QVERIFY(writeFile(item.filePath(), text));
        QCOMPARE(item.isEnabled(), enabled);
    }

    void execValue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << "/usr/bin/wendlark"
                               << "/usr/bin/wendlark";
        QTest::newRow("space") << "/opt/my apps/w"
                               << "\"/opt/my apps/w\"";
        QTest::newRow("single quote") << "/opt/it's/w"
                                      << "\"/opt/it's/w\"";
        // Quoting escapes $ with a backslash, and the file escapes that backslash again.
        QTest::newRow("dollar") << "/opt/a$b/w"
                                << "\"/opt/a\\\\$b/w\"";
        QTest::newRow("backslash") << "/opt/a\\b/w"
                                   << "\"/opt/a\\\\\\\\b/w\"";
        QTest::newRow("double quote") << "/opt/a\"b/w"
                                      << "\"/opt/a\\\\\"b/w\"";
        QTest::newRow("percent sign") << "/opt/100%/w"
                                      << "/opt/100%%/w";
    }

    void execValue()
    {
        QFETCH(QString, path);
        QFETCH(QString, value);
        QCOMPARE(LoginItem::execValue(path), value);
    }

    void defaultFolder_data()
    {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("folder");

        const QString home = QDir::homePath();
        QTest::newRow("XDG_CONFIG_HOME set") << QByteArray("/tmp/cfg") << "/tmp/cfg/autostart";
        QTest::newRow("unset") << QByteArray() << home + "/.config/autostart";
        QTest::newRow("relative: ignored") << QByteArray("cfg") << home + "/.config/autostart";
    }

    void defaultFolder()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, folder);
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        const QString actual = LoginItem::defaultFolder();
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(actual, folder);
    }
};

QTEST_GUILESS_MAIN(tst_LoginItem)
#include "tst_LoginItem.moc"
