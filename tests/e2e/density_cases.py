"""These cases run the viewer on screens of 150 and 200 % scale: on X11 the
scale is the Xft.dpi resource (xrdb), on Wayland weston's output scale, under
Wine the LogPixels setting. A window is its size at 100 % times the scale,
within the work area, and the scene fills every device pixel of it; the display
mode for fullscreen stays 1024x768."""

import re

import numpy

from . import display_mode_cases as modes
from . import probes
from . import viewer as v
from . import wayland_cases as wayland
from . import windows_cases as wine
from .registry import case
from .session import Failure, wait_until

# The picture's corners are these probe regions: sky above, grass below.
TOP_CORNERS = [(-0.6, -0.55, 0.02, 0.06), (0.55, 0.6, 0.02, 0.06)]
BOTTOM_CORNERS = [(-0.6, -0.55, 0.94, 0.97), (0.55, 0.6, 0.94, 0.97)]


def fills_picture(shot):
    """Returns whether the textured scene reaches every corner: sky at the top,
    grass at the bottom."""
    return (probes.shows_textured_scene(shot)
            and all(probes.is_sky_blue(probes.region_mean(shot, region)) for region in TOP_CORNERS)
            and all(probes.is_grass(probes.region_mean(shot, region)) for region in BOTTOM_CORNERS))


def corners(shot):
    return "%s (%dx%d): top %s, bottom %s" % (
        shot.name, shot.width, shot.height,
        [probes.colour_text(probes.region_mean(shot, region)) for region in TOP_CORNERS],
        [probes.colour_text(probes.region_mean(shot, region)) for region in BOTTOM_CORNERS])


def expect_filled(display, viewer, window, size, name):
    """Expects the client area to have `size` and the scene to fill it."""
    wait_until(lambda: window.size() == size, 10, lambda: "%s: client area %s, expected %s" % (name, window.size(), size))
    return v.wait_for_picture(display, viewer, window, name, fills_picture,
                              lambda shot: "the scene does not fill the window: " + corners(shot), timeout=20)


@case()
def x11_window_follows_xft_dpi(session):
    """Xft.dpi 192 and 144 on a 2560x1600 screen give a client area of
    2048x1536 and 1536x1152; 144 on a 1920x1080 screen, which cannot hold
    1536x1152, gives 1440x1080, the largest 4:3 that fits. The scene fills
    each; Escape ends with 27."""
    for dpi, screen, size in ((192, "2560x1600", (2048, 1536)), (144, "2560x1600", (1536, 1152)),
                              (144, "1920x1080", (1440, 1080))):
        name = "xft_%d_on_%s" % (dpi, screen)
        display = session.start_xvfb(screen)
        display.set_xft_dpi(dpi)
        viewer = session.start_viewer(display, arguments=["--windowed"], name="viewer_" + name)
        window = v.wait_for_viewer(display, viewer)
        expect_filled(display, viewer, window, size, name)
        viewer.press(display, "Escape")
        viewer.expect_exit_code(27)


def add_top_panel(display, width, height):
    """Adds a dock along the top of the screen, `height` high, as a desktop's
    panel is: the window manager's work area leaves it out."""
    from Xlib import X, Xatom
    panel = display.root.create_window(0, 0, width, height, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent)
    panel.change_property(display.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                          [display.atom("_NET_WM_WINDOW_TYPE_DOCK")])
    panel.change_property(display.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                          [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0])
    panel.map()
    display.x.sync()


def expect_fitted_in_work_area(display, viewer, scaled, name):
    """Expects the viewer's window under openbox with its client area the
    fitted size of `scaled` in the room the work area leaves besides openbox's
    frame, the window with its frame inside the work area, and the scene fills
    it. Returns the client area and the frame."""
    window = v.wait_for_viewer(display, viewer)
    left, right, top, bottom = window.frame_extents()
    area = v.work_area(display)
    size = v.windowed_size(display, window, scaled)

    def framed():
        width, height, x, y = window.geometry()
        return x - left, y - top, x + width + right, y + height + bottom
    wait_until(lambda: window.size() == size and framed()[0] >= area[0] and framed()[1] >= area[1]
               and framed()[2] <= area[2] and framed()[3] <= area[3], 10,
               lambda: "%s: client area %s, expected %s; with its frame %s, the work area %s"
               % (name, window.size(), size, framed(), area))
    expect_filled(display, viewer, window, size, name)
    return size, (left, right, top, bottom)


