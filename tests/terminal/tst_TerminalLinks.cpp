// The links programs put on their text (OSC 8), clicked with Ctrl and hovered in a real view
// (offscreen): web and mail addresses open; a file address opens only for a file of this machine
// that, percent-decoded and with its symbolic links resolved, is neither a program, a folder nor
// a launcher (".desktop" in any letter case); and hovering shows what would open before anyone
// clicks. The files are real, in a folder of the test's own.

#include "base/FileAddress.h"
#include "terminal/TerminalEngine.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cmath>

using namespace wendlark;

namespace {

// Every scheme the rows use is routed to m_opener, so any open request, including one for a scheme
// the view should refuse (ssh, javascript, data), is recorded here and never reaches the desktop.
const QList<QByteArray> kSchemes = {"http", "https", "mailto", "file", "ssh", "javascript", "data"};

// Receives the links the desktop is asked to open.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by QDesktopServices with the address it was asked to open; addresses are appended in
    // the order the requests arrive.
    void open(const QUrl &url) { opened.append(url); }
};

QByteArray linkedText(const QByteArray &uri, const QByteArray &text)
{
    return "\x1b]8;;" + uri + "\x1b\\" + text + "\x1b]8;;\x1b\\";
}

} // namespace

class tst_TerminalLinks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ctrlClickOpensOnlyWhatIsSafeAndHoverShowsIt_data();
    void ctrlClickOpensOnlyWhatIsSafeAndHoverShowsIt();

private:
    QTemporaryDir m_temp;
    // The folder's own path, its symbolic links resolved.
    QString m_dir;
    // Registered as the handler for every scheme in initTestCase and shared by all rows, so each
    // row clears its list before clicking.
    LinkOpener m_opener;
};

void tst_TerminalLinks::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // Resolving the folder's own symbolic links lets the expected local paths match a target whose
    // links the view has resolved.
    m_dir = QFileInfo(m_temp.path()).canonicalFilePath();
    const auto make = [&](const QString &name, QFile::Permissions permissions) {
        QFile file(m_dir + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho ran\n");
        file.close();
        QVERIFY(file.setPermissions(permissions));
    };
    // None of these bits is an execute bit, so only tool.sh (owner) and others-may-run (others)
    // can be run.
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    make(QStringLiteral("plain.txt"), readable);
    make(QStringLiteral("naïve file.txt"), readable);
    make(QStringLiteral("run me.desktop"), readable);
    make(QStringLiteral("Launcher.DeskTop"), readable);
    make(QStringLiteral("tool.sh"), readable | QFile::ExeOwner);
    make(QStringLiteral("others-may-run"), readable | QFile::ExeOther);
    QVERIFY(QDir(m_dir).mkdir(QStringLiteral("folder")));
    // The links cover each case: one to a program, one to a launcher under a harmless name, one
    // with a launcher's name pointing at a plain file, one to a plain file and one to a folder.
    QVERIFY(QFile::link(m_dir + QStringLiteral("/tool.sh"), m_dir + QStringLiteral("/to-tool")));
    QVERIFY(QFile::link(m_dir + QStringLiteral("/run me.desktop"),
                        m_dir + QStringLiteral("/to-launcher.txt")));
    QVERIFY(QFile::link(m_dir + QStringLiteral("/plain.txt"), m_dir + QStringLiteral("/looks.desktop")));
    QVERIFY(QFile::link(m_dir + QStringLiteral("/plain.txt"), m_dir + QStringLiteral("/to-plain")));
    QVERIFY(QFile::link(m_dir + QStringLiteral("/folder"), m_dir + QStringLiteral("/to-folder")));
    for (const QByteArray &scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_opener, "open");
}

