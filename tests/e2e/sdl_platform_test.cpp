// These tests run the SDL platform on a real X server, typed at with xdotool:
// every case of the platform case table, and what only this backend has to get
// right. They are run by the sdl_platform cases (platform_cases.py), which
// start Xvfb (1024x768) and set DISPLAY: without a window manager for most,
// under openbox for the UnderWindowManager cases, and on Xorg's dummy driver
// for the display-mode cases again.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/native.h"
#include "platform/platform.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "tests/platform_case_runner.h"
// This header comes last, since its macros (None, Bool) would rename what the
// others declare.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

using platform_cases::Delivered;

// These are what the backend's NextMessage and CharacterTyped really gave the
// core, in the table's terms: the keys and close requests, each character typed
// as a WM_CHAR after its key. The test program is linked with these in their
// place (--wrap), so the backend itself stays as the viewer has it.
std::vector<Delivered> nativeReports;

extern "C" bool __real__ZN6native11NextMessageEPNS_7MessageE(native::Message* message);
extern "C" WPARAM __real__ZN6native14CharacterTypedEm(WPARAM key);

extern "C" bool __wrap__ZN6native11NextMessageEPNS_7MessageE(native::Message* message)
{
    const bool taken = __real__ZN6native11NextMessageEPNS_7MessageE(message);
    if (taken &&
        (message->message == WM_KEYDOWN || message->message == WM_KEYUP || message->message == WM_SYSKEYDOWN ||
         message->message == WM_SYSKEYUP || message->message == WM_CLOSE))
        nativeReports.push_back({message->message, message->wParam});
    return taken;
}

extern "C" WPARAM __wrap__ZN6native14CharacterTypedEm(WPARAM key)
{
    const WPARAM character = __real__ZN6native14CharacterTypedEm(key);
    if (character != 0) nativeReports.push_back({WM_CHAR, character});
    return character;
}

