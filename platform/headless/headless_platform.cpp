// This file is the headless backend. Its windows are records in memory with
// an OSMesa framebuffer each, and the test scripts the events, the box
// answers and every failure.
//
// Implemented:
// - every native operation, each noted in the call log with the Win32 call
//   that made it, and failing when the test says so
// - real GL contexts (OSMesa) with the depth buffer the pixel format asks for
// - scripted events, the characters key presses type, box presses (a button,
//   Enter, Escape, closing) and screen modes
// Left out:
// - keyboard layouts and modifiers: a key press types what the test says, or
//   its lower-case letter, digit or space
#include <GL/osmesa.h>

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/core/held.h"
#include "platform/core/native.h"
#include "platform/display_restore.h"
#include "platform/headless/headless.h"

struct native::Window {
    int x, y;
    int width;
    int height;
    UINT dpi;
    bool coversScreen;
    // Stays 0 until SetPixelFormat stores the requested depth; CreateContext reads it, so a format
    // set after the context is made has no effect on that context.
    BYTE depthBits;
    // OSMesa draws into this RGBA framebuffer.
    std::vector<unsigned char> framebuffer;
};

struct native::Context {
    OSMesaContext context;
};

namespace {

// Bounds the empty polls of the queue, so that a message loop that never ends by itself still
// stops; SetIdlePassLimit overrides it.
constexpr int defaultIdlePassLimit = 100000;
constexpr int runawayExitCode = 99;

struct QueuedEvent {
    native::Message message;
    // When set, NextMessage fills in the window as the event is taken, not as it is queued, so
    // events can be scripted before a window exists.
    bool forWindow;
    // A scripted key press types this character.
    WPARAM character = 0;
};

struct ScriptedPress {
    // The button counts when no key or closing is scripted.
    int button;
    headless::BoxPress press;
};

struct Backend {
    // The records are held by pointer so that the raw pointers handed out stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<native::Window>> windows;
    std::vector<std::unique_ptr<native::Context>> contexts;
    // MakeCurrent sets or clears this together with currentWindow; PlaceWindow relies on the pair
    // and uses this one without a null check of its own.
    native::Context* current = nullptr;
    native::Window* currentWindow = nullptr;
    std::deque<QueuedEvent> queue;
    std::deque<ScriptedPress> presses;
    std::vector<headless::ScreenMode> screenModes = {{1024, 768}, {800, 600}, {640, 480}};
    UINT screenDpi = USER_DEFAULT_SCREEN_DPI;
    RECT workArea = {0, 0, 3840, 2160};
    // Maps a function's name to the number of its coming calls that are still to fail.
    std::map<std::string, int> failures;
    std::function<void(int)> queueEmptyHook;
    int idlePassLimit = defaultIdlePassLimit;
    int idlePasses = 0;
    // Starts at -1, which no pass count equals, so that the hook also runs on pass 0.
    int lastHookedPass = -1;
    int swaps = 0;
    // The event taken last typed this character, as scripted.
    WPARAM typed = 0;
    bool displayEndsWithLastWindow = false;
    bool displayUp = false;
    int displayStarts = 0;
    bool cursorVisible = true;
    bool displayModeChanged = false;
    std::string moduleFileName;
    std::vector<std::string> log;
    std::vector<headless::MessageBoxRecord> boxes;
};

Backend& State()
{
    static Backend backend;
    return backend;
}

native::Window* NewestWindow() { return State().windows.empty() ? nullptr : State().windows.back().get(); }

void Enqueue(UINT message, WPARAM wParam, LPARAM lParam, bool forWindow)
{
    State().queue.push_back({native::Message{nullptr, message, wParam, lParam, 0}, forWindow});
}

// Finds the button that Enter or Escape stands for in this box. The first button with the matching
// default wins, and a box without one counts as closed.
int PressedButton(const native::Box& box, const ScriptedPress& scripted)
{
    if (scripted.press == headless::BoxPress::closed) return native::boxClosed;
    for (int i = 0; i < box.buttonCount; ++i) {
        const native::BoxButton& button = box.buttons[i];
        if (scripted.press == headless::BoxPress::enter ? button.enterDefault : button.escapeDefault)
            return button.id;
    }
    return native::boxClosed;
}

}  // namespace

