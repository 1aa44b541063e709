"""These cases check the switches and pictures: F1 between fullscreen and a
window, the keyboard controls and what they draw, resizing, maximising and
minimising."""

import time

from . import probes
from . import viewer as v
from .registry import case
from .session import Failure, wait_until


@case()
def f1_switches_mode(session):
    """On a 1024x768 screen F1 goes to fullscreen and back to a window."""
    display, viewer, _ = v.start_windowed(session, "1024x768")
    v.switch_both_ways_and_end(display, viewer)


@case()
def f1_twenty_switches(session):
    """Twenty F1 switches each go to a new window (the window manager frames it
    anew) showing the textured scene; lighting, left on, does not carry into
    the new contexts."""
    display, viewer, window = v.start_windowed(session, "1024x768")
    unlit = probes.brightness(v.wait_for_scene(display, viewer, window, "start"), probes.PILLAR)
    viewer.press(display, "l")
    v.wait_for_picture(display, viewer, window, "lit",
                       lambda shot: probes.brightness(shot, probes.PILLAR) >= unlit * 1.4,
                       lambda shot: "L did not light the pillars: %.1f, unlit %.1f"
                       % (probes.brightness(shot, probes.PILLAR), unlit))
    frame = window.parent()
    first_switch = None
    for switch in range(1, 21):
        viewer.press(display, "F1", wait_release=False)
        window = (v.expect_fullscreen if switch % 2 else v.expect_windowed)(display, viewer)
        if window.parent() == frame:
            raise Failure("switch %d kept the window" % switch)
        frame = window.parent()
        shot = v.wait_for_scene(display, viewer, window, "switch_%d" % switch)
        first_switch = first_switch or shot
    if probes.brightness(first_switch, probes.PILLAR) > unlit * 1.1:
        raise Failure("after the first switch the pillars are still lit: %.1f, unlit %.1f"
                      % (probes.brightness(first_switch, probes.PILLAR), unlit))
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case()
def f1_holds_no_x_resource(session):
    """The X resources the viewer's clients hold (the X-Resource extension)
    after 22 switches are no more than after 2, in each kind: no colormap,
    window or other resource is left on the server per switch."""
    display, viewer, window = v.start_windowed(session, "1024x768")

    def switch(count):
        for switch in range(count):
            viewer.press(display, "F1", wait_release=False)
            (v.expect_windowed if switch % 2 else v.expect_fullscreen)(display, viewer)
        viewer.wait_for_frames(viewer.frames())

    switch(2)
    before = display.client_resources(viewer.pid)
    switch(20)

    def grown():
        now = display.client_resources(viewer.pid)
        return {kind: (before.get(kind, 0), count) for kind, count in now.items() if count > before.get(kind, 0)}
    wait_until(lambda: not grown(), 5, lambda: "held more after 22 switches than after 2 (before, after): %s"
               % grown())
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


