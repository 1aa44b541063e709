// These tests check the display window's event handler.
#include <GL/gl.h>

#include <algorithm>

#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

bool AnyKeyDown()
{
    return std::any_of(std::begin(keyDown), std::end(keyDown), [](bool down) { return down; });
}

// The low word carries the activation state and the high word the minimised flag. The four cases
// cover both words' combinations: WA_ACTIVE with 1, or 0x10001, still makes the viewer inactive.
TEST_F(ViewerTest, ActivateFollowsTheMinimisedWordOnly)
{
    struct Case {
        WPARAM wParam;
        bool active;
    };
    const Case cases[] = {
        {MAKEWPARAM(WA_INACTIVE, 1), false},  // minimised
        {MAKEWPARAM(WA_ACTIVE, 0), true},     // restored
        {MAKEWPARAM(WA_ACTIVE, 1), false},
        {MAKEWPARAM(WA_INACTIVE, 0), true},  // focus lost while shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        EXPECT_EQ(ViewerWindowProc(nullptr, WM_ACTIVATE, c.wParam, 0), 0);
        EXPECT_EQ(windowActive, c.active);
    }
    // The handler answers the message itself in each case.
    EXPECT_EQ(CallCount("DefWindowProcA"), 0);
}

TEST_F(ViewerTest, KeyTableFollowsPressesRepeatsAndReleases)
{
    ViewerWindowProc(nullptr, WM_KEYDOWN, VK_LEFT, 1);
    // This key-down is an auto-repeat.
    ViewerWindowProc(nullptr, WM_KEYDOWN, VK_LEFT, 0x40000001);
    // A repeat leaves the key down, and one release clears it however many presses came before.
    EXPECT_TRUE(keyDown[VK_LEFT]);
    ViewerWindowProc(nullptr, WM_KEYUP, VK_LEFT, 0);
    EXPECT_FALSE(keyDown[VK_LEFT]);

    // Alt+key presses are not recorded, but a release with Alt held still
    // clears a key that went down before Alt did.
    const WPARAM keyL = 'L';
    ViewerWindowProc(nullptr, WM_SYSKEYDOWN, keyL, 0);
    EXPECT_FALSE(keyDown[keyL]);
    ViewerWindowProc(nullptr, WM_KEYDOWN, VK_RIGHT, 0);
    ViewerWindowProc(nullptr, WM_SYSKEYUP, VK_RIGHT, 0);
    EXPECT_FALSE(keyDown[VK_RIGHT]);
    // Of the six messages sent in this test, exactly two go on to the default handler.
    EXPECT_EQ(CallCount("DefWindowProcA"), 2);
}

TEST_F(ViewerTest, KeyCodesPastTheTableChangeNothing)
{
    // The codes catch different ways of narrowing: cut to a byte, 256 would become key 0 and 0x1FF
    // key 255, while 0xFFFFFFFF would be -1 as a 32-bit int. The last sets all bits of a WPARAM,
    // whatever its width.
    for (WPARAM code : {WPARAM{256}, WPARAM{0x1FF}, WPARAM{0xFFFFFFFF}, ~WPARAM{0}}) {
        ViewerWindowProc(nullptr, WM_KEYDOWN, code, 0);
        ViewerWindowProc(nullptr, WM_KEYUP, code, 0);
        ViewerWindowProc(nullptr, WM_SYSKEYUP, code, 0);
    }
    EXPECT_FALSE(AnyKeyDown());
    // This and the next check look at other viewer state, which a write outside the key table
    // could have changed.
    EXPECT_TRUE(windowActive);
    EXPECT_EQ(textureIds[0], 0u);
}

TEST_F(ViewerTest, SizeChangeResetsViewportWithZeroHeightAsOne)
{
    // A real viewer is needed here, as the viewport can be read back only from a current context.
    CreateWindowedViewer();
    // The width is in the low word and the height in the high word, so this is 640 by 0 and the
    // viewport has to become 640 by 1.
    EXPECT_EQ(ViewerWindowProc(windowHandle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 0)), 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 640, 1}));

    ViewerWindowProc(windowHandle, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1920, 1080));
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 1920, 1080}));
}

TEST_F(ViewerTest, CloseRequestPostsQuitAndKeepsTheWindow)
{
    CreateWindowedViewer();
    EXPECT_EQ(ViewerWindowProc(windowHandle, WM_CLOSE, 0, 0), 0);
    MSG message{};
    // The quit message must be the first one taken from the queue, and its wParam is the exit
    // code, 0.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_TRUE(headless::WindowExists());
    EXPECT_EQ(CallCount("DefWindowProcA"), 0);
}

TEST_F(ViewerTest, ScreenSaverAndMonitorPowerCommandsAreSwallowed)
{
    ViewerWindowProc(nullptr, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    ViewerWindowProc(nullptr, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    EXPECT_EQ(CallCount("DefWindowProcA"), 0);
    // Exact values only: a neighbouring command still reaches the default handler.
    ViewerWindowProc(nullptr, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0);
    ViewerWindowProc(nullptr, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // The count runs from the start of the test, so both calls belong to the two commands just
    // sent.
    EXPECT_EQ(CallCount("DefWindowProcA"), 2);
}

}  // namespace
