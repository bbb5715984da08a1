/*
 * Tests the about card and the navigation update button against each update state. AboutRig builds
 * a state from a fixture, optionally stores a service address in the settings, and shows an
 * AboutView. Each test then sets an update state and reads the update labels, looks controls up by
 * object name, or clicks them. OpenedLinks catches the desktop's link opening, so a click can be
 * checked against the address it opened without starting a browser. The data-driven slots pair a
 * state name with the expected text and with the one action control that should exist for it.
 */
#include "about/AboutView.h"
#include "panel/SidebarNavView.h"
#include "models/SettingsKeys.h"
#include "state/LarkState.h"
#include "ImageColors.h"
#include "StateFixture.h"
#include "views/controls/NavUpdateButton.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QHash>
#include <QLabel>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Stored as the service address when a rig is configured. The expected link targets in
// linksOpenTheirOwnAddresses_data come from it: the site root ends in "/site/" and support is
// "/site/support".
const QString service = QStringLiteral("https://wendlark.invalid/site");
// An https download address for the available state. The tests expect the update button to open
// exactly this address.
const QUrl download(QStringLiteral("https://downloads.wendlark.invalid/wendlark-9.9.9.tar.gz"));

// Takes the addresses the desktop would open, so no browser starts.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    // Registers this object's open slot for both http and https, so any desktop request to open
    // such an address is appended to urls instead of reaching a browser.
    OpenedLinks()
    {
        QDesktopServices::setUrlHandler(u"https"_qs, this, "open");
        QDesktopServices::setUrlHandler(u"http"_qs, this, "open");
    }
    // Removes both handlers, so link openings after this object is gone no longer go to it.
    ~OpenedLinks() override
    {
        QDesktopServices::unsetUrlHandler(u"https"_qs);
        QDesktopServices::unsetUrlHandler(u"http"_qs);
    }
    // Every address handed to the handler, in the order it was opened.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// Members are declared fixture, state, view, so they are destroyed in the reverse order: the view
// goes before the state it was built on, and the state before the fixture it came from.
struct AboutRig {
    StateFixture fixture;
    std::unique_ptr<LarkState> state;
    std::unique_ptr<AboutView> view;

    explicit AboutRig(bool configured)
    {
        // Only a configured rig writes the address. An unconfigured rig has no service, and the
        // view must then show the not-configured text.
        if (configured)
            fixture.settings->setValue(SettingsKeys::serviceURL, service);
        LarkStateEnvironment env = fixture.environment();
        // Clears the environment's service variable, so the address can come only from the
        // settings and an unconfigured rig really has none.
        env.serviceURLVariable.clear();
        state = std::make_unique<LarkState>(env);
        state->panel().setReduceMotion(true);
        view = std::make_unique<AboutView>(*state, [] {});
        view->show();
    }

    // Gathers the text of every label named aboutUpdateText. A comparison with a one-item list
    // therefore also proves that exactly one such label exists.
    QStringList updateTexts() const
    {
        QStringList texts;
        for (QLabel *label : view->findChildren<QLabel *>(u"aboutUpdateText"_qs))
            texts.append(label->text());
        return texts;
    }
    // Returns null when the view has no control of that name in its current state. Tests use that
    // null to check that a control is absent.
    template<typename T = QAbstractButton>
    T *find(const QString &name) const
    {
        return view->findChild<T *>(name);
    }
};

// Maps a data-row name to a state. Any other name, including "upToDate" and the screenshot test's
// "none", gives up to date.
UpdateState stateNamed(const QString &name)
{
    if (name == QLatin1String("checking"))
        return UpdateState::checking();
    if (name == QLatin1String("available"))
        return UpdateState::available(u"9.9.9"_qs, download);
    if (name == QLatin1String("error"))
        return UpdateState::error();
    if (name == QLatin1String("notChecked"))
        return UpdateState::notChecked();
    return UpdateState::upToDate();
}

} // namespace

