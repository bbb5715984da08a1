// vttest through the engine, screen by screen, against xterm. vttest runs on a real pty under the
// same driver that scripts/vttest-reference ran it with in xterm; the driver marks each screen in
// the output, and the engine's screen at each mark must equal xterm's screen at the same point
// (tests/terminal/vttest/menu-*.xterm, xterm's own screen dumps: text, attributes and colours).
// Screens that differ on purpose are listed with their reason in vttest/exceptions.txt.
#include "terminal/TerminalEngine.h"
#include "TestDirs.h"
#include "models/TerminalPalette.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace wendlark;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
// The driver's screen mark: a print of the whole screen for xterm, which the engine ignores.
const QByteArray kScreenMarker = "\x1b[?19h\x1b[i";
constexpr int kMenuTimeoutMs = 120000;

// One screen as compared: per row its line size, its text (trailing blanks cut) and its
// attribute runs.
using Screen = QStringList;

// A cell's attributes, named as in an SGR sequence; colours are palette indexes, -1 the default.
struct Pen {
    bool bold = false, underline = false, blink = false, inverse = false, hidden = false;
    int fg = -1, bg = -1;

    bool operator==(const Pen &) const = default;

    // What shows of it: all of it on a character; on a blank only the background, an underline
    // and, in inverse, the foreground (xterm keeps the pen's colours in cleared cells).
    QString token(bool blank) const
    {
        QStringList parts;
        if (bold && !blank)
            parts << QStringLiteral("1");
        if (underline)
            parts << QStringLiteral("4");
        if (blink && !blank)
            parts << QStringLiteral("5");
        if (inverse)
            parts << QStringLiteral("7");
        if (hidden && !blank)
            parts << QStringLiteral("8");
        if (fg >= 0 && (!blank || inverse))
            parts << QStringLiteral("f%1").arg(fg);
        if (bg >= 0)
            parts << QStringLiteral("b%1").arg(bg);
        return parts.join(QLatin1Char(';'));
    }
};

struct CellText {
    QString text;
    Pen pen;
};

// A row as its line size when not single ("#3" "#4" "#6", as ESC # sets them), its text, then
// "  @" and runs "from-to:attributes" where cells show attributes. xterm's print stops at a row's
// last character, so the blanks after it are not compared, nor is the size of an empty row.
QString formatRow(const QList<CellText> &cells, TerminalLineSize size)
{
    int end = int(cells.size());
    while (end > 0 && cells[end - 1].text == QLatin1String(" "))
        --end;
    QStringList tokens;
    for (int c = 0; c < end; ++c)
        tokens << cells[c].pen.token(cells[c].text == QLatin1String(" "));
    QString text, runs;
    for (int c = 0; c < end;) {
        int to = c;
        while (to + 1 < end && tokens[to + 1] == tokens[c])
            ++to;
        if (!tokens[c].isEmpty())
            runs += QStringLiteral(" %1-%2:%3").arg(c).arg(to).arg(tokens[c]);
        c = to + 1;
    }
    for (int c = 0; c < end; ++c)
        text += cells[c].text;
    if (end > 0 && size != TerminalLineSize::Single) {
        const char *name = size == TerminalLineSize::DoubleWidth     ? "#6 "
                         : size == TerminalLineSize::DoubleHeightTop ? "#3 "
                                                                     : "#4 ";
        text.prepend(QLatin1String(name));
    }
    return runs.isEmpty() ? text : text + QStringLiteral("  @") + runs;
}

int colourIndex(const TerminalColor &color)
{
    return color.kind() == TerminalColor::Kind::Indexed ? color.index() : -1;
}

Screen engineScreen(const TerminalEngine &engine)
{
    Screen screen;
    for (int r = 0; r < engine.rows(); ++r) {
        const TerminalRow *row = engine.displayedRow(r);
        QList<CellText> cells;
        for (int c = 0; c < engine.columns(); ++c) {
            const TerminalCell cell = row && c < row->size() ? row->cells[size_t(c)] : TerminalCell();
            if (cell.width == 0)
                continue;
            // DEC graphics' blank is a no-break space here, a space in xterm: drawn alike. Concealed
            // text is drawn as blanks.
            const char32_t ch = cell.codepoint && cell.codepoint != 0xA0 && !cell.concealed()
                                  ? cell.codepoint
                                  : U' ';
            const Pen pen{bool(cell.bold),     bool(cell.underline), bool(cell.blink),
                          bool(cell.inverse),  cell.concealed(),     colourIndex(cell.fg),
                          colourIndex(cell.bg)};
            cells.append({QString::fromUcs4(&ch, 1), pen});
        }
        screen << formatRow(cells, row ? row->lineSize : TerminalLineSize::Single);
    }
    return screen;
}

