// This header holds what the web backend's files share: its records and its
// one state. The page (page/) holds the elements, the boxes and the ending;
// the backend reaches them through the functions of its `kestravin` object.
#pragma once

#include <emscripten/html5.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/native.h"

namespace native {

// A window is a canvas of the page, made for the window and removed with it,
// so that every window gets a fresh WebGL context.
struct Window {
    int id;
    // The selector reads "#kestravin-window-ID".
    char selector[32];
    // The page sizes the canvas (kestravin-page.js); these hold its backing
    // store's size in device pixels as the backend last read it.
    int width, height;
    // The dots per inch last reported for it.
    UINT dpi;
};

struct Context {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle;
    // A context made current once has the GL 1.x layer set up in it.
    bool started;
};

}  // namespace native

namespace web_backend {

// An event is a native one with the character its key press typed.
struct Event {
    native::Message message;
    WPARAM character;
};

struct Backend {
    std::vector<std::unique_ptr<native::Window>> windows;
    std::vector<std::unique_ptr<native::Context>> contexts;
    int nextWindowId = 1;
    // The events wait here, oldest first; the queue stays short.
    std::vector<Event> events;
    // The key press NextMessage gave last typed this character.
    WPARAM lastCharacter = 0;
    // While a box is open, the keys are the box's.
    bool boxOpen = false;
    // This holds once the page's events are watched.
    bool listening = false;
    bool pressedAsSystemKey[256] = {};
    // This holds when another key was pressed since Alt went down.
    bool altCombined = false;
    // ScreenDpi answered this first; the program's sizes for new windows are at it.
    UINT screenDpi = 0;
    // NextMessage has found the queue empty this many times, each before an
    // idle pass.
    int idlePasses = 0;
    // A touch control's key was pressed before the idle pass of this number,
    // by key; its release waits for that pass while releaseWaits holds.
    int controlPressedAt[256] = {};
    bool releaseWaits[256] = {};
    // This holds while fullscreen is the program's display mode.
    bool fullscreenAsked = false;
    // The browser left fullscreen while a box was open; the switch waits for
    // the box.
    bool switchAfterBox = false;
};

extern Backend state;

// Called once, when the display first starts; keys, focus and the page's
// visibility become events from then on.
void WatchPageEvents();

// Queues an event for the newest window; the core addresses keys.
void QueueEvent(UINT code, WPARAM wParam, LPARAM lParam, WPARAM character = 0);

// Queues an event for that window.
void QueueEventFor(native::Window* window, UINT code, WPARAM wParam, LPARAM lParam, WPARAM character = 0);

// Called whenever no event is waiting: a canvas the page has sized anew
// since reports its size (WM_SIZE), and one whose device pixel ratio changed
// its dots per inch (WM_DPICHANGED), as a window system reports them.
void FollowPageLayout();

// Presses or releases a key for the user, as a keyboard would, typing a
// letter key's lower-case letter; a release waits until an idle pass has seen
// the key down, so that no tap is lost. Keys are the box's while one is open.
// A press without a window goes to the focus window.
void PressKey(WPARAM key, bool pressed, native::Window* window = nullptr);

// Called once the browser has left fullscreen by itself, with no box open:
// presses F1 for the user, so that the program switches to windowed as the
// user would.
void SwitchToWindowed();

// Called on the page's focus and blur, and when the program gives a window
// the focus while the page has it; queues WM_ACTIVATE for the newest window,
// minimised while the page is hidden.
void QueueActivation(WORD activeState);

// Returns the key's virtual-key code, or 0 when it has none.
WPARAM VirtualKeyFor(const EmscriptenKeyboardEvent& event);

}  // namespace web_backend
