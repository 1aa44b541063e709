// This test takes the desktop's record on a real X server with RandR (Xorg's
// dummy driver, the desktop_records_at_the_same_instant case) while another
// viewer switches to 1024x768 and back over and over: each record must be the
// desktop's, never the other viewer's mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/x11/screen_setting.h"

const char* const screen_setting::speaker = "screen_setting_tests";

namespace {

constexpr auto recordingTime = std::chrono::seconds(1);

// Returns whether the screen's size and each CRTC's mode and place are the
// same.
bool ShowsTheSame(const screen_setting::Setting& one, const screen_setting::Setting& other)
{
    if (one.width != other.width || one.height != other.height || one.crtcs.size() != other.crtcs.size())
        return false;
    for (std::size_t i = 0; i < one.crtcs.size(); ++i)
        if (one.crtcs[i].mode != other.crtcs[i].mode || one.crtcs[i].x != other.crtcs[i].x ||
            one.crtcs[i].y != other.crtcs[i].y)
            return false;
    return true;
}

Display* OpenWithCrtcControl()
{
    Display* display = XOpenDisplay(nullptr);
    if (display && !screen_setting::HasCrtcControl(display)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

// Plays a viewer and its guardian as they take turns, until killed: it
// publishes the desktop's record on a window owning the selection, switches,
// puts the desktop back and withdraws the record.
[[noreturn]] void SwitchOverAndOver()
{
    Display* display = OpenWithCrtcControl();
    if (!display) _exit(1);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window holder = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    const screen_setting::Setting desktop = screen_setting::Current(display);
    screen_setting::Setting covering{};
    for (const screen_setting::Size& size : screen_setting::Offered(display))
        if (size.width == 1024 && size.height == 768) covering = screen_setting::Covering(desktop, size);
    if (covering.crtcs.empty()) _exit(1);
    for (;;) {
        screen_setting::Publish(display, holder, desktop);
        screen_setting::Apply(display, covering);
        screen_setting::Apply(display, desktop);
        screen_setting::Withdraw(display, holder);
    }
}

TEST(DesktopRecordTest, NeverTheModeOfAViewerSwitchingAtTheSameInstant)
{
    Display* display = OpenWithCrtcControl();
    ASSERT_NE(display, nullptr);
    const screen_setting::Setting desktop = screen_setting::Current(display);
    ASSERT_NE(desktop.width, 1024);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) SwitchOverAndOver();
    int records = 0;
    int otherModes = 0;
    const auto end = std::chrono::steady_clock::now() + recordingTime;
    while (std::chrono::steady_clock::now() < end) {
        const screen_setting::Setting record = screen_setting::DesktopRecord(display);
        ++records;
        if (!ShowsTheSame(record, desktop)) ++otherModes;
    }
    kill(other, SIGKILL);
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_EQ(otherModes, 0) << "of " << records << " records";
    EXPECT_TRUE(WIFSIGNALED(status)) << "the switching process ended by itself";
    screen_setting::Apply(display, desktop);
    XCloseDisplay(display);
}

}  // namespace
