// The system's monospace family as fontconfig chooses it, the terminal's default font.

#include "platform/SystemMonospaceFont.h"

#include <QFontDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace wendlark;

class tst_SystemMonospaceFont : public QObject {
    Q_OBJECT

private slots:
    void isAnInstalledFixedPitchFamilyAsFontconfigMatchesIt();
};

void tst_SystemMonospaceFont::isAnInstalledFixedPitchFamilyAsFontconfigMatchesIt()
{
    const QString family = systemMonospaceFamily();
    QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family));
    QVERIFY2(QFontDatabase::isFixedPitch(family), qPrintable(family));

    // The same answer as the desktop's own tool for the same name, aliases included.
    const QString fcMatch = QStandardPaths::findExecutable(QStringLiteral("fc-match"));
    if (fcMatch.isEmpty())
        return;
    QProcess match;
    match.start(fcMatch,
                {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), QStringLiteral("monospace")});
    QVERIFY(match.waitForFinished());
    QCOMPARE(match.exitCode(), 0);
    QCOMPARE(family, QString::fromUtf8(match.readAllStandardOutput()));
}

QTEST_MAIN(tst_SystemMonospaceFont)
#include "tst_SystemMonospaceFont.moc"
