// The SDL platform on a real X server, typed at with xdotool: every case of
// the platform case table, and what only this backend has to get right.
// Run by the sdl_platform cases (platform_cases.py), which start Xvfb
// (1024x768) and set DISPLAY: without a window manager for most, under
// openbox for the UnderWindowManager cases, and on Xorg's dummy driver for
// the display-mode cases again.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "tests/platform_case_table.h"
// Last: its macros (None, Bool) would rename what the others declare.
#include <X11/Xlib.h>

namespace {

constexpr const char* className = "OpenGL";
constexpr const char* windowTitle = "Platform test";

struct Delivered {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Delivered> delivered;

using platform_cases::Act;

// Like the viewer's handler: records, lets the default handler see system
// keys and commands, and keeps the window on a close request.
LRESULT RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    delivered.push_back({message, wParam, lParam});
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR || message == WM_SYSCOMMAND)
        return DefWindowProcA(window, message, wParam, lParam);
    return 0;
}

// Takes, translates and dispatches messages the way the viewer's loop does
// until `done` holds; false when that takes more than five seconds.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            SDL_Delay(1);
        }
    }
    return true;
}

void PumpFor(int milliseconds)
{
    const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(milliseconds);
    PumpUntil([end] { return SDL_TICKS_PASSED(SDL_GetTicks(), end); });
}

std::function<bool()> Received(UINT message, WPARAM wParam)
{
    return [message, wParam] {
        for (const Delivered& entry : delivered)
            if (entry.message == message && entry.wParam == wParam) return true;
        return false;
    };
}

bool ActivationReceived(bool active)
{
    for (const Delivered& entry : delivered)
        if (entry.message == WM_ACTIVATE && (LOWORD(entry.wParam) != WA_INACTIVE) == active) return true;
    return false;
}

void RunShell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

void Type(const std::string& xdotoolArguments) { RunShell("xdotool " + xdotoolArguments); }

// Shell text for the X id of the test window.
std::string TestWindowId()
{
    return "$(xwininfo -name '" + std::string(windowTitle) + "' | awk '/Window id:/ { print $4 }')";
}

// The viewer's request with other buffer sizes.
PIXELFORMATDESCRIPTOR PixelFormatRequest(BYTE colourBits, BYTE depthBits, BYTE stencilBits)
{
    PIXELFORMATDESCRIPTOR request = ViewerPixelFormat(colourBits);
    request.cDepthBits = depthBits;
    request.cStencilBits = stencilBits;
    return request;
}

struct GlWindow {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC renderContext = nullptr;
};

// The viewer's creation steps, without the message boxes.
void CreateGlWindow(const PIXELFORMATDESCRIPTOR& request, GlWindow* made)
{
    made->window = CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, className, windowTitle,
                                   WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 320,
                                   240, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(made->window, nullptr);
    made->deviceContext = GetDC(made->window);
    ASSERT_NE(made->deviceContext, nullptr);
    const int format = ChoosePixelFormat(made->deviceContext, &request);
    ASSERT_NE(format, 0);
    ASSERT_TRUE(SetPixelFormat(made->deviceContext, format, &request));
    made->renderContext = wglCreateContext(made->deviceContext);
    ASSERT_NE(made->renderContext, nullptr);
    ASSERT_TRUE(wglMakeCurrent(made->deviceContext, made->renderContext));
}

// Its context and device context given up; the window stays.
void ReleaseGl(GlWindow* made)
{
    wglMakeCurrent(nullptr, nullptr);
    if (made->renderContext) {
        EXPECT_TRUE(wglDeleteContext(made->renderContext));
    }
    if (made->deviceContext) {
        EXPECT_EQ(ReleaseDC(made->window, made->deviceContext), 1);
    }
    made->renderContext = nullptr;
    made->deviceContext = nullptr;
}

void DestroyGlWindow(GlWindow* made)
{
    ReleaseGl(made);
    if (made->window) {
        EXPECT_TRUE(DestroyWindow(made->window));
    }
    *made = GlWindow{};
}

// A shown window with a current GL context that has the keyboard focus.
class SdlPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        delivered.clear();
        WNDCLASSA windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = RecordingWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = className;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        CreateGlWindow(ViewerPixelFormat(displayBits), &shown);
        ShowWindow(shown.window, SW_SHOW);
        SetForegroundWindow(shown.window);
        SetFocus(shown.window);
        ASSERT_TRUE(PumpUntil([] { return ActivationReceived(true); }));
        delivered.clear();
    }

    void TearDown() override
    {
        DestroyGlWindow(&shown);
        EXPECT_TRUE(UnregisterClassA(className, GetModuleHandleA(nullptr)));
    }

    GlWindow shown;
};

