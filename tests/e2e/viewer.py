"""This module shows the cases the viewer as they see it: its windows, its
boxes, its scene."""

import os
import shutil
import time

from . import probes
from .session import Failure, ROOT, runnable_seconds, wait_until

TITLE = "Kestravin 1.4"
QUESTION = "Start FullScreen?"
# This box offers windowed mode when fullscreen is refused.
REFUSAL = "Orvane GL"
IMAGES = os.path.join(ROOT, "img")
TEXTURE_FILES = ["img.bmp", "img2.bmp", "img6.bmp", "img4.bmp", "mir.bmp", "pir.bmp"]


def desktop_name():
    """Returns the name the desktop knows the program by: its desktop entry's
    file name, which the entry's StartupWMClass repeats."""
    path = os.path.join(ROOT, "dist", "kestravin.desktop.in")
    with open(path) as entry:
        classes = [line.split("=", 1)[1] for line in entry.read().splitlines() if line.startswith("StartupWMClass=")]
    name = os.path.basename(path).split(".")[0]
    if classes != [name]:
        raise Failure("the desktop entry %s has StartupWMClass %s" % (name, classes))
    return name


def answer(display, title, key, program):
    """Presses KEY in the box TITLE once it is on screen and focused."""
    box = display.wait_for_window(title, program)
    display.focus(box)
    display.key(key)
    return box


def viewer_windows(display):
    return display.windows_named(TITLE)


def is_windowed(window):
    """Returns whether the window is framed and not fullscreen."""
    return window.is_viewable() and not window.is_fullscreen() and window.frame_extents()[2] > 0


def is_fullscreen(window, size=(1024, 768)):
    """Returns whether the window covers the screen from its corner, unframed."""
    geometry = window.geometry()
    return (window.is_viewable() and window.is_fullscreen() and geometry is not None
            and geometry == size + (0, 0) and window.frame_extents() == (0, 0, 0, 0))


def wait_for_viewer(display, viewer, shown=lambda window: window.is_viewable(), what="", timeout=20):
    """Returns the viewer's window for which `shown` holds, once it has the
    keyboard focus and SDL has reported that focus to the viewer."""
    def found():
        if viewer.ended():
            raise Failure("the viewer ended (%r) before its window was shown%s:\n%s"
                          % (viewer.exit, what, viewer.output()))
        return next((window for window in viewer_windows(display) if shown(window)), None)
    window = wait_until(found, timeout, lambda: "no %sviewer window: %s" % (
        what, [(w, w.geometry(), w.states(), w.frame_extents()) for w in viewer_windows(display)]))
    display.focus(window)
    viewer.wait_for_focus_report(window)
    return window


