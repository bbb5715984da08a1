// The remote connection, cloud relay and invite cards of the settings popover, offscreen, on a
// real state with temporary settings: the phone server bound to loopback, the relay of our own
// with the stand-in tunnel tool, a relay server of the user's own on loopback, the real clipboard
// and the desktop's real link dispatch (with handlers of the test's own, so nothing is opened).

#include "access/PhoneAccess.h"
#include "QrReader.h"
#include "TestWaits.h"
#include "models/SettingsKeys.h"
#include "settings/BrowserLink.h"
#include "settings/CloudRelayCard.h"
#include "ImageColors.h"
#include "views/controls/CopiedBanner.h"
#include "settings/InviteCard.h"
#include "views/controls/MiddleElidedText.h"
#include "views/controls/QrCodeView.h"
#include "settings/RemoteConnectionCard.h"
#include "views/controls/FlatButton.h"
#include "settings/SettingsPopoverView.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "style/LarkTheme.h"
#include "TestDirs.h"
#include "views/controls/LarkToggle.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// A card's width inside the popover: the popover's width with its padding taken off each side, so
// a card shown alone lays out as it would in the popover.
constexpr int cardWidth = SettingsPopoverView::popoverWidth - 2 * SettingsPopoverView::padding;
// The address the program at FAKE_TUNNEL_TOOL is expected to report when FAKE_TUNNEL_OUTPUT is
// unset; tests wait until the state's tunnelURL equals it.
const QString tunnelAddress = QStringLiteral("https://launch-1.trycloudflare.com");

// The theme colours the cards' dots use, by name, for the tables.
ThemeColor themeColor(const QString &name)
{
    // Turns a table's colour name into the theme member the dot is compared against; any name not
    // matched here, "dotDead" included, falls through to dotDead.
    if (name == QLatin1String("accent"))
        return &LarkTheme::accent;
    if (name == QLatin1String("dotLive"))
        return &LarkTheme::dotLive;
    if (name == QLatin1String("dotAttn"))
        return &LarkTheme::dotAttn;
    return &LarkTheme::dotDead;
}

// findChild searches all descendants by object name and gives null when none matches, so the
// object names used throughout these tests must be the ones the cards set.
template<typename T>
T *part(QWidget *card, const char *name)
{
    return card->findChild<T *>(QString::fromLatin1(name));
}

// The copy button in the same row as `shown`.
FlatButton *copyButtonBeside(QWidget *shown)
{
    // Only the direct children of the row are searched, so a copy button in a nested row or
    // another row is never picked up.
    return shown->parentWidget()->findChild<FlatButton *>(QStringLiteral("copyButton"),
                                                          Qt::FindDirectChildrenOnly);
}

