// These tests check the window's size on screens of every density, in device
// pixels.
#include <GL/gl.h>

#include <array>

#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// Returns x, y, width and height, in that order.
std::array<GLint, 4> Viewport()
{
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// Returns the width over the height of the projection's view.
double ProjectionAspect()
{
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // The first diagonal entry is the second divided by the aspect, so their quotient gives the
    // aspect back without the view angle.
    return static_cast<double>(projection[5]) / projection[0];
}

void ExpectViewCovers(LONG width, LONG height)
{
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, width, height}));
    EXPECT_NEAR(ProjectionAspect(), static_cast<double>(width) / height, 1e-5);
}

// Empties the queue and has the window procedure handle each message, so a queued change has taken
// effect on return. Keys are not translated.
void DispatchQueued()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// One screen and the client size expected on it. At 96 dpi the scale is 100 %.
struct Screen {
    UINT dpi;
    RECT workArea;
    // The window gets a client area of this size.
    LONG width, height;
};

// GoogleTest finds this by the type's namespace and prints it for a failed case, instead of the
// raw bytes.
void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.dpi << " dpi, work area " << screen.workArea.right - screen.workArea.left << "x"
         << screen.workArea.bottom - screen.workArea.top;
}

class ScreenDensityTest : public ViewerTest, public ::testing::WithParamInterface<Screen> {};

TEST_P(ScreenDensityTest, WindowedClientAreaIsScaledWithinTheWorkAreaAndTheViewCoversIt)
{
    const Screen& screen = GetParam();
    // Density and work area must be set before the window is created, since its size is derived
    // from them.
    headless::SetScreenDpi(screen.dpi);
    headless::SetWorkArea(screen.workArea);
    CreateWindowedViewer();

    const RECT placed = headless::WindowRectangle();
    EXPECT_EQ(placed.right - placed.left, screen.width);
    EXPECT_EQ(placed.bottom - placed.top, screen.height);
    ExpectViewCovers(screen.width, screen.height);
}

// Roomy enough for the largest scaled window, 2048 by 1536, so here the density alone decides.
constexpr RECT wide{0, 0, 3840, 2160};

// At 144 dpi the size is 1024 * 144 / 96 = 1536 by 1152. Where that does not fit, the sides are
// whole multiples of 4 and 3: a work area from 40 to 1080 is 1040 high, 1040 / 3 gives 346, hence
// 1384 by 1038. In the last case the width is the limit: 1023 / 4 gives 255, hence 1020 by 765.
INSTANTIATE_TEST_SUITE_P(
    EachScale, ScreenDensityTest,
    ::testing::Values(Screen{96, wide, 1024, 768}, Screen{120, wide, 1280, 960}, Screen{144, wide, 1536, 1152},
                      Screen{192, wide, 2048, 1536},
                      // Too small for the scaled window: the largest exactly
                      // 4:3 size that fits, at 100 % too.
                      Screen{144, {0, 0, 1920, 1080}, 1440, 1080}, Screen{192, {0, 40, 1920, 1080}, 1384, 1038},
                      Screen{120, {0, 0, 1366, 768}, 1024, 768}, Screen{96, {0, 0, 1366, 768}, 1024, 768},
                      Screen{96, {0, 0, 1366, 767}, 1020, 765}, Screen{96, {0, 0, 1280, 720}, 960, 720},
                      Screen{96, {0, 0, 1024, 600}, 800, 600}, Screen{96, {0, 0, 800, 600}, 800, 600},
                      Screen{96, {0, 0, 768, 1366}, 768, 576}, Screen{96, {0, 0, 1023, 769}, 1020, 765}));

TEST_F(ViewerTest, FullscreenKeepsItsDisplayModeAtAnyScale)
{
    // At this density a windowed viewer would be twice as large; fullscreen has to keep 1024 by
    // 768.
    headless::SetScreenDpi(192);
    InstallAllTextures();
    ASSERT_TRUE(CreateViewerWindow(windowTitle, displayWidth, displayHeight, displayBits, true));

    EXPECT_TRUE(headless::DisplayModeChanged());
    const RECT placed = headless::WindowRectangle();
    EXPECT_EQ(placed.right - placed.left, 1024);
    EXPECT_EQ(placed.bottom - placed.top, 768);
    ExpectViewCovers(1024, 768);
    // A later change of density must not resize the fullscreen window either.
    headless::QueueDpiChange(96);
    DispatchQueued();
    EXPECT_EQ(headless::WindowRectangle().right, 1024);
}

TEST_F(ViewerTest, WindowMovedToAScreenOfAnotherScaleTakesTheSuggestedSize)
{
    CreateWindowedViewer();
    struct Move {
        UINT dpi;
        LONG width, height;
    };
    // The scale goes up and then down again, ending at the size for 96 dpi, so an error that
    // builds up from move to move would show.
    for (const Move move : {Move{192, 2048, 1536}, Move{144, 1536, 1152}, Move{96, 1024, 768}}) {
        SCOPED_TRACE(move.dpi);
        headless::QueueDpiChange(move.dpi);
        DispatchQueued();
        // The right and bottom edges equal the size only because the window's corner stays at 0,
        // 0.
        EXPECT_EQ(headless::WindowRectangle().right, move.width);
        EXPECT_EQ(headless::WindowRectangle().bottom, move.height);
        EXPECT_EQ(GetDpiForWindow(windowHandle), move.dpi);
        ExpectViewCovers(move.width, move.height);
    }
}

}  // namespace
