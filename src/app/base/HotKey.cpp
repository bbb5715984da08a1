#include "base/HotKey.h"

namespace wendlark::HotKey {

bool modifiersMatch(unsigned state)
{
    constexpr unsigned relevant = shiftMask | controlMask | mod1Mask | mod4Mask;
    return (state & relevant) == controlMask;
}

bool isHotKey(quint32 keysym, unsigned state)
{
    return (keysym == graveKeysym || keysym == deadGraveKeysym) && modifiersMatch(state);
}

QList<unsigned> grabModifierSets(unsigned numLockMask)
{
    QList<unsigned> sets = {controlMask, controlMask | lockMask};
    if (numLockMask != 0 && numLockMask != lockMask) {
        sets.append(controlMask | numLockMask);
        sets.append(controlMask | lockMask | numLockMask);
    }
    return sets;
}

} // namespace wendlark::HotKey
