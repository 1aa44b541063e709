// The platform case table on Windows' own Win32, as Wine implements it:
// every case that applies to Win32, typed with SendInput into a window of
// the test's own, and the message boxes and display modes of the table.
// Run by the wine_platform_cases case (windows_cases.py) under Wine on an
// Xvfb of its own. A case whose notes say it cannot run on Win32 is
// skipped; one whose notes say Wine or our platform differs from Windows
// is expected to differ, and is skipped with the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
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
// keys a keyboard sends with the E0 prefix, `byScanCode` for a key named by
// its place, whose virtual key the layout decides.
struct Key {
    WORD virtualKey;
    WORD scanCode;
    bool extended;
    bool byScanCode = false;
};

const std::map<std::string, Key> keysByName = {
    {"shift", {VK_SHIFT, 0x2A, false}},  {"alt", {VK_MENU, 0x38, false}},   {"Caps_Lock", {VK_CAPITAL, 0x3A, false}},
    {"Escape", {VK_ESCAPE, 0x01, false}}, {"Left", {VK_LEFT, 0x4B, true}},  {"Up", {VK_UP, 0x48, true}},
    {"Right", {VK_RIGHT, 0x4D, true}},   {"Down", {VK_DOWN, 0x50, true}},  {"KP_Left", {VK_LEFT, 0x4B, false}},
    {"KP_Up", {VK_UP, 0x48, false}},     {"KP_Right", {VK_RIGHT, 0x4D, false}}, {"KP_Down", {VK_DOWN, 0x50, false}},
    {"F1", {VK_F1, 0x3B, false}},        {"F4", {VK_F4, 0x3E, false}},     {"F10", {VK_F10, 0x44, false}},
    {"F12", {VK_F12, 0x58, false}},
};

// A number of more than one digit is an X key code, as for xdotool; that of
// a letter key is its PC scan code plus 8. Windows takes
// such a key from its scan code alone; Wine 8 takes the virtual key as given,
// so it is the layout's for that scan code.
Key KeyNamed(const std::string& name)
{
    const auto found = keysByName.find(name);
    if (found != keysByName.end()) return found->second;
    if (name.size() > 1 && name.find_first_not_of("0123456789") == std::string::npos) {
        const WORD scanCode = static_cast<WORD>(std::stoi(name) - 8);
        return {static_cast<WORD>(MapVirtualKeyA(scanCode, MAPVK_VSC_TO_VK)), scanCode, false, true};
    }
    const WORD virtualKey = static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
    return {virtualKey, static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)), false};
}

