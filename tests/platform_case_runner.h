// This header is the one runner of the platform case table
// (platform_case_table.h) for every backend. A driver makes the table's acts happen on its backend and pumps
// its messages; the runner builds the windows, compares what the window
// procedure got with the table, and reads the cases' notes, here alone.
//
// To add a driver: derive from Driver and define each operation as its
// comment says; define one driver object in the test program and hand it to
// the Run functions from the program's own GoogleTest tests. The runner
// itself uses only the platform's declarations, GoogleTest and the C++17
// library, so it builds wherever the platform does (MinGW, Emscripten). A
// system whose notes the table does not have yet gets its value in System
// and its field in Notes, read by WhyNotRun and Difference below.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform_case_table.h"

namespace platform_cases {

constexpr const char* caseClassName = "OpenGL";
constexpr const char* caseWindowTitle = "Platform test";
// No wait of the runner or a driver takes longer than this before it fails.
constexpr int waitLimitMilliseconds = 5000;

// The system says whose rules the system a driver runs follows: our
// platform's, which the table's expectations are, or Win32's own (Wine), where
// the notes say how it parts from them; a page's (web, in Chromium; firefox
// and webkit, in those engines) are ours, where a case can happen there.
enum class System { ourPlatform, win32, web, firefox, webkit };

class Driver {
public:
    virtual ~Driver() = default;

    // Returns, at any time, whose rules the driver's system follows.
    virtual System Runs() const = 0;

    // Called for each message the window procedure got; returns whether it is
    // one the cases compare. A system may send more than the platform declares, or report
    // sizes as a window settles.
    virtual bool Counts(UINT message) const = 0;

    // Called with the runner's class registered; builds a hidden window of it,
    // titled caseWindowTitle, with the viewer's pixel format set, as the
    // viewer builds its own; asserts that each step worked, and returns null
    // when one did not.
    virtual HWND MakeWindow() = 0;

    // Called right before DestroyWindow on a window MakeWindow built; gives up
    // what it made on it besides the window (a GL context), so that the window
    // goes the way the viewer lets it go.
    virtual void ReleaseWindow(HWND window) = 0;

    // Called for each step of a case, in order, on the shown window that had
    // the focus when the case began; makes the act happen, and may block until
    // an outside party has done it. Returns once the system has reported it
    // (a driver that can see the native reports checks them against the
    // step's `reported` here); the messages may still be in the queue.
    virtual void Perform(const Step& step, HWND window) = 0;

    // Called before the first step of a case whose layout is not "us", before
    // its window is built. Returns true once the keyboard is in the case's
    // layout, and false when the driver ran the case elsewhere, in that
    // layout, and reported its verdict there (a process started in it).
    virtual bool UseLayout(const Case& c) = 0;

    // Called after a case that UseLayout returned true for; puts the keyboard
    // in "us" again.
    virtual void RestoreLayout() = 0;

    // Called whenever the runner waits; takes, translates and dispatches the
    // messages waiting now, the way the viewer's loop does, and returns
    // whether there were any. It never waits. It calls PumpPendingMessages
    // unless a driver's system wants more.
    virtual bool PumpPending();

    // Called when PumpPending found nothing; lets up to this much time pass (or
    // less, when input arrives), so that the system and outside parties
    // can act meanwhile.
    virtual void Wait(int milliseconds) = 0;

    // Returns how long the queue must stay empty to count as quiet: 0 where
    // nothing but the driver's own acts fills it, and a wait ends once it is
    // empty.
    virtual int QuietMilliseconds() const = 0;

    // Called right before MessageBoxA, on the same thread; arranges that the box
    // with this caption is ended as `end` says once it is up; the box holds
    // this thread until then.
    virtual void EndBoxLater(const char* caption, BoxEnd end) = 0;

    // Called with the runner's class registered; returns the sizes the screen
    // offers now, each once.
    virtual std::vector<ScreenMode> ScreenModes() = 0;

    // Called before a display-mode case; returns whether the screen offers the
    // screen's modes and lacks the others. A driver that scripts the screen
    // makes it so.
    virtual bool MakeScreen(const Screen& screen);