@case()
def x11_framed_window_within_work_area(session):
    """With Xft.dpi 144 on a 1920x1080 screen under openbox, and a panel 40
    high along the top, the window, openbox's frame with it, lies inside the
    work area, its client area the largest exactly 4:3 size that leaves the
    frame room there, and the scene fills it; Escape ends with 27."""
    display = session.start_xvfb("1920x1080")
    session.start_openbox(display)
    add_top_panel(display, 1920, 40)
    wait_until(lambda: v.work_area(display) == (0, 40, 1920, 1080), 10,
               lambda: "the work area is %s, not the screen less the panel" % (v.work_area(display),))
    display.set_xft_dpi(144)
    viewer = session.start_viewer(display, arguments=["--windowed"])
    size, frame = expect_fitted_in_work_area(display, viewer, (1536, 1152), "framed")
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)
    return "client area %dx%d, frame %s" % (size + (frame,))


@case()
def x11_window_fits_small_screens_at_100(session):
    """At 100 % under openbox, on screens that cannot hold 1024x768 with
    openbox's frame (1366x768, 1280x720, 1024x600, 800x600), the window lies
    with its frame inside the work area, its client area the largest exactly
    4:3 size that fits; on 1280x1024, where 1024x768 fits, it is 1024x768. The
    scene fills each."""
    sizes = []
    for screen in ("1366x768", "1280x720", "1024x600", "800x600", "1280x1024"):
        display = session.start_xvfb(screen)
        session.start_openbox(display)
        viewer = session.start_viewer(display, arguments=["--windowed"], name="viewer_" + screen)
        size, _ = expect_fitted_in_work_area(display, viewer, (1024, 768), screen)
        if screen == "1280x1024" and size != (1024, 768):
            raise Failure("on 1280x1024 the client area is %s" % (size,))
        viewer.press(display, "Escape")
        viewer.expect_exit_code(27)
        sizes.append("%s: %dx%d" % ((screen,) + size))
    return ", ".join(sizes)


@case(needs_root=True)
def display_mode_at_scale_2(session):
    """With Xft.dpi 192 on Xorg's dummy driver and a 1280x1024 desktop,
    fullscreen is still the 1024x768 mode, covered by the window; F1 gives the
    desktop's mode back and a window of 1280x960, the largest 4:3 the screen
    holds; F1 again 1024x768; Escape ends in order with the desktop's mode
    back."""
    display = session.start_xorg_dummy()
    if display.display_mode() != modes.DESKTOP:
        raise Failure("the server started at %s" % (display.display_mode(),))
    display.set_xft_dpi(192)
    viewer = session.start_viewer(display, arguments=["--fullscreen"])
    window = v.wait_for_viewer(display, viewer)
    modes.expect_mode(display, modes.FULLSCREEN, 20, "while fullscreen")
    expect_filled(display, viewer, window, (1024, 768), "fullscreen")
    window = modes.switch_by_f1(display, viewer, window, modes.DESKTOP, "in windowed mode")
    expect_filled(display, viewer, window, (1280, 960), "windowed")
    window = modes.switch_by_f1(display, viewer, window, modes.FULLSCREEN, "fullscreen again")
    expect_filled(display, viewer, window, (1024, 768), "fullscreen_again")
    modes.end_by_escape(display, viewer)


def expect_filled_on_wine(session, display, viewer, size, name, previous=None):
    """Expects the Windows program's new window, after `previous`, to have a
    client area of `size` and the scene fills it."""
    window = wine.viewer_window(display, viewer, previous)
    wait_until(lambda: window.size() == size, 10, lambda: "%s: client area %s, expected %s" % (name, window.size(), size))
    wine.focus(session, display, window, v.TITLE)
    wine.wait_for_shot(display, viewer, window, name, fills_picture,
                       lambda shot: "the scene does not fill the window: " + corners(shot))
    return window


@case(labels=("wine",), timeout=180)
def wine_window_follows_log_pixels(session):
    """With LogPixels 144 and 192 on a 2560x1600 screen, the Windows program's
    client area is 1536x1152 and 2048x1536 and the scene fills it; F1 asks the
    refusal question (Xvfb has no 1024x768 mode), whose Yes gives a new window
    of the same size; Escape ends with 27."""
    display = session.start_xvfb("2560x1600")
    for dpi, size in ((144, (1536, 1152)), (192, (2048, 1536))):
        wine.set_log_pixels(session, display, dpi)
        viewer = wine.start(session, display, ["--windowed"])
        window = expect_filled_on_wine(session, display, viewer, size, "log_pixels_%d" % dpi)
        wine.press(session, display, "F1")
        wine.answer(session, display, viewer, v.REFUSAL, wine.REFUSAL_TEXTS, "Return")
        expect_filled_on_wine(session, display, viewer, size, "log_pixels_%d_after_f1" % dpi, window)
        wine.press(session, display, "Escape")
        viewer.expect_exit_code(27)


