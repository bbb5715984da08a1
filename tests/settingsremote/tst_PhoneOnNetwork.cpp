// Phone access on the local network as the user decides it, on a real state with temporary
// settings and the remote card offscreen: what listens is read from the system's own tables for
// this process (the state lives here), the switch is clicked as a user clicks it, and a restart
// is a new state on the same settings file whose launch asks for the server.

#include "access/PhoneAccess.h"
#include "ListeningPorts.h"
#include "views/controls/MiddleElidedText.h"
#include "views/controls/QrCodeView.h"
#include "settings/RemoteConnectionCard.h"
#include "settings/SettingsPopoverView.h"
#include "services/SettingsFile.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "views/controls/LarkToggle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

constexpr int cardWidth = SettingsPopoverView::popoverWidth - 2 * SettingsPopoverView::padding;

template<typename T>
T *part(QWidget *card, const char *name)
{
    return card->findChild<T *>(QString::fromLatin1(name));
}

QList<quint16> ownListeningPorts()
{
    return listeningTcpPorts(QCoreApplication::applicationPid());
}

std::unique_ptr<RemoteConnectionCard> shownCard(LarkState &state)
{
    auto card = std::make_unique<RemoteConnectionCard>(state);
    card->setFixedWidth(cardWidth);
    card->show();
    return card;
}

// One start of the application on the settings file at `path`: the state, then the launch's
// request for the phone server, then its card.
struct Start {
    StateFixture f;
    std::unique_ptr<LarkState> state;
    std::unique_ptr<RemoteConnectionCard> card;

    explicit Start(const QString &path)
    {
        f.settings = SettingsFile::open(path);
        state = f.make();
        state->phoneAccess().startRemoteServer();
        card = shownCard(*state);
    }
    ~Start()
    {
        card.reset();
        state->phoneAccess().stopRemoteServer();
        state->preferences().writeNow();
    }
    int port() const { return state->phoneAccess().remotePort(); }
    QLabel *movedNote() const { return part<QLabel>(card.get(), "remoteAddressMoved"); }
};

} // namespace

class tst_PhoneOnNetwork : public QObject {
    Q_OBJECT

private slots:
    void switchDecidesWhetherAnythingListens_data();
    void switchDecidesWhetherAnythingListens();
    void portIsKeptAcrossStartsAndChangesOnlyWhenTaken();
};

void tst_PhoneOnNetwork::switchDecidesWhetherAnythingListens_data()
{
    // What the settings file holds before the start; "token" is one an earlier build made.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("onAtStart");
    QTest::newRow("a new install") << QStringList() << false;
    QTest::newRow("an install from before the switch") << QStringList{"token"} << true;
    QTest::newRow("switched off by its user") << QStringList{"token", "off"} << false;
    QTest::newRow("switched on by its user") << QStringList{"on"} << true;
}

