#include "platform/x11/x_error_trap.h"

namespace x_error_trap {

namespace {

// This is the innermost trap started.
Notes* noting = nullptr;

bool RequestNoted(const Notes& notes, unsigned char request)
{
    for (int i = 0; i < notes.count; ++i)
        if (notes.errors[i].request_code == request) return true;
    return false;
}

// Called by Xlib for each error while a trap is on; may send no request
// itself. The first error of each request is enough to answer Refusal for
// any skipped request: with `kept` requests noted, at least one is not the
// skipped one, and it came before any error not noted.
int NoteError(Display*, XErrorEvent* error)
{
    if (noting->count < kept && !RequestNoted(*noting, error->request_code))
        noting->errors[noting->count++] = *error;
    return 0;
}

}  // namespace

void Start(Notes* notes, Display* display)
{
    *notes = Notes{};
    notes->on = true;
    notes->display = display;
    notes->outer = noting;
    notes->previous = XSetErrorHandler(NoteError);
    noting = notes;
}

const XErrorEvent* Refusal(Notes* notes, int skippedRequest)
{
    if (notes->display) XSync(notes->display, False);
    for (int i = 0; i < notes->count; ++i)
        if (notes->errors[i].request_code != skippedRequest) return &notes->errors[i];
    return nullptr;
}

void Stop(Notes* notes)
{
    if (!notes->on) return;
    if (notes->display) XSync(notes->display, False);
    XSetErrorHandler(notes->previous);
    noting = notes->outer;
    notes->on = false;
}

std::string Described(const XErrorEvent& error)
{
    char text[160] = "";
    XGetErrorText(error.display, error.error_code, text, sizeof text);
    return "request " + std::to_string(error.request_code) + "." + std::to_string(error.minor_code) + ": " + text;
}

}  // namespace x_error_trap