void tst_TerminalLinks::cleanupTestCase()
{
    // Undoes the registrations made in initTestCase.
    for (const QByteArray &scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void tst_TerminalLinks::ctrlClickOpensOnlyWhatIsSafeAndHoverShowsIt_data()
{
    // "DIR" stands for the test's folder, "HOST" for this machine's name. `opens` is what a
    // Ctrl+click opens: an address, or a file of the folder by its name; empty for nothing.
    QTest::addColumn<QByteArray>("uri");
    // An `opens` value containing ':' is read as an address; any other non-empty value is a file
    // name inside the folder.
    QTest::addColumn<QString>("opens");

    QTest::newRow("https") << QByteArray("https://example.org/a?b=c") << "https://example.org/a?b=c";
    // QUrl lowercases the scheme, so the expected address is the lowercase form.
    QTest::newRow("http, capital scheme") << QByteArray("HTTP://example.org/") << "http://example.org/";
    QTest::newRow("mailto") << QByteArray("mailto:someone@example.org") << "mailto:someone@example.org";
    QTest::newRow("ssh") << QByteArray("ssh://example.org/") << "";
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << "";
    QTest::newRow("data") << QByteArray("data:text/html,<b>x</b>") << "";

    QTest::newRow("file, no host") << QByteArray("file:///DIR/plain.txt") << "plain.txt";
    QTest::newRow("file, localhost") << QByteArray("file://LocalHost/DIR/plain.txt") << "plain.txt";
    QTest::newRow("file, this machine") << QByteArray("file://HOST/DIR/plain.txt") << "plain.txt";
    // The path exists locally, but a host other than none, localhost or this machine is refused.
    QTest::newRow("file, another host") << QByteArray("file://evil.example/DIR/plain.txt") << "";
    QTest::newRow("launcher on another host") << QByteArray("file://evil.example/share/x.desktop") << "";
    QTest::newRow("percent-encoded UTF-8 name")
        << QByteArray("file:///DIR/na%C3%AFve%20file.txt") << "naïve file.txt";
    QTest::newRow("percent-encoded launcher") << QByteArray("file:///DIR/run%20me.desktop") << "";
    QTest::newRow("launcher, mixed case") << QByteArray("file:///DIR/Launcher.DeskTop") << "";
    // %2E decodes to '.', so the decoded name still ends in ".desktop".
    QTest::newRow("encoded launcher suffix") << QByteArray("file:///DIR/run%20me%2Edesktop") << "";
    QTest::newRow("executable by its owner") << QByteArray("file:///DIR/tool.sh") << "";
    QTest::newRow("executable by others") << QByteArray("file:///DIR/others-may-run") << "";
    QTest::newRow("folder") << QByteArray("file:///DIR/folder") << "";
    QTest::newRow("folder, slash") << QByteArray("file:///DIR/folder/") << "";
    QTest::newRow("link to a program") << QByteArray("file:///DIR/to-tool") << "";
    QTest::newRow("link to a launcher") << QByteArray("file:///DIR/to-launcher.txt") << "";
    QTest::newRow("link named a launcher") << QByteArray("file:///DIR/looks.desktop") << "";
    QTest::newRow("link to a folder") << QByteArray("file:///DIR/to-folder") << "";
    QTest::newRow("link to a file") << QByteArray("file:///DIR/to-plain") << "plain.txt";
    QTest::newRow("no such file") << QByteArray("file:///DIR/missing.txt") << "";
    // %00 decodes to a NUL byte inside the path.
    QTest::newRow("NUL in the path") << QByteArray("file:///DIR/plain.txt%00.sh") << "";
    // With no slash after "file:", the path is relative.
    QTest::newRow("relative path") << QByteArray("file:plain.txt") << "";
}

void tst_TerminalLinks::ctrlClickOpensOnlyWhatIsSafeAndHoverShowsIt()
{
    QFETCH(QByteArray, uri);
    QFETCH(QString, opens);
    uri.replace("DIR", QUrl::toPercentEncoding(m_dir.mid(1), "/"));
    uri.replace("HOST", FileAddress::machineHostName().toUtf8());
    QUrl expected;
    // When `opens` is empty, expected stays an empty QUrl, which stands for "nothing is opened".
    if (opens.contains(u':'))
        expected = QUrl(opens);
    else if (!opens.isEmpty())
        expected = QUrl::fromLocalFile(m_dir + u'/' + opens);

    TerminalEngine engine(20, 4);
    WendlarkTerminalView view;
    view.attach(&engine);
    // Rounding up makes the view hold the engine's full 20 columns and 4 rows.
    view.resize(int(std::ceil(20 * view.cellWidth())), int(std::ceil(4 * view.cellHeight())));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Gives the centre of a cell on row 0; with a cell width of 8, column 1 maps to x = 12.
    const auto cell = [&](int column) {
        return QPoint(int((column + 0.5) * view.cellWidth()), int(0.5 * view.cellHeight()));
    };
    // "link" fills columns 0 to 3, the space column 4 and "marker" columns 5 to 10, so cell(1) is
    // on the tested link, cell(7) on the marker and cell(15) on blank cells.
    engine.feed(linkedText(uri, "link") + " " + linkedText("https://marker.example/", "marker"));

    // Hovering shows the target, or why nothing opens, before any click.
    QTest::mouseMove(&view, cell(15));
    // The move to the blank cell first means the pointer then enters the link as a new hover.
    QTest::mouseMove(&view, cell(1));
    // The tooltip is asked for directly at cell(1), with its global position, instead of waiting
    // for the hover delay.
    QHelpEvent hover(QEvent::ToolTip, cell(1), view.mapToGlobal(cell(1)));
    QApplication::sendEvent(&view, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString shown = QToolTip::text();
    // Refused links must explain themselves with "Not opened"; otherwise the tooltip must name the
    // local path or the display form of the address, in HTML-escaped form.
    if (expected.isEmpty())
        QVERIFY2(shown.contains(QStringLiteral("Not opened")), qPrintable(shown));
    else
        QVERIFY2(
            shown.contains((expected.isLocalFile() ? expected.toLocalFile() : expected.toDisplayString())
                               .toHtmlEscaped()),
            qPrintable(shown));
    // The pointer shows a hand only over a link that would open.
    QCOMPARE(view.cursor().shape(), expected.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QToolTip::hideText();

    m_opener.opened.clear();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, cell(1));
    // The marker link, clicked after it, shows that the first click was handled.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, cell(7));
    // Clicks are handled in order, so once the marker appears last, the first click has already
    // been handled.
    QTRY_VERIFY(!m_opener.opened.isEmpty()
                && m_opener.opened.last() == QUrl(QStringLiteral("https://marker.example/")));
    m_opener.opened.removeLast();
    // With the marker removed, exactly the expected address must remain, or nothing at all.
    QCOMPARE(m_opener.opened, expected.isEmpty() ? QList<QUrl>{} : QList<QUrl>{expected});
}

QTEST_MAIN(tst_TerminalLinks)
#include "tst_TerminalLinks.moc"
