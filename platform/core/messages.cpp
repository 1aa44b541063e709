// This file keeps the message queue, where messages the program posted come
// first, then the native events, one per PeekMessageA; and the translation,
// the dispatch and the default window procedure.
#include <algorithm>
#include <iterator>

#include "platform/core/core.h"

using platform_core::Core;
using platform_core::Hex;
using platform_core::Trace;

namespace {

// The low four bits of a system command are the system's own.
constexpr WPARAM systemCommandBits = 0xFFF0;

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax)
{
    if (window && message.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// Keys go to the focus window; a close request from outside the windowing
// system (a signal) to the focus, else to any window.
HWND Addressee(const native::Message& event)
{
    if (event.window) return platform_core::WindowOf(event.window);
    auto& core = Core();
    if (IsKeyMessage(event.message)) return core.focus;
    if (event.message != WM_CLOSE) return nullptr;
    if (core.focus) return core.focus;
    return core.windows.empty() ? nullptr : core.windows.front().get();
}

// The window that is activated has the focus; one that is deactivated loses it.
void FollowActivation(const MSG& message)
{
    auto& core = Core();
    if (message.message != WM_ACTIVATE || !message.hwnd) return;
    if (LOWORD(message.wParam) != WA_INACTIVE)
        core.focus = message.hwnd;
    else if (core.focus == message.hwnd)
        core.focus = nullptr;
}

// Events for a window that is gone, and keys with no focus window, are dropped.
bool NextEvent(MSG* message)
{
    native::Message event;
    while (Core().displayStarted && native::NextMessage(&event)) {
        const HWND window = Addressee(event);
        if (!window && event.message != WM_QUIT) continue;
        const LPARAM lParam = event.message == WM_DPICHANGED && window
                                  ? platform_core::SuggestRectangle(window, LOWORD(event.wParam))
                                  : event.lParam;
        *message = MSG{window, event.message, event.wParam, lParam, event.time, {0, 0}};
        FollowActivation(*message);
        return true;
    }
    return false;
}

MSG PostedFor(HWND window, UINT code, WPARAM wParam, LPARAM lParam, DWORD time)
{
    return MSG{window, code, wParam, lParam, time, {0, 0}};
}

// These type their own control character whatever the keyboard layout.
WPARAM CharacterOf(WPARAM key)
{
    if (key == VK_ESCAPE || key == VK_RETURN || key == VK_BACK || key == VK_TAB) return key;
    return Core().displayStarted ? native::CharacterTyped(key) : 0;
}

}  // namespace

namespace platform_core {

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return IsLiveWindow(window) ? window->procedure(window, message, wParam, lParam) : 0;
}

void DropMessagesFor(HWND window)
{
    auto& posted = Core().posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [window](const MSG& message) { return message.hwnd == window; }),
                 posted.end());
}

}  // namespace platform_core

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!message) return FALSE;
    auto& posted = Core().posted;
    auto found = std::find_if(posted.begin(), posted.end(),
                              [&](const MSG& queued) { return Matches(queued, window, filterMin, filterMax); });
    MSG fromEvents;
    // A push may move the queue, so the match is found anew after each.
    while (found == posted.end() && NextEvent(&fromEvents)) {
        posted.push_back(fromEvents);
        found = Matches(fromEvents, window, filterMin, filterMax) ? std::prev(posted.end()) : posted.end();
    }
    if (found == posted.end()) return FALSE;
    *message = *found;
    if (removeFlags & PM_REMOVE) posted.erase(found);
    return TRUE;
}

// The character goes to the front, so that it is the next message taken; a
// key pressed with Alt types it as a system character.
BOOL TranslateMessage(const MSG* message)
{
    if (!message) return FALSE;
    if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
        const WPARAM character = CharacterOf(message->wParam);
        const UINT code = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        if (character != 0)
            Core().posted.insert(Core().posted.begin(),
                                 PostedFor(message->hwnd, code, character, message->lParam, message->time));
    }
    return IsKeyMessage(message->message) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    return message ? platform_core::Send(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    Trace("PostQuitMessage", [exitCode] { return std::to_string(exitCode); });
    Core().posted.push_back(PostedFor(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0));
}

// Alt+F4 asks the window to close, the way the system menu's Close does.
// Alt with a character, F10 and Alt alone ask for the menu, which these
// windows do not have.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    Trace("DefWindowProcA", [=] { return Hex(message) + " " + Hex(static_cast<DWORD>(wParam)); });
    if (message == WM_SYSKEYDOWN && wParam == VK_F4) return platform_core::Send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (message == WM_SYSCHAR)
        return platform_core::Send(window, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
    if (message == WM_SYSKEYUP && (wParam == VK_F10 || wParam == VK_MENU))
        return platform_core::Send(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
    if (message == WM_SYSCOMMAND && (wParam & systemCommandBits) == SC_CLOSE)
        return platform_core::Send(window, WM_CLOSE, 0, 0);
    return 0;
}
