// These tests run the platform case table on Windows' own Win32, as Wine
// implements it: every case that applies to Win32, typed with SendInput into a
// window of the test's own, and the message boxes and display modes of the
// table. Run by the wine_platform_cases case (windows_cases.py) under Wine on
// an Xvfb of its own. A case whose notes say it cannot run on Win32 is skipped;
// one whose notes say Wine or our platform differs from Windows is expected to
// differ, and is skipped with the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "state/viewer_state.h"
#include "tests/platform_case_runner.h"

namespace {

using platform_cases::Act;
using platform_cases::NameOf;
using platform_cases::PumpUntilQuiet;

// A key is one of xdotool's key names of the table, as a virtual key;
// `extended` for the keys a keyboard sends with the E0 prefix, `byScanCode` for
// a key named by its place, whose virtual key the layout decides.
struct Key {
    WORD virtualKey;
    WORD scanCode;
    bool extended;
    bool byScanCode = false;
};

const std::map<std::string, Key> keysByName = {
    {"shift", {VK_SHIFT, 0x2A, false}},
    {"alt", {VK_MENU, 0x38, false}},
    {"Caps_Lock", {VK_CAPITAL, 0x3A, false}},
    {"Escape", {VK_ESCAPE, 0x01, false}},
    {"Left", {VK_LEFT, 0x4B, true}},
    {"Up", {VK_UP, 0x48, true}},
    {"Right", {VK_RIGHT, 0x4D, true}},
    {"Down", {VK_DOWN, 0x50, true}},
    {"KP_Left", {VK_LEFT, 0x4B, false}},
    {"KP_Up", {VK_UP, 0x48, false}},
    {"KP_Right", {VK_RIGHT, 0x4D, false}},
    {"KP_Down", {VK_DOWN, 0x50, false}},
    {"F1", {VK_F1, 0x3B, false}},
    {"F4", {VK_F4, 0x3E, false}},
    {"F10", {VK_F10, 0x44, false}},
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
    // Each key is taken before the next is sent, as a typist's would be.
    platform_cases::PumpPendingMessages();
}

// Types xdotool's words: "key" presses and releases each key after it,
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

// Holds Left down, as a keyboard held down repeats its key-down at its repeat
// rate.
void HoldLeft()
{
    const Key left = keysByName.at("Left");
    for (int i = 0; i < 10; ++i) Send(left, true);
    Send(left, false);
}

// Wine takes its keyboard from the X server's when a process starts, and
// starts Unix programs as Windows' own.
void SetLayout(const char* layout)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = std::string("/usr/bin/setxkbmap ") + layout;
    ASSERT_TRUE(
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << command;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// This variable names the layout this process was started in for its one case,
// if any.
constexpr const char* layoutVariable = "PLATFORM_CASE_LAYOUT";

// Runs the case in a process of its own, started in the case's layout; its
// exit code is its verdict.
void RunInLayout(const platform_cases::Case& c)
{
    SetLayout(c.layout);
    char program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string command =
        std::string("\"") + program + "\" --gtest_filter=" + test->test_suite_name() + "." + test->name();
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

// Returns whether the platform declares the message; Win32 sends many more
// (WM_SETFOCUS, WM_NCACTIVATE, ...), which the program does not handle.
bool IsDeclared(UINT message)
{
    switch (message) {
    case WM_ACTIVATE:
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

HWND MakeWindowTitled(const char* title)
{
    return CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, platform_cases::caseClassName, title,
                           WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 320, 240, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Types with SendInput, moves the focus to a window of the same class, and
// runs a case of another layout in a process started in it.
class Win32Driver : public platform_cases::Driver {
public:
    platform_cases::System Runs() const override { return platform_cases::System::win32; }

    bool Counts(UINT message) const override { return IsDeclared(message); }

    HWND MakeWindow() override
    {
        const HWND window = MakeWindowTitled(platform_cases::caseWindowTitle);
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        EXPECT_TRUE(platform_cases::SetViewerPixelFormat(window));
        return window;
    }

    void ReleaseWindow(HWND) override {}

    void Perform(const platform_cases::Step& step, HWND window) override
    {
        switch (step.act) {
        case Act::type: Type(step.keys); break;
        case Act::holdLeft: HoldLeft(); break;
        case Act::focusElsewhere:
            other = MakeWindowTitled("Elsewhere");
            ShowWindow(other, SW_SHOWNA);
            SetForegroundWindow(other);
            break;
        case Act::focusBack: SetForegroundWindow(window); break;
        case Act::minimise: ShowWindow(window, SW_MINIMIZE); break;
        case Act::closeByWindowManager:
        case Act::terminate:
        case Act::interrupt: break;
        case Act::nextLayout: ActivateKeyboardLayout(reinterpret_cast<HKL>(HKL_NEXT), 0); break;
        }
        PumpUntilQuiet(*this);
    }

    bool UseLayout(const platform_cases::Case& c) override
    {
        if (InLayout(c.layout)) return true;
        RunInLayout(c);
        return false;
    }

    // The process started in the layout ends with the case.
    void RestoreLayout() override {}

    void Wait(int milliseconds) override
    {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds), QS_ALLINPUT);
    }

    // Wine passes what the X server reports on through its own server.
    int QuietMilliseconds() const override { return 30; }

    // Ends the box from a thread of its own while the box runs its loop; types
    // the key once the box is on screen and in front, as SendInput types into
    // the foreground window's thread.
    void EndBoxLater(const char* caption, platform_cases::BoxEnd end) override
    {
        std::thread([caption, end] {
            const auto inFront = [caption] {
                HWND box = FindWindowA(nullptr, caption);
                if (!box || !IsWindowVisible(box)) return false;
                SetForegroundWindow(box);
                return GetForegroundWindow() == box;
            };
            const auto deadline =
                platform_cases::Now() + std::chrono::milliseconds(platform_cases::waitLimitMilliseconds);
            while (!inFront()) {
                if (platform_cases::Now() > deadline) return;
                Sleep(10);
            }
            const Key key =
                end == platform_cases::BoxEnd::enter ? Key{VK_RETURN, 0x1C, false} : Key{VK_ESCAPE, 0x01, false};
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

    // Returns the sizes the screen offers, at any depth, each once.
    std::vector<platform_cases::ScreenMode> ScreenModes() override
    {
        std::vector<platform_cases::ScreenMode> sizes;
        DEVMODEA offered{};
        offered.dmSize = sizeof offered;
        for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &offered); ++i) {
            const platform_cases::ScreenMode size = {static_cast<int>(offered.dmPelsWidth),
                                                     static_cast<int>(offered.dmPelsHeight)};
            bool known = false;
            for (const platform_cases::ScreenMode& seen : sizes)
                known = known || (seen.width == size.width && seen.height == size.height);
            if (!known) sizes.push_back(size);
        }
        return sizes;
    }

    // This is the window that took the focus elsewhere, if any.
    HWND other = nullptr;
};

Win32Driver driver;

class Win32Test : public ::testing::Test {
protected:
    void SetUp() override { platform_cases::RegisterCaseClass(); }

    void TearDown() override
    {
        platform_cases::DestroyTestWindow(driver);
        if (driver.other) {
            EXPECT_TRUE(DestroyWindow(driver.other));
            driver.other = nullptr;
        }
        PumpUntilQuiet(driver);
        platform_cases::UnregisterCaseClass();
    }
};

class Win32CaseTest : public Win32Test, public ::testing::WithParamInterface<platform_cases::Case> {};

TEST_P(Win32CaseTest, DeliversTheExpectedMessages) { platform_cases::RunCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Win32CaseTest, ::testing::ValuesIn(platform_cases::cases),
                         NameOf<platform_cases::Case>);

// Checks what a window gets from being built, shown and focused, and that
// nothing reaches it once it is destroyed.
TEST_F(Win32Test, CreationAndTeardownMessages)
{
    platform_cases::ExpectCreationMessages(driver);
    platform_cases::ExpectNothingAfterDestroy(driver);
}

class Win32CallCaseTest : public Win32Test, public ::testing::WithParamInterface<platform_cases::CallCase> {};

TEST_P(Win32CallCaseTest, DeliversAndReturnsAsTheCaseSays) { platform_cases::RunCallCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Win32CallCaseTest, ::testing::ValuesIn(platform_cases::callCases),
                         NameOf<platform_cases::CallCase>);

class Win32BoxTest : public ::testing::TestWithParam<platform_cases::BoxCase> {};

TEST_P(Win32BoxTest, AnswersAsTheCaseSays) { platform_cases::RunBoxCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Win32BoxTest, ::testing::ValuesIn(platform_cases::boxCases),
                         NameOf<platform_cases::BoxCase>);

// Runs the cases of the table for the screen this server offers: Xvfb's single
// 1024x768.
TEST(Win32DisplayModeTest, IsTakenOnlyAtItsExactSize)
{
    platform_cases::RegisterCaseClass();
    platform_cases::RunModeCases(driver);
    platform_cases::UnregisterCaseClass();
}

}  // namespace
