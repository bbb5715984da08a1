// The settings popover's appearance cards on a real LarkState with temporary settings: which
// swatch carries the ring for every accent text, what a chosen colour is stored as, the font size
// steps at and between the limits (reaching a real tab's shell), the panel height value, and the
// launch at login switch against a temporary autostart folder.

#include "models/SettingsSnapshot.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "platform/LoginItem.h"
#include "settings/AccentColorCard.h"
#include "settings/AccentSwatchButton.h"
#include "settings/CustomAccentSwatch.h"
#include "settings/FontSizeCard.h"
#include "settings/FontStepButton.h"
#include "settings/NewTabsCard.h"
#include "settings/PanelHeightCard.h"
#include "settings/PanelPlacementCard.h"
#include "settings/SettingsRow.h"
#include "settings/TransparentColorWell.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TerminalAreaFixture.h"
#include "views/controls/LarkToggle.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QAccessible>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

const QString settingsKey = QStringLiteral("Wendlark.Settings");

// The settings record as the file holds it; empty fields when there is none.
SettingsSnapshot storedRecord(StateFixture &f)
{
    f.settings->sync();
    return SettingsSnapshot::decode(f.stored(settingsKey)).value_or(SettingsSnapshot());
}

// Whether the swatch's drawing shows its selection ring: the ring runs along the slot's edge,
// where an unselected swatch leaves the background, as in the slot's corner.
bool drawsRing(QWidget *swatch)
{
    const QImage image = swatch->grab().toImage();
    return image.pixel(1, image.height() / 2) != image.pixel(0, 0);
}

// "rows columns" as the tab's shell reports its terminal's size.
QString shellSize(TerminalSession *tab, const QString &mark)
{
    QTest::keyClicks(&viewOf(tab), QStringLiteral("echo %1:$(stty size):\r").arg(mark));
    const QRegularExpression report(mark + QStringLiteral(":(\\d+ \\d+):"));
    QString size;
    (void)QTest::qWaitFor(
        [&] {
        size = report.match(screenText(tab)).captured(1);
        return !size.isEmpty();
        },
        TerminalAreaFixture::promptWaitMs);
    return size;
}

} // namespace

class tst_SettingsCards : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exactlyOneSwatchCarriesTheRing_data();
    void exactlyOneSwatchCarriesTheRing();
    void clickingAPresetStoresItEveryTime();
    void chosenColourIsStoredAsLowerCaseHex_data();
    void chosenColourIsStoredAsLowerCaseHex();
    void colourChooserWritesOnlyWhatTheUserPicks();
    void fontStepsStopAtTheLimits_data();
    void fontStepsStopAtTheLimits();
    void everyOpenTabTakesTheNewSizeAtOnce();
    void panelHeightShowsTheWholeNumber_data();
    void panelHeightShowsTheWholeNumber();
    void launchAtLoginShowsWhatIsOnDisk_data();
    void launchAtLoginShowsWhatIsOnDisk();
    void launchAtLoginRereadsTheDiskWhenShown();
    void openOnGoesThroughTheMonitorsAndIsKept();
    void fullSizeLetsZoomReachTheWholeMonitor();
    void newTabsDirectorySwitchShowsAndStoresTheSetting();
};

void tst_SettingsCards::initTestCase()
{
    // For the real tab.
    usePlainShell();
}

void tst_SettingsCards::exactlyOneSwatchCarriesTheRing_data()
{
    QTest::addColumn<QString>("accent");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QColor>("customColor");
    const QColor green = LarkTheme::defaultAccent();
    QTest::newRow("the default is the first preset") << "#35d07f" << 0 << green;
    QTest::newRow("amber") << "#f0b429" << 1 << QColor(0xf0, 0xb4, 0x29);
    QTest::newRow("ice") << "#6ec1ff" << 2 << QColor(0x6e, 0xc1, 0xff);
    QTest::newRow("magenta") << "#e05a9b" << 3 << QColor(0xe0, 0x5a, 0x9b);
    QTest::newRow("the default in upper case is custom") << "#35D07F" << -1 << green;
    QTest::newRow("a colour of no preset") << "#123456" << -1 << QColor(0x12, 0x34, 0x56);
    QTest::newRow("a preset with a blank before it is custom")
        << " #f0b429" << -1 << QColor(0xf0, 0xb4, 0x29);
    QTest::newRow("unreadable text shows the default") << "not a colour" << -1 << green;
    QTest::newRow("empty text shows the default") << "" << -1 << green;
}