namespace headless {

void Reset()
{
    Backend& backend = State();
    // OSMesa must let go of the current window's framebuffer before the assignment below frees it.
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    // A context record holds a bare OSMesa handle and has no destructor, so the handles are
    // destroyed here, while the records still list them.
    for (auto& context : backend.contexts) OSMesaDestroyContext(context->context);
    backend = Backend{};
    platform_core::Forget();
}

void QueueMessage(UINT message, WPARAM wParam, LPARAM lParam) { Enqueue(message, wParam, lParam, true); }

void QueueKeyDown(WPARAM key) { QueueMessage(WM_KEYDOWN, key, 1); }

// The low word is a repeat count of 1 and the flags give 0xC000, so lParam's low 32 bits are
// 0xC0000001: a key that was down and is now released.
void QueueKeyUp(WPARAM key) { QueueMessage(WM_KEYUP, key, MAKELPARAM(1, KF_REPEAT | KF_UP)); }

// Applies to the event queued last, so it must directly follow the QueueKeyDown it belongs to; the
// queue must not be empty.
void QueueCharacter(WPARAM character) { State().queue.back().character = character; }

void QueueUnaddressed(UINT message, WPARAM wParam, LPARAM lParam) { Enqueue(message, wParam, lParam, false); }

// The press given here is only a filler: ShowBox looks at it only when the button is 0.
void QueueMessageBoxAnswer(int button) { State().presses.push_back({button, BoxPress::enter}); }

void QueueBoxPress(BoxPress press) { State().presses.push_back({0, press}); }

void SetScreenModes(const std::vector<ScreenMode>& modes) { State().screenModes = modes; }

void SetScreenDpi(UINT dpi) { State().screenDpi = dpi; }

void SetWorkArea(const RECT& area) { State().workArea = area; }

void QueueDpiChange(UINT dpi)
{
    // Needs an existing window. Its density changes at once, before the message is taken, so
    // WindowDpi already gives the new value when the program handles it. For 144, both words of
    // wParam hold 144.
    NewestWindow()->dpi = dpi;
    QueueMessage(WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)));
}

void EndDisplayWithLastWindow() { State().displayEndsWithLastWindow = true; }

void FailCall(const std::string& function, int times)
{
    // A name the core does not know as able to fail is refused at once; otherwise a misspelt one
    // would sit in the map and never take effect.
    if (!platform_core::CanFail(function)) throw std::invalid_argument(function + " cannot fail");
    // Counts add up: calls with 1 and then 2 for the same function make its next three calls fail.
    State().failures[function] += times;
}

void OnQueueEmpty(std::function<void(int)> hook) { State().queueEmptyHook = std::move(hook); }

void SetIdlePassLimit(int passes) { State().idlePassLimit = passes; }

void SetModuleFileName(const std::string& path) { State().moduleFileName = path; }

const std::vector<std::string>& CallLog() { return State().log; }

std::vector<std::string> CalledFunctions()
{
    std::vector<std::string> names;
    // Keeps the text before the first space, so "Name detail (failed)" gives "Name"; an entry
    // without a space is kept whole.
    for (const auto& entry : State().log) names.push_back(entry.substr(0, entry.find(' ')));
    return names;
}

const std::vector<MessageBoxRecord>& MessageBoxes() { return State().boxes; }

