// These tests check which img/ the pictures come from: the working directory's
// when it has one, else the one installed beside the program, found from the
// program's own file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

namespace fs = std::filesystem;

// The scratch directory is the working directory; an installed tree lives in
// it under prefix/, the program in prefix/bin/.
class TextureFolderTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        headless::SetModuleFileName(ScratchPath("prefix/bin/kestravin"));
    }

    std::string InstalledPath(const std::string& file) const
    {
        return ScratchPath("prefix/share/kestravin/img/" + file);
    }

    void InstallIntoPrefix(const std::string& name)
    {
        fs::create_directories(InstalledPath(""));
        fs::copy_file(fs::path(TEST_SOURCE_DIR) / ".." / "img" / name, InstalledPath(name));
    }

    // Creation succeeds when at least one picture was found.
    bool Create() { return CreateViewerWindow(windowTitle, 64, 48, 16, false); }
};

TEST_F(TextureFolderTest, WithoutAWorkingImgFolderTheInstalledPicturesAreRead)
{
    fs::remove_all(ScratchPath("img"));
    for (const auto& name : allTextureFiles) InstallIntoPrefix(name);
    ASSERT_TRUE(Create());
    for (int slot = 0; slot < textureCount; ++slot) EXPECT_TRUE(glIsTexture(textureIds[slot])) << slot;
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(TextureFolderTest, AWorkingImgFolderWinsEvenWhenItLacksPictures)
{
    for (const auto& name : allTextureFiles) InstallIntoPrefix(name);
    InstallTextures({"img2.bmp"});
    ASSERT_TRUE(Create());
    for (int slot = 0; slot < textureCount; ++slot) EXPECT_EQ(textureIds[slot] != 0, slot == 1) << slot;
    EXPECT_EQ(CallCount("GetModuleFileNameA"), 0);

    // An empty working img/ is still the one chosen: nothing loads.
    DestroyViewerWindow();
    fs::remove(ScratchPath("img/img2.bmp"));
    EXPECT_FALSE(Create());
    EXPECT_EQ(ShownMessages().back(), "ERROR: Initialization Failed.");
}

TEST_F(TextureFolderTest, MessagesNameThePathOfTheFolderChosen)
{
    // An empty file is there but cannot be read.
    WriteFile(ScratchPath("img/img.bmp"), {});
    ASSERT_FALSE(Create());
    EXPECT_EQ(ShownMessages().front(), "Error: Failed to open DIB file img/img.bmp.\n");

    headless::Reset();
    headless::SetModuleFileName(ScratchPath("prefix/bin/kestravin"));
    fs::remove_all(ScratchPath("img"));
    InstallIntoPrefix("img2.bmp");
    WriteFile(InstalledPath("img.bmp"), {});
    ASSERT_TRUE(Create());
    EXPECT_EQ(ShownMessages(),
              std::vector<std::string>{"Error: Failed to open DIB file " + InstalledPath("img.bmp") + ".\n"});
}

TEST_F(TextureFolderTest, WithNeitherFolderTheBuildTreeRuleStays)
{
    struct Case {
        const char* name;
        std::string moduleFileName;
    };
    const Case cases[] = {
        {"no installed folder", ScratchPath("prefix/bin/kestravin")},
        {"program's own file unknown", ""},
        {"program at the file system's root", "/kestravin"},
    };
    fs::remove_all(ScratchPath("img"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        headless::SetModuleFileName(c.moduleFileName);
        EXPECT_FALSE(Create());
        EXPECT_EQ(ShownMessages(), std::vector<std::string>{"ERROR: Initialization Failed."});
    }
}

}  // namespace
