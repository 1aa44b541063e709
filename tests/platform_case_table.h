// This header holds one table of platform cases with one set of expectations.
// The unit tests run it on the headless backend, sdl_platform_tests on the
// SDL backend under a real X server, win32_platform_tests on Wine's Win32
// (tests/windows) and web_platform_cases on the web backend in Chromium
// (tests/web). Every case runs on all four, but where its notes say why not.
// A case is what the user does and the messages the window procedure then
// gets; one runner (platform_case_runner.h) runs them all, and each backend's
// driver makes the acts happen its own way: the headless one queues what a
// step says the native system reports, the SDL one types with xdotool (real X
// key events through XTEST), moves the focus, raises signals and checks that
// the backend reports what the step says, the Win32 one types with SendInput,
// and the web one asks the page's test to type through DevTools. The format knows no backend: an
// act, xdotool's words for keys (X key codes where a layout would otherwise
// change which key is meant: for the letter keys the PC scan codes plus 8),
// a keyboard layout by its XKB name, and Win32 messages.
#pragma once

#include <initializer_list>
#include <ostream>
#include <vector>

#include "platform/platform.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"

namespace platform_cases {

struct Delivered {
    UINT message;
    WPARAM wParam;
    // A message that repeats is expected twice or more (a press and its
    // repeats).
    bool repeats = false;
};

inline bool operator==(const Delivered& a, const Delivered& b)
{
    return a.message == b.message && a.wParam == b.wParam;
}

// Prints one message for the test framework, which finds the function by its
// name (GoogleTest).
inline void PrintTo(const Delivered& delivered, std::ostream* out)
{
    *out << "{0x" << std::hex << delivered.message << ", 0x" << delivered.wParam << std::dec << "}";
}

// An act is what the user does in a step.
enum class Act {
    // The user types keys, given as xdotool's words.
    type,
    // The user holds Left past the keyboard's auto-repeat delay.
    holdLeft,
    // Another window takes the focus.
    focusElsewhere,
    // The focus comes back.
    focusBack,
    // The window is minimised, which needs a window manager.
    minimise,
    // The window manager's close command is given (openbox takes Alt+F4).
    closeByWindowManager,
    // The program gets SIGTERM.
    terminate,
    // The program gets SIGINT.
    interrupt,
    // The keyboard takes its next layout, as a layout switch key does (an XKB
    // group).
    nextLayout,
};

// The notes say, each in one line, where a case parts from Win32; they are
// empty where it holds there. A runner skips a case only for its
// `notOnWin32`; a case that differs runs, is expected to differ, and is
// reported with its reason.
struct Notes {
    // This says why the case cannot run on Win32.
    const char* notOnWin32 = nullptr;
    // This says what Wine does, and what Windows documents instead.
    const char* wineDiffers = nullptr;
    // This says what Win32 does, and why our platform does otherwise.
    const char* platformDiffers = nullptr;
    // This says why the case cannot run in a page.
    const char* notOnWeb = nullptr;
    // This says why the case cannot run in a page in Firefox, into which the
    // page's test types through WebDriver BiDi's key actions.
    const char* notInFirefox = nullptr;
    // This says why the case cannot run in a page in WebKit, into which the
    // page's test types through WebKitWebDriver's key actions.
    const char* notInWebKit = nullptr;
};

inline Notes NotOnWin32(const char* why)
{
    Notes notes;
    notes.notOnWin32 = why;
    return notes;
}

inline Notes WineDiffers(const char* why)
{
    Notes notes;
    notes.wineDiffers = why;
    return notes;
}

inline Notes PlatformDiffers(const char* why)
{
    Notes notes;
    notes.platformDiffers = why;
    return notes;
}

inline Notes NotOnWeb(const char* why)
{
    Notes notes;
    notes.notOnWeb = why;
    return notes;
}

inline Notes AlsoNotOnWeb(Notes notes, const char* why)
{
    notes.notOnWeb = why;
    return notes;
}

// Returns the notes with why the case cannot run in the engines the page's
// test types into through WebDriver (Firefox and WebKit).
inline Notes AlsoNotThroughWebDriver(Notes notes, const char* why)
{
    notes.notInFirefox = why;
    notes.notInWebKit = why;
    return notes;
}

inline Notes AlsoNotInWebKit(Notes notes, const char* why)
{
    notes.notInWebKit = why;
    return notes;
}

constexpr const char* pagesHaveNoSignals = "a page gets no signals; leaving it is no close request either";

constexpr const char* signalsAreNotWin32s = "signals are POSIX's; Win32's close request is a posted WM_CLOSE";

constexpr const char* webDriverTypesUsKeys =
    "WebDriver's key actions type a US keyboard's keys: no Caps Lock, and each key's place follows from its letter";

struct Step {
    Act act;
    const char* keys = "";
    // For `type`, `holdLeft` and `closeByWindowManager` these are what the
    // native system reports to the core. A WM_CHAR among them is the
    // character the key press before it typed; without one a letter key types
    // its lower-case letter.
    std::vector<Delivered> reported = {};
};

struct Case {
    const char* name;
    bool needsWindowManager;
    // With activation, WM_ACTIVATE counts among the messages compared.
    bool withActivation;
    std::vector<Step> steps;
    std::vector<Delivered> expected;
    // The keyboard layout is named as setxkbmap names it.
    const char* layout = "us";
    Notes notes = {};
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Returns the messages of one key press and release that types `character`.
inline std::vector<Delivered> Typed(WPARAM key, WPARAM character)
{
    return {{WM_KEYDOWN, key}, {WM_CHAR, character}, {WM_KEYUP, key}};
}

inline std::vector<Delivered> Joined(std::initializer_list<std::vector<Delivered>> parts)
{
    std::vector<Delivered> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// These are Left, Up, Right and Down pressed and released in turn.
const std::vector<Delivered> arrowKeys = {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT},    {WM_KEYDOWN, VK_UP},
                                          {WM_KEYUP, VK_UP},     {WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RIGHT},
                                          {WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}};

// The keys at A, Z, O, L, B, G and F on a Russian layout type ф, я, щ, д, и,
// п and а.
const std::vector<Delivered> cyrillicLetters =
    Joined({Typed('A', 0x444), Typed('Z', 0x44F), Typed('O', 0x449), Typed('L', 0x434), Typed('B', 0x438),
            Typed('G', 0x43F), Typed('F', 0x430)});

const std::vector<Case> cases = {
    {"LetterKeyIsItsCapitalAndTypesItsLetter",
     false,
     false,
     {{Act::type, "key a", Typed('A', 'a')}},
     Typed('A', 'a')},
    {"ShiftedLetterTypesItsCapital",
     false,
     false,
     {{Act::type, "keydown shift key a keyup shift",
       Joined({{{WM_KEYDOWN, VK_SHIFT}}, Typed('A', 'A'), {{WM_KEYUP, VK_SHIFT}}})}},
     Joined({{{WM_KEYDOWN, VK_SHIFT}}, Typed('A', 'A'), {{WM_KEYUP, VK_SHIFT}}})},
    {"CapsLockedLetterTypesItsCapital",
     false,
     false,
     {{Act::type, "key Caps_Lock z Caps_Lock",
       Joined({{{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}},
               Typed('Z', 'Z'),
               {{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}}})}},
     Joined({{{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}},
             Typed('Z', 'Z'),
             {{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}}}),
     "us",
     AlsoNotThroughWebDriver({}, webDriverTypesUsKeys)},
    {"DigitKeyIsItsDigit", false, false, {{Act::type, "key 5", Typed('5', '5')}}, Typed('5', '5')},
    // The core types Escape's control character itself.
    {"EscapeTypesItsControlCharacter",
     false,
     false,
     {{Act::type, "key Escape", {{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}}}},
     Typed(VK_ESCAPE, 27)},
    {"ArrowKeys", false, false, {{Act::type, "key Left Up Right Down", arrowKeys}}, arrowKeys},
    {"FunctionKeysTypeNothing",
     false,
     false,
     {{Act::type,
       "key F1 F12",
       {{WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}, {WM_KEYDOWN, VK_F12}, {WM_KEYUP, VK_F12}}}},
     {{WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}, {WM_KEYDOWN, VK_F12}, {WM_KEYUP, VK_F12}}},
    // Its release asks for the menu, as Alt alone does.
    {"F10IsASystemKey",
     false,
     false,
     {{Act::type, "key F10", {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}}},
     {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}, {WM_SYSCOMMAND, SC_KEYMENU}}},
    {"KeypadArrowsWithNumLockOffAreTheArrowKeys",
     false,
     false,
     {{Act::type, "key KP_Left KP_Up KP_Right KP_Down", arrowKeys}},
     arrowKeys},
    // Alt with a letter types it as a system character, which asks for the
    // menu; Alt released after a combination is an ordinary key-up.
    {"PlainKeyAfterAnAltCombinationIsAnOrdinaryKeyWithItsCharacter",
     false,
     false,
     {{Act::type,
       "keydown alt key l keyup alt key l",
       {{WM_SYSKEYDOWN, VK_MENU},
        {WM_SYSKEYDOWN, 'L'},
        {WM_SYSKEYUP, 'L'},
        {WM_KEYUP, VK_MENU},
        {WM_KEYDOWN, 'L'},
        {WM_KEYUP, 'L'}}}},
     {{WM_SYSKEYDOWN, VK_MENU},
      {WM_SYSKEYDOWN, 'L'},
      {WM_SYSCHAR, 'l'},
      {WM_SYSCOMMAND, SC_KEYMENU},
      {WM_SYSKEYUP, 'L'},
      {WM_KEYUP, VK_MENU},
      {WM_KEYDOWN, 'L'},
      {WM_CHAR, 'l'},
      {WM_KEYUP, 'L'}},
     "us",
     WineDiffers(
         "L released with Alt held is WM_KEYUP once Alt+L asked for the menu; Win32 documents WM_SYSKEYUP")},
    {"AutoRepeatIsRepeatedKeyDownsAndOneKeyUp",
     false,
     false,
     {{Act::holdLeft,
       "",
       {{WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}}},
     {{WM_KEYDOWN, VK_LEFT, true}, {WM_KEYUP, VK_LEFT}},
     "us",
     AlsoNotInWebKit({}, "WebKitWebDriver sends no second key-down for a key held down, so nothing repeats")},
    {"AltF4WithoutAWindowManagerIsACloseRequest",
     false,
     false,
     {{Act::type,
       "keydown alt key F4 keyup alt",
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_F4}, {WM_SYSKEYUP, VK_F4}, {WM_KEYUP, VK_MENU}}}},
     {{WM_SYSKEYDOWN, VK_MENU},
      {WM_SYSKEYDOWN, VK_F4},
      {WM_SYSCOMMAND, SC_CLOSE},
      {WM_CLOSE, 0},
      {WM_SYSKEYUP, VK_F4},
      {WM_KEYUP, VK_MENU}}},
    {"FocusLeavesAndComesBackWithoutMinimising",
     false,
     true,
     {{Act::focusElsewhere}, {Act::focusBack}},
     {{WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0)}, {WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)}}},
    {"SigtermWhileUnfocusedIsACloseRequest",
     false,
     false,
     {{Act::focusElsewhere}, {Act::terminate}},
     {{WM_CLOSE, 0}},
     "us",
     AlsoNotOnWeb(NotOnWin32(signalsAreNotWin32s), pagesHaveNoSignals)},
    {"SigintWhileUnfocusedIsACloseRequest",
     false,
     false,
     {{Act::focusElsewhere}, {Act::interrupt}},
     {{WM_CLOSE, 0}},
     "us",
     AlsoNotOnWeb(NotOnWin32(signalsAreNotWin32s), pagesHaveNoSignals)},
    // Keys that type Cyrillic letters are their Latin letters by position, as on Windows.
    {"LetterKeysOfALayoutWithoutLatinLettersAreTheirLettersByPosition",
     false,
     false,
     {{Act::type, "key 38 52 32 46 56 42 41", cyrillicLetters}},
     cyrillicLetters,
     "ru",
     AlsoNotThroughWebDriver(
         WineDiffers("Wine 8 finds no letter keys in an X Russian layout (virtual keys 0 or 0xE6, 0xF5, ...); "
                     "Windows' Russian layout gives each letter key the virtual key of its place"),
         webDriverTypesUsKeys)},
    // AZERTY's A is where QWERTY has Q, and its Q where QWERTY has A.
    {"LetterKeysOfAFrenchLayoutAreTheirOwnLetters",
     false,
     false,
     {{Act::type, "key 24 38", Joined({Typed('A', 'a'), Typed('Q', 'q')})}},
     Joined({Typed('A', 'a'), Typed('Q', 'q')}),
     "fr"},
    {"LetterKeysOfAGermanLayoutAreTheirOwnLetters",
     false,
     false,
     {{Act::type, "key 29 52", Joined({Typed('Z', 'z'), Typed('Y', 'y')})}},
     Joined({Typed('Z', 'z'), Typed('Y', 'y')}),
     "de"},
    // A switch of layout while the program runs counts from the next key on.
    {"LetterKeysFollowASwitchOfLayout",
     false,
     false,
     {{Act::type, "key 29", Typed('Y', 'y')}, {Act::nextLayout}, {Act::type, "key 29", Typed('Z', 'z')}},
     Joined({Typed('Y', 'y'), Typed('Z', 'z')}),
     "us,de",
     WineDiffers("Wine 8 keeps the layout a process started in (ActivateKeyboardLayout(HKL_NEXT) changes no key); "
                 "Windows gives the keys of the layout switched to")},
    // The window manager takes F4 and asks the window to close; Alt still
    // reaches it, alone, and so asks for the menu.
    {"AltF4UnderAWindowManagerIsItsCloseRequest",
     true,
     false,
     {{Act::closeByWindowManager, "", {{WM_SYSKEYDOWN, VK_MENU}, {WM_CLOSE, 0}, {WM_SYSKEYUP, VK_MENU}}}},
     {{WM_SYSKEYDOWN, VK_MENU}, {WM_CLOSE, 0}, {WM_SYSKEYUP, VK_MENU}, {WM_SYSCOMMAND, SC_KEYMENU}},
     "us",
     AlsoNotOnWeb(NotOnWin32("an X window manager's key; on Win32 Alt+F4 is the system's own, the case without a "
                             "window manager"),
                  "a page has no window manager; Alt+F4 is the browser's")},
    {"SigtermWhileMinimisedIsACloseRequest",
     true,
     false,
     {{Act::minimise}, {Act::terminate}},
     {{WM_CLOSE, 0}},
     "us",
     AlsoNotOnWeb(NotOnWin32(signalsAreNotWin32s), pagesHaveNoSignals)},
    {"SigintWhileMinimisedIsACloseRequest",
     true,
     false,
     {{Act::minimise}, {Act::interrupt}},
     {{WM_CLOSE, 0}},
     "us",
     AlsoNotOnWeb(NotOnWin32(signalsAreNotWin32s), pagesHaveNoSignals)},
};

