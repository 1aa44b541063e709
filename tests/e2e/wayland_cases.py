"""These cases run the viewer on Wayland: weston nested in Xvfb, with an output
of 1280x1024. What the viewer asks of the compositor is read from its Wayland
protocol log (WAYLAND_DEBUG=client); what it shows, from screenshots of
weston's output. Fullscreen is 1024x768 scaled by the compositor to the output:
no display mode changes, and no display guardian is started. The start-up
question is asked through zenity; without it the question goes to standard
error and the answer is No."""

import glob
import os
import re
import signal
import time

from . import probes
from . import viewer as v
from .registry import case
from .session import Failure, wait_until

OUTPUT = (1280, 1024)
# The picture's corners are these probe regions: sky above, grass below.
TOP_CORNERS = [(-0.6, -0.55, 0.02, 0.06), (0.55, 0.6, 0.02, 0.06)]
BOTTOM_CORNERS = [(-0.6, -0.55, 0.94, 0.97), (0.55, 0.6, 0.94, 0.97)]
CURSOR_SIZE = 24


def start_on_weston(session, arguments=(), extra_env=None):
    """Starts the viewer on weston, logging its protocol; returns (display,
    weston, viewer)."""
    display = session.start_xvfb("1600x1200")
    weston = session.start_weston(display, size="%dx%d" % OUTPUT)
    # weston takes the keyboard from its clients while its window gains the
    # X focus: given before any client is there.
    display.focus(weston.output_window(display))
    viewer = session.start_viewer(weston, arguments=arguments,
                                  extra_env=dict(extra_env or {}, WAYLAND_DEBUG="client"))
    return display, weston, viewer


def requests(viewer, name):
    """Returns the arguments of every request `name` ("xdg_toplevel.set_title")
    sent since the viewer named its first window, in order; before that, zenity
    logs to the same place."""
    interface, request = name.split(".")
    pattern = re.compile(r"-> %s@\d+\.%s\((.*)\)$" % (interface, request))
    lines = viewer.output().splitlines()
    first = next((at for at, line in enumerate(lines) if 'set_title("%s")' % v.TITLE in line), len(lines))
    return [match.group(1) for match in map(pattern.search, lines[first:]) if match]


def surface_sizes(viewer):
    """Returns the sizes of the buffers the viewer drew into (its picture's,
    and those of the decorations that libdecor draws), the cursor's left out."""
    sizes = set()
    for arguments in requests(viewer, "wl_shm_pool.create_buffer"):
        width, height = (int(word) for word in arguments.split(", ")[2:4])
        if (width, height) != (CURSOR_SIZE, CURSOR_SIZE):
            sizes.add((width, height))
    return sizes


def is_fullscreen_request_last(viewer):
    lines = [line for line in viewer.output().splitlines()
             if re.search(r"-> xdg_toplevel@\d+\.(un)?set_fullscreen\(", line)]
    return bool(lines) and ".set_fullscreen(" in lines[-1]


def covers_output(shot):
    """Returns whether the scene reaches every corner of the output: sky at the
    top, grass at the bottom."""
    return ((shot.width, shot.height) == OUTPUT and all(probes.is_sky_blue(probes.region_mean(shot, r)) for r in TOP_CORNERS)
            and all(probes.is_grass(probes.region_mean(shot, r)) for r in BOTTOM_CORNERS))


def corners(shot):
    return "%s: top %s, bottom %s" % (shot.name, [probes.colour_text(probes.region_mean(shot, r)) for r in TOP_CORNERS],
                                      [probes.colour_text(probes.region_mean(shot, r)) for r in BOTTOM_CORNERS])


def output_shot(display, weston, viewer, name, check, explain):
    """Takes screenshots of weston's output after each new frame of the viewer,
    until `check` holds."""
    return v.wait_for_picture(display, viewer, weston.output_window(display), name, check, explain, timeout=20)


def focus_reports(viewer):
    return viewer.counters().focus_reports