// xterm's print of a screen: each row its line size (ESC # n), then its characters up to the last
// that is not blank, each cell with attributes after an SGR sequence of all of them (a cell
// without one has none: xterm resets only at the row's end), then CR LF; a form feed after the
// screen. Concealed text prints as blanks, and bold black as bright black, as xterm draws them.
void applySgr(Pen &pen, const QList<int> &params)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        const int p = params[i];
        if (p == 0)
            pen = Pen();
        else if (p == 1)
            pen.bold = true;
        else if (p == 4)
            pen.underline = true;
        else if (p == 5)
            pen.blink = true;
        else if (p == 7)
            pen.inverse = true;
        else if (p == 8)
            pen.hidden = true;
        else if (p == 22)
            pen.bold = false;
        else if (p == 24)
            pen.underline = false;
        else if (p == 25)
            pen.blink = false;
        else if (p == 27)
            pen.inverse = false;
        else if (p == 28)
            pen.hidden = false;
        else if (p >= 30 && p <= 37)
            pen.fg = p - 30;
        else if (p >= 90 && p <= 97)
            pen.fg = p - 90 + 8;
        else if (p == 39)
            pen.fg = -1;
        else if (p >= 40 && p <= 47)
            pen.bg = p - 40;
        else if (p >= 100 && p <= 107)
            pen.bg = p - 100 + 8;
        else if (p == 49)
            pen.bg = -1;
        else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5)
            (p == 38 ? pen.fg : pen.bg) = params[i + 2], i += 2;
    }
}

Screen printedScreen(const QString &printed)
{
    Screen screen;
    for (const QString &line : printed.split(QStringLiteral("\r\n"))) {
        QList<CellText> cells;
        Pen pen;
        bool penSet = false;
        TerminalLineSize size = TerminalLineSize::Single;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (!penSet)
                pen = Pen();
            penSet = false;
            if (line[i] == QLatin1Char('\x1b') && i + 2 < line.size()
                && line[i + 1] == QLatin1Char('#')) {
                const QChar n = line[i + 2];
                size = n == QLatin1Char('6') ? TerminalLineSize::DoubleWidth
                     : n == QLatin1Char('3') ? TerminalLineSize::DoubleHeightTop
                     : n == QLatin1Char('4') ? TerminalLineSize::DoubleHeightBottom
                                             : TerminalLineSize::Single;
                i += 2;
            } else if (line[i] == QLatin1Char('\x1b') && i + 1 < line.size()
                       && line[i + 1] == QLatin1Char('[')) {
                const qsizetype end = line.indexOf(QLatin1Char('m'), i);
                QList<int> params;
                for (const QString &p : line.mid(i + 2, end - i - 2).split(QLatin1Char(';')))
                    params << p.toInt();
                applySgr(pen, params);
                if (pen.bold && pen.fg == 8)
                    pen.fg = 0;
                penSet = true;
                i = end;
            } else if (line[i].isHighSurrogate() && i + 1 < line.size()) {
                cells.append({line.mid(i, 2), pen});
                ++i;
            } else if (line[i] == QChar(0x1e)) {
                cells.append({QStringLiteral("\u00a3"), pen}); // xterm prints its pound sign so
            } else {
                cells.append({QString(line[i]), pen});
            }
        }
        screen << formatRow(cells, size);
    }
    while (screen.size() > kRows && screen.last().isEmpty())
        screen.removeLast();
    while (screen.size() < kRows)
        screen << QString();
    return screen;
}

QList<Screen> xtermScreens(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList printed = QString::fromUtf8(file.readAll()).split(QLatin1Char('\f'));
    printed.removeLast(); // after the last form feed
    QList<Screen> screens;
    for (const QString &p : printed)
        screens << printedScreen(p);
    return screens;
}

// Screens that differ from xterm's on purpose: "MENU SCREEN reason" lines.
QHash<QString, QString> exceptions()
{
    QHash<QString, QString> reasons;
    QFile file(QStringLiteral(VTTEST_DATA "/exceptions.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return reasons;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 3 && !line.startsWith('#'))
            reasons.insert(QString::fromUtf8(words[0] + ' ' + words[1]),
                           QString::fromUtf8(line.simplified()));
    }
    return reasons;
}

QString differences(const Screen &expected, const Screen &actual)
{
    QString text;
    for (int r = 0; r < kRows; ++r) {
        if (expected.value(r) != actual.value(r))
            text += QStringLiteral("\n row %1\n  xterm: %2\n  ours:  %3")
                        .arg(r)
                        .arg(expected.value(r), actual.value(r));
    }
    return text;
}

// The driver on a pty, its output fed to the engine and cut at each screen mark.
class DrivenVtTest {
public:
    DrivenVtTest() : engine(kColumns, kRows)
    {
        QObject::connect(&engine, &TerminalEngine::bytesForProgram, &engine,
                         [this](const QByteArray &b) {
            if (m_master >= 0)
                (void)::write(m_master, b.constData(), size_t(b.size()));
        });
    }
    ~DrivenVtTest()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    bool start(const QString &menu)
    {
        winsize size{ushort(kRows), ushort(kColumns), 0, 0};
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid == 0) {
            const QByteArray path = menu.toUtf8();
            char *const argv[] = {const_cast<char *>(VTTEST_DRIVER),
                                  const_cast<char *>(path.constData()), nullptr};
            char *const envp[] = {const_cast<char *>("TERM=xterm"), const_cast<char *>("LANG=C.UTF-8"),
                                  const_cast<char *>("LC_ALL=C.UTF-8"),
                                  const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
            ::execve(VTTEST_DRIVER, argv, envp);
            ::_exit(127);
        }
        return m_pid > 0;
    }

    // Runs to the driver's end, calling `onScreen` at each mark; false on a timeout.
    bool run(const std::function<void()> &onScreen)
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray pending;
        while (timer.elapsed() < kMenuTimeoutMs) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[65536];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n <= 0)
                    break; // the driver and vttest are gone
                pending.append(buffer, n);
            } else if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
            }
            for (qsizetype mark; (mark = pending.indexOf(kScreenMarker)) >= 0;) {
                engine.feed(QByteArrayView(pending).first(mark));
                pending.remove(0, mark + kScreenMarker.size());
                onScreen();
            }
            // A mark may be cut between two reads: keep back what could begin one.
            qsizetype keep = 0;
            for (qsizetype k = std::min(pending.size(), kScreenMarker.size() - 1); k > 0 && !keep; --k) {
                if (kScreenMarker.startsWith(QByteArrayView(pending).last(k)))
                    keep = k;
            }
            engine.feed(QByteArrayView(pending).first(pending.size() - keep));
            pending.remove(0, pending.size() - keep);
            if (m_pid < 0 && p.revents == 0)
                break;
        }
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, 0) == m_pid)
            m_pid = -1;
        return timer.elapsed() < kMenuTimeoutMs;
    }

    TerminalEngine engine;