// The bottom margin of the layout of the row holding `shown`; the tests expect 8 while the row's
// banner is down and 0 while it is raised, the banner taking the row's padding.
int bottomPaddingOfRow(QWidget *shown)
{
    return shown->parentWidget()->layout()->contentsMargins().bottom();
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// The card is built on the given state, fixed to cardWidth and shown; isVisible on its parts is
// false until the card itself is shown. The returned pointer is declared after the state in each
// test, so the card is destroyed before the state.
template<typename Card>
std::unique_ptr<Card> shownCard(LarkState &state)
{
    auto card = std::make_unique<Card>(state);
    card->setFixedWidth(cardWidth);
    card->show();
    return card;
}

// Receives what the desktop would open, so a test sees it and no browser starts.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    // Web schemes and others together, so that an attempt to open a file, script or ftp address
    // would also be caught and recorded here instead of reaching the desktop.
    static inline const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                               QStringLiteral("file"), QStringLiteral("ftp"),
                                               QStringLiteral("javascript")};
    // Each scheme is routed to this object's slot named "open"; QDesktopServices::openUrl then
    // calls that slot with the URL.
    LinkCatcher()
    {
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Handlers are removed on destruction so that no later openUrl call reaches an object that no
    // longer exists.
    ~LinkCatcher() override
    {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every URL handed to the desktop while this object lives, in the order the calls came.
    QList<QUrl> opened;

public slots:
    // The slot name must match the string given to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// Qt Test runs initTestCase once, then init before every test function and every data row, so each
// row starts from the same environment and an empty clipboard.
class tst_SettingsRemote : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void relayStatusShowsItsDotTextAndCode_data();
    void relayStatusShowsItsDotTextAndCode();
    void pairingLinkOpensThePageAlreadyPaired_data();
    void pairingLinkOpensThePageAlreadyPaired();
    void plainPhonesAreLetInOnlyWhenSwitchedOn();
    void remoteCardFollowsTheServerAndItsAddress_data();
    void remoteCardFollowsTheServerAndItsAddress();
    void questionInNotificationsIsTheUsersChoiceWhateverTheSwitch();
    void relayAddressBlockShowsWhereAPhoneReachesTheRelay_data();
    void relayAddressBlockShowsWhereAPhoneReachesTheRelay();
    void tunnelAddressIsReadWhenCopied();
    void tunnelProgramThatCannotRunIsToldWithItsPath_data();
    void tunnelProgramThatCannotRunIsToldWithItsPath();
    void switchingOffRemovesTheBlockAndShowsDisconnectedAtOnce();
    void bannerGoesTwoSecondsAfterTheFirstCopyEvenWhenCopiedAgain();
    void bannerLoweringAfterThePopoverClosedTouchesNothing();
    void invitationRecommendsTheAppAndNamesTheSiteWhenThereIsOne_data();
    void invitationRecommendsTheAppAndNamesTheSiteWhenThereIsOne();
    void onlyWebAddressesAreOpened_data();
    void onlyWebAddressesAreOpened();
    void textsInButtonsDrawInTheirThemeColour_data();
    void textsInButtonsDrawInTheirThemeColour();
    void screenshots_data();
    void screenshots();

private:
    // The file the tunnel program is told to write its record to, one per test function and data
    // row.
    QString m_record;
};

void tst_SettingsRemote::initTestCase()
{
    // Points the relay's tunnel lookup at the test tool before any test starts.
    qputenv("CLOUDFLARED_PATH", FAKE_TUNNEL_TOOL);
}

void tst_SettingsRemote::init()
{
    // Static, so one temporary folder serves the whole run and every record file lives in it.
    static TempDir records;
    // The record's name joins the function and the data tag, with spaces made underscores; the row
    // "waiting for a code" of relayStatusShowsItsDotTextAndCode gives
    // record-relayStatusShowsItsDotTextAndCode-waiting_for_a_code.
    m_record = records.file(QStringLiteral("record-%1-%2")
                                .arg(QTest::currentTestFunction())
                                .arg(QString::fromUtf8(QTest::currentDataTag()))
                                .replace(u' ', u'_'));
    // A record left from an earlier run is removed, so a test that looks for a record starting
    // with "start" sees only what this run wrote.
    QFile::remove(m_record);
    qputenv("FAKE_TUNNEL_RECORD", m_record.toUtf8());
    // Unset, so the tool prints its usual output with an address; a row that wants no address sets
    // it again.
    qunsetenv("FAKE_TUNNEL_OUTPUT");
    // Set again before every test because tunnelProgramThatCannotRunIsToldWithItsPath points it
    // elsewhere.
    qputenv("CLOUDFLARED_PATH", FAKE_TUNNEL_TOOL);
    // Emptied so that a copy click which did nothing cannot pass on text copied by an earlier
    // test.
    QGuiApplication::clipboard()->clear();
}

void tst_SettingsRemote::relayStatusShowsItsDotTextAndCode_data()
{
    // Each row gives a status, the name of the dot's theme colour as themeColor reads it, and the
    // words shown beside the dot.
    QTest::addColumn<RelayStatus>("status");
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QString>("text");
    QTest::newRow("disconnected") << RelayStatus::disconnected() << "dotDead"
                                  << "Disconnected";
    QTest::newRow("connecting") << RelayStatus::connecting() << "dotAttn"
                                << "Connecting…";
    QTest::newRow("paired") << RelayStatus::paired() << "dotLive"
                            << "Connected";
    QTest::newRow("waiting for a code")
        << RelayStatus::waitingForCode(QStringLiteral("K7Q2XP")) << "accent"
        << "Enter this code on the relay's page";
    // An empty code still shows the code section with the same words; the test stops before the
    // copy step for it.
    QTest::newRow("waiting with an empty code") << RelayStatus::waitingForCode(QString()) << "accent"
                                                << "Enter this code on the relay's page";
}

void tst_SettingsRemote::relayStatusShowsItsDotTextAndCode()
{
    QFETCH(RelayStatus, status);
    QFETCH(QString, dot);
    QFETCH(QString, text);
    StateFixture f;
    auto state = f.make();
    auto card = shownCard<CloudRelayCard>(*state);
    // Written as the relay client reports it; the card follows without being rebuilt.
    state->phoneAccess().setRelayStatus(status);

    // Colours are compared as theme members, not as painted values, so the check holds in either
    // appearance.
    QVERIFY(part<SettingsDot>(card.get(), "relayStatusDot")->color() == themeColor(dot));
    QCOMPARE(part<QLabel>(card.get(), "relayStatusText")->text(), text);
    const bool waiting = status.kind() == RelayStatus::Kind::waitingForCode;
    // The code section shows only for the waitingForCode kind, whatever the code.
    QCOMPARE(part<QWidget>(card.get(), "pairingCodeSection")->isVisible(), waiting);
    if (!waiting)
        return;
    auto *code = part<MiddleElidedText>(card.get(), "pairingCode");
    QCOMPARE(code->text(), status.code());
    if (status.code().isEmpty())
        return;

    auto *banner = part<CopiedBanner>(card.get(), "pairingCodeBanner");
    // Before the copy the row keeps its padding of 8; once the banner is raised the padding drops
    // to 0.
    QCOMPARE(bottomPaddingOfRow(code), 8);
    QTest::mouseClick(copyButtonBeside(code), Qt::LeftButton);
    QCOMPARE(clipboardText(), status.code());
    QVERIFY(banner->isRaised() && banner->isVisible());
    QCOMPARE(banner->message(), QStringLiteral("Code copied"));
    QCOMPARE(bottomPaddingOfRow(code), 0);
}

void tst_SettingsRemote::pairingLinkOpensThePageAlreadyPaired_data()
{
    QTest::addColumn<QString>("tunnel");
    QTest::addColumn<QString>("relayServer");
    QTest::addColumn<QString>("link");
    // Fragment carrying the two values handed to waitingForCode below: c the code, k the second
    // value.
    const QString pairing = QStringLiteral("#c=K7Q2XP&k=q8Zx-_3NvT1yW0aLbC9dEe");
    QTest::newRow("the tunnel's address") << "https://calm-lake.trycloudflare.com"
                                          << ""
                                          << "https://calm-lake.trycloudflare.com/" + pairing;
    QTest::newRow("the user's relay, its token left out") << ""
                                                          << "http://127.0.0.1:9?hostToken=tok"
                                                          << "http://127.0.0.1:9/" + pairing;
    // With neither a tunnel nor a relay address there is nothing to link to; the code section
    // still shows, the link part does not.
    QTest::newRow("no address yet") << ""
                                    << ""
                                    << "";
}

// While a code waits, the card offers the link that opens the relay's page already paired, as a
// QR code a phone reads, as text to copy, and as the short text to type on a page opened plain.
void tst_SettingsRemote::pairingLinkOpensThePageAlreadyPaired()
{
    QFETCH(QString, tunnel);
    QFETCH(QString, relayServer);
    QFETCH(QString, link);
    StateFixture f;
    auto state = f.make();
    auto card = shownCard<CloudRelayCard>(*state);
    state->phoneAccess().setRelayServerURL(relayServer);
    state->phoneAccess().setTunnelURL(tunnel);
    // The two-argument form gives a code and a key, which the link's fragment and the pairing text
    // both carry.
    state->phoneAccess().setRelayStatus(
        RelayStatus::waitingForCode(QStringLiteral("K7Q2XP"), QStringLiteral("q8Zx-_3NvT1yW0aLbC9dEe")));

    QVERIFY(part<QWidget>(card.get(), "pairingCodeSection")->isVisible());
    QCOMPARE(part<QWidget>(card.get(), "pairingLinkPart")->isVisible(), !link.isEmpty());
    if (link.isEmpty())
        return;
    auto *shown = part<MiddleElidedText>(card.get(), "pairingLink");
    QCOMPARE(shown->text(), link);
    // decodeQr reads the drawn image back; an unreadable image gives an empty optional, which
    // fails the comparison.
    QCOMPARE(decodeQr(part<QrCodeView>(card.get(), "relayQrCode")->image()),
             std::optional<QString>(link));
    // The text to type joins code and key with a hyphen: "K7Q2XP" and "q8Zx-_3NvT1yW0aLbC9dEe"
    // give "K7Q2XP-q8Zx-_3NvT1yW0aLbC9dEe".
    QCOMPARE(part<QLabel>(card.get(), "pairingText")->text(),
             QStringLiteral("K7Q2XP-q8Zx-_3NvT1yW0aLbC9dEe"));
    QTest::mouseClick(copyButtonBeside(shown), Qt::LeftButton);
    QCOMPARE(clipboardText(), link);
    QCOMPARE(part<CopiedBanner>(card.get(), "pairingLinkBanner")->message(),
             QStringLiteral("Link copied"));

    // Paired, the link is used up and goes.
    state->phoneAccess().setRelayStatus(RelayStatus::paired());
    QVERIFY(!part<QWidget>(card.get(), "pairingCodeSection")->isVisible());
}

// Off by default; the switch writes the stored flag, and only a stored true reads back as on.
void tst_SettingsRemote::plainPhonesAreLetInOnlyWhenSwitchedOn()
{
    // One fixture for the whole test: its settings outlive each state made from it, so a later
    // make reads what an earlier one wrote.
    StateFixture f;
    {
        auto state = f.make();
        auto card = shownCard<CloudRelayCard>(*state);
        QVERIFY(!state->phoneAccess().allowPlainRelayPhones());
        QTest::mouseClick(part<LarkToggle>(card.get(), "plainPhonesSwitch"), Qt::LeftButton);
        QVERIFY(state->phoneAccess().allowPlainRelayPhones());
        // The flag is stored as the text "true".
        QCOMPARE(f.settings->value(QStringLiteral("Wendlark.allowPlainRelayPhones")).toString(),
                 u"true"_qs);
    }
    // Each value is stored, then a fresh state reads it; none of these reads as on, not even "1"
    // or "yes".
    for (const char *stored : {"yes", "maybe", "1"}) {
        f.settings->setValue(QStringLiteral("Wendlark.allowPlainRelayPhones"),
                             QString::fromLatin1(stored));
        auto state = f.make();
        QVERIFY2(!state->phoneAccess().allowPlainRelayPhones(), stored);
    }
}

void tst_SettingsRemote::remoteCardFollowsTheServerAndItsAddress_data()
{
    // start: whether the network switch is clicked on; reachable: whether the fixture offers a
    // local address a phone could use.
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("switched off") << false << true;
    QTest::newRow("on, no address a phone can reach") << true << false;
    QTest::newRow("on with an address") << true << true;
}

void tst_SettingsRemote::remoteCardFollowsTheServerAndItsAddress()
{
    QFETCH(bool, start);
    QFETCH(bool, reachable);
    StateFixture f;
    // No local address, so the server can be switched on but has no address to show.
    if (!reachable)
        f.localAddress = std::nullopt;
    auto state = f.make();
    auto card = shownCard<RemoteConnectionCard>(*state);
    auto *dot = part<SettingsDot>(card.get(), "remoteServerDot");
    auto *unavailable = part<QWidget>(card.get(), "remoteUnavailableSection");
    auto *addressSection = part<QWidget>(card.get(), "remoteAddressSection");
    QVERIFY(dot->color() == &LarkTheme::dotDead);
    // Off on a new install: no address, and no line that asks for a restart either.
    QVERIFY(!unavailable->isVisible());
    QVERIFY(!addressSection->isVisible());
    // The launch's start does nothing while the switch is off.
    QVERIFY(!state->phoneAccess().startRemoteServer());

    if (start)
        QTest::mouseClick(part<LarkToggle>(card.get(), "phoneOnNetworkSwitch"), Qt::LeftButton);
    // Switched on, the dot takes the accent colour, not dotLive.
    QVERIFY(dot->color() == (start ? &LarkTheme::accent : &LarkTheme::dotDead));
    const bool hasAddress = start && reachable;
    // The line asking for a restart shows only when the switch is on and there is no address;
    // switched off, neither section shows.
    QCOMPARE(unavailable->isVisible(), start && !hasAddress);
    QCOMPARE(addressSection->isVisible(), hasAddress);
    if (!hasAddress)
        return;

    // The address with its token, as text, as a QR code a reader reads back, and as a link.
    const QString address = *state->phoneAccess().remoteServerURL();
    // The address is the host, the server's port, then "/?t=" and a token the test does not check.
    QVERIFY(address.startsWith(
        QStringLiteral("http://192.0.2.7:%1/?t=").arg(state->phoneAccess().remotePort())));
    auto *shown = part<MiddleElidedText>(card.get(), "remoteAddress");
    QCOMPARE(shown->text(), address);
    auto *qr = part<QrCodeView>(card.get(), "remoteQrCode");
    QVERIFY(qr->isVisible());
    QCOMPARE(decodeQr(qr->image()), std::optional<QString>(address));
    // Drawn at its fixed size with hard edges: enlarged modules, no grey from smoothing.
    QCOMPARE(qr->size(), QSize(QrCodeView::side, QrCodeView::side));
    // Grabbed and turned into 8-bit grey, so any pixel between black and white would show as a
    // value other than 0 or 255.
    const QImage drawn = qr->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < drawn.height(); ++y) {
        const uchar *line = drawn.constScanLine(y);
        for (int x = 0; x < drawn.width(); ++x)
            QVERIFY2(line[x] == 0 || line[x] == 255, "every drawn pixel is black or white");
    }

    // Made just before the click so the open reaches it; it unregisters itself when the function
    // ends.
    LinkCatcher links;
    QTest::mouseClick(part<FlatButton>(card.get(), "openInBrowserButton"), Qt::LeftButton);
    // Exactly one URL was handed over, and it is the shown address.
    QCOMPARE(links.opened, QList<QUrl>{QUrl(address)});

    auto *banner = part<CopiedBanner>(card.get(), "remoteAddressBanner");
    QVERIFY(!banner->isVisible());
    // The row keeps its padding of 8 until the banner is raised over it.
    QCOMPARE(bottomPaddingOfRow(shown), 8);
    QTest::mouseClick(copyButtonBeside(shown), Qt::LeftButton);
    QCOMPARE(clipboardText(), address);
    QVERIFY(banner->isRaised() && banner->isVisible());
    QCOMPARE(banner->message(), QStringLiteral("URL copied"));
    QCOMPARE(bottomPaddingOfRow(shown), 0);

    // The server stopping takes the address away at once.
    state->phoneAccess().stopRemoteServer();
    QVERIFY(dot->color() == &LarkTheme::dotDead);
    // The switch is still on, so with the server stopped the card asks for a restart again.
    QVERIFY(unavailable->isVisible());
    QVERIFY(!addressSection->isVisible());
}

