// The native Wayland panel with our layer-shell plugin on a headless sway and a headless KWin,
// each with two outputs side by side: "Open On" naming an output by the compositor's own name for
// it opens the panel there, where it takes the keys, and closed, the pill is back on the dock's
// output; a name that no output has any more, and "Monitor with Pointer" before the pointer or the
// keyboard entered any window of ours, open it on the dock's output, whichever that is; once the
// pointer entered the launch splash on the other output, "Monitor with Pointer" opens it there.
// Where the surfaces land is read from the compositor's own screenshots (grim on sway, KWin's
// screenshot interface) against one taken before the application started. Keys and pointer moves
// come from the tests' own virtual devices.

#include "ImageColors.h"
#include "KWinSession.h"
#include "LayerShellApp.h"
#include "OwnProcess.h"
#include "SwayServer.h"
#include "TestDirs.h"

#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int outputWidth = 1280;
constexpr int outputHeight = 800;
// Less than this many pixels changed on an output: nothing of ours is there (a cursor, at most).
constexpr int nothingBelow = 200;
// The pill is a narrow strip; the open panel covers far more than it ever does.
constexpr int panelAtLeast = 40000;
// The open panel's frame, stored: a 600x400 frame flush with its output's left edge, 200 up from
// the bottom (the settings' screen space counts upwards from the first output's bottom).
constexpr int panelWidth = 600;
constexpr int panelHeight = 400;

// What stands for an output in the table: the first, the second, or a name no output has.
const QString firstOutput = u"first"_s;
const QString secondOutput = u"second"_s;
const QString goneOutput = u"GONE-9"_s;

struct Output {
    QString name;
    QRect rect;
};

// As root the application, its daemon and their files are the compositor's user's (nobody):
// both compositors run as that user.
bool giveToUser(const QString &path)
{
    if (!KWinSession::giveToKWinUser(path))
        return false;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!KWinSession::giveToKWinUser(it.next()))
            return false;
    }
    return true;
}

} // namespace

