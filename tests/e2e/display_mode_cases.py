"""Display modes: a real mode switch on Xorg with the dummy video driver,
whose desktop runs at 1280x1024. Fullscreen switches the display to
1024x768, and the desktop's mode comes back however the viewer ends, also
when it is killed or crashes. Each case checks the mode during and after,
and how the viewer ended; the exit codes themselves are the start-up and
ending cases' business. No window manager: the mode does not depend on one.
Needs root for Xorg (a skip otherwise)."""

import resource
import signal
import socket
import subprocess

from . import viewer as v
from .registry import case
from .session import Failure, wait_until

DESKTOP = ("1280x1024", "1280x1024+0+0")
SMALL_DESKTOP = ("800x600", "800x600+0+0")
FULLSCREEN = ("1024x768", "1024x768+0+0")


def expect_mode(display, mode, timeout, when):
    wait_until(lambda: display.display_mode() == mode, timeout,
               lambda: "display mode %s %s, expected %s" % (display.display_mode(), when, mode))


def fullscreen_on_xorg(session, desktop=DESKTOP, **start):
    """The viewer (started with `start`'s arguments) answered Yes on Xorg's
    dummy driver: (display, viewer, window) once the display runs at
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


@case(needs_root=True)
def display_mode_escape(session):
    """Escape while fullscreen."""
    display, viewer, _ = fullscreen_on_xorg(session)
    viewer.press(display, "Escape")
    expect_orderly_end(viewer)
    expect_mode(display, DESKTOP, 10, "after the viewer ended")


@case(needs_root=True)
def display_mode_close_request(session):
    """A close request (WM_DELETE_WINDOW) while fullscreen."""
    display, viewer, window = fullscreen_on_xorg(session)
    window.send_close_request()
    expect_orderly_end(viewer)
    expect_mode(display, DESKTOP, 10, "after the viewer ended")


@case(needs_root=True)
def display_mode_f1_to_windowed(session):
    """F1 puts the desktop's mode back while the viewer goes on windowed."""
    display, viewer, window = fullscreen_on_xorg(session)
    viewer.press(display, "F1", wait_release=False)
    windowed = v.wait_for_viewer(display, viewer, lambda found: found != window and found.is_viewable(),
                                 "new ")
    expect_mode(display, DESKTOP, 5, "in windowed mode")
    if viewer.ended():
        raise Failure("the viewer ended (%r)" % viewer.exit)
    viewer.press(display, "Escape")
    expect_orderly_end(viewer)
    expect_mode(display, DESKTOP, 10, "after the viewer ended")
    return "windowed in %r" % windowed


@case(needs_root=True)
def display_mode_f1_f1_sigkill(session):
    """F1 to windowed, F1 back to fullscreen, then SIGKILL: the guardian
    still gives the desktop's mode back, with the display connection kept
    across both switches."""
    display, viewer, window = fullscreen_on_xorg(session)
    viewer.press(display, "F1", wait_release=False)
    windowed = v.wait_for_viewer(display, viewer, lambda found: found != window and found.is_viewable(), "new ")
    expect_mode(display, DESKTOP, 5, "in windowed mode")
    viewer.press(display, "F1", wait_release=False)
    v.wait_for_viewer(display, viewer, lambda found: found not in (window, windowed) and found.is_viewable(),
                      "new ")
    expect_mode(display, FULLSCREEN, 20, "fullscreen again")
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")


@case(needs_root=True)
def display_mode_refused_without_its_exact_size(session):
    """A screen that offers 1024x600 but not 1024x768 refuses the mode: the
    refusal box, whose Yes gives the window, and the screen stays as it was."""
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
    """The case `name`: the fullscreen viewer gets signal `number`."""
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
    """SIGKILL while fullscreen, the viewer started with standard input,
    output and error closed and SDL logging every event to standard error:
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
    """The signal is no longer pending: the viewer's handler has it."""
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


def guardian_told(session, display, word):
    """Starts the display guardian the way the viewer does, switches the
    display to 1024x768 once it watches, then sends `word` and closes the
    link; returns once the guardian has ended."""
    ours, theirs = socket.socketpair()
    with ours:
        with theirs:
            subprocess.run([session.built("kestravin-display-guardian")], stdin=theirs, env=display.env,
                           timeout=10, check=True)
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