// A window gets these messages from being built, shown, brought to the front
// and given the focus; once destroyed it gets nothing more.
const std::vector<Delivered> creationMessages = {{WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)}};

// A call is one the viewer makes on its window: on one it has just built and
// set a pixel format on (`show`), or on one shown and focused (the others).
enum class Call {
    // The viewer calls ShowWindow, SetForegroundWindow and SetFocus, as it
    // does at start-up.
    show,
    // SetFocus goes to the window that has the focus.
    setFocus,
    // SetPixelFormat is called again, with the window's own format.
    setPixelFormatAgain,
    // DestroyWindow is called.
    destroy,
};

// A call case holds the messages the window procedure gets inside the call
// and then from the queue (WM_SIZE aside: SDL reports sizes as the window
// settles), and what the call returns: for `show` and `setFocus`, whether
// SetFocus gave back the window.
struct CallCase {
    const char* name;
    Call call;
    std::vector<Delivered> during;
    std::vector<Delivered> after;
    bool result;
    Notes notes = {};
};

inline void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

// Sets the viewer's pixel format on a window of a class with its own device
// context.
inline bool SetViewerPixelFormat(HWND window)
{
    HDC deviceContext = GetDC(window);
    const PIXELFORMATDESCRIPTOR request = ViewerPixelFormat(displayBits);
    return SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request) == TRUE;
}

