// The platform case table on Windows' own Win32, as Wine implements it:
// every case that applies to Win32, typed with SendInput into a window of
// the test's own, and the message boxes and display modes of the table.
// Run by the wine_platform_cases case (windows_cases.py) under Wine on an
// Xvfb of its own. Where Wine is known to differ from Windows, the case
// says so and is not held against the table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "state/viewer_state.h"
#include "tests/platform_case_table.h"

namespace {

constexpr const char* className = "OpenGL";
constexpr const char* windowTitle = "Platform test";

using platform_cases::Act;
using platform_cases::Delivered;

std::vector<Delivered> delivered;

// The messages the platform declares; Win32 sends many more (WM_SETFOCUS,
// WM_NCACTIVATE, ...), which the program does not handle.
bool IsCompared(UINT message, bool withActivation)
{
    switch (message) {
    case WM_ACTIVATE: return withActivation;
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSCOMMAND: return true;
    default: return false;
    }
}

struct Recorded {
    HWND window;
    UINT message;
    WPARAM wParam;
};
std::vector<Recorded> recorded;

// Like the viewer's handler: records, lets the default handler see system
// keys and commands, and keeps the window on a close request.
LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    recorded.push_back({window, message, message == WM_SYSCOMMAND ? (wParam & 0xFFF0) : wParam});
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR || message == WM_SYSCOMMAND)
        return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The test window's messages; the window that takes the focus elsewhere is
// of the same class.
HWND testWindow = nullptr;

std::vector<Delivered> Compared(bool withActivation)
{
    std::vector<Delivered> compared;
    for (const Recorded& entry : recorded)
        if (entry.window == testWindow && IsCompared(entry.message, withActivation))
            compared.push_back({entry.message, entry.wParam});
    return compared;
}

// Takes, translates and dispatches messages the way the viewer's loop does
// for `milliseconds`.
void PumpFor(DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            Sleep(1);
        }
    }
}

bool Activated(bool active)
{
    for (const Recorded& entry : recorded)
        if (entry.window == testWindow && entry.message == WM_ACTIVATE &&
            (LOWORD(entry.wParam) != WA_INACTIVE) == active)
            return true;
    return false;
}

void PumpUntilActivated(bool active)
{
    for (int i = 0; i < 500 && !Activated(active); ++i) PumpFor(10);
}

// xdotool's key names of the table, as virtual keys; `extended` for the
// keys a keyboard sends with the E0 prefix.
struct Key {
    WORD virtualKey;
    WORD scanCode;
    bool extended;
};

const std::map<std::string, Key> keysByName = {
    {"shift", {VK_SHIFT, 0x2A, false}},  {"alt", {VK_MENU, 0x38, false}},   {"Caps_Lock", {VK_CAPITAL, 0x3A, false}},
    {"Escape", {VK_ESCAPE, 0x01, false}}, {"Left", {VK_LEFT, 0x4B, true}},  {"Up", {VK_UP, 0x48, true}},
    {"Right", {VK_RIGHT, 0x4D, true}},   {"Down", {VK_DOWN, 0x50, true}},  {"KP_Left", {VK_LEFT, 0x4B, false}},
    {"KP_Up", {VK_UP, 0x48, false}},     {"KP_Right", {VK_RIGHT, 0x4D, false}}, {"KP_Down", {VK_DOWN, 0x50, false}},
    {"F1", {VK_F1, 0x3B, false}},        {"F4", {VK_F4, 0x3E, false}},     {"F10", {VK_F10, 0x44, false}},
    {"F12", {VK_F12, 0x58, false}},
};

Key KeyNamed(const std::string& name)
{
    const auto found = keysByName.find(name);
    if (found != keysByName.end()) return found->second;
    const WORD virtualKey = static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
    return {virtualKey, static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)), false};
}

void Send(const Key& key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.virtualKey;
    input.ki.wScan = key.scanCode;
    input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (key.extended ? KEYEVENTF_EXTENDEDKEY : 0);
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    PumpFor(20);
}

// xdotool's words: "key" presses and releases each key after it,
// "keydown" and "keyup" only press or release them.
void Type(const char* words)
{
    std::istringstream in(words);
    std::string word, command;
    while (in >> word) {
        if (word == "key" || word == "keydown" || word == "keyup") {
            command = word;
            continue;
        }
        const Key key = KeyNamed(word);
        if (command != "keyup") Send(key, true);
        if (command != "keydown") Send(key, false);
    }
}