@case(labels=("wine",), timeout=180)
def wine_window_fits_a_small_screen_at_100(session):
    """At LogPixels 96 on a 1280x720 screen, which cannot hold 1024x768 with
    the window's frame, the Windows program fits its window as the Linux one
    does (the rule is the shell's): its client area is exactly 4:3, a width of
    a multiple of 4, the largest that leaves a frame of Windows' size (less
    than 64 pixels high) room on the screen, and the scene fills it."""
    display = session.start_xvfb("1280x720")
    wine.set_log_pixels(session, display, 96)
    viewer = wine.start(session, display, ["--windowed"])
    window = wine.viewer_window(display, viewer)

    def fitted():
        width, height = window.size()
        return width % 4 == 0 and width // 4 * 3 == height and 720 - 64 < height <= 720 - 3 and width <= 1280
    wait_until(fitted, 10, lambda: "client area %s, not the largest 4:3 within 1280x720 and a frame" % (window.size(),))
    size = window.size()
    expect_filled_on_wine(session, display, viewer, size, "fitted_at_100")
    wine.press(session, display, "Escape")
    viewer.expect_exit_code(27)
    return "client area %dx%d" % size


def away_from_fans_below_horizon(pixels):
    """Returns the ground and the pillars: the lower half, the columns the fans
    sweep blacked out."""
    return wine.without_fans(pixels)[pixels.shape[0] // 2:].astype(int)


def difference(pixels, reference):
    return abs(away_from_fans_below_horizon(pixels) - away_from_fans_below_horizon(reference)).mean()


def stretched(pixels, factor):
    """Returns a picture scaled up by `factor` as a compositor does: bilinear."""
    from PIL import Image
    height, width = pixels.shape[:2]
    return numpy.asarray(Image.fromarray(pixels).resize((width * factor, height * factor), Image.BILINEAR))


def start_at_scale_2(session, weston, option, buffer=(2048, 1536)):
    """Starts the viewer on weston at scale 2 and returns once it draws into a
    buffer of `buffer` at buffer scale 2."""
    name = "wayland_" + option[2:]
    viewer = session.start_viewer(weston, arguments=[option], extra_env={"WAYLAND_DEBUG": "client"}, name=name)
    viewer.wait_for_frames(0)

    def scales():
        # Given before the title, so not among `wayland.requests`.
        return set(re.findall(r"-> wl_surface@\d+\.set_buffer_scale\((\d+)\)$", viewer.output(), re.M))
    # The protocol log reaches the session a moment after the frame.
    wait_until(lambda: buffer in wayland.surface_sizes(viewer) and "2" in scales(), 10,
               lambda: "%s: buffers %s, buffer scales %s" % (name, wayland.surface_sizes(viewer), scales()))
    return viewer


@case(timeout=180)
def wayland_scale_2(session):
    """On weston with an output of 2048x1536 at scale 2, which cannot hold
    1024x768 with libdecor's title bar, the window's buffer is 1984x1488 (the
    largest 4:3 that fits) at buffer scale 2, the window 992 wide in the
    compositor's units; the fullscreen surface's buffer is 2048x1536 at buffer
    scale 2, and its picture is the X11 program's 2048x1536 one (Xft.dpi 192),
    not its 1024x768 one stretched, away from the fans."""
    one = wine.linux_picture(session).pixels
    display = session.start_xvfb("2560x1600")
    display.set_xft_dpi(192)
    viewer = session.start_viewer(display, arguments=["--windowed"], name="viewer_x11")
    window = v.wait_for_viewer(display, viewer)
    two = expect_filled(display, viewer, window, (2048, 1536), "x11_at_2").pixels
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)

    weston = session.start_weston(display, size="2048x1536", scale=2)
    display.focus(weston.output_window(display))
    viewer = start_at_scale_2(session, weston, "--windowed", (1984, 1488))
    # Its size in the compositor's units is half the buffer's (libdecor's
    # title bar is in the height).
    widths = {int(match) for match in re.findall(r"-> xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+, (\d+), ",
                                                  viewer.output())}
    if widths != {992}:
        raise Failure("the window's geometry is %s wide in the compositor's units, expected 992" % sorted(widths))
    wayland.quit_with_escape(display, weston, viewer)
    viewer = start_at_scale_2(session, weston, "--fullscreen")
    shot = v.wait_for_picture(display, viewer, weston.output_window(display), "wayland_fullscreen",
                              lambda shot: difference(shot.pixels, two) <= 0.1,
                              lambda shot: "the picture differs from the 2x render by %.2f" % difference(shot.pixels, two),
                              timeout=20)
    blurred = difference(stretched(one, 2), two)
    if blurred < 0.3:
        raise Failure("a stretched 1x picture differs from the 2x render by %.2f only" % blurred)
    wayland.quit_with_escape(display, weston, viewer)
    return "from the 2x render: %.2f, the stretched 1x one: %.2f" % (difference(shot.pixels, two), blurred)


