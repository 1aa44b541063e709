// Types keys into the foreground window of the Wine session it runs in,
// through SendInput, as a keyboard would: send_keys KEY... where KEY is a
// virtual-key code, in hexadecimal, with + for a key held down, - for one
// let go, or neither for a press held for a fifth of a second (the viewer
// reads held keys once a frame). Keys typed through X reach whichever
// window X gives the focus to, which Wine's foreground window need not be.
#include <windows.h>

#include <cstdlib>

namespace {

constexpr DWORD pressMilliseconds = 200;

bool Send(WORD key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return SendInput(1, &input, sizeof input) == 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool onlyDown = argument[0] == '+';
        const bool onlyUp = argument[0] == '-';
        const WORD key = static_cast<WORD>(std::strtoul(argument + (onlyDown || onlyUp), nullptr, 16));
        if (!onlyUp && !Send(key, true)) return 1;
        if (!onlyDown && !onlyUp) Sleep(pressMilliseconds);
        if (!onlyDown && !Send(key, false)) return 1;
    }
    return 0;
}