// The relay's phones are notified too, so the choice stays in reach with the local server off.
void tst_SettingsRemote::questionInNotificationsIsTheUsersChoiceWhateverTheSwitch()
{
    StateFixture f;
    auto state = f.make();
    {
        auto card = shownCard<RemoteConnectionCard>(*state);
        auto *toggle = part<LarkToggle>(card.get(), "promptInPhoneNotificationsSwitch");
        QVERIFY(toggle->isVisible());
        // On by default, and visible although the local server was never started.
        QVERIFY(state->preferences().promptInPhoneNotifications());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!state->preferences().promptInPhoneNotifications());
    }
    auto again = shownCard<RemoteConnectionCard>(*state);
    QVERIFY(!part<LarkToggle>(again.get(), "promptInPhoneNotificationsSwitch")->isOn());
}

void tst_SettingsRemote::relayAddressBlockShowsWhereAPhoneReachesTheRelay_data()
{
    // typed: the relay server text, with "%1" for the user's relay; typeWhileOn: typed into the
    // field after the relay starts rather than stored beforehand; tunnelReports: whether the tool
    // reports an address.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("typeWhileOn");
    QTest::addColumn<bool>("tunnelReports");
    // Empty: the user's own relay is shown once, in its field, and the block makes way.
    QTest::addColumn<QString>("heading");
    // "%2" stands for the tunnel's address; empty: waiting.
    QTest::addColumn<QString>("shown");
    // Surrounding spaces and a tab do not stop it counting as the user's own relay, so the block
    // never shows.
    QTest::newRow("own relay, spaces and tabs around it")
        << QStringLiteral(" \t%1  ") << false << true << QString() << QString();
    // Text that trims to nothing counts as no relay of the user's, so the tunnel's address is
    // shown.
    QTest::newRow("spaces and tabs only: the tunnel")
        << QStringLiteral(" \t ") << false << true << "Tunnel URL"
        << "%2";
    // The tool runs but reports no address, so the block shows its heading and waits.
    QTest::newRow("nothing typed, no tunnel address yet")
        << QString() << false << false << "Tunnel URL" << QString();
    QTest::newRow("own relay typed while the tunnel serves")
        << QStringLiteral("%1") << true << true << QString() << QString();
}