def give_keys_to_viewer(display, weston, viewer, reports_before=0):
    """Waits until keys typed into weston's window go to the surface weston has
    given the keyboard: waits until SDL has told the viewer its (newest) window
    has it, after `reports_before` focus reports."""
    if not display.has_focus(weston.output_window(display)):
        raise Failure("weston's window lost the X focus")
    wait_until(lambda: viewer.counters().focus_reports > reports_before and viewer.counters().focused_window, 10,
               "weston did not give the viewer's window the keyboard")


def expect_windowed(display, weston, viewer, name):
    """Expects a window titled "Kestravin 1.4" with a client area of 1024x768
    among weston's desktop, not covering the output."""
    viewer.wait_for_frames(0)
    shot = output_shot(display, weston, viewer, name,
                       lambda shot: not covers_output(shot) and probes.is_sky_blue(
                           probes.region_mean(shot, (-0.05, 0.05, 0.2, 0.25))),
                       lambda shot: "no viewer window amid the desktop: " + corners(shot))
    if requests(viewer, "xdg_toplevel.set_title")[-1:] != ['"Kestravin 1.4"']:
        raise Failure("titles %s" % requests(viewer, "xdg_toplevel.set_title"))
    if (1024, 768) not in surface_sizes(viewer) or is_fullscreen_request_last(viewer):
        raise Failure("buffers %s, fullscreen %s" % (surface_sizes(viewer), is_fullscreen_request_last(viewer)))
    return shot


def guardians(session):
    """Returns the display guardians started with this session's Wayland
    environment."""
    found = []
    mark = ("XDG_RUNTIME_DIR=" + session.path("xdg-runtime")).encode()
    for folder in glob.glob("/proc/[0-9]*"):
        try:
            with open(folder + "/comm") as comm, open(folder + "/environ", "rb") as environ:
                if comm.read().startswith("kestravin-displ") and mark in environ.read().split(b"\0"):
                    found.append(int(folder[6:]))
        except OSError:
            continue
    return found


def expect_fullscreen(session, display, weston, viewer, name):
    """Expects 1024x768 scaled to the whole 1280x1024 output, and no guardian
    started."""
    shot = output_shot(display, weston, viewer, name, covers_output,
                       lambda shot: "the viewer does not cover the output: " + corners(shot))
    if (1024, 768) not in surface_sizes(viewer):
        raise Failure("buffers %s, expected 1024x768 scaled" % surface_sizes(viewer))
    if "%d, %d" % OUTPUT not in requests(viewer, "wp_viewport.set_destination"):
        raise Failure("not scaled to the output: %s" % requests(viewer, "wp_viewport.set_destination"))
    if weston.output_window(display).size() != OUTPUT:
        raise Failure("weston's output is now %s" % (weston.output_window(display).size(),))
    # A guardian would find no X display here and end: the viewer says so.
    if guardians(session) or "kestravin-display-guardian" in viewer.output():
        raise Failure("a display guardian was started")
    return shot


def quit_with_escape(display, weston, viewer, reports_before=0):
    give_keys_to_viewer(display, weston, viewer, reports_before)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case()
def wayland_windowed(session):
    """--windowed gives the titled 1024x768 window, whose app id names the
    program as its desktop entry does; Escape gives 27."""
    display, weston, viewer = start_on_weston(session, ["--windowed"])
    expect_windowed(display, weston, viewer, "windowed")
    # Given before the title, so not among `requests`; --windowed starts no zenity.
    app_ids = re.findall(r"-> xdg_toplevel@\d+\.set_app_id\((.*)\)$", viewer.output(), re.M)
    if app_ids != ['"%s"' % v.desktop_name()]:
        raise Failure("the app ids the viewer gave: %s" % app_ids)
    quit_with_escape(display, weston, viewer)


