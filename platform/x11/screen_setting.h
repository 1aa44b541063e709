// The screen's RandR setting (its size and what each CRTC shows), shared by
// the viewer, which switches the display mode through it, and the display
// guardian, which puts the desktop's setting back when the viewer cannot.
//
// The desktop's setting is recorded once, when a viewer changes the mode,
// and published on a window of the guardian's for as long as the change is
// in force: a second viewer changing the mode meanwhile takes that record,
// not the first viewer's mode, as the desktop's. Only the record on the
// window that owns the guardians' manager selection counts; the ownership
// goes with the guardian's connection, so no record outlives its guardian,
// and no other client's counts.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <vector>

namespace screen_setting {

struct Crtc {
    RRCrtc crtc;
    RRMode mode;                // None: switched off
    int modeWidth, modeHeight;  // of the mode, unrotated: a mode gone meanwhile is found again by its size
    int x, y;
    Rotation rotation;
    std::vector<RROutput> outputs;
};

struct Setting {
    int width, height, widthMm, heightMm;
    std::vector<Crtc> crtcs;
};

struct Size {
    int width, height;
    RRMode mode;
    RRCrtc crtc;  // the CRTC that would show it
};

bool HasCrtcControl(Display* display);
// Once per connection, before any other call here: RandR 1.2 or later.
// The connection is then told of changes to the screen's size.

void TakeEvents(Display* display);
// Whenever the connection has events: the screen's size as Xlib keeps it
// follows the changes; other events are dropped.

Setting Current(Display* display);
// The screen as it is now.

Setting DesktopRecord(Display* display);
// When the mode is about to change: the record the guardian owning the
// selection publishes, if it fits the screen, else the screen as it is
// now; one look under a server grab.

std::vector<Size> Offered(Display* display);
// The sizes the CRTC of the primary output (else the first lit one) can
// show, read afresh; empty without such a CRTC.

bool Apply(Display* display, const Setting& setting);
// Puts the setting in force, synchronously and whole, or leaves the screen
// as it was: a mode of the setting's gone since is replaced by the
// output's mode of its size, else by the output's preferred one; a setting
// that does not fit the screen is not tried; a step the server refuses
// puts back what the screen showed before. False, with one line on
// standard error, when the setting is not in force; the server's errors go
// to no handler of Xlib's.

Setting Covering(const Setting& now, const Size& size);
// `now` with the CRTC of `size` showing it unrotated at its own place, the
// other CRTCs as they are, and the screen just large enough for all of
// them, its physical size scaled with it.

std::vector<std::uint32_t> Encode(const Setting& setting);
bool Decode(const std::vector<std::uint32_t>& words, Setting* setting);
// The record as words, the way it travels to the guardian and is published.

void Publish(Display* display, Window holder, const Setting& setting);
void Withdraw(Display* display, Window holder);
// The guardian's: the record on its holder window, which takes the
// selection when no guardian holds it, or no longer. The holder must have
// been made with PropertyChangeMask selected.

extern const char* const speaker;
// The name this program's lines on standard error begin with; each program
// linking this defines it.

}  // namespace screen_setting
