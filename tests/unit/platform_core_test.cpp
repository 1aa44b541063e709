// These tests check the Win32 rules the platform core keeps for every backend:
// own and lent device contexts, class registration, the cursor counter, the
// pixel format, when the display is up, which calls can fail, the filters of
// the message queue.
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core/native.h"
#include "platform/headless/headless.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// Answers 0 to every message and does nothing else, so what the tests see comes from the platform
// core and not from a window's own handling.
LRESULT QuietWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class PlatformCoreTest : public ViewerTest {
protected:
    // Returns the class atom, or 0 when the name is registered already. The instance stays null,
    // as in the UnregisterClassA calls of these tests.
    static ATOM Register(const char* name, UINT style)
    {
        WNDCLASSA windowClass{};
        windowClass.style = style;
        windowClass.lpfnWndProc = QuietWindowProc;
        windowClass.lpszClassName = name;
        return RegisterClassA(&windowClass);
    }

    // Registers the class and creates its window in one go, so a test can use it again for a name
    // only after unregistering that class. It returns a value, which rules out ASSERT_NE here: a
    // failed registration is recorded and creation is still tried.
    static HWND WindowOfClass(const char* name, UINT style)
    {
        EXPECT_NE(Register(name, style), 0);
        return CreateWindowExA(0, name, "Core test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                               nullptr);
    }
};

TEST_F(PlatformCoreTest, OwnDeviceContextOnlyForItsClassStyle)
{
    HWND own = WindowOfClass("Own", CS_OWNDC);
    HDC first = GetDC(own);
    EXPECT_EQ(GetDC(own), first);
    EXPECT_EQ(ReleaseDC(own, first), 1);
    EXPECT_EQ(ReleaseDC(own, first), 1) << "giving back an own device context changes nothing";

    HWND common = WindowOfClass("Common", 0);
    HDC lent = GetDC(common);
    // Without CS_OWNDC each call lends a context of its own, so two that are both still out must
    // differ.
    HDC another = GetDC(common);
    EXPECT_NE(lent, another);
    // The refusal must leave the context lent: the next release, with the right window, still
    // returns 1.
    EXPECT_EQ(ReleaseDC(own, lent), 0) << "another window's";
    EXPECT_EQ(ReleaseDC(common, lent), 1);
    EXPECT_EQ(ReleaseDC(common, lent), 0) << "given back already";
    DestroyWindow(common);
    // This one was never released, so only the window's destruction can have ended it.
    EXPECT_EQ(ReleaseDC(common, another), 0) << "gone with its window";
    DestroyWindow(own);
}

TEST_F(PlatformCoreTest, ClassStaysWhileAWindowOfItIsLeft)
{
    HWND window = WindowOfClass("OpenGL", CS_OWNDC);
    // The refused call leaves the class as it was, which is why registering the name again on the
    // next line gives 0.
    EXPECT_FALSE(UnregisterClassA("OpenGL", nullptr));
    EXPECT_EQ(Register("OpenGL", CS_OWNDC), 0) << "registered already";
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("OpenGL", nullptr));
    EXPECT_FALSE(UnregisterClassA("OpenGL", nullptr));
}

TEST_F(PlatformCoreTest, CursorShowsWhileTheCounterIsNotNegative)
{
    HWND window = WindowOfClass("OpenGL", CS_OWNDC);
    // ShowCursor returns the counter after the change. From 0 it goes to -1, -2 and back to -1,
    // where the cursor is still hidden; one more step to 0 shows it.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_FALSE(headless::CursorVisible());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(headless::CursorVisible());
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_TRUE(headless::CursorVisible());
    DestroyWindow(window);
}

TEST_F(PlatformCoreTest, PixelFormatIsSetOnceAndBeforeAnyContext)
{
    HWND window = WindowOfClass("OpenGL", CS_OWNDC);
    HDC deviceContext = GetDC(window);
    EXPECT_EQ(wglCreateContext(deviceContext), nullptr) << "no pixel format yet";
    const PIXELFORMATDESCRIPTOR request = ViewerPixelFormat(displayBits);
    const int format = ChoosePixelFormat(deviceContext, &request);
    ASSERT_NE(format, 0);
    // The first format stays for good: even the same format is refused the second time.
    EXPECT_TRUE(SetPixelFormat(deviceContext, format, &request));
    EXPECT_FALSE(SetPixelFormat(deviceContext, format, &request));
    HGLRC renderContext = wglCreateContext(deviceContext);
    ASSERT_NE(renderContext, nullptr);
    EXPECT_TRUE(wglMakeCurrent(deviceContext, renderContext));
    // The context is deleted while it is current, without being released first. The handle is dead
    // afterwards, so a second deletion fails.
    EXPECT_TRUE(wglDeleteContext(renderContext));
    EXPECT_FALSE(headless::ContextCurrent()) << "deleting the current context leaves none current";
    EXPECT_FALSE(wglDeleteContext(renderContext));

    // Only the pixel type differs from the request that was accepted above, so the 0 can come from
    // nothing else.
    PIXELFORMATDESCRIPTOR colourIndex = request;
    colourIndex.iPixelType = PFD_TYPE_COLORINDEX;
    EXPECT_EQ(ChoosePixelFormat(deviceContext, &colourIndex), 0);
    DestroyWindow(window);
}

