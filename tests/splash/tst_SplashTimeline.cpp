/*
 * Checks the splash's timeline, which frameAt(elapsed, reduced, characters) samples at chosen
 * instants. Each sample's stage, opacities, offsets, typed-character count and cursor are compared
 * with expected values, and completionMs with the end time. A data-driven table covers both the
 * normal run and the reduced-motion run. Further slots check the order of reveals, the easing
 * direction, the cursor's blink, the typing pace, an empty subtitle and prefixes that keep whole
 * characters. The last pair sets or clears the reduce-motion variable around
 * ReduceMotion::fromEnvironment and clears it again afterwards.
 */
#include "style/ReduceMotion.h"
#include "views/frame/SplashTimeline.h"

#include <QTest>

#include <cmath>

using namespace wendlark;
using namespace Qt::StringLiterals;
using namespace wendlark::SplashTimeline;

namespace {

// The character count passed to frameAt in most checks. It equals characterCount(subtitle()),
// checked below, so typing ends at 1500 + 30 * 25 = 2250 ms, as the table expects.
const int subtitleLength = 25;

bool near(double a, double b)
{
    // Tolerance for eased values that are computed rather than exact: 0.4999 passes for 0.5.
    return std::abs(a - b) < 1e-3;
}

} // namespace

class tst_SplashTimeline : public QObject {
    Q_OBJECT

private slots:
    void instants_data();
    void instants();
    void revealsInOrder();
    void curvesRunTheRightWay();
    void cursorBlinks();
    void typingOneCharacterPer30ms();
    void emptySubtitle();
    void prefixKeepsWholeCharacters();
    void reduceMotionFromEnvironment_data();
    void reduceMotionFromEnvironment();
};

void tst_SplashTimeline::instants_data()
{
    QTest::addColumn<bool>("reduced");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<double>("opacity"); // -1: strictly between 0 and 1
    QTest::addColumn<int>("characters");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<bool>("completed");

    // Rows with motion on, where the typed count and the cursor change from row to row.
    auto normal = [](const char *name, qint64 t, Stage stage, double opacity, int chars, bool cursor,
                     bool completed) {
        QTest::newRow(name) << false << t << stage << opacity << chars << cursor << completed;
    };
    // Reduced rows expect the whole subtitle and a shown cursor in every row, so only stage,
    // opacity and completion vary.
    auto reduced = [](const char *name, qint64 t, Stage stage, double opacity, bool completed) {
        QTest::newRow(name) << true << t << stage << opacity << subtitleLength << true << completed;
    };

    // Boundaries of the normal run: fade-in until 250 ms, logo from 250, brand from 500, card from
    // 1000, rule until 1499 and typing from 1500. Several boundaries are checked on both sides.
    normal("shown", 0, Stage::fadeIn, 0, 0, false, false);
    normal("fading in", 100, Stage::fadeIn, -1, 0, false, false);
    normal("faded in, logo", 250, Stage::logo, 1, 0, false, false);
    normal("brand", 500, Stage::brand, 1, 0, false, false);
    normal("card", 1000, Stage::card, 1, 0, false, false);
    normal("rule, nothing typed", 1499, Stage::rule, 1, 0, false, false);
    // The first character appears as typing starts, not one interval later: one character at 1500
    // ms, two at 1530. Character n therefore appears at 1500 + 30 * (n - 1).
    normal("first character and cursor", 1500, Stage::typing, 1, 1, true, false);
    normal("still one", 1529, Stage::typing, 1, 1, true, false);
    normal("second", 1530, Stage::typing, 1, 2, true, false);
    // The 25th character appears at 1500 + 30 * 24 = 2220 and still gets its full 30 ms interval,
    // so the hold begins at 2250.
    normal("last character", 2220, Stage::typing, 1, 25, true, false);
    normal("its interval", 2249, Stage::typing, 1, 25, true, false);
    normal("hold", 2250, Stage::hold, 1, 25, true, false);
    normal("end of hold", 5099, Stage::hold, 1, 25, true, false);
    // The hold lasts 2850 ms: 2250 + 2850 = 5100, where the fade-out begins.
    normal("fade-out starts", 5100, Stage::fadeOut, 1, 25, true, false);
    normal("fading out", 5300, Stage::fadeOut, -1, 25, true, false);
    normal("just before the end", 5449, Stage::fadeOut, -1, 25, true, false);
    // The fade-out lasts 350 ms: 5100 + 350 = 5450. From then on, opacity is 0 and completed is
    // true.
    normal("complete", 5450, Stage::done, 0, 25, true, true);
    normal("after", 9000, Stage::done, 0, 25, true, true);

    // Reduced motion starts in the hold at 0 ms with full opacity. A 2500 ms hold plus the same
    // 350 ms fade-out ends at 2850.
    reduced("reduced: whole line at once", 0, Stage::hold, 1, false);
    reduced("reduced: end of hold", 2499, Stage::hold, 1, false);
    reduced("reduced: fade-out", 2500, Stage::fadeOut, 1, false);
    reduced("reduced: fading out", 2700, Stage::fadeOut, -1, false);
    reduced("reduced: complete", 2850, Stage::done, 0, true);
}

