#pragma once

#include "style/TimingCurve.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

// The launch splash's timeline as data, and what the splash shows at any moment of it, so the
// view only paints a frame and tests run it on a virtual clock. Times are milliseconds since the
// splash was first shown.
namespace wendlark::SplashTimeline {
Q_NAMESPACE

using TimingCurve::Curve;

enum class Stage {
    fadeIn, // the splash appears
    logo, // the logo fades in and grows
    brand, // the name fades in and rises
    card, // the card fades in and rises
    rule, // the coloured rule grows from the left
    typing, // the subtitle is typed out behind the blinking cursor
    hold,
    fadeOut, // the whole splash fades out
    done, // the completion has been called
};
Q_ENUM_NS(Stage)

// One change of the timeline: from `startMs`, over `durationMs`, along `curve`.
struct Animation {
    Stage stage;
    qint64 startMs;
    qint64 durationMs;
    Curve curve;

    friend bool operator==(const Animation &, const Animation &) = default;
};

inline constexpr qint64 typingStartMs = 1500;
inline constexpr qint64 characterIntervalMs = 30;
inline constexpr qint64 holdMs = 2850; // after the last character's interval
inline constexpr qint64 reducedHoldMs = 2500; // with reduced motion, everything shown at once
inline constexpr qint64 fadeOutMs = 350;
inline constexpr qint64 cursorBlinkMs = 250; // one way; the blink reverses forever
inline constexpr double logoHiddenScale = 0.85;
inline constexpr double brandHiddenDrop = 8; // points below its place while hidden
inline constexpr double cardHiddenDrop = 16;

// The line typed in the card (the apostrophe is U+2019).
QString subtitle();
// User-perceived characters: the typed prefix is cut only between them.
int characterCount(const QString &text);
QString typedPrefix(const QString &text, int characters);

// The timeline's changes in the order they start. Typing and the cursor's blink are not among
// them (see frameAt); the reduced run is the fade-out alone.
QList<Animation> animations(bool reduceMotion, int subtitleCharacters);
// When the completion is called.
qint64 completionMs(bool reduceMotion, int subtitleCharacters);

struct Frame {
    Stage stage;
    double opacity; // the whole splash
    double logoOpacity;
    double logoScale; // about the logo's centre
    double brandOpacity;
    double brandDrop; // points moved down
    double cardOpacity;
    double cardDrop;
    double ruleScale; // horizontal, anchored at the rule's left end
    int subtitleCharacters;
    bool cursorShown; // from the first typed character on
    double cursorOpacity;
    bool completed;
};

Frame frameAt(qint64 elapsedMs, bool reduceMotion, int subtitleCharacters);

} // namespace wendlark::SplashTimeline