void tst_SettingsCards::exactlyOneSwatchCarriesTheRing()
{
    QFETCH(QString, accent);
    QFETCH(int, selected);
    QFETCH(QColor, customColor);
    StateFixture f;
    auto state = f.make();
    state->preferences().setAccentHex(accent);
    AccentColorCard card(state->preferences());
    card.show();

    const QList<AccentSwatchButton *> presets = card.presetSwatches();
    QCOMPARE(presets.size(), 4);
    for (int i = 0; i < presets.size(); ++i) {
        QCOMPARE(presets[i]->hex(), AccentColorCard::accentPresets()[i].hex);
        QCOMPARE(presets[i]->isSelected(), i == selected);
        QCOMPARE(drawsRing(presets[i]), i == selected);
    }
    QCOMPARE(card.customSwatch()->isSelected(), selected < 0);
    QCOMPARE(drawsRing(card.customSwatch()), selected < 0);
    // Screen readers hear the same: the ringed swatch alone is checked.
    QList<QAbstractButton *> clickable(presets.cbegin(), presets.cend());
    clickable.append(card.customSwatch()->well());
    for (qsizetype i = 0; i < clickable.size(); ++i) {
        QAccessibleInterface *swatch = QAccessible::queryAccessibleInterface(clickable[i]);
        QVERIFY(swatch);
        const bool ringed = i < presets.size() ? i == selected : selected < 0;
        QVERIFY2(swatch->state().checkable, qPrintable(swatch->text(QAccessible::Name)));
        QCOMPARE(bool(swatch->state().checked), ringed);
    }
    QCOMPARE(card.customSwatch()->color().rgb(), customColor.rgb());
    // The swatch is painted in that colour at its centre.
    const QImage custom = card.customSwatch()->grab().toImage();
    QCOMPARE(custom.pixel(custom.width() / 2, custom.height() / 2), customColor.rgb());
}

void tst_SettingsCards::clickingAPresetStoresItEveryTime()
{
    StateFixture f;
    auto state = f.make();
    AccentColorCard card(state->preferences());
    card.show();
    AccentSwatchButton *amber = card.presetSwatches().at(1);

    QTest::mouseClick(amber, Qt::LeftButton);
    QCOMPARE(state->preferences().accentHex(), QStringLiteral("#f0b429"));
    QVERIFY(amber->isSelected());
    QVERIFY(QAccessible::queryAccessibleInterface(amber)->state().checked);
    QVERIFY(!QAccessible::queryAccessibleInterface(card.presetSwatches().at(0))->state().checked);
    QCOMPARE(storedRecord(f).accentHex.value_or(QString()), QStringLiteral("#f0b429"));

    // A second click on the selected preset saves again, and it stays checked.
    f.settings->remove(settingsKey);
    QTest::mouseClick(amber, Qt::LeftButton);
    QCOMPARE(storedRecord(f).accentHex.value_or(QString()), QStringLiteral("#f0b429"));
    QVERIFY(QAccessible::queryAccessibleInterface(amber)->state().checked);
}

void tst_SettingsCards::chosenColourIsStoredAsLowerCaseHex_data()
{
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::newRow("rgb") << QColor(0x12, 0xab, 0xef) << "#12abef";
    QTest::newRow("a preset's colour") << QColor(0xe0, 0x5a, 0x9b) << "#e05a9b";
    QTest::newRow("given in hsv") << QColor::fromHsv(0, 255, 255) << "#ff0000";
    QTest::newRow("translucent: opacity is not kept") << QColor(0x10, 0x20, 0x30, 0x40) << "#102030";
    QTest::newRow("no colour at all falls back to the default") << QColor() << "#35d07f";
}

