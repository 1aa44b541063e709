// This header reads and sets the screen's RandR setting (its size and what
// each CRTC shows). The viewer switches the display mode through it, and the
// display guardian puts the desktop's setting back through it when the viewer
// cannot.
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

// A record is read from the guardian's link or a holder window only up to
// this many words; a longer one is no record.
constexpr std::uint32_t mostWords = 4096;

struct Crtc {
    RRCrtc crtc;
    // A mode of None means the CRTC is switched off.
    RRMode mode;
    // The mode's size, unrotated, is kept so that a mode gone meanwhile is
    // found again by its size.
    int modeWidth, modeHeight;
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
    // This is the CRTC that would show the size.
    RRCrtc crtc;
};

// Called once per connection, before any other call here; returns whether
// the server has RandR 1.2 or later. The connection is then told of changes
// to the screen's size.
bool HasCrtcControl(Display* display);

// Called whenever the connection has events, so that the screen's size as
// Xlib keeps it follows the changes; other events are dropped.
void TakeEvents(Display* display);

// Returns the screen's setting as it is now.
Setting Current(Display* display);

// Called when the mode is about to change. Returns the record the guardian
// that owns the selection publishes, if it fits the screen, else the screen as
// it is now. It looks once, under a server grab, so that no other client
// changes the record or the screen in between.
Setting DesktopRecord(Display* display);

// Returns the sizes the CRTC of the primary output (else the first lit one)
// can show, read afresh; the list is empty without such a CRTC.
std::vector<Size> Offered(Display* display);

// Puts the setting in force, synchronously and whole, or leaves the screen as
// it was. A mode of the setting's gone since is replaced by the output's mode
// of its size, else by the output's preferred one; a setting that does not
// fit the screen is not tried; a step the server refuses puts back what the
// screen showed before. Returns false, with one line on standard error, when
// the setting is not in force; the server's errors go to no handler of
// Xlib's.
bool Apply(Display* display, const Setting& setting);

// These say what PutBackLeft did with a setting a viewer left in force.
enum class Left {
    // The desktop's setting is back.
    putBack,
    // The screen shows something else since, or a guardian watches a change
    // in force: the screen is left as it is.
    leftAsIs,
    // The desktop's setting could not be put back (Apply said why).
    refused,
};

// Called with the desktop's setting that a viewer recorded and the setting it
// put in force, once the viewer and its guardian have both ended without
// putting the desktop's back. Puts it back only while the screen still shows
// what the viewer left and no guardian owns the selection, looking and
// changing under one server grab.
Left PutBackLeft(Display* display, const Setting& desktop, const Setting& left);

// Returns `now` with the CRTC of `size` showing it unrotated at its own place,
// the other CRTCs as they are, and the screen just large enough for all of
// them, its physical size scaled with it.
Setting Covering(const Setting& now, const Size& size);

// Called when a mode of the viewer's ends. Returns `now` with the CRTC
// `covered` back as `desktop` had it and the other CRTCs as they are now,
// whatever the user changed of them meanwhile: on the desktop's screen when
// they are as the desktop had them, else on a screen just large enough for
// them, its physical size scaled from the desktop's.
Setting Uncovering(const Setting& now, const Setting& desktop, RRCrtc covered);

// These turn the record into words and back, the way it travels to the
// guardian and is published.
std::vector<std::uint32_t> Encode(const Setting& setting);
bool Decode(const std::vector<std::uint32_t>& words, Setting* setting);

// The guardian calls these to put the record on its holder window, which
// takes the selection when no guardian holds it, and to take it off again.
// The holder must have been made with PropertyChangeMask selected.
void Publish(Display* display, Window holder, const Setting& setting);
void Withdraw(Display* display, Window holder);

// Each program that links this defines the name its lines on standard error
// begin with.
extern const char* const speaker;

}  // namespace screen_setting