void tst_SettingsRemote::relayAddressBlockShowsWhereAPhoneReachesTheRelay()
{
    QFETCH(QString, typed);
    QFETCH(bool, typeWhileOn);
    QFETCH(bool, tunnelReports);
    QFETCH(QString, heading);
    QFETCH(QString, shown);
    if (!tunnelReports)
        qputenv("FAKE_TUNNEL_OUTPUT", "INF starting a quick tunnel\\n");
    // The user's relay server: it takes the host's connection and says nothing.
    QWebSocketServer userRelay(QStringLiteral("user relay"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system choose a free loopback port; serverPort gives the one it chose.
    QVERIFY(userRelay.listen(QHostAddress::LocalHost, 0));
    const QString userAddress = QStringLiteral("ws://127.0.0.1:%1/").arg(userRelay.serverPort());
    // "%1" is replaced in both texts, and "%2" in the shown text, before either is used.
    typed.replace(QStringLiteral("%1"), userAddress);
    shown.replace(QStringLiteral("%1"), userAddress).replace(QStringLiteral("%2"), tunnelAddress);
    // Only a relay stored before the start and not blank after trimming counts: " \t " trims to
    // empty and gives false.
    const bool ownRelayAtStart = !typeWhileOn && !typed.trimmed().isEmpty();

    StateFixture f;
    // Typed in an earlier run (tabs cannot be typed into a single-line field, only pasted).
    if (!typeWhileOn)
        f.settings->setValue(QStringLiteral("Wendlark.relayServerURL"), typed);
    auto state = f.make();
    auto card = shownCard<CloudRelayCard>(*state);
    auto *field = part<QLineEdit>(card.get(), "relayServerField");
    auto *block = part<QWidget>(card.get(), "relayAddressBlock");
    auto *headingText = part<QLabel>(card.get(), "relayAddressHeading");
    auto *address = part<MiddleElidedText>(card.get(), "relayAddress");
    auto *waiting = part<QWidget>(card.get(), "waitingForTunnel");
    // With the relay switched off no block shows, whatever is stored.
    QVERIFY(!block->isVisible());
    // The field shows the stored text untrimmed, or nothing when the row types it later.
    QCOMPARE(field->text(), typeWhileOn ? QString() : typed);

    QTest::mouseClick(part<LarkToggle>(card.get(), "relaySwitch"), Qt::LeftButton);
    QVERIFY(state->phoneAccess().relayEnabled());
    // The block shows as soon as the relay is on, unless the user's own relay was there from the
    // start.
    QCOMPARE(block->isVisible(), !ownRelayAtStart);
    if (!ownRelayAtStart && tunnelReports) {
        QVERIFY(
            QTest::qWaitFor([&] { return state->phoneAccess().tunnelURL() == tunnelAddress; }, waitMs));
    } else if (!ownRelayAtStart) {
        // Our relay has taken the host in and the tool has had its say, without an address.
        QVERIFY(QTest::qWaitFor(
            [&] {
            return state->phoneAccess().relayStatus().kind() == RelayStatus::Kind::waitingForCode
                && fileText(m_record).startsWith(QStringLiteral("start"));
            },
            waitMs));
    }
    if (typeWhileOn) {
        QCOMPARE(headingText->text(), QStringLiteral("Tunnel URL"));
        QCOMPARE(address->text(), tunnelAddress);
        // A finished edit is the state's, and the running relay joins it at once: the tunnel goes.
        QTest::keyClicks(field, typed.left(5));
        QCOMPARE(state->phoneAccess().relayServerURL(), QString());
        QTest::keyClicks(field, typed.mid(5));
        // Return finishes the edit; the state then holds the whole text as typed.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(state->phoneAccess().relayServerURL(), typed);
        // The relay, already running, connects to the user's server.
        QVERIFY(QTest::qWaitFor([&] { return userRelay.hasPendingConnections(); }, waitMs));
        // With the user's relay in use, the tunnel's address is cleared.
        QCOMPARE(state->phoneAccess().tunnelURL(), QString());
    }

    // The field keeps what was typed, spaces and all.
    QCOMPARE(field->text(), typed);
    // An empty heading is the row in which the user's relay hides the block.
    if (heading.isEmpty()) {
        QVERIFY(!block->isVisible());
        return;
    }
    QCOMPARE(headingText->text(), heading);
    // The waiting part and the address take turns: exactly one shows.
    QCOMPARE(waiting->isVisible(), shown.isEmpty());
    QCOMPARE(address->isVisible(), !shown.isEmpty());
    if (shown.isEmpty())
        return;
    QCOMPARE(address->text(), shown);
    auto *banner = part<CopiedBanner>(card.get(), "relayAddressBanner");
    // The copy gives exactly the shown address, and the banner rises with its words.
    QTest::mouseClick(copyButtonBeside(address), Qt::LeftButton);
    QCOMPARE(clipboardText(), shown);
    QVERIFY(banner->isRaised() && banner->isVisible());
    QCOMPARE(banner->message(), QStringLiteral("URL copied"));
}

void tst_SettingsRemote::tunnelAddressIsReadWhenCopied()
{
    StateFixture f;
    auto state = f.make();
    auto card = shownCard<CloudRelayCard>(*state);
    // Switched on through the state, not the card, with the tool reporting tunnelAddress.
    state->phoneAccess().setRelayEnabled(true);
    QVERIFY(QTest::qWaitFor([&] { return state->phoneAccess().tunnelURL() == tunnelAddress; }, waitMs));
    auto *address = part<MiddleElidedText>(card.get(), "relayAddress");
    QCOMPARE(address->text(), tunnelAddress);

    // The tunnel comes back under a new address while the popover is open.
    const QString renewed = QStringLiteral("https://renewed-2.trycloudflare.com");
    // Set directly, as if the tunnel had reported a new address while the card is shown.
    state->phoneAccess().setTunnelURL(renewed);
    // The copy takes the renewed address, the one the state now holds.
    QTest::mouseClick(copyButtonBeside(address), Qt::LeftButton);
    QCOMPARE(clipboardText(), renewed);
    QCOMPARE(address->text(), renewed);
}

void tst_SettingsRemote::tunnelProgramThatCannotRunIsToldWithItsPath_data()
{
    // An empty program sets CLOUDFLARED_PATH to an empty text rather than to a path.
    QTest::addColumn<QString>("program"); // a name in the test's own empty folder, or nothing
    QTest::addColumn<bool>("present"); // a file there that cannot be run
    QTest::addColumn<QString>("status");
    // The whole text; the system's own words for a failed start are any text.
    QTest::addColumn<QRegularExpression>("explanation");
    QTest::addColumn<bool>("showsPath");

    // Escaped and anchored, so the whole text must equal the given words, with no pattern
    // characters in them.
    const auto exactly = [](const QString &text) {
        return QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(text)));
    };
    QTest::newRow("nothing at the default name")
        << "cloudflared" << false << "Tunnel program missing"
        << exactly(u"The tunnel program cloudflared is missing. It is looked for at the path below; "
                   "install it there, or set CLOUDFLARED_PATH to where it is."_qs)
        << true;
    // After the fixed words the system's message must start with a capital, hold no colon, and end
    // with a full stop.
    QTest::newRow("a file that is not a program")
        << "cloudflared" << true << "Tunnel program cannot start"
        << QRegularExpression(u"^The tunnel program below cannot start: [A-Z][^:]*\\.$"_qs) << true;
    // With the variable set but empty there is no path to show, so the path line stays hidden.
    QTest::newRow("the variable set but empty")
        << "" << false << "Tunnel program missing"
        << exactly(u"The tunnel program cloudflared is missing: CLOUDFLARED_PATH is set but empty."_qs)
        << false;
}

