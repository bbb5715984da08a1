// The panel's size, place, dock and pin have one owner, the panel store: each change reaches the
// settings file at once, with no quit to ask for it, and the next start takes them back, kept on
// the screens it finds. A file without them starts at the start-up's place.

#include "geometry/PanelGeometry.h"
#include "models/SettingsKeys.h"
#include "models/SettingsSnapshot.h"
#include "ScreenRectPrinting.h"
#include "StateFixture.h"

#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

const ScreenRect laptop(0, 0, 1440, 875);
const ScreenRect large(0, 0, 1920, 1080);

// What the settings file on disk holds for the panel, read as the next start reads it.
std::optional<SettingsSnapshot> recordOnDisk(const QString &path)
{
    return SettingsSnapshot::decode(
        QSettings(path, QSettings::IniFormat).value(SettingsKeys::settings).toByteArray());
}

} // namespace

class tst_PanelKept : public QObject {
    Q_OBJECT

private slots:
    void placeDockSizeAndPinComeBackAtTheNextStart_data();
    void placeDockSizeAndPinComeBackAtTheNextStart();
    void aFileWithoutThemStartsAtTheStartUpPlace();
};

void tst_PanelKept::placeDockSizeAndPinComeBackAtTheNextStart_data()
{
    QTest::addColumn<ScreenRect>("before"); // the screen the user set them on
    QTest::addColumn<ScreenRect>("after"); // the screen of the next start
    QTest::addColumn<ScreenRect>("frame");
    QTest::addColumn<ScreenEdge>("edge");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<ScreenRect>("frameAfter");
    QTest::addColumn<double>("offsetAfter");

    QTest::newRow("docked right, pinned")
        << laptop << laptop << ScreenRect(740, 300, 700, 500) << ScreenEdge::right << 672.0 << true
        << ScreenRect(740, 300, 700, 500) << 672.0;
    QTest::newRow("docked at the top")
        << laptop << laptop << ScreenRect(600, 375, 520, 500) << ScreenEdge::top << 600.0 << false
        << ScreenRect(600, 375, 520, 500) << 600.0;
    QTest::newRow("set on a larger screen: kept on the smaller one")
        << large << laptop << ScreenRect(1400, 500, 520, 500) << ScreenEdge::right << 900.0 << false
        << ScreenRect(920, 375, 520, 500) << 747.0;
}

void tst_PanelKept::placeDockSizeAndPinComeBackAtTheNextStart()
{
    QFETCH(ScreenRect, before);
    QFETCH(ScreenRect, after);
    QFETCH(ScreenRect, frame);
    QFETCH(ScreenEdge, edge);
    QFETCH(double, offset);
    QFETCH(bool, pinned);
    QFETCH(ScreenRect, frameAfter);
    QFETCH(double, offsetAfter);
    StateFixture f;
    const QString path = f.settings->fileName();
    f.screens = StateFixture::layoutWithVisibleFrame(before);
    {
        auto state = f.make();
        PanelStore &panel = state->panel();
        panel.setExpandedSize(frame.size);
        panel.setPanelPosition(frame.origin);
        panel.setDockedEdge(edge);
        panel.setPillEdgeOffset(offset);
        panel.setIsPinned(pinned);
        // On disk without a quit: what a crash leaves is what the user last set.
        QTRY_VERIFY(recordOnDisk(path) && recordOnDisk(path)->pillEdgeOffset == offset);
        const SettingsSnapshot record = *recordOnDisk(path);
        QCOMPARE(record.expandedSize, std::optional<QSizeF>(frame.size));
        QCOMPARE(record.panelPosition, std::optional<QPointF>(frame.origin));
        QCOMPARE(record.dockedEdge, std::optional<ScreenEdge>(edge));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(SettingsKeys::panelPinned).toBool(),
                 pinned);
    }

    // The next start reads the file afresh, on the screen it finds.
    f.settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    f.screens = StateFixture::layoutWithVisibleFrame(after);
    auto state = f.make();
    const PanelStore &panel = state->panel();
    QCOMPARE(ScreenRect(panel.panelPosition(), panel.expandedSize()), frameAfter);
    QCOMPARE(panel.dockedEdge(), edge);
    QCOMPARE(panel.pillEdgeOffset(), offsetAfter);
    QCOMPARE(panel.pillCorner(), PanelGeometry::derivePillCorner(edge, offsetAfter, after));
    QCOMPARE(panel.isPinned(), pinned);
    QVERIFY(!panel.isExpanded());
    // Kept on this screen only: the file still holds what the user set, for the larger one.
    state->preferences().writeNow();
    QCOMPARE(recordOnDisk(path)->pillEdgeOffset, std::optional<double>(offset));
    QCOMPARE(recordOnDisk(path)->panelPosition, std::optional<QPointF>(frame.origin));
}

// An earlier build wrote no dock and no place: the pill starts at the left edge and the panel at
// the top left, as on a first start, and the start writes neither in their place.
void tst_PanelKept::aFileWithoutThemStartsAtTheStartUpPlace()
{
    StateFixture f;
    const QByteArray earlier = R"({"appearance":"light","expandedSize":[760,540]})";
    f.store(SettingsKeys::settings, earlier);
    auto state = f.make();
    const PanelStore &panel = state->panel();
    const PanelGeometry::DockedPill dock = PanelGeometry::startupDock(laptop);
    QCOMPARE(panel.dockedEdge(), dock.edge);
    QCOMPARE(panel.pillEdgeOffset(), dock.offset);
    QCOMPARE(ScreenRect(panel.panelPosition(), panel.expandedSize()), ScreenRect(0, 335, 760, 540));
    state->preferences().writeNow();
    const auto record = recordOnDisk(f.settings->fileName());
    QVERIFY(record);
    QCOMPARE(record->panelPosition, std::nullopt);
    QCOMPARE(record->dockedEdge, std::nullopt);
    QCOMPARE(record->pillEdgeOffset, std::nullopt);
    QCOMPARE(record->expandedSize, std::optional<QSizeF>(QSizeF(760, 540)));
}

QTEST_MAIN(tst_PanelKept)
#include "tst_PanelKept.moc"