namespace {

using platform_cases::Act;
using platform_cases::NameOf;
using platform_cases::PumpUntil;
using platform_cases::PumpUntilQuiet;
using platform_cases::testWindow;

void RunShell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Returns whether each of the words is an X key code (two digits or more: a
// single digit is xdotool's name of that digit's key).
bool AreKeyCodes(const std::string& words)
{
    std::istringstream in(words);
    std::string word;
    bool any = false;
    while (in >> word) {
        if (word.size() < 2 || word.find_first_not_of("0123456789") != std::string::npos) return false;
        any = true;
    }
    return any;
}

// xdotool types a key given by its code in the keyboard's first layout,
// whichever is in force; so key codes go through XTEST itself, in the
// layout in force, as a keyboard's do.
void Type(const std::string& xdotoolArguments)
{
    const std::string codes = xdotoolArguments.substr(xdotoolArguments.find(' ') + 1);
    if (xdotoolArguments.rfind("key ", 0) != 0 || !AreKeyCodes(codes)) {
        RunShell("xdotool " + xdotoolArguments);
        return;
    }
    RunShell(
        "/usr/bin/python3 -c 'import sys; from Xlib import X, display; from Xlib.ext import xtest\n"
        "d = display.Display()\n"
        "for code in map(int, sys.argv[1:]):\n"
        "    xtest.fake_input(d, X.KeyPress, code); xtest.fake_input(d, X.KeyRelease, code)\n"
        "d.sync()' " +
        codes);
}

// Returns shell text for the X id of the test window.
std::string TestWindowId()
{
    return "$(xwininfo -name '" + std::string(platform_cases::caseWindowTitle) +
           "' | awk '/Window id:/ { print $4 }')";
}

// Does what a layout switch key does, through XKB itself: a tool that maps a
// key for it would change the key map, which alone makes SDL read it again.
void LockNextKeyboardGroup()
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XkbStateRec keyboard;
    XkbGetState(display, XkbUseCoreKbd, &keyboard);
    XkbLockGroup(display, XkbUseCoreKbd, keyboard.group + 1u);
    XCloseDisplay(display);
}

void FocusTheRootWindow() { RunShell("xdotool windowfocus $(xwininfo -root | awk '/Window id:/ { print $4 }')"); }

// Returns the viewer's request with other buffer sizes.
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

// Takes the viewer's creation steps, without the message boxes.
void CreateGlWindow(const PIXELFORMATDESCRIPTOR& request, GlWindow* made)
{
    made->window =
        CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, platform_cases::caseClassName,
                        platform_cases::caseWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                        0, 320, 240, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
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

// Gives up the window's context and device context; the window stays.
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

// Returns the character a key press types where the table names none (as the
// headless backend has it): a letter key types its lower-case letter.
WPARAM UsualCharacter(WPARAM key)
{
    if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
    if ((key >= '0' && key <= '9') || key == VK_SPACE) return key;
    return 0;
}

// Returns the reports as the table writes them: the usual characters left out,
// and a key held down once, marked as repeating, however often the keyboard
// repeated it.
std::vector<Delivered> AsInTheTable(const std::vector<Delivered>& reports)
{
    std::vector<Delivered> written;
    WPARAM pressed = 0;
    for (const Delivered& report : reports) {
        if (report.message == WM_CHAR && report.wParam == UsualCharacter(pressed)) continue;
        const bool press = report.message == WM_KEYDOWN || report.message == WM_SYSKEYDOWN;
        if (press) pressed = report.wParam;
        if (press && !written.empty() && written.back() == report) {
            written.back().repeats = true;
            continue;
        }
        written.push_back(report);
    }
    return written;
}

bool SameReports(const std::vector<Delivered>& a, const std::vector<Delivered>& b)
{
    const std::vector<Delivered> left = AsInTheTable(a), right = AsInTheTable(b);
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (!(left[i] == right[i]) || left[i].repeats != right[i].repeats) return false;
    return true;
}

// Types with xdotool (XTEST), moves the focus with it, and raises signals;
// the keyboard layout is the X server's (setxkbmap).
class SdlDriver : public platform_cases::Driver {
public:
    platform_cases::System Runs() const override { return platform_cases::System::ourPlatform; }

    // SDL reports sizes as the window settles.
    bool Counts(UINT message) const override { return message != WM_SIZE; }

    HWND MakeWindow() override
    {
        CreateGlWindow(ViewerPixelFormat(displayBits), &made);
        return made.window;
    }

    void ReleaseWindow(HWND) override { ReleaseGl(&made); }

    // A focus change is waited for before the next step: SDL holds a focus
    // loss back for a while and drops it when the focus comes back meanwhile.
    void Perform(const platform_cases::Step& step, HWND window) override
    {
        const std::size_t since = platform_cases::received.size();
        nativeReports.clear();
        switch (step.act) {
        case Act::type: Type(step.keys); break;
        case Act::holdLeft: Type("keydown Left sleep 1.5 keyup Left"); break;
        case Act::focusElsewhere:
            FocusTheRootWindow();
            ASSERT_TRUE(
                PumpUntil(*this, [=] { return platform_cases::ActivatedSince(since, window, false, false); }));
            break;
        case Act::focusBack:
            RunShell("xdotool windowfocus " + TestWindowId());
            ASSERT_TRUE(
                PumpUntil(*this, [=] { return platform_cases::ActivatedSince(since, window, true, false); }));
            break;
        case Act::minimise:
            RunShell("xdotool windowminimize " + TestWindowId());
            ASSERT_TRUE(
                PumpUntil(*this, [=] { return platform_cases::ActivatedSince(since, window, false, true); }));
            break;
        case Act::closeByWindowManager: Type("key alt+F4"); break;
        case Act::terminate: std::raise(SIGTERM); break;
        case Act::interrupt: std::raise(SIGINT); break;
        case Act::nextLayout: LockNextKeyboardGroup(); break;
        }
        if (step.reported.empty()) return;
        PumpUntil(*this, [&step] { return SameReports(nativeReports, step.reported); });
        PumpUntilQuiet(*this);
        EXPECT_TRUE(SameReports(nativeReports, step.reported))
            << "the backend reported " << ::testing::PrintToString(nativeReports) << ", the table says "
            << ::testing::PrintToString(step.reported);
    }

    bool UseLayout(const platform_cases::Case& c) override
    {
        SetLayout(c.layout);
        return true;
    }

    void RestoreLayout() override { SetLayout("us"); }

    void Wait(int milliseconds) override { SDL_Delay(static_cast<Uint32>(milliseconds)); }

    // An X client's requests, xdotool's among them, have reached the server
    // and their events this program's connection once the client has ended;
    // what SDL then makes of them takes a few passes.
    int QuietMilliseconds() const override { return 20; }

    // Once a window with the caption is on screen (viewable), within 30
    // seconds, focuses it and types the keys; in the background, since the
    // box holds this thread until it ends. Alt+F4 under openbox is its close
    // command; without a window manager the box itself gets the keys.
    void EndBoxLater(const char* caption, platform_cases::BoxEnd end) override
    {
        const std::string keys = end == platform_cases::BoxEnd::enter    ? "Return"
                                 : end == platform_cases::BoxEnd::escape ? "Escape"
                                                                         : "alt+F4";
        RunShell(
            "(end=$(($(date +%s) + 30)); while [ $(date +%s) -lt $end ]; do "
            "id=$(xwininfo -root -tree | awk '/\"" +
            std::string(caption) +
            "\": / { print $1; exit }'); "
            "[ -n \"$id\" ] && xwininfo -id $id | grep -q IsViewable && break; sleep 0.1; done; "
            "xdotool windowfocus --sync $id key " +
            keys + ") >/dev/null 2>&1 &");
    }

    std::vector<platform_cases::ScreenMode> ScreenModes() override
    {
        std::vector<std::pair<int, int>> sizes;
        for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) == 0) sizes.emplace_back(mode.w, mode.h);
        }
        std::sort(sizes.begin(), sizes.end());
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
        std::vector<platform_cases::ScreenMode> modes;
        for (const auto& size : sizes) modes.push_back({size.first, size.second});
        return modes;
    }

    GlWindow made;

