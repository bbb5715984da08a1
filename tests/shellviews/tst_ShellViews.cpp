#include "models/TerminalSession.h"
#include "TabStatusFixture.h"
#include "style/HexColor.h"
#include "views/controls/BundleImages.h"
#include "views/frame/DragHandleView.h"
#include "views/controls/LarkToggle.h"
#include "views/frame/LaunchSplashView.h"
#include "views/frame/PillView.h"
#include "views/frame/ResizeHandleView.h"
#include "views/frame/TrafficLightButtonsView.h"
#include "views/frame/TrafficLightColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

Q_DECLARE_METATYPE(wendlark::ResizeEdge)

namespace {

// What the widget itself paints, on a transparent image: the windows these views sit in are
// translucent, so no palette background belongs in the picture.
QImage grabImage(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// `layers` painted in order, each at its opacity, on one transparent pixel: what a grab holds
// where exactly those fills overlap.
QRgb composite(const QList<std::pair<QColor, qreal>> &layers)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter painter(&pixel);
    for (const auto &[color, opacity] : layers) {
        painter.setOpacity(opacity);
        painter.fillRect(QRect(0, 0, 1, 1), color);
    }
    painter.end();
    return pixel.pixel(0, 0);
}

bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Each channel of `c` lies between those of `a` and `b` (either order).
bool between(QRgb c, QRgb a, QRgb b, int tolerance = 3)
{
    auto in = [tolerance](int v, int x, int y) {
        return v >= std::min(x, y) - tolerance && v <= std::max(x, y) + tolerance;
    };
    return in(qRed(c), qRed(a), qRed(b)) && in(qGreen(c), qGreen(a), qGreen(b))
        && in(qBlue(c), qBlue(a), qBlue(b)) && in(qAlpha(c), qAlpha(a), qAlpha(b));
}

// How long the capsule is drawn along the line through `centre` (along x, or along y when
// `upright`), within `reach` pixels either side: each pixel counts by how far its colour has gone
// from the bar's towards the capsule's, so the smoothed ends count by their share.
double drawnLength(const QImage &image, QPoint centre, bool upright, QRgb bar, QRgb capsule, int reach)
{
    // The channel in which the two colours differ most measures best.
    const auto channel = [](QRgb c, int i) {
        return i == 0 ? qRed(c) : i == 1 ? qGreen(c) : i == 2 ? qBlue(c) : qAlpha(c);
    };
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (std::abs(channel(capsule, i) - channel(bar, i))
            > std::abs(channel(capsule, best) - channel(bar, best)))
            best = i;
    }
    const double span = channel(capsule, best) - channel(bar, best);
    double length = 0;
    for (int step = -reach; step <= reach; ++step) {
        const QPoint at = centre + (upright ? QPoint(0, step) : QPoint(step, 0));
        const double share = (channel(image.pixel(at), best) - channel(bar, best)) / span;
        length += std::clamp(share, 0.0, 1.0);
    }
    return length;
}

