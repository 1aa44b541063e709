// A fresh program for every test: headless platform and viewer state reset,
// and a scratch working directory whose img/ holds only the textures a test
// installs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the named files of the repository's img/ into the scratch img/.
    void InstallTextures(const std::vector<std::string>& names);
    void InstallAllTextures();
    std::string ScratchPath(const std::string& relative) const;

    // Windowed creation at the program's size, with every texture present.
    void CreateWindowedViewer();

private:
    std::string previousDirectory_;
    std::string scratch_;
};

extern const std::vector<std::string> allTextureFiles;

// Messages of the boxes shown so far, as "caption: text".
std::vector<std::string> ShownMessages();