void tst_SplashTimeline::instants()
{
    QFETCH(bool, reduced);
    QFETCH(qint64, elapsed);
    QFETCH(Stage, stage);
    QFETCH(double, opacity);
    QFETCH(int, characters);
    QFETCH(bool, cursor);
    QFETCH(bool, completed);

    const Frame frame = frameAt(elapsed, reduced, subtitleLength);
    QCOMPARE(frame.stage, stage);
    // A negative expected opacity only asks for a value strictly inside (0, 1), and the actual
    // value goes into the failure message.
    if (opacity < 0)
        QVERIFY2(frame.opacity > 0 && frame.opacity < 1, QByteArray::number(frame.opacity));
    else
        QCOMPARE(frame.opacity, opacity);
    QCOMPARE(frame.subtitleCharacters, characters);
    QCOMPARE(frame.cursorShown, cursor);
    QCOMPARE(frame.completed, completed);
}

void tst_SplashTimeline::revealsInOrder()
{
    // At 0 ms every element is in its starting pose: hidden, the logo scaled to 0.85, the brand
    // and card dropped by 8 and 16, and the rule not drawn.
    const Frame start = frameAt(0, false, subtitleLength);
    QCOMPARE(start.logoOpacity, 0.0);
    QCOMPARE(start.logoScale, 0.85);
    QCOMPARE(start.brandOpacity, 0.0);
    QCOMPARE(start.brandDrop, 8.0);
    QCOMPARE(start.cardOpacity, 0.0);
    QCOMPARE(start.cardDrop, 16.0);
    QCOMPARE(start.ruleScale, 0.0);

    // At 1 s the logo is in, the name on its way, the card just starting.
    const Frame oneSecond = frameAt(1000, false, subtitleLength);
    QCOMPARE(oneSecond.logoOpacity, 1.0);
    QCOMPARE(oneSecond.logoScale, 1.0);
    QVERIFY(oneSecond.brandOpacity > 0 && oneSecond.brandOpacity < 1);
    QVERIFY(oneSecond.brandDrop > 0 && oneSecond.brandDrop < 8);
    QCOMPARE(oneSecond.cardOpacity, 0.0);
    QCOMPARE(oneSecond.ruleScale, 0.0);

    // The rule, last to start, is fully drawn at 2.2 s; all else is in place.
    const Frame drawn = frameAt(2200, false, subtitleLength);
    QCOMPARE(drawn.brandOpacity, 1.0);
    QCOMPARE(drawn.brandDrop, 0.0);
    QCOMPARE(drawn.cardOpacity, 1.0);
    QCOMPARE(drawn.cardDrop, 0.0);
    QCOMPARE(drawn.ruleScale, 1.0);

    // Reduced motion shows all of it in the first frame, with a steady cursor.
    const Frame reduced = frameAt(0, true, subtitleLength);
    QCOMPARE(reduced.logoOpacity, 1.0);
    QCOMPARE(reduced.logoScale, 1.0);
    QCOMPARE(reduced.brandDrop, 0.0);
    QCOMPARE(reduced.cardOpacity, 1.0);
    QCOMPARE(reduced.ruleScale, 1.0);
    QCOMPARE(reduced.cursorOpacity, 1.0);
    // Under reduced motion the cursor does not blink: it is still fully opaque at 2000 ms, where
    // the normal cursor is at 0.
    QCOMPARE(frameAt(2000, true, subtitleLength).cursorOpacity, 1.0);
}

void tst_SplashTimeline::curvesRunTheRightWay()
{
    // Ease-out is ahead of a straight line at half time, ease-in behind it.
    QVERIFY(frameAt(125, false, subtitleLength).opacity > 0.5);
    // This is the midpoint of the 350 ms fade-out. Opacity above 0.5 here means it falls slowly at
    // first, as ease-in progress gives.
    const double halfFadeOut = frameAt(5100 + 175, false, subtitleLength).opacity;
    QVERIFY2(halfFadeOut > 0.5, QByteArray::number(halfFadeOut));

    // completionMs matches the first done instant of each mode in the table.
    QCOMPARE(completionMs(false, subtitleLength), qint64(5450));
    QCOMPARE(completionMs(true, subtitleLength), qint64(2850));
}