using SdlPlatformUnderWindowManagerTest = SdlPlatformTest;

// What the table compares: every message but the size reports SDL makes as
// the window settles, and the activations unless the case counts them.
std::vector<platform_cases::Delivered> Compared(const std::vector<Delivered>& messages, bool withActivation)
{
    std::vector<platform_cases::Delivered> compared;
    for (const Delivered& entry : messages)
        if (entry.message != WM_SIZE && (withActivation || entry.message != WM_ACTIVATE))
            compared.push_back({entry.message, entry.wParam});
    return compared;
}

std::vector<platform_cases::Delivered> Compared(const platform_cases::Case& c)
{
    return Compared(delivered, c.withActivation);
}

// The activation the step waits for, among the messages from `since` on.
bool ActivationSince(std::size_t since, bool active, bool minimised)
{
    for (std::size_t i = since; i < delivered.size(); ++i)
        if (delivered[i].message == WM_ACTIVATE && (LOWORD(delivered[i].wParam) != WA_INACTIVE) == active &&
            (HIWORD(delivered[i].wParam) != 0) == minimised)
            return true;
    return false;
}

// The table's acts, done for real. A focus change is waited for before the
// next step: SDL holds a focus loss back for a while and drops it when the
// focus comes back meanwhile.
void Perform(const platform_cases::Step& step)
{
    const std::size_t since = delivered.size();
    switch (step.act) {
    case Act::type:
        Type(step.keys);
        break;
    case Act::holdLeft:
        Type("keydown Left sleep 1.5 keyup Left");
        break;
    case Act::focusElsewhere:
        RunShell("xdotool windowfocus $(xwininfo -root | awk '/Window id:/ { print $4 }')");
        ASSERT_TRUE(PumpUntil([since] { return ActivationSince(since, false, false); }));
        break;
    case Act::focusBack:
        RunShell("xdotool windowfocus " + TestWindowId());
        ASSERT_TRUE(PumpUntil([since] { return ActivationSince(since, true, false); }));
        break;
    case Act::minimise:
        RunShell("xdotool windowminimize " + TestWindowId());
        ASSERT_TRUE(PumpUntil([since] { return ActivationSince(since, false, true); }));
        break;
    case Act::closeByWindowManager:
        Type("key alt+F4");
        break;
    case Act::terminate:
        std::raise(SIGTERM);
        break;
    case Act::interrupt:
        std::raise(SIGINT);
        break;
    }
}

void SetLayout(const char* layout)
{
    RunShell(std::string("setxkbmap ") + layout);
    PumpFor(100);  // SDL takes the new keymap from the event it gets
}

class SdlCaseTest : public SdlPlatformTest, public ::testing::WithParamInterface<platform_cases::Case> {
protected:
    void Run()
    {
        const platform_cases::Case& c = GetParam();
        const bool otherLayout = std::string(c.layout) != "us";
        if (otherLayout) SetLayout(c.layout);
        for (const platform_cases::Step& step : c.steps) {
            Perform(step);
            if (HasFatalFailure()) break;
        }
        PumpUntil([&c] { return platform_cases::Match(Compared(c), c.expected); });
        PumpFor(100);
        if (otherLayout) SetLayout("us");
        EXPECT_TRUE(platform_cases::Match(Compared(c), c.expected)) << ::testing::PrintToString(Compared(c));
    }
};
using SdlCaseUnderWindowManagerTest = SdlCaseTest;

TEST_P(SdlCaseTest, DeliversTheExpectedMessages) { Run(); }
TEST_P(SdlCaseUnderWindowManagerTest, DeliversTheExpectedMessages) { Run(); }

std::vector<platform_cases::Case> CasesNeeding(bool windowManager)
{
    std::vector<platform_cases::Case> chosen;
    for (const platform_cases::Case& c : platform_cases::cases)
        if (c.needsWindowManager == windowManager) chosen.push_back(c);
    return chosen;
}