def double_click_title_bar(display, window):
    """Double-clicks the title bar, which maximises or restores, as openbox
    binds it."""
    width, _, x, y = window.geometry()
    top = window.frame_extents()[2]
    display.xdotool("mousemove", str(x + width // 2), str(y - top // 2), "click", "--repeat", "2", "--delay", "80",
                    "1")


def expect_undistorted(display, viewer, window, name):
    v.wait_for_picture(display, viewer, window, name, lambda shot: probes.undistorted_scene_error(shot) is None,
                       probes.undistorted_scene_error)


@case()
def resize_and_maximise(session):
    """The projection follows the client area through resizes, maximising
    and restoring, and a client height of 1 does not end the viewer."""
    display, viewer, window = v.start_windowed(session, "1280x1024")
    v.wait_for_scene(display, viewer, window, "start")
    expect_undistorted(display, viewer, window, "start")
    for width, height in ((640, 480), (1024, 400)):
        v.resize_to(display, window, width, height)
        expect_undistorted(display, viewer, window, "%dx%d" % (width, height))
    double_click_title_bar(display, window)
    wait_until(window.is_maximised, 10, "a double click on the title bar did not maximise the viewer")
    expect_undistorted(display, viewer, window, "maximised")
    double_click_title_bar(display, window)
    wait_until(lambda: window.size() == (1024, 400), 10, lambda: "not restored from maximised: %s" % (window.size(),))
    # An X window is at least one pixel high, as low as a client area goes;
    # the viewer goes on drawing there.
    v.resize_to(display, window, 1024, 1)
    viewer.wait_for_frames(viewer.frames() + 5)
    if viewer.ended():
        raise Failure("the viewer ended at a client height of 1 (%r)" % viewer.exit)
    v.resize_to(display, window, 800, 600)
    expect_undistorted(display, viewer, window, "800x600")
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case()
def minimise_stops_drawing(session):
    """While minimised, the viewer presents no frame and does not look at
    Escape, but its loop keeps spinning; restored, it draws again."""
    display, viewer, window = v.start_windowed(session, "1280x1024")
    v.wait_for_scene(display, viewer, window, "start")
    v.minimise(display, window)
    frames = v.frames_settled(viewer)
    runnable = v.main_thread_runnable_seconds(viewer)
    # Typed while minimised, it reaches the window but not the loop's check.
    display.xdotool("key", "--window", "%d" % window.id, "Escape")
    # Nothing may happen here, so this waits a fixed time: two seconds, some
    # fifty frames at the viewer's rate on this software renderer.
    time.sleep(2)
    if viewer.frames() != frames:
        raise Failure("%d frames presented while minimised" % (viewer.frames() - frames))
    spun = v.main_thread_runnable_seconds(viewer) - runnable
    # The loop does not wait for events: it is always running or ready to
    # run, however busy the processors are; a loop blocked in a wait would
    # be asleep nearly all the time.
    if spun < 1:
        raise Failure("the loop was running or ready to run for %.2f s of two seconds while minimised" % spun)
    if viewer.ended():
        raise Failure("Escape while minimised ended the viewer (%r)" % viewer.exit)
    v.restore(display, window)
    viewer.wait_for_frames(frames)
    v.wait_for_scene(display, viewer, window, "restored")
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case(keeps_screenshots=True)
def screenshots(session):
    """Takes each switch from the starting view and back again, a screenshot
    each (kept with --keep): lighting, blending, and fog through its positions."""
    display, viewer, window = v.start_windowed(session, "1280x1024")
    start = v.wait_for_scene(display, viewer, window, "start")
    window = shots_of_lighting_and_blending(display, viewer, window, start)
    shots_of_fog(display, viewer, window, start)


def times_start(start, region, factor):
    return probes.brightness(start, region) * factor


def shows_start(start):
    """Returns whether the shot shows the starting view, where the fans do not
    reach."""
    def check(shot):
        return all(probes.near_colour(probes.region_mean(shot, region), probes.region_mean(start, region), 3)
                   for region in (probes.NEAR_GROUND, probes.PILLAR, probes.FAR_GROUND))
    return check


def lighting_and_blending_checks(start):
    """Returns the checks of a picture lit, and of one blended, against the
    starting one. Lit with the default material, every surface shows 0.84 of
    its picture; unlit, the pillars show 0.5 of theirs and the gable all of it."""
    def lit(shot):
        pillar, gable = probes.brightness(shot, probes.PILLAR), probes.brightness(shot, probes.GABLE)
        return (probes.is_sky_blue(probes.region_mean(shot, probes.SKY))
                and times_start(start, probes.PILLAR, 1.5) <= pillar <= times_start(start, probes.PILLAR, 1.85)
                and times_start(start, probes.GABLE, 0.76) <= gable <= times_start(start, probes.GABLE, 0.92))

    def blended(shot):
        expected = probes.blended_over_sky(probes.region_mean(start, probes.NEAR_GROUND),
                                           probes.region_mean(start, probes.SKY))
        return (probes.is_sky_blue(probes.region_mean(shot, probes.SKY))
                and probes.near_colour(probes.region_mean(shot, probes.NEAR_GROUND), expected, 4)
                and probes.brightness(shot, probes.GABLE) >= times_start(start, probes.GABLE, 1.2))
    return lit, blended


def shots_of_lighting_and_blending(display, viewer, window, start):
    lit, blended = lighting_and_blending_checks(start)

    def brightness_text(shot):
        return "%s: pillar %.1f, gable %.1f; unlit %.1f, %.1f" % (
            shot.name, probes.brightness(shot, probes.PILLAR), probes.brightness(shot, probes.GABLE),
            probes.brightness(start, probes.PILLAR), probes.brightness(start, probes.GABLE))

    for key, name, check, explain in (("l", "lit", lit, brightness_text),
                                      ("l", "unlit_again", shows_start(start), probes.describe),
                                      ("b", "blended", blended, probes.describe),
                                      ("b", "unblended", shows_start(start), probes.describe)):
        viewer.press(display, key)
        v.wait_for_picture(display, viewer, window, name, check, explain)
    return window


def fog_seen(start, shot):
    """Returns the fog factors of the near and the far ground."""
    return tuple(probes.fog_factor(probes.region_mean(start, region), probes.region_mean(shot, region))
                 for region in (probes.NEAR_GROUND, probes.FAR_GROUND))


def expected_fog(mode):
    return tuple(probes.expected_fog_factor(mode, row) for row in (probes.NEAR_GROUND_ROW, probes.FAR_GROUND_ROW))


def fog_check(start, mode):
    """Returns a check of a picture in `mode`'s fog, against the starting one."""
    return lambda shot: all(abs(a - b) <= 0.02 for a, b in zip(fog_seen(start, shot), expected_fog(mode)))


def expect_fog(display, viewer, window, start, mode, name):
    v.wait_for_picture(
        display, viewer, window, name, fog_check(start, mode),
        lambda shot: "%s: fog factors near and far %.3f %.3f, expected %.3f %.3f for %s fog"
        % ((name,) + fog_seen(start, shot) + expected_fog(mode) + (mode,)))


def shots_of_fog(display, viewer, window, start):
    """G goes through the positions 1 (exponential squared), 2 (linear), 3
    (fog switched off and on, the mode kept), 4, 1, ... Each press is seen
    taken by the viewer, with a frame drawn after it."""
    viewer.press(display, "g")
    expect_fog(display, viewer, window, start, "exp2", "fog_exp2")
    viewer.press(display, "g")
    expect_fog(display, viewer, window, start, "linear", "fog_linear")
    # Position 3 draws what position 2 drew; the fifth press below shows
    # that this one counted.
    viewer.press(display, "g")
    expect_fog(display, viewer, window, start, "linear", "fog_position_3")
    # A context set up at position 3 keeps GL's initial mode, exponential,
    # with fog off; the press to position 4 switches it on in that mode.
    viewer.press(display, "F1", wait_release=False)
    v.answer(display, v.REFUSAL, "Return", viewer)
    window = v.expect_windowed(display, viewer)
    v.wait_for_picture(display, viewer, window, "new_window", shows_start(start), probes.describe, timeout=20)
    viewer.press(display, "g")
    expect_fog(display, viewer, window, start, "exp", "fog_exp")
    # Back to position 1: had any press been lost, this would be position 4
    # and the fog still exponential.
    viewer.press(display, "g")
    expect_fog(display, viewer, window, start, "exp2", "fog_exp2_again")
    viewer.press(display, "f")
    v.wait_for_picture(display, viewer, window, "fog_off", shows_start(start), probes.describe)


@case()
def controls(session):
    """Holding Left turns the view, O puts it back, L switches lighting on
    and, pressed again, off; with no key held the picture stays."""
    display = session.start_xvfb("1280x1024")
    viewer = session.start_viewer(display)
    v.answer(display, v.QUESTION, "Escape", viewer)
    window = v.wait_for_viewer(display, viewer)
    start = v.wait_for_picture(display, viewer, window, "start",
                               lambda shot: probes.is_sky_blue(probes.region_mean(shot, probes.SKY)),
                               probes.describe, timeout=20)
    still = v.new_shot(display, viewer, window, "still", viewer.frames() + 10)
    if probes.changed_share(start, still) > 0.02:
        raise Failure("the picture changes by %.0f%% with no key held" % (100 * probes.changed_share(start, still)))

    def hold_until(key, name, check, explain):
        display.keydown(key)
        try:
            return v.wait_for_picture(display, viewer, window, name, check, explain)
        finally:
            display.keyup(key)
            viewer.wait_for_frames(viewer.frames() + 2)

    def changed_text(shot):
        return "%s differs by %.0f%% from the start" % (shot.name, 100 * probes.changed_share(start, shot))

    turned = hold_until("Left", "turned", lambda shot: probes.changed_share(start, shot) >= 0.10, changed_text)
    hold_until("o", "reset", lambda shot: probes.changed_share(start, shot) <= 0.02, changed_text)
    unlit = probes.brightness(start, probes.PILLAR)

    def pillar_text(shot):
        return "%s: the pillar's brightness is %.1f, unlit %.1f" % (shot.name, probes.brightness(shot, probes.PILLAR),
                                                                    unlit)
    lit = hold_until("l", "lit", lambda shot: probes.brightness(shot, probes.PILLAR) >= unlit * 1.4, pillar_text)
    after_release = v.new_shot(display, viewer, window, "lit_released", viewer.frames())
    if probes.brightness(after_release, probes.PILLAR) < unlit * 1.4:
        raise Failure("lighting went off again when L was released: " + pillar_text(after_release))
    hold_until("l", "unlit", lambda shot: probes.brightness(shot, probes.PILLAR) <= unlit * 1.1, pillar_text)
    return "Left turned %.0f%% of the picture, O brought it back, L: pillar brightness %.1f -> %.1f" % (
        100 * probes.changed_share(start, turned), unlit, probes.brightness(lit, probes.PILLAR))
