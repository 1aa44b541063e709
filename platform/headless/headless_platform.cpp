// The headless platform: window, device and rendering contexts are records in
// memory, the framebuffer is an OSMesa buffer, and the queue, the message-box
// answers and every failure are scripted by the test.
#include "platform/headless/headless.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>

struct HINSTANCE__ {
    int unused;
};
struct HICON__ {
    int unused;
};
struct HCURSOR__ {
    int unused;
};
struct HWND__ {
    std::string className;
    int width;
    int height;
    bool alive;
    std::vector<unsigned char> framebuffer;  // RGBA, what OSMesa draws into
};
struct HDC__ {
    HWND window;
    bool released;
    BYTE depthBits;
};
struct HGLRC__ {
    OSMesaContext context;
};

namespace {

constexpr int defaultIdlePassLimit = 100000;
constexpr int runawayExitCode = 99;

HINSTANCE__ programModule;
HICON__ logoIcon;
HCURSOR__ arrowCursor;

struct QueuedMessage {
    MSG message;
    bool forWindow;
};

struct Platform {
    std::map<std::string, WNDCLASSA> classes;
    std::vector<std::unique_ptr<HWND__>> windows;
    std::vector<std::unique_ptr<HDC__>> deviceContexts;
    std::vector<std::unique_ptr<HGLRC__>> renderContexts;
    HGLRC current = nullptr;
    HWND focus = nullptr;
    std::deque<QueuedMessage> queue;
    std::deque<int> answers;
    std::map<std::string, int> failures;
    std::function<void(int)> queueEmptyHook;
    int idlePassLimit = defaultIdlePassLimit;
    int idlePasses = 0;
    int lastHookedPass = -1;
    int swaps = 0;
    int cursorCount = 0;
    bool displayModeChanged = false;
    std::string moduleFileName;
    std::vector<std::string> log;
    std::vector<headless::MessageBoxRecord> boxes;
};

Platform& State()
{
    static Platform platform;
    return platform;
}

void Log(const std::string& entry) { State().log.push_back(entry); }

// Consumes one scripted failure of the function, logging the call either way.
bool CallFails(const char* function, const std::string& detail = {})
{
    auto& failures = State().failures;
    auto it = failures.find(function);
    bool fails = it != failures.end() && it->second > 0;
    if (fails) --it->second;
    std::string entry = function;
    if (!detail.empty()) entry += " " + detail;
    if (fails) entry += " (failed)";
    Log(entry);
    return fails;
}

HWND LiveWindow()
{
    for (auto& window : State().windows)
        if (window->alive) return window.get();
    return nullptr;
}

bool IsLive(HWND window) { return window != nullptr && window->alive; }

void Enqueue(UINT message, WPARAM wParam, LPARAM lParam, bool forWindow, bool atFront = false)
{
    QueuedMessage queued{MSG{nullptr, message, wParam, lParam, 0, {0, 0}}, forWindow};
    if (atFront)
        State().queue.push_front(queued);
    else
        State().queue.push_back(queued);
}

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// The character a key types without Shift, or 0.
WPARAM CharacterOfKey(WPARAM key)
{
    if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
    if (key >= '0' && key <= '9') return key;
    switch (key) {
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_SPACE:
    case VK_BACK:
    case VK_TAB:
        return key;
    default:
        return 0;
    }
}

}  // namespace

namespace headless {

void Reset()
{
    Platform& platform = State();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    for (auto& renderContext : platform.renderContexts)
        if (renderContext->context) OSMesaDestroyContext(renderContext->context);
    platform = Platform{};
}

void QueueMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    Enqueue(message, wParam, lParam, true);
}

void QueueKeyDown(WPARAM key) { QueueMessage(WM_KEYDOWN, key, 1); }

void QueueKeyUp(WPARAM key) { QueueMessage(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u)); }

void QueueMessageBoxAnswer(int answer) { State().answers.push_back(answer); }

void FailCall(const std::string& function, int times) { State().failures[function] += times; }

void OnQueueEmpty(std::function<void(int)> hook) { State().queueEmptyHook = std::move(hook); }

void SetIdlePassLimit(int passes) { State().idlePassLimit = passes; }

void SetModuleFileName(const std::string& path) { State().moduleFileName = path; }

const std::vector<std::string>& CallLog() { return State().log; }

std::vector<std::string> CalledFunctions()
{
    std::vector<std::string> names;
    for (const auto& entry : State().log) names.push_back(entry.substr(0, entry.find(' ')));
    return names;
}

