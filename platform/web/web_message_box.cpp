// This file shows modal message boxes as dialogs inside the page.
//
// Implemented:
// - the core's buttons in its order, with its Enter and Escape defaults;
//   Tab and the arrow keys move between them, Space and Enter press the
//   one that has the focus, a button's first letter presses it
// - the icon kinds: stop, exclamation, information, question
// - boxes before the first window too (the start-up question)
// The program waits meanwhile: the pass unwinds to the browser, which
// shows the box and runs the page, and resumes once a button is pressed.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "platform/web/web_backend.h"

namespace {

// Returns the buttons as "id:label:defaults" lines, where the defaults are E
// (Enter) and X (Escape).
std::string ButtonList(const native::Box& box)
{
    std::string list;
    for (int i = 0; i < box.buttonCount; ++i) {
        const native::BoxButton& button = box.buttons[i];
        char line[64];
        std::snprintf(line, sizeof line, "%d:%s:%s%s\n", button.id, button.label, button.enterDefault ? "E" : "",
                      button.escapeDefault ? "X" : "");
        list += line;
    }
    return list;
}

const char* IconName(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return "stop";
    case MB_ICONEXCLAMATION: return "exclamation";
    case MB_ICONINFORMATION: return "information";
    case MB_ICONQUESTION: return "question";
    default: return "";
    }
}

EM_ASYNC_JS(int, ShowDialog, (const char* caption, const char* text, const char* icon, const char* buttons), {
    return await kestravin.showBox(UTF8ToString(caption), UTF8ToString(text), UTF8ToString(icon),
                                   UTF8ToString(buttons));
});

}  // namespace

namespace native {

int ShowBox(const Box& box)
{
    web_backend::state.boxOpen = true;
    const int answer = ShowDialog(box.caption, box.text, IconName(box.type), ButtonList(box).c_str());
    web_backend::state.boxOpen = false;
    if (web_backend::state.switchAfterBox) web_backend::SwitchToWindowed();
    web_backend::state.switchAfterBox = false;
    return answer;
}

}  // namespace native