void tst_SettingsCards::chosenColourIsStoredAsLowerCaseHex()
{
    QFETCH(QColor, chosen);
    QFETCH(QString, stored);
    StateFixture f;
    auto state = f.make();
    state->preferences().setAccentHex(QStringLiteral("#123456"));
    AccentColorCard card(state->preferences());
    card.setAccentColor(chosen);
    QCOMPARE(state->preferences().accentHex(), stored);
    QCOMPARE(storedRecord(f).accentHex.value_or(QString()), stored);
    QCOMPARE(card.accentColor().rgb(), QColor(stored).rgb());
}

void tst_SettingsCards::colourChooserWritesOnlyWhatTheUserPicks()
{
    StateFixture f;
    auto state = f.make();
    // The default's text in upper case: the custom swatch is selected and must stay so.
    state->preferences().setAccentHex(QStringLiteral("#35D07F"));
    AccentColorCard card(state->preferences());
    card.show();
    TransparentColorWell *well = card.customSwatch()->well();
    QVERIFY(!well->chooser());

    // The well lies over the whole swatch, so a click anywhere on it opens the chooser, which
    // shows the accent without writing it back.
    for (const QPoint at : {QPoint(0, 0), QPoint(39, 23), QPoint(20, 12)})
        QCOMPARE(card.customSwatch()->childAt(at), well);
    QTest::mouseClick(well, Qt::LeftButton);
    QColorDialog *chooser = well->chooser();
    QVERIFY(chooser);
    QCOMPARE(chooser->currentColor().rgb(), LarkTheme::defaultAccent().rgb());
    QCOMPARE(state->preferences().accentHex(), QStringLiteral("#35D07F"));

    // Picking the magenta preset's colour selects that preset.
    chooser->setCurrentColor(QColor(0xe0, 0x5a, 0x9b));
    QCOMPARE(state->preferences().accentHex(), QStringLiteral("#e05a9b"));
    QVERIFY(card.presetSwatches().at(3)->isSelected());
    QVERIFY(!card.customSwatch()->isSelected());

    // An accent chosen elsewhere while it is open shows in it, again without a write.
    QSignalSpy writes(&state->preferences(), &PreferencesStore::accentHexChanged);
    QTest::mouseClick(card.presetSwatches().at(2), Qt::LeftButton);
    QCOMPARE(chooser->currentColor().rgb(), QColor(0x6e, 0xc1, 0xff).rgb());
    QCOMPARE(writes.size(), 1);

    // Escape ends the chooser and its popup.
    QTest::keyClick(chooser, Qt::Key_Escape);
    QTRY_VERIFY(!well->chooser());
    QCOMPARE(state->preferences().accentHex(), QStringLiteral("#6ec1ff"));
}

void tst_SettingsCards::fontStepsStopAtTheLimits_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<double>("result");
    QTest::newRow("13 minus") << 13.0 << false << 11.0;
    QTest::newRow("11 minus") << 11.0 << false << 9.0;
    QTest::newRow("9 minus stays") << 9.0 << false << 9.0;
    QTest::newRow("10 minus stops at 9") << 10.0 << false << 9.0;
    QTest::newRow("25 plus") << 25.0 << true << 27.0;
    QTest::newRow("27 plus stops at 28") << 27.0 << true << 28.0;
    QTest::newRow("28 plus stays") << 28.0 << true << 28.0;
    QTest::newRow("28 minus") << 28.0 << false << 26.0;
    QTest::newRow("a fraction keeps its fraction") << 12.5 << true << 14.5;
}