const std::vector<MessageBoxRecord>& MessageBoxes() { return State().boxes; }

int SwapCount() { return State().swaps; }
int IdlePassCount() { return State().idlePasses; }
bool DisplayModeChanged() { return State().displayModeChanged; }
int CursorShowCount() { return State().cursorCount; }
bool WindowExists() { return LiveWindow() != nullptr; }
bool ContextCurrent() { return State().current != nullptr; }

}  // namespace headless

HINSTANCE GetModuleHandleA(LPCSTR)
{
    Log("GetModuleHandleA");
    return &programModule;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    Log("GetModuleFileNameA");
    const std::string& name = State().moduleFileName;
    if (module || name.empty() || size == 0) return 0;
    const std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
    name.copy(fileName, copied);
    fileName[copied] = '\0';
    return name.size() < size ? static_cast<DWORD>(copied) : size;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    Platform& platform = State();
    std::string name = windowClass->lpszClassName;
    if (CallFails("RegisterClassA", name) || platform.classes.count(name)) return 0;
    platform.classes[name] = *windowClass;
    return 1;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    Platform& platform = State();
    std::string name = className;
    if (CallFails("UnregisterClassA", name)) return FALSE;
    return platform.classes.erase(name) ? TRUE : FALSE;
}

HICON LoadIconA(HINSTANCE, LPCSTR)
{
    Log("LoadIconA");
    return &logoIcon;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR)
{
    Log("LoadCursorA");
    return &arrowCursor;
}

int ShowCursor(BOOL show)
{
    Log(show ? "ShowCursor TRUE" : "ShowCursor FALSE");
    return State().cursorCount += show ? 1 : -1;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    if (mode == nullptr) {
        Log("ChangeDisplaySettingsA restore");
        State().displayModeChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    std::string detail = std::to_string(mode->dmPelsWidth) + "x" +
                         std::to_string(mode->dmPelsHeight) + "x" +
                         std::to_string(mode->dmBitsPerPel) + " fields=" + Hex(mode->dmFields) +
                         " size=" + std::to_string(mode->dmSize) + " flags=" + Hex(flags);
    if (CallFails("ChangeDisplaySettingsA", detail)) return DISP_CHANGE_BADMODE;
    State().displayModeChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

BOOL AdjustWindowRectEx(RECT*, DWORD, BOOL, DWORD)
{
    // No frame: the window is its client area.
    Log("AdjustWindowRectEx");
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND, HMENU, HINSTANCE, void*)
{
    Platform& platform = State();
    std::string detail = std::string(windowName) + " ex=" + Hex(exStyle) + " style=" + Hex(style) +
                         " at " + std::to_string(x) + "," + std::to_string(y) + " " +
                         std::to_string(width) + "x" + std::to_string(height);
    if (CallFails("CreateWindowExA", detail) || !platform.classes.count(className) ||
        width <= 0 || height <= 0)
        return nullptr;
    auto window = std::make_unique<HWND__>();
    window->className = className;
    window->width = width;
    window->height = height;
    window->alive = true;
    window->framebuffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    platform.windows.push_back(std::move(window));
    return platform.windows.back().get();
}

BOOL DestroyWindow(HWND window)
{
    if (CallFails("DestroyWindow") || !IsLive(window)) return FALSE;
    // The framebuffer stays until Reset: a context left current on it must
    // not draw into freed memory.
    window->alive = false;
    if (State().focus == window) State().focus = nullptr;
    return TRUE;
}

BOOL ShowWindow(HWND, int command)
{
    Log("ShowWindow " + std::to_string(command));
    return FALSE;
}

BOOL SetForegroundWindow(HWND window)
{
    Log("SetForegroundWindow");
    return IsLive(window);
}

HWND SetFocus(HWND window)
{
    Log("SetFocus");
    HWND previous = State().focus;
    if (IsLive(window)) State().focus = window;
    return previous;
}

HWND GetFocus()
{
    Log("GetFocus");
    return IsLive(State().focus) ? State().focus : nullptr;
}

LRESULT DefWindowProcA(HWND, UINT message, WPARAM wParam, LPARAM)
{
    Log("DefWindowProcA " + Hex(message) + " " + Hex(static_cast<DWORD>(wParam)));
    return 0;
}

BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags)
{
    Platform& platform = State();
    if (platform.queue.empty() && platform.queueEmptyHook &&
        platform.lastHookedPass != platform.idlePasses) {
        platform.lastHookedPass = platform.idlePasses;
        platform.queueEmptyHook(platform.idlePasses);
    }
    if (platform.queue.empty() && platform.idlePasses >= platform.idlePassLimit)
        Enqueue(WM_QUIT, runawayExitCode, 0, false);
    if (platform.queue.empty()) {
        ++platform.idlePasses;
        return FALSE;
    }
    QueuedMessage next = platform.queue.front();
    if (removeFlags & PM_REMOVE) platform.queue.pop_front();
    *message = next.message;
    if (next.forWindow) message->hwnd = LiveWindow();
    return TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (message->message != WM_KEYDOWN) return FALSE;
    WPARAM character = CharacterOfKey(message->wParam);
    if (character == 0) return FALSE;
    Enqueue(WM_CHAR, character, message->lParam, true, true);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!IsLive(message->hwnd)) return 0;
    const WNDCLASSA& windowClass = State().classes.at(message->hwnd->className);
    return windowClass.lpfnWndProc(message->hwnd, message->message, message->wParam,
                                   message->lParam);
}