QString describe(QRgb c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// Grabs land in WENDLARK_SHELLVIEWS_GRABS when set (to look at them), else in a folder removed
// with the test.
class GrabFolder {
public:
    GrabFolder()
        : m_path(qEnvironmentVariableIsSet("WENDLARK_SHELLVIEWS_GRABS")
                     ? qEnvironmentVariable("WENDLARK_SHELLVIEWS_GRABS")
                     : m_temp.path())
    {
    }
    // `scale` enlarges small views pixel by pixel, for looking at them.
    void save(const QImage &image, QString name, int scale = 1) const
    {
        name.replace(QStringLiteral(", "), QStringLiteral("-"));
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
        const QImage shown = scale == 1 ? image : image.scaled(image.size() * scale);
        QVERIFY(shown.save(m_path + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private:
    TempDir m_temp;
    QString m_path;
};

void showAndWait(QWidget &widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

} // namespace

class tst_ShellViews : public QObject {
    Q_OBJECT

private slots:
    void toggleClickFlipsAndSlides();
    void toggleFollowsBoundFlag();
    void toggleTrack_data();
    void toggleTrack();

    void pillStatusColour_data();
    void pillStatusColour();
    void pillBreathesUntilAcknowledged();
    void pillShape_data();
    void pillShape();

    void resizeHandleDrag_data();
    void resizeHandleDrag();
    void dragHandleMovesPanel();

    void windowButtonActions();
    void windowButtonLooks_data();
    void windowButtonLooks();

    void splash_data();
    void splash();
    void bundleImagesLoad();

private:
    GrabFolder m_grabs;
};

// ---- toggle

void tst_ShellViews::toggleClickFlipsAndSlides()
{
    LarkToggle toggle(LarkTheme(true, std::nullopt));
    showAndWait(toggle);
    QSignalSpy toggled(&toggle, &LarkToggle::toggled);

    // A transparent corner outside the rounded track takes the click too.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(0, 0));
    QVERIFY(toggle.isOn());
    QCOMPARE(toggled.count(), 1);
    QVERIFY(toggle.thumbOffset() < LarkToggle::thumbOffsetOn);
    QTRY_COMPARE(toggle.thumbOffset(), LarkToggle::thumbOffsetOn);

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(27, 15));
    QVERIFY(!toggle.isOn());
    QCOMPARE(toggled.count(), 2);
    QTRY_COMPARE(toggle.thumbOffset(), LarkToggle::thumbOffsetOff);
}

void tst_ShellViews::toggleFollowsBoundFlag()
{
    StateFixture f;
    auto state = f.make();
    LarkToggle toggle(state->preferences().theme());
    QVERIFY(!toggle.bindTo(state.get(), "noSuchFlag"));
    QVERIFY(!toggle.bindTo(state.get(), "fontSize"));
    QVERIFY(toggle.bindTo(&state->panel(), "isPinned"));
    showAndWait(toggle);

    // A change from outside slides the thumb; the track shows the new value at once.
    state->panel().setIsPinned(true);
    QVERIFY(toggle.isOn());
    QVERIFY(toggle.thumbOffset() < LarkToggle::thumbOffsetOn);
    QTRY_COMPARE(toggle.thumbOffset(), LarkToggle::thumbOffsetOn);

    // A click writes the flag through its owner.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(14, 8));
    QVERIFY(!state->panel().isPinned());
    QVERIFY(!toggle.isOn());
    QTRY_COMPARE(toggle.thumbOffset(), LarkToggle::thumbOffsetOff);
}

void tst_ShellViews::toggleTrack_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<bool>("on");

    QTest::newRow("dark on") << true << "#35d07f" << true;
    QTest::newRow("dark on, black accent lifted") << true << "#000000" << true;
    QTest::newRow("light on, white accent lowered") << false << "#ffffff" << true;
    QTest::newRow("dark off") << true << "#35d07f" << false;
}

void tst_ShellViews::toggleTrack()
{
    QFETCH(bool, dark);
    QFETCH(QString, accent);
    QFETCH(bool, on);
    const LarkTheme theme(dark, colorFromHex(accent));
    LarkToggle toggle(theme);
    if (on) {
        toggle.setOn(true);
        QTRY_COMPARE(toggle.thumbOffset(), LarkToggle::thumbOffsetOn);
    }
    const QImage image = grabImage(toggle);

    // The track where the thumb is not, and the thumb's middle.
    const QPoint trackPoint = on ? QPoint(5, 8) : QPoint(21, 8);
    const QPoint thumbPoint = on ? QPoint(19, 8) : QPoint(7, 8);
    const QRgb track = image.pixel(trackPoint);
    const QRgb expected = on ? composite({{theme.accentReadable(), 1}}) : composite({{theme.L1(), 1}});
    QVERIFY2(near(track, expected), qPrintable(describe(track) + " vs " + describe(expected)));
    if (on && dark)
        QVERIFY(QColor(track).valueF() >= 0.62 - 0.01);
    if (on && !dark)
        QVERIFY(QColor(track).valueF() <= 0.4 + 0.01);
    QCOMPARE(image.pixel(thumbPoint), qRgba(255, 255, 255, 255));
    m_grabs.save(image, QStringLiteral("toggle-%1").arg(QTest::currentDataTag()), 8);
}

// ---- pill

void tst_ShellViews::pillStatusColour_data()
{
    QTest::addColumn<QList<SessionStatus>>("statuses");
    QTest::addColumn<QList<bool>>("acknowledged");
    QTest::addColumn<PillStatus::Kind>("kind");

    using S = SessionStatus;
    QTest::newRow("idle") << QList<S>{S::idle} << QList<bool>{false} << PillStatus::Kind::idle;
    QTest::newRow("live before idle")
        << QList<S>{S::idle, S::live} << QList<bool>{false, false} << PillStatus::Kind::live;
    QTest::newRow("attention before live")
        << QList<S>{S::live, S::attn} << QList<bool>{false, false} << PillStatus::Kind::attention;
    QTest::newRow("acknowledged attention counts as live")
        << QList<S>{S::attn, S::idle} << QList<bool>{true, false} << PillStatus::Kind::live;
    QTest::newRow("dead alone never colours")
        << QList<S>{S::dead, S::idle} << QList<bool>{false, false} << PillStatus::Kind::idle;
    QTest::newRow("all dead") << QList<S>{S::dead} << QList<bool>{false} << PillStatus::Kind::idle;
}

void tst_ShellViews::pillStatusColour()
{
    QFETCH(QList<SessionStatus>, statuses);
    QFETCH(QList<bool>, acknowledged);
    QFETCH(PillStatus::Kind, kind);

    ShellStateFixture f;
    QVERIFY(f.daemonStarted);
    auto state = f.make();
    PillView pill(state->panel(), state->tabs(), state->preferences());
    pill.resize(9, 128);
    showAndWait(pill);

    // The pill exists before the tabs get their statuses, and before most of them exist.
    while (state->tabs().sessions().size() < statuses.size())
        state->tabs().createSession();
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        TerminalSession *session = state->tabs().sessions().at(i);
        QVERIFY(bringTo(session, statuses.at(i)));
        session->setAttnAcknowledged(acknowledged.at(i));
    }

    const LarkTheme theme = state->preferences().theme();
    const QColor dot = kind == PillStatus::Kind::attention ? theme.dotAttn()
                     : kind == PillStatus::Kind::live      ? theme.dotLive()
                                                           : theme.dotIdle();
    // Docked left the capsule lies 6 pt above the bottom end, across the middle of the bar.
    const QPoint centre(4, 128 - 6 - 8);
    const QImage image = grabImage(pill);
    const QRgb pixel = image.pixel(centre);
    const QRgb full = composite({{theme.pillBg(), 1}, {dot, 1}});
    if (kind == PillStatus::Kind::attention) {
        QVERIFY(pill.isPulsing());
        const QRgb dimmed = composite({{theme.pillBg(), 1}, {dot, PillStatus::dimmedOpacity}});
        QVERIFY2(between(pixel, full, dimmed), qPrintable(describe(pixel)));
    } else {
        QVERIFY(!pill.isPulsing());
        QVERIFY2(near(pixel, full), qPrintable(describe(pixel) + " vs " + describe(full)));
    }
    m_grabs.save(image, QStringLiteral("pill-%1").arg(QTest::currentDataTag()), 4);
}

void tst_ShellViews::pillBreathesUntilAcknowledged()
{
    ShellStateFixture f;
    QVERIFY(f.daemonStarted);
    auto state = f.make();
    TerminalSession *waiting = state->tabs().sessions().first();
    QVERIFY(bringTo(waiting, SessionStatus::attn));
    QVERIFY(bringTo(state->tabs().createSession(), SessionStatus::live));

    PillView pill(state->panel(), state->tabs(), state->preferences());
    pill.resize(9, 128);
    showAndWait(pill);
    QVERIFY(pill.isPulsing());

    const LarkTheme theme = state->preferences().theme();
    const QPoint centre(4, 114);
    const QRgb attnFull = composite({{theme.pillBg(), 1}, {theme.dotAttn(), 1}});
    // The capsule dims on its way towards 0.35 and comes back.
    QTRY_VERIFY_WITH_TIMEOUT(pill.capsuleOpacity() < 0.6, 5000);
    QVERIFY(!near(grabImage(pill).pixel(centre), attnFull));
    QTRY_VERIFY_WITH_TIMEOUT(pill.capsuleOpacity() > 0.9, 5000);

    // Acknowledging turns the pill live, stops the breathing and brings the capsule back to full.
    QTRY_VERIFY_WITH_TIMEOUT(pill.capsuleOpacity() < 0.8, 5000);
    waiting->setAttnAcknowledged(true);
    QVERIFY(!pill.isPulsing());
    const QRgb liveFull = composite({{theme.pillBg(), 1}, {theme.dotLive(), 1}});
    QTRY_VERIFY_WITH_TIMEOUT(near(grabImage(pill).pixel(centre), liveFull), 5000);

    // A new tab that needs the user starts it again.
    QVERIFY(bringTo(state->tabs().createSession(), SessionStatus::attn));
    QVERIFY(pill.isPulsing());
}

void tst_ShellViews::pillShape_data()
{
    QTest::addColumn<ScreenEdge>("edge");
    QTest::addColumn<PillCorner>("corner");
    QTest::addColumn<QRect>("bar");
    QTest::addColumn<QPoint>("squareCorner");
    QTest::addColumn<QPoint>("roundCorner");
    QTest::addColumn<QPoint>("capsuleCentre");

    // In a 200 by 200 widget, so the corner alignment shows.
    QTest::newRow("left, top leading")
        << ScreenEdge::left << PillCorner::topLeading << QRect(0, 0, 9, 128) << QPoint(0, 0)
        << QPoint(8, 0) << QPoint(4, 114);
    QTest::newRow("right, bottom trailing")
        << ScreenEdge::right << PillCorner::bottomTrailing << QRect(191, 72, 9, 128) << QPoint(199, 199)
        << QPoint(191, 199) << QPoint(195, 186);
    QTest::newRow("top, top trailing")
        << ScreenEdge::top << PillCorner::topTrailing << QRect(72, 0, 128, 9) << QPoint(72, 0)
        << QPoint(72, 8) << QPoint(186, 4);
    QTest::newRow("bottom, bottom leading")
        << ScreenEdge::bottom << PillCorner::bottomLeading << QRect(0, 191, 128, 9) << QPoint(127, 199)
        << QPoint(127, 191) << QPoint(114, 195);
}

void tst_ShellViews::pillShape()
{
    QFETCH(ScreenEdge, edge);
    QFETCH(PillCorner, corner);
    QFETCH(QRect, bar);
    QFETCH(QPoint, squareCorner);
    QFETCH(QPoint, roundCorner);
    QFETCH(QPoint, capsuleCentre);

    ShellStateFixture f;
    QVERIFY(f.daemonStarted);
    auto state = f.make();
    QVERIFY(bringTo(state->tabs().sessions().first(), SessionStatus::live));
    PillView pill(state->panel(), state->tabs(), state->preferences());
    pill.resize(200, 200);
    state->panel().setDockedEdge(edge);
    state->panel().setPillCorner(corner);
    QCOMPARE(pill.barRect(), QRectF(bar));

    const QImage image = grabImage(pill);
    const LarkTheme theme = state->preferences().theme();
    const int barAlpha = qAlpha(composite({{theme.pillBg(), 1}}));
    // Square against the screen edge, rounded on the exposed side.
    QVERIFY2(qAlpha(image.pixel(squareCorner)) >= barAlpha - 3,
             qPrintable(describe(image.pixel(squareCorner))));
    QVERIFY2(qAlpha(image.pixel(roundCorner)) < barAlpha / 2,
             qPrintable(describe(image.pixel(roundCorner))));
    // Nothing outside the bar.
    QCOMPARE(qAlpha(image.pixel(bar.left() > 0 ? 0 : 199, bar.top() > 0 ? 0 : 199)), 0);
    const QRgb capsule = composite({{theme.pillBg(), 1}, {theme.dotLive(), 1}});
    const QRgb capsulePixel = image.pixel(capsuleCentre);
    QVERIFY2(near(capsulePixel, capsule), qPrintable(describe(capsulePixel)));
    // The capsule runs along the bar, as long as its rule says.
    const QSizeF size = PillStatus::capsuleSize(edge);
    const bool upright = edge == ScreenEdge::left || edge == ScreenEdge::right;
    const double length = upright ? size.height() : size.width();
    const double drawn = drawnLength(image, capsuleCentre, upright, composite({{theme.pillBg(), 1}}),
                                     capsule, int(length / 2) + 2);
    QVERIFY2(std::abs(drawn - length) < 0.5, qPrintable(QString::number(drawn)));
    m_grabs.save(image.copy(bar), QStringLiteral("pill-%1").arg(QTest::currentDataTag()), 4);
}

// ---- resize and drag handles

void tst_ShellViews::resizeHandleDrag_data()
{
    QTest::addColumn<ResizeEdge>("edge");
    QTest::addColumn<QPoint>("move"); // in Qt's coordinates: y grows downwards
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // From 600 by 400 at (300, 200) in a visible frame of (0, 0, 1440, 875).
    QTest::newRow("right 50 to the right") << ResizeEdge::right << QPoint(50, 0) << QSizeF(650, 400)
                                           << QPointF(300, 200) << Qt::SizeHorCursor;
    QTest::newRow("right beyond the maximum") << ResizeEdge::right << QPoint(600, 0) << QSizeF(1000, 400)
                                              << QPointF(300, 200) << Qt::SizeHorCursor;
    QTest::newRow("left past the minimum keeps the right side")
        << ResizeEdge::left << QPoint(200, 0) << QSizeF(520, 400) << QPointF(380, 200)
        << Qt::SizeHorCursor;
    QTest::newRow("left beyond the visible frame")
        << ResizeEdge::left << QPoint(-400, 0) << QSizeF(900, 400) << QPointF(0, 200)
        << Qt::SizeHorCursor;
    QTest::newRow("bottom below the visible frame")
        << ResizeEdge::bottom << QPoint(0, 300) << QSizeF(600, 600) << QPointF(300, 0)
        << Qt::SizeVerCursor;
    QTest::newRow("bottom up past the minimum keeps the top")
        << ResizeEdge::bottom << QPoint(0, -200) << QSizeF(600, 300) << QPointF(300, 300)
        << Qt::SizeVerCursor;
    QTest::newRow("top up to the visible top") << ResizeEdge::top << QPoint(0, -500) << QSizeF(600, 675)
                                               << QPointF(300, 200) << Qt::SizeVerCursor;
    QTest::newRow("top left moves both axes, never y")
        << ResizeEdge::topLeft << QPoint(-50, -30) << QSizeF(650, 430) << QPointF(250, 200)
        << Qt::SizeFDiagCursor;
    QTest::newRow("bottom right") << ResizeEdge::bottomRight << QPoint(40, 25) << QSizeF(640, 425)
                                  << QPointF(300, 175) << Qt::SizeFDiagCursor;
    QTest::newRow("bottom left") << ResizeEdge::bottomLeft << QPoint(-40, 25) << QSizeF(640, 425)
                                 << QPointF(260, 175) << Qt::SizeBDiagCursor;
}

void tst_ShellViews::resizeHandleDrag()
{
    QFETCH(ResizeEdge, edge);
    QFETCH(QPoint, move);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, position);
    QFETCH(Qt::CursorShape, cursor);

    StateFixture f;
    auto state = f.make();
    state->panel().setExpandedSize(QSizeF(600, 400));
    state->panel().setPanelPosition(QPointF(300, 200));

    ResizeHandleView handle(edge, state->panel());
    handle.setGeometry(200, 200, 20, 20);
    showAndWait(handle);
    QCOMPARE(handle.cursor().shape(), cursor);

    const QPoint start(10, 10);
    QTest::mousePress(&handle, Qt::LeftButton, {}, start);
    // Every step works from the press: a detour ends where a direct drag would.
    QTest::mouseMove(&handle, start + move * 3 + QPoint(37, -23));
    QTest::mouseMove(&handle, start + move);
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, start + move);
    QCOMPARE(state->panel().expandedSize(), size);
    QCOMPARE(state->panel().panelPosition(), position);

    // After the release the pointer moves nothing.
    QTest::mouseMove(&handle, start);
    QCOMPARE(state->panel().expandedSize(), size);
}