std::string CaseName(const ::testing::TestParamInfo<platform_cases::Case>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, SdlCaseTest, ::testing::ValuesIn(CasesNeeding(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, SdlCaseUnderWindowManagerTest, ::testing::ValuesIn(CasesNeeding(true)), CaseName);

class SdlCallCaseTest : public SdlPlatformTest, public ::testing::WithParamInterface<platform_cases::CallCase> {};

TEST_P(SdlCallCaseTest, DeliversAndReturnsAsTheCaseSays)
{
    const platform_cases::CallCase& c = GetParam();
    if (c.call == platform_cases::Call::show) {
        DestroyGlWindow(&shown);
        CreateGlWindow(ViewerPixelFormat(displayBits), &shown);
    }
    if (c.call == platform_cases::Call::destroy) ReleaseGl(&shown);
    delivered.clear();
    const bool result = platform_cases::MakeCall(c.call, shown.window);
    if (c.call == platform_cases::Call::destroy) shown.window = nullptr;
    const std::vector<platform_cases::Delivered> during = Compared(delivered, true);
    delivered.clear();
    if (c.call == platform_cases::Call::show) {
        EXPECT_TRUE(PumpUntil([] { return ActivationReceived(true); }));
    }
    PumpFor(200);
    EXPECT_TRUE(platform_cases::Match(during, c.during)) << ::testing::PrintToString(during);
    EXPECT_TRUE(platform_cases::Match(Compared(delivered, true), c.after))
        << ::testing::PrintToString(Compared(delivered, true));
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, SdlCallCaseTest, ::testing::ValuesIn(platform_cases::callCases),
                         [](const ::testing::TestParamInfo<platform_cases::CallCase>& c) { return c.param.name; });

// A key held when another window takes the focus is not left down.
TEST_F(SdlPlatformTest, KeyHeldWhenTheFocusGoesElsewhereComesUp)
{
    EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "the screen saver must wait while we have the focus";
    Type("keydown Left");
    ASSERT_TRUE(PumpUntil(Received(WM_KEYDOWN, VK_LEFT)));

    RunShell("xdotool windowfocus $(xwininfo -root | awk '/Window id:/ { print $4 }')");
    ASSERT_TRUE(PumpUntil(Received(WM_KEYUP, VK_LEFT)));
    ASSERT_TRUE(PumpUntil([] { return ActivationReceived(false); }));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    for (const Delivered& entry : delivered) {
        if (entry.message == WM_ACTIVATE) {
            EXPECT_EQ(HIWORD(entry.wParam), 0) << "not minimised";
        }
    }

    delivered.clear();
    Type("keyup Left");
    PumpFor(300);
    EXPECT_FALSE(Received(WM_KEYUP, VK_LEFT)()) << "released already";
}

TEST_F(SdlPlatformTest, TerminationSignalsBecomeCloseRequests)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        delivered.clear();
        std::raise(signalNumber);
        EXPECT_TRUE(PumpUntil(Received(WM_CLOSE, 0))) << signalNumber;
    }
}

// A write to a display connection the server has closed raises SIGPIPE; the
// write must fail instead, so that Xlib ends the program and says why.
TEST_F(SdlPlatformTest, BrokenPipeDoesNotEndTheProgram)
{
    std::raise(SIGPIPE);
    delivered.clear();
    std::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil(Received(WM_CLOSE, 0)));
}

TEST_F(SdlPlatformTest, PixelFormatRequestGivesAtLeastTheRequestedBuffers)
{
    struct FormatCase {
        BYTE colourBits, depthBits, stencilBits;
        GLint minimumRed, minimumGreen, minimumBlue;
    };
    // The second differs from what windows are created with, so its window is made again.
    const FormatCase cases[] = {{16, 16, 0, 5, 6, 5}, {24, 24, 8, 8, 8, 8}};
    for (const FormatCase& format : cases) {
        GlWindow made;
        CreateGlWindow(PixelFormatRequest(format.colourBits, format.depthBits, format.stencilBits), &made);
        GLint red = 0, green = 0, blue = 0, depth = 0, stencil = 0;
        GLboolean doubleBuffered = GL_FALSE;
        glGetIntegerv(GL_RED_BITS, &red);
        glGetIntegerv(GL_GREEN_BITS, &green);
        glGetIntegerv(GL_BLUE_BITS, &blue);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        EXPECT_GE(red, format.minimumRed);
        EXPECT_GE(green, format.minimumGreen);
        EXPECT_GE(blue, format.minimumBlue);
        EXPECT_GE(depth, format.depthBits);
        EXPECT_GE(stencil, format.stencilBits);
        EXPECT_EQ(doubleBuffered, GL_TRUE);
        const PIXELFORMATDESCRIPTOR again = ViewerPixelFormat(displayBits);
        EXPECT_FALSE(SetPixelFormat(made.deviceContext, 1, &again)) << "a window's pixel format is set once";
        DestroyGlWindow(&made);
    }
}