@case()
def wayland_fullscreen_by_option(session):
    """--fullscreen covers the output."""
    display, weston, viewer = start_on_weston(session, ["--fullscreen"])
    expect_fullscreen(session, display, weston, viewer, "fullscreen")
    quit_with_escape(display, weston, viewer)


@case(labels=("threads",))
def wayland_f1_both_ways(session):
    """F1 switches from the window to fullscreen and back."""
    display, weston, viewer = start_on_weston(session, ["--windowed"])
    expect_windowed(display, weston, viewer, "before_f1")
    give_keys_to_viewer(display, weston, viewer)
    reports = focus_reports(viewer)
    viewer.press(display, "F1", wait_release=False)
    expect_fullscreen(session, display, weston, viewer, "after_f1")
    give_keys_to_viewer(display, weston, viewer, reports)
    reports = focus_reports(viewer)
    viewer.press(display, "F1", wait_release=False)
    expect_windowed(display, weston, viewer, "after_second_f1")
    quit_with_escape(display, weston, viewer, reports)


def zenity_child(viewer):
    """Returns (pid, argv) of the zenity the viewer started to ask its
    question, or None."""
    for folder in glob.glob("/proc/[0-9]*"):
        try:
            with open(folder + "/stat") as stat, open(folder + "/cmdline", "rb") as cmdline:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                argv = [word.decode() for word in cmdline.read().split(b"\0")]
        except (OSError, ValueError, IndexError):
            continue
        if parent == viewer.pid and argv[0].endswith("zenity"):
            return int(folder[6:]), argv
    return None


def zenity_asking(viewer):
    """Returns the zenity the viewer started to ask its question, as its
    arguments."""
    child = zenity_child(viewer)
    return child and child[1]


def answer_yes_in_zenity(display, viewer):
    """Types Return on the focused dialog, which is Yes, until zenity has taken
    it."""
    def answered():
        if not zenity_child(viewer):
            return True
        display.key("Return")
        return wait_until(lambda: not zenity_child(viewer), 0.5)
    wait_until(answered, 20, "zenity did not take Return")


@case(labels=("threads",))
def wayland_question_through_zenity(session):
    """Without an option the question is asked through zenity; its Yes
    gives fullscreen."""
    if not os.path.exists("/usr/bin/zenity"):
        raise Failure("zenity is not installed (tools/install-deps test)")
    display, weston, viewer = start_on_weston(session)
    argv = wait_until(lambda: zenity_asking(viewer), 20, "no zenity was started")
    for text in ("Start FullScreen?", "Would You Like To Run In Fullscreen Mode?", "Yes", "No"):
        if text not in argv:
            raise Failure("zenity was started with %s" % argv)

    answer_yes_in_zenity(display, viewer)
    expect_fullscreen(session, display, weston, viewer, "fullscreen_by_yes")
    quit_with_escape(display, weston, viewer)


@case()
def wayland_question_without_a_box(session):
    """Where no box can be shown (no zenity), the question goes to standard
    error and the answer is No, which gives the window."""
    display, weston, viewer = start_on_weston(session, extra_env={"PATH": "/nonexistent"})
    expect_windowed(display, weston, viewer, "windowed_without_box")
    if "Start FullScreen?: Would You Like To Run In Fullscreen Mode?" not in viewer.output().splitlines():
        raise Failure("the question did not reach standard error")
    quit_with_escape(display, weston, viewer)


ZENITY_WORDS = re.compile(r"\(zenity:\d+\)|(Gdk|Gtk|GLib)(-\w+)?-(Message|WARNING|CRITICAL)")
LOST_COMPOSITOR = re.compile(r"Lost the display: the Wayland compositor at \S+ went away")