void tst_ShellViews::dragHandleMovesPanel()
{
    StateFixture f;
    auto state = f.make();
    state->panel().setExpandedSize(QSizeF(600, 400));
    state->panel().setPanelPosition(QPointF(300, 200));

    DragHandleView handle(state->panel());
    handle.setGeometry(100, 100, 300, 40);
    showAndWait(handle);

    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&handle, QPoint(200, 5));
    QTest::mouseMove(&handle, QPoint(50, 60));
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(50, 60));
    // 30 right and, with y up, 40 down.
    QCOMPARE(state->panel().panelPosition(), QPointF(330, 160));
    QCOMPARE(state->panel().expandedSize(), QSizeF(600, 400));
}

// ---- window buttons

void tst_ShellViews::windowButtonActions()
{
    StateFixture f;
    int quits = 0;
    LarkStateEnvironment env = f.environment();
    env.quit = [&quits] { ++quits; };
    LarkState state(env);
    state.panel().setExpandedSize(QSizeF(600, 400));

    TrafficLightButtonsView buttons(state);
    showAndWait(buttons);
    QCOMPARE(buttons.size(), QSize(52, 12));
    auto centre = [&](TrafficLightButtonsView::Button b) {
        return buttons.buttonRect(b).center().toPoint();
    };
    using B = TrafficLightButtonsView::Button;

    // Minimise is always disabled.
    QTest::mouseClick(&buttons, Qt::LeftButton, {}, centre(B::minimize));
    QCOMPARE(quits, 0);
    QCOMPARE(state.panel().expandedSize(), QSizeF(600, 400));

    // Zoom: the visible size capped at the maximum, then the minimum (not the size before).
    QTest::mouseClick(&buttons, Qt::LeftButton, {}, centre(B::zoom));
    QVERIFY(state.panel().isMaximized());
    QCOMPARE(state.panel().expandedSize(), QSizeF(1000, 875));
    QTest::mouseClick(&buttons, Qt::LeftButton, {}, centre(B::zoom));
    QVERIFY(!state.panel().isMaximized());
    QCOMPARE(state.panel().expandedSize(), QSizeF(520, 300));

    // Released away from the button it was pressed on: nothing.
    QTest::mousePress(&buttons, Qt::LeftButton, {}, centre(B::close));
    QTest::mouseRelease(&buttons, Qt::LeftButton, {}, centre(B::zoom));
    QCOMPARE(quits, 0);
    QVERIFY(!state.panel().isMaximized());

    QTest::mouseClick(&buttons, Qt::LeftButton, {}, centre(B::close));
    QCOMPARE(quits, 1);
}

