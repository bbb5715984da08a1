/*
 * Writes the desktop terminal's colour tables for the dark and light appearances to a JSON file,
 * as CSS rgb() strings. It then runs a Node script against the phone page and passes only when the
 * script's output reports a match for both appearances. The test skips when Node is absent or when
 * the script reports its own skip.
 */
#include "models/TerminalPalette.h"
#include "NodeScript.h"
#include "TestDirs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

// The phone's page draws each of the 256 palette colours, and the default text and background,
// as the desktop's terminal does in either appearance (page_palette.cjs reads them in Chromium).
class tst_MobilePagePalette : public QObject {
    Q_OBJECT

private slots:
    void pageColoursAreTheDesktops();
};

namespace {

QString css(TerminalRgb c)
{
    // Formats with no spaces, so red 255, green 0, blue 0 gives "rgb(255,0,0)", the form every
    // entry in the JSON takes.
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red).arg(c.green).arg(c.blue);
}

QJsonObject tableOf(Appearance appearance)
{
    const TerminalColorTable table = TerminalPalette::forAppearance(appearance).colorTable();
    QJsonArray colours;
    // Index i lands at position i of the array, so the script can pair entries by position from 0
    // to 255.
    for (int i = 0; i < 256; ++i)
        colours.append(css(table.indexed(i)));
    return {{QStringLiteral("table"), colours},
            {QStringLiteral("foreground"), css(table.foreground())},
            {QStringLiteral("background"), css(table.background())}};
}

} // namespace

void tst_MobilePagePalette::pageColoursAreTheDesktops()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    TempDir dir;
    const QString file = dir.file(QStringLiteral("palette.json"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("dark"), tableOf(Appearance::dark)},
                                        {QStringLiteral("light"), tableOf(Appearance::light)}})
                  .toJson());
    out.close();

    NodeScript browser;
    QVERIFY(browser.start(QStringLiteral(PAGE_PALETTE_SCRIPT),
                          {QStringLiteral(MOBILE_PAGE_FILE), NodeScript::modulesDir(), file}));
    QVERIFY(browser.waitForEnd(90000));
    const QString text = browser.output();
    // Checked before succeeded() so that a script skip, whose trimmed output becomes the reason,
    // is not reported as a failure.
    if (browser.skipped())
        QSKIP(qPrintable(text.trimmed()));
    QVERIFY2(browser.succeeded(), qPrintable(text));
    // Both lines are required, each with its trailing newline, so a pass in one appearance alone
    // still fails.
    QVERIFY2(text.contains(u"same as the desktop in dark\n")
                 && text.contains(u"same as the desktop in light\n"),
             qPrintable(text));
}

QTEST_MAIN(tst_MobilePagePalette)
#include "tst_MobilePagePalette.moc"
