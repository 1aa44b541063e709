// These tests probe what lighting, blending and fog do to the picture at a few
// pixels of real frames drawn with the program's textures.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "scene/composition.h"
#include "scene/controls.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

struct Point {
    // The point is in scene coordinates, before the camera.
    double x, y, z;
};

constexpr int width = 256;
constexpr int height = 192;

std::string Describe(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// Asserts that the colour is within `tolerance` of `want` in every channel,
// after clamping `want` to what a colour buffer can hold.
::testing::AssertionResult Near(const Rgb& got, std::array<double, 3> want, double tolerance)
{
    for (int c = 0; c < 3; ++c) {
        double clamped = std::min(want[static_cast<std::size_t>(c)], 255.0);
        if (std::fabs(got[static_cast<std::size_t>(c)] - clamped) > tolerance)
            return ::testing::AssertionFailure()
                   << "got " << Describe(got) << ", want (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
    }
    return ::testing::AssertionSuccess();
}

int Sum(const Rgb& c) { return c[0] + c[1] + c[2]; }

// Returns what additive drawing gives: `base` plus `times` copies of `layer`.
std::array<double, 3> Added(const Rgb& base, const Rgb& layer, double times)
{
    return {base[0] + times * layer[0], base[1] + times * layer[1], base[2] + times * layer[2]};
}

class ControlsPictureTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        InstallAllTextures();
    }

    // Starts the program afresh; its first frame is cleared black.
    static void StartViewer()
    {
        if (renderContext) DestroyViewerWindow();
        ResetViewerState();
        ASSERT_TRUE(CreateViewerWindow(windowTitle, width, height, displayBits, false));
    }

    // Holds the key for that many idle passes, then releases it for one.
    static void Hold(WPARAM key, int passes)
    {
        keyDown[key] = true;
        for (int i = 0; i < passes; ++i) ApplyControls();
        keyDown[key] = false;
        ApplyControls();
    }
    static void Press(WPARAM key) { Hold(key, 1); }

    // Returns where the current camera puts a scene point.
    static Pixel PixelOf(const Point& p)
    {
        ApplyCamera();
        GLdouble modelview[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble x, y, z;
        gluProject(p.x, p.y, p.z, modelview, projection, viewport, &x, &y, &z);
        return {static_cast<int>(x), static_cast<int>(y)};
    }

    // Returns the distance along the view axis of the surface drawn at the
    // pixel.
    static double EyeDepthAt(Pixel p)
    {
        GLfloat depth = 0.0f;
        glReadPixels(p.x, p.y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        GLdouble projection[16];
        GLint viewport[4];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble x, y, z;
        gluUnProject(p.x + 0.5, p.y + 0.5, depth, identity, projection, viewport, &x, &y, &z);
        return -z;
    }
};

TEST_F(ControlsPictureTest, LightingGivesEveryFacingSurfaceTheLitDefaultMaterial)
{
    // At the start every normal faces the camera and light 1 shines along the
    // view axis: a lit surface shows its texture times global ambient
    // 0.2 * 0.2 plus diffuse 0.8, whatever the colour of its group.
    constexpr double litColour = 0.2 * 0.2 + 0.8;
    struct Probe {
        const char* region;
        Point point;
        double groupColour;
    };
    const Probe probes[] = {
        {"front left pillar", {-0.9, -0.4, 0.3}, 0.5},
        {"front gable", {-0.45, 0.0, 0.3}, 1.0},
        {"pyramid, front face", {0.05, 0.467, -0.283}, 0.5},
    };
    StartViewer();
    DrawFrame();
    std::vector<Rgb> unlit;
    for (const Probe& probe : probes) unlit.push_back(ColourAt(PixelOf(probe.point)));

    Press('L');
    DrawFrame();
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        SCOPED_TRACE(probes[i].region);
        const double gain = litColour / probes[i].groupColour;
        EXPECT_TRUE(Near(ColourAt(PixelOf(probes[i].point)), Added({}, unlit[i], gain), 2.0));
    }

    Press('L');
    DrawFrame();
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        SCOPED_TRACE(probes[i].region);
        EXPECT_EQ(ColourAt(PixelOf(probes[i].point)), unlit[i]);
    }
}

