// This file lays out the message boxes: the buttons of each type, which of
// them Enter and Escape press, and the answer of a box closed without one.
#include <cstdio>
#include <iterator>

#include "platform/core/core.h"

namespace {

constexpr native::BoxButton yesNoButtons[] = {
    {IDYES, "Yes", true, false},
    {IDNO, "No", false, true},
};
constexpr native::BoxButton okButton[] = {{IDOK, "OK", true, true}};

}  // namespace

// A Yes/No box closed without an answer says No; an OK box says OK. Where no
// box can be shown, the message goes to standard error.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* shownCaption = caption ? caption : "Error";
    const char* shownText = text ? text : "";
    platform_core::Trace("MessageBoxA", [=] { return std::string(shownCaption) + ": " + shownText; });
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const native::Box box{
        platform_core::IsLiveWindow(owner) ? owner->native : nullptr,
        shownText,
        shownCaption,
        type,
        yesNo ? yesNoButtons : okButton,
        yesNo ? static_cast<int>(std::size(yesNoButtons)) : static_cast<int>(std::size(okButton))};
    const int answer = native::ShowBox(box);
    if (answer == native::boxNotShown) std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    if (answer == native::boxNotShown || answer == native::boxClosed) return yesNo ? IDNO : IDOK;
    return answer;
}
