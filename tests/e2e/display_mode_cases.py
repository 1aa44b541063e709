"""These cases check display modes: a real mode switch on Xorg with the dummy
video driver, whose desktop runs at 1280x1024. Fullscreen switches the display
to 1024x768, and the desktop's mode comes back however the viewer ends, also
when it is killed or crashes. Each case checks the mode during and after, and
how the viewer ended; the exit codes themselves are the start-up and ending
cases' business. No window manager: the mode does not depend on one. Needs root
for Xorg (a skip otherwise)."""

import resource
import signal
import os
import socket
import struct
import subprocess
import time

from . import viewer as v
from .registry import case
from .session import Failure, cpu_seconds, wait_until

DESKTOP = ("1280x1024", "1280x1024+0+0")
SMALL_DESKTOP = ("800x600", "800x600+0+0")
FULLSCREEN = ("1024x768", "1024x768+0+0")


def expect_mode(display, mode, timeout, when):
    wait_until(lambda: display.display_mode() == mode, timeout,
               lambda: "display mode %s %s, expected %s" % (display.display_mode(), when, mode))


def fullscreen_on_xorg(session, desktop=DESKTOP, **start):
    """Starts the viewer (with `start`'s arguments) and answers Yes on Xorg's
    dummy driver; returns (display, viewer, window) once the display runs at
    1024x768."""
    display = session.start_xorg_dummy()
    if display.display_mode() != DESKTOP:
        raise Failure("the server started at %s" % (display.display_mode(),))
    if desktop != DESKTOP:
        # Putting a smaller desktop back shrinks the screen, which the output
        # must be switched off for first.
        display.run("xrandr", "-s", desktop[0])
        expect_mode(display, desktop, 5, "after xrandr -s %s" % desktop[0])
    # The crash cases leave no core file in the working directory.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    viewer = session.start_viewer(display, **start)
    v.answer(display, v.QUESTION, "Return", viewer)
    window = v.wait_for_viewer(display, viewer)
    expect_mode(display, FULLSCREEN, 20, "while fullscreen")
    return display, viewer, window


def expect_orderly_end(viewer):
    exit = viewer.wait_for_exit()
    if exit.signal is not None:
        raise Failure("the viewer ended by signal %d" % exit.signal)


def expect_death_by(viewer, number):
    exit = viewer.wait_for_exit()
    if exit.signal != number:
        raise Failure("the viewer ended with %r, expected signal %d" % (exit, number))


def switch_by_f1(display, viewer, window, mode, when, timeout=20):
    """Types F1, and expects the viewer's next window after `window`, and the
    display in `mode` within `timeout` seconds."""
    viewer.press(display, "F1", wait_release=False)
    switched = v.wait_for_viewer(display, viewer, lambda found: found != window and found.is_viewable(), "new ")
    expect_mode(display, mode, timeout, when)
    if viewer.ended():
        raise Failure("the viewer ended (%r) %s" % (viewer.exit, when))
    return switched


def end_by_escape(display, viewer, desktop=DESKTOP):
    """Ends the viewer in order by Escape, and expects the display back at
    `desktop`."""
    viewer.press(display, "Escape")
    expect_orderly_end(viewer)
    expect_mode(display, desktop, 10, "after the viewer ended")


@case(needs_root=True)
def display_mode_escape(session):
    """Escape while fullscreen ends the viewer in order and puts the desktop's
    mode back."""
    display, viewer, _ = fullscreen_on_xorg(session)
    end_by_escape(display, viewer)


@case(needs_root=True)
def display_mode_close_request(session):
    """A close request (WM_DELETE_WINDOW) while fullscreen ends the viewer in
    order and puts the desktop's mode back."""
    display, viewer, window = fullscreen_on_xorg(session)
    window.send_close_request()
    expect_orderly_end(viewer)
    expect_mode(display, DESKTOP, 10, "after the viewer ended")


@case(needs_root=True)
def display_mode_f1_to_windowed(session):
    """F1 puts the desktop's mode back while the viewer goes on windowed."""
    display, viewer, window = fullscreen_on_xorg(session)
    windowed = switch_by_f1(display, viewer, window, DESKTOP, "in windowed mode", timeout=5)
    end_by_escape(display, viewer)
    return "windowed in %r" % windowed