// Makes the case's call on `window`; returns what the call returned, as the
// case counts it.
inline bool MakeCall(Call call, HWND window)
{
    switch (call) {
    case Call::show:
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        return SetFocus(window) == window;
    case Call::setFocus: return SetFocus(window) == window;
    case Call::setPixelFormatAgain: return SetViewerPixelFormat(window);
    case Call::destroy: return DestroyWindow(window) == TRUE;
    }
    return false;
}

const std::vector<CallCase> callCases = {
    {"ShowingTheWindowActivatesItThroughTheQueue",
     Call::show,
     {},
     creationMessages,
     false,
     PlatformDiffers(
         "Windows sends WM_ACTIVATE and WM_SIZE inside ShowWindow, so SetFocus returns the window (Wine "
         "too); the core posts them, as sent the viewer's WM_SIZE would resize before its own call does")},
    {"SetFocusReturnsTheWindowThatHadTheFocus", Call::setFocus, {}, {}, true},
    {"PixelFormatIsSetOnce",
     Call::setPixelFormatAgain,
     {},
     {},
     false,
     WineDiffers("Wine takes the window's own format a second time; Windows documents a window's pixel format as "
                 "set once")},
    {"DestroyingTheWindowSendsItNothing",
     Call::destroy,
     {},
     {},
     true,
     PlatformDiffers(
         "Windows sends the deactivation, WM_KILLFOCUS, WM_DESTROY and WM_NCDESTROY inside DestroyWindow, "
         "as Wine does; the viewer's handler would then run inside its teardown, so the core sends none")},
};

