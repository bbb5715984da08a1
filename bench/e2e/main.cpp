// Prints, in one run, how long `cat` of the same generated output takes to go through a terminal to
// its screen: the application with its daemon (a tab of the panel), urxvt and xterm, at the same
// columns and rows and in the same font, by turns, on an Xvfb and openbox of the run's own.
//
// Each round runs one script in the terminal: it notes the time, cats the file, then asks the
// terminal for its attributes (DA) and notes the time when the answer arrives. A terminal answers
// only once it has read everything before the question, so the time covers the whole output and
// not only the pty's buffer (nor, for the application, the daemon's).

#include "AppRig.h"
#include "OutputGenerator.h"
#include "ProcessTicks.h"
#include "XServer.h"

#include "geometry/PanelContentLayout.h"
#include "geometry/ResizeGeometry.h"
#include "models/SettingsKeys.h"
#include "models/SettingsSnapshot.h"
#include "models/TerminalCellSize.h"
#include "models/TerminalSession.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pty.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace wendlark;

namespace {

constexpr int defaultRounds = 3;
constexpr int defaultMiB = 32;
constexpr int waitMs = 20000;
// One round's longest wait for its result: far beyond the slowest terminal seen.
constexpr int roundMs = 300000;
const QString fontFamily = QStringLiteral("DejaVu Sans Mono");
// The font sizes tried, and the tallest panel that stays on the X server's 900 rows.
constexpr int smallestFontPixels = 13;
constexpr int largestFontPixels = 32;
constexpr double tallestPanel = 800;

struct GridSize {
    int columns;
    int rows;
};
constexpr GridSize sizes[] = {{29, 35}, {120, 40}};

// bash, since `read -d` ends the answer at its final letter; the terminal's own echo is off so the
// answer is not drawn. The result is "nanoseconds rows columns", written whole.
const char *script = R"(stty -echo -icanon
size=$(stty size)
start=$(date +%s%N)
cat "$1"
printf '\033[c'
IFS= read -r -d c answer
end=$(date +%s%N)
stty echo icanon
printf '\033c'
echo "$((end - start)) $size" > "$2.part" && mv "$2.part" "$2"
)";

struct Result {
    double seconds = 0;
    int rows = 0;
    int columns = 0;
};

std::optional<Result> waitForResult(const QString &path, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return QFile::exists(path); }, timeoutMs))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() != 3)
        return {};
    return Result{fields[0].toDouble() / 1e9, fields[1].toInt(), fields[2].toInt()};
}

struct PanelFit {
    QSizeF size;
    TabLayout layout;
    int fontPixels;
};

// The panel's size, layout and font size that give its first tab `grid`, by the application's
// own layout and cell rules: the smallest font that fits the panel's limits on the bench's screen
// (the peers then use the same), in the sidebar layout when it fits.
std::optional<PanelFit> panelFor(GridSize grid)
{
    for (int pixels = smallestFontPixels; pixels <= largestFontPixels; ++pixels) {
        const QFont font = TerminalSession::resolveFont(fontFamily, pixels);
        for (const TabLayout layout : {TabLayout::leftSidebar, TabLayout::topBar}) {
            QSizeF size = ResizeGeometry::minExpandedSize;
            const auto tab = [&] {
                return terminalGridSize(PanelContentLayout::terminalArea(size, layout).size(), font);
            };
            while (tab().columns < grid.columns
                   && size.width() < ResizeGeometry::maxExpandedSize.width())
                size.rwidth() += 1;
            while (tab().rows < grid.rows && size.height() < tallestPanel)
                size.rheight() += 1;
            if (tab() == TerminalGridSize{grid.columns, grid.rows})
                return PanelFit{size, layout, pixels};
        }
    }
    return {};
}

class App {
public:
    // `folder` holds the application and daemon of another build; empty: this build's.
    App(test::XServer &x, const PanelFit &fit, const QString &folder)
        : m_x(x)
        , m_rig(x, folder.isEmpty() ? QStringLiteral(APP_PATH) : folder + QStringLiteral("/wendlark"),
                folder.isEmpty() ? QStringLiteral(DAEMON_PATH) : folder + QStringLiteral("/wendlarkd"))
    {
        SettingsSnapshot stored;
        stored.expandedSize = fit.size;
        stored.fontName = fontFamily;
        stored.fontSize = fit.fontPixels;
        stored.tabLayout = fit.layout;
        QSettings settings(test::AppProcess::settingsFile(m_rig.settingsDir()), QSettings::IniFormat);
        settings.setValue(SettingsKeys::settings, QString::fromUtf8(stored.encode()));
        settings.sync();
    }

    bool start()
    {
        test::AppProcess::Options options = m_rig.options();
        options.errorOutputFile = log();
        const QString marker = m_rig.dir.file(QStringLiteral("shell-ready"));
        return m_rig.daemonStarted() && m_rig.app.launch(options, waitMs) && open()
            && m_rig.app.typeUntil(QStringLiteral("touch ") + marker,
                                   [&] { return QFile::exists(marker); });
    }

