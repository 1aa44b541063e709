// This header holds what the SDL2 backend's files share: its records, its one
// state, and the few operations one part of the backend needs from another.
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
#include "platform/sdl/sdl_display.h"
#include "platform/x11/screen_setting.h"
#include "platform/x11/x_error_trap.h"

namespace native {

struct Window {
    std::string title;
    // The place and size are in SDL's units.
    int x, y, width, height;
    // The dots per inch are those last reported.
    UINT dpi;
    Uint32 sdlFlags;
    bool coversScreen;
    bool minimised;
    // These are the attributes sdlWindow was created with.
    GlAttributes glAttributes;
    SDL_Window* sdlWindow;
};

struct Context {
    SDL_GLContext context;
    // In the GLES 2 build, a context made current once has the GL 1.x layer
    // set up in it.
    bool started;
};

}  // namespace native

namespace sdl_backend {

struct Backend {
    DisplayKind display = DisplayKind::none;
    std::vector<std::unique_ptr<native::Window>> windows;
    std::vector<std::unique_ptr<native::Context>> contexts;
    // The arrow is made on first use, while the display is up.
    SDL_Cursor* arrow = nullptr;
    // This holds once the first window has loaded SDL's GL library, which
    // stays loaded from then on until the display stops.
    bool glLibraryHeld = false;
    // On X11 the display modes, the window manager's properties and the
    // screen's resources go through a connection of our own
    // (OwnXConnection), opened at the first need.
    Display* randr = nullptr;
    // On X11 one more connection, told of keyboard group changes, is open
    // from the display's start.
    Display* keyboardGroups = nullptr;
    bool crtcControl = false;
    // On X11 this is what ScreenModes last read.
    std::vector<screen_setting::Size> offered;
    // On X11 the desktop's record is kept while a mode of ours is in force.
    std::optional<screen_setting::Setting> desktop;
    // Meanwhile this is the place of the output covered.
    SDL_Point coveredAt{0, 0};
    // This is the CRTC the mode of ours in force changed.
    RRCrtc coveredCrtc = None;
    // Elsewhere this is the mode a popup takes.
    std::optional<SDL_DisplayMode> notedMode;
    // The screen's dots per inch stay 0 until first read.
    UINT screenDpi = 0;
    // A key pressed with Alt held stays a system key until released.
    bool pressedAsSystemKey[SDL_NUM_SCANCODES] = {};
    // This holds when another key was pressed since Alt went down.
    bool altCombined = false;
    // A signal sets this close request, for the next window to get.
    volatile std::sig_atomic_t closeRequested = 0;
    // The link to the display guardian is -1 without one.
    int guardianLink = -1;
    // This is the file that holds the record of the mode in force, if any
    // (NoteModeLeft).
    std::string modeLeftPath;
    // This is the record the guardian watches.
    std::vector<std::uint32_t> guardedRecord;
    // This is the CRTC the watched record's change covers.
    std::uint32_t guardedCrtc = None;
    // The watcher replaces a guardian that dies meanwhile.
    pthread_t watcher{};
    // This holds while the watcher runs.
    bool watching = false;
    // A byte written into this pipe ends the watcher.
    int watchingStop[2] = {-1, -1};
    // These notes are taken during a native step that can fail; they are
    // synced through SDL's own X connection once one of our windows gives
    // access to it.
    x_error_trap::Notes xErrors;
};

// The state is a plain object, not built on first use, so that signal and
// fork handlers may touch it.
extern Backend state;

// Returns, at any time, the kind of display SDL's driver of that name gives.
DisplayKind KindOfDriver(const std::string& driver);

// Called for each SDL window event; returns our window, or null for one we do
// not hold.
native::Window* WindowWithSdlId(Uint32 windowId);

// Called when one of our windows gains or loses the focus; the screen saver
// waits while one has it.
void NoteFocusChange(bool gained);

// Called each time the display starts; SIGINT and SIGTERM become close
// requests, and SIGPIPE is ignored.
void WatchTerminationSignals();

// GuardDesktopMode is called before each change of the display mode, with the
// desktop's record (screen_setting.h) and the CRTC the change covers, so that
// the display guardian puts that CRTC and the screen's size back however the
// process ends. ReleaseDesktopModeGuard is called once the
// viewer has restored it itself.
void GuardDesktopMode(const std::vector<std::uint32_t>& record, RRCrtc covered);
void ReleaseDesktopModeGuard();

// NoteModeLeft is called just before the display mode changes on X11, with
// the desktop's setting and the one about to be put in force, so that a
// later start puts the desktop's back should the viewer and its guardian
// both end first; ForgetModeLeft is called once the desktop's setting is
// back or the change was refused.
void NoteModeLeft(const screen_setting::Setting& desktop, const screen_setting::Setting& put);
void ForgetModeLeft();

// This counts what PutBackModesLeft did with the records of viewers that
// ended while their change was in force.
struct ModesLeft {
    int putBack = 0;
    int leftAsIs = 0;
    int refused = 0;
};

// Called as the display starts on X11 and before the first box, so before
// anything is shown; puts back, once in the process, what viewers that ended
// left on this display.
void PutBackModesLeftAtStart();

// Returns whether a viewer that ended left a record on this display.
bool AnyModeLeft();

// Called as the display starts on X11 and for --restore-display, on a
// connection with RandR 1.2; puts back, with one line each, the desktop's
// setting of each record left, unless a viewer that still runs has a change
// of its own in force, and removes the records.
ModesLeft PutBackModesLeft(Display* display);

// These are called for each SDL window of a window made to cover the screen:
// CoveringFlags gives the flags it is created with, and PrepareToCover does
// what must be done to it before it is first shown, so that showing it maps
// it covering the screen.
Uint32 CoveringFlags();
void PrepareToCover(SDL_Window* window);

// Xlib ends the program on an X error nobody handles. Around a native step
// that can fail, on X11, NoteXErrors has them noted instead. XErrorSoFar
// syncs with the display through `window` (null: any of ours) and describes
// the first request the display refused so far, or gives an empty text;
// errors on GLX requests count only where `glxCounts` holds.
// StopNotingXErrors syncs again, so that no error of the step arrives later,
// and gives the errors back to Xlib.
void NoteXErrors();
std::string XErrorSoFar(SDL_Window* window, bool glxCounts = true);
void StopNotingXErrors();

// Destroys one of our SDL windows, and on X11 the colormap SDL made for it.
void DestroySdlWindow(SDL_Window* window);

// Called with the display started; returns the device pixels per unit of
// SDL's window sizes for windows made from now on: 1 on X11, the output's
// buffer scale on Wayland.
double PixelsPerUnit();

// Returns, at any time, a length in device pixels as SDL's units, rounded.
int InUnits(int pixels, double pixelsPerUnit);

// Returns the viewer's own connection to the X display DISPLAY names,
// opened at the first call and kept until the program ends: for RandR, the
// window manager's properties and the screen's resources. Null where the
// display does not open.
Display* OwnXConnection();

// Called on X11; returns the bounds of the output a switch covers (the
// primary, else the first lit one) as RandR shows them now, or false
// without RandR 1.2 or such an output.
bool CoveredOutputBounds(SDL_Rect* bounds);

// Called on X11; returns the window manager's work area (_NET_WORKAREA of
// the first desktop), or false where it sets none.
bool WindowManagerWorkArea(SDL_Rect* area);

// Called when a window is made; a framed window on X11 is placed centred in
// the work area of the output a switch covers, the output it started on,
// which WorkArea may just have read for it.
void PlaceOnViewerOutput(native::Window& window);

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Called on X11 before a window is made; returns the frame the window manager
// will put around it, in pixels, as it says for a window not yet mapped. The
// frame is empty without a window manager, or with one that does not say
// within a second.
FrameExtents NewWindowFrame();

// Called on X11; returns Xft.dpi from the resource database of the X display
// DISPLAY names, as the desktop set it (xrdb), or 0 when it has none.
double XftDpi();

// Called when the display starts on X11, so that changes of the keyboard
// group are watched from then on.
void WatchKeyboardGroups();

// Called before SDL's events are read. Once the keyboard group has changed,
// SDL reads the key map again before the next key, so that keys follow the
// group.
void FollowKeyboardGroup();

// Returns, at any time, whether the X display DISPLAY names opens; the
// first display that does is kept open (OwnXConnection).
bool XDisplayOpens();

// Returns, at any time, whether SDL's video could start now, as a Wayland
// compositor's socket is there or the X display opens.
bool DisplayReachable();

// Returns, at any time, where libwayland finds the compositor's socket, or an
// empty path where it is not there.
std::string WaylandSocketPath();

// Returns, at any time, whether SDL's video runs on Wayland or, before it
// starts, will.
bool OnWayland();

// Called once SDL's video or a box uses Wayland. The program then ends, with
// one line on standard error and exit code 1, when the compositor does.
void WatchCompositor();

// Stands in for SDL_ShowMessageBox, going through the Wayland session where
// the program uses one.
int ShowSdlBox(const SDL_MessageBoxData& box, int* answer);

// Called for each SDL key event; returns the key's virtual-key code, or 0
// when it has none.
WPARAM VirtualKeyFor(const SDL_Keysym& key);

}  // namespace sdl_backend