void tst_SettingsRemote::tunnelProgramThatCannotRunIsToldWithItsPath()
{
    QFETCH(QString, program);
    QFETCH(bool, present);
    QFETCH(QString, status);
    QFETCH(QRegularExpression, explanation);
    QFETCH(bool, showsPath);
    // A new empty folder, so a name in it is absent unless the row writes a file there.
    TempDir empty;
    const QString path = program.isEmpty() ? QString() : empty.file(program);
    if (present) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
        file.close();
        // Read and write for the owner only, with no execute permission, so the file cannot be
        // started.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    // encodeName gives the path in the local 8-bit encoding the environment expects.
    qputenv("CLOUDFLARED_PATH", QFile::encodeName(path));

    StateFixture f;
    auto state = f.make();
    auto card = shownCard<CloudRelayCard>(*state);
    auto *statusText = part<QLabel>(card.get(), "relayStatusText");
    auto *failure = part<QWidget>(card.get(), "tunnelFailure");
    auto *failureText = part<QLabel>(card.get(), "tunnelFailureText");
    auto *shownPath = part<MiddleElidedText>(card.get(), "tunnelProgramPath");
    // One critical message starting with these words is expected from the failed start; Qt Test
    // fails the test if it never comes and does not print it if it does.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Failed to start cloudflared: ")));
    QTest::mouseClick(part<LarkToggle>(card.get(), "relaySwitch"), Qt::LeftButton);
    // The relay itself runs and registers; no phone could reach it, and the card says why.
    QVERIFY(QTest::qWaitFor(
        [&] { return state->phoneAccess().relayStatus().kind() == RelayStatus::Kind::waitingForCode; },
        waitMs));
    // The status words come from the tunnel's failure, with the dead dot, and neither the code nor
    // the waiting line shows.
    QCOMPARE(statusText->text(), status);
    QVERIFY(part<SettingsDot>(card.get(), "relayStatusDot")->color() == &LarkTheme::dotDead);
    QVERIFY(!part<QWidget>(card.get(), "pairingCodeSection")->isVisible());
    QVERIFY(!part<QWidget>(card.get(), "waitingForTunnel")->isVisible());
    QVERIFY(failure->isVisible());
    // The text is printed on a mismatch, since the system's own words vary.
    QVERIFY2(explanation.match(failureText->text()).hasMatch(), qPrintable(failureText->text()));
    QCOMPARE(shownPath->isVisible(), showsPath);
    if (showsPath) {
        // Both the shown text and its tooltip are the full path that was looked up.
        QCOMPARE(shownPath->text(), path);
        QCOMPARE(shownPath->toolTip(), path);
    }
    {
        // As the popover shows it, on its own background.
        SettingsPopoverView popover(*state);
        // Resized to the popover's width and shown before grabbing, so the saved picture holds the
        // laid-out popover.
        popover.resize(SettingsPopoverView::popoverWidth, 1100);
        popover.show();
        // Named after the data tag with spaces made hyphens, so each row saves its own picture.
        const QString name = QStringLiteral("settings-relay-tunnel-%1.png")
                                 .arg(QString::fromUtf8(QTest::currentDataTag()))
                                 .replace(u' ', u'-');
        QVERIFY(popover.grab().save(artifactPath(name)));
        // The popover pictured says what the card says.
        QCOMPARE(part<QLabel>(&popover, "relayStatusText")->text(), status);
        QVERIFY(part<QWidget>(&popover, "tunnelFailure")->isVisible());
        QCOMPARE(part<QLabel>(&popover, "tunnelFailureText")->text(), failureText->text());
        QCOMPARE(part<MiddleElidedText>(&popover, "tunnelProgramPath")->isVisible(), showsPath);
    }

    // Once the program is there, switching the relay off and on again serves phones.
    QTest::mouseClick(part<LarkToggle>(card.get(), "relaySwitch"), Qt::LeftButton);
    QCOMPARE(statusText->text(), QStringLiteral("Disconnected"));
    // Set back before switching on again, so the next start finds the tool.
    qputenv("CLOUDFLARED_PATH", FAKE_TUNNEL_TOOL);
    QTest::mouseClick(part<LarkToggle>(card.get(), "relaySwitch"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] {
        return state->phoneAccess().relayStatus().kind() == RelayStatus::Kind::waitingForCode
            && state->phoneAccess().tunnelURL() == tunnelAddress;
        },
        waitMs));
    // With the tunnel running, the same card moves to the code's words, shows the code and hides
    // the failure.
    QCOMPARE(statusText->text(), QStringLiteral("Enter this code on the relay's page"));
    QVERIFY(part<QWidget>(card.get(), "pairingCodeSection")->isVisible());
    QVERIFY(!failure->isVisible());
    QCOMPARE(part<MiddleElidedText>(card.get(), "relayAddress")->text(), tunnelAddress);
}