enum class BoxEnd { enter, escape, closedByWindowManager };

// A box case says how a message box is ended, and what a Yes/No box and an
// OK box answer.
struct BoxCase {
    const char* name;
    BoxEnd end;
    int yesNoAnswer;
    int okAnswer;
    Notes notes = {};
};

inline void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

// A start-up question closed by the window manager means windowed (No).
const std::vector<BoxCase> boxCases = {
    {"Enter", BoxEnd::enter, IDYES, IDOK},
    {"Escape", BoxEnd::escape, IDNO, IDOK,
     WineDiffers(
         "Escape ends a box with IDCANCEL; Windows ignores it in a Yes/No box and answers IDOK in an OK box")},
    {"ClosedByTheWindowManager", BoxEnd::closedByWindowManager, IDNO, IDOK,
     AlsoNotOnWeb(NotOnWin32("an X window manager's close; a Yes/No box on Win32 has no close button to press"),
                  "a page's box has no close button")}};

struct ScreenMode {
    int width, height;
};

// A screen lists what it offers, and the sizes it must not offer for the
// cases to mean what they say (Xorg's dummy driver adds sizes of its own
// below the largest).
struct Screen {
    std::vector<ScreenMode> offers;
    std::vector<ScreenMode> lacks;
};

const Screen xvfbScreen = {{{1024, 768}}, {{800, 600}, {1280, 1024}}};
const Screen wideScreen = {{{1024, 600}, {800, 600}}, {{1024, 768}, {768, 600}}};