TEST_F(ControlsPictureTest, BlendingAddsEveryLayerAndShowsTheDoubledRearBlade)
{
    // Zoomed in past the pavilion and tilted a little, with the spin at 90
    // degrees blade 1 of the rear fan points up: its tip stands against the
    // sky, its foot behind the back gable. At 270 degrees blade 3 lies exactly
    // in its place, drawn once. Each picture is a first frame, on black.
    auto bladePoint = [](double along) { return Point{-along / 14.0, along, -2.1}; };
    const Point tip = bladePoint(0.28);
    const Point foot = bladePoint(0.14);
    struct Frame {
        Rgb tip, foot;
    };
    auto firstFrame = [&](bool blending, float spin) {
        StartViewer();
        if (blending) Press('B');
        Hold(VK_UP, 19);
        Hold('Z', 12);
        spinAngle = spin;
        DrawFrame();
        return Frame{ColourAt(PixelOf(tip)), ColourAt(PixelOf(foot))};
    };
    const Frame opaque = firstFrame(false, 90.0f);
    const Frame bladeOne = firstFrame(true, 90.0f);
    const Frame bladeThree = firstFrame(true, 270.0f);

    {
        SCOPED_TRACE("tip against the sky");
        EXPECT_TRUE(Near(bladeThree.tip, Added({}, opaque.tip, 1.0), 2.0));
        EXPECT_TRUE(Near(bladeOne.tip, Added({}, opaque.tip, 2.0), 3.0));
        EXPECT_GT(Sum(bladeOne.tip), Sum(bladeThree.tip) + 60);
    }
    {
        SCOPED_TRACE("foot behind the back gable");
        Rgb blade;
        for (std::size_t c = 0; c < 3; ++c) blade[c] = bladeThree.foot[c] - opaque.foot[c];
        EXPECT_GT(Sum(blade), 60) << "the blade must show through the gable nearer to the camera";
        EXPECT_TRUE(Near(bladeOne.foot, Added(opaque.foot, blade, 2.0), 3.0));
    }
}

TEST_F(ControlsPictureTest, FogBlendsTowardsGreyWithDistance)
{
    struct Mode {
        const char* name;
        int presses;
        double (*visibility)(double depth);
    };
    const Mode modes[] = {
        {"first press: GL_EXP2", 1, [](double depth) { return std::exp(-(0.3 * depth) * (0.3 * depth)); }},
        {"second press: GL_LINEAR", 2, [](double depth) { return std::clamp((5.0 - depth) / 4.0, 0.0, 1.0); }},
    };
    const Point probes[] = {
        {-1.5, -1.0, 0.5},   // ground, near
        {-2.0, -1.0, 0.0},   // ground
        {-3.0, -1.0, -4.0},  // ground, far
        {-0.9, -0.4, 0.3},   // front left pillar
    };
    constexpr double grey = 0.5 * 255.0;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        StartViewer();
        DrawFrame();
        std::vector<Rgb> unfogged;
        std::vector<double> depth;
        for (const Point& probe : probes) {
            const Pixel pixel = PixelOf(probe);
            unfogged.push_back(ColourAt(pixel));
            depth.push_back(EyeDepthAt(pixel));
        }
        for (int i = 0; i < mode.presses; ++i) Press('G');
        DrawFrame();
        for (std::size_t i = 0; i < std::size(probes); ++i) {
            SCOPED_TRACE("depth " + std::to_string(depth[i]));
            const double f = mode.visibility(depth[i]);
            std::array<double, 3> want;
            for (std::size_t c = 0; c < 3; ++c) want[c] = f * unfogged[i][c] + (1.0 - f) * grey;
            EXPECT_TRUE(Near(ColourAt(PixelOf(probes[i])), want, 3.0));
        }
    }
}

}  // namespace