private:
    // SDL takes the new keymap from the event it gets.
    void SetLayout(const char* layout)
    {
        RunShell(std::string("setxkbmap ") + layout);
        PumpUntilQuiet(*this);
    }
};

SdlDriver driver;

// The fixture registers the class; each case builds its window itself.
class SdlTableTest : public ::testing::Test {
protected:
    void SetUp() override { platform_cases::RegisterCaseClass(); }

    void TearDown() override
    {
        platform_cases::DestroyTestWindow(driver);
        platform_cases::UnregisterCaseClass();
    }
};

// The fixture gives a shown window with a current GL context that has the
// keyboard focus.
class SdlPlatformTest : public SdlTableTest {
protected:
    void SetUp() override
    {
        SdlTableTest::SetUp();
        if (!HasFatalFailure()) platform_cases::ShowTestWindow(driver);
        platform_cases::received.clear();
    }
};

using SdlPlatformUnderWindowManagerTest = SdlPlatformTest;

class SdlCaseTest : public SdlTableTest, public ::testing::WithParamInterface<platform_cases::Case> {};
using SdlCaseUnderWindowManagerTest = SdlCaseTest;

TEST_P(SdlCaseTest, DeliversTheExpectedMessages) { platform_cases::RunCase(driver, GetParam()); }
TEST_P(SdlCaseUnderWindowManagerTest, DeliversTheExpectedMessages) { platform_cases::RunCase(driver, GetParam()); }

std::vector<platform_cases::Case> CasesNeeding(bool windowManager)
{
    std::vector<platform_cases::Case> chosen;
    for (const platform_cases::Case& c : platform_cases::cases)
        if (c.needsWindowManager == windowManager) chosen.push_back(c);
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Table, SdlCaseTest, ::testing::ValuesIn(CasesNeeding(false)),
                         NameOf<platform_cases::Case>);
INSTANTIATE_TEST_SUITE_P(Table, SdlCaseUnderWindowManagerTest, ::testing::ValuesIn(CasesNeeding(true)),
                         NameOf<platform_cases::Case>);

class SdlCallCaseTest : public SdlTableTest, public ::testing::WithParamInterface<platform_cases::CallCase> {};

TEST_P(SdlCallCaseTest, DeliversAndReturnsAsTheCaseSays) { platform_cases::RunCallCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, SdlCallCaseTest, ::testing::ValuesIn(platform_cases::callCases),
                         NameOf<platform_cases::CallCase>);

// A key held when another window takes the focus is not left down.
TEST_F(SdlPlatformTest, KeyHeldWhenTheFocusGoesElsewhereComesUp)
{
    EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "the screen saver must wait while we have the focus";
    Type("keydown Left");
    ASSERT_TRUE(PumpUntil(driver, [] { return platform_cases::MessageReceived(WM_KEYDOWN, VK_LEFT); }));

    FocusTheRootWindow();
    ASSERT_TRUE(PumpUntil(driver, [] { return platform_cases::MessageReceived(WM_KEYUP, VK_LEFT); }));
    ASSERT_TRUE(PumpUntil(driver, [] { return platform_cases::ActivatedSince(0, testWindow, false, false); }));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    for (const platform_cases::Received& entry : platform_cases::received) {
        if (entry.message == WM_ACTIVATE) {
            EXPECT_EQ(HIWORD(entry.wParam), 0) << "not minimised";
        }
    }

    platform_cases::received.clear();
    Type("keyup Left");
    PumpUntilQuiet(driver);
    EXPECT_FALSE(platform_cases::MessageReceived(WM_KEYUP, VK_LEFT)) << "released already";
}