    // Called after each ChangeDisplaySettingsA of a display-mode case; a
    // driver that can see whether a mode of the program's is in force checks
    // it.
    virtual void CheckModeInForce(bool inForce);
};

// Takes, translates and dispatches the messages waiting now, the way the
// viewer's loop does; returns whether there were any.
inline bool PumpPendingMessages()
{
    bool any = false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        any = true;
    }
    return any;
}

inline bool Driver::PumpPending() { return PumpPendingMessages(); }

inline bool Driver::MakeScreen(const Screen& screen)
{
    const std::vector<ScreenMode> offered = ScreenModes();
    auto isOffered = [&offered](const ScreenMode& mode) {
        for (const ScreenMode& size : offered)
            if (size.width == mode.width && size.height == mode.height) return true;
        return false;
    };
    for (const ScreenMode& mode : screen.offers)
        if (!isOffered(mode)) return false;
    for (const ScreenMode& mode : screen.lacks)
        if (isOffered(mode)) return false;
    return true;
}

inline void Driver::CheckModeInForce(bool) {}

// Returns why the case cannot run on the driver's system, or null.
inline const char* WhyNotRun(const Notes& notes, const Driver& driver)
{
    switch (driver.Runs()) {
    case System::ourPlatform: return nullptr;
    case System::win32: return notes.notOnWin32;
    case System::web: return notes.notOnWeb;
    case System::firefox: return notes.notOnWeb ? notes.notOnWeb : notes.notInFirefox;
    case System::webkit: return notes.notOnWeb ? notes.notOnWeb : notes.notInWebKit;
    }
    return nullptr;
}

// Returns why the case is expected to differ on the driver's system, and
// whose the difference is; the text is empty where it is not.
inline std::string Difference(const Notes& notes, const Driver& driver)
{
    if (driver.Runs() != System::win32) return "";
    if (notes.wineDiffers) return std::string("Wine differs from Windows: ") + notes.wineDiffers;
    if (notes.platformDiffers) return std::string("our platform differs from Win32: ") + notes.platformDiffers;
    return "";
}

// Expects the case to hold as the table says, or to differ where its notes
// say so; such a case is then skipped with the reason.
inline void Judge(const Notes& notes, const Driver& driver, bool holds, const std::string& got)
{
    const std::string difference = Difference(notes, driver);
    if (difference.empty()) {
        EXPECT_TRUE(holds) << got;
        return;
    }
    EXPECT_FALSE(holds) << "no longer so: " << difference;
    GTEST_SKIP() << difference << ": " << got;
}

// Names a parameterised test after its case.
template <class Table>
std::string NameOf(const ::testing::TestParamInfo<Table>& info)
{
    return info.param.name;
}

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The runner's window procedure records every message it got here, in order.
inline std::vector<Received> received;

// The current case runs on this window, which is null between cases.
inline HWND testWindow = nullptr;

// Handles messages as the viewer's handler does: records each, hands it to
// the default handler (which turns system keys into system commands), and
// keeps the window on a close request. A system command's low four bits are
// the system's own, so they are not recorded.
inline LRESULT RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back({window, message, message == WM_SYSCOMMAND ? (wParam & 0xFFF0) : wParam, lParam});
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

inline void RegisterCaseClass()
{
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = caseClassName;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
}

inline void UnregisterCaseClass() { EXPECT_TRUE(UnregisterClassA(caseClassName, GetModuleHandleA(nullptr))); }

// Returns what the cases compare of `window`'s messages, with the activations
// only where asked.
inline std::vector<Delivered> Compared(const Driver& driver, HWND window, bool withActivation)
{
    std::vector<Delivered> compared;
    for (const Received& entry : received)
        if (entry.window == window && driver.Counts(entry.message) &&
            (withActivation || entry.message != WM_ACTIVATE))
            compared.push_back({entry.message, entry.wParam});
    return compared;
}

// Returns whether an activation of `window` (`active`, and minimised or not)
// is among the messages from `since` on.
inline bool ActivatedSince(std::size_t since, HWND window, bool active, bool minimised)
{
    for (std::size_t i = since; i < received.size(); ++i)
        if (received[i].window == window && received[i].message == WM_ACTIVATE &&
            (LOWORD(received[i].wParam) != WA_INACTIVE) == active && (HIWORD(received[i].wParam) != 0) == minimised)
            return true;
    return false;
}

inline bool MessageReceived(UINT message, WPARAM wParam)
{
    for (const Received& entry : received)
        if (entry.message == message && entry.wParam == wParam) return true;
    return false;
}