int SwapCount() { return State().swaps; }
int IdlePassCount() { return State().idlePasses; }
bool DisplayModeChanged() { return State().displayModeChanged; }
bool CursorVisible() { return State().cursorVisible; }
bool DisplayUp() { return State().displayUp; }
int DisplayStarts() { return State().displayStarts; }
bool WindowExists() { return NewestWindow() != nullptr; }
bool WindowCoversScreen() { return NewestWindow() && NewestWindow()->coversScreen; }
RECT WindowRectangle()
{
    // Needs an existing window. The right and bottom edges are exclusive: a 640 by 480 window at
    // (100, 50) gives 100, 50, 740, 530.
    const native::Window& window = *NewestWindow();
    return RECT{window.x, window.y, window.x + window.width, window.y + window.height};
}
bool ContextCurrent() { return State().current != nullptr; }

}  // namespace headless

namespace native {

bool WatchesCalls() { return true; }

void TraceCall(const char* function, const std::string& detail)
{
    // The name comes first, with a space before any detail, because CalledFunctions cuts the entry
    // there.
    State().log.push_back(detail.empty() ? std::string(function) : std::string(function) + " " + detail);
}

// Consumes one scripted failure; the call's own trace says so.
bool CallFails(const char* function)
{
    auto& failures = State().failures;
    const auto found = failures.find(function);
    if (found == failures.end() || found->second == 0) return false;
    --found->second;
    // Marks the newest log entry, so the call must have been traced before this is asked, with no
    // other trace in between.
    State().log.back() += " (failed)";
    return true;
}

// An empty module file name stands for a path that cannot be known.
bool ProgramPath(std::string* path)
{
    *path = State().moduleFileName;
    return !path->empty();
}

// A new display shows the cursor until told otherwise.
bool StartDisplay()
{
    Backend& backend = State();
    backend.displayUp = true;
    ++backend.displayStarts;
    backend.cursorVisible = true;
    return true;
}

bool DisplayEndsWithLastWindow() { return State().displayEndsWithLastWindow; }

void StopDisplay() { State().displayUp = false; }

Window* CreateWindow(const WindowRequest& request)
{
    auto window = std::make_unique<Window>();
    window->coversScreen = request.coversScreen;
    window->dpi = State().screenDpi;
    State().windows.push_back(std::move(window));
    Window* made = State().windows.back().get();
    // Placing the window also allocates its framebuffer, which MakeCurrent later hands to OSMesa.
    PlaceWindow(made, request.x, request.y, request.width, request.height);
    return made;
}

// A context drawing into the window follows its new framebuffer.
void PlaceWindow(Window* window, int x, int y, int width, int height)
{
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    // Four bytes per pixel, all cleared: 640 by 480 takes 1,228,800 bytes. Widening before
    // multiplying keeps a large size from overflowing int.
    window->framebuffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // The assignment above may have moved the pixels, and OSMesa keeps the bare address and size
    // it was given, so it must be told again.
    if (State().currentWindow == window)
        OSMesaMakeCurrent(State().current->context, window->framebuffer.data(), GL_UNSIGNED_BYTE, width, height);
}

void ClientSize(Window* window, int* width, int* height)
{
    *width = window->width;
    *height = window->height;
}

UINT ScreenDpi() { return State().screenDpi; }

UINT WindowDpi(Window* window) { return window->dpi; }

RECT WorkArea() { return State().workArea; }

void DestroyWindow(Window* window) { held::Drop(State().windows, window); }

void ShowWindow(Window*) {}

void RaiseWindow(Window*) {}

// As a window system does, it reports the focus it gives.
void FocusWindow(Window* window)
{
    // The event names its window itself and is not marked forWindow, so NextMessage does not
    // replace that window with the newest one. It waits behind the events already queued.
    State().queue.push_back({native::Message{window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0, 0}, false});
}

bool SetPixelFormat(Window* window, const PIXELFORMATDESCRIPTOR& request)
{
    window->depthBits = request.cDepthBits;
    return true;
}

void SetCursorVisible(bool visible) { State().cursorVisible = visible; }

bool NextMessage(Message* message)
{
    Backend& backend = State();
    // The hook runs at most once per idle pass. If it queues an event on pass 0, that event is
    // delivered and the pass count stays 0; the next empty poll skips the hook, returns false and
    // moves on to pass 1.
    if (backend.queue.empty() && backend.queueEmptyHook && backend.lastHookedPass != backend.idlePasses) {
        // Noted before the call, so that a hook that itself leads to another poll is not entered
        // again for the same pass.
        backend.lastHookedPass = backend.idlePasses;
        backend.queueEmptyHook(backend.idlePasses);
    }
    // With a limit of 2, two empty polls return false and the third delivers WM_QUIT with exit
    // code 99. The hook ran first, so an event it queued on that poll puts the quit off.
    if (backend.queue.empty() && backend.idlePasses >= backend.idlePassLimit)
        Enqueue(WM_QUIT, runawayExitCode, 0, false);
    if (backend.queue.empty()) {
        ++backend.idlePasses;
        return false;
    }
    const QueuedEvent next = backend.queue.front();
    backend.queue.pop_front();
    // Overwritten with every event, also with 0, so that a scripted character never carries over
    // to a later key.
    backend.typed = next.character;
    *message = next.message;
    // With no window open this leaves null.
    if (next.forWindow) message->window = NewestWindow();
    return true;
}

WPARAM CharacterTyped(WPARAM key)
{
    // A scripted character wins whatever the key is; 0 stands for none scripted.
    if (State().typed != 0) return State().typed;
    // Letter keys carry upper-case codes: 'Q' is 81, and 81 - 65 + 97 gives 113, 'q'.
    if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
    if ((key >= '0' && key <= '9') || key == VK_SPACE) return key;
    return 0;
}

int ShowBox(const Box& box)
{
    Backend& backend = State();
    // Recorded before any answer is looked up, so a box that no press was scripted for still
    // appears in MessageBoxes.
    backend.boxes.push_back({box.owner != nullptr, box.text, box.caption, box.type});
    // An unscripted box counts as closed instead of waiting, so a test cannot hang on it.
    if (backend.presses.empty()) return boxClosed;
    const ScriptedPress scripted = backend.presses.front();
    backend.presses.pop_front();
    return scripted.button != 0 ? scripted.button : PressedButton(box, scripted);
}

Context* CreateContext(Window* window)
{
    // Asks for no stencil or accumulation buffer and shares no objects with another context.
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, window->depthBits, 0, 0, nullptr);
    if (!context) return nullptr;
    State().contexts.push_back(std::make_unique<Context>(Context{context}));
    return State().contexts.back().get();
}

