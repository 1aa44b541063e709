// Modal message boxes on SDL. SDL can show them on X11 before its video
// subsystem has started, which the start-up question needs.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr Uint32 enterAndEscape =
    SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

constexpr SDL_MessageBoxButtonData yesNoButtons[] = {
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
};
constexpr SDL_MessageBoxButtonData okButton[] = {{enterAndEscape, IDOK, "OK"}};

Uint32 IconFlag(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION:
        return SDL_MESSAGEBOX_WARNING;
    case MB_ICONINFORMATION:
    case MB_ICONQUESTION:
        return SDL_MESSAGEBOX_INFORMATION;
    default:
        return 0;
    }
}

// Without one SDL may still start a dialog program (zenity) that finds no
// display either and reports that as a box closed without an answer.
bool DisplayNamed() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

}  // namespace

// Where no box can be shown, the message goes to standard error and the
// answer is the one closing the box gives.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const int closedAnswer = yesNo ? IDNO : IDOK;
    SDL_MessageBoxData box{};
    box.flags = IconFlag(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = sdl_backend::IsLiveWindow(owner) ? owner->sdlWindow : nullptr;
    box.title = caption ? caption : "Error";
    box.message = text ? text : "";
    box.numbuttons = yesNo ? static_cast<int>(std::size(yesNoButtons)) : static_cast<int>(std::size(okButton));
    box.buttons = yesNo ? yesNoButtons : okButton;

    int answer = -1;
    if (!DisplayNamed() || SDL_ShowMessageBox(&box, &answer) != 0) {
        std::fprintf(stderr, "%s: %s\n", box.title, box.message);
        return closedAnswer;
    }
    return answer < 0 ? closedAnswer : answer;
}
