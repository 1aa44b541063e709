// These tests read the first frames as the user sees them back from the
// 1024x768 offscreen buffer: the background, and each region in its texture
// times its colour.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/composition.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// Each slot has one flat colour, so that every region's colour is known
// exactly.
const Rgb slotColours[textureCount] = {{60, 180, 90},  {220, 140, 60},  {100, 70, 230},
                                       {30, 200, 220}, {250, 250, 250}, {240, 210, 40}};

// Writes an 8x8 uncompressed 24-bit BMP of one colour.
void WriteFlatBitmap(const std::string& path, const Rgb& colour)
{
    // Rows are 24 bytes, so they need no padding.
    constexpr int side = 8;
    Bytes pixels;
    for (int i = 0; i < side * side; ++i)
        for (int channel : {2, 1, 0}) pixels.push_back(static_cast<unsigned char>(colour[channel]));
    WriteFile(path, InfoBitmap(side, side, 24, 0, 0, {}, pixels));
}

struct Probe {
    const char* region;
    // The point is inside the region, in scene coordinates.
    double x, y, z;
    int slot;
    // Every group colour is a grey.
    double colour;
};

// At the starting camera each point is in plain view, away from any edge.
const Probe probes[] = {
    {"ground", 0.0, -1.0, 1.5, 0, 0.8},
    {"front left pillar", -0.9, -0.5, 0.3, 1, 0.5},
    {"front gable", 0.5, -0.1, 0.3, 2, 1.0},
    {"front fan, blade 1", 0.25, 0.015, 0.4, 3, 0.9},
    {"front fan, blade 2", -0.015, 0.25, 0.4, 3, 0.9},
    {"front fan, blade 3", -0.25, -0.015, 0.4, 3, 0.9},
    {"front fan, blade 4", 0.015, -0.25, 0.4, 3, 0.9},
    {"pyramid, front face", 0.05, 0.45, -0.28, 5, 0.5},
};

constexpr int tolerance = 2;

// Returns the pixel a scene point lands on, seen from the starting camera.
Rgb PixelOf(const Probe& probe)
{
    const GLdouble startingCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1};
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x, y, z;
    gluProject(probe.x, probe.y, probe.z, startingCamera, projection, viewport, &x, &y, &z);
    return ColourAt({static_cast<int>(x), static_cast<int>(y)});
}

Rgb Modulated(const Rgb& texel, double colour)
{
    Rgb out{};
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int>(std::lround(texel[c] * colour));
    return out;
}

::testing::AssertionResult Near(const Rgb& got, const Rgb& want)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ") want (" << want[0] << ", "
                   << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

class CompositionPixelsTest : public ViewerTest {
protected:
    void InstallFlatTextures(int missingSlot)
    {
        for (int slot = 0; slot < textureCount; ++slot)
            if (slot != missingSlot)
                WriteFlatBitmap(ScratchPath("img/" + allTextureFiles[slot]), slotColours[slot]);
    }
};

TEST_F(CompositionPixelsTest, FirstFramesShowTheRegionsOverBlackThenDarkBlue)
{
    const Rgb black{0, 0, 0}, darkBlue{51, 51, 128};
    struct Case {
        const char* name;
        // A missing slot of -1 means that all six load.
        int missingSlot;
    };
    // The second window is a new context: its first frame is black again.
    for (Case c : {Case{"all textures", -1}, Case{"without pir.bmp", 5}, Case{"without img6.bmp", 2}}) {
        SCOPED_TRACE(c.name);
        // As at start-up, unloaded slots hold handle 0.
        ResetViewerState();
        InstallFlatTextures(c.missingSlot);
        ASSERT_TRUE(CreateViewerWindow(windowTitle, displayWidth, displayHeight, displayBits, false));
        for (int frame = 1; frame <= 2; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            DrawFrame();
            EXPECT_TRUE(Near(ColourAt({8, displayHeight - 8}), frame == 1 ? black : darkBlue)) << "sky";
            for (const Probe& probe : probes) {
                // A slot that did not load binds handle 0: no picture, plain colour.
                const Rgb texel = probe.slot == c.missingSlot ? Rgb{255, 255, 255} : slotColours[probe.slot];
                EXPECT_TRUE(Near(PixelOf(probe), Modulated(texel, probe.colour))) << probe.region;
            }
        }
        DestroyViewerWindow();
        for (const auto& file : allTextureFiles) std::remove(ScratchPath("img/" + file).c_str());
    }
}

}  // namespace
