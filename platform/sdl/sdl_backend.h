// What the SDL2 backend's files share: its records, its one state, and the
// few operations one part of the backend needs from another.
#pragma once

#include <SDL.h>
#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/native.h"
#include "platform/sdl/sdl_pixel_format.h"
#include "platform/x11/screen_setting.h"
#include "platform/x11/x_error_trap.h"

namespace native {

struct Window {
    std::string title;
    int x, y, width, height;  // in SDL's units
    UINT dpi;                 // as last reported
    Uint32 sdlFlags;
    bool coversScreen;
    bool minimised;
    GlAttributes glAttributes;  // what sdlWindow was created with
    SDL_Window* sdlWindow;
};

struct Context {
    SDL_GLContext context;
};

}  // namespace native

namespace sdl_backend {

enum class DisplayKind {
    none,     // SDL's video is not up
    x11,      // display modes through RandR; X errors of native steps noted
    wayland,  // SDL's display modes; the display ends with the last window
    other,    // a driver the user named (SDL's offscreen one): SDL's display modes
};
// What the display is, chosen once when SDL's video starts.

struct Backend {
    DisplayKind display = DisplayKind::none;
    std::vector<std::unique_ptr<native::Window>> windows;
    std::vector<std::unique_ptr<native::Context>> contexts;
    SDL_Cursor* arrow = nullptr;  // made on first use, while the display is up
    // Display modes (sdl_display_mode.cpp).
    Display* randr = nullptr;           // a connection of our own on X11, opened at the first look
    Display* keyboardGroups = nullptr;  // one more, told of keyboard group changes, from the display's start on X11
    bool crtcControl = false;
    std::vector<screen_setting::Size> offered;        // what ScreenModes last read on X11
    std::optional<screen_setting::Setting> desktop;   // the record, while a mode changed on X11
    SDL_Point coveredAt{0, 0};                        // then: the place of the output covered
    std::optional<SDL_DisplayMode> notedMode;         // elsewhere: the mode a popup takes
    UINT screenDpi = 0;                               // 0 until first read
    bool pressedAsSystemKey[SDL_NUM_SCANCODES] = {};  // pressed with Alt held: a system key until released
    bool altCombined = false;                         // another key was pressed since Alt went down
    volatile std::sig_atomic_t closeRequested = 0;    // by a signal, for the next window to get
    int guardianLink = -1;                            // to the display guardian, -1 without one
    std::vector<std::uint32_t> guardedRecord;         // the record the guardian watches
    pthread_t watcher{};                              // replaces a guardian that dies meanwhile
    bool watching = false;                            // while the watcher runs
    int watchingStop[2] = {-1, -1};                   // a pipe: a byte ends the watcher
    x_error_trap::Notes xErrors;  // during a native step that can fail; synced through SDL's own X connection
                                  // once one of our windows gives access to it
};

extern Backend state;
// A plain object, not built on first use, so that signal and fork handlers
// may touch it.

DisplayKind KindOfDriver(const std::string& driver);
// Any time: the kind of display SDL's driver of that name gives.

DisplayKind KindOfStartedVideo();
// Right after SDL's video has started: from the driver SDL took.

native::Window* WindowWithSdlId(Uint32 windowId);
// For each SDL window event: our window, or null for one we do not hold.

void NoteFocusChange(bool gained);
// When one of our windows gains or loses the focus: the screen saver waits
// while one has it.

void WatchTerminationSignals();
// Each time the display starts: SIGINT and SIGTERM become close requests,
// and SIGPIPE is ignored.

void GuardDesktopMode(const std::vector<std::uint32_t>& record);
void ReleaseDesktopModeGuard();
// Before each change of the display mode, with the desktop's record
// (screen_setting.h): the display guardian puts it back however the process
// ends. Released once the viewer has restored it itself.

Uint32 CoveringFlags();
void PrepareToCover(SDL_Window* window);
// For each SDL window of a window made to cover the screen: the flags it is
// created with, and what is done to it before it is first shown, so that
// showing it maps it covering the screen.

void NoteXErrors();
std::string XErrorSoFar(SDL_Window* window, bool glxCounts = true);
void StopNotingXErrors();
// Xlib ends the program on an X error nobody handles. Around a native step
// that can fail, on X11, NoteXErrors has them noted instead. XErrorSoFar
// syncs with the display through `window` (null: any of ours) and describes
// the first request the display refused so far, or gives an empty text;
// errors on GLX requests count only where `glxCounts` holds.
// StopNotingXErrors syncs again, so that no error of the step arrives
// later, and gives the errors back to Xlib.

void MarkFullscreenForWindowManager(SDL_Window* window);
// On X11, before a window is first mapped: the window manager shows it
// fullscreen from the start, so that no switch waits on it. Elsewhere it
// does nothing.

double PixelsPerUnit();
// With the display started: device pixels per unit of SDL's window sizes,
// for windows made from now on; 1 on X11, the output's buffer scale on
// Wayland.

int InUnits(int pixels, double pixelsPerUnit);
// Any time: a length in device pixels as SDL's units, rounded.

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

FrameExtents NewWindowFrame();
// On X11, before a window is made: the frame the window manager will put
// around it, in pixels, as it says for a window not yet mapped; none
// without a window manager, or one that does not say within a second.

double XftDpi();
// On X11: Xft.dpi from the resource database of the X display DISPLAY
// names, as the desktop set it (xrdb); 0 when it has none.

void WatchKeyboardGroups();
// When the display starts on X11: changes of the keyboard group are watched
// from then on.

void FollowKeyboardGroup();
// Before SDL's events are read: once the keyboard group has changed, SDL
// reads the key map again before the next key, so that keys follow the group.

bool XDisplayOpens();
// Any time: whether the X display DISPLAY names can be opened now.

bool DisplayReachable();
// Any time: whether SDL's video could start now, as a Wayland compositor's
// socket is there or the X display opens.

std::string WaylandSocketPath();
// Any time: where libwayland finds the compositor's socket; empty where it
// is not there.

bool OnWayland();
// Any time: whether SDL's video runs on Wayland, or, before it starts, will.

void WatchCompositor();
// Once SDL's video or a box uses Wayland: the program ends, with one line
// on standard error and exit code 1, when the compositor does.

int ShowSdlBox(const SDL_MessageBoxData& box, int* answer);
// In place of SDL_ShowMessageBox: through the Wayland session where the
// program uses one.

WPARAM VirtualKeyFor(const SDL_Keysym& key);
// For each SDL key event: the key's virtual-key code, 0 when it has none.

}  // namespace sdl_backend