void tst_ShellViews::windowButtonLooks_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hovered");

    QTest::newRow("active") << true << false;
    QTest::newRow("active, hovered") << true << true;
    QTest::newRow("inactive, hovered") << false << true;
}

void tst_ShellViews::windowButtonLooks()
{
    QFETCH(bool, active);
    QFETCH(bool, hovered);
    using namespace TrafficLightColors;
    using B = TrafficLightButtonsView::Button;

    StateFixture f;
    auto state = f.make();
    state->panel().setIsWindowActive(active);
    TrafficLightButtonsView buttons(*state);
    showAndWait(buttons);
    if (hovered) {
        const QPointF inside = buttons.buttonRect(B::minimize).center();
        QEnterEvent enter(inside, inside, buttons.mapToGlobal(inside));
        QApplication::sendEvent(&buttons, &enter);
        QTRY_COMPARE(buttons.glyphOpacity(), 1.0);
    }

    const QImage image = grabImage(buttons);
    auto fillAt = [&](B b) {
        // Above the centre, clear of every glyph and inside the border.
        const QPointF c = buttons.buttonRect(b).center();
        return image.pixel(QPointF(c.x(), c.y() - 3.5).toPoint());
    };
    auto centreOf = [&](B b) { return image.pixel(buttons.buttonRect(b).center().toPoint()); };

    const QRgb close = (active ? tlClose() : tlInactive()).rgba();
    const QRgb zoom = (active ? tlFullscreen() : tlInactive()).rgba();
    const QRgb grey = tlInactive().rgba();
    QVERIFY2(near(fillAt(B::close), close), qPrintable(describe(fillAt(B::close))));
    QVERIFY2(near(fillAt(B::minimize), grey), qPrintable(describe(fillAt(B::minimize))));
    QVERIFY2(near(fillAt(B::zoom), zoom), qPrintable(describe(fillAt(B::zoom))));

    // Glyphs only while hovered over an active window, never on minimise.
    const bool glyphs = active && hovered;
    QCOMPARE(!near(centreOf(B::close), close, 12), glyphs);
    QVERIFY(near(centreOf(B::minimize), grey));
    m_grabs.save(image, QStringLiteral("buttons-%1").arg(QTest::currentDataTag()), 8);
    if (glyphs) {
        // Maximised, zoom shows the arrows that point inwards; nothing else changes.
        state->panel().setIsMaximized(true);
        const QImage maximised = grabImage(buttons);
        m_grabs.save(maximised, QStringLiteral("buttons-maximised"), 8);
        const QRect zoomRect = buttons.buttonRect(B::zoom).toAlignedRect();
        const QRect closeRect = buttons.buttonRect(B::close).toAlignedRect();
        QVERIFY(maximised.copy(zoomRect) != image.copy(zoomRect));
        QCOMPARE(maximised.copy(closeRect), image.copy(closeRect));
    }
}

