#pragma once

namespace wendlark {

// The stores' one way to write an observed member: it is assigned and `changed` emitted on
// `owner` only when the value differs, so a view that writes back what it read wakes nobody.
template<typename Owner, typename T, typename Signal>
bool assignIfChanged(Owner *owner, T &member, const T &value, Signal changed)
{
    if (member == value)
        return false;
    member = value;
    emit(owner->*changed)();
    return true;
}

} // namespace wendlark