// Off, nothing of the application listens and the card offers no address and no code; the
// switch starts the server at once and stops it at once, advertisement and all.
void tst_PhoneOnNetwork::switchDecidesWhetherAnythingListens()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, onAtStart);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Wendlark.ini"));
    {
        QSettings file(path, QSettings::IniFormat);
        if (stored.contains(u"token"_qs))
            file.setValue(QStringLiteral("Wendlark.remoteToken"),
                          QStringLiteral("ZzDDbUHfX7f79FUbX5lyQg"));
        if (stored.contains(u"off"_qs) || stored.contains(u"on"_qs))
            file.setValue(QStringLiteral("Wendlark.phoneOnNetwork"), stored.contains(u"on"_qs));
    }
    QCOMPARE(ownListeningPorts(), QList<quint16>());
    Start start(path);
    auto *toggle = part<LarkToggle>(start.card.get(), "phoneOnNetworkSwitch");
    auto *address = part<QWidget>(start.card.get(), "remoteAddressSection");
    auto *qr = part<QrCodeView>(start.card.get(), "remoteQrCode");

    for (const bool on : {onAtStart, !onAtStart, onAtStart}) {
        QCOMPARE(toggle->isOn(), on);
        QCOMPARE(start.state->phoneAccess().phoneOnNetwork(), on);
        QCOMPARE(ownListeningPorts(), on ? QList<quint16>{quint16(start.port())} : QList<quint16>());
        QCOMPARE(start.port() > 0, on);
        QCOMPARE(address->isVisible(), on);
        QCOMPARE(qr->isVisible(), on);
        QCOMPARE(part<QWidget>(start.card.get(), "remoteUnavailableSection")->isVisible(), false);
        if (on) {
            QCOMPARE(part<MiddleElidedText>(start.card.get(), "remoteAddress")->text(),
                     *start.state->phoneAccess().remoteServerURL());
        }
        QTest::mouseClick(toggle, Qt::LeftButton);
    }
    // The switch is stored as the user left it; an install's token stays whatever it is set to.
    start.state->preferences().writeNow();
    QCOMPARE(
        QSettings(path, QSettings::IniFormat).value(QStringLiteral("Wendlark.phoneOnNetwork")).toBool(),
        !onAtStart);
    if (stored.contains(u"token"_qs)) {
        QCOMPARE(QSettings(path, QSettings::IniFormat)
                     .value(QStringLiteral("Wendlark.remoteToken"))
                     .toString(),
                 QStringLiteral("ZzDDbUHfX7f79FUbX5lyQg"));
    }
}

// The address a phone bookmarked or scanned keeps working: the port chosen at the first start is
// taken again at every start; only when something else holds it does the server take another,
// and the card says that the address changed and goes back. The next start where it is free
// has the kept port again.
void tst_PhoneOnNetwork::portIsKeptAcrossStartsAndChangesOnlyWhenTaken()
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Wendlark.ini"));
    int first = 0;
    {
        Start start(path);
        QCOMPARE(start.port(), 0);
        start.state->phoneAccess().setPhoneOnNetwork(true);
        first = start.port();
        QVERIFY(first > 0);
        QVERIFY(!start.movedNote()->isVisible());
    }
    for (int restart = 1; restart <= 3; ++restart) {
        Start start(path);
        QCOMPARE(start.port(), first);
        QCOMPARE(ownListeningPorts(), QList<quint16>{quint16(first)});
        QVERIFY(!start.movedNote()->isVisible());
    }

    // Another program holds the port while the application is not running.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(first)));
    int second = 0;
    {
        Start start(path);
        second = start.port();
        QVERIFY(second > 0);
        QVERIFY(second != first);
        QVERIFY(ownListeningPorts().contains(quint16(second)));
        QVERIFY(start.movedNote()->isVisible());
        QVERIFY2(start.movedNote()->text().contains(QString::number(first)),
                 qPrintable(start.movedNote()->text()));
        QVERIFY2(start.movedNote()->text().contains(QStringLiteral("goes back to port %1").arg(first)),
                 qPrintable(start.movedNote()->text()));
        QVERIFY(part<MiddleElidedText>(start.card.get(), "remoteAddress")
                    ->text()
                    .startsWith(QStringLiteral("http://192.0.2.7:%1/?t=").arg(second)));
        SettingsPopoverView popover(*start.state);
        popover.resize(SettingsPopoverView::popoverWidth, 1100);
        popover.show();
        QVERIFY(popover.grab().save(artifactPath(QStringLiteral("settings-phone-address-changed.png"))));
        // The popover pictured shows the same: the note on the moved port, the new address.
        auto *moved = part<QLabel>(&popover, "remoteAddressMoved");
        QVERIFY(moved->isVisible());
        QCOMPARE(moved->text(), start.movedNote()->text());
        QVERIFY(part<MiddleElidedText>(&popover, "remoteAddress")
                    ->text()
                    .startsWith(QStringLiteral("http://192.0.2.7:%1/?t=").arg(second)));
    }
    holder.close();
    Start start(path);
    QCOMPARE(start.port(), first);
    QCOMPARE(ownListeningPorts(), QList<quint16>{quint16(first)});
    QVERIFY(!start.movedNote()->isVisible());
}

QTEST_MAIN(tst_PhoneOnNetwork)
#include "tst_PhoneOnNetwork.moc"