inline std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

// Pumps until `done` holds; returns false when that takes longer than the
// limit.
inline bool PumpUntil(Driver& driver, const std::function<bool()>& done)
{
    const auto deadline = Now() + std::chrono::milliseconds(waitLimitMilliseconds);
    while (!done()) {
        if (Now() > deadline) return false;
        if (driver.PumpPending()) continue;
        if (driver.QuietMilliseconds() == 0) return done();
        driver.Wait(1);
    }
    return true;
}

// Pumps until the queue has stayed empty for the driver's quiet time, or
// until the limit.
inline void PumpUntilQuiet(Driver& driver)
{
    const auto deadline = Now() + std::chrono::milliseconds(waitLimitMilliseconds);
    const auto quiet = std::chrono::milliseconds(driver.QuietMilliseconds());
    auto lastMessage = Now();
    while (Now() < deadline) {
        if (driver.PumpPending())
            lastMessage = Now();
        else if (Now() - lastMessage >= quiet)
            return;
        else
            driver.Wait(1);
    }
}

// Called with the test window shown; asserts that `minimise` brings an
// activation with the minimised high word, and `restore` one without it,
// last.
inline void MinimiseAndRestore(Driver& driver, const std::function<void()>& minimise,
                               const std::function<void()>& restore)
{
    minimise();
    ASSERT_TRUE(PumpUntil(driver, [] {
        for (const Received& entry : received)
            if (entry.message == WM_ACTIVATE && HIWORD(entry.wParam) != 0) return true;
        return false;
    }));
    received.clear();
    restore();
    ASSERT_TRUE(PumpUntil(driver, [] {
        return !received.empty() && received.back().message == WM_ACTIVATE && HIWORD(received.back().wParam) == 0;
    }));
}

// Builds the test window, shows it, brings it to the front and gives it the
// focus as the viewer does, and pumps until it is active and the queue
// quiet; what it got meanwhile stays in `received`.
inline void ShowTestWindow(Driver& driver)
{
    received.clear();
    testWindow = driver.MakeWindow();
    ASSERT_NE(testWindow, nullptr);
    MakeCall(Call::show, testWindow);
    ASSERT_TRUE(PumpUntil(driver, [] { return ActivatedSince(0, testWindow, true, false); }));
    PumpUntilQuiet(driver);
}

// Gives up and destroys the test window, if any.
inline void DestroyTestWindow(Driver& driver)
{
    if (!testWindow) return;
    driver.ReleaseWindow(testWindow);
    EXPECT_TRUE(DestroyWindow(testWindow));
    testWindow = nullptr;
}

// Runs the case's acts on a shown window with the focus, and checks the
// messages the window then got, as the table and the notes say.
inline void RunCase(Driver& driver, const Case& c)
{
    if (const char* why = WhyNotRun(c.notes, driver)) GTEST_SKIP() << "not here: " << why;
    const bool otherLayout = std::strcmp(c.layout, "us") != 0;
    if (otherLayout && !driver.UseLayout(c)) {
        const std::string difference = Difference(c.notes, driver);
        if (!difference.empty()) GTEST_SKIP() << difference;
        return;
    }
    ShowTestWindow(driver);
    if (!::testing::Test::HasFatalFailure()) {
        received.clear();
        for (const Step& step : c.steps) {
            driver.Perform(step, testWindow);
            if (::testing::Test::HasFatalFailure()) break;
        }
    }
    const auto got = [&] { return Compared(driver, testWindow, c.withActivation); };
    PumpUntil(driver, [&] { return Match(got(), c.expected); });
    PumpUntilQuiet(driver);
    if (otherLayout) driver.RestoreLayout();
    Judge(c.notes, driver, Match(got(), c.expected), ::testing::PrintToString(got()));
}