@case(labels=("threads",), needs_root=True)
def display_mode_f1_f1_sigkill(session):
    """F1 to windowed, F1 back to fullscreen, then SIGKILL: the guardian
    still gives the desktop's mode back, with the display connection kept
    across both switches."""
    display, viewer, window = fullscreen_on_xorg(session)
    windowed = switch_by_f1(display, viewer, window, DESKTOP, "in windowed mode", timeout=5)
    switch_by_f1(display, viewer, windowed, FULLSCREEN, "fullscreen again")
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")


@case(needs_root=True)
def display_mode_refused_without_its_exact_size(session):
    """A screen that offers 1024x600 but not 1024x768 refuses the mode: the
    refusal box comes, whose Yes gives the window, and the screen stays as it
    was."""
    display = session.start_xorg_dummy(modes=("1024x600", "800x600"))
    desktop = display.display_mode()
    viewer = session.start_viewer(display)
    v.answer(display, v.QUESTION, "Return", viewer)
    v.answer(display, v.REFUSAL, "Return", viewer)
    v.wait_for_viewer(display, viewer)
    expect_mode(display, desktop, 5, "in windowed mode")
    viewer.press(display, "Escape")
    expect_orderly_end(viewer)


def signal_case(name, number, desktop=DESKTOP):
    """Defines the case `name`: the fullscreen viewer gets signal `number`."""
    def run(session):
        display, viewer, _ = fullscreen_on_xorg(session, desktop)
        viewer.signal(number)
        if number in (signal.SIGTERM, signal.SIGINT):
            expect_orderly_end(viewer)
        else:
            expect_death_by(viewer, number)
        expect_mode(display, desktop, 10, "after the viewer ended")
    run.__name__ = name
    run.__doc__ = "The viewer gets %s while fullscreen%s." % (
        signal.Signals(number).name, "" if desktop == DESKTOP else " over a %s desktop" % desktop[0])
    return case(needs_root=True)(run)


display_mode_sigterm = signal_case("display_mode_sigterm", signal.SIGTERM)
display_mode_sigint = signal_case("display_mode_sigint", signal.SIGINT)
display_mode_sigsegv = signal_case("display_mode_sigsegv", signal.SIGSEGV)
display_mode_sigabrt = signal_case("display_mode_sigabrt", signal.SIGABRT)
display_mode_sigkill = signal_case("display_mode_sigkill", signal.SIGKILL)
display_mode_sigkill_on_smaller_desktop = signal_case("display_mode_sigkill_on_smaller_desktop", signal.SIGKILL,
                                                      SMALL_DESKTOP)


@case(needs_root=True)
def display_mode_sigkill_without_standard_streams(session):
    """After SIGKILL while fullscreen, the viewer started with standard input,
    output and error closed and SDL logging every event to standard error,
    nothing it writes there may pass for the word that the mode is back."""
    closed = 'exec "$0" 0<&- 1>&- 2>&-'
    display, viewer, _ = fullscreen_on_xorg(session, program="/bin/sh",
                                            arguments=["-c", closed, session.built("kestravin")],
                                            extra_env={"SDL_EVENT_LOGGING": "1"})
    # Key presses and the frames after them give SDL's log something to say.
    viewer.press(display, "Left")
    expect_mode(display, FULLSCREEN, 5, "after a key press")
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")


def signal_taken(viewer, number):
    """Returns whether the signal is no longer pending, so that the viewer's
    handler has it."""
    def taken():
        with open("/proc/%d/status" % viewer.pid) as status:
            pending = next(int(line.split()[1], 16) for line in status if line.startswith("ShdPnd:"))
        return not pending & (1 << (number - 1))
    wait_until(taken, 5, "signal %d stayed pending" % number)


@case(needs_root=True)
def display_mode_two_signals_while_a_box_is_open(session):
    """A cut-off picture puts its "Error" box up while fullscreen. A SIGTERM
    then waits for the box to be answered; a second one ends the viewer at
    once, the box with it, and the desktop's mode comes back."""
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, cwd=v.folder_with_cut_ground(session))
    v.answer(display, v.QUESTION, "Return", viewer)
    display.wait_for_window("Error", viewer)
    expect_mode(display, FULLSCREEN, 20, "while the box is open")
    viewer.signal(signal.SIGTERM)
    signal_taken(viewer, signal.SIGTERM)
    if viewer.ended():
        raise Failure("the first SIGTERM ended the viewer (%r) while its box was open" % viewer.exit)
    viewer.signal(signal.SIGTERM)
    expect_death_by(viewer, signal.SIGTERM)
    expect_mode(display, DESKTOP, 10, "after the viewer ended")
    wait_until(lambda: not display.find_window("Error"), 10, "the box outlived the viewer")