// Where the display ends with the last window (SDL on Wayland) it stops once
// nothing is left on it, and what needs it next starts it again, with the
// cursor as the counter says.
TEST_F(PlatformCoreTest, DisplayThatEndsWithItsWindowsStartsAgainForTheNext)
{
    headless::EndDisplayWithLastWindow();
    HWND window = WindowOfClass("OpenGL", CS_OWNDC);
    HDC deviceContext = GetDC(window);
    const PIXELFORMATDESCRIPTOR request = ViewerPixelFormat(displayBits);
    ASSERT_TRUE(SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request));
    HGLRC renderContext = wglCreateContext(deviceContext);
    ASSERT_TRUE(wglMakeCurrent(deviceContext, renderContext));
    // This -1 has to outlast the display: the cursor is still hidden after the restart below, and
    // one ShowCursor(TRUE) then brings the counter to 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    // The render context outlives the window it was made on, and alone keeps the display up until
    // it is deleted.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(headless::ContextCurrent()) << "a window goes with no context current on it";
    EXPECT_TRUE(headless::DisplayUp()) << "a context is left";
    EXPECT_TRUE(wglDeleteContext(renderContext));
    EXPECT_FALSE(headless::DisplayUp());

    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // Only the members named here count, so the mode is asked for by its size alone.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 1024;
    mode.dmPelsHeight = 768;
    // No window or context is left at this point, so the mode change itself has to start the
    // display, for the second time in this test.
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(headless::DisplayUp());
    EXPECT_EQ(headless::DisplayStarts(), 2);
    EXPECT_FALSE(headless::CursorVisible());
    // A null mode puts the desktop's own mode back.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(headless::CursorVisible());
}

// Elsewhere it stays up from the first class to the end of the process.
TEST_F(PlatformCoreTest, DisplayStaysUpWithoutWindows)
{
    HWND window = WindowOfClass("OpenGL", CS_OWNDC);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("OpenGL", nullptr));
    // The name is free again after the unregistering, so the helper can register it anew. The
    // display must not have stopped in between, hence a single start.
    EXPECT_NE(WindowOfClass("OpenGL", CS_OWNDC), nullptr);
    EXPECT_EQ(headless::DisplayStarts(), 1);
}

TEST_F(PlatformCoreTest, WindowWithoutAnAreaIsRefused)
{
    // Registering once, outside the loop, leaves the size as the only reason for a refusal.
    ASSERT_NE(Register("OpenGL", CS_OWNDC), 0);
    for (const auto& size : {std::make_pair(0, 48), std::make_pair(64, 0), std::make_pair(-1, 48)})
        EXPECT_EQ(CreateWindowExA(0, "OpenGL", "Core test", WS_OVERLAPPEDWINDOW, 0, 0, size.first, size.second,
                                  nullptr, nullptr, nullptr, nullptr),
                  nullptr)
            << size.first << "x" << size.second;
}

// A test can make fail only what can fail on Win32, and the log says so only
// of a call that did fail.
TEST_F(PlatformCoreTest, OnlyFallibleCallsCanBeMadeToFail)
{
    // This checks only that each listed name is accepted: with 0 as the second argument, the
    // window below is still created.
    for (const char* function : platform_core::fallibleFunctions) EXPECT_NO_THROW(headless::FailCall(function, 0));
    HWND window = WindowOfClass("OpenGL", CS_OWNDC);
    EXPECT_THROW(headless::FailCall("SetFocus"), std::invalid_argument);
    // SetFocus returns the window that had the focus before, here none. That it works also shows
    // that the rejected FailCall changed nothing.
    EXPECT_EQ(SetFocus(window), nullptr);
    EXPECT_EQ(GetFocus(), window);
    // Without a second argument the next call fails and the one after it succeeds.
    headless::FailCall("SetForegroundWindow");
    EXPECT_FALSE(SetForegroundWindow(window));
    EXPECT_TRUE(SetForegroundWindow(window));
    // Only the last four entries are compared, which leaves out whatever was logged before
    // SetFocus. The copy needs at least four entries in the log.
    std::vector<std::string> log(headless::CallLog().end() - 4, headless::CallLog().end());
    EXPECT_EQ(log, (std::vector<std::string>{"SetFocus", "GetFocus", "SetForegroundWindow (failed)",
                                             "SetForegroundWindow"}));
    DestroyWindow(window);
}

// A filtered peek takes the first message that passes its filter, however
// many native events it takes into the queue before it, and leaves the others
// there in their order.
TEST_F(PlatformCoreTest, FilteredPeekTakesItsMatchAndKeepsTheRestInOrder)
{
    HWND other = WindowOfClass("Other", CS_OWNDC);
    HWND window = WindowOfClass("OpenGL", CS_OWNDC);
    // The lParam serves as a serial number, 1 to 3 here and 4 for the command, so the order can be
    // read back later. No window is named; the peeks below find the messages at the window created
    // last.
    for (LPARAM order : {1, 2, 3}) headless::QueueMessage(WM_SIZE, SIZE_RESTORED, order);
    headless::QueueMessage(WM_SYSCOMMAND, SC_KEYMENU, 4);
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, other, 0, 0, PM_REMOVE)) << "none is the other window's";
    // Equal lower and upper bounds let one message kind through. PM_NOREMOVE leaves the match
    // queued, so the next peek must find the same 4 and take it out.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE));
    EXPECT_EQ(message.lParam, 4);
    ASSERT_TRUE(PeekMessageA(&message, window, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
    EXPECT_EQ(message.lParam, 4);
    std::vector<LPARAM> left;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) left.push_back(message.lParam);
    // The command was removed from behind the three size messages, which must neither be lost nor
    // change places.
    EXPECT_EQ(left, (std::vector<LPARAM>{1, 2, 3}));
}

}  // namespace