void tst_SettingsRemote::switchingOffRemovesTheBlockAndShowsDisconnectedAtOnce()
{
    StateFixture f;
    auto state = f.make();
    auto card = shownCard<CloudRelayCard>(*state);
    auto *toggle = part<LarkToggle>(card.get(), "relaySwitch");
    auto *status = part<QLabel>(card.get(), "relayStatusText");
    auto *code = part<QWidget>(card.get(), "pairingCodeSection");
    auto *block = part<QWidget>(card.get(), "relayAddressBlock");
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(toggle->isOn());
    // Both the registration and the tunnel's address are waited for, so the block and code are up
    // before switching off.
    QVERIFY(QTest::qWaitFor(
        [&] {
        return state->phoneAccess().relayStatus().kind() == RelayStatus::Kind::waitingForCode
            && state->phoneAccess().tunnelURL() == tunnelAddress;
        },
        waitMs));
    QCOMPARE(status->text(), QStringLiteral("Enter this code on the relay's page"));
    QVERIFY(code->isVisible());
    // The code shown is whatever the relay reported, read back from the state.
    QCOMPARE(part<MiddleElidedText>(card.get(), "pairingCode")->text(),
             state->phoneAccess().relayStatus().code());
    QVERIFY(block->isVisible());

    // Nothing is waited for: the state stops the relay within the click.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!state->phoneAccess().relayEnabled());
    QVERIFY(!toggle->isOn());
    // Block, code section, words and dot all change within the click, with no wait.
    QVERIFY(!block->isVisible());
    QVERIFY(!code->isVisible());
    QCOMPARE(status->text(), QStringLiteral("Disconnected"));
    QVERIFY(part<SettingsDot>(card.get(), "relayStatusDot")->color() == &LarkTheme::dotDead);
}