private:
    pid_t m_pid = -1;
    int m_master = -1;
};

QImage sideBySide(const QImage &left, const QImage &right)
{
    QImage both(left.width() + right.width() + 8, std::max(left.height(), right.height()),
                QImage::Format_RGB32);
    both.fill(Qt::gray);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 8, 0, right);
    return both;
}

} // namespace

class tst_VtTestScreens : public QObject {
    Q_OBJECT

private slots:
    void screensEqualXterms_data();
    void screensEqualXterms();
};

void tst_VtTestScreens::screensEqualXterms_data()
{
    QTest::addColumn<QString>("menu");
    const QDir data(QStringLiteral(VTTEST_DATA));
    for (const QString &file :
         data.entryList({QStringLiteral("menu-*.xterm")}, QDir::Files, QDir::Name)) {
        QString menu = QFileInfo(file).completeBaseName().mid(5);
        const QByteArray name = menu.toUtf8();
        QTest::newRow(name.constData()) << menu.replace(QStringLiteral("all"), QStringLiteral("*"));
    }
}

void tst_VtTestScreens::screensEqualXterms()
{
    QFETCH(QString, menu);
    if (QStandardPaths::findExecutable(QStringLiteral("vttest")).isEmpty())
        QSKIP("vttest is not installed (scripts/install-deps)");
    const QString name = QString(menu).replace(QLatin1Char('*'), QStringLiteral("all"));
    const QList<Screen> expected = xtermScreens(QStringLiteral(VTTEST_DATA "/menu-%1.xterm").arg(name));
    QVERIFY(!expected.isEmpty());
    const QHash<QString, QString> reasons = exceptions();

    DrivenVtTest vt;
    // Our view beside xterm's screenshots (left by scripts/vttest-reference in the same folder).
    WendlarkTerminalView view;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(15);
    view.setFont(font);
    vt.engine.setColors(TerminalPalette::light().colorTable());
    view.attach(&vt.engine);
    view.resize(int(std::ceil(kColumns * view.cellWidth())), int(std::ceil(kRows * view.cellHeight())));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(QSize(vt.engine.columns(), vt.engine.rows()), QSize(kColumns, kRows));
    const QString shots = test::artifactPath(QStringLiteral("vttest"));
    QDir().mkpath(shots);

    QStringList failures;
    int screen = 0;
    QVERIFY(vt.start(menu));
    QVERIFY(vt.run([&] {
        ++screen;
        const QString id = QStringLiteral("%1 %2").arg(menu).arg(screen);
        const QString number = QStringLiteral("%1").arg(screen, 2, 10, QLatin1Char('0'));
        const QImage ours = view.grab().toImage();
        ours.save(QStringLiteral("%1/wendlark-%2-%3.png").arg(shots, name, number));
        const QImage xterm(QStringLiteral("%1/xterm-%2-%3.png").arg(shots, name, number));
        if (!xterm.isNull())
            sideBySide(xterm, ours)
                .save(QStringLiteral("%1/side-by-side-%2-%3.png").arg(shots, name, number));
        if (screen > expected.size() || reasons.contains(id))
            return;
        const QString diff = differences(expected[screen - 1], engineScreen(vt.engine));
        if (!diff.isEmpty())
            failures << QStringLiteral("screen %1:%2").arg(id, diff);
    }));
    QCOMPARE(screen, int(expected.size()));
    // Each screen's differences in full: a failure's message is cut short.
    for (const QString &failure : failures)
        qWarning().noquote() << failure;
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 screens differ").arg(failures.size())));
}

QTEST_MAIN(tst_VtTestScreens)
#include "tst_VtTestScreens.moc"
