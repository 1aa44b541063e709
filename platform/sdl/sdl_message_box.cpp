// This file shows modal message boxes on SDL.
//
// Implemented:
// - the core's buttons in its order, with its Enter and Escape defaults
// - the icon kinds SDL has: error (stop), warning (exclamation), information
//   (information and question)
// - an owner window; boxes before the video subsystem has started (SDL can
//   show them on X11 then, which the start-up question needs)
// - a box's process (SDL forks one, which may run zenity) ends with the
//   viewer, however the viewer ends
// Left out:
// - a question-mark icon of its own (SDL has none)
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/sdl/sdl_backend.h"

namespace {

pid_t forkingViewer = 0;

void NoteForkingViewer() { forkingViewer = getpid(); }

// Runs in the forked child, so that the child is killed when the viewer
// ends, and ends at once when the viewer ended before the request took hold.
void EndWithTheViewer()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != forkingViewer) _exit(1);
}

Uint32 IconFlag(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    case MB_ICONINFORMATION:
    case MB_ICONQUESTION: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

Uint32 DefaultFlags(const native::BoxButton& button)
{
    return (button.enterDefault ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
           (button.escapeDefault ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
}

}  // namespace

namespace native {

int ShowBox(const Box& box)
{
    static const bool boxesEndWithTheViewer = pthread_atfork(NoteForkingViewer, nullptr, EndWithTheViewer) == 0;
    (void)boxesEndWithTheViewer;
    std::vector<SDL_MessageBoxButtonData> buttons;
    buttons.reserve(static_cast<std::size_t>(box.buttonCount));
    for (int i = 0; i < box.buttonCount; ++i)
        buttons.push_back({DefaultFlags(box.buttons[i]), box.buttons[i].id, box.buttons[i].label});
    SDL_MessageBoxData shown{};
    shown.flags = IconFlag(box.type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    shown.window = box.owner ? box.owner->sdlWindow : nullptr;
    shown.title = box.caption;
    shown.message = box.text;
    shown.numbuttons = box.buttonCount;
    shown.buttons = buttons.data();

    // Without a display SDL may still start a dialog program (zenity) that
    // finds none either and reports that as a box closed without an answer.
    int answer = -1;
    if (!sdl_backend::DisplayReachable()) return boxNotShown;
    sdl_backend::PutBackModesLeftAtStart();
    if (sdl_backend::ShowSdlBox(shown, &answer) != 0) return boxNotShown;
    return answer < 0 ? boxClosed : answer;
}

}  // namespace native