void tst_SettingsRemote::bannerGoesTwoSecondsAfterTheFirstCopyEvenWhenCopiedAgain()
{
    StateFixture f;
    auto state = f.make();
    auto card = shownCard<RemoteConnectionCard>(*state);
    // The network switch must be on for startRemoteServer to succeed.
    state->phoneAccess().setPhoneOnNetwork(true);
    QVERIFY(state->phoneAccess().startRemoteServer());
    auto *address = part<MiddleElidedText>(card.get(), "remoteAddress");
    auto *copy = copyButtonBeside(address);
    auto *banner = part<CopiedBanner>(card.get(), "remoteAddressBanner");

    // Timers fire in the order they fall due: the second copy (half way), the first copy's
    // lowering, a marker, then the second copy's lowering. The banner must be down by the marker.
    bool raisedAtSecondCopy = false;
    bool markerPassed = false;
    // Empty until the first lowering; then true if the banner went down before the marker fell
    // due.
    std::optional<bool> loweredBeforeMarker;
    qint64 loweredAfterMs = 0;
    // Started right before the first click, so the lowering's time is measured from the first
    // copy.
    QElapsedTimer sinceFirstCopy;
    // Ends the timers below with this function, whichever way it leaves.
    QObject scope;
    // Only the first lowering is recorded; a later raise or lowering leaves both values as they
    // are.
    connect(banner, &CopiedBanner::raisedChanged, &scope, [&](bool raised) {
        if (!raised && !loweredBeforeMarker) {
            loweredBeforeMarker = !markerPassed;
            loweredAfterMs = sinceFirstCopy.elapsed();
        }
    });
    sinceFirstCopy.start();
    QTest::mouseClick(copy, Qt::LeftButton);
    QVERIFY(banner->isRaised() && banner->isVisible());
    QCOMPARE(bottomPaddingOfRow(address), 0);
    // The second copy falls due at half of shownMs; the marker is set 3/4 of shownMs after it, at
    // 1.25 shownMs from the first copy, after the first copy's lowering at 1.0 and before the
    // second copy's at 1.5.
    QTimer::singleShot(CopiedBanner::shownMs / 2, &scope, [&] {
        raisedAtSecondCopy = banner->isRaised();
        QTest::mouseClick(copy, Qt::LeftButton);
        QTimer::singleShot(CopiedBanner::shownMs * 3 / 4, &scope, [&] { markerPassed = true; });
    });
    // A wait bound of ten times shownMs leaves the marker ample time.
    QVERIFY(QTest::qWaitFor([&] { return markerPassed; }, CopiedBanner::shownMs * 10));
    QVERIFY(raisedAtSecondCopy);
    // true means the banner was down before the marker, so the second copy did not extend it.
    QCOMPARE(loweredBeforeMarker, std::optional<bool>(true));
    // Not early either: a coarse timer may run up to 5 % ahead, and the two clocks round apart
    // (1899 ms was seen), so the bound leaves room below that.
    QVERIFY2(loweredAfterMs >= CopiedBanner::shownMs * 90 / 100,
             qPrintable(QString::number(loweredAfterMs)));
    QVERIFY(!banner->isRaised());
    // Lowered, the row takes its padding of 8 back.
    QCOMPARE(bottomPaddingOfRow(address), 8);
    // It fades out, then leaves the layout.
    QVERIFY(QTest::qWaitFor([&] { return !banner->isVisible(); }, CopiedBanner::transitionMs * 20));
    // The clipboard still holds the address after both copies.
    QCOMPARE(clipboardText(), *state->phoneAccess().remoteServerURL());
}

void tst_SettingsRemote::bannerLoweringAfterThePopoverClosedTouchesNothing()
{
    StateFixture f;
    auto state = f.make();
    state->phoneAccess().setPhoneOnNetwork(true);
    QVERIFY(state->phoneAccess().startRemoteServer());
    auto popover = std::make_unique<SettingsPopoverView>(*state);
    popover->show();
    auto *address = part<MiddleElidedText>(popover.get(), "remoteAddress");
    auto *banner = part<CopiedBanner>(popover.get(), "remoteAddressBanner");
    QVERIFY(banner);
    QTest::mouseClick(copyButtonBeside(address), Qt::LeftButton);
    QVERIFY(banner->isRaised());
    // The popover, and the banner with it, is destroyed while the banner is raised and its
    // lowering is still pending.
    popover.reset();

    // The marker falls due after the lowering would have; reaching it alive is the point.
    bool markerPassed = false;
    QObject scope;
    // Falls due at shownMs plus transitionMs, after the banner's lowering and fade would have been
    // due.
    QTimer::singleShot(CopiedBanner::shownMs + CopiedBanner::transitionMs, &scope,
                       [&] { markerPassed = true; });
    QVERIFY(QTest::qWaitFor([&] { return markerPassed; }, CopiedBanner::shownMs * 10));
    // The copy made before closing is still on the clipboard.
    QCOMPARE(clipboardText(), *state->phoneAccess().remoteServerURL());
}

void tst_SettingsRemote::invitationRecommendsTheAppAndNamesTheSiteWhenThereIsOne_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("site");
    QTest::newRow("no web service configured") << QString() << QString();
    // The setting is given without a trailing slash; the invitation must contain it with one.
    QTest::newRow("web service configured")
        << QStringLiteral("https://www.wendlark.test") << QStringLiteral("https://www.wendlark.test/");
}

void tst_SettingsRemote::invitationRecommendsTheAppAndNamesTheSiteWhenThereIsOne()
{
    QFETCH(QString, service);
    QFETCH(QString, site);
    StateFixture f;
    // Left unset for the first row, so the invitation has no site to name.
    if (!service.isEmpty())
        f.settings->setValue(SettingsKeys::serviceURL, service);
    auto state = f.make();
    auto card = shownCard<InviteCard>(*state);
    auto *invite = part<FlatButton>(card.get(), "inviteButton");
    auto *banner = part<CopiedBanner>(card.get(), "inviteBanner");
    QVERIFY(!banner->isVisible());

    // On the empty space between the title and the copy symbol: the whole row is the button.
    QTest::mouseClick(invite, Qt::LeftButton, {}, QPoint(invite->width() * 3 / 4, invite->height() / 2));
    const QString text = clipboardText();
    QVERIFY2(text.contains(QStringLiteral("Wendlark")), qPrintable(text));
    if (site.isEmpty())
        QVERIFY2(!text.contains(QStringLiteral("://")) && !text.contains(QStringLiteral("www.")),
                 qPrintable(text));
    else
        QVERIFY2(text.contains(site), qPrintable(text));
    QVERIFY(banner->isRaised() && banner->isVisible());
    QCOMPARE(banner->message(), QStringLiteral("Invite link copied"));
}

