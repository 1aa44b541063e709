// This file is the web backend: the page's canvases are its windows, with
// WebGL contexts on them, and the Fullscreen API is its display mode.
//
// Implemented:
// - the display: always there once the page has loaded; it stays up
// - windows: a canvas each, hidden until shown; the newest one is the page's
//   picture and carries the title as the page's
// - WebGL 1 contexts without alpha, so that the clear colour's alpha shows
//   nothing of the page; made current, deleted; the browser presents the
//   frame when the pass returns, so a swap has nothing to do; a lost one is
//   kept from being dropped, and once the browser gives it back the window
//   hears of it (WM_GLCONTEXTRESTORED) to make its context anew
// - the cursor, shown or hidden over the picture
// - the screen's density as the device pixel ratio times 96 dots per inch;
//   a change of ratio (zoom, another monitor) reported as WM_DPICHANGED
// - sizes as a window manager keeps them: the page gives each canvas the
//   size asked for, in CSS pixels, or the largest of its shape that fits in
//   view, and follows a resize of the page (WM_SIZE); the backing store has
//   the device pixels of that size, so the picture is drawn at them
// - one display mode of any size: fullscreen takes the screen, where a
//   covering window takes as much of it as its shape allows; where the
//   browser has Keyboard Lock, Escape is locked so that it reaches the
//   program, and elsewhere the page says once how to end it
// Left out:
// - moving windows: the picture stands where the page puts it
// - the program's path: a page has no file of its own
#include <emscripten.h>

#include <cmath>
#include <cstdio>

#include "gl1es/gl1es.h"
#include "platform/core/held.h"
#include "platform/web/web_backend.h"

web_backend::Backend web_backend::state;

using web_backend::state;

namespace {

// The sizes are in CSS pixels; a covering canvas takes only its shape from them.
EM_JS(void, MakeCanvas, (int id, const char* title, int width, int height, bool covers),
      { kestravin.makeCanvas(id, UTF8ToString(title), width, height, covers); });

EM_JS(void, SizeCanvas, (int id, int width, int height), { kestravin.sizeCanvas(id, width, height); });

// Returns the width in the high 16 bits and the height in the low ones.
EM_JS(int, BackingStoreSize, (int id), { return kestravin.backingStoreSize(id); });

EM_JS(void, RemoveCanvas, (int id), { kestravin.removeCanvas(id); });

EM_JS(void, ShowCanvas, (int id), { kestravin.showCanvas(id); });

EM_JS(void, FocusCanvas, (int id), { kestravin.focusCanvas(id); });

EM_JS(bool, PageHasFocus, (), { return document.hasFocus(); });

EM_JS(void, SetPageCursor, (bool visible), { kestravin.setCursor(visible); });

// Resolves once the browser has taken the screen or refused it; it refuses
// without a user's key press or click shortly before.
EM_ASYNC_JS(bool, EnterFullscreen, (), { return await kestravin.enterFullscreen(); });

EM_JS(void, LeaveFullscreen, (), { kestravin.leaveFullscreen(); });

UINT CurrentDpi()
{
    return static_cast<UINT>(std::lround(emscripten_get_device_pixel_ratio() * USER_DEFAULT_SCREEN_DPI));
}

// Rounds up, so that a length the program scaled down to whole pixels
// comes back whole.
int InCssPixels(int devicePixels, UINT dpi)
{
    return static_cast<int>((static_cast<long long>(devicePixels) * USER_DEFAULT_SCREEN_DPI + dpi - 1) / dpi);
}

// The browser may give a lost context back only when its loss was prevented.
EM_BOOL PreventLoss(int, const void*, void*) { return EM_TRUE; }

EM_BOOL ReportRestoredContext(int, const void*, void* window)
{
    web_backend::QueueEventFor(static_cast<native::Window*>(window), WM_GLCONTEXTRESTORED, 0, 0);
    return EM_FALSE;
}

void ReadBackingStore(native::Window* window)
{
    const int size = BackingStoreSize(window->id);
    window->width = size >> 16;
    window->height = size & 0xFFFF;
}

}  // namespace

namespace native {

bool WatchesCalls() { return false; }

void TraceCall(const char*, const std::string&) {}

bool CallFails(const char*) { return false; }

bool ProgramPath(std::string*) { return false; }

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
    std::snprintf(window->selector, sizeof window->selector, "#kestravin-window-%d", window->id);
    window->dpi = CurrentDpi();
    const UINT requestDpi = ScreenDpi();
    MakeCanvas(window->id, request.title, InCssPixels(request.width, requestDpi),
               InCssPixels(request.height, requestDpi), request.coversScreen);
    ReadBackingStore(window.get());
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
    web_backend::QueueEventFor(window, WM_SIZE, SIZE_RESTORED,
                               MAKELPARAM(static_cast<WORD>(window->width), static_cast<WORD>(window->height)));
}

void RaiseWindow(Window*) {}

void PlaceWindow(Window* window, int, int, int width, int height)
{
    SizeCanvas(window->id, InCssPixels(width, window->dpi), InCssPixels(height, window->dpi));
    ReadBackingStore(window);
}

void ClientSize(Window* window, int* width, int* height)
{
    *width = window->width;
    *height = window->height;
}

UINT ScreenDpi()
{
    if (state.screenDpi == 0) state.screenDpi = CurrentDpi();
    return state.screenDpi;
}

UINT WindowDpi(Window* window) { return window->dpi; }

// The page keeps each canvas in view itself and follows a resize; a limit
// here would keep a window made in a small page small once the page grows.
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
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = emscripten_webgl_create_context(window->selector, &attributes);
    if (handle <= 0) return nullptr;
    // Deleting a context drops what is watched on its canvas, so each new one watches again.
    emscripten_set_webglcontextlost_callback(window->selector, window, EM_TRUE, PreventLoss);
    emscripten_set_webglcontextrestored_callback(window->selector, window, EM_TRUE, ReportRestoredContext);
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

bool SetDisplayMode(const Mode&)
{
    state.fullscreenAsked = EnterFullscreen();
    return state.fullscreenAsked;
}

void RestoreDisplayMode()
{
    state.fullscreenAsked = false;
    LeaveFullscreen();
}

}  // namespace native

void web_backend::FollowPageLayout()
{
    for (const auto& window : state.windows) {
        const int width = window->width, height = window->height;
        ReadBackingStore(window.get());
        if (window->width != width || window->height != height)
            QueueEventFor(window.get(), WM_SIZE, SIZE_RESTORED,
                          MAKELPARAM(static_cast<WORD>(window->width), static_cast<WORD>(window->height)));
        const UINT dpi = CurrentDpi();
        if (dpi == window->dpi) continue;
        window->dpi = dpi;
        QueueEventFor(window.get(), WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)), 0);
    }
}
