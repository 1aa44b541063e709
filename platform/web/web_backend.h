// What the web backend's files share: its records and its one state. The
// page (page/) holds the elements, the boxes and the ending; the backend
// reaches them through the functions of its `kestravin` object.
#pragma once

#include <emscripten/html5.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/native.h"

namespace native {

struct Window {
    int id;
    std::string selector;  // "#kestravin-window-ID"
    int width, height;
};
// A canvas of the page, made for the window and removed with it, so that
// every window gets a fresh WebGL context.

struct Context {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle;
    bool started;  // made current once: the GL 1.x layer set up in it
};

}  // namespace native

namespace web_backend {

struct Event {
    native::Message message;
    WPARAM character;
};
// A native event with the character its key press typed.

struct Backend {
    std::vector<std::unique_ptr<native::Window>> windows;
    std::vector<std::unique_ptr<native::Context>> contexts;
    int nextWindowId = 1;
    std::deque<Event> events;
    WPARAM lastCharacter = 0;  // typed by the key press NextMessage gave last
    bool boxOpen = false;      // keys are the box's meanwhile
    bool listening = false;    // the page's events are watched
    bool pressedAsSystemKey[256] = {};
    bool altCombined = false;  // another key was pressed since Alt went down
};

extern Backend state;

void WatchPageEvents();
// Once, when the display first starts: keys, focus and the page's
// visibility become events.

void QueueEvent(UINT code, WPARAM wParam, LPARAM lParam, WPARAM character = 0);
// For the newest window; keys are addressed by the core.

void QueueActivation(WORD activeState);
// On the page's focus and blur, and when the program gives a window the
// focus while the page has it: WM_ACTIVATE for the newest window, minimised
// while the page is hidden.

WPARAM VirtualKeyFor(const EmscriptenKeyboardEvent& event);
// 0 when the key has no virtual-key code.

}  // namespace web_backend
