"""These cases check the endings: closing by the window manager, Alt+F4,
signals, the X server going away, and a minute of use under AddressSanitizer."""

import glob
import os
import signal
import time

from . import viewer as v
from .registry import case
from .session import ROOT, Failure, wait_until


@case()
def close_by_window_manager(session):
    """openbox's Alt+F4 is a close request, which ends with exit code 0."""
    display, viewer, _ = v.start_windowed(session, "1280x1024")
    display.key("alt+F4")
    viewer.expect_exit_code(0)


@case()
def close_by_alt_f4_without_window_manager(session):
    """Without a window manager Alt+F4 reaches the viewer as keys, which close
    it the same way, with exit code 0."""
    display = session.start_xvfb("1024x768")
    viewer = session.start_viewer(display)
    v.answer(display, v.QUESTION, "Escape", viewer)
    v.wait_for_viewer(display, viewer)
    display.key("alt+F4")
    viewer.expect_exit_code(0)


def close_by_signal(name, number):
    """Defines the case `name`: the windowed viewer gets signal `number` and
    ends with exit code 0."""
    def run(session):
        _, viewer, _ = v.start_windowed(session, "1280x1024")
        viewer.signal(number)
        viewer.expect_exit_code(0)
    run.__name__ = name
    run.__doc__ = "%s ends the windowed viewer with exit code 0." % signal.Signals(number).name
    return case()(run)


close_by_sigterm = close_by_signal("close_by_sigterm", signal.SIGTERM)
close_by_sigint = close_by_signal("close_by_sigint", signal.SIGINT)


def x_server_gone(name, minimised):
    """Defines the case `name`: the X server ends under the drawing (or
    minimised) viewer, which ends with its own message and a code that is not a
    signal's."""
    def run(session):
        display, viewer, window = v.start_windowed(session, "1280x1024")
        v.wait_for_scene(display, viewer, window, "start")
        if minimised:
            v.minimise(display, window)
        display.close()
        display.server.stop()
        exit = viewer.wait_for_exit(10)
        if exit.code is None or not 0 < exit.code < 128:
            raise Failure("%r" % exit)
        lines = viewer.output().strip().splitlines()
        if not lines:
            raise Failure("nothing on standard error")
        return "%r: %s" % (exit, lines[-1])
    run.__name__ = name
    run.__doc__ = "The X server goes away while the viewer %s." % ("is minimised" if minimised else "draws")
    return case()(run)


x_server_gone_while_drawing = x_server_gone("x_server_gone_while_drawing", False)
x_server_gone_while_minimised = x_server_gone("x_server_gone_while_minimised", True)


def processes_in_group(group):
    """Returns the pids of the processes in a process group."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as file:
                fields = file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            found.append(int(pid))
    return found


def question_ends_with_viewer(name, number, labels=()):
    """Defines the case `name`: the viewer gets signal `number` while the
    start-up question is on screen; the box and its process go with it."""
    def run(session):
        display = session.start_xvfb("1024x768")
        viewer = session.start_viewer(display)
        display.wait_for_window(v.QUESTION, viewer)
        viewer.signal(number)
        viewer.wait_for_exit(10)
        wait_until(lambda: not display.find_window(v.QUESTION), 5, "the question outlived the viewer")
        wait_until(lambda: not processes_in_group(viewer.pid), 5,
                   lambda: "processes %s of the viewer's outlived it" % processes_in_group(viewer.pid))
    run.__name__ = name
    run.__doc__ = "%s while the start-up question is shown ends the viewer and the box." % (
        signal.Signals(number).name)
    return case(labels=labels)(run)


question_ends_with_sigterm = question_ends_with_viewer("question_ends_with_sigterm", signal.SIGTERM)
# SIGTERM stays out of the ThreadSanitizer cases: the sanitizer holds a
# handled signal back while the viewer waits for the box's process.
question_ends_with_sigkill = question_ends_with_viewer("question_ends_with_sigkill", signal.SIGKILL, ("threads",))


def sanitizer_environment():
    """Returns the sanitizers' environment, in which Mesa's driver stays loaded
    to the end: unloaded, it would take the names of its code with it, and what
    it keeps for the process's life would be reported as leaks from nowhere.
    Loaded that way ASan's runtime is not the first library, which it accepts
    when told."""
    suppressions = os.path.join(ROOT, "tests", "sanitizer", "lsan_viewer.supp")
    return {
        "LD_PRELOAD": sorted(glob.glob("/usr/lib/*/dri/swrast_dri.so"))[0],
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:verify_asan_link_order=0:quarantine_size_mb=4",
        "LSAN_OPTIONS": 'suppressions="%s":print_suppressions=0' % suppressions,
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    }


def soak_round(display, viewer, window):
    """Runs one round of held keys, two pairs of F1 switches, resizes and
    minimising; ends in a new window at 1024x768 with the view reset. Returns
    that window."""
    display.hold(["Left", "a", "Up"], 1)
    display.hold(["Right", "z", "Down"], 1)
    for key in "olbg":
        viewer.press(display, key)
    for _ in range(2):
        viewer.press(display, "F1", wait_release=False)
        v.expect_fullscreen(display, viewer)
        viewer.press(display, "F1", wait_release=False)
        window = v.expect_windowed(display, viewer)
    v.resize_to(display, window, 800, 600)
    v.resize_to(display, window, 1024, 400)
    v.minimise(display, window)
    v.frames_settled(viewer)
    v.restore(display, window)
    v.resize_to(display, window, 1024, 768)
    return window


@case(timeout=300, labels=("soak",), sanitized_only=True)
def soak(session):
    """Runs about a minute (SOAK_SECONDS) of rounds under AddressSanitizer with
    leak detection, which must give no report, exit code 27 (a leak would
    change it), and at the end at most 8 MiB more memory in use than after the
    first round, each read once the round's last window shows the scene (in the
    middle of a resize the viewer may hold a few MiB less); a window's buffers
    or a texture set kept on every F1 switch would be far more. The first frame
    is no measure for that: the first use of lighting, blending and fog has
    Mesa compile and keep code for them (some 10 MiB). Freed memory waits in
    ASan's quarantine before it is used again, which is held to 4 MiB so that
    it does not hide the figures."""
    display, viewer, window = v.start_windowed(session, "1024x768", extra_env=sanitizer_environment())
    v.wait_for_scene(display, viewer, window, "start")
    first_frame_kib = viewer.resident_kib()
    started = time.monotonic()
    window = soak_round(display, viewer, window)
    v.wait_for_scene(display, viewer, window, "first_round")
    first_round_kib = viewer.resident_kib()
    rounds = 1
    while time.monotonic() - started < float(os.environ.get("SOAK_SECONDS", "60")):
        window = soak_round(display, viewer, window)
        rounds += 1
    v.wait_for_scene(display, viewer, window, "end")
    end_kib = viewer.resident_kib()
    seconds = time.monotonic() - started
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27, timeout=60)
    if "Sanitizer" in viewer.output():
        raise Failure("a sanitizer report")
    if end_kib - first_round_kib > 8192:
        raise Failure("resident memory grew from %d KiB after the first round to %d KiB" % (first_round_kib, end_kib))
    return ("%d rounds in %.0f s, %d F1 switches; resident memory %d KiB at the first frame, %d KiB after the "
            "first round, %d KiB at the end" % (rounds, seconds, rounds * 4, first_frame_kib, first_round_kib, end_kib))