void tst_SettingsCards::fontStepsStopAtTheLimits()
{
    QFETCH(double, start);
    QFETCH(bool, plus);
    QFETCH(double, result);
    StateFixture f;
    auto state = f.make();
    state->preferences().setFontSize(start);
    FontSizeCard card(state->preferences());
    card.show();
    QCOMPARE(card.valueText(), QString::number(int(start)));
    f.settings->remove(settingsKey);
    QSignalSpy assigned(&state->preferences(), &PreferencesStore::fontSizeChanged);

    QTest::mouseClick(plus ? card.plusButton() : card.minusButton(), Qt::LeftButton);
    QCOMPARE(state->preferences().fontSize(), result);
    // Saved also where it stays, notified only where it changes, and the tab's terminal follows.
    QCOMPARE(assigned.size(), result == start ? 0 : 1);
    QCOMPARE(storedRecord(f).fontSize.value_or(-1), result);
    QCOMPARE(card.valueText(), QString::number(int(result)));
    QCOMPARE(state->tabs().activeSession()->font(),
             TerminalSession::resolveFont(state->preferences().fontName(), result));
}

void tst_SettingsCards::everyOpenTabTakesTheNewSizeAtOnce()
{
    TerminalAreaFixture rig;
    QVERIFY(rig.start());
    TerminalSession *first = rig.tab();
    TerminalSession *second = rig.state->tabs().createSession();
    rig.state->tabs().switchToSession(first->id());
    const QString before = shellSize(first, QStringLiteral("A"));
    QVERIFY(!before.isEmpty());

    FontSizeCard card(rig.state->preferences());
    card.show();
    QTest::mouseClick(card.plusButton(), Qt::LeftButton);
    QTest::mouseClick(card.plusButton(), Qt::LeftButton);

    const QFont expected = TerminalSession::resolveFont(rig.state->preferences().fontName(), 17);
    for (TerminalSession *tab : {first, second})
        QCOMPARE(tab->font(), expected);
    // The running shell sees a smaller grid in the same area.
    const QString after = shellSize(first, QStringLiteral("B"));
    QVERIFY(!after.isEmpty());
    const auto columns = [](const QString &size) { return size.section(QLatin1Char(' '), 1).toInt(); };
    QVERIFY2(columns(after) < columns(before), qPrintable(before + QStringLiteral(" -> ") + after));
}

void tst_SettingsCards::panelHeightShowsTheWholeNumber_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << 600.0 << "600";
    QTest::newRow("a fraction is dropped, not rounded") << 600.5 << "600";
    QTest::newRow("just under the next") << 799.9 << "799";
}

void tst_SettingsCards::panelHeightShowsTheWholeNumber()
{
    QFETCH(double, height);
    QFETCH(QString, shown);
    StateFixture f;
    auto state = f.make();
    PanelHeightCard card(*state);
    state->panel().setExpandedSize(QSizeF(state->panel().expandedSize().width(), height));
    QCOMPARE(card.heightValueText(), shown);
}

void tst_SettingsCards::launchAtLoginShowsWhatIsOnDisk_data()
{
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<bool>("onAfterClick");
    QTest::newRow("off: a click writes the entry") << false << false << true;
    QTest::newRow("on: a click removes the entry") << true << false << false;
    QTest::newRow("a write that fails shows off") << false << true << false;
}