// A mode case asks for a size and depth; a request is taken only at its exact
// width and height, at any depth.
struct ModeCase {
    const Screen* screen;
    DWORD width, height, bits;
    LONG result;
    Notes notes = {};
};

constexpr const char* pagesChangeNoMode =
    "a page changes no display mode: any size is the browser's fullscreen, the picture scaled to the screen";

const std::vector<ModeCase> modeCases = {
    {&xvfbScreen, 1024, 768, 16, DISP_CHANGE_SUCCESSFUL, NotOnWeb(pagesChangeNoMode)},
    {&xvfbScreen, 1024, 768, 32, DISP_CHANGE_SUCCESSFUL, NotOnWeb(pagesChangeNoMode)},
    {&xvfbScreen, 1024, 768, 24, DISP_CHANGE_SUCCESSFUL,
     AlsoNotOnWeb(
         PlatformDiffers("Windows refuses a depth the screen does not offer (DISP_CHANGE_BADMODE), as Wine does "
                         "with 24; X11 cannot change the depth, so the size at the screen's own depth counts "
                         "as asked for"),
         pagesChangeNoMode)},
    {&xvfbScreen, 800, 600, 16, DISP_CHANGE_BADMODE, NotOnWeb(pagesChangeNoMode)},
    {&xvfbScreen, 1280, 1024, 16, DISP_CHANGE_BADMODE, NotOnWeb(pagesChangeNoMode)},
    {&wideScreen, 1024, 768, 16, DISP_CHANGE_BADMODE, NotOnWeb(pagesChangeNoMode)},
    {&wideScreen, 1024, 600, 16, DISP_CHANGE_SUCCESSFUL, NotOnWeb(pagesChangeNoMode)},
    {&wideScreen, 800, 600, 16, DISP_CHANGE_SUCCESSFUL, NotOnWeb(pagesChangeNoMode)},
    {&wideScreen, 768, 600, 16, DISP_CHANGE_BADMODE, NotOnWeb(pagesChangeNoMode)},
};

// Returns the case's request, made the way the viewer makes one.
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