// A keyboard held down repeats its key-down at its repeat rate.
void HoldLeft()
{
    const Key left = keysByName.at("Left");
    for (int i = 0; i < 10; ++i) Send(left, true);
    Send(left, false);
}

HWND MakeWindow(const char* title)
{
    return CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, className, title,
                           WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 320, 240, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Why a case of the table is not run on Win32, or empty.
const char* NotOnWin32(const platform_cases::Case& c)
{
    for (const platform_cases::Step& step : c.steps) {
        if (step.act == Act::terminate || step.act == Act::interrupt)
            return "signals are POSIX's; Win32's close request is a posted WM_CLOSE";
        if (step.act == Act::closeByWindowManager)
            return "X's window manager; on Win32 Alt+F4 is the system's own, the case without one";
    }
    if (std::strcmp(c.layout, "us") != 0) return "the keys are X key codes of an X keyboard layout";
    return nullptr;
}

// Cases where Wine is known to do otherwise than Windows, and why.
const std::map<std::string, const char*> wineDiffers = {
    {"PlainKeyAfterAnAltCombinationIsAnOrdinaryKeyWithItsCharacter",
     "L released with Alt held is WM_KEYUP once Alt+L asked for the menu; Win32 documents WM_SYSKEYUP"},
};

class Win32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = RecordingWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = className;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    void TearDown() override
    {
        if (window) {
            EXPECT_TRUE(DestroyWindow(window));
        }
        if (other) {
            EXPECT_TRUE(DestroyWindow(other));
        }
        PumpFor(50);
        EXPECT_TRUE(UnregisterClassA(className, GetModuleHandleA(nullptr)));
    }

    // A shown window in the foreground with the keyboard focus.
    void Show()
    {
        window = testWindow = MakeWindow(windowTitle);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        SetFocus(window);
        PumpUntilActivated(true);
        ASSERT_TRUE(Activated(true));
        PumpFor(100);
        recorded.clear();
    }

    HWND window = nullptr;
    HWND other = nullptr;
};

class Win32CaseTest : public Win32Test, public ::testing::WithParamInterface<platform_cases::Case> {
protected:
    void Perform(const platform_cases::Step& step)
    {
        switch (step.act) {
        case Act::type: Type(step.keys); break;
        case Act::holdLeft: HoldLeft(); break;
        case Act::focusElsewhere:
            other = MakeWindow("Elsewhere");
            ShowWindow(other, SW_SHOWNA);
            SetForegroundWindow(other);
            break;
        case Act::focusBack: SetForegroundWindow(window); break;
        case Act::minimise: ShowWindow(window, SW_MINIMIZE); break;
        case Act::closeByWindowManager:
        case Act::terminate:
        case Act::interrupt: break;
        }
        PumpFor(100);
    }
};

TEST_P(Win32CaseTest, DeliversTheExpectedMessages)
{
    const platform_cases::Case& c = GetParam();
    if (const char* reason = NotOnWin32(c)) GTEST_SKIP() << "not on Win32: " << reason;
    Show();
    for (const platform_cases::Step& step : c.steps) Perform(step);
    PumpFor(200);
    // Another window's messages are not the case's.
    std::vector<Delivered> got = Compared(c.withActivation);
    const auto differs = wineDiffers.find(c.name);
    if (differs != wineDiffers.end()) {
        EXPECT_FALSE(platform_cases::Match(got, c.expected)) << "Wine no longer differs: " << differs->second;
        GTEST_SKIP() << "Wine differs from Windows: " << differs->second << ": " << ::testing::PrintToString(got);
    }
    EXPECT_TRUE(platform_cases::Match(got, c.expected)) << ::testing::PrintToString(got);
}

std::string CaseName(const ::testing::TestParamInfo<platform_cases::Case>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, Win32CaseTest, ::testing::ValuesIn(platform_cases::cases), CaseName);

