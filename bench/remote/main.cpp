// The cost of showing a session to a phone: each chunk of output is fed to the tab's terminal, and
// while a phone watches it is followed by a snapshot, its JSON and the event around it. The peer
// is the feed alone, so the ratio says what watching adds to every chunk.
#include "remote/SessionEvent.h"
#include "remote/SessionViewport.h"
#include "terminal/TerminalEngine.h"
#include "ThreadClock.h"

#include <QByteArray>

#include <cstdio>

using namespace wendlark;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
constexpr int kChunks = 20000;
constexpr qsizetype kChunkBytes = 4096;

// Coloured, bold and plain words, some wide characters, line after line: a busy screen.
QByteArray chunk(int seed)
{
    static const char *const words[] = {"\x1b[31merror\x1b[0m",
                                        "\x1b[1;32mok\x1b[0m",
                                        "plain",
                                        "\x1b[38;5;208mamber\x1b[39m",
                                        "\x1b[48;2;30;30;30mshade\x1b[49m",
                                        "\xe4\xb8\xad\xe6\x96\x87",
                                        "text",
                                        "\x1b[4mlink\x1b[24m"};
    QByteArray out;
    int column = 0;
    for (int i = seed; out.size() < kChunkBytes; ++i) {
        const char *word = words[(i * 7) % 8];
        out += word;
        out += ' ';
        column += 7;
        if (column > kColumns - 10) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

} // namespace

int main()
{
    QList<QByteArray> chunks;
    for (int i = 0; i < 16; ++i)
        chunks.append(chunk(i));

    TerminalEngine fedOnly(kColumns, kRows);
    double start = ThreadClock::seconds();
    for (int i = 0; i < kChunks; ++i)
        fedOnly.feed(chunks[i % chunks.size()]);
    const double feedSeconds = ThreadClock::seconds() - start;

    TerminalEngine watched(kColumns, kRows);
    qsizetype bytes = 0;
    start = ThreadClock::seconds();
    for (int i = 0; i < kChunks; ++i) {
        watched.feed(chunks[i % chunks.size()]);
        const SessionEvent event(quint64(i), EventType::TerminalScreen,
                                 SessionViewport::snapshotOf(watched).encode(), 0.0,
                                 QString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        bytes += event.encode().value_or(QByteArray()).size();
    }
    const double watchedSeconds = ThreadClock::seconds() - start;

    std::printf("%d chunks of %lld bytes at %dx%d\n", kChunks, qlonglong(kChunkBytes), kColumns, kRows);
    std::printf("feed alone:                 %.1f us per chunk\n", feedSeconds / kChunks * 1e6);
    std::printf("feed + snapshot + encoding: %.1f us per chunk (%.0f bytes per screen event)\n",
                watchedSeconds / kChunks * 1e6, double(bytes) / kChunks);
    std::printf("ratio:                      %.2f\n", watchedSeconds / feedSeconds);
    return 0;
}