bool MakeCurrent(Window* window, Context* context)
{
    if (!context) {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        State().current = nullptr;
        State().currentWindow = nullptr;
        return true;
    }
    // The records below change only after OSMesa accepts, so a refused call leaves the earlier
    // pair noted.
    if (!OSMesaMakeCurrent(context->context, window->framebuffer.data(), GL_UNSIGNED_BYTE, window->width,
                           window->height))
        return false;
    State().current = context;
    State().currentWindow = window;
    return true;
}

void DeleteContext(Context* context)
{
    // Dropping the record would not free the OSMesa context, as the record holds only its handle.
    OSMesaDestroyContext(context->context);
    held::Drop(State().contexts, context);
}

void Swap(Window*)
{
    // Makes the drawing complete in the framebuffer before the swap is counted.
    glFinish();
    ++State().swaps;
}

std::vector<Mode> ScreenModes()
{
    std::vector<Mode> modes;
    for (const headless::ScreenMode& mode : State().screenModes)
        modes.push_back({mode.width, mode.height, static_cast<int>(modes.size())});
    return modes;
}

bool SetDisplayMode(const Mode&)
{
    State().displayModeChanged = true;
    return true;
}

void RestoreDisplayMode() { State().displayModeChanged = false; }

}  // namespace native

// The headless display's modes are only noted, so no viewer leaves one.
bool RestoreDisplayLeftBehind() { return true; }