class tst_AboutView : public QObject {
    Q_OBJECT

private slots:
    void updateAreaShowsEachState_data();
    void updateAreaShowsEachState();
    void footerAndAboutShowTheBuildsVersion();
    void openPopoverFollowsARunningCheck();
    void linksOpenTheirOwnAddresses_data();
    void linksOpenTheirOwnAddresses();
    void downloadOpensOnlyHttps();
    void withoutAServiceNothingClaimsToBeChecked_data();
    void withoutAServiceNothingClaimsToBeChecked();
    void updateButtonNeverCallsAFailureUpToDate_data();
    void updateButtonNeverCallsAFailureUpToDate();
    void screenshotsInBothAppearances();
};

// Each row holds a state name, the one expected update text, and the object name of the single
// action control, or an empty name when none may exist.
void tst_AboutView::updateAreaShowsEachState_data()
{
    QTest::addColumn<QString>("stateName");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("control"); // the one action control, if any

    QTest::newRow("not checked yet")
        << "notChecked" << QStringList{u"Updates have not been checked yet."_qs} << "";
    QTest::newRow("checking") << "checking" << QStringList{u"Checking for updates..."_qs}
                              << "aboutSpinner";
    QTest::newRow("up to date")
        << "upToDate"
        << QStringList{QStringLiteral("Wendlark %1 is up to date.").arg(LarkState::currentVersion())}
        << "";
    QTest::newRow("available") << "available" << QStringList{u"Version 9.9.9 is available."_qs}
                               << "aboutUpdateButton";
    QTest::newRow("error") << "error" << QStringList{u"The update check failed."_qs}
                           << "aboutUpdateLink";
}

void tst_AboutView::updateAreaShowsEachState()
{
    QFETCH(QString, stateName);
    QFETCH(QStringList, texts);
    QFETCH(QString, control);

    AboutRig rig(true);
    rig.state->setUpdateState(stateNamed(stateName));
    QCOMPARE(rig.updateTexts(), texts);
    // Each of the three controls must exist exactly when it is the row's control. For "checking"
    // only aboutSpinner exists; for "not checked yet" none of the three does.
    const QStringList controls = {u"aboutSpinner"_qs, u"aboutUpdateButton"_qs, u"aboutUpdateLink"_qs};
    for (const QString &name : controls)
        QCOMPARE(rig.view->findChild<QWidget *>(name) != nullptr, name == control);
    if (stateName == QLatin1String("error")) {
        // The link names the site it leads to.
        QVERIFY(rig.find(u"aboutUpdateLink"_qs)->text().contains(u"wendlark.invalid"_qs));
    }
    // The card keeps its fixed width whatever the update area shows.
    QCOMPARE(rig.view->width(), AboutView::cardWidth);
    // BUILD_VERSION is a string literal joined at compile time, so the expected text is the
    // build's own version.
    QCOMPARE(rig.find<QLabel>(u"aboutVersion"_qs)->text(), QStringLiteral("Version " BUILD_VERSION));
}

void tst_AboutView::footerAndAboutShowTheBuildsVersion()
{
    AboutRig rig(true);
    rig.state->setUpdateState(UpdateState::upToDate());
    // The sidebar is built on the same state as the about view. Both labels must come from the one
    // build version, each in its own wording.
    SidebarNavView sidebar(*rig.state);
    sidebar.show();
    // Each in its own form, both the one version the build was configured with.
    QCOMPARE(sidebar.findChild<QLabel *>(u"sidebarVersion"_qs)->text(),
             QStringLiteral("Wendlark v" BUILD_VERSION));
    QCOMPARE(rig.find<QLabel>(u"aboutVersion"_qs)->text(), QStringLiteral("Version " BUILD_VERSION));
    QCOMPARE(rig.updateTexts(),
             QStringList{QStringLiteral("Wendlark " BUILD_VERSION " is up to date.")});
}

