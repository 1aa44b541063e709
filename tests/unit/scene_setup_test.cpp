// These tests read the projection, the render state and the texture set back
// from real Mesa GL.
#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "scene/bitmap.h"
#include "scene/scene_setup.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// GL writes as many values as the name has, whatever the count says: 16 for a matrix, 4 for a
// colour. A smaller count would let it write past the vector's end.
std::vector<GLfloat> GetFloats(GLenum name, int count)
{
    std::vector<GLfloat> values(static_cast<std::size_t>(count));
    glGetFloatv(name, values.data());
    return values;
}

TEST_F(ViewerTest, ProjectionIsA45DegreePerspectiveOfTheClientArea)
{
    CreateWindowedViewer();
    struct Case {
        std::int32_t width, height;
        double aspect;
    };
    // A height of 0 counts as 1, so the second case has an aspect of 640 / 1. The third is taller
    // than wide: 300 / 600 = 0.5.
    for (Case c : {Case{1024, 768, 1024.0 / 768.0}, Case{640, 0, 640.0}, Case{300, 600, 0.5}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        glMatrixMode(GL_PROJECTION);
        // This rotation must not survive.
        glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
        ResizeView(c.width, c.height);

        // The near plane is widened from float so that the expected values carry the same rounding
        // as a float 0.1 given to GL.
        const double nearPlane = static_cast<double>(0.1f), farPlane = 100.0;
        // The cotangent of half the 45 degree view angle, about 2.414.
        const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
        std::vector<double> expected(16, 0.0);
        // GL stores matrices column by column, so 0, 5 and 10 lie on the diagonal, 11 is the last
        // entry of the third column and 14 the third entry of the last. At an aspect of 0.5 the
        // first entry is about 4.828, twice the f of the second.
        expected[0] = f / c.aspect;
        expected[5] = f;
        expected[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
        expected[11] = -1.0;
        expected[14] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
        auto projection = GetFloats(GL_PROJECTION_MATRIX, 16);
        // The tolerance grows with the expected value; the fixed 1e-7 leaves some room where that
        // value is 0.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(projection[i], expected[i], 1e-5 * std::fabs(expected[i]) + 1e-7) << i;

        auto modelview = GetFloats(GL_MODELVIEW_MATRIX, 16);
        // Multiples of 5 are the diagonal of a 4 by 4 matrix, so this is the identity.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[3], c.height == 0 ? 1 : c.height);
    }
}

TEST_F(ViewerTest, RenderStateAfterSetUp)
{
    CreateWindowedViewer();
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    // The fog's values are set although fog is off, so they are in place when it is enabled.
    EXPECT_EQ(GetInteger(GL_FOG_MODE), GL_EXP);
    EXPECT_EQ(GetFloats(GL_FOG_COLOR, 4), (std::vector<GLfloat>{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(GetFloats(GL_FOG_DENSITY, 1)[0], 0.3f);
    EXPECT_FLOAT_EQ(GetFloats(GL_FOG_START, 1)[0], 1.0f);
    EXPECT_FLOAT_EQ(GetFloats(GL_FOG_END, 1)[0], 5.0f);
    EXPECT_EQ(GetInteger(GL_FOG_HINT), GL_DONT_CARE);

    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GetInteger(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(GetFloats(GL_COLOR_CLEAR_VALUE, 4), (std::vector<GLfloat>{0.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(GetFloats(GL_DEPTH_CLEAR_VALUE, 1)[0], 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // GL starts with GL_LESS, so this value can only come from the set-up.
    EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(GetInteger(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);

    GLfloat diffuse[4];
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    EXPECT_EQ(std::vector<GLfloat>(diffuse, diffuse + 4), (std::vector<GLfloat>{1.0f, 1.0f, 1.0f, 1.0f}));
    GLfloat position[4];
    // A last component of 0 makes the light directional, shining along the z axis. GL returns the
    // position in eye coordinates, after the modelview matrix that was in force when it was set.
    glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    EXPECT_EQ(std::vector<GLfloat>(position, position + 4), (std::vector<GLfloat>{0.0f, 0.0f, 1.0f, 0.0f}));
    // The single light is on but lighting as a whole is off, so it has no effect until GL_LIGHTING
    // is enabled.
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    // These factors add the source, weighted by its alpha, to what is already drawn. They too are
    // set while blending is off.
    EXPECT_EQ(GetInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(GetInteger(GL_BLEND_DST), GL_ONE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
    // Asked last, so an error left by any query above shows up here as well as one from the
    // set-up.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewerTest, SetUpAppliesTheSelectedFogModeAndKeepsGlsPastTheTable)
{
    // Indices 3 and 4 lie past the table and leave the GL_EXP a new context starts with. Index 3
    // comes right after GL_LINEAR, so a mode carried over from the case before would show.
    const std::pair<std::uint32_t, GLint> cases[] = {
        {0, GL_EXP}, {1, GL_EXP2}, {2, GL_LINEAR}, {3, GL_EXP}, {4, GL_EXP}};
    InstallAllTextures();
    for (auto [index, mode] : cases) {
        SCOPED_TRACE(index);
        fogModeIndex = index;
        ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, 16, false));
        EXPECT_EQ(GetInteger(GL_FOG_MODE), mode);
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        // Each case needs a fresh context, or the fog mode of the last one would still be set.
        DestroyViewerWindow();
    }
}

TEST_F(ViewerTest, EachSlotGetsItsFiltersAndTheMipmapSlotsAFullChain)
{
    CreateWindowedViewer();
    struct Slot {
        GLint minFilter;
        bool mipmapped;
    };
    // The last two slots have a full chain although their filter, GL_LINEAR, reads only level 0.
    const Slot slots[textureCount] = {{GL_LINEAR, false},  {GL_LINEAR, false}, {GL_LINEAR, false},
                                      {GL_NEAREST, false}, {GL_LINEAR, true},  {GL_LINEAR, true}};
    for (int slot = 0; slot < textureCount; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(glIsTexture(textureIds[slot]));
        // The parameter and level queries below read whichever texture is bound.
        glBindTexture(GL_TEXTURE_2D, textureIds[slot]);
        GLint minFilter = 0, magFilter = 0, width = 0, height = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(minFilter, slots[slot].minFilter);
        EXPECT_EQ(magFilter, GL_LINEAR);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        ASSERT_GT(width, 0);
        // The longer side decides the number of levels. For 256 by 128 that is 1 + 8 = 9: level 8
        // is 1 wide and level 9 does not exist, which GL reports as width 0. Without a chain,
        // level 8 gives 0 too.
        int levels = 1 + static_cast<int>(std::log2(std::max(width, height)));
        GLint lastWidth = 0, pastLastWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels - 1, GL_TEXTURE_WIDTH, &lastWidth);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &pastLastWidth);
        EXPECT_EQ(lastWidth, slots[slot].mipmapped ? 1 : 0);
        EXPECT_EQ(pastLastWidth, 0);
    }
}

TEST_F(ViewerTest, MissingFilesAreSilentAndOneFileIsEnough)
{
    InstallTextures({"img2.bmp"});
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, 16, false));
    EXPECT_TRUE(headless::MessageBoxes().empty());
    // The one file belongs to slot 1; the slots without a file must hold 0.
    for (int slot = 0; slot < textureCount; ++slot) EXPECT_EQ(textureIds[slot] != 0, slot == 1) << slot;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(ViewerTest, SlotThatFailsInANewContextDrawsPlainNotAnotherSlotsPicture)
{
    InstallAllTextures();
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, 16, false));
    DestroyViewerWindow();
    // The first creation filled every slot. Names from its context mean nothing in the next one,
    // where an old number kept in slot 0 could name another slot's texture; so a failed slot must
    // go back to 0.
    std::filesystem::remove(ScratchPath("img/img.bmp"));
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, 16, false));

    EXPECT_EQ(textureIds[0], 0u);
    for (int slot = 1; slot < textureCount; ++slot) EXPECT_TRUE(glIsTexture(textureIds[slot])) << slot;
}

TEST_F(ViewerTest, NoTextureAtAllSetsNothing)
{
    InstallAllTextures();
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, 16, false));
    std::filesystem::remove_all(ScratchPath("img"));
    // Turned off by hand, so that finding it still off shows InitRenderState gave up before it
    // reached the render state.
    glDisable(GL_DEPTH_TEST);

    EXPECT_FALSE(InitRenderState());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(ViewerTest, PictureOfOddWidthUploadsRowForRow)
{
    // 37 pixels a row: 111 bytes, not a multiple of GL's default alignment.
    const std::string fixture = std::string(TEST_SOURCE_DIR) + "/fixtures/bmp/magick_24bit.bmp";
    std::filesystem::copy_file(fixture, ScratchPath("img/img.bmp"));
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, 16, false));
    // Decodes the same file a second time, as the reference for what slot 0 holds. The image is
    // the test's to release, after the comparison.
    RgbImage* decoded = LoadBitmapFile(fixture.c_str());
    ASSERT_NE(decoded, nullptr);
    // An even row length would hide the fault looked for: at an alignment of 4, GL would take each
    // row as 112 bytes and shift the picture by one more byte per row.
    ASSERT_EQ(decoded->width, 37);

    glBindTexture(GL_TEXTURE_2D, textureIds[0]);
    std::vector<unsigned char> texels(static_cast<std::size_t>(decoded->width * decoded->height * 3));
    // With the default of 4, GL would also write 112 bytes a row here and run past the buffer,
    // which has 111 for each.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), decoded->pixels));
    ReleaseRgbImage(decoded);
    // The upload of such rows must leave GL's default alignment behind it.
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
}

}  // namespace