// What a window gets from being built, shown and focused, and that nothing
// reaches it once it is destroyed.
TEST(SdlWindowLifeTest, CreationAndTeardownMessages)
{
    delivered.clear();
    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.lpszClassName = className;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    GlWindow made;
    CreateGlWindow(ViewerPixelFormat(displayBits), &made);
    ShowWindow(made.window, SW_SHOW);
    SetForegroundWindow(made.window);
    SetFocus(made.window);
    PumpUntil([] { return ActivationReceived(true); });
    PumpFor(200);
    std::vector<platform_cases::Delivered> created;
    for (const Delivered& entry : delivered)
        if (entry.message != WM_SIZE) created.push_back({entry.message, entry.wParam});
    EXPECT_TRUE(platform_cases::Match(created, platform_cases::creationMessages)) << created.size() << " messages";
    DestroyGlWindow(&made);
    delivered.clear();
    PumpFor(200);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(UnregisterClassA(className, nullptr));
}

// The sizes the screen offers, once each.
std::vector<std::pair<int, int>> OfferedSizes()
{
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0) sizes.emplace_back(mode.w, mode.h);
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

bool Offered(const std::vector<std::pair<int, int>>& sizes, const platform_cases::ScreenMode& mode)
{
    return std::find(sizes.begin(), sizes.end(), std::make_pair(mode.width, mode.height)) != sizes.end();
}

bool IsThisScreen(const platform_cases::Screen& screen)
{
    const auto sizes = OfferedSizes();
    for (const auto& mode : screen.offers)
        if (!Offered(sizes, mode)) return false;
    for (const auto& mode : screen.lacks)
        if (Offered(sizes, mode)) return false;
    return true;
}

// The cases of the table for the screen this server offers: Xvfb's single
// 1024x768, or Xorg's dummy driver with 1024x600 and 800x600.
TEST(SdlDisplayModeTest, IsTakenOnlyAtItsExactSize)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.lpszClassName = className;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    int run = 0;
    for (const platform_cases::ModeCase& mode : platform_cases::modeCases) {
        if (!IsThisScreen(*mode.screen)) continue;
        ++run;
        DEVMODEA request = platform_cases::Request(mode);
        EXPECT_EQ(ChangeDisplaySettingsA(&request, CDS_FULLSCREEN), mode.result) << mode.width << "x" << mode.height;
        EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    }
    std::string offered;
    for (const auto& size : OfferedSizes()) offered += " " + std::to_string(size.first) + "x" + std::to_string(size.second);
    EXPECT_GT(run, 0) << "no case for a screen offering" << offered;
    EXPECT_TRUE(UnregisterClassA(className, nullptr));
}

// Once a window with the caption is on screen, focuses it and types the
// keys; in the background, since the box holds this thread until it ends.
void TypeIntoBoxLater(const std::string& caption, const std::string& keys)
{
    RunShell("(for i in $(seq 100); do id=$(xwininfo -root -tree | awk '/\"" + caption +
             "\": / { print $1; exit }'); [ -n \"$id\" ] && break; sleep 0.1; done; "
             "xdotool windowfocus --sync $id key " + keys + ") >/dev/null 2>&1 &");
}

// Alt+F4 under openbox is its close command; without a window manager the
// box itself gets the keys.
std::string BoxKeys(platform_cases::BoxEnd end)
{
    switch (end) {
    case platform_cases::BoxEnd::enter:
        return "Return";
    case platform_cases::BoxEnd::escape:
        return "Escape";
    case platform_cases::BoxEnd::closedByWindowManager:
        return "alt+F4";
    }
    return "";
}

std::vector<platform_cases::BoxCase> BoxCasesNeeding(bool windowManager)
{
    std::vector<platform_cases::BoxCase> chosen;
    for (const platform_cases::BoxCase& c : platform_cases::boxCases)
        if ((c.end == platform_cases::BoxEnd::closedByWindowManager) == windowManager) chosen.push_back(c);
    return chosen;
}

class SdlBoxCaseTest : public ::testing::TestWithParam<platform_cases::BoxCase> {
protected:
    void Run()
    {
        const platform_cases::BoxCase& c = GetParam();
        TypeIntoBoxLater("Question", BoxKeys(c.end));
        EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Question", MB_YESNO | MB_ICONQUESTION), c.yesNoAnswer);
        TypeIntoBoxLater("Stopped", BoxKeys(c.end));
        EXPECT_EQ(MessageBoxA(nullptr, "It stopped.", "Stopped", MB_OK | MB_ICONSTOP), c.okAnswer);
    }
};
using SdlBoxCaseUnderWindowManagerTest = SdlBoxCaseTest;