// ---- launch splash

void tst_ShellViews::splash_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<QList<qint64>>("instants");
    QTest::addColumn<QList<SplashTimeline::Stage>>("stages");
    QTest::addColumn<QList<int>>("typed");
    QTest::addColumn<qint64>("endMs");

    using St = SplashTimeline::Stage;
    QTest::newRow("normal") << false << QList<qint64>{0, 1200, 1500, 1620, 3000, 5200}
                            << QList<St>{St::fadeIn, St::card, St::typing,
                                         St::typing, St::hold, St::fadeOut}
                            << QList<int>{0, 0, 1, 5, 25, 25} << qint64(5450);
    QTest::newRow("reduced motion") << true << QList<qint64>{0, 2000, 2600}
                                    << QList<St>{St::hold, St::hold, St::fadeOut}
                                    << QList<int>{25, 25, 25} << qint64(2850);
}

void tst_ShellViews::splash()
{
    QFETCH(bool, reduceMotion);
    QFETCH(QList<qint64>, instants);
    QFETCH(QList<SplashTimeline::Stage>, stages);
    QFETCH(QList<int>, typed);
    QFETCH(qint64, endMs);

    qint64 now = 10000;
    const qint64 shownAt = now;
    // Each tick reads the clock once: a read after a change shows that a tick saw the change.
    int clockReads = 0;
    LaunchSplashView::Options options;
    options.clock = [&now, &clockReads] {
        ++clockReads;
        return now;
    };
    options.reduceMotion = reduceMotion;
    LaunchSplashView splash(options);
    QSignalSpy finished(&splash, &LaunchSplashView::finished);

    // Centred on the screen's full frame. The window system is told that the splash takes
    // neither the pointer nor the keyboard (the offscreen platform activates every window, so
    // that much is what can be seen here).
    splash.present(QRect(100, 50, 1920, 1080));
    QCOMPARE(splash.geometry(), QRect(100 + 640, 50 + 320, 640, 440));
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    const Qt::WindowFlags flags = splash.windowHandle()->flags();
    QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));

    // Inside the canvas, clear of the card and of the glows' middles.
    const QPoint canvasPoint(40, 220);
    for (qsizetype i = 0; i < instants.size(); ++i) {
        now = shownAt + instants.at(i);
        QTRY_VERIFY(splash.frame().stage == stages.at(i)
                    && splash.frame().subtitleCharacters == typed.at(i));
        const QImage image = grabImage(splash);
        const int alpha = qAlpha(image.pixel(canvasPoint));
        if (!reduceMotion && instants.at(i) == 0)
            QCOMPARE(alpha, 0); // fully transparent before the fade-in
        if (stages.at(i) == SplashTimeline::Stage::hold) {
            QCOMPARE(alpha, 255);
            m_grabs.save(image, QStringLiteral("splash-%1-%2")
                                    .arg(reduceMotion ? "reduced" : "normal")
                                    .arg(instants.at(i)));
        }
    }
    QCOMPARE(finished.count(), 0);

    // A millisecond before the end, a tick still shows the fade.
    now = shownAt + endMs - 1;
    const int readsBefore = clockReads;
    QTRY_VERIFY(clockReads > readsBefore);
    QCOMPARE(splash.frame().stage, SplashTimeline::Stage::fadeOut);
    QCOMPARE(finished.count(), 0);
    QVERIFY(splash.isVisible());

    now = shownAt + endMs;
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.isRunning());

    // Once finished it ticks no more, so it never says so twice: a timer of two frames, started
    // now, fires after any tick that was still due.
    now += 10000;
    const int readsAtEnd = clockReads;
    bool marker = false;
    QTimer::singleShot(2 * LaunchSplashView::frameIntervalMs, Qt::PreciseTimer, this,
                       [&marker] { marker = true; });
    QTRY_VERIFY(marker);
    QCOMPARE(clockReads, readsAtEnd);
    QCOMPARE(finished.count(), 1);
}

// ---- our own images

void tst_ShellViews::bundleImagesLoad()
{
    using Tone = TrayGlyphTone::Tone;
    for (const QString &path :
         {BundleImages::menuBarIconSvg(Tone::light), BundleImages::menuBarIconSvg(Tone::dark),
          BundleImages::logoSvg(), BundleImages::turtleSvg()}) {
        QSvgRenderer renderer(path);
        QVERIFY2(renderer.isValid(), qPrintable(path));
        QVERIFY(!renderer.defaultSize().isEmpty());
    }
    for (const Tone tone : {Tone::light, Tone::dark}) {
        const QString path = BundleImages::menuBarIconPng(tone);
        QCOMPARE(QImage(path).size(), QSize(22, 22));
        QCOMPARE(QImage(path.chopped(4) + QStringLiteral("@2x.png")).size(), QSize(44, 44));
    }
}

QTEST_MAIN(tst_ShellViews)
#include "tst_ShellViews.moc"
