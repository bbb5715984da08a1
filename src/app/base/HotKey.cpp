/*
 * Turns hot key chords into labels, into the stored text form and into the modifier sets a passive
 * grab needs, all over the core protocol's modifier bits and keysyms. modifierNames sets both the
 * order in which modifiers appear in labels and encodings and the only names decode accepts, so
 * label, encode and decode agree on the same words.
 */
#include "base/HotKey.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <utility>

namespace wendlark::HotKey {

namespace {

using namespace Qt::StringLiterals;

// In the order a label names them.
const std::array<std::pair<unsigned, QLatin1StringView>, 4> modifierNames{{
    {controlMask, "Ctrl"_L1},
    {mod1Mask, "Alt"_L1},
    {mod4Mask, "Super"_L1},
    {shiftMask, "Shift"_L1},
}};

// Walks modifierNames in order, so Ctrl comes before Alt, Super and Shift whichever bits are set.
QStringList modifierTexts(unsigned modifiers)
{
    QStringList texts;
    for (const auto &[bit, name] : modifierNames) {
        if (modifiers & bit)
            texts.append(name);
    }
    return texts;
}

// Named keys outside the printable ranges, by keysym.
QString namedKey(quint32 keysym)
{
    struct Named {
        quint32 keysym;
        const char16_t *text;
    };
    static constexpr Named names[] = {
        {0x0020, u"Space"},     {0xff08, u"Backspace"},   {0xff09, u"Tab"},    {0xff0d, u"Return"},
        {0xff13, u"Pause"},     {0xff14, u"Scroll Lock"}, {0xff1b, u"Esc"},    {0xff50, u"Home"},
        {0xff51, u"\u2190"},    {0xff52, u"\u2191"},      {0xff53, u"\u2192"}, {0xff54, u"\u2193"},
        {0xff55, u"PgUp"},      {0xff56, u"PgDn"},        {0xff57, u"End"},    {0xff61, u"Print"},
        {0xff63, u"Insert"},    {0xff67, u"Menu"},        {0xffff, u"Delete"}, {0xfe50, u"`"},
        {0xfe51, u"\u00b4"},    {0xfe52, u"^"},           {0xfe53, u"~"},      {0xfe57, u"\u00a8"},
        {0xff8d, u"Num Enter"}, {0xffaa, u"Num *"},       {0xffab, u"Num +"},  {0xffad, u"Num \u2212"},
        {0xffae, u"Num ."},     {0xffaf, u"Num /"},
    };
    for (const Named &named : names) {
        if (named.keysym == keysym)
            return QString::fromUtf16(named.text);
    }
    return QString();
}

} // namespace

bool modifiersMatch(const Chord &chord, unsigned state)
{
    // chordMask drops the Lock and NumLock bits from `state`, so Ctrl with Caps Lock on still
    // matches a Ctrl chord.
    return (state & chordMask) == chord.modifiers;
}

QList<unsigned> grabModifierSets(unsigned modifiers, unsigned numLockMask)
{
    QList<unsigned> sets = {modifiers, modifiers | lockMask};
    // When NumLock shares Lock's bit, the two extra sets would repeat the first two. Otherwise
    // Ctrl with NumLock on mod2Mask gives Ctrl, Ctrl|Lock, Ctrl|mod2Mask and Ctrl|Lock|mod2Mask.
    if (numLockMask != 0 && numLockMask != lockMask) {
        sets.append(modifiers | numLockMask);
        sets.append(modifiers | lockMask | numLockMask);
    }
    return sets;
}

QString keyLabel(quint32 keysym)
{
    if (const QString named = namedKey(keysym); !named.isEmpty())
        return named;
    constexpr quint32 firstFunctionKey = 0xffbe; // F1
    // The 35 function keys follow F1 in order: firstFunctionKey + 4 gives "F5".
    if (keysym >= firstFunctionKey && keysym < firstFunctionKey + 35)
        return u"F"_s + QString::number(keysym - firstFunctionKey + 1);
    constexpr quint32 keypadZero = 0xffb0;
    if (keysym >= keypadZero && keysym <= keypadZero + 9)
        return u"Num "_s + QString::number(keysym - keypadZero);
    // Latin-1 keysyms are their code points; keysyms of other characters carry theirs.
    constexpr quint32 unicodeKeysyms = 0x01000000;
    char32_t codePoint = 0;
    // Space is left to namedKey and control codes get no code point. 0x61 reads as 'a' and is
    // upper-cased to "A".
    if ((keysym > 0x20 && keysym < 0x7f) || (keysym >= 0xa1 && keysym <= 0xff))
        codePoint = keysym;
    else if (keysym > unicodeKeysyms + 0x20 && keysym <= unicodeKeysyms + 0x10ffff)
        codePoint = keysym - unicodeKeysyms;
    if (codePoint == 0)
        return QString();
    return QString::fromUcs4(&codePoint, 1).toUpper();
}

QString label(const Chord &chord)
{
    QString key = keyLabel(chord.keysym);
    // A key without a label of ours shows by its XKB name, so the label reads like "Ctrl+<AC01>".
    if (key.isEmpty())
        key = u'<' + chord.keyName + u'>';
    QStringList parts = modifierTexts(chord.modifiers);
    parts.append(key);
    return parts.join(u'+');
}

QString encode(const Chord &chord)
{
    QStringList parts = modifierTexts(chord.modifiers);
    // QString::number writes the keysym in lowercase hex, the only form decode's pattern accepts:
    // 0x61 becomes "61".
    parts.append(u'<' + chord.keyName + u">:"_s + QString::number(chord.keysym, 16));
    return parts.join(u'+');
}

std::optional<Chord> decode(const QString &text)
{
    // XKB key names are at most four characters.
    static const QRegularExpression form(u"^((?:[A-Za-z]+\\+)*)<([^<>:+]{0,4})>:([0-9a-f]{1,8})$"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    Chord chord;
    chord.modifiers = 0;
    // Modifier names may come in any order, but only exact, case-sensitive matches of
    // modifierNames count.
    const QStringList names = match.captured(1).split(u'+', Qt::SkipEmptyParts);
    for (const QString &name : names) {
        unsigned bit = 0;
        for (const auto &[candidate, candidateName] : modifierNames) {
            if (name == candidateName)
                bit = candidate;
        }
        // An unknown name or a repeated one, as in "Ctrl+Ctrl+", makes the whole text invalid.
        if (bit == 0 || (chord.modifiers & bit))
            return std::nullopt;
        chord.modifiers |= bit;
    }
    if ((chord.modifiers & requiredMask) == 0)
        return std::nullopt;
    chord.keyName = match.captured(2);
    bool ok = false;
    chord.keysym = match.captured(3).toUInt(&ok, 16);
    // A zero keysym is accepted only with a key name, which then identifies the key on its own.
    if (!ok || (chord.keysym == 0 && chord.keyName.isEmpty()))
        return std::nullopt;
    return chord;
}

} // namespace wendlark::HotKey
