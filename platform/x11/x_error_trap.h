// X errors noted instead of fatal around requests whose errors are answers:
// the SDL backend's native steps that can fail, and the RandR requests of
// the viewer and its display guardian. Xlib ends the program on an X error
// nobody handles; outside a trap that stays so. Needs Xlib alone, so that
// the guardian, which does not link SDL, links it too.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace x_error_trap {

constexpr int kept = 8;
// How many requests' first errors a trap keeps.

struct Notes {
    bool on = false;
    XErrorHandler previous = nullptr;
    Notes* outer = nullptr;      // the trap this one is set within, if any
    Display* display = nullptr;  // synced with; may be learnt after Start
    XErrorEvent errors[kept];    // the first error of each request, in the order they came
    int count = 0;
};
// One trap's record: a plain object, so that it may sit in a program-wide
// state.

void Start(Notes* notes, Display* display);
// Before the requests: from now on their errors are noted in `notes`
// (anew) instead of going to the handler in force. `display` may be null
// while no connection is at hand yet.

const XErrorEvent* Refusal(Notes* notes, int skippedRequest = -1);
// While started: syncs with the display, if known, and gives the first
// error so far on a request other than `skippedRequest` (a major opcode),
// or null.

void Stop(Notes* notes);
// After the requests: syncs again, so that no error of theirs arrives
// later, and gives the errors back to the handler in force before.
// Does nothing when the trap was not started.

std::string Described(const XErrorEvent& error);
// Any time: the request refused, by its major and minor opcodes, and
// Xlib's text for the error: "request 140.21: BadMatch ...".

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
// A trap for the span of a scope, on one connection; Refused says whether
// the display refused any request so far.

}  // namespace x_error_trap
