// Terminal throughput: the bare libvterm state layer (the reference our engine must pass), our
// engine, and the view painting under the offscreen platform, fed the same 64 MiB in 16 KiB
// chunks. Pin it to one core for figures worth comparing: `taskset -c 2 bench-terminal`.
#include "OutputGenerator.h"
#include "ThreadClock.h"
#include "terminal/TerminalEngine.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>

#include <vterm.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

using namespace wendlark;

namespace {

constexpr int kColumns = 200;
constexpr int kRows = 50;
constexpr qsizetype kDefaultMiB = 64;
constexpr qsizetype kChunk = 16 * 1024;
constexpr int kRuns = 3;

template<typename Feed>
double mibPerSecond(const QByteArray &data, Feed feed)
{
    const double start = ThreadClock::seconds();
    for (qsizetype at = 0; at < data.size(); at += kChunk)
        feed(QByteArrayView(data.constData() + at, std::min(kChunk, data.size() - at)));
    return data.size() / (1024.0 * 1024.0) / (ThreadClock::seconds() - start);
}

double bareState(const QByteArray &data)
{
    static const VTermStateCallbacks callbacks = {
        [](VTermGlyphInfo *, VTermPos, void *) { return 1; },
        [](VTermPos, VTermPos, int, void *) { return 1; },
        [](VTermRect, int, int, void *) { return 1; },
        [](VTermRect, VTermRect, void *) { return 1; },
        [](VTermRect, int, void *) { return 1; },
        [](void *) { return 1; },
        [](VTermAttr, VTermValue *, void *) { return 1; },
        [](VTermProp, VTermValue *, void *) { return 1; },
        [](void *) { return 1; },
        [](int, int, VTermPos *, void *) { return 1; },
        nullptr,
    };
    VTerm *vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(
        vt, [](const char *, size_t, void *) {}, nullptr);
    VTermState *state = vterm_obtain_state(vt);
    vterm_state_set_callbacks(state, &callbacks, nullptr);
    vterm_state_reset(state, 1);
    const double speed = mibPerSecond(
        data, [vt](QByteArrayView chunk) { vterm_input_write(vt, chunk.data(), size_t(chunk.size())); });
    vterm_free(vt);
    return speed;
}

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

QFont benchFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    return font;
}


// Output drawn by a shown view; events are processed between chunks, so the coalesced frames
// really get painted. Frames are paced by the wall clock, so their rate is given in wall time.
double viewSpeed(const QByteArray &data, int *paints, double *wallSeconds)
{
    TerminalEngine engine(kColumns, kRows);
    WendlarkTerminalView view;
    view.setFont(benchFont());
    view.attach(&engine);
    view.resize(int(kColumns * view.cellWidth()) + 1, int(kRows * view.cellHeight()) + 1);
    view.show();
    QApplication::processEvents();
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(paints);
    view.installEventFilter(&counter);
    QElapsedTimer wall;
    wall.start();
    const double speed = mibPerSecond(data, [&](QByteArrayView chunk) {
        engine.feed(chunk);
        QApplication::processEvents();
    });
    *wallSeconds = wall.nsecsElapsed() / 1e9;
    view.removeEventFilter(&counter);
    return speed;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An optional part name (state, engine, view, memory) runs that part alone, for profiling,
    // and an optional size in MiB after it shortens the run (under callgrind).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const qsizetype total = (argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultMiB) * 1024 * 1024;
    auto runs = [&](const char *part) { return only.isEmpty() || only == QLatin1String(part); };

    // One tab with a full scrollback of 200-column lines, measured twice, each on a trimmed heap:
    // the first tab also pays for the libraries' first use (code and tables paged in), which
    // every further tab shares; the second is what each tab adds. The output fed is made first,
    // so neither counts it.
    if (runs("memory")) {
        QByteArray lines;
        for (int i = 0; i < TerminalEngine::kScrollbackLines + kRows; ++i)
            lines += QByteArray(kColumns - 8, char('a' + i % 26))
                   + QByteArray::number(i).rightJustified(8) + "\r\n";
        for (const char *which : {"the first", "a further one"}) {
            malloc_trim(0);
            const long before = residentKiB();
            auto engine = std::make_unique<TerminalEngine>(kColumns, kRows);
            auto view = std::make_unique<WendlarkTerminalView>();
            view->setFont(benchFont());
            view->attach(engine.get());
            view->resize(int(kColumns * view->cellWidth()) + 1, int(kRows * view->cellHeight()) + 1);
            engine->feed(lines);
            const long after = residentKiB();
            const TerminalGrid &grid = view->engine().grid();
            std::printf("memory: one tab (%s), %d scrollback lines at %d columns: %.1f MiB resident, "
                        "the scrollback %.2f bytes a cell\n",
                        which, grid.scrollbackCount(), kColumns, (after - before) / 1024.0,
                        double(grid.scrollback().byteSize())
                            / (double(grid.scrollbackCount()) * kColumns));
        }
    }

    std::printf("terminal benchmark: %lld MiB of generated output at %dx%d, %lld KiB chunks, "
                "best of %d runs, thread CPU time\n",
                static_cast<long long>(total >> 20), kColumns, kRows,
                static_cast<long long>(kChunk >> 10), kRuns);
    const QByteArray data = bench::generateOutput(total, kColumns, kRows);

    // (a) and (b) alternate run by run, so a machine that slows down meanwhile slows both.
    double limit = 0;
    double engineSpeed = 0;
    for (int i = 0; i < kRuns; ++i) {
        if (runs("state"))
            limit = std::max(limit, bareState(data));
        if (runs("engine")) {
            TerminalEngine engine(kColumns, kRows);
            engineSpeed = std::max(
                engineSpeed, mibPerSecond(data, [&](QByteArrayView chunk) { engine.feed(chunk); }));
        }
    }
    if (runs("state"))
        std::printf("(a) libvterm state layer, no-op callbacks: %6.1f MiB/s\n", limit);
    if (runs("engine")) {
        std::printf("(b) TerminalEngine:                        %6.1f MiB/s", engineSpeed);
        if (limit > 0)
            std::printf("  (%.2fx a, target >= 2.0)", engineSpeed / limit);
        std::printf("\n");
    }

    if (runs("view")) {
        double speed = 0;
        int paints = 0;
        double wallSeconds = 0;
        for (int i = 0; i < kRuns; ++i) {
            int count = 0;
            double seconds = 0;
            const double s = viewSpeed(data, &count, &seconds);
            if (s > speed) {
                speed = s;
                paints = count;
                wallSeconds = seconds;
            }
        }
        std::printf("(c) WendlarkTerminalView, painting:        %6.1f MiB/s", speed);
        if (limit > 0)
            std::printf("  (%.2fx a)", speed / limit);
        std::printf(", %d frames painted, %.0f per second of wall time\n", paints, paints / wallSeconds);
        if (limit > 0)
            std::printf("ratio (c)/(a): %.2f (target >= 1.8)\n", speed / limit);
    }
    return 0;
}