void tst_SplashTimeline::cursorBlinks()
{
    // From 1500 ms the cursor's opacity cycles with a 500 ms period: 0, then 0.5 at +125, 1 at
    // +250 and 0 again at +500. 4750 is 1500 + 6.5 periods, so it sits at a peak.
    auto cursor = [](qint64 t) { return frameAt(t, false, subtitleLength).cursorOpacity; };
    QCOMPARE(cursor(1400), 0.0);
    QVERIFY(near(cursor(1500), 0));
    QVERIFY(near(cursor(1625), 0.5));
    QVERIFY(near(cursor(1750), 1));
    QVERIFY(near(cursor(1875), 0.5));
    QVERIFY(near(cursor(2000), 0));
    QVERIFY(near(cursor(4750), 1)); // it keeps blinking through the hold
}

void tst_SplashTimeline::typingOneCharacterPer30ms()
{
    int shown = 0;
    // Steps through every millisecond past the end. Each change must be one step up, at exactly
    // 1500 + 30 * shown, and the final count shows that no character is skipped.
    for (qint64 t = 0; t <= 6000; ++t) {
        const int now = frameAt(t, false, subtitleLength).subtitleCharacters;
        if (now != shown) {
            QCOMPARE(now, shown + 1);
            QCOMPARE(t, qint64(1500 + 30 * shown));
            shown = now;
        }
    }
    QCOMPARE(shown, subtitleLength);
}

void tst_SplashTimeline::emptySubtitle()
{
    // Nothing is typed; the hold starts where typing would have.
    QCOMPARE(completionMs(false, 0), qint64(1500 + 2850 + 350));
    // An empty subtitle completes at 1500 + 2850 + 350 = 4700 ms. At 2000 ms the stage is already
    // the hold, and the cursor stays hidden in both modes.
    const Frame frame = frameAt(2000, false, 0);
    QCOMPARE(frame.stage, Stage::hold);
    QCOMPARE(frame.subtitleCharacters, 0);
    QVERIFY(!frame.cursorShown);
    QVERIFY(!frameAt(0, true, 0).cursorShown);
}

void tst_SplashTimeline::prefixKeepsWholeCharacters()
{
    // The shipped subtitle has 25 characters, matching subtitleLength. Asking for more characters
    // than exist returns the whole text.
    QCOMPARE(characterCount(subtitle()), 25);
    QCOMPARE(typedPrefix(subtitle(), 3), u"It\u2019"_s);
    QCOMPARE(typedPrefix(subtitle(), 25), subtitle());
    QCOMPARE(typedPrefix(subtitle(), 40), subtitle());

    // An accent that combines with its letter and a character outside the basic plane each
    // appear in one step.
    const QString text = u"ae\u0301\U0001F600b"_s;
    // The four steps are a, e with its combining accent, the character outside the basic plane (a
    // UTF-16 surrogate pair) and b: six UTF-16 units in all.
    QCOMPARE(characterCount(text), 4);
    QCOMPARE(typedPrefix(text, 1), u"a"_s);
    QCOMPARE(typedPrefix(text, 2), u"ae\u0301"_s);
    QCOMPARE(typedPrefix(text, 3), u"ae\u0301\U0001F600"_s);
    // Zero characters gives an empty QString.
    QCOMPARE(typedPrefix(text, 0), QString());
}

void tst_SplashTimeline::reduceMotionFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("set");
    QTest::addColumn<bool>("reduced");

    // Only the exact text "1" turns reduced motion on; "0", empty, "true" and unset all leave it
    // off.
    QTest::newRow("1") << QByteArray("1") << true << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("empty") << QByteArray() << true << false;
    QTest::newRow("true") << QByteArray("true") << true << false;
    QTest::newRow("unset") << QByteArray() << false << false;
}

void tst_SplashTimeline::reduceMotionFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, set);
    QFETCH(bool, reduced);

    if (set)
        qputenv(ReduceMotion::environmentVariable, value);
    else
        qunsetenv(ReduceMotion::environmentVariable);
    QCOMPARE(ReduceMotion::fromEnvironment(), reduced);
    // Cleared after the check, so the value does not carry into later rows or tests.
    qunsetenv(ReduceMotion::environmentVariable);
}

QTEST_APPLESS_MAIN(tst_SplashTimeline)
#include "tst_SplashTimeline.moc"