def desktop_record(display):
    """Returns the screen's setting as the viewer hands it to its guardian
    (platform/x11/screen_setting.h): 32-bit words."""
    x = display.x
    geometry, screen = display.root.get_geometry(), x.screen()
    resources = display.root.xrandr_get_screen_resources_current()
    words = [geometry.width, geometry.height, screen.width_in_mms, screen.height_in_mms, len(resources.crtcs)]
    sizes = {mode.id: (mode.width, mode.height) for mode in resources.modes}
    for crtc in resources.crtcs:
        info = x.xrandr_get_crtc_info(crtc, resources.config_timestamp)
        words += [crtc, info.mode, *sizes.get(info.mode, (0, 0)), info.x, info.y, info.rotation,
                  len(info.outputs)] + list(info.outputs)
    return words


def guardian_told(session, display, word):
    """Starts the display guardian the way the viewer does, hands it the
    desktop's record, switches the display to 1024x768 once it watches, then
    sends `word` and closes the link; returns once the guardian has ended."""
    ours, theirs = socket.socketpair()
    with ours:
        with theirs:
            subprocess.run([session.built("kestravin-display-guardian")], stdin=theirs, env=display.env,
                           timeout=10, check=True)
        record = desktop_record(display)
        ours.sendall(b"M" + struct.pack("=%dI" % (len(record) + 1), len(record), *record))
        ours.settimeout(10)
        if ours.recv(1) != b"W":
            raise Failure("the guardian did not say it watches")
        display.run("xrandr", "-s", FULLSCREEN[0])
        expect_mode(display, FULLSCREEN, 5, "after xrandr -s %s" % FULLSCREEN[0])
        ours.sendall(word)
        ours.shutdown(socket.SHUT_WR)
        if ours.recv(1) != b"":
            raise Failure("the guardian said more than it watches")


@case(needs_root=True)
def display_mode_guardian_takes_only_its_own_word(session):
    """The guardian leaves the mode alone only on the viewer's "restored"
    byte; any other byte, or none, means the viewer is gone."""
    display = session.start_xorg_dummy()
    for word, after in ((b"R", FULLSCREEN), (b"\n", DESKTOP), (b"", DESKTOP)):
        guardian_told(session, display, word)
        expect_mode(display, after, 10, "after the guardian was told %r" % word)
        display.run("xrandr", "-s", DESKTOP[0])
        expect_mode(display, DESKTOP, 5, "after xrandr -s %s" % DESKTOP[0])


def window_of(display, viewer):
    """Returns the viewer's window on screen, told apart from another viewer's
    by its process, once it has the focus and the viewer has been told so."""
    return v.wait_for_viewer(display, viewer, lambda window: window.is_viewable()
                             and window.property("_NET_WM_PID") == [viewer.pid])


def start_fullscreen(session, display, name):
    """Starts a viewer with --fullscreen; each of a case's viewers has a name
    of its own, and so files of its own."""
    return session.start_viewer(display, arguments=["--fullscreen"], name=name)


@case(needs_root=True)
def display_mode_two_fullscreen_viewers(session):
    """A second viewer switches while the first is fullscreen; the first
    ends with Escape, then the second: the desktop's own mode is back, not
    the first viewer's."""
    display = session.start_xorg_dummy()
    first = start_fullscreen(session, display, "first viewer")
    window_of(display, first)
    expect_mode(display, FULLSCREEN, 20, "with the first viewer fullscreen")
    second = start_fullscreen(session, display, "second viewer")
    window_of(display, second)
    for viewer in (first, second):
        window_of(display, viewer)
        viewer.press(display, "Escape")
        expect_orderly_end(viewer)
    expect_mode(display, DESKTOP, 10, "after both viewers ended")


@case(needs_root=True)
def display_mode_two_fullscreen_viewers_started_at_once_killed(session):
    """Two viewers started together switch at about the same time, and both
    are killed: the desktop's own mode is back. Three rounds, as the two
    changes fall differently each time."""
    display = session.start_xorg_dummy()
    for round_number in range(3):
        viewers = [start_fullscreen(session, display, "viewer %d of round %d" % (number, round_number + 1))
                   for number in (1, 2)]
        for viewer in viewers:
            viewer.wait_for_frames(0)
        expect_mode(display, FULLSCREEN, 20, "with both viewers fullscreen")
        for viewer in viewers:
            viewer.signal(signal.SIGKILL)
        for viewer in viewers:
            expect_death_by(viewer, signal.SIGKILL)
        expect_mode(display, DESKTOP, 10, "after both viewers were killed, round %d" % (round_number + 1))


