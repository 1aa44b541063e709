"""These cases check the start-up: the question, windowed and fullscreen,
refused fullscreen, no display, and missing or broken pictures."""

import os

from . import probes
from . import viewer as v
from .registry import case
from .session import Failure


@case()
def windowed(session):
    """No to the question gives a framed 1024x768 window whose WM_CLASS (read
    with xprop) names the program as its desktop entry does; Escape ends with
    27."""
    display, viewer, window = v.start_windowed(session, "1280x1024")
    name = v.desktop_name()
    seen = display.run("xprop", "-id", str(window.id), "WM_CLASS").stdout.strip()
    if seen != 'WM_CLASS(STRING) = "%s", "%s"' % (name, name):
        raise Failure("xprop: %s" % seen)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case()
def fullscreen(session):
    """Yes on a 1024x768 screen gives an unframed window covering it."""
    display = session.start_xvfb("1024x768")
    session.start_openbox(display)
    viewer = session.start_viewer(display)
    v.answer(display, v.QUESTION, "Return", viewer)
    v.expect_fullscreen(display, viewer)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case()
def fullscreen_refused_go_windowed(session):
    """Yes on a 1280x1024 screen, which has no 1024x768 mode, brings the
    refusal box, whose Yes gives the window instead."""
    display = session.start_xvfb("1280x1024")
    session.start_openbox(display)
    viewer = session.start_viewer(display)
    v.answer(display, v.QUESTION, "Return", viewer)
    v.answer(display, v.REFUSAL, "Return", viewer)
    v.expect_windowed(display, viewer)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case()
def fullscreen_refused_close(session):
    """The refusal box answered No brings the "ERROR" box and exit code 1, and
    no viewer window is made (looked for while the box is up, with the viewer
    still running)."""
    display = session.start_xvfb("800x600")
    viewer = session.start_viewer(display)
    v.answer(display, v.QUESTION, "Return", viewer)
    v.answer(display, v.REFUSAL, "Escape", viewer)
    box = display.wait_for_window("ERROR", viewer)
    if v.viewer_windows(display):
        raise Failure("a viewer window was made: %s" % v.viewer_windows(display))
    display.focus(box)
    display.key("Return")
    viewer.expect_exit_code(1)


def unused_display_name():
    """Returns a display name that no X server answers to."""
    number = next(n for n in range(3000, 4000) if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                  and not os.path.exists("/tmp/.X%d-lock" % n))
    return ":%d" % number


@case()
def no_display(session):
    """Without a display, standard error says why the display could not be
    opened, once, between the question and the failure, and the exit code is
    1: with nothing named (SDL's Wayland probe stays quiet, with or without
    a runtime folder), and with a DISPLAY that no server answers to (no box
    program is started to fail, so the failure still reaches standard
    error)."""
    runtime = session.path("runtime")
    os.mkdir(runtime, 0o700)
    nowhere = unused_display_name()
    cases = [
        ("nothing named", {}, "DISPLAY and WAYLAND_DISPLAY are not set"),
        ("nothing named, a runtime folder", {"XDG_RUNTIME_DIR": runtime}, "DISPLAY and WAYLAND_DISPLAY are not set"),
        ("a display nobody answers to", {"DISPLAY": nowhere}, "cannot open display " + nowhere),
    ]
    for number, (name, named, why) in enumerate(cases):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")}
        viewer = session.start("viewer%d" % number, [session.built("kestravin")], env=dict(env, **named))
        viewer.expect_exit_code(1)
        expected = ["Start FullScreen?: Would You Like To Run In Fullscreen Mode?",
                    "Cannot start the display: " + why,
                    "ERROR: Failed To Register The Window Class."]
        lines = viewer.output().splitlines()
        if lines != expected:
            raise Failure("%s: standard error said %s, not %s" % (name, lines, expected))


def expect_creation_failure(session, display, viewer, text):
    """Expects `text` in an "ERROR" box of the traced viewer with no viewer
    window behind it; answered, exit code 1."""
    box = display.wait_for_window("ERROR", viewer)
    v.expect_box_text(session, text)
    if v.viewer_windows(display):
        raise Failure("the viewer window is still there behind the box")
    display.focus(box)
    display.key("Return")
    viewer.expect_exit_code(1)


@case()
def indirect_glx_refused(session):
    """Indirect GLX (LIBGL_ALWAYS_INDIRECT=1, as over ssh -X) on a server that
    does not allow it (Xvfb without +iglx) brings "Can't Create A GL Rendering
    Context." in an "ERROR" box with no viewer window behind it, then exit code
    1; Xlib's own handler never ends the program."""
    display = session.start_xvfb("1024x768")
    viewer = session.start_viewer(display, arguments=["--windowed"], extra_env={"LIBGL_ALWAYS_INDIRECT": "1"},
                                  traced=display)
    expect_creation_failure(session, display, viewer, "Can't Create A GL Rendering Context.")
    if "X Error" in viewer.output():
        raise Failure("Xlib reported an X error: %s" % viewer.output())


