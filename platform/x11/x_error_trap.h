// A trap notes X errors instead of letting them end the program, around
// requests whose errors are answers: the SDL backend's native steps that can
// fail, and the RandR requests of the viewer and its display guardian. Xlib
// ends the program on an X error nobody handles; outside a trap that stays
// so. The trap needs Xlib alone, so that the guardian, which does not link
// SDL, links it too.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace x_error_trap {

// A trap keeps the first errors of this many requests.
constexpr int kept = 8;

// The notes are one trap's record, a plain object, so that they may sit in a
// program-wide state.
struct Notes {
    bool on = false;
    XErrorHandler previous = nullptr;
    // This is the trap this one is set within, if any.
    Notes* outer = nullptr;
    // The trap syncs with this display, which may be learnt after Start.
    Display* display = nullptr;
    // These are the first error of each request, in the order they came.
    XErrorEvent errors[kept];
    int count = 0;
};

// Called before the requests; from now on their errors are noted in `notes`
// (anew) instead of going to the handler in force. `display` may be null
// while no connection is at hand yet.
void Start(Notes* notes, Display* display);

// Called while started; syncs with the display, if known, and returns the
// first error so far on a request other than `skippedRequest` (a major
// opcode), or null.
const XErrorEvent* Refusal(Notes* notes, int skippedRequest = -1);

// Called after the requests; syncs again, so that no error of theirs arrives
// later, and gives the errors back to the handler in force before. It does
// nothing when the trap was not started.
void Stop(Notes* notes);

// Returns, at any time, the request refused, by its major and minor opcodes,
// and Xlib's text for the error: "request 140.21: BadMatch ...".
std::string Described(const XErrorEvent& error);

// A scope holds a trap for its span, on one connection; Refused says whether
// the display refused any request so far.
class Scope {
public:
    explicit Scope(Display* display) { Start(&notes_, display); }
    ~Scope() { Stop(&notes_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool Refused() { return Refusal(&notes_) != nullptr; }
    const XErrorEvent* FirstRefusal() { return Refusal(&notes_); }

private:
    Notes notes_;
};

}  // namespace x_error_trap
