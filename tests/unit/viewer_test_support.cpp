#include "viewer_test_support.h"

#include <unistd.h>

#include <filesystem>

#include "shell/viewer_window.h"
#include "state/viewer_state.h"

namespace fs = std::filesystem;

const std::vector<std::string> allTextureFiles = {"img.bmp", "img2.bmp", "img6.bmp",
                                                  "img4.bmp", "mir.bmp", "pir.bmp"};

void ViewerTest::SetUp()
{
    headless::Reset();
    ResetViewerState();
    previousDirectory_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "kestravin-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directory(fs::path(scratch_) / "img");
    fs::current_path(scratch_);
}

void ViewerTest::TearDown()
{
    if (renderContext || windowHandle) DestroyViewerWindow();
    headless::Reset();
    ResetViewerState();
    fs::current_path(previousDirectory_);
    fs::remove_all(scratch_);
}

void ViewerTest::InstallTextures(const std::vector<std::string>& names)
{
    for (const auto& name : names)
        fs::copy_file(fs::path(TEST_SOURCE_DIR) / ".." / "img" / name,
                      fs::path(scratch_) / "img" / name, fs::copy_options::overwrite_existing);
}

void ViewerTest::InstallAllTextures() { InstallTextures(allTextureFiles); }

std::string ViewerTest::ScratchPath(const std::string& relative) const
{
    return (fs::path(scratch_) / relative).string();
}

void ViewerTest::CreateWindowedViewer()
{
    InstallAllTextures();
    ASSERT_TRUE(CreateViewerWindow(windowTitle, displayWidth, displayHeight, displayBits, false));
}

std::vector<std::string> ShownMessages()
{
    std::vector<std::string> shown;
    for (const auto& box : headless::MessageBoxes()) shown.push_back(box.caption + ": " + box.text);
    return shown;
}
