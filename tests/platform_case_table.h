// One table of platform cases with one set of expectations, run on the
// headless backend by the unit tests and on the SDL backend under a real X
// server by sdl_platform_tests. A case is what the user does and the
// messages the window procedure then gets; each backend's test makes the
// acts happen its own way (scripted native events, xdotool and signals).
#pragma once

#include <vector>

#include "platform/platform.h"

namespace platform_cases {

struct Delivered {
    UINT message;
    WPARAM wParam;
    bool repeats = false;  // expected: this message twice or more (a press and its repeats)
};

inline bool operator==(const Delivered& a, const Delivered& b)
{
    return a.message == b.message && a.wParam == b.wParam;
}

enum class Act {
    type,                  // keys, as xdotool's words
    holdLeft,              // Left held past the keyboard's auto-repeat delay
    focusElsewhere,        // another window takes the focus
    focusBack,             // the focus comes back
    minimise,              // needs a window manager
    closeByWindowManager,  // its close command (Alt+F4 taken by openbox)
    terminate,             // SIGTERM
    interrupt,             // SIGINT
};

struct Step {
    Act act;
    const char* keys = "";
    // For `type`, `holdLeft` and `closeByWindowManager`, what the native
    // system reports to the core.
    std::vector<Delivered> reported = {};
};

struct Case {
    const char* name;
    bool needsWindowManager;
    bool withActivation;  // WM_ACTIVATE counts among the messages compared
    std::vector<Step> steps;
    std::vector<Delivered> expected;
};

const std::vector<Case> cases = {
    {"KeypadArrowsWithNumLockOffAreTheArrowKeys",
     false,
     false,
     {{Act::type,
       "key KP_Left KP_Up KP_Right KP_Down",
       {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}, {WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP},
        {WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RIGHT}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}}},
     {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}, {WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP},
      {WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RIGHT}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}},
    {"PlainKeyAfterAnAltCombinationIsAnOrdinaryKeyWithItsCharacter",
     false,
     false,
     {{Act::type,
       "keydown alt key l keyup alt key l",
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'L'}, {WM_SYSKEYUP, 'L'}, {WM_SYSKEYUP, VK_MENU},
        {WM_KEYDOWN, 'L'}, {WM_KEYUP, 'L'}}}},
     {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'L'}, {WM_SYSKEYUP, 'L'}, {WM_SYSKEYUP, VK_MENU},
      {WM_KEYDOWN, 'L'}, {WM_CHAR, 'l'}, {WM_KEYUP, 'L'}}},
    {"AutoRepeatIsRepeatedKeyDownsAndOneKeyUp",
     false,
     false,
     {{Act::holdLeft,
       "",
       {{WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}}},
     {{WM_KEYDOWN, VK_LEFT, true}, {WM_KEYUP, VK_LEFT}}},
    {"AltF4WithoutAWindowManagerIsACloseRequest",
     false,
     false,
     {{Act::type,
       "keydown alt key F4 keyup alt",
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_F4}, {WM_SYSKEYUP, VK_F4}, {WM_SYSKEYUP, VK_MENU}}}},
     {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_F4}, {WM_SYSCOMMAND, SC_CLOSE}, {WM_CLOSE, 0},
      {WM_SYSKEYUP, VK_F4}, {WM_SYSKEYUP, VK_MENU}}},
    {"FocusLeavesAndComesBackWithoutMinimising",
     false,
     true,
     {{Act::focusElsewhere}, {Act::focusBack}},
     {{WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0)}, {WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)}}},
    {"SigtermWhileUnfocusedIsACloseRequest",
     false,
     false,
     {{Act::focusElsewhere}, {Act::terminate}},
     {{WM_CLOSE, 0}}},
    {"SigintWhileUnfocusedIsACloseRequest", false, false, {{Act::focusElsewhere}, {Act::interrupt}}, {{WM_CLOSE, 0}}},
    // The window manager takes F4 and asks the window to close; Alt still reaches it.
    {"AltF4UnderAWindowManagerIsItsCloseRequest",
     true,
     false,
     {{Act::closeByWindowManager, "", {{WM_SYSKEYDOWN, VK_MENU}, {WM_CLOSE, 0}, {WM_SYSKEYUP, VK_MENU}}}},
     {{WM_SYSKEYDOWN, VK_MENU}, {WM_CLOSE, 0}, {WM_SYSKEYUP, VK_MENU}}},
    {"SigtermWhileMinimisedIsACloseRequest", true, false, {{Act::minimise}, {Act::terminate}}, {{WM_CLOSE, 0}}},
    {"SigintWhileMinimisedIsACloseRequest", true, false, {{Act::minimise}, {Act::interrupt}}, {{WM_CLOSE, 0}}},
};

