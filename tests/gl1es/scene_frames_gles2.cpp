// Draws every scene state through gl1es on Mesa's GLES 2 and writes the
// frames, raw RGBA one after another, to standard output. It is a program of
// its own, since in the test's process the GL 1.x names belong to Mesa's GL.
//   scene_frames_gles2 FOLDER   (FOLDER holds img/)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <unistd.h>

#include <cstdio>

#include "gl1es/gl1es.h"
#include "scene_states.h"

namespace {

struct Offscreen {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
};

bool OpenDisplay(Offscreen& offscreen)
{
    const auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return false;
    offscreen.display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (!eglInitialize(offscreen.display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API)) return false;
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_ALPHA_SIZE,
                             8,
                             EGL_DEPTH_SIZE,
                             16,
                             EGL_NONE};
    EGLint found = 0;
    return eglChooseConfig(offscreen.display, wanted, &offscreen.config, 1, &found) && found == 1;
}

// Returns whether the layer's shaders went once its program was linked. Names
// come one after another, from 1, in a new context.
bool KeepsNoShader()
{
    for (GLuint name = 1; name <= 16; ++name)
        if (glIsShader(name)) {
            std::fprintf(stderr, "gl1es keeps shader %u after linking its program\n", name);
            return false;
        }
    return true;
}

// Makes a new context and surface for each state, as the GL 1.x side has.
bool MakeFreshContext(const Offscreen& offscreen)
{
    const EGLint size[] = {EGL_WIDTH, sceneFrameWidth, EGL_HEIGHT, sceneFrameHeight, EGL_NONE};
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(offscreen.display, offscreen.config, size);
    EGLContext context = eglCreateContext(offscreen.display, offscreen.config, EGL_NO_CONTEXT, version);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) return false;
    return eglMakeCurrent(offscreen.display, surface, surface, context) && Gl1esStartContext() && KeepsNoShader();
}

void DropContext(const Offscreen& offscreen)
{
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLContext context = eglGetCurrentContext();
    eglMakeCurrent(offscreen.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(offscreen.display, surface);
    eglDestroyContext(offscreen.display, context);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || chdir(argv[1]) != 0) return 2;
    Offscreen offscreen;
    if (!OpenDisplay(offscreen)) {
        std::fprintf(stderr, "no surfaceless EGL display with GLES 2\n");
        return 1;
    }
    for (const SceneState& state : AllSceneStates()) {
        if (!MakeFreshContext(offscreen)) return 1;
        const auto frame = DrawSceneState(state);
        DropContext(offscreen);
        if (std::fwrite(frame.data(), 1, frame.size(), stdout) != frame.size()) return 1;
    }
    // The display stays up: once terminated, Mesa unloads its driver with
    // blocks it keeps for good, which the sanitizer build's leak check
    // would then report with no library name to tell them by.
    return 0;
}
