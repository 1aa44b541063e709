// This file is the web backend: the page's canvases are its windows, with
// WebGL contexts on them, and the Fullscreen API is its display mode.
//
// Implemented:
// - the display: always there once the page has loaded; it stays up
// - windows: a canvas each, hidden until shown; the newest one is the page's
//   picture and carries the title as the page's
// - WebGL 1 contexts without alpha, so that the clear colour's alpha shows
//   nothing of the page; made current, deleted; the browser presents the
//   frame when the pass returns, so a swap has nothing to do
// - the cursor, shown or hidden over the picture
// - the page's CSS pixels as the screen's, at 96 dots per inch, so that the
//   picture is as large as the page says
// - one display mode of any size: fullscreen takes the screen and scales
//   the picture to it at its own proportions; with the keyboard
//   locked for Escape, so that Escape reaches the program
// Left out:
// - moving windows: the picture stands where the page puts it
// - the program's path: a page has no file of its own
#include <emscripten.h>

#include "gl1es/gl1es.h"
#include "platform/core/held.h"
#include "platform/web/web_backend.h"

web_backend::Backend web_backend::state;

using web_backend::state;

namespace {

EM_JS(void, MakeCanvas, (int id, const char* title, int width, int height),
      { kestravin.makeCanvas(id, UTF8ToString(title), width, height); });

EM_JS(void, SizeCanvas, (int id, int width, int height), { kestravin.sizeCanvas(id, width, height); });

EM_JS(void, RemoveCanvas, (int id), { kestravin.removeCanvas(id); });

EM_JS(void, ShowCanvas, (int id), { kestravin.showCanvas(id); });

EM_JS(void, FocusCanvas, (int id), { kestravin.focusCanvas(id); });

EM_JS(bool, PageHasFocus, (), { return document.hasFocus(); });

EM_JS(void, SetPageCursor, (bool visible), { kestravin.setCursor(visible); });

// Resolves once the browser has taken the screen or refused it; it refuses
// without a user's key press or click shortly before.
EM_ASYNC_JS(bool, EnterFullscreen, (), { return await kestravin.enterFullscreen(); });

EM_JS(void, LeaveFullscreen, (), { kestravin.leaveFullscreen(); });

}  // namespace

namespace native {

void TraceCall(const char*, const std::string&) {}

bool CallFails(const char*) { return false; }

std::string ProgramPath() { return {}; }

bool StartDisplay()
{
    if (!state.listening) web_backend::WatchPageEvents();
    state.listening = true;
    return true;
}

bool DisplayEndsWithLastWindow() { return false; }

void StopDisplay() {}

Window* CreateWindow(const WindowRequest& request)
{
    auto window = std::make_unique<Window>();
    window->id = state.nextWindowId++;
    window->selector = "#kestravin-window-" + std::to_string(window->id);
    window->width = request.width;
    window->height = request.height;
    MakeCanvas(window->id, request.title, request.width, request.height);
    state.windows.push_back(std::move(window));
    return state.windows.back().get();
}

void DestroyWindow(Window* window)
{
    RemoveCanvas(window->id);
    held::Drop(state.windows, window);
}

// A window system tells a window shown its size.
void ShowWindow(Window* window)
{
    ShowCanvas(window->id);
    web_backend::QueueEvent(WM_SIZE, SIZE_RESTORED,
                            MAKELPARAM(static_cast<WORD>(window->width), static_cast<WORD>(window->height)));
}

void RaiseWindow(Window*) {}

void PlaceWindow(Window* window, int, int, int width, int height)
{
    window->width = width;
    window->height = height;
    SizeCanvas(window->id, width, height);
}

void ClientSize(Window* window, int* width, int* height)
{
    *width = window->width;
    *height = window->height;
}

UINT ScreenDpi() { return USER_DEFAULT_SCREEN_DPI; }

UINT WindowDpi(Window*) { return USER_DEFAULT_SCREEN_DPI; }

// A page scrolls: a canvas of any size fits.
RECT WorkArea() { return RECT{0, 0, 0, 0}; }

// As a window system does, it reports the focus it gives, where the page has it.
void FocusWindow(Window* window)
{
    FocusCanvas(window->id);
    if (PageHasFocus()) web_backend::QueueActivation(WA_ACTIVE);
}

bool SetPixelFormat(Window*, const PIXELFORMATDESCRIPTOR&) { return true; }

void SetCursorVisible(bool visible) { SetPageCursor(visible); }

Context* CreateContext(Window* window)
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = true;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle =
        emscripten_webgl_create_context(window->selector.c_str(), &attributes);
    if (handle <= 0) return nullptr;
    state.contexts.push_back(std::make_unique<Context>(Context{handle, false}));
    return state.contexts.back().get();
}

// The scene's GL 1.x starts afresh in each new context, as a GL 1.x
// context's own state would; a context whose driver refuses the layer's
// shaders cannot be made current, so that the program reports it.
bool MakeCurrent(Window*, Context* context)
{
    if (emscripten_webgl_make_context_current(context ? context->handle : 0) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    if (context && !context->started && !Gl1esStartContext()) return false;
    if (context) context->started = true;
    return true;
}

void DeleteContext(Context* context)
{
    emscripten_webgl_destroy_context(context->handle);
    held::Drop(state.contexts, context);
}

void Swap(Window*) {}

std::vector<Mode> ScreenModes() { return {Mode{0, 0, 0, true}}; }

bool SetDisplayMode(const Mode&) { return EnterFullscreen(); }

void RestoreDisplayMode() { LeaveFullscreen(); }

}  // namespace native