    std::optional<Result> round(const QString &scriptPath, const QString &output, const QString &result)
    {
        if (!open() || !m_x.type(QStringLiteral("bash %1 %2 %3").arg(scriptPath, output, result))
            || !m_x.key(QStringLiteral("Return")))
            return {};
        return waitForResult(result, roundMs);
    }

    qint64 pid() const { return m_rig.app.pid(); }
    QString log() const { return m_rig.dir.file(QStringLiteral("app.log")); }
    pid_t daemonPid() const { return m_rig.daemon.pid(); }

private:
    // A peer's window took the keyboard meanwhile; the panel may have closed.
    bool open()
    {
        test::AppProcess &app = m_rig.app;
        if (!test::AppProcess::isExpanded(app.panelGeometry())
            && !(m_x.moveTo(test::AppProcess::pointerAway) && app.openPanel(waitMs)))
            return false;
        return m_x.activate(app.panel());
    }

    test::XServer &m_x;
    test::AppRig m_rig;
};

// A peer terminal in the bench's font, running the script once, then gone.
std::optional<Result> peerRound(const test::XServer &x, const QString &program, GridSize grid,
                                int fontPixels, const QString &scriptPath, const QString &output,
                                const QString &result)
{
    const QString geometry = QStringLiteral("%1x%2+420+0").arg(grid.columns).arg(grid.rows);
    const QString xft = QStringLiteral("%1:pixelsize=%2").arg(fontFamily).arg(fontPixels);
    const QStringList font = program == QLatin1String("xterm")
                               ? QStringList{QStringLiteral("-fa"), xft}
                               : QStringList{QStringLiteral("-fn"), QStringLiteral("xft:") + xft};
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    peer.setProcessEnvironment(env);
    peer.start(program, font
                            + QStringList{QStringLiteral("-geometry"), geometry, QStringLiteral("-e"),
                                          QStringLiteral("bash"), scriptPath, output, result});
    if (!peer.waitForStarted(waitMs)) {
        std::fprintf(stderr, "%s did not start (scripts/install-deps installs it)\n",
                     qPrintable(program));
        return {};
    }
    const std::optional<Result> r = waitForResult(result, roundMs);
    if (!peer.waitForFinished(waitMs)) {
        peer.terminate();
        if (!peer.waitForFinished(waitMs))
            peer.kill();
    }
    return r;
}