// What a window gets from being built, shown and focused, and that nothing
// reaches it once it is destroyed.
TEST_F(Win32Test, CreationAndTeardownMessages)
{
    recorded.clear();
    Show();
    // Show() takes what creation gave before it clears; look again from the start.
    DestroyWindow(window);
    window = nullptr;
    recorded.clear();
    window = testWindow = MakeWindow(windowTitle);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    PumpUntilActivated(true);
    PumpFor(200);
    EXPECT_TRUE(platform_cases::Match(Compared(true), platform_cases::creationMessages))
        << ::testing::PrintToString(Compared(true));
    const HWND destroyed = window;
    window = nullptr;
    EXPECT_TRUE(DestroyWindow(destroyed));
    recorded.clear();
    PumpFor(200);
    EXPECT_TRUE(Compared(true).empty()) << ::testing::PrintToString(Compared(true));
}

// Ends the box with this caption once it is up, as the case says, from a
// thread of its own while the box runs its loop.
void EndBoxLater(const char* caption, platform_cases::BoxEnd end)
{
    std::thread([caption, end] {
        HWND box = nullptr;
        for (int i = 0; i < 500 && !box; ++i, Sleep(10)) box = FindWindowA(nullptr, caption);
        if (!box) return;
        Sleep(100);
        SetForegroundWindow(box);
        const Key key = end == platform_cases::BoxEnd::enter ? Key{VK_RETURN, 0x1C, false} : Key{VK_ESCAPE, 0x01, false};
        for (bool down : {true, false}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key.virtualKey;
            input.ki.wScan = key.scanCode;
            input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
            SendInput(1, &input, sizeof input);
        }
    }).detach();
}

class Win32BoxTest : public ::testing::TestWithParam<platform_cases::BoxCase> {};

TEST_P(Win32BoxTest, AnswersAsTheCaseSays)
{
    const platform_cases::BoxCase& c = GetParam();
    if (c.end == platform_cases::BoxEnd::closedByWindowManager)
        GTEST_SKIP() << "not on Win32: X's window manager; a Yes/No box on Win32 has no close button to press";
    EndBoxLater("Yes or no", c.end);
    const int yesNo = MessageBoxA(nullptr, "Yes or no?", "Yes or no", MB_YESNO | MB_ICONQUESTION);
    EndBoxLater("Just OK", c.end);
    const int ok = MessageBoxA(nullptr, "OK.", "Just OK", MB_OK);
    if (c.end == platform_cases::BoxEnd::escape) {
        EXPECT_NE(yesNo, c.yesNoAnswer) << "Wine no longer differs";
        EXPECT_NE(ok, c.okAnswer) << "Wine no longer differs";
        GTEST_SKIP() << "Wine differs from Windows: Escape ends a box with IDCANCEL (" << yesNo << ", " << ok
                     << "); Windows ignores it in a Yes/No box and answers IDOK in an OK box";
    }
    EXPECT_EQ(yesNo, c.yesNoAnswer);
    EXPECT_EQ(ok, c.okAnswer);
}

INSTANTIATE_TEST_SUITE_P(Table, Win32BoxTest, ::testing::ValuesIn(platform_cases::boxCases),
                         [](const ::testing::TestParamInfo<platform_cases::BoxCase>& c) { return c.param.name; });

// The sizes the screen offers, at any depth.
bool Offered(const platform_cases::ScreenMode& mode)
{
    DEVMODEA offered{};
    offered.dmSize = sizeof offered;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &offered); ++i)
        if (offered.dmPelsWidth == static_cast<DWORD>(mode.width) &&
            offered.dmPelsHeight == static_cast<DWORD>(mode.height))
            return true;
    return false;
}

bool IsThisScreen(const platform_cases::Screen& screen)
{
    for (const auto& mode : screen.offers)
        if (!Offered(mode)) return false;
    for (const auto& mode : screen.lacks)
        if (Offered(mode)) return false;
    return true;
}

// The cases of the table for the screen this server offers: Xvfb's single
// 1024x768.
TEST(Win32DisplayModeTest, IsTakenOnlyAtItsExactSize)
{
    int run = 0;
    for (const platform_cases::ModeCase& mode : platform_cases::modeCases) {
        if (!IsThisScreen(*mode.screen)) continue;
        ++run;
        DEVMODEA request = platform_cases::Request(mode);
        EXPECT_EQ(ChangeDisplaySettingsA(&request, CDS_FULLSCREEN), mode.result)
            << mode.width << "x" << mode.height << "x" << mode.bits;
        ChangeDisplaySettingsA(nullptr, 0);
    }
    EXPECT_GT(run, 0) << "no case is for this screen";
}

}  // namespace