TEST_F(SdlPlatformTest, TerminationSignalsBecomeCloseRequests)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        platform_cases::received.clear();
        std::raise(signalNumber);
        EXPECT_TRUE(PumpUntil(driver, [] { return platform_cases::MessageReceived(WM_CLOSE, 0); })) << signalNumber;
    }
}

// A write to a display connection the server has closed raises SIGPIPE; the
// write must fail instead, so that Xlib ends the program and says why.
TEST_F(SdlPlatformTest, BrokenPipeDoesNotEndTheProgram)
{
    std::raise(SIGPIPE);
    platform_cases::received.clear();
    std::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil(driver, [] { return platform_cases::MessageReceived(WM_CLOSE, 0); }));
}

TEST_F(SdlPlatformTest, PixelFormatRequestGivesAtLeastTheRequestedBuffers)
{
    struct FormatCase {
        BYTE colourBits, depthBits, stencilBits;
        GLint minimumRed, minimumGreen, minimumBlue;
    };
    // The second differs from what windows are created with, so its window
    // is made again.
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

// Checks what a window gets from being built, shown and focused, and that
// nothing reaches it once it is destroyed.
TEST(SdlWindowLifeTest, CreationAndTeardownMessages)
{
    platform_cases::RegisterCaseClass();
    platform_cases::ExpectCreationMessages(driver);
    platform_cases::ExpectNothingAfterDestroy(driver);
    platform_cases::UnregisterCaseClass();
}

// Runs the cases of the table for the screen this server offers: Xvfb's single
// 1024x768, or Xorg's dummy driver with 1024x600 and 800x600.
TEST(SdlDisplayModeTest, IsTakenOnlyAtItsExactSize)
{
    platform_cases::RegisterCaseClass();
    platform_cases::RunModeCases(driver);
    platform_cases::UnregisterCaseClass();
}

std::vector<platform_cases::BoxCase> BoxCasesNeeding(bool windowManager)
{
    std::vector<platform_cases::BoxCase> chosen;
    for (const platform_cases::BoxCase& c : platform_cases::boxCases)
        if ((c.end == platform_cases::BoxEnd::closedByWindowManager) == windowManager) chosen.push_back(c);
    return chosen;
}

class SdlBoxCaseTest : public ::testing::TestWithParam<platform_cases::BoxCase> {};
using SdlBoxCaseUnderWindowManagerTest = SdlBoxCaseTest;

TEST_P(SdlBoxCaseTest, AnswersAsThePressOrTheCloseSays) { platform_cases::RunBoxCase(driver, GetParam()); }
TEST_P(SdlBoxCaseUnderWindowManagerTest, AnswersAsThePressOrTheCloseSays)
{
    platform_cases::RunBoxCase(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, SdlBoxCaseTest, ::testing::ValuesIn(BoxCasesNeeding(false)),
                         NameOf<platform_cases::BoxCase>);
INSTANTIATE_TEST_SUITE_P(Table, SdlBoxCaseUnderWindowManagerTest, ::testing::ValuesIn(BoxCasesNeeding(true)),
                         NameOf<platform_cases::BoxCase>);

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
            windowClass.lpfnWndProc = platform_cases::RecordingWindowProc;
            windowClass.lpszClassName = platform_cases::caseClassName;
            RegisterClassA(&windowClass);
            HWND window = CreateWindowExA(0, platform_cases::caseClassName, platform_cases::caseWindowTitle,
                                          WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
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
    platform_cases::MinimiseAndRestore(
        driver, [] { RunShell("xdotool windowminimize " + TestWindowId()); },
        [] { RunShell("xdotool windowactivate " + TestWindowId()); });
}

TEST_F(SdlPlatformUnderWindowManagerTest, ResizeReportsTheNewClientSize)
{
    RunShell("xdotool windowsize " + TestWindowId() + " 400 300");
    ASSERT_TRUE(PumpUntil(driver, [] {
        for (const platform_cases::Received& entry : platform_cases::received)
            if (entry.message == WM_SIZE && entry.lParam == MAKELPARAM(400, 300)) return true;
        return false;
    }));
}

TEST_F(SdlPlatformUnderWindowManagerTest, WindowManagerCloseIsACloseRequestThatKeepsTheWindow)
{
    // openbox takes Alt+F4 and asks the window to close.
    Type("key alt+F4");
    ASSERT_TRUE(PumpUntil(driver, [] { return platform_cases::MessageReceived(WM_CLOSE, 0); }));
    EXPECT_EQ(GetDC(testWindow), driver.made.deviceContext);
    EXPECT_FALSE(platform_cases::MessageReceived(WM_SYSKEYDOWN, VK_F4)) << "openbox takes Alt+F4";
}

}  // namespace