// What a window gets from being built, shown, brought to the front and given
// the focus; once destroyed it gets nothing more.
const std::vector<Delivered> creationMessages = {{WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)}};

// How a message box is ended, and what a Yes/No box and an OK box answer.
enum class BoxEnd { enter, escape, closedByWindowManager };

struct BoxCase {
    const char* name;
    BoxEnd end;
    int yesNoAnswer;
    int okAnswer;
};

// The start-up question closed by the window manager means windowed (No).
const std::vector<BoxCase> boxCases = {
    {"Enter", BoxEnd::enter, IDYES, IDOK},
    {"Escape", BoxEnd::escape, IDNO, IDOK},
    {"ClosedByTheWindowManager", BoxEnd::closedByWindowManager, IDNO, IDOK},
};

struct ScreenMode {
    int width, height;
};

// What a screen offers, and sizes it must not offer for the cases to mean
// what they say (Xorg's dummy driver adds sizes of its own below the largest).
struct Screen {
    std::vector<ScreenMode> offers;
    std::vector<ScreenMode> lacks;
};

const Screen xvfbScreen = {{{1024, 768}}, {{800, 600}, {1280, 1024}}};
const Screen wideScreen = {{{1024, 600}, {800, 600}}, {{1024, 768}, {768, 600}}};

// A request is taken only at its exact width and height, at any depth.
struct ModeCase {
    const Screen* screen;
    DWORD width, height, bits;
    LONG result;
};

const std::vector<ModeCase> modeCases = {
    {&xvfbScreen, 1024, 768, 16, DISP_CHANGE_SUCCESSFUL},
    {&xvfbScreen, 1024, 768, 32, DISP_CHANGE_SUCCESSFUL},
    {&xvfbScreen, 800, 600, 16, DISP_CHANGE_BADMODE},
    {&xvfbScreen, 1280, 1024, 16, DISP_CHANGE_BADMODE},
    {&wideScreen, 1024, 768, 16, DISP_CHANGE_BADMODE},
    {&wideScreen, 1024, 600, 16, DISP_CHANGE_SUCCESSFUL},
    {&wideScreen, 800, 600, 16, DISP_CHANGE_SUCCESSFUL},
    {&wideScreen, 768, 600, 16, DISP_CHANGE_BADMODE},
};

// The case's request, the way the viewer makes one.
inline DEVMODEA Request(const ModeCase& mode)
{
    DEVMODEA request{};
    request.dmSize = sizeof(request);
    request.dmPelsWidth = mode.width;
    request.dmPelsHeight = mode.height;
    request.dmBitsPerPel = mode.bits;
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return request;
}

inline bool Match(const std::vector<Delivered>& got, const std::vector<Delivered>& expected)
{
    std::size_t at = 0;
    for (const Delivered& wanted : expected) {
        const std::size_t first = at;
        while (at < got.size() && got[at] == wanted && (at == first || wanted.repeats)) ++at;
        if (at - first < (wanted.repeats ? 2u : 1u)) return false;
    }
    return at == got.size();
}

}  // namespace platform_cases
