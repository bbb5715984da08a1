/*
 * Computes each splash frame as a pure function of elapsed time. animations lists the timed
 * stages, and frameAt samples them into opacities, scales, drops, the typed subtitle length and
 * the cursor blink. Typing begins at typingStartMs and adds one grapheme per characterIntervalMs,
 * with the hold and fade-out placed after it, so the subtitle's grapheme count shifts both the
 * fade-out and completion times. With reduced motion, a fixed hold is followed only by the
 * fade-out.
 */
#include "views/frame/SplashTimeline.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace wendlark::SplashTimeline {

using namespace Qt::StringLiterals;

QString subtitle()
{
    return u"It\u2019s a good day to build."_s;
}

int characterCount(const QString &text)
{
    // Counts grapheme clusters rather than code units, so a combining sequence counts once; an
    // empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString typedPrefix(const QString &text, int characters)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Cuts only at grapheme boundaries. A count past the end stops at the whole text, and zero or
    // a negative count gives an empty string.
    for (int i = 0; i < characters; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

namespace {

qint64 typingEndMs(int subtitleCharacters)
{
    // Negative counts are treated as zero.
    return typingStartMs + characterIntervalMs * std::max(0, subtitleCharacters);
}

qint64 fadeOutStartMs(bool reduceMotion, int subtitleCharacters)
{
    // With reduced motion the fade-out starts at a fixed time, whatever the subtitle's length.
    return reduceMotion ? reducedHoldMs : typingEndMs(subtitleCharacters) + holdMs;
}

double progress(const Animation &animation, qint64 t)
{
    // Clamps to 0 before the start and 1 after the end, and eases in between.
    if (t <= animation.startMs)
        return 0;
    if (t >= animation.startMs + animation.durationMs)
        return 1;
    const double linear = double(t - animation.startMs) / double(animation.durationMs);
    return TimingCurve::valueAt(animation.curve, linear);
}

double progressOf(const QList<Animation> &animations, Stage stage, qint64 t)
{
    for (const Animation &animation : animations) {
        if (animation.stage == stage)
            return progress(animation, t);
    }
    // A stage with no animation counts as finished.
    return 1;
}

// Rises from hidden to shown over one blink, falls back over the next, and so on.
double cursorBlink(qint64 t)
{
    // Hidden until typing begins. From then on, even blink cycles ease up to shown and odd ones
    // ease back down.
    if (t < typingStartMs)
        return 0;
    const qint64 since = t - typingStartMs;
    const qint64 cycle = since / cursorBlinkMs;
    const double within = double(since % cursorBlinkMs) / double(cursorBlinkMs);
    const double rising = TimingCurve::valueAt(Curve::easeInOut, within);
    return cycle % 2 == 0 ? rising : 1 - rising;
}

int typedCharacters(qint64 t, int subtitleCharacters)
{
    if (t < typingStartMs || subtitleCharacters <= 0)
        return 0;
    // The +1 shows the first grapheme at the very start of typing; for example, 2.5 intervals in
    // gives 2 + 1 = 3, capped at the subtitle's length.
    const qint64 typed = (t - typingStartMs) / characterIntervalMs + 1;
    return int(std::min<qint64>(typed, subtitleCharacters));
}

Stage stageAt(const QList<Animation> &animations, qint64 t, bool reduceMotion, int subtitleCharacters)
{
    // Checks run from the latest phase back, so a later phase always wins. Before typing, the
    // stage is the last animation whose start has passed; for example, at 1100 ms it is card.
    if (t >= completionMs(reduceMotion, subtitleCharacters))
        return Stage::done;
    if (t >= fadeOutStartMs(reduceMotion, subtitleCharacters))
        return Stage::fadeOut;
    if (reduceMotion)
        return Stage::hold;
    if (t >= typingEndMs(subtitleCharacters))
        return Stage::hold;
    if (t >= typingStartMs)
        return Stage::typing;
    Stage stage = Stage::fadeIn;
    for (const Animation &animation : animations) {
        if (t >= animation.startMs)
            stage = animation.stage;
    }
    return stage;
}

} // namespace

QList<Animation> animations(bool reduceMotion, int subtitleCharacters)
{
    // Built first because both timelines end with the same fade-out.
    const Animation fadeOut{Stage::fadeOut, fadeOutStartMs(reduceMotion, subtitleCharacters), fadeOutMs,
                            Curve::easeIn};
    if (reduceMotion)
        return {fadeOut};
    return {
        {Stage::fadeIn, 0, 250, Curve::easeOut},  {Stage::logo, 150, 850, Curve::easeOut},
        {Stage::brand, 500, 600, Curve::easeOut}, {Stage::card, 1000, 800, Curve::easeOut},
        {Stage::rule, 1300, 900, Curve::easeOut}, fadeOut,
    };
}

qint64 completionMs(bool reduceMotion, int subtitleCharacters)
{
    return fadeOutStartMs(reduceMotion, subtitleCharacters) + fadeOutMs;
}

Frame frameAt(qint64 t, bool reduceMotion, int subtitleCharacters)
{
    const QList<Animation> timeline = animations(reduceMotion, subtitleCharacters);
    const double fadeOut = progressOf(timeline, Stage::fadeOut, t);
    // Value-initialised, so fields the reduced-motion branch leaves unset, such as the drops, are
    // 0.
    Frame frame{};
    frame.stage = stageAt(timeline, t, reduceMotion, subtitleCharacters);
    frame.completed = frame.stage == Stage::done;

    if (reduceMotion) {
        // Everything at once and a steady cursor; only the fade-out moves.
        frame.opacity = 1 - fadeOut;
        frame.logoOpacity = 1;
        frame.logoScale = 1;
        frame.brandOpacity = 1;
        frame.cardOpacity = 1;
        frame.ruleScale = 1;
        frame.subtitleCharacters = std::max(0, subtitleCharacters);
        frame.cursorShown = frame.subtitleCharacters >= 1;
        frame.cursorOpacity = 1;
        return frame;
    }

    // The fade-out starts from whatever the fade-in reached, which is full by then.
    const qint64 fadeOutStart = fadeOutStartMs(false, subtitleCharacters);
    // After the fade-out starts, the fade-in's final level is scaled down by the fade-out's
    // progress, so opacity falls smoothly to 0.
    frame.opacity = t < fadeOutStart ? progressOf(timeline, Stage::fadeIn, t)
                                     : progressOf(timeline, Stage::fadeIn, fadeOutStart) * (1 - fadeOut);
    const double logo = progressOf(timeline, Stage::logo, t);
    frame.logoOpacity = logo;
    // Interpolates from logoHiddenScale to 1 as the logo's progress goes from 0 to 1.
    frame.logoScale = logoHiddenScale + (1 - logoHiddenScale) * logo;
    const double brand = progressOf(timeline, Stage::brand, t);
    frame.brandOpacity = brand;
    // The offset shrinks to 0 as the brand appears; the card works the same way.
    frame.brandDrop = brandHiddenDrop * (1 - brand);
    const double card = progressOf(timeline, Stage::card, t);
    frame.cardOpacity = card;
    frame.cardDrop = cardHiddenDrop * (1 - card);
    frame.ruleScale = progressOf(timeline, Stage::rule, t);
    frame.subtitleCharacters = typedCharacters(t, subtitleCharacters);
    // The cursor appears only once at least one grapheme is typed.
    frame.cursorShown = frame.subtitleCharacters >= 1;
    frame.cursorOpacity = cursorBlink(t);
    return frame;
}

} // namespace wendlark::SplashTimeline