// All three changes go to the same open view. Its controls must follow each change: the spinner
// goes when a result arrives, and the update button goes when a new check starts.
void tst_AboutView::openPopoverFollowsARunningCheck()
{
    AboutRig rig(true);
    rig.state->setUpdateState(UpdateState::checking());
    QVERIFY(rig.find<QWidget>(u"aboutSpinner"_qs));
    rig.state->setUpdateState(UpdateState::available(u"9.9.9"_qs, download));
    QVERIFY(!rig.find<QWidget>(u"aboutSpinner"_qs));
    QCOMPARE(rig.updateTexts(), QStringList{u"Version 9.9.9 is available."_qs});
    rig.state->setUpdateState(UpdateState::checking());
    QVERIFY(!rig.find(u"aboutUpdateButton"_qs));
    QCOMPARE(rig.updateTexts(), QStringList{u"Checking for updates..."_qs});
}

void tst_AboutView::linksOpenTheirOwnAddresses_data()
{
    QTest::addColumn<QString>("stateName");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("update button") << "available"
                                   << "aboutUpdateButton" << download;
    // The error link leads to the site root, with its trailing slash, not to the support page.
    QTest::newRow("error link goes home, not to support")
        << "error"
        << "aboutUpdateLink" << QUrl(u"https://wendlark.invalid/site/"_qs);
    QTest::newRow("support") << "upToDate"
                             << "aboutSupportCard" << QUrl(u"https://wendlark.invalid/site/support"_qs);
    QTest::newRow("author card") << "upToDate"
                                 << "aboutAuthorCard" << QUrl(u"https://wendlark.invalid/site/"_qs);
}

void tst_AboutView::linksOpenTheirOwnAddresses()
{
    QFETCH(QString, stateName);
    QFETCH(QString, control);
    QFETCH(QUrl, expected);

    // Created before the rig, so the handler is already in place when the click happens and
    // outlives the view.
    OpenedLinks opened;
    AboutRig rig(true);
    rig.state->setUpdateState(stateNamed(stateName));
    QAbstractButton *button = rig.find(control);
    QVERIFY(button);
    // The button must be enabled, because a disabled button ignores the click and the opened list
    // would stay empty.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(opened.urls, QList<QUrl>{expected});
}

void tst_AboutView::downloadOpensOnlyHttps()
{
    OpenedLinks opened;
    AboutRig rig(true);
    // This state carries a plain-http download address. Clicking its button must open nothing.
    rig.state->setUpdateState(UpdateState::available(u"9.9.9"_qs, QUrl(u"http://a.example/x"_qs)));
    QTest::mouseClick(rig.find(u"aboutUpdateButton"_qs), Qt::LeftButton);
    // The https address comes second. The comparison below accepts it alone, so anything opened by
    // the first click would show up as an extra entry.
    rig.state->setUpdateState(UpdateState::available(u"9.9.9"_qs, download));
    QTest::mouseClick(rig.find(u"aboutUpdateButton"_qs), Qt::LeftButton);
    // The second click is the marker: only its address was opened.
    QCOMPARE(opened.urls, QList<QUrl>{download});
}

// Every state is shown with no service configured, including results left over from an earlier
// check.
void tst_AboutView::withoutAServiceNothingClaimsToBeChecked_data()
{
    QTest::addColumn<QString>("stateName");
    QTest::newRow("before any check") << "notChecked";
    QTest::newRow("stale up to date") << "upToDate";
    QTest::newRow("stale error") << "error";
    QTest::newRow("stale available") << "available";
}

void tst_AboutView::withoutAServiceNothingClaimsToBeChecked()
{
    QFETCH(QString, stateName);
    OpenedLinks opened;
    AboutRig rig(false);
    rig.state->setUpdateState(stateNamed(stateName));
    // Whatever the state, the only text is the not-configured line.
    QCOMPARE(rig.updateTexts(),
             QStringList{u"Updates are not checked: no update service is configured."_qs});
    QVERIFY(!rig.find(u"aboutUpdateButton"_qs));
    QVERIFY(!rig.find(u"aboutUpdateLink"_qs));
    // Both cards exist but are disabled. They are clicked anyway, and the empty list below proves
    // that neither opened anything.
    for (const QString &name : {u"aboutSupportCard"_qs, u"aboutAuthorCard"_qs}) {
        QAbstractButton *card = rig.find(name);
        QVERIFY(!card->isEnabled());
        QTest::mouseClick(card, Qt::LeftButton);
    }
    QVERIFY(rig.find(u"aboutSupportCard"_qs)->text().isEmpty());
    QCOMPARE(opened.urls, QList<QUrl>());
}