TEST_P(SdlBoxCaseTest, AnswersAsThePressOrTheCloseSays) { Run(); }
TEST_P(SdlBoxCaseUnderWindowManagerTest, AnswersAsThePressOrTheCloseSays) { Run(); }

std::string BoxCaseName(const ::testing::TestParamInfo<platform_cases::BoxCase>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, SdlBoxCaseTest, ::testing::ValuesIn(BoxCasesNeeding(false)), BoxCaseName);
INSTANTIATE_TEST_SUITE_P(Table, SdlBoxCaseUnderWindowManagerTest, ::testing::ValuesIn(BoxCasesNeeding(true)),
                         BoxCaseName);

TEST(SdlMessageBoxTest, WithoutADisplayTheTextGoesToStandardErrorAndTheBoxCountsAsClosed)
{
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    const int yesNoAnswer = MessageBoxA(nullptr, "Go on?", "Question", MB_YESNO | MB_ICONQUESTION);
    const int okAnswer = MessageBoxA(nullptr, "Stopped.", "ERROR", MB_OK | MB_ICONSTOP);
    const std::string printed = testing::internal::GetCapturedStderr();
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(yesNoAnswer, IDNO);
    EXPECT_EQ(okAnswer, IDOK);
    EXPECT_NE(printed.find("Question: Go on?\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ERROR: Stopped.\n"), std::string::npos) << printed;
}

// Xlib ends the program on an X error nobody handles; the platform handles
// them only while a native step that can fail runs. In a program of its own:
// indirect GLX, which this server does not allow, refuses the context, and
// a refused request after that still ends the program with Xlib's report.
TEST(SdlXErrorTest, RefusedContextFailsAndLaterErrorsStillEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LIBGL_ALWAYS_INDIRECT", "1", 1);
            WNDCLASSA windowClass{};
            windowClass.style = CS_OWNDC;
            windowClass.lpfnWndProc = RecordingWindowProc;
            windowClass.lpszClassName = className;
            RegisterClassA(&windowClass);
            HWND window = CreateWindowExA(0, className, windowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                          nullptr, nullptr, nullptr);
            HDC deviceContext = GetDC(window);
            const PIXELFORMATDESCRIPTOR request = ViewerPixelFormat(displayBits);
            SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request);
            std::fprintf(stderr, "context %s\n", wglCreateContext(deviceContext) ? "made" : "refused");
            Display* own = XOpenDisplay(nullptr);
            XMapWindow(own, 0);
            XSync(own, False);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "context refused.*X Error of failed request: +BadWindow");
}

TEST_F(SdlPlatformUnderWindowManagerTest, MinimiseAndRestoreChangeTheActivationHighWord)
{
    RunShell("xdotool windowminimize " + TestWindowId());
    ASSERT_TRUE(PumpUntil([] {
        for (const Delivered& entry : delivered)
            if (entry.message == WM_ACTIVATE && HIWORD(entry.wParam) != 0) return true;
        return false;
    }));
    delivered.clear();
    RunShell("xdotool windowactivate " + TestWindowId());
    ASSERT_TRUE(PumpUntil([] {
        return !delivered.empty() && delivered.back().message == WM_ACTIVATE &&
               HIWORD(delivered.back().wParam) == 0;
    }));
}

TEST_F(SdlPlatformUnderWindowManagerTest, ResizeReportsTheNewClientSize)
{
    RunShell("xdotool windowsize " + TestWindowId() + " 400 300");
    ASSERT_TRUE(PumpUntil([] {
        for (const Delivered& entry : delivered)
            if (entry.message == WM_SIZE && entry.lParam == MAKELPARAM(400, 300)) return true;
        return false;
    }));
}

TEST_F(SdlPlatformUnderWindowManagerTest, WindowManagerCloseIsACloseRequestThatKeepsTheWindow)
{
    Type("key alt+F4");  // taken by openbox, which asks the window to close
    ASSERT_TRUE(PumpUntil(Received(WM_CLOSE, 0)));
    EXPECT_EQ(GetDC(shown.window), shown.deviceContext);
    EXPECT_FALSE(Received(WM_SYSKEYDOWN, VK_F4)()) << "openbox takes Alt+F4";
}

}  // namespace