def expect_set_up_failure(session, folder, boxes_before, refused):
    """Runs the viewer from `folder` and expects each of `boxes_before`
    ("Error" boxes with their text) answered, then "Initialization Failed." in
    an "ERROR" box with no viewer window behind it, exit code 1, and one line
    on standard error that names the folder read and every picture, `refused`
    ones as refused and the others as missing."""
    display = session.start_xvfb("1024x768")
    viewer = session.start_viewer(display, cwd=folder, traced=display)
    v.answer(display, v.QUESTION, "Escape", viewer)
    for text in boxes_before:
        box = display.wait_for_window("Error", viewer)
        v.expect_box_text(session, text)
        display.focus(box)
        display.key("Return")
    expect_creation_failure(session, display, viewer, "Initialization Failed.")
    expected = "kestravin: no picture could be loaded from %s: %s" % (
        os.path.join(os.path.realpath(folder), "img"),
        ", ".join("%s (%s)" % (name, "refused" if name in refused else "missing") for name in v.TEXTURE_FILES))
    said = [line for line in viewer.output().splitlines() if line.startswith("kestravin:")]
    if said != [expected]:
        raise Failure("standard error said %s, expected %r" % (said, expected))


@case()
def images_missing(session):
    """An empty img/ folder brings "Initialization Failed." in an "ERROR" box
    with no viewer window behind it, then exit code 1; standard error names the
    folder and the six missing pictures."""
    expect_set_up_failure(session, v.folder_with_images(session, []), [], [])


@case()
def only_image_refused(session):
    """When img/ holds only a cut-off img.bmp, its "Image file conversion
    error." box comes, then the set-up failure, and standard error names
    img.bmp as refused and the five others as missing."""
    folder = v.folder_with_cut_ground(session)
    for name in v.TEXTURE_FILES[1:]:
        os.remove(os.path.join(folder, "img", name))
    expect_set_up_failure(session, folder, ["Image file conversion error."], ["img.bmp"])


@case()
def one_image_present(session):
    """With only img/img.bmp the ground has its picture, the rest is drawn in
    plain colours, and no box complains."""
    folder = v.folder_with_images(session, ["img.bmp"])
    display, viewer, window = v.start_windowed(session, "1280x1024", cwd=folder)
    v.wait_for_picture(display, viewer, window, "only_ground", probes.shows_ground_picture_only, probes.describe,
                       timeout=20)
    if display.find_window("Error"):
        raise Failure("a message box for the missing files")
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


def error_box_at_start(session, folder, text):
    """Runs the windowed viewer under openbox from `folder`: its "Error" box
    with `text`, once on screen."""
    display = session.start_xvfb("1280x1024")
    session.start_openbox(display)
    viewer = session.start_viewer(display, cwd=folder, traced=display)
    v.answer(display, v.QUESTION, "Escape", viewer)
    box = display.wait_for_window("Error", viewer)
    v.expect_box_text(session, text)
    return display, viewer, box


@case()
def corrupt_image(session):
    """A cut-off img/img.bmp brings "Image file conversion error." in an
    "Error" box owned by the viewer window; then the ground shows in its plain
    colour and the rest as always."""
    display, viewer, box = error_box_at_start(session, v.folder_with_cut_ground(session),
                                              "Image file conversion error.")
    owners = [window.id for window in v.viewer_windows(display)]
    if box.transient_for() not in owners:
        raise Failure("the box belongs to %s, not to the viewer window %s" % (box.transient_for(), owners))
    display.focus(box)
    display.key("Return")
    window = v.expect_windowed(display, viewer)
    v.wait_for_picture(display, viewer, window, "plain_ground", probes.shows_all_pictures_but_ground,
                       probes.describe, timeout=20)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case()
def fifo_image(session):
    """When img/img2.bmp is a FIFO that nobody writes, nothing hangs, but
    "Failed to open DIB file img/img2.bmp." comes in an "Error" box; then the
    viewer runs and Escape ends it with 27."""
    folder = v.folder_with_images(session, [name for name in v.TEXTURE_FILES if name != "img2.bmp"])
    os.mkfifo(os.path.join(folder, "img", "img2.bmp"))
    display, viewer, box = error_box_at_start(session, folder, "Failed to open DIB file img/img2.bmp.")
    display.focus(box)
    display.key("Return")
    v.expect_windowed(display, viewer)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)
