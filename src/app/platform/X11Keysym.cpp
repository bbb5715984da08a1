#include "platform/X11Keysym.h"

#include <QChar>

#include <array>
#include <utility>

namespace wendlark::X11Keysym {

namespace {

// Named keys, the keypad read as the keys it stands for (Qt tells the keypad by a modifier).
constexpr std::array<std::pair<quint32, int>, 46> namedKeys = {{
    {0xff08, Qt::Key_Backspace},  {0xff09, Qt::Key_Tab},      {0xfe20, Qt::Key_Backtab},
    {0xff0b, Qt::Key_Clear},      {0xff0d, Qt::Key_Return},   {0xff13, Qt::Key_Pause},
    {0xff14, Qt::Key_ScrollLock}, {0xff15, Qt::Key_SysReq},   {0xff1b, Qt::Key_Escape},
    {0xffff, Qt::Key_Delete},     {0xff50, Qt::Key_Home},     {0xff51, Qt::Key_Left},
    {0xff52, Qt::Key_Up},         {0xff53, Qt::Key_Right},    {0xff54, Qt::Key_Down},
    {0xff55, Qt::Key_PageUp},     {0xff56, Qt::Key_PageDown}, {0xff57, Qt::Key_End},
    {0xff61, Qt::Key_Print},      {0xff63, Qt::Key_Insert},   {0xff67, Qt::Key_Menu},
    {0xff6a, Qt::Key_Help},       {0xff8d, Qt::Key_Enter},    {0xff95, Qt::Key_Home},
    {0xff96, Qt::Key_Left},       {0xff97, Qt::Key_Up},       {0xff98, Qt::Key_Right},
    {0xff99, Qt::Key_Down},       {0xff9a, Qt::Key_PageUp},   {0xff9b, Qt::Key_PageDown},
    {0xff9c, Qt::Key_End},        {0xff9e, Qt::Key_Insert},   {0xff9f, Qt::Key_Delete},
    {0xffaa, Qt::Key_Asterisk},   {0xffab, Qt::Key_Plus},     {0xffac, Qt::Key_Comma},
    {0xffad, Qt::Key_Minus},      {0xffae, Qt::Key_Period},   {0xffaf, Qt::Key_Slash},
    {0xffbd, Qt::Key_Equal},      {0xff80, Qt::Key_Space},    {0xff89, Qt::Key_Tab},
    {0xffe5, Qt::Key_CapsLock},   {0xff7f, Qt::Key_NumLock},  {0xffe1, Qt::Key_Shift},
    {0xffe3, Qt::Key_Control},
}};

constexpr std::array<std::pair<quint32, int>, 9> modifierKeys = {{
    {0xffe2, Qt::Key_Shift},
    {0xffe4, Qt::Key_Control},
    {0xffe7, Qt::Key_Meta},
    {0xffe8, Qt::Key_Meta},
    {0xffe9, Qt::Key_Alt},
    {0xffea, Qt::Key_Alt},
    {0xffeb, Qt::Key_Meta},
    {0xffec, Qt::Key_Meta},
    {0xfe03, Qt::Key_AltGr},
}};

int upperCase(char32_t codePoint)
{
    return int(QChar::toUpper(codePoint));
}

} // namespace

int qtKey(quint32 keysym)
{
    // Latin-1 keysyms are their own code points.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return upperCase(char32_t(keysym));
    // Keysyms of the form 0x01000000 + code point.
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        return upperCase(char32_t(keysym - 0x01000000));
    if (keysym >= 0xff91 && keysym <= 0xff94) // keypad F1 to F4
        return Qt::Key_F1 + int(keysym - 0xff91);
    if (keysym >= 0xffb0 && keysym <= 0xffb9) // keypad digits
        return Qt::Key_0 + int(keysym - 0xffb0);
    if (keysym >= 0xffbe && keysym <= 0xffe0) // F1 to F35
        return Qt::Key_F1 + int(keysym - 0xffbe);
    if (keysym >= 0xfe50 && keysym <= 0xfe62) // dead_grave to dead_horn
        return Qt::Key_Dead_Grave + int(keysym - 0xfe50);
    for (const auto &[sym, key] : namedKeys) {
        if (sym == keysym)
            return key;
    }
    for (const auto &[sym, key] : modifierKeys) {
        if (sym == keysym)
            return key;
    }
    return 0;
}

bool isModifier(quint32 keysym)
{
    // Shift_L to Hyper_R, the ISO level and group keys, Mode_switch and Num_Lock.
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13)
        || keysym == 0xff7e || keysym == 0xff7f;
}

} // namespace wendlark::X11Keysym