// For each appearance and each of five states, saves a picture of the card and checks that its
// dominant colour is near the theme's about background. "none" means an unconfigured rig, whose
// state name falls through to up to date.
void tst_AboutView::screenshotsInBothAppearances()
{
    const QHash<QString, QString> shownText{
        {u"none"_qs, u"Updates are not checked: no update service is configured."_qs},
        {u"checking"_qs, u"Checking for updates..."_qs},
        {u"upToDate"_qs, QStringLiteral("Wendlark %1 is up to date.").arg(LarkState::currentVersion())},
        {u"available"_qs, u"Version 9.9.9 is available."_qs},
        {u"error"_qs, u"The update check failed."_qs},
    };
    for (const Appearance look : {Appearance::dark, Appearance::light}) {
        for (const QString &stateName :
             {u"none"_qs, u"checking"_qs, u"upToDate"_qs, u"available"_qs, u"error"_qs}) {
            AboutRig rig(stateName != QLatin1String("none"));
            rig.state->preferences().setAppearance(look);
            rig.state->setUpdateState(stateNamed(stateName));
            QCOMPARE(rig.view->width(), AboutView::cardWidth);
            const QImage shot = rig.view->grab().toImage();
            const QString name = QStringLiteral("about-%1-%2.png")
                                     .arg(look == Appearance::dark ? u"dark"_qs : u"light"_qs,
                                          stateName);
            // The saved file is named after the appearance and the state, for example
            // about-dark-checking.png.
            QVERIFY(shot.save(artifactPath(name)));
            // What the picture shows: the card of its appearance, and the state's own words.
            QVERIFY2(nearColor(mostCommonColor(shot), rig.state->preferences().theme().aboutBg()),
                     qPrintable(mostCommonColor(shot).name()));
            QCOMPARE(rig.updateTexts(), QStringList{shownText.value(stateName)});
        }
    }
}

// Each row gives a state, the button's tooltip and whether the button is enabled. Only the
// available state is clickable.
void tst_AboutView::updateButtonNeverCallsAFailureUpToDate_data()
{
    QTest::addColumn<UpdateState>("state");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("clickable");
    // This local address hides the namespace-level download.
    const QUrl download(QStringLiteral("https://example.invalid/wendlark.tar.gz"));
    QTest::newRow("available") << UpdateState::available(QStringLiteral("9.0.0"), download)
                               << QStringLiteral("Update available") << true;
    QTest::newRow("checking") << UpdateState::checking() << QStringLiteral("Checking for updates…")
                              << false;
    QTest::newRow("failed") << UpdateState::error() << QStringLiteral("Update check failed") << false;
    QTest::newRow("up to date") << UpdateState::upToDate() << QStringLiteral("Up to date") << false;
    QTest::newRow("not checked") << UpdateState::notChecked()
                                 << QStringLiteral("Updates are not checked") << false;
}

void tst_AboutView::updateButtonNeverCallsAFailureUpToDate()
{
    QFETCH(UpdateState, state);
    QFETCH(QString, toolTip);
    QFETCH(bool, clickable);
    // The button stands alone, with no view or state behind it, so only setUpdateState decides its
    // tooltip and whether it is enabled.
    NavUpdateButton button;
    button.setUpdateState(state);
    QCOMPARE(button.toolTip(), toolTip);
    QCOMPARE(button.isEnabled(), clickable);
}

QTEST_MAIN(tst_AboutView)
#include "tst_AboutView.moc"