void Send(const Key& key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.virtualKey;
    input.ki.wScan = key.scanCode;
    input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (key.extended ? KEYEVENTF_EXTENDEDKEY : 0) |
                       (key.byScanCode ? KEYEVENTF_SCANCODE : 0);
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

// Why a case is expected to differ here, and whose the difference is; empty
// where it is not.
std::string Difference(const platform_cases::Notes& notes)
{
    if (notes.wineDiffers) return std::string("Wine differs from Windows: ") + notes.wineDiffers;
    if (notes.platformDiffers) return std::string("our platform differs from Win32: ") + notes.platformDiffers;
    return "";
}

// The case holds as the table says, or differs where its notes say so, and
// is then skipped with the reason.
void Judge(const platform_cases::Notes& notes, bool holds, const std::string& got)
{
    const std::string difference = Difference(notes);
    if (difference.empty()) {
        EXPECT_TRUE(holds) << got;
        return;
    }
    EXPECT_FALSE(holds) << "no longer so: " << difference;
    GTEST_SKIP() << difference << ": " << got;
}

// Wine takes its keyboard from the X server's when a process starts, and
// starts Unix programs as Windows' own.
void SetLayout(const char* layout)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = std::string("/usr/bin/setxkbmap ") + layout;
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << command;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The layout this process was started in for its one case, or none.
constexpr const char* layoutVariable = "PLATFORM_CASE_LAYOUT";

// Runs the case in a process of its own, started in the case's layout; its
// exit code is its verdict.
void RunInLayout(const platform_cases::Case& c)
{
    SetLayout(c.layout);
    char program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
    std::string command = std::string("\"") + program +
                          "\" --gtest_filter=Table/Win32CaseTest.DeliversTheExpectedMessages/" + c.name;
    SetEnvironmentVariableA(layoutVariable, c.layout);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(layoutVariable, nullptr);
    DWORD exitCode = 1;
    if (started) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetLayout("us");
    ASSERT_TRUE(started) << command;
    EXPECT_EQ(exitCode, 0u) << c.name << " in the " << c.layout << " layout";
}

bool InLayout(const char* layout)
{
    const char* current = std::getenv(layoutVariable);
    return std::strcmp(current ? current : "us", layout) == 0;
}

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
    if (c.notes.notOnWin32) GTEST_SKIP() << "not on Win32: " << c.notes.notOnWin32;
    if (!InLayout(c.layout)) {
        RunInLayout(c);
        if (!Difference(c.notes).empty()) GTEST_SKIP() << Difference(c.notes);
        return;
    }
    Show();
    for (const platform_cases::Step& step : c.steps) Perform(step);
    PumpFor(200);
    // Another window's messages are not the case's.
    const std::vector<Delivered> got = Compared(c.withActivation);
    Judge(c.notes, platform_cases::Match(got, c.expected), ::testing::PrintToString(got));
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

class Win32CallCaseTest : public Win32Test, public ::testing::WithParamInterface<platform_cases::CallCase> {};

TEST_P(Win32CallCaseTest, DeliversAndReturnsAsTheCaseSays)
{
    const platform_cases::CallCase& c = GetParam();
    if (c.call == platform_cases::Call::show) {
        window = testWindow = MakeWindow(windowTitle);
        ASSERT_NE(window, nullptr);
    } else {
        Show();
    }
    ASSERT_TRUE(platform_cases::SetViewerPixelFormat(window));
    PumpFor(50);
    recorded.clear();
    const bool result = platform_cases::MakeCall(c.call, window);
    if (c.call == platform_cases::Call::destroy) window = nullptr;
    const std::vector<Delivered> during = Compared(true);
    recorded.clear();
    PumpFor(300);
    const std::vector<Delivered> after = Compared(true);
    Judge(c.notes,
          platform_cases::Match(during, c.during) && platform_cases::Match(after, c.after) && result == c.result,
          "during " + ::testing::PrintToString(during) + ", after " + ::testing::PrintToString(after) +
              ", returned " + (result ? "true" : "false"));
}

INSTANTIATE_TEST_SUITE_P(Table, Win32CallCaseTest, ::testing::ValuesIn(platform_cases::callCases),
                         [](const ::testing::TestParamInfo<platform_cases::CallCase>& c) { return c.param.name; });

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
    if (c.notes.notOnWin32) GTEST_SKIP() << "not on Win32: " << c.notes.notOnWin32;
    EndBoxLater("Yes or no", c.end);
    const int yesNo = MessageBoxA(nullptr, "Yes or no?", "Yes or no", MB_YESNO | MB_ICONQUESTION);
    EndBoxLater("Just OK", c.end);
    const int ok = MessageBoxA(nullptr, "OK.", "Just OK", MB_OK);
    Judge(c.notes, yesNo == c.yesNoAnswer && ok == c.okAnswer,
          "answered " + std::to_string(yesNo) + " and " + std::to_string(ok));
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
        const LONG result = ChangeDisplaySettingsA(&request, CDS_FULLSCREEN);
        ChangeDisplaySettingsA(nullptr, 0);
        const std::string difference = Difference(mode.notes);
        if (difference.empty()) {
            EXPECT_EQ(result, mode.result) << mode.width << "x" << mode.height << "x" << mode.bits;
        } else {
            EXPECT_NE(result, mode.result) << "no longer so: " << difference;
            std::printf("%lux%lux%lu: %s\n", mode.width, mode.height, mode.bits, difference.c_str());
        }
    }
    EXPECT_GT(run, 0) << "no case is for this screen";
}

}  // namespace