@case()
def wayland_window_fits_a_small_output(session):
    """On weston with an output of a logical 1280x720 (2560x1440 at scale 2),
    which cannot hold 1024x768 with libdecor's title bar, the window's
    geometry, title bar and all, fits the output, and its client area is the
    largest exactly 4:3 size that leaves the title bar room, drawn at the
    output's scale."""
    display = session.start_xvfb("2600x1500")
    weston = session.start_weston(display, size="2560x1440", scale=2)
    display.focus(weston.output_window(display))
    viewer = session.start_viewer(weston, arguments=["--windowed"], extra_env={"WAYLAND_DEBUG": "client"})
    viewer.wait_for_frames(0)

    def geometries():
        return [tuple(int(word) for word in match.split(", "))
                for match in re.findall(r"-> xdg_surface@\d+\.set_window_geometry\((.*)\)$", viewer.output(), re.M)]

    wait_until(geometries, 10, "the viewer set no window geometry")
    # The geometry spans libdecor's title bar above the client area.
    x, y, width, height = geometries()[-1]
    title_bar = -y
    expected = v.fitted_size((2048, 1536), (2 * 1280, 2 * (720 - title_bar)))
    picture = (2 * width, 2 * (height - title_bar))
    if width > 1280 or height > 720 or picture != expected:
        raise Failure("geometry %s at %d,%d: a client area of %s pixels, expected %s under a title bar of %d"
                      % ((width, height), x, y, picture, expected, title_bar))
    wait_until(lambda: picture in wayland.surface_sizes(viewer), 10,
               lambda: "no buffer of %s among %s" % (picture, wayland.surface_sizes(viewer)))
    wayland.quit_with_escape(display, weston, viewer)
    return "geometry %dx%d, picture %dx%d" % ((width, height) + picture)


@case(labels=("wine",), needs_root=True, timeout=180)
def wine_display_mode_at_log_pixels_192(session):
    """With LogPixels 192 on Xorg's dummy driver and a 1280x1024 desktop,
    --fullscreen gives the 1024x768 mode and a window covering it, the scene
    filling it; F1 the desktop's mode back and a window with a 4:3 client area
    larger than 1024x768 that the screen holds, filled too; F1 again 1024x768,
    filled; Escape ends with 27 and the desktop's mode is back."""
    display = session.start_xorg_dummy()
    if display.display_mode() != modes.DESKTOP:
        raise Failure("the server started at %s" % (display.display_mode(),))
    wine.set_log_pixels(session, display, 192)
    viewer = wine.start(session, display, ["--fullscreen"])
    modes.expect_mode(display, modes.FULLSCREEN, 20, "while fullscreen")
    window = expect_filled_on_wine(session, display, viewer, (1024, 768), "fullscreen")
    wine.press(session, display, "F1")
    modes.expect_mode(display, modes.DESKTOP, 20, "in windowed mode")
    window = wine.viewer_window(display, viewer, window)

    def scaled_within_screen():
        width, height = window.size()
        return 1024 < width <= 1280 and height <= 1024 and abs(width * 3 - height * 4) < 4
    wait_until(scaled_within_screen, 10, lambda: "client area %s, expected 4:3 above 1024x768 within 1280x1024"
               % (window.size(),))
    wine.focus(session, display, window, v.TITLE)
    wine.wait_for_shot(display, viewer, window, "windowed", fills_picture,
                       lambda shot: "the scene does not fill the window: " + corners(shot))
    wine.press(session, display, "F1")
    modes.expect_mode(display, modes.FULLSCREEN, 20, "fullscreen again")
    expect_filled_on_wine(session, display, viewer, (1024, 768), "fullscreen_again", window)
    wine.press(session, display, "Escape")
    viewer.expect_exit_code(27)
    modes.expect_mode(display, modes.DESKTOP, 10, "after the viewer ended")
