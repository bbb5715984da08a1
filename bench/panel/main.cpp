// Paints the expanded panel with 1 and with 20 tabs, in both tab layouts, in one run, and prints
// the time per frame and the ratio of 20 tabs to 1. Target: the ratio stays under 1.3, so the tab
// views cost little each and nothing grows with the count but the tabs themselves.
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "TabStatusFixture.h"
#include "ThreadClock.h"

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <cstdio>

using namespace wendlark;

namespace {

constexpr int framesPerRun = 200;
constexpr int runs = 5;

// The best of a few runs of painting the whole panel into an image, in thread CPU time per frame.
double paintSeconds(TabLayout layout, int tabs)
{
    // Real shells, so each tab reaches its status the way a user's does.
    test::ShellStateFixture fixture;
    auto state = fixture.make();
    state->setTabLayout(layout);
    while (state->tabs().sessions().size() < tabs)
        state->tabs().createSession();
    // A mix of what tabs show: steady, waiting on the user (its dot pulses), ended.
    const QList<TerminalSession *> sessions = state->tabs().sessions();
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        sessions[i]->setTitle(QStringLiteral("~/src/project-%1").arg(i));
        test::bringTo(sessions[i], i % 3 == 1   ? SessionStatus::attn
                                   : i % 3 == 2 ? SessionStatus::dead
                                                : SessionStatus::live);
    }
    state->tabs().switchToSession(sessions.first()->id());
    ExpandedView view(*state);
    view.resize(820, 600);
    view.show();
    QImage frame(view.size() * view.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    QApplication::processEvents();

    return ThreadClock::bestSecondsPerStep(
        runs, framesPerRun,
        [&frame, &view](int) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        view.render(&painter);
        },
        [] { QApplication::processEvents(); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tabs have no daemon here; their start failures are not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("com.wendlark.*=false"));
    std::printf(
        "expanded panel, 820x600, one frame painted in full (thread CPU time, best of %d x %d)\n", runs,
        framesPerRun);
    for (TabLayout layout : {TabLayout::topBar, TabLayout::leftSidebar}) {
        const double one = paintSeconds(layout, 1);
        const double twenty = paintSeconds(layout, 20);
        std::printf("%-8s  1 tab %7.3f ms   20 tabs %7.3f ms   ratio %.2f (target < 1.30)\n",
                    layout == TabLayout::topBar ? "top bar" : "sidebar", one * 1e3, twenty * 1e3,
                    twenty / one);
    }
    return 0;
}
