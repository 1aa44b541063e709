// This header declares the key table and the viewer state that the shell and
// the scene share. Every variable is declared here once, with its initial
// value, so that tests can put the whole program back to its starting state.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "platform/platform.h"
#include "state/program.h"

constexpr int keyCount = 256;
extern bool keyDown[keyCount];

constexpr std::int32_t displayWidth = 1024;
constexpr std::int32_t displayHeight = 768;
constexpr std::int32_t displayBits = 16;
constexpr const char* windowTitle = "Kestravin " KESTRAVIN_VERSION;

constexpr int textureCount = 6;
extern GLuint textureIds[textureCount];

constexpr int fogModeCount = 3;
extern const GLint fogModes[fogModeCount];
extern const GLfloat fogColor[4];
extern const GLfloat lightDiffuse[4];

// The list gives each variable's type, name and initial value.
#define VIEWER_STATE(X)                   \
    X(bool, windowActive, true)           \
    X(bool, fullscreen, true)             \
    X(HWND, windowHandle, nullptr)        \
    X(HDC, deviceContext, nullptr)        \
    X(HGLRC, renderContext, nullptr)      \
    X(HINSTANCE, moduleInstance, nullptr) \
    X(float, cameraPitch, 0.0f)           \
    X(float, cameraYaw, 0.0f)             \
    X(float, cameraZ, -4.0f)              \
    X(float, spinAngle, 0.0f)             \
    X(bool, lightingOn, false)            \
    X(bool, blendingOn, false)            \
    X(bool, lightingLatch, false)         \
    X(bool, blendingLatch, false)         \
    X(bool, fogLatch, false)              \
    X(std::uint32_t, fogModeIndex, 0u)

#define DECLARE_VIEWER_VARIABLE(type, name, initial) extern type name;
VIEWER_STATE(DECLARE_VIEWER_VARIABLE)
#undef DECLARE_VIEWER_VARIABLE

// Called before each test; puts back the values the program starts with: the
// key table clear, no handles, no textures, the starting camera and switches.
void ResetViewerState();
