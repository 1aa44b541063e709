// These tests check the screen's setting. One takes the desktop's record on a
// real X server with RandR (Xorg's dummy driver, the
// desktop_records_at_the_same_instant case) while another viewer switches to
// 1024x768 and back over and over: each record must be the desktop's, never
// the other viewer's mode. Another has two guardians publish at once, over
// and over; another reckons a setting and needs no server.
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

// Plays a guardian whose viewer switches over and over, until killed: it
// publishes `desktop`, looks whether another guardian took the selection from
// its holder meanwhile (a SelectionClear before its own withdrawal), and
// withdraws the record. Ends with 2 once the selection was taken from it.
[[noreturn]] void PublishOverAndOver(const screen_setting::Setting& desktop)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) _exit(1);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window holder = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    XEvent event;
    for (;;) {
        screen_setting::Publish(display, holder, desktop);
        XSync(display, False);
        if (XCheckTypedWindowEvent(display, holder, SelectionClear, &event)) _exit(2);
        screen_setting::Withdraw(display, holder);
        XSync(display, False);
        while (XCheckTypedWindowEvent(display, holder, SelectionClear, &event)) {
        }
    }
}

// When two guardians publish at the same instant, the one that sees no owner
// takes the selection, and no other takes it from that one, as a viewer
// switching next would then find no record once the second one withdrew.
TEST(PublishTest, NoGuardianTakesTheSelectionFromAnother)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const screen_setting::Setting desktop = screen_setting::Current(display);
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childEnded, nullptr);
    pid_t guardians[2];
    for (pid_t& guardian : guardians) {
        guardian = fork();
        ASSERT_GE(guardian, 0);
        if (guardian == 0) PublishOverAndOver(desktop);
    }
    // The guardians run for the recording time, or until one of them ends.
    const timespec recording{std::chrono::seconds(recordingTime).count(), 0};
    sigtimedwait(&childEnded, nullptr, &recording);
    int taken = 0;
    for (pid_t guardian : guardians) {
        kill(guardian, SIGKILL);
        int status = 0;
        waitpid(guardian, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2) ++taken;
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 2) << "a guardian ended with " << status;
    }
    sigprocmask(SIG_UNBLOCK, &childEnded, nullptr);
    EXPECT_EQ(taken, 0) << "guardians whose selection another one took";
    XCloseDisplay(display);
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

// A desktop's record may come from another client's window, whose physical
// size no server has checked: when the user switched an output off while
// fullscreen, leaving it scales that size to the smaller screen exactly.
TEST(UncoveringTest, ScalesAnyPhysicalSizeOfTheRecordExactly)
{
    const screen_setting::Crtc left{1, 10, 1280, 1024, 0, 0, RR_Rotate_0, {1}};
    const screen_setting::Crtc right{2, 10, 1280, 1024, 1280, 0, RR_Rotate_0, {2}};
    const screen_setting::Setting desktop{2560, 1024, 2000000000, 1000000000, {left, right}};
    const screen_setting::Crtc covering{1, 11, 1024, 768, 0, 0, RR_Rotate_0, {1}};
    const screen_setting::Crtc switchedOff{2, None, 0, 0, 0, 0, RR_Rotate_0, {}};
    const screen_setting::Setting now{1024, 768, 800000000, 750000000, {covering, switchedOff}};
    const screen_setting::Setting back = screen_setting::Uncovering(now, desktop, 1);
    EXPECT_EQ(back.width, 1280);
    EXPECT_EQ(back.height, 1024);
    EXPECT_EQ(back.widthMm, 1000000000);
    EXPECT_EQ(back.heightMm, 1000000000);
    ASSERT_EQ(back.crtcs.size(), 2u);
    EXPECT_EQ(back.crtcs[0].mode, 10u);
    EXPECT_EQ(back.crtcs[1].mode, static_cast<RRMode>(None));
}

}  // namespace