@case(labels=("threads",))
def wayland_compositor_ends(session):
    """When the compositor ends (kill -9) while the viewer draws in a window,
    draws fullscreen, or asks its question through zenity, the viewer ends
    within a second with exit code 1 and one line on standard error."""
    situations = [
        ("windowed", ["--windowed"], lambda viewer: viewer.wait_for_frames(3)),
        ("fullscreen", ["--fullscreen"], lambda viewer: viewer.wait_for_frames(3)),
        ("question", [], lambda viewer: wait_until(lambda: zenity_asking(viewer), 20, "no zenity was started")),
    ]
    for name, arguments, ready in situations:
        display = session.start_xvfb("1600x1200")
        weston = session.start_weston(display, size="%dx%d" % OUTPUT)
        viewer = session.start_viewer(weston, arguments=arguments, name="viewer_" + name)
        ready(viewer)
        said_before = viewer.output().splitlines()
        weston.signal(signal.SIGKILL)
        killed = time.monotonic()
        wait_until(viewer.ended, 5, "%s: the viewer still runs 5 s after its compositor ended" % name)
        took = time.monotonic() - killed
        # zenity, which shares the viewer's standard error, may say that it
        # lost its display too, through GTK's messages.
        said = [line for line in viewer.output().splitlines()[len(said_before):]
                if line.strip() and not ZENITY_WORDS.match(line)]
        if viewer.exit.code != 1 or took > 1 or len(said) != 1 or not LOST_COMPOSITOR.fullmatch(said[0]):
            raise Failure("%s: %r after %.2f s, saying %s" % (name, viewer.exit, took, said))


def environment_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as environ:
        return dict(entry.decode().split("=", 1) for entry in environ.read().split(b"\0") if b"=" in entry)


@case(labels=("threads",))
def wayland_box_with_an_x_display_too(session):
    """On Wayland with DISPLAY naming an X display too, the question is
    asked through zenity in the Wayland session, not on that X display."""
    display = session.start_xvfb("1600x1200")
    weston = session.start_weston(display, size="%dx%d" % OUTPUT)
    display.focus(weston.output_window(display))
    viewer = session.start_viewer(weston, extra_env={"DISPLAY": display.env["DISPLAY"], "WAYLAND_DEBUG": "client"})
    zenity, _ = wait_until(lambda: zenity_child(viewer), 20,
                        lambda: "no zenity was started; X windows %s" % [w.name() for w in display.windows()])
    env = environment_of(zenity)
    if "DISPLAY" in env or env.get("WAYLAND_DISPLAY") != weston.env["WAYLAND_DISPLAY"]:
        raise Failure("zenity runs with DISPLAY=%s WAYLAND_DISPLAY=%s" % (env.get("DISPLAY"), env.get("WAYLAND_DISPLAY")))
    if display.windows_named("Start FullScreen?"):
        raise Failure("the question is shown on the X display")
    answer_yes_in_zenity(display, viewer)
    expect_fullscreen(session, display, weston, viewer, "fullscreen_by_yes")
    quit_with_escape(display, weston, viewer)


@case()
def wayland_fullscreen_on_a_small_output(session):
    """On a 1024x600 output, which has no 1024x768 mode, fullscreen is not
    refused: the compositor scales the picture to the output."""
    display = session.start_xvfb("1600x1200")
    weston = session.start_weston(display, size="1024x600")
    display.focus(weston.output_window(display))
    # No zenity on the PATH: a box would go to standard error.
    viewer = session.start_viewer(weston, arguments=["--fullscreen"], extra_env={"PATH": "/nonexistent"})
    viewer.wait_for_frames(3)
    if "Not Supported" in viewer.output() or viewer.ended():
        raise Failure("fullscreen was refused: %s" % viewer.output()[-500:])
    v.wait_for_picture(display, viewer, weston.output_window(display), "small_output",
                       lambda shot: (shot.width, shot.height) == (1024, 600) and all(
                           probes.is_sky_blue(probes.region_mean(shot, r)) for r in TOP_CORNERS) and all(
                           probes.is_grass(probes.region_mean(shot, r)) for r in BOTTOM_CORNERS),
                       lambda shot: "the viewer does not cover the output: " + corners(shot), timeout=20)
    quit_with_escape(display, weston, viewer)