def windowed_on_xorg(session, desktop):
    """Starts the viewer windowed on Xorg's dummy driver, then changes the
    desktop to `desktop` with xrandr; returns (display, viewer, window)."""
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, arguments=["--windowed"])
    window = v.wait_for_viewer(display, viewer)
    display.run("xrandr", "-s", desktop[0])
    expect_mode(display, desktop, 5, "after xrandr -s %s" % desktop[0])
    return display, viewer, window


@case(needs_root=True)
def display_mode_desktop_changed_while_windowed(session):
    """When the desktop changes to 1152x864 while the viewer is windowed, F1
    switches to 1024x768, and Escape gives 1152x864 back."""
    desktop = ("1152x864", "1152x864+0+0")
    display, viewer, window = windowed_on_xorg(session, desktop)
    switch_by_f1(display, viewer, window, FULLSCREEN, "after F1")
    end_by_escape(display, viewer, desktop)


@case(needs_root=True)
def display_mode_desktop_shrunk_while_windowed(session):
    """When the desktop shrinks to 800x600 while the viewer is windowed, F1
    switches to 1024x768 without ending the viewer, and F1 again gives 800x600
    back."""
    display, viewer, window = windowed_on_xorg(session, SMALL_DESKTOP)
    fullscreen = switch_by_f1(display, viewer, window, FULLSCREEN, "after F1")
    switch_by_f1(display, viewer, fullscreen, SMALL_DESKTOP, "after F1 again")
    end_by_escape(display, viewer, SMALL_DESKTOP)


@case(needs_root=True)
def display_mode_sighup_to_the_process_group(session):
    """When the viewer's whole process group gets SIGHUP while fullscreen, as
    when its terminal closes, the guardian is not in that group and gives the
    desktop's mode back."""
    display, viewer, _ = fullscreen_on_xorg(session)
    os.killpg(viewer.pid, signal.SIGHUP)
    expect_death_by(viewer, signal.SIGHUP)
    expect_mode(display, DESKTOP, 10, "after the viewer's group got SIGHUP")


def guardians_of(display):
    """Returns the pids of the display guardians that serve this display."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as file:
                name = os.path.basename(file.read().split(b"\0")[0])
            with open("/proc/%s/environ" % pid, "rb") as file:
                environment = file.read().split(b"\0")
        except OSError:
            continue
        if name == b"kestravin-display-guardian" and b"DISPLAY=" + display.name.encode() in environment:
            found.append(int(pid))
    return found


@case(needs_root=True)
def display_mode_guardian_idle_after_keymap_changes(session):
    """A new keyboard layout (setxkbmap) and pointer map (xmodmap) while
    fullscreen send every client a MappingNotify: the guardian takes them
    and uses no CPU afterwards, and still gives the mode back."""
    display, viewer, _ = fullscreen_on_xorg(session)
    guardians = wait_until(lambda: guardians_of(display), 5, "no display guardian runs")
    for command in (["setxkbmap", "de"], ["xmodmap", "-e", "pointer = 3 2 1"], ["setxkbmap", "us"],
                    ["xmodmap", "-e", "pointer = default"]):
        result = display.run(*command)
        if result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(command), result.stderr))
    # Nothing may happen here, so these are fixed times: a moment for the
    # guardian to take the notifications, then the second in which it must
    # use no CPU.
    time.sleep(0.2)
    before = cpu_seconds(guardians[0])
    time.sleep(1)
    used = cpu_seconds(guardians[0]) - before
    if used > 0.05:
        raise Failure("the guardian used %.2f s of CPU in the second after the mapping changes" % used)
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")
    return "%.2f s of CPU in a second" % used


@case(needs_root=True)
def display_mode_failed_set_up(session):
    """Set-up fails after the switch (an empty img/): the desktop's mode is
    back before the "ERROR" box asks, not only once the guardian sees the
    viewer gone, and the viewer ends with 1."""
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, cwd=v.folder_with_images(session, []), arguments=["--fullscreen"])
    box = display.wait_for_window("ERROR", viewer)
    expect_mode(display, DESKTOP, 5, "while the box is open")
    display.focus(box)
    display.key("Return")
    viewer.expect_exit_code(1)
    expect_mode(display, DESKTOP, 5, "after the viewer ended")