def fitted_size(scaled, room):
    """Returns the client area for a window of `scaled` size where `room` is
    left for it: `scaled` where it fits, else the largest exactly 4:3 size that
    does, its width a multiple of 4 and its height of 3."""
    if scaled[0] <= room[0] and scaled[1] <= room[1]:
        return scaled
    steps = min(room[0] // 4, room[1] // 3)
    return steps * 4, steps * 3


def work_area(display):
    """Returns _NET_WORKAREA of the first desktop (left, top, right, bottom),
    or the screen without a window manager that sets it."""
    values = display.root.get_full_property(display.atom("_NET_WORKAREA"), 0)
    if not values:
        screen = display.x.screen()
        return 0, 0, screen.width_in_pixels, screen.height_in_pixels
    x, y, width, height = values.value[:4]
    return x, y, x + width, y + height


def windowed_size(display, window, scaled=(1024, 768)):
    """Returns the client area of a window of `scaled` size at 100 %, fitted
    into the room the work area leaves besides the window's frame."""
    left, right, top, bottom = window.frame_extents()
    area = work_area(display)
    return fitted_size(scaled, (area[2] - area[0] - left - right, area[3] - area[1] - top - bottom))


def expect_windowed(display, viewer):
    """Returns the framed viewer window with a client area of 1024x768, or of
    the largest 4:3 size that fits the work area with its frame."""
    window = wait_for_viewer(display, viewer, is_windowed, "framed, windowed ")
    wait_until(lambda: window.size() == windowed_size(display, window), 10,
               lambda: "client area %s, expected %s" % (window.size(), windowed_size(display, window)))
    return window


def expect_fullscreen(display, viewer):
    """Returns the unframed fullscreen viewer window covering the 1024x768
    screen."""
    return wait_for_viewer(display, viewer, is_fullscreen, "fullscreen 1024x768 ")


def switch_both_ways_and_end(display, viewer):
    """Presses F1 in the window, expects fullscreen, presses it again,
    expects the window, then ends the viewer with Escape and expects 27."""
    viewer.press(display, "F1", wait_release=False)
    expect_fullscreen(display, viewer)
    viewer.press(display, "F1", wait_release=False)
    expect_windowed(display, viewer)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


def start_windowed(session, size, extra_env=None, cwd=None):
    """Starts a windowed viewer under openbox on an Xvfb screen of `size`;
    returns (display, viewer, window)."""
    display = session.start_xvfb(size)
    session.start_openbox(display)
    viewer = session.start_viewer(display, cwd=cwd, extra_env=extra_env)
    answer(display, QUESTION, "Escape", viewer)
    return display, viewer, expect_windowed(display, viewer)


def new_shot(display, viewer, window, name, after_frames):
    """Returns a screenshot taken once the viewer has presented a frame after
    frame `after_frames`; None while the window is not on screen."""
    viewer.wait_for_frames(after_frames)
    return display.screenshot(window, name)


def wait_for_picture(display, viewer, window, name, check, explain, timeout=10):
    """Takes screenshots of each new frame until `check(shot)` holds; returns
    the last shot. Fails with `explain(shot)`."""
    last = {"frames": viewer.frames() - 1}

    def shows():
        shot = new_shot(display, viewer, window, name, last["frames"])
        last["frames"] = viewer.frames()
        last["shot"] = shot or last.get("shot")
        return shot is not None and check(shot)
    wait_until(shows, timeout, lambda: explain(last["shot"]) if last.get("shot") else "no screenshot of %s" % name)
    return last["shot"]


def wait_for_scene(display, viewer, window, name, timeout=20):
    """Waits for the textured scene, in the dark blue of the frames after the
    first."""
    return wait_for_picture(display, viewer, window, name, probes.shows_textured_scene,
                            lambda shot: "no textured scene in " + probes.describe(shot), timeout)


def resize_to(display, window, width, height):
    display.xdotool("windowsize", "%d" % window.id, str(width), str(height))
    wait_until(lambda: window.size() == (width, height), 10,
               lambda: "client area %s after resizing to %dx%d" % (window.size(), width, height))


def minimise(display, window):
    display.xdotool("windowminimize", "%d" % window.id)
    wait_until(window.is_iconic, 10, "the viewer window was not minimised")


def restore(display, window):
    display.xdotool("windowactivate", "%d" % window.id)
    wait_until(lambda: display.has_focus(window), 10, "the viewer window was not restored")


def frames_settled(viewer, quiet=0.3, timeout=10):
    """Returns the frame count once it has stood still for `quiet` seconds: the
    frame that was being drawn when the window went away has come by then."""
    last = {"frames": viewer.frames(), "since": time.monotonic()}

    def still():
        frames = viewer.frames()
        if frames != last["frames"]:
            last.update(frames=frames, since=time.monotonic())
        return time.monotonic() - last["since"] >= quiet
    wait_until(still, timeout, "the viewer went on presenting frames while minimised")
    return last["frames"]


def folder_with_images(session, files):
    """Makes a working folder of its own whose img/ holds only these files of
    the repository's img/."""
    folder = session.path("run")
    os.makedirs(os.path.join(folder, "img"), exist_ok=True)
    for name in files:
        shutil.copy(os.path.join(IMAGES, name), os.path.join(folder, "img", name))
    return folder


def folder_with_cut_ground(session):
    """Makes a working folder with every picture, img/img.bmp cut off after its
    first 100000 bytes."""
    folder = folder_with_images(session, TEXTURE_FILES)
    with open(os.path.join(IMAGES, "img.bmp"), "rb") as whole:
        start = whole.read(100000)
    with open(os.path.join(folder, "img", "img.bmp"), "wb") as cut:
        cut.write(start)
    return folder


def expect_box_text(session, text, timeout=10):
    """Expects TEXT among the lines a traced viewer's boxes drew."""
    wait_until(lambda: text in session.xtrace_texts(), timeout,
               lambda: "\"%s\" is not among the texts drawn: %s" % (text, session.xtrace_texts()))


def main_thread_runnable_seconds(viewer):
    """Returns the time the viewer's main thread has been running or ready to
    run."""
    return runnable_seconds(viewer.pid, viewer.pid)
