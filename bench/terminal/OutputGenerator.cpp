/*
 * Builds repeatable terminal output from a fixed-seed generator, mixing four kinds of block at
 * random until the requested size is reached. The blocks are plain word lines, coloured word
 * lines, redrawn full-screen frames and in-place progress bars. Every block draws its text from
 * the shared word list through words(), so one seed fixes every byte.
 */
#include "OutputGenerator.h"

#include <QRandomGenerator>

namespace wendlark::bench {

namespace {

// ASCII, paths and multibyte UTF-8 including box-drawing and wide characters, so the feed
// exercises more than single-byte cells.
const char *const kWords[] = {
    "build",      "src/app/terminal/TerminalGrid.cpp",
    "warning:",   "error",
    "linking",    "CXX",
    "object",     "-O2",
    "ok",         "test",
    "passed",     "0x7ffd",
    "include",    "/usr/lib/x86_64-linux-gnu",
    "main",       "résumé",
    "naïve",      "─────",
    "│",          "中文",
    "fn",         "return",
    "const",      "auto",
    "{",          "}",
    "=>",         "README.md",
    "drwxr-xr-x", "1024",
    "Dec",        "13",
    "13:47",      "commit",
    "HEAD",       "origin/main",
};

QByteArray words(QRandomGenerator &rng, int maxLength, bool colour)
{
    QByteArray line;
    // Stops only once the line reaches maxLength, so it can overrun by a whole word; escape bytes
    // count toward the length, so coloured lines show less text.
    while (line.size() < maxLength) {
        const char *w = kWords[rng.bounded(int(std::size(kWords)))];
        if (colour) {
            // One case in five adds no colour; the others pick 31..37, bold 32..36, a 256-colour
            // index, or a 24-bit colour whose blue is fixed at 200.
            switch (rng.bounded(5)) {
            case 0: line += "\x1b[" + QByteArray::number(31 + rng.bounded(7)) + 'm'; break;
            case 1: line += "\x1b[1;" + QByteArray::number(32 + rng.bounded(5)) + 'm'; break;
            case 2: line += "\x1b[38;5;" + QByteArray::number(rng.bounded(256)) + 'm'; break;
            case 3:
                line += "\x1b[38;2;" + QByteArray::number(rng.bounded(256)) + ';'
                      + QByteArray::number(rng.bounded(256)) + ";200m";
                break;
            default: break;
            }
        }
        line += w;
        if (colour)
            line += "\x1b[0m";
        line += ' ';
    }
    return line;
}

// Enters the alternate screen, draws 30 frames and leaves it. At 200x50 each frame redraws 48
// meter rows, with bars of 0 to 99 columns.
void fullScreenProgram(QByteArray &out, QRandomGenerator &rng, int columns, int rows)
{
    out += "\x1b[?1049h\x1b[H\x1b[2J";
    for (int frame = 0; frame < 30; ++frame) {
        // A header and a meter per row, redrawn in place as a monitor does.
        for (int r = 1; r <= rows - 2; ++r) {
            out += "\x1b[" + QByteArray::number(r) + ";1H";
            const int bar = rng.bounded(columns / 2);
            out += "\x1b[1;36m" + QByteArray::number(r).rightJustified(3) + "\x1b[0m [\x1b[32m";
            out += QByteArray(bar, '|');
            // Pads the bar to columns/2 so the bracket and words start in the same column every
            // frame.
            out += "\x1b[0m" + QByteArray(columns / 2 - bar, ' ') + "] ";
            // left() is needed because words() can overrun its length.
            out += words(rng, columns / 3, false).left(columns / 3);
            out += "\x1b[K";
        }
        // An editor scrolling its text inside a region above a status line.
        out += "\x1b[1;" + QByteArray::number(rows - 1) + "r\x1b[" + QByteArray::number(rows - 1)
             + ";1H";
        for (int i = 0; i < 5; ++i)
            out += '\n' + words(rng, columns - 20, true) + "\x1b[K";
        // Resets the scroll region before drawing the status line on the last row, which lies
        // outside the region.
        out += "\x1b[r\x1b[" + QByteArray::number(rows) + ";1H\x1b[7m-- INSERT --\x1b[0m\x1b[K";
    }
    out += "\x1b[?1049l";
}

} // namespace

QByteArray generateOutput(qsizetype size, int columns, int rows)
{
    // A fixed seed, so every run, and every part of the terminal benchmark, is fed identical
    // bytes.
    QRandomGenerator rng(20240613);
    QByteArray out;
    // The extra 64 KiB covers the block that crosses the requested size before truncate() cuts it
    // back.
    out.reserve(size + 64 * 1024);
    while (out.size() < size) {
        switch (rng.bounded(4)) {
        case 0:
            for (int i = 0; i < 300; ++i)
                out += words(rng, 20 + rng.bounded(columns - 20), false) + "\r\n";
            break;
        case 1:
            for (int i = 0; i < 300; ++i)
                out += words(rng, 20 + rng.bounded(columns / 2), true) + "\r\n";
            break;
        case 2: fullScreenProgram(out, rng, columns, rows); break;
        default:
            for (int i = 0; i <= 100; ++i)
                out += "\r\x1b[2Kdownloading \x1b[33m" + QByteArray::number(i) + "%\x1b[0m "
                     + QByteArray(i / 2, '#');
            out += "\r\n";
            break;
        }
    }
    out.truncate(size);
    return out;
}

} // namespace wendlark::bench