void PostQuitMessage(int exitCode)
{
    Log("PostQuitMessage " + std::to_string(exitCode));
    Enqueue(WM_QUIT, static_cast<WPARAM>(exitCode), 0, false);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    Platform& platform = State();
    int answer = (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    if (!platform.answers.empty()) {
        answer = platform.answers.front();
        platform.answers.pop_front();
    }
    Log(std::string("MessageBoxA ") + caption + ": " + text);
    platform.boxes.push_back({owner != nullptr, text, caption, type, answer});
    return answer;
}

HDC GetDC(HWND window)
{
    if (CallFails("GetDC") || !IsLive(window)) return nullptr;
    State().deviceContexts.push_back(std::make_unique<HDC__>(HDC__{window, false, 0}));
    return State().deviceContexts.back().get();
}

int ReleaseDC(HWND window, HDC deviceContext)
{
    if (CallFails("ReleaseDC") || deviceContext == nullptr || deviceContext->window != window ||
        deviceContext->released)
        return 0;
    deviceContext->released = true;
    return 1;
}

int ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR* request)
{
    std::string detail = "flags=" + Hex(request->dwFlags) +
                         " colour=" + std::to_string(request->cColorBits) +
                         " depth=" + std::to_string(request->cDepthBits) +
                         " size=" + std::to_string(request->nSize);
    if (CallFails("ChoosePixelFormat", detail)) return 0;
    return (request->dwFlags & PFD_SUPPORT_OPENGL) && request->iPixelType == PFD_TYPE_RGBA ? 1 : 0;
}

BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request)
{
    if (CallFails("SetPixelFormat", std::to_string(format)) || deviceContext == nullptr ||
        format != 1)
        return FALSE;
    deviceContext->depthBits = request->cDepthBits;
    return TRUE;
}

BOOL SwapBuffers(HDC deviceContext)
{
    if (deviceContext == nullptr) return FALSE;
    glFinish();
    ++State().swaps;
    return TRUE;
}

HGLRC wglCreateContext(HDC deviceContext)
{
    if (CallFails("wglCreateContext") || deviceContext == nullptr || deviceContext->depthBits == 0)
        return nullptr;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, deviceContext->depthBits, 0, 0, nullptr);
    if (context == nullptr) return nullptr;
    State().renderContexts.push_back(std::make_unique<HGLRC__>(HGLRC__{context}));
    return State().renderContexts.back().get();
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext)
{
    Platform& platform = State();
    if (renderContext == nullptr) {
        if (CallFails("wglMakeCurrent", "none")) return FALSE;
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        platform.current = nullptr;
        return TRUE;
    }
    if (CallFails("wglMakeCurrent") || deviceContext == nullptr || !IsLive(deviceContext->window) ||
        renderContext->context == nullptr)
        return FALSE;
    HWND window = deviceContext->window;
    if (!OSMesaMakeCurrent(renderContext->context, window->framebuffer.data(), GL_UNSIGNED_BYTE,
                           window->width, window->height))
        return FALSE;
    platform.current = renderContext;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC renderContext)
{
    Platform& platform = State();
    if (CallFails("wglDeleteContext") || renderContext == nullptr || renderContext->context == nullptr)
        return FALSE;
    if (platform.current == renderContext) {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        platform.current = nullptr;
    }
    OSMesaDestroyContext(renderContext->context);
    renderContext->context = nullptr;
    return TRUE;
}