void tst_SettingsCards::launchAtLoginShowsWhatIsOnDisk()
{
    QFETCH(bool, enabledBefore);
    QFETCH(bool, folderIsAFile);
    QFETCH(bool, onAfterClick);
    StateFixture f;
    const QString folder = f.dir.file(QStringLiteral("xdg/autostart"));
    LoginItem item(folder, QStringLiteral("/opt/wendlark/bin/wendlark"));
    if (enabledBefore)
        item.setEnabled(true);
    if (folderIsAFile) {
        QVERIFY(QDir().mkpath(f.dir.file(QStringLiteral("xdg"))));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QCOMPARE(item.isEnabled(), enabledBefore);
    LarkStateEnvironment env = f.environment();
    env.loginItem = &item;
    LarkState state(env);
    PanelHeightCard card(state);
    card.show();
    LarkToggle *toggle = card.launchAtLoginToggle();
    QCOMPARE(toggle->isOn(), enabledBefore);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(toggle->isOn(), onAfterClick);
    QCOMPARE(item.isEnabled(), onAfterClick);
    QCOMPARE(QFileInfo(item.filePath()).isFile(), onAfterClick);
}

void tst_SettingsCards::launchAtLoginRereadsTheDiskWhenShown()
{
    StateFixture f;
    LoginItem item(f.dir.file(QStringLiteral("autostart")),
                   QStringLiteral("/opt/wendlark/bin/wendlark"));
    LarkStateEnvironment env = f.environment();
    env.loginItem = &item;
    LarkState state(env);
    PanelHeightCard card(state);
    card.show();
    QVERIFY(!card.launchAtLoginToggle()->isOn());

    // Another program (or the user) adds the entry while the popover is closed.
    card.hide();
    item.setEnabled(true);
    card.show();
    QVERIFY(card.launchAtLoginToggle()->isOn());
}

// Each click on "Open On" goes to the next monitor by name and back to the pointer's; what is
// shown and what a restart reads are the same choice.
void tst_SettingsCards::openOnGoesThroughTheMonitorsAndIsKept()
{
    StateFixture f;
    f.screens = ScreenLayout(
        {{ScreenRect(0, 0, 1440, 900), ScreenRect(0, 0, 1440, 875), QStringLiteral("DP-1")},
         {ScreenRect(1440, 0, 1920, 1080), ScreenRect(1440, 0, 1920, 1080), QStringLiteral("HDMI-2")}},
        0);
    {
        auto state = f.make();
        PanelPlacementCard card(*state);
        card.show();
        const QStringList expected{QStringLiteral("DP-1"), QStringLiteral("HDMI-2"), QString(),
                                   QStringLiteral("DP-1"), QStringLiteral("HDMI-2")};
        for (const QString &next : expected) {
            QTest::mouseClick(card.openOnRow(), Qt::LeftButton);
            QCOMPARE(state->preferences().openOnScreen(), next);
        }
        state->preferences().writeNow();
    }
    // A monitor chosen earlier and not connected now is kept, and the next click goes back to
    // the pointer's.
    QCOMPARE(PanelPlacementCard::nextOpenOn(QStringLiteral("GONE"), {QStringLiteral("DP-1")}),
             QString());
    auto restarted = f.make();
    QCOMPARE(restarted->preferences().openOnScreen(), QStringLiteral("HDMI-2"));
    QCOMPARE(PanelPlacementCard::openOnText(QString()), QStringLiteral("Monitor with Pointer"));
}

void tst_SettingsCards::fullSizeLetsZoomReachTheWholeMonitor()
{
    StateFixture f;
    {
        auto state = f.make();
        PanelPlacementCard card(*state);
        card.show();
        QVERIFY(!card.fillsScreenToggle()->isOn());
        state->panel().toggleMaxMin();
        QCOMPARE(state->panel().expandedSize(), QSizeF(1000, 875));
        state->panel().toggleMaxMin();

        QTest::mouseClick(card.fillsScreenToggle(), Qt::LeftButton);
        QVERIFY(state->preferences().panelFillsScreen());
        state->panel().toggleMaxMin();
        QCOMPARE(state->panel().expandedSize(), QSizeF(1440, 875));
        state->preferences().writeNow();
    }
    QVERIFY(f.make()->preferences().panelFillsScreen());
}

// The switch shows the stored setting (on when nothing is stored), a click stores the other value,
// and a change made elsewhere shows at once.
void tst_SettingsCards::newTabsDirectorySwitchShowsAndStoresTheSetting()
{
    StateFixture f;
    auto state = f.make();
    NewTabsCard card(state->preferences());
    card.show();
    QVERIFY(card.toggle()->isOn());
    QTest::mouseClick(card.toggle(), Qt::LeftButton);
    QVERIFY(!state->preferences().newTabsInActiveDirectory());
    state->preferences().writeNow();
    QCOMPARE(QSettings(f.settings->fileName(), QSettings::IniFormat)
                 .value(QStringLiteral("Wendlark.newTabsInActiveDirectory")),
             QVariant(false));
    state->preferences().setNewTabsInActiveDirectory(true);
    QVERIFY(card.toggle()->isOn());
}

QTEST_MAIN(tst_SettingsCards)
#include "tst_SettingsCards.moc"
