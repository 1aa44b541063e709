// The screen's RandR setting (its size and what each CRTC shows), shared by
// the viewer, which switches the display mode through it, and the display
// guardian, which puts the desktop's setting back when the viewer cannot.
//
// The desktop's setting is recorded once, when a viewer changes the mode,
// and published on a window of the guardian's for as long as the change is
// in force: a second viewer changing the mode meanwhile takes that record,
// not the first viewer's mode, as the desktop's. The window goes with the
// guardian's connection, so a record never outlives its guardian.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <vector>

namespace screen_setting {

struct Crtc {
    RRCrtc crtc;
    RRMode mode;  // None: switched off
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
// When the mode is about to change: the record a guardian publishes, if
// one does, else the screen as it is now; one look under a server grab.

std::vector<Size> Offered(Display* display);
// The sizes the CRTC of the primary output (else the first lit one) can
// show, read afresh; empty without such a CRTC.

bool Apply(Display* display, const Setting& setting);
// Puts the setting in force, synchronously; CRTCs that would stick out of
// the new screen are switched off first. False when the server refused a
// step; the server's error goes to no handler of Xlib's.

Setting WithOnly(const Setting& now, const Size& size);
// `now` with the primary CRTC showing `size` at the origin, the others off,
// and the screen of that size.

std::vector<std::uint32_t> Encode(const Setting& setting);
bool Decode(const std::vector<std::uint32_t>& words, Setting* setting);
// The record as words, the way it travels to the guardian and is published.

void Publish(Display* display, Window holder, const Setting& setting);
void Withdraw(Display* display, Window holder);
// The guardian's: the record on its holder window, or no longer.

}  // namespace screen_setting