// Makes the call on a window just built (`show`) or on a shown one with the
// focus, and checks what the window got inside it and after it, and what it
// returned.
inline void RunCallCase(Driver& driver, const CallCase& c)
{
    if (const char* why = WhyNotRun(c.notes, driver)) GTEST_SKIP() << "not here: " << why;
    if (c.call == Call::show)
        testWindow = driver.MakeWindow();
    else
        ShowTestWindow(driver);
    ASSERT_NE(testWindow, nullptr);
    const HWND window = testWindow;
    PumpUntilQuiet(driver);
    received.clear();
    if (c.call == Call::destroy) {
        driver.ReleaseWindow(window);
        testWindow = nullptr;
    }
    const bool result = MakeCall(c.call, window);
    const std::vector<Delivered> during = Compared(driver, window, true);
    const bool activatedDuring = ActivatedSince(0, window, true, false);
    received.clear();
    if (c.call == Call::show) {
        EXPECT_TRUE(PumpUntil(driver, [=] { return activatedDuring || ActivatedSince(0, window, true, false); }));
    }
    PumpUntilQuiet(driver);
    const std::vector<Delivered> afterwards = Compared(driver, window, true);
    Judge(c.notes, driver, Match(during, c.during) && Match(afterwards, c.after) && result == c.result,
          "during " + ::testing::PrintToString(during) + ", after " + ::testing::PrintToString(afterwards) +
              ", returned " + (result ? "true" : "false"));
}

// Shows a Yes/No box and an OK box, ends each as the case says, and checks
// the answers.
inline void RunBoxCase(Driver& driver, const BoxCase& c)
{
    if (const char* why = WhyNotRun(c.notes, driver)) GTEST_SKIP() << "not here: " << why;
    driver.EndBoxLater("Question", c.end);
    const int yesNo = MessageBoxA(nullptr, "Go on?", "Question", MB_YESNO | MB_ICONQUESTION);
    driver.EndBoxLater("Stopped", c.end);
    const int ok = MessageBoxA(nullptr, "It stopped.", "Stopped", MB_OK | MB_ICONSTOP);
    Judge(c.notes, driver, yesNo == c.yesNoAnswer && ok == c.okAnswer,
          "answered " + std::to_string(yesNo) + " and " + std::to_string(ok));
}

// Runs, with the runner's class registered, every display-mode case for a
// screen the driver has: each request must be taken or refused as the case
// says, and the desktop's mode put back after it.
inline void RunModeCases(Driver& driver)
{
    int run = 0;
    std::size_t notRun = 0;
    for (const ModeCase& mode : modeCases) {
        if (const char* why = WhyNotRun(mode.notes, driver)) {
            std::printf("%lux%lu: not run here: %s\n", static_cast<unsigned long>(mode.width),
                        static_cast<unsigned long>(mode.height), why);
            ++notRun;
            continue;
        }
        if (!driver.MakeScreen(*mode.screen)) continue;
        ++run;
        DEVMODEA request = Request(mode);
        const LONG result = ChangeDisplaySettingsA(&request, CDS_FULLSCREEN);
        driver.CheckModeInForce(result == DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
        driver.CheckModeInForce(false);
        const std::string asked = std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
                                  std::to_string(mode.bits) + " on a screen offering " +
                                  std::to_string(mode.screen->offers[0].width) + "x" +
                                  std::to_string(mode.screen->offers[0].height);
        const std::string difference = Difference(mode.notes, driver);
        if (difference.empty()) {
            EXPECT_EQ(result, mode.result) << asked;
        } else {
            EXPECT_NE(result, mode.result) << "no longer so: " << difference;
            std::printf("%s: %s\n", asked.c_str(), difference.c_str());
        }
    }
    std::string offered;
    for (const ScreenMode& size : driver.ScreenModes())
        offered += " " + std::to_string(size.width) + "x" + std::to_string(size.height);
    if (notRun < modeCases.size()) {
        EXPECT_GT(run, 0) << "no case for a screen offering" << offered;
    }
}

// Checks what a window gets from being built, shown, brought to the front
// and given the focus.
inline void ExpectCreationMessages(Driver& driver)
{
    ShowTestWindow(driver);
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<Delivered> created = Compared(driver, testWindow, true);
    EXPECT_TRUE(Match(created, creationMessages)) << ::testing::PrintToString(created);
    received.clear();
}

// Checks that the test window, once destroyed, gets nothing more.
inline void ExpectNothingAfterDestroy(Driver& driver)
{
    const HWND window = testWindow;
    DestroyTestWindow(driver);
    received.clear();
    PumpUntilQuiet(driver);
    EXPECT_TRUE(Compared(driver, window, true).empty()) << ::testing::PrintToString(Compared(driver, window, true));
}

}  // namespace platform_cases