class tst_LayerShellOutputs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_home = m_dir.file(u"home"_s);
        QVERIFY(LayerShellApp::makeHome(m_dir.path(), m_home, giveToUser));
        // The test's daemon, as the application's user, serves every run: one the application
        // started would outlive the test.
        QVERIFY(LayerShellApp::startDaemon(m_daemon, socketPath(), KWinSession::asKWinUser));
    }

    void cleanup() { stopDesktop(); }

    void cleanupTestCase() { endProcess(m_daemon); }

    void thePanelOpensOnItsOutputAndThePillGoesBack_data()
    {
        QTest::addColumn<QString>("compositor");
        QTest::addColumn<QString>("openOn");
        QTest::addColumn<int>("dockOutput");
        QTest::addColumn<int>("opensOn");
        for (const QString &compositor : {u"sway"_s, u"kwin"_s}) {
            const QByteArray name = compositor.toUtf8();
            QTest::newRow(name + ": chosen, the second") << compositor << secondOutput << 0 << 1;
            QTest::newRow(name + ": chosen, the first, docked on the second")
                << compositor << firstOutput << 1 << 0;
            QTest::newRow(name + ": chosen output gone: the dock's")
                << compositor << goneOutput << 1 << 1;
            QTest::newRow(name + ": pointer's monitor, nothing entered: the dock's")
                << compositor << QString() << 1 << 1;
        }
    }

    void thePanelOpensOnItsOutputAndThePillGoesBack()
    {
        QFETCH(QString, compositor);
        QFETCH(QString, openOn);
        QFETCH(int, dockOutput);
        QFETCH(int, opensOn);
        if (compositor == "kwin"_L1 && KWinSession::installedKWin().isEmpty())
            QSKIP("kwin_wayland is not installed");
        startDesktop(compositor);
        if (QTest::currentTestFailed())
            return;
        const QString chosen = openOn == firstOutput  ? m_outputs.at(0).name
                             : openOn == secondOutput ? m_outputs.at(1).name
                                                      : openOn;
        startApp(chosen, dockOutput);
        if (QTest::currentTestFailed())
            return;
        const QString tag = QString::fromUtf8(QTest::currentDataTag())
                                .replace(QRegularExpression(u"[^a-z0-9]+"_s), u"-"_s);

        QVERIFY2(QTest::qWaitFor([&] { return pillOn(dockOutput); }, 2 * waitMs), qPrintable(landing()));
        QVERIFY(toggle());
        const bool opened = QTest::qWaitFor([&] { return panelOn(opensOn); }, waitMs);
        screenshot().save(artifactPath(u"outputs-%1.png"_s.arg(tag)));
        QVERIFY2(opened, qPrintable(landing()));
        // The surface made on that output takes the keys.
        typeIntoShell(tag);

        QVERIFY2(closesToPillOn(dockOutput), qPrintable(landing()));
    }

    // The launch splash shows on the first output; the pointer that enters it there is the last
    // the compositor reported to us, so with "Monitor with Pointer" the panel opens on the first
    // output, not on the dock's second.
    void thePanelOpensWhereThePointerLastEnteredAWindowOfOurs_data()
    {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("sway") << u"sway"_s;
        QTest::newRow("kwin") << u"kwin"_s;
    }

    void thePanelOpensWhereThePointerLastEnteredAWindowOfOurs()
    {
        QFETCH(QString, compositor);
        // Where the splash's card shows, in the middle of the first output.
        const QPoint middle(outputWidth / 2, outputHeight / 2);
        if (compositor == "kwin"_L1 && KWinSession::installedKWin().isEmpty())
            QSKIP("kwin_wayland is not installed");
        startDesktop(compositor, middle);
        if (QTest::currentTestFailed())
            return;
        // The splash lasts longest with motion: the pointer has time to move in it.
        startApp(QString(), 1, false);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
            const QImage shot = screenshot();
            return !shot.isNull() && changedPixels(shot, m_before, m_outputs.at(0).rect) >= panelAtLeast;
                     },
                     waitMs),
                 qPrintable(landing()));
        // A move within the splash: the compositor reports the pointer entering it.
        QVERIFY(pointerTo(middle + QPoint(1, 1)));
        QVERIFY(pointerTo(middle));
        QVERIFY2(QTest::qWaitFor([&] { return pillOn(1); }, 2 * waitMs), qPrintable(landing()));

        QVERIFY(toggle());
        const bool opened = QTest::qWaitFor([&] { return panelOn(0); }, waitMs);
        screenshot().save(artifactPath(u"outputs-entered-%1.png"_s.arg(compositor)));
        QVERIFY2(opened, qPrintable(landing()));
        typeIntoShell(u"entered-"_s + compositor);
        QVERIFY2(closesToPillOn(1), qPrintable(landing()));
    }

