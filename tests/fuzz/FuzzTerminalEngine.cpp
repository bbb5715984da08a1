// libFuzzer target: program output fed in chunks, with resizes and the user's input between them
// (keys, pastes, mouse, focus, scrolling and search, which make replies), checking after each
// step that the cursor and every row stay inside the screen.
#include "terminal/TerminalEngine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

using namespace wendlark;

namespace {

// Aborts instead of asserting, so libFuzzer records a crash even in builds where asserts are
// compiled out.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkScreen(const TerminalEngine &e)
{
    // The cursor must lie within the current size, including after a resize that asked for zero
    // rows or columns.
    check(e.cursorRow() >= 0 && e.cursorRow() < e.rows());
    check(e.cursorColumn() >= 0 && e.cursorColumn() < e.columns());
    for (int r = 0; r < e.rows(); ++r) {
        // Displayed row text is built for every row only to exercise that code.
        check(e.grid().screenRow(r).size() <= e.columns());
        (void)e.displayedRowText(r);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Starts from a small random size of at least one; the resize step below may later ask for
    // zero.
    TerminalEngine e(in.ConsumeIntegralInRange(1, 120), in.ConsumeIntegralInRange(1, 40), nullptr, 200);
    qsizetype replied = 0;
    // Listening to bytesForProgram makes replies from keys, mouse, focus and queries go somewhere,
    // so their paths run.
    QObject::connect(&e, &TerminalEngine::bytesForProgram, &e,
                     [&](const QByteArray &bytes) { replied += bytes.size(); });
    while (in.remaining_bytes() > 0) {
        // Of the ten choices, 5 to 9 all fall into the default branch, so about half the steps
        // feed program output.
        switch (in.ConsumeIntegralInRange(0, 9)) {
        // Asks for sizes from zero up to beyond the starting range, to test shrinking to nothing
        // and growing.
        case 0: e.resize(in.ConsumeIntegralInRange(0, 150), in.ConsumeIntegralInRange(0, 50)); break;
        case 1:
            // Coordinates start at -2, so positions outside the screen are sent too.
            e.mouseButton(in.ConsumeIntegralInRange(-2, 60), in.ConsumeIntegralInRange(-2, 300),
                          in.ConsumeIntegralInRange(0, 8), in.ConsumeBool(),
                          in.ConsumeIntegral<uint8_t>() & 7);
            break;
        case 2:
            e.mouseMove(in.ConsumeIntegralInRange(-2, 60), in.ConsumeIntegralInRange(-2, 300),
                        in.ConsumeIntegral<uint8_t>() & 7);
            break;
        case 3:
            // Any key up to KeypadEqual, combined with three modifier bits.
            e.sendKey(TerminalKey(in.ConsumeIntegralInRange(0, int(TerminalKey::KeypadEqual))),
                      in.ConsumeIntegral<uint8_t>() & 7);
            e.paste(QString::fromUtf8(in.ConsumeRandomLengthString(16)));
            e.setFocused(in.ConsumeBool());
            break;
        case 4:
            e.scrollLines(in.ConsumeIntegralInRange(-50, 50));
            (void)e.find(QString::fromUtf8(in.ConsumeRandomLengthString(4)), in.ConsumeBool());
            break;
        default: {
            const std::string bytes = in.ConsumeRandomLengthString(256);
            // The output arrives in chunks of up to 256 bytes, so escape sequences get split
            // across feed calls.
            e.feed(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            break;
        }
        }
        checkScreen(e);
    }
    return 0;
}
