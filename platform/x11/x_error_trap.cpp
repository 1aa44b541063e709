#include "platform/x11/x_error_trap.h"

namespace x_error_trap {

namespace {

Notes* noting = nullptr;  // the innermost trap started

// Called by Xlib for each error while a trap is on; may send no request itself.
int NoteError(Display*, XErrorEvent* error)
{
    if (noting->count < kept) noting->errors[noting->count] = *error;
    ++noting->count;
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
    for (int i = 0; i < notes->count && i < kept; ++i)
        if (notes->errors[i].request_code != skippedRequest) return &notes->errors[i];
    return notes->count > kept ? &notes->errors[kept - 1] : nullptr;
}

void Stop(Notes* notes)
{
    if (!notes->on) return;
    if (notes->display) XSync(notes->display, False);
    XSetErrorHandler(notes->previous);
    noting = notes->outer;
    notes->on = false;
}

}  // namespace x_error_trap
