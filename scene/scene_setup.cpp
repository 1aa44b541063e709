#include "scene/scene_setup.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "platform/program_output.h"
#include "scene/bitmap.h"
#include "scene/texture_folder.h"
#include "state/program.h"
#include "state/viewer_state.h"

namespace {

struct TextureSlot {
    const char* file;
    bool mipmapped;
    GLint minFilter;
};

constexpr TextureSlot textureSlots[textureCount] = {
    {"img/img.bmp", false, GL_LINEAR},   {"img/img2.bmp", false, GL_LINEAR}, {"img/img6.bmp", false, GL_LINEAR},
    {"img/img4.bmp", false, GL_NEAREST}, {"img/mir.bmp", true, GL_LINEAR},   {"img/pir.bmp", true, GL_LINEAR},
};

void SetFilters(GLint minFilter)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Decoded rows are packed tightly, so the upload reads them byte-aligned and
// then gives the scene back GL's usual alignment.
void UploadImage(const TextureSlot& slot, const RgbImage& image)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (slot.mipmapped) {
        SetFilters(slot.minFilter);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, image.pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, 3, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE, image.pixels);
        SetFilters(slot.minFilter);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Returns the box text for a refused picture, or an empty text when nothing
// is to be said.
std::string RefusalText(BitmapResult result, const char* path)
{
    switch (result) {
    case BitmapResult::Decoded:
    case BitmapResult::FileMissing: return {};
    case BitmapResult::FileUnreadable: return std::string("Failed to open DIB file ") + path + ".\n";
    case BitmapResult::UnknownFormat: return "Unknown DIB file format.";
    case BitmapResult::OutOfMemory: return "Out of memory.";
    case BitmapResult::ConversionError: return "Image file conversion error.";
    }
    return {};
}

// Returns the words for why a slot has no picture: the file's fault when it
// gave no bytes to decode, "refused" when they did not decode.
const char* WhyNoPicture(FileFault fault)
{
    switch (fault) {
    case FileFault::None: return "refused";
    case FileFault::Missing: return "missing";
    case FileFault::Folder: return "a folder";
    case FileFault::NotRegular: return "not a regular file";
    case FileFault::Empty: return "empty";
    case FileFault::NoPermission: return "no permission";
    case FileFault::LinkLoop: return "a loop of links";
    case FileFault::NotFolder: return "not in a folder";
    case FileFault::NameTooLong: return "name too long";
    case FileFault::CutShort: return "cut short while read";
    case FileFault::Other: return "unreadable";
    }
    return "unreadable";
}

// Set-up fails only when no picture loads; the boxes do not say where they
// were looked for, which matters when the folder is not the one expected.
void ReportNoPictureLoaded(const char* const (&whyNot)[textureCount])
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::absolute(PathOfText(TexturePath(textureSlots[0].file)).parent_path(), error);
    std::string files;
    for (int slot = 0; slot < textureCount; ++slot) {
        const fs::path path = PathOfText(TexturePath(textureSlots[slot].file));
        files += std::string(files.empty() ? "" : ", ") + path.filename().u8string() + " (" + whyNot[slot] + ")";
    }
    WriteReason(std::string(programName) + ": no picture could be loaded from " + folder.u8string() + ": " + files);
}

// Loads a picture as LoadBitmapFile does, and says why there is none.
RgbImage* LoadPicture(const char* path, const char*& whyNot)
{
    // A picture the context cannot hold as a texture is refused before it is
    // decoded.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    RgbImage* image = nullptr;
    FileFault fault = FileFault::None;
    const BitmapResult result = ReadBitmapFile(path, maxSide, &image, &fault);
    const std::string refusal = RefusalText(result, path);
    if (!refusal.empty()) MessageBoxA(GetFocus(), refusal.c_str(), "Error", MB_OK);
    whyNot = WhyNoPicture(fault);
    return image;
}

void SetFogState()
{
    ApplySelectedFogMode();
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_DENSITY, 0.3f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, 1.0f);
    glFogf(GL_FOG_END, 5.0f);
}

}  // namespace

void ApplySelectedFogMode()
{
    if (fogModeIndex < static_cast<std::uint32_t>(fogModeCount)) glFogi(GL_FOG_MODE, fogModes[fogModeIndex]);
}

void ResizeView(std::int32_t width, std::int32_t height)
{
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<GLfloat>(width) / static_cast<GLfloat>(height), 0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

RgbImage* LoadBitmapFile(const char* path)
{
    const char* whyNot = nullptr;
    return path ? LoadPicture(path, whyNot) : nullptr;
}

bool LoadTextureSet()
{
    // Names from an earlier context mean nothing in this one, and may even
    // name another slot's texture here: a slot that fails to load draws plain.
    std::fill(std::begin(textureIds), std::end(textureIds), 0u);
    const char* whyNot[textureCount] = {};
    bool anyLoaded = false;
    for (int slot = 0; slot < textureCount; ++slot) {
        RgbImage* image = LoadPicture(TexturePath(textureSlots[slot].file).c_str(), whyNot[slot]);
        if (!image) continue;
        anyLoaded = true;
        glGenTextures(1, &textureIds[slot]);
        glBindTexture(GL_TEXTURE_2D, textureIds[slot]);
        UploadImage(textureSlots[slot], *image);
        ReleaseRgbImage(image);
    }
    if (!anyLoaded) ReportNoPictureLoaded(whyNot);
    return anyLoaded;
}

bool InitRenderState()
{
    if (!LoadTextureSet()) return false;
    SetFogState();
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse);
    glEnable(GL_LIGHT1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    return true;
}