void tst_SettingsRemote::onlyWebAddressesAreOpened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opened");
    // Each row gives a text and whether openInBrowser hands it to the desktop.
    QTest::newRow("phone address") << QStringLiteral("http://192.0.2.7:49152/?t=abc") << true;
    QTest::newRow("https page") << QStringLiteral("https://www.wendlark.test/") << true;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("other scheme") << QStringLiteral("ftp://192.0.2.7/") << false;
    // http with no host is refused.
    QTest::newRow("no host") << QStringLiteral("http:///path") << false;
    // A space in the path makes the text refused.
    QTest::newRow("malformed") << QStringLiteral("http://192.0.2.7:49152/a b") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_SettingsRemote::onlyWebAddressesAreOpened()
{
    QFETCH(QString, text);
    QFETCH(bool, opened);
    // Registered for every scheme in schemes, so a refused text that still reached the desktop
    // would appear in opened.
    LinkCatcher links;
    // openInBrowser's return value must match whether the text was handed on.
    QCOMPARE(openInBrowser(text), opened);
    // Opened texts go over once and unchanged; refused texts reach no handler.
    QCOMPARE(links.opened, opened ? QList<QUrl>{QUrl(text)} : QList<QUrl>{});
}

// A label inside a button draws with the button-text role unless told otherwise; the rows'
// titles must keep the colours the theme gives them.
void tst_SettingsRemote::textsInButtonsDrawInTheirThemeColour_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    // accent: the title's colour is the theme's accent; otherwise the theme's foreground.
    QTest::addColumn<bool>("accent");
    QTest::newRow("open in browser") << "openInBrowserButton"
                                     << "Open in Browser" << true;
    QTest::newRow("invite") << "inviteButton"
                            << "Invite a Friend" << false;
}

void tst_SettingsRemote::textsInButtonsDrawInTheirThemeColour()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(bool, accent);
    StateFixture f;
    auto state = f.make();
    state->phoneAccess().setPhoneOnNetwork(true);
    // The server must run for the open in browser row to exist in the popover.
    QVERIFY(state->phoneAccess().startRemoteServer());
    // Checked in both appearances, with a new popover for each after the appearance is set.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        state->preferences().setAppearance(appearance);
        SettingsPopoverView popover(*state);
        auto *row = popover.findChild<FlatButton *>(button);
        QVERIFY(row);
        QLabel *label = nullptr;
        // The label whose text matches is kept; with several matches the last one found wins.
        for (auto *candidate : row->findChildren<QLabel *>())
            label = candidate->text() == text ? candidate : label;
        QVERIFY(label);
        const QColor expected = accent ? state->preferences().theme().accent()
                                       : state->preferences().theme().fg();
        // The colour the label's palette gives for its own foreground role must equal the theme's
        // colour for the current appearance.
        QCOMPARE(label->palette().color(label->foregroundRole()), expected);
    }
}

void tst_SettingsRemote::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void tst_SettingsRemote::screenshots()
{
    QFETCH(bool, dark);
    StateFixture f;
    auto state = f.make();
    state->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
    state->phoneAccess().setPhoneOnNetwork(true);
    // Started so the popover shows an address and its copy button.
    QVERIFY(state->phoneAccess().startRemoteServer());
    // A relay server of the user's own that takes the host in and says nothing.
    QWebSocketServer userRelay(QStringLiteral("user relay"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system choose a free loopback port.
    QVERIFY(userRelay.listen(QHostAddress::LocalHost, 0));
    state->phoneAccess().setRelayServerURL(
        QStringLiteral("ws://127.0.0.1:%1/").arg(userRelay.serverPort()));
    state->phoneAccess().setRelayEnabled(true);
    // The relay is waited for until it has connected to the user's server.
    QVERIFY(QTest::qWaitFor([&] { return userRelay.hasPendingConnections(); }, waitMs));
    // As the relay client reports a registration.
    state->phoneAccess().setRelayStatus(RelayStatus::waitingForCode(QStringLiteral("K7Q2XP")));
    auto popover = std::make_unique<SettingsPopoverView>(*state);
    popover->resize(SettingsPopoverView::popoverWidth, 1100);
    popover->show();
    // Both copy clicks raise their banners for the picture.
    QTest::mouseClick(copyButtonBeside(part<MiddleElidedText>(popover.get(), "remoteAddress")),
                      Qt::LeftButton);
    auto *invite = part<FlatButton>(popover.get(), "inviteButton");
    QTest::mouseClick(invite, Qt::LeftButton);
    // Shot once the banners have slid in.
    QTest::qWait(CopiedBanner::transitionMs * 2);
    const QString file = artifactPath(QStringLiteral("settings-remote-%1.png")
                                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    const QImage shot = popover->grab().toImage();
    QVERIFY(shot.save(file));
    // What the picture shows: the popover's ground in its appearance down its margin, both
    // banners raised with their words, and the code the relay waits for.
    const QColor ground = mostCommonColor(
        shot, QRect(1, 1, SettingsPopoverView::padding / 2, shot.height() - 2));
    // nearColor allows some distance from the theme's colour; the colour found is printed on a
    // mismatch.
    QVERIFY2(nearColor(ground, state->preferences().theme().aboutBg()), qPrintable(ground.name()));
    auto *addressBanner = part<CopiedBanner>(popover.get(), "remoteAddressBanner");
    QVERIFY(addressBanner->isRaised() && addressBanner->isVisible());
    QCOMPARE(addressBanner->message(), QStringLiteral("URL copied"));
    auto *inviteBanner = part<CopiedBanner>(popover.get(), "inviteBanner");
    QVERIFY(inviteBanner->isRaised() && inviteBanner->isVisible());
    QCOMPARE(inviteBanner->message(), QStringLiteral("Invite link copied"));
    // The pairing code shown is the one set above.
    QCOMPARE(part<MiddleElidedText>(popover.get(), "pairingCode")->text(), QStringLiteral("K7Q2XP"));
}

// Creates the application object, runs every test slot in order, and gives the result as the exit
// code.
QTEST_MAIN(tst_SettingsRemote)
#include "tst_SettingsRemote.moc"