private:
    QString socketPath() const { return m_home + u"/d.sock"_s; }
    QString runFolder() const { return m_home + u"/run-"_s + QString::number(m_runs); }

    // Nothing of ours ever goes to the second output's far corner.
    void startDesktop(const QString &compositor,
                      QPoint pointer = QPoint(2 * outputWidth - 10, outputHeight - 10))
    {
        m_kwin.reset();
        m_sway.reset();
        ++m_runs;
        QProcessEnvironment env;
        if (compositor == "kwin"_L1) {
            m_kwin = std::make_unique<KWinSession>();
            m_kwin->setOutputCount(2);
            QVERIFY2(m_kwin->start(), qPrintable(m_kwin->errorString()));
            env = m_kwin->clientEnvironment(QProcessEnvironment::systemEnvironment());
        } else {
            m_sway = std::make_unique<SwayServer>();
            QVERIFY2(m_sway->start(), qPrintable(m_sway->errorString()));
            QVERIFY(m_sway->swaymsg({u"create_output"_s}).has_value());
            QVERIFY(m_sway
                        ->swaymsg({u"output HEADLESS-2 resolution %1x%2 position %1 0"_s.arg(outputWidth)
                                       .arg(outputHeight)})
                        .has_value());
            env = m_sway->clientEnvironment(QProcessEnvironment::systemEnvironment());
        }
        QVERIFY(QTest::qWaitFor([&] { return (m_outputs = outputs()).size() == 2; }, waitMs));

        // As KWin's user: KWin offers its fake input only to a program it can read.
        m_input = std::make_unique<QProcess>();
        QVERIFY(LayerShellApp::startInput(*m_input,
                                          KWinSession::asKWinUser({QStringLiteral(INPUT_PATH)}), env));
        // The pointer rests there, and shows the same in every screenshot from here on.
        QVERIFY(pointerTo(pointer));
        // Nothing of ours on either output yet: what each shows without us.
        QVERIFY(QTest::qWaitFor([&] { return !(m_before = screenshot()).isNull(); }, waitMs));
        QCOMPARE(m_before.size(), QSize(2 * outputWidth, outputHeight));
    }

    void stopDesktop()
    {
        endProcess(m_app);
        if (m_runs > 0) {
            // Kept beside the screenshots, for a failure's reader.
            const QString log = artifactPath(u"outputs-app-%1.log"_s.arg(m_runs));
            QFile::remove(log);
            QFile::copy(m_home + u"/app.log"_s, log);
        }
        if (m_input)
            endByClosingInput(*m_input);
        m_input.reset();
        m_kwin.reset();
        m_sway.reset();
    }

    // The compositor's outputs, left to right, as it names and places them.
    QList<Output> outputs() const
    {
        QList<Output> found;
        if (m_sway) {
            const std::optional<QByteArray> answer = m_sway->swaymsg({u"-t"_s, u"get_outputs"_s});
            const QJsonArray list = QJsonDocument::fromJson(answer.value_or(QByteArray())).array();
            for (const QJsonValue &value : list) {
                const QJsonObject output = value.toObject();
                const QJsonObject rect = output.value(u"rect"_s).toObject();
                found.append({output.value(u"name"_s).toString(),
                              QRect(rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(),
                                    rect.value(u"width"_s).toInt(), rect.value(u"height"_s).toInt())});
            }
        } else if (m_kwin) {
            // KWin's own account of itself lists each output's name and geometry.
            const QDBusMessage ask = QDBusMessage::createMethodCall(
                u"org.kde.KWin"_s, u"/KWin"_s, u"org.kde.KWin"_s, u"supportInformation"_s);
            const QDBusMessage reply = m_kwin->bus().call(ask, QDBus::Block, waitMs);
            const QString text = reply.arguments().value(0).toString();
            static const QRegularExpression screen(
                u"Screen \\d+:\\n-+\\nName: (\\S+)\\n(?:.*\\n)*?Geometry: (-?\\d+),(-?\\d+),(\\d+)x(\\d+)"_s);
            for (auto it = screen.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                found.append({m.captured(1), QRect(m.captured(2).toInt(), m.captured(3).toInt(),
                                                   m.captured(4).toInt(), m.captured(5).toInt())});
            }
        }
        std::sort(found.begin(), found.end(),
                  [](const Output &a, const Output &b) { return a.rect.x() < b.rect.x(); });
        return found;
    }

    QImage screenshot() const
    {
        if (m_sway)
            return m_sway->screenshot();
        return m_kwin ? m_kwin->screenshot() : QImage();
    }

    // The pixels of ours on each output now, for a failure's message.
    QString landing() const
    {
        const QImage shot = screenshot();
        QStringList counts;
        for (const Output &output : m_outputs)
            counts.append(u"%1: %2"_s.arg(output.name).arg(changedPixels(shot, m_before, output.rect)));
        return u"changed pixels "_s + counts.join(u", "_s);
    }

    // Only the pill shows, on that output.
    bool pillOn(int output) const
    {
        const QImage shot = screenshot();
        if (shot.isNull())
            return false;
        const int there = changedPixels(shot, m_before, m_outputs.at(output).rect);
        const int other = changedPixels(shot, m_before, m_outputs.at(1 - output).rect);
        return there >= nothingBelow && there < panelAtLeast && other < nothingBelow;
    }

    // The open panel shows on that output, and nothing of ours on the other.
    bool panelOn(int output) const
    {
        const QImage shot = screenshot();
        if (shot.isNull())
            return false;
        return changedPixels(shot, m_before, m_outputs.at(output).rect) >= panelAtLeast
            && changedPixels(shot, m_before, m_outputs.at(1 - output).rect) < nothingBelow;
    }

    // A settings folder of this run's own: "Open On" set to `openOn` and the panel docked on the
    // left edge of output `dockOutput`.
    void writeSettings(const QString &openOn, int dockOutput)
    {
        const QString folder = runFolder() + u"/settings"_s;
        QVERIFY(QDir().mkpath(folder + u"/Wendlark"_s));
        {
            QSettings settings(folder + u"/Wendlark/Wendlark.ini"_s, QSettings::IniFormat);
            settings.setValue(u"Wendlark.openOnScreen"_s, openOn);
            const QJsonObject record{
                {u"panelPosition"_s, QJsonArray{m_outputs.at(dockOutput).rect.x(), 200}},
                {u"expandedSize"_s, QJsonArray{panelWidth, panelHeight}},
                {u"dockedEdge"_s, u"left"_s},
                {u"pillEdgeOffset"_s, 300}};
            settings.setValue(u"Wendlark.Settings"_s,
                              QJsonDocument(record).toJson(QJsonDocument::Compact));
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QVERIFY(giveToUser(runFolder()));
        QVERIFY(::chmod(QFile::encodeName(runFolder()).constData(), 0700) == 0);
    }

    QProcessEnvironment appEnvironment() const
    {
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        QProcessEnvironment env = LayerShellApp::layerShellEnvironment(
            m_kwin ? m_kwin->clientEnvironment(system) : m_sway->clientEnvironment(system), m_home,
            runFolder(), socketPath());
        if (m_kwin)
            env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
        else
            env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        return env;
    }

    // The panel takes the keys: a line typed runs in its shell (which may still be starting, so
    // the line is typed again until its file appears).
    void typeIntoShell(const QString &name)
    {
        QVERIFY2(
            LayerShellApp::typeUntilWritten(*m_input, m_home + u"/typed-"_s + name, u"on-its-output"_s),
            qPrintable(fileText(m_home + u"/app.log"_s)));
    }

    void startApp(const QString &openOn, int dockOutput, bool reduceMotion = true)
    {
        writeSettings(openOn, dockOutput);
        QProcessEnvironment env = appEnvironment();
        if (!reduceMotion)
            env.remove(u"WENDLARK_REDUCE_MOTION"_s);
        QVERIFY(LayerShellApp::start(m_app, KWinSession::asKWinUser({QStringLiteral(APP_PATH)}), env,
                                     m_home + u"/app.log"_s));
    }

    bool toggle()
    {
        return LayerShellApp::run(KWinSession::asKWinUser({QStringLiteral(APP_PATH), u"--toggle"_s}),
                                  appEnvironment());
    }

    // Closed by a toggle, the pill back on `output`. A toggle that finds the panel without the
    // keyboard (the compositor may move it while the surface turns from exclusive to on demand)
    // gives it the keyboard, as the hot key does, and a second one closes it.
    bool closesToPillOn(int output)
    {
        for (int press = 0; press < 2; ++press) {
            if (!toggle())
                return false;
            if (QTest::qWaitFor([&] { return pillOn(output); }, waitMs) || pillOnRepainted(output))
                return true;
        }
        return false;
    }

    // On a loaded machine sway 1.7 can leave the closed panel's last picture on the screen above
    // the pill: the damage it takes when the surface shrinks misses part of the area the surface
    // left. The outputs switched off and on are drawn whole, from what sway really holds.
    bool pillOnRepainted(int output)
    {
        if (!m_sway || !m_sway->swaymsg({u"output"_s, u"*"_s, u"dpms"_s, u"off"_s})
            || !m_sway->swaymsg({u"output"_s, u"*"_s, u"dpms"_s, u"on"_s}))
            return false;
        return QTest::qWaitFor([&] { return pillOn(output); }, waitMs);
    }

    bool pointerTo(QPoint p)
    {
        return LayerShellApp::pointer(*m_input, u"move"_s, p, QSize(2 * outputWidth, outputHeight));
    }

    TempDir m_dir;
    QString m_home;
    QProcess m_daemon;
    int m_runs = 0;
    std::unique_ptr<SwayServer> m_sway;
    std::unique_ptr<KWinSession> m_kwin;
    std::unique_ptr<QProcess> m_input;
    QProcess m_app;
    QList<Output> m_outputs;
    QImage m_before;
};

QTEST_GUILESS_MAIN(tst_LayerShellOutputs)
#include "tst_LayerShellOutputs.moc"