// The limit of every terminal here: the same script on a pty whose master is read and thrown
// away, with DA answered, so its time is the pty's own (the kernel's line discipline and `cat`).
std::optional<Result> rawPtyRound(GridSize grid, const QString &scriptPath, const QString &output,
                                  const QString &result)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(grid.columns);
    size.ws_row = static_cast<unsigned short>(grid.rows);
    int master = -1;
    const QByteArray scriptFile = QFile::encodeName(scriptPath), out = QFile::encodeName(output),
                     res = QFile::encodeName(result);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return {};
    if (pid == 0) {
        ::execlp("bash", "bash", scriptFile.constData(), out.constData(), res.constData(),
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    static const char question[] = "\033[c";
    static const char answer[] = "\033[?62;22c";
    std::vector<char> buffer(65536 + 2);
    qsizetype carried = 0; // the end of the last read, for a question split across two
    for (;;) {
        const ssize_t n = ::read(master, buffer.data() + carried, 65536);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EIO: the script is done and the slave closed
        const qsizetype have = carried + n;
        const std::string_view seen(buffer.data(), size_t(have));
        if (seen.find(question) != std::string_view::npos)
            (void)!::write(master, answer, sizeof(answer) - 1);
        carried = std::min<qsizetype>(2, have);
        std::memmove(buffer.data(), buffer.data() + have - carried, size_t(carried));
    }
    ::close(master);
    ::waitpid(pid, nullptr, 0);
    return waitForResult(result, waitMs);
}

bool fits(const std::optional<Result> &r, GridSize grid, const char *who)
{
    if (!r) {
        std::fprintf(stderr, "%s gave no result\n", who);
        return false;
    }
    if (r->columns != grid.columns || r->rows != grid.rows) {
        std::fprintf(stderr, "%s ran at %dx%d instead of %dx%d\n", who, r->columns, r->rows,
                     grid.columns, grid.rows);
        return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Round {
    std::optional<Result> result;
    double appCpu = 0;
    double daemonCpu = 0;
};

Round appRound(App &app, const QString &scriptPath, const QString &output, const QString &result)
{
    const double appCpu = ProcessTicks::cpuSeconds(pid_t(app.pid())),
                 daemonCpu = ProcessTicks::cpuSeconds(app.daemonPid());
    Round r{app.round(scriptPath, output, result)};
    r.appCpu = ProcessTicks::cpuSeconds(pid_t(app.pid())) - appCpu;
    r.daemonCpu = ProcessTicks::cpuSeconds(app.daemonPid()) - daemonCpu;
    return r;
}

bool runSize(test::XServer &x, const test::TempDir &dir, GridSize grid, int rounds, int mib,
             const QString &otherBuild)
{
    const QString output = dir.file(QStringLiteral("output-%1x%2").arg(grid.columns).arg(grid.rows));
    {
        QFile file(output);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(bench::generateOutput(qsizetype(mib) << 20, grid.columns, grid.rows)) < 0)
            return false;
    }
    const QString scriptPath = dir.file(QStringLiteral("round.sh"));
    const std::optional<PanelFit> fit = panelFor(grid);
    if (!fit) {
        std::fprintf(stderr, "no panel within the limits gives %dx%d\n", grid.columns, grid.rows);
        return false;
    }
    App app(x, *fit, QString());
    std::optional<App> other;
    if (!otherBuild.isEmpty())
        other.emplace(x, *fit, otherBuild);
    for (App *each : {&app, other ? &*other : nullptr}) {
        if (each && !each->start()) {
            std::fprintf(stderr, "the application's tab did not start (its log: %s)\n",
                         qPrintable(each->log()));
            return false;
        }
    }
    std::printf(
        "\n%dx%d, %d MiB, %d rounds, font at %d px, panel %gx%g (seconds; speed = the peer's time / "
        "the application's; the raw pty is the limit: the pty read and thrown away)\n\n"
        "| round | wendlark | urxvt | xterm | raw pty | against urxvt | against xterm "
        "| raw pty against urxvt | wendlark CPU | wendlarkd CPU |%s\n"
        "|---|---|---|---|---|---|---|---|---|---|%s\n",
        grid.columns, grid.rows, mib, rounds, fit->fontPixels, fit->size.width(), fit->size.height(),
        other ? " other build | other against urxvt | other CPU | other's daemon CPU |" : "",
        other ? "---|---|---|---|" : "");
    std::vector<double> againstUrxvt, againstXterm, rawAgainstUrxvt, otherAgainstUrxvt;
    int n = 0;
    const auto result = [&] {
        return dir.file(QStringLiteral("result-%1x%2-%3").arg(grid.columns).arg(grid.rows).arg(++n));
    };
    for (int round = 1; round <= rounds; ++round) {
        const Round ours = appRound(app, scriptPath, output, result());
        const auto peer = [&](const char *program) {
            return peerRound(x, QString::fromLatin1(program), grid, fit->fontPixels, scriptPath, output,
                             result());
        };
        const std::optional<Result> urxvt = peer("urxvt");
        const Round theirs = other ? appRound(*other, scriptPath, output, result()) : Round{};
        const std::optional<Result> xterm = peer("xterm");
        const std::optional<Result> raw = rawPtyRound(grid, scriptPath, output, result());
        if (!fits(ours.result, grid, "wendlark") || !fits(urxvt, grid, "urxvt")
            || !fits(xterm, grid, "xterm") || !fits(raw, grid, "the raw pty")
            || (other && !fits(theirs.result, grid, "the other build")))
            return false;
        const double seconds = ours.result->seconds;
        againstUrxvt.push_back(urxvt->seconds / seconds);
        againstXterm.push_back(xterm->seconds / seconds);
        rawAgainstUrxvt.push_back(urxvt->seconds / raw->seconds);
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2fx | %.2fx | %.2fx | %.2f s | %.2f s |",
                    round, seconds, urxvt->seconds, xterm->seconds, raw->seconds, againstUrxvt.back(),
                    againstXterm.back(), rawAgainstUrxvt.back(), ours.appCpu, ours.daemonCpu);
        if (other) {
            otherAgainstUrxvt.push_back(urxvt->seconds / theirs.result->seconds);
            std::printf(" %.2f | %.2fx | %.2f s | %.2f s |", theirs.result->seconds,
                        otherAgainstUrxvt.back(), theirs.appCpu, theirs.daemonCpu);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\nmedian speed: %.2fx urxvt, %.2fx xterm; target (at least 1.5x urxvt): %s; the raw "
                "pty: %.2fx urxvt\n",
                median(againstUrxvt), median(againstXterm),
                median(againstUrxvt) >= 1.5 ? "met" : "NOT met", median(rawAgainstUrxvt));
    if (other)
        std::printf("the other build: %.2fx urxvt\n", median(otherAgainstUrxvt));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The bench measures fonts for the panel's size without a window of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // bench-e2e [rounds [MiB [folder of another build's wendlark and wendlarkd]]]
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : defaultRounds;
    const int mib = argc > 2 ? std::max(1, atoi(argv[2])) : defaultMiB;
    const QString otherBuild = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    test::XServer x;
    if (!x.start({.windowManager = true})) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    test::TempDir dir;
    {
        QFile file(dir.file(QStringLiteral("round.sh")));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) < 0)
            return 1;
    }
    std::printf(
        "cat of %d MiB of generated output (plain, coloured, cursor addressing, a scroll region, "
        "progress lines) through each terminal to its answer to DA, in %s\n",
        mib, qPrintable(fontFamily));
    for (const GridSize grid : sizes) {
        if (!runSize(x, dir, grid, rounds, mib, otherBuild))
            return 1;
    }
    return 0;
}
