"""These cases run the viewer on desktops that change or lie, on Xorg's dummy
driver (root only): several outputs side by side or one above the other, a
portrait mode, the desktop changed between two fullscreen stretches, a guardian
killed, records of other clients, a RandR step the server refuses, a desktop
mode removed while fullscreen. Every restore must give back each output's mode
and place and the screen's size exactly."""

import os
import shutil
import signal
import socket
import struct
import subprocess

from Xlib import X, Xatom
from Xlib import display as xlib_display

from . import outputs
from . import viewer as v
from .display_mode_cases import DESKTOP, FULLSCREEN, SMALL_DESKTOP, desktop_record, expect_death_by, expect_mode, \
    expect_orderly_end, guardians_of, switch_by_f1, window_of
from .processes import Failure, wait_until
from .registry import case
from .startup_cases import unused_display_name

SIDE_BY_SIDE = [("DUMMY0", "1280x1024", "+0+0", True), ("DUMMY1", "1280x1024", "+1280+0", False)]
LAYOUTS = {
    "two_side_by_side": SIDE_BY_SIDE,
    # The primary output, the one covered, is not at the origin.
    "three_side_by_side": [("DUMMY0", "1280x1024", "+0+0", False), ("DUMMY1", "1280x1024", "+1280+0", True),
                           ("DUMMY2", "1024x768", "+2560+0", False)],
    # Covered, the lower one makes the screen less tall.
    "one_above_the_other": [("DUMMY0", "1280x1024", "+0+0", False), ("DUMMY1", "1280x1024", "+0+1024", True)],
    # Taller than wide: as wide as the new mode, taller than it.
    "portrait": [("DUMMY0", "768x1024", "+0+0", True)],
}


def covering(desktop, output):
    """Returns the screen `desktop` with `output` switched to 1024x768 at its
    place: only as large as its outputs need, its millimetres scaled with it."""
    lit = dict(desktop["outputs"])
    _, _, x, y = outputs.rectangle(lit[output])
    lit[output] = "1024x768+%d+%d" % (x, y)
    return just_holding(desktop, lit)


def just_holding(base, lit):
    """Returns the screen of the `lit` outputs, just large enough for them, its
    millimetres scaled from the screen `base`'s."""
    width = max(w + x for w, _, x, _ in map(outputs.rectangle, lit.values()))
    height = max(h + y for _, h, _, y in map(outputs.rectangle, lit.values()))
    old_width, old_height = map(int, base["size"].split("x"))
    mm_width, mm_height = map(int, base["mm"].split("x"))
    return {"size": "%dx%d" % (width, height),
            "mm": "%dx%d" % (mm_width * width // old_width, mm_height * height // old_height), "outputs": lit}


def expect_covered(display, viewer, desktop, output, when, previous=None):
    """Expects the screen switched for `output` alone, and the viewer's window
    (not `previous`) covering that output exactly; returns the window."""
    outputs.expect_screen(display, covering(desktop, output), 20, when)
    _, _, x, y = outputs.rectangle(covering(desktop, output)["outputs"][output])
    window = v.wait_for_viewer(display, viewer, lambda found: found != previous and found.is_viewable()
                               and found.geometry() == (1024, 768, x, y), "covering %s " % output)
    return window


def f1_to(display, viewer, window, check):
    """Types F1, and runs `check` of the screen once the viewer's next window
    is up."""
    viewer.press(display, "F1", wait_release=False)
    switched = v.wait_for_viewer(display, viewer, lambda found: found != window and found.is_viewable(), "new ")
    check()
    return switched


def layout_case(name, layout, window_manager=False):
    """Defines the case `name`: fullscreen on the desktop of `layout`, a
    window, the covered output's resolution changed, fullscreen again, Escape;
    under openbox where `window_manager` holds."""
    covered = next(output for output, _, _, primary in layout if primary)

    def run(session):
        display = session.start_xorg_dummy()
        desktop = outputs.build(display, layout)
        if window_manager:
            session.start_openbox(display)
        viewer = session.start_viewer(display, arguments=["--fullscreen"])
        window = expect_covered(display, viewer, desktop, covered, "while fullscreen")
        window = f1_to(display, viewer, window, lambda: outputs.expect_screen(display, desktop, 10, "windowed"))
        outputs.command(display, "xrandr", "--output", covered, "--mode", "1152x864")
        changed = wait_until(lambda: (lambda shown: shown if shown["outputs"][covered].startswith("1152x864")
                                      else None)(outputs.screen(display)), 5, "xrandr --mode 1152x864 not in force")
        viewer.press(display, "F1", wait_release=False)
        expect_covered(display, viewer, changed, covered, "fullscreen again", window)
        viewer.press(display, "Escape")
        expect_orderly_end(viewer)
        outputs.expect_screen(display, changed, 10, "after Escape")
    run.__name__ = name
    run.__doc__ = "Fullscreen, windowed, %s's mode changed, fullscreen again and Escape, outputs %s%s." % (
        covered, ", ".join("%s %s%s" % (output, mode, place) for output, mode, place, _ in layout),
        ", under openbox" if window_manager else "")
    return case(needs_root=True)(run)


for _name, _layout in LAYOUTS.items():
    globals()["desktop_" + _name] = layout_case("desktop_" + _name, _layout)
# openbox fullscreens a window on the output it is on.
desktop_three_side_by_side_under_openbox = layout_case("desktop_three_side_by_side_under_openbox",
                                                       LAYOUTS["three_side_by_side"], window_manager=True)


def uncovered(desktop, changed, covered):
    """Returns the screen once the viewer leaves fullscreen, `changed` being
    what it showed just before: `covered` back as on `desktop`, every other
    output as the user left it; the desktop's screen where that is all the
    desktop had, else one just large enough, its millimetres scaled from the
    desktop's."""
    lit = dict(changed["outputs"])
    lit[covered] = desktop["outputs"][covered]
    return desktop if lit == desktop["outputs"] else just_holding(desktop, lit)


def changed_meanwhile_case(name, layout, change, leave):
    """Defines the case `name`: fullscreen on the desktop of `layout`, another
    output changed by xrandr `change` meanwhile, then `leave` (Escape, F1, or
    SIGKILL, after which the guardian puts the mode back): the covered output's
    mode and place and the screen's size come back, and what the user changed
    stays."""
    covered = next(output for output, _, _, primary in layout if primary)

    def run(session):
        display = session.start_xorg_dummy()
        desktop = outputs.build(display, layout)
        viewer = session.start_viewer(display, arguments=["--fullscreen"])
        window = expect_covered(display, viewer, desktop, covered, "while fullscreen")
        outputs.command(display, "xrandr", *change)
        changed = wait_until(lambda: (lambda shown: shown if shown != covering(desktop, covered) else None)(
            outputs.screen(display)), 5, "xrandr %s not in force" % " ".join(change))
        wanted = uncovered(desktop, changed, covered)
        if leave == "Escape":
            viewer.press(display, "Escape")
            expect_orderly_end(viewer)
            outputs.expect_screen(display, wanted, 10, "after Escape")
        elif leave == "SIGKILL":
            viewer.signal(signal.SIGKILL)
            expect_death_by(viewer, signal.SIGKILL)
            outputs.expect_screen(display, wanted, 10, "after SIGKILL")
        else:
            f1_to(display, viewer, window, lambda: outputs.expect_screen(display, wanted, 10, "after F1"))
        return "%s: %s" % (" ".join(change), wanted["outputs"])
    run.__name__ = name
    run.__doc__ = "Fullscreen on %d outputs, xrandr %s meanwhile, then %s: only %s comes back." % (
        len(layout), " ".join(change), leave, covered)
    return case(needs_root=True)(run)


CHANGES_MEANWHILE = {
    "two_outputs_one_switched_off": (SIDE_BY_SIDE, ("--output", "DUMMY1", "--off"), "Escape"),
    "two_outputs_one_changed_in_mode": (SIDE_BY_SIDE, ("--output", "DUMMY1", "--mode", "1152x864"), "Escape"),
    "two_outputs_one_moved": (SIDE_BY_SIDE, ("--output", "DUMMY1", "--pos", "0x1024"), "Escape"),
    "three_outputs_one_switched_off": (LAYOUTS["three_side_by_side"], ("--output", "DUMMY2", "--off"), "F1"),
    "three_outputs_one_changed_in_mode": (LAYOUTS["three_side_by_side"],
                                          ("--output", "DUMMY0", "--mode", "1152x864"), "F1"),
    "three_outputs_one_moved": (LAYOUTS["three_side_by_side"], ("--output", "DUMMY2", "--pos", "0x1024"), "F1"),
    "two_outputs_one_switched_off_then_killed": (SIDE_BY_SIDE, ("--output", "DUMMY1", "--off"), "SIGKILL"),
    "three_outputs_one_changed_in_mode_then_killed": (LAYOUTS["three_side_by_side"],
                                                      ("--output", "DUMMY0", "--mode", "1152x864"), "SIGKILL"),
    "three_outputs_one_moved_then_killed": (LAYOUTS["three_side_by_side"], ("--output", "DUMMY2", "--pos", "0x1024"),
                                            "SIGKILL"),
}
for _name, (_layout, _change, _leave) in CHANGES_MEANWHILE.items():
    globals()["desktop_changed_meanwhile_" + _name] = changed_meanwhile_case(
        "desktop_changed_meanwhile_" + _name, _layout, _change, _leave)


@case(needs_root=True)
def desktop_sigkill_on_two_outputs(session):
    """After SIGKILL while fullscreen on two outputs side by side, the guardian
    puts back both."""
    display = session.start_xorg_dummy()
    desktop = outputs.build(display, SIDE_BY_SIDE)
    viewer = session.start_viewer(display, arguments=["--fullscreen"])
    expect_covered(display, viewer, desktop, "DUMMY0", "while fullscreen")
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    outputs.expect_screen(display, desktop, 10, "after the viewer was killed")


def kill_guardian(display):
    """Kills the display's one guardian; returns its pid."""
    guardians = wait_until(lambda: guardians_of(display), 5, "no display guardian runs")
    if len(guardians) != 1:
        raise Failure("guardians %s, expected one" % guardians)
    os.kill(guardians[0], signal.SIGKILL)
    return guardians[0]


@case(labels=("threads",), needs_root=True)
def desktop_guardian_killed_is_replaced(session):
    """When the first viewer's guardian is killed while fullscreen, a new one
    follows at once, holding the same record, so that a second viewer
    fullscreen meanwhile takes the desktop's mode from it, and the desktop
    comes back once both are killed."""
    display = session.start_xorg_dummy()
    first = session.start_viewer(display, arguments=["--fullscreen"], name="first viewer")
    window_of(display, first)
    expect_mode(display, FULLSCREEN, 20, "with the first viewer fullscreen")
    killed = kill_guardian(display)
    wait_until(lambda: [pid for pid in guardians_of(display) if pid != killed], 5, "no new guardian")
    second = session.start_viewer(display, arguments=["--fullscreen"], name="second viewer")
    window_of(display, second)
    for viewer in (first, second):
        viewer.signal(signal.SIGKILL)
        expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after both viewers were killed")


@case(labels=("threads",), needs_root=True)
def desktop_guardian_killed_while_a_box_is_open(session):
    """When the guardian is killed while fullscreen with a box open (a cut-off
    picture's "Error"), which holds the viewer's loop, a new guardian follows
    all the same, and puts the desktop back after SIGKILL."""
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, cwd=v.folder_with_cut_ground(session), arguments=["--fullscreen"])
    display.wait_for_window("Error", viewer)
    expect_mode(display, FULLSCREEN, 20, "while the box is open")
    killed = kill_guardian(display)
    wait_until(lambda: [pid for pid in guardians_of(display) if pid != killed], 5, "no new guardian")
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")


@case(labels=("threads",), needs_root=True)
def desktop_guardian_killed_then_windowed(session):
    """When the guardian is killed while fullscreen, F1 back to the window
    tells the new guardian that the mode is restored: a desktop the user
    changes after that stays as it is when the viewer is killed."""
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, arguments=["--fullscreen"])
    window = window_of(display, viewer)
    expect_mode(display, FULLSCREEN, 20, "with the viewer fullscreen")
    killed = kill_guardian(display)
    wait_until(lambda: [pid for pid in guardians_of(display) if pid != killed], 5, "no new guardian")
    switch_by_f1(display, viewer, window, DESKTOP, "after F1")
    display.run("xrandr", "-s", SMALL_DESKTOP[0])
    expect_mode(display, SMALL_DESKTOP, 5, "after xrandr -s %s" % SMALL_DESKTOP[0])
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    wait_until(lambda: not guardians_of(display), 10, "the guardian outlived its viewer")
    if display.display_mode() != SMALL_DESKTOP:
        raise Failure("display mode %s once the guardian ended, expected %s" % (display.display_mode(),
                                                                                 SMALL_DESKTOP))


@case(needs_root=True)
def desktop_guardian_killed_while_windowed(session):
    """When the guardian is killed while the viewer is windowed after a first
    fullscreen stretch, the next switch starts a new one, which puts the
    desktop back after SIGKILL."""
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, arguments=["--fullscreen"])
    window = window_of(display, viewer)
    expect_mode(display, FULLSCREEN, 20, "while fullscreen")
    window = f1_to(display, viewer, window, lambda: expect_mode(display, DESKTOP, 5, "windowed"))
    kill_guardian(display)
    f1_to(display, viewer, window, lambda: expect_mode(display, FULLSCREEN, 20, "fullscreen again"))
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")


def foreign_record(display, words, own_selection):
    """Makes another client's window with `words` as the desktop's record, left
    behind by its client (RetainPermanent); owning the guardians' selection
    where `own_selection` holds."""
    x = xlib_display.Display(display.name)
    window = x.screen().root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    window.change_property(x.intern_atom("_KESTRAVIN_DESKTOP_SETTING"), Xatom.CARDINAL, 32, words)
    if own_selection:
        window.set_selection_owner(x.intern_atom("_KESTRAVIN_GUARDIAN_S0"), X.CurrentTime)
        x.sync()
        return x  # the selection goes with the connection: kept open
    x.set_close_down_mode(X.RetainPermanent)
    x.sync()
    x.close()
    return None


def record_of_mode(display, mode):
    """Returns the record of the screen in `mode` (xrandr -s), and puts the
    screen back at the desktop's."""
    display.run("xrandr", "-s", mode[0])
    expect_mode(display, mode, 5, "after xrandr -s %s" % mode[0])
    words = desktop_record(display)
    display.run("xrandr", "-s", DESKTOP[0])
    expect_mode(display, DESKTOP, 5, "after xrandr -s %s" % DESKTOP[0])
    return words


def foreign_case(name, make_words, own_selection, said):
    """Defines the case `name`: another client's record (`make_words(display)`)
    is there when the viewer switches; Escape gives the desktop's own mode
    back, and standard error says `said` (a line, or nothing) once."""
    def run(session):
        display = session.start_xorg_dummy()
        kept = foreign_record(display, make_words(display), own_selection)
        viewer = session.start_viewer(display, arguments=["--fullscreen"])
        window_of(display, viewer)
        expect_mode(display, FULLSCREEN, 20, "while fullscreen")
        viewer.press(display, "Escape")
        expect_orderly_end(viewer)
        expect_mode(display, DESKTOP, 10, "after Escape")
        lines = [line for line in viewer.output().splitlines() if said and said in line]
        if said and len(lines) != 1:
            raise Failure("standard error %r, expected one line with %r" % (viewer.output(), said))
        if kept:
            kept.close()
    run.__name__ = name
    run.__doc__ = make_words.__doc__
    return case(needs_root=True)(run)


def well_formed_800x600(display):
    """A well-formed 800x600 record on another client's window, outliving
    its client: not the guardian's, so it does not count."""
    return record_of_mode(display, ("800x600", "800x600+0+0"))


def malformed_under_the_selection(display):
    """A malformed record ("1 1 0 0 0": a 1x1 screen, no CRTC) on the window
    owning the guardians' selection: it does not fit the screen, and is
    ignored with one line."""
    return [1, 1, 0, 0, 0]


def bad_rotation_under_the_selection(display):
    """A record whose CRTC has no one rotation, on the window owning the
    selection: ignored with one line."""
    words = desktop_record(display)
    words[5 + 6] = 0
    return words


def dark_under_the_selection(display):
    """A record of the desktop with its one lit CRTC switched off, on the
    window owning the selection: it would leave the monitor dark, and is
    ignored with one line."""
    words = desktop_record(display)
    crtc_words = 8 + words[5 + 7]
    return words[:5] + [words[5], 0, 0, 0] + words[9:12] + [0] + words[5 + crtc_words:]


def cut_short_under_the_selection(display):
    """A record cut short, its last word missing, on the window owning the
    selection: no record at all, ignored with one line."""
    return desktop_record(display)[:-1]


def false_mode_size_under_the_selection(display):
    """A record of a 640x480 screen whose CRTC shows the desktop's mode,
    said to be 640x480 (the server's is 1280x1024), on the window owning
    the selection: its sizes are not the server's, and it is ignored with
    one line."""
    words = desktop_record(display)
    words[0:2] = [640, 480]
    words[5 + 2:5 + 4] = [640, 480]
    return words


def far_out_under_the_selection(display):
    """A record whose CRTC is at x 2^31 - 1, on the window owning the
    selection: beyond the screen, however the sum of place and size is
    taken, and ignored with one line."""
    words = desktop_record(display)
    words[5 + 4] = 2 ** 31 - 1
    return words


desktop_record_all_dark = foreign_case("desktop_record_all_dark", dark_under_the_selection, True,
                                       "record is ignored")
desktop_record_cut_short = foreign_case("desktop_record_cut_short", cut_short_under_the_selection, True,
                                        "record is ignored")
desktop_foreign_record = foreign_case("desktop_foreign_record", well_formed_800x600, False, None)
desktop_malformed_record = foreign_case("desktop_malformed_record", malformed_under_the_selection, True,
                                        "record is ignored")
desktop_record_with_bad_rotation = foreign_case("desktop_record_with_bad_rotation", bad_rotation_under_the_selection,
                                                True, "record is ignored")
desktop_record_of_false_mode_size = foreign_case("desktop_record_of_false_mode_size",
                                                 false_mode_size_under_the_selection, True, "record is ignored")
desktop_record_far_out = foreign_case("desktop_record_far_out", far_out_under_the_selection, True, "record is ignored")


def start_guardian(session, env, log):
    """Starts the display guardian as the viewer starts it, with `env` and its
    standard error in `log`: our end of its link."""
    ours, theirs = socket.socketpair()
    with theirs, open(log, "wb") as errors:
        subprocess.run([session.built("kestravin-display-guardian")], stdin=theirs, stderr=errors, env=env,
                       timeout=10, check=True)
    return ours


def hand_record(link, words):
    link.sendall(b"M" + struct.pack("=%dI" % (len(words) + 1), len(words), *words))
    link.settimeout(10)
    if link.recv(1) != b"W":
        raise Failure("the guardian did not say it watches")


def refused_restore_case(name, edit, refused, layout=None, change=(), before=None, video_kib=32768):
    """Defines the case `name`: a guardian, left by its viewer, holds the
    desktop's record (of `layout`, if given) as `edit` changes it, which the
    server refuses a step of (`refused`, "request MAJOR.MINOR: ERROR"), while
    the screen shows what xrandr `change` made of it (the lit outputs
    `before`): it puts back what the screen showed before, all of it, and says
    so once, naming the request and the error."""
    def run(session):
        display = session.start_xorg_dummy(video_kib=video_kib)
        if layout:
            outputs.build(display, layout)
        words = desktop_record(display)
        edit(words)
        if change:
            outputs.command(display, "xrandr", *change)
        shown = wait_until(lambda: (lambda screen: screen if before is None or screen["outputs"] == before else None)(
            outputs.screen(display)), 5, lambda: "the screen shows %r, not %r" % (outputs.screen(display), before))
        log = session.path("guardian.log")
        with start_guardian(session, display.env, log) as link:
            hand_record(link, words)
            link.shutdown(socket.SHUT_WR)
            if link.recv(1) != b"":
                raise Failure("the guardian said more than it watches")
        wait_until(lambda: not guardians_of(display), 10, "the guardian did not end")
        outputs.expect_screen(display, shown, 5, "after the refused restore")
        with open(log) as file:
            said = file.read()
        if said.count("\n") != 1 or "refused a step" not in said or "(%s" % refused not in said or \
                "back as it was" not in said:
            raise Failure("the guardian said %r" % said)
        return said.strip()
    run.__name__ = name
    run.__doc__ = edit.__doc__
    return case(needs_root=True)(run)


def second_output_turned_left(words):
    """A record whose last step the server refuses (a second output turned
    left, which the dummy driver cannot) by a failed reply to
    RRSetCrtcConfig (140.21): the guardian puts back what the screen
    showed before, and says so once."""
    # DUMMY1's CRTC, the second one, turned left: 1024 wide, 1280 high, on
    # a screen that holds it.
    words[1] = 1280
    words[5 + 9 + 6] = 2


def screen_past_the_video_memory(words):
    """A record of the desktop on a screen wider than the video memory
    holds, refused only through an X error on RRSetScreenSize (140.7),
    which has no reply, with nothing else to change: the guardian puts
    back what the screen showed before, and says so once."""
    words[0] = 2304


desktop_step_refused_halfway = refused_restore_case(
    "desktop_step_refused_halfway", second_output_turned_left, "request 140.21: BadMatch", layout=SIDE_BY_SIDE,
    change=("--output", "DUMMY1", "--off", "--output", "DUMMY0", "--mode", "1024x768"),
    before={"DUMMY0": "1024x768+0+0"})
desktop_screen_size_refused_by_an_error = refused_restore_case(
    "desktop_screen_size_refused_by_an_error", screen_past_the_video_memory, "request 140.7: BadMatch",
    video_kib=8704)


def published_record(display):
    """Returns the words on the window owning the guardians' selection; None
    when no window owns it."""
    owner = display.x.get_selection_owner(display.atom("_KESTRAVIN_GUARDIAN_S0"))
    if owner == X.NONE:
        return None
    found = owner.get_full_property(display.atom("_KESTRAVIN_DESKTOP_SETTING"), Xatom.CARDINAL)
    return list(found.value) if found else []


@case(needs_root=True)
def desktop_second_guardian_keeps_off_the_selection(session):
    """With two guardians at once, as for two fullscreen viewers, the second,
    handed another record (800x600), neither takes the guardians' selection
    from the first nor, told the mode is restored, gives up the first one's. A
    viewer switching next, while the screen shows 1024x768, takes the first
    one's record, and Escape gives the desktop's mode back."""
    display = session.start_xorg_dummy()
    desktop = desktop_record(display)
    other = record_of_mode(display, ("800x600", "800x600+0+0"))
    with start_guardian(session, display.env, session.path("first guardian.log")) as first:
        hand_record(first, desktop)
        with start_guardian(session, display.env, session.path("second guardian.log")) as second:
            hand_record(second, other)
            second.sendall(b"R")
            second.shutdown(socket.SHUT_WR)
            if second.recv(1) != b"":
                raise Failure("the second guardian said more than it watches")
        # The second guardian synced with the server before it ended.
        found = published_record(display)
        if found != desktop:
            raise Failure("the selection's owner holds %r after the second guardian ended, expected the first "
                          "one's %r" % (found, desktop))
        display.run("xrandr", "-s", FULLSCREEN[0])
        expect_mode(display, FULLSCREEN, 5, "after xrandr -s %s" % FULLSCREEN[0])
        viewer = session.start_viewer(display, arguments=["--fullscreen"])
        window_of(display, viewer)
        viewer.press(display, "Escape")
        expect_orderly_end(viewer)
        expect_mode(display, DESKTOP, 10, "after Escape")
        first.sendall(b"R")


@case()
def desktop_guardian_publishes_before_it_answers(session):
    """A guardian answers that it watches only once the record it was
    handed is on the window owning the guardians' selection, so that a
    viewer switching at that instant takes it. Twenty records in a row,
    each looked for as soon as the answer comes, as the answer and the
    publishing would race."""
    display = session.start_xvfb()
    words = desktop_record(display)
    with start_guardian(session, display.env, session.path("guardian.log")) as link:
        for number in range(20):
            words[2] = 100 + number
            hand_record(link, words)
            found = published_record(display)
            if found != words:
                raise Failure("when the guardian answered record %d, the selection's owner held %r" % (number, found))
            link.sendall(b"R")


@case(needs_root=True)
def desktop_records_at_the_same_instant(session):
    """Takes the desktop's record over and over for a second while another
    viewer and its guardian publish the record, switch to 1024x768, switch back
    and withdraw it, as fast as they can: every record is the desktop's, none
    the other viewer's mode. And two guardians publish and withdraw as fast
    as they can for a second: neither takes the selection from the other
    (screen_setting_tests)."""
    display = session.start_xorg_dummy()
    tests = session.start("screen_setting_tests", [session.built("tests/e2e/screen_setting_tests")], env=display.env)
    exit = tests.wait_for_exit(60)
    if exit.code != 0:
        raise Failure("screen_setting_tests: %r\n%s" % (exit, tests.output()))
    return tests.output().strip().splitlines()[-1]


# This script stands beside a copy of the viewer in place of its guardian:
# started first, it only notes so; started again, it kills the viewer, which
# waits for it, and only then runs the real guardian.
GUARDIAN_THAT_KILLS_ITS_VIEWER = """#!/bin/sh
if [ -e "$0.started" ]; then kill -KILL "$PPID"; else : >"$0.started"; fi
exec "%s" "$@"
"""


@case(labels=("threads",), needs_root=True)
def desktop_viewer_killed_as_its_new_guardian_starts(session):
    """When the guardian is killed while fullscreen, and the viewer killed by
    the new guardian as it starts, before the viewer could write to it, the
    record was in the link before the new guardian started, and the desktop's
    mode comes back."""
    folder = session.path("viewer")
    os.mkdir(folder)
    shutil.copy(session.built("kestravin"), folder)
    with open(os.path.join(folder, "kestravin-display-guardian"), "w") as script:
        script.write(GUARDIAN_THAT_KILLS_ITS_VIEWER % session.built("kestravin-display-guardian"))
    os.chmod(os.path.join(folder, "kestravin-display-guardian"), 0o755)
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, arguments=["--fullscreen"], program=os.path.join(folder, "kestravin"))
    window_of(display, viewer)
    expect_mode(display, FULLSCREEN, 20, "while fullscreen")
    kill_guardian(display)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")


# These are two modes of one size, and a timing of the dummy's own.
MODES_1200x900 = {"1200x900": "88.50 1200 1272 1392 1584 900 903 907 934 -hsync +vsync",
                  "1200x900b": "80.00 1200 1272 1392 1584 900 903 907 934 -hsync +vsync"}


def mode_gone_case(name, kept, restored):
    """Defines the case `name`: the desktop at 1200x900, that mode removed
    while fullscreen (with `kept` modes of its size left): Escape gives the
    output `restored` and one line that says so."""
    def run(session):
        display = session.start_xorg_dummy()
        for mode in ("1200x900",) + kept:
            outputs.command(display, "xrandr", "--newmode", mode, *MODES_1200x900[mode].split())
            outputs.command(display, "xrandr", "--addmode", "DUMMY0", mode)
        outputs.command(display, "xrandr", "--output", "DUMMY0", "--mode", "1200x900")
        expect_mode(display, ("1200x900", "1200x900+0+0"), 5, "after xrandr --mode 1200x900")
        viewer = session.start_viewer(display, arguments=["--fullscreen"])
        window_of(display, viewer)
        expect_mode(display, FULLSCREEN, 20, "while fullscreen")
        outputs.command(display, "xrandr", "--delmode", "DUMMY0", "1200x900")
        outputs.command(display, "xrandr", "--rmmode", "1200x900")
        viewer.press(display, "Escape")
        expect_orderly_end(viewer)
        expect_mode(display, restored, 10, "after Escape")
        lines = [line for line in viewer.output().splitlines() if "gone" in line]
        if len(lines) != 1:
            raise Failure("standard error %r, expected one line saying the mode is gone" % viewer.output())
        return lines[0]
    run.__name__ = name
    run.__doc__ = "The desktop's 1200x900 mode removed while fullscreen, %s: the output comes back at %s." % (
        "another of its size kept" if kept else "none of its size kept", restored[1])
    return case(needs_root=True)(run)


desktop_mode_gone_same_size = mode_gone_case("desktop_mode_gone_same_size", ("1200x900b",),
                                             ("1200x900", "1200x900+0+0"))
desktop_mode_gone_preferred = mode_gone_case("desktop_mode_gone_preferred", (), DESKTOP)


@case(needs_root=True)
def desktop_guardian_window_destroyed(session):
    """Another client destroys the guardian's window while fullscreen: F1
    to a window and back gives no raw X error on standard error, and the
    guardian still puts the desktop back after SIGKILL."""
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, arguments=["--fullscreen"])
    window = window_of(display, viewer)
    expect_mode(display, FULLSCREEN, 20, "while fullscreen")
    x = xlib_display.Display(display.name)
    owner = x.get_selection_owner(x.intern_atom("_KESTRAVIN_GUARDIAN_S0"))
    if owner == X.NONE:
        raise Failure("no window owns the guardians' selection")
    owner.destroy()
    x.sync()
    x.close()
    window = f1_to(display, viewer, window, lambda: expect_mode(display, DESKTOP, 5, "windowed"))
    f1_to(display, viewer, window, lambda: expect_mode(display, FULLSCREEN, 20, "fullscreen again"))
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    expect_mode(display, DESKTOP, 10, "after the viewer was killed")
    if "X Error" in viewer.output():
        raise Failure("standard error: %r" % viewer.output())


def guardian_said(session, env):
    """Returns what the display guardian, started as the viewer starts it with
    `env`, says on standard error before it ends for want of a display."""
    log = session.path("guardian.log")
    with start_guardian(session, env, log):
        wait_until(lambda: open(log).read().endswith("\n"), 10, "the guardian said nothing")
    with open(log) as file:
        return file.read()


def expect_said(said, wanted):
    if said != wanted:
        raise Failure("the guardian said %r, expected %r" % (said, wanted))


@case()
def desktop_guardian_refused_by_the_display(session):
    """Where a display refuses the guardian's connection (its clients' limit
    reached), where the display is not there, and with no DISPLAY, the guardian
    names the reason, on one line."""
    display = session.start_xvfb(arguments=["-maxclients", "64"])
    held = []
    try:
        while True:
            held.append(xlib_display.Display(display.name))
    except Exception:
        pass
    try:
        said = guardian_said(session, display.env)
    finally:
        for connection in held:
            connection.close()
    expect_said(said, "Display guardian: cannot open display %s: Maximum number of clients reached\n" % display.name)
    missing = unused_display_name()
    expect_said(guardian_said(session, dict(display.env, DISPLAY=missing)),
                "Display guardian: cannot open display %s\n" % missing)
    without = {name: value for name, value in display.env.items() if name != "DISPLAY"}
    expect_said(guardian_said(session, without), "Display guardian: DISPLAY is not set\n")


@case(needs_root=True)
def desktop_switch_refused(session):
    """A switch the server refuses (the portrait primary output, rightmost,
    widens the screen past the video memory) only through an X error on
    the screen's size, a request with no reply: the screen stays as it
    was, one line says so and names that request (RRSetScreenSize, 140.7)
    and the error, and Yes to the refusal box gives the window. Then
    the desktop changes, and the viewer is killed: the guardian, given up
    with the refusal, leaves the new desktop alone."""
    display = session.start_xorg_dummy(video_kib=8704)
    desktop = outputs.build(display, [("DUMMY0", "1280x1024", "+0+0", False),
                                      ("DUMMY1", "768x1024", "+1280+0", True)])
    viewer = session.start_viewer(display)
    v.answer(display, v.QUESTION, "Return", viewer)
    v.answer(display, v.REFUSAL, "Return", viewer)
    v.wait_for_viewer(display, viewer)
    outputs.expect_screen(display, desktop, 5, "after the refused switch")
    lines = [line for line in viewer.output().splitlines() if "refused" in line]
    if len(lines) != 1 or "(request 140.7: BadMatch" not in lines[0]:
        raise Failure("standard error %r, expected one line saying the screen's size was refused" % viewer.output())
    outputs.command(display, "xrandr", "--output", "DUMMY0", "--mode", "1152x864")
    changed = wait_until(lambda: (lambda shown: shown if shown["outputs"]["DUMMY0"].startswith("1152x864")
                                  else None)(outputs.screen(display)), 5, "xrandr --mode 1152x864 not in force")
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)
    wait_until(lambda: not guardians_of(display), 10, "the guardian did not end")
    outputs.expect_screen(display, changed, 1, "after the viewer was killed")
    return lines[0]


RESTORED = "the desktop's is back"


def killed_together(session):
    """Starts a viewer fullscreen on Xorg's dummy driver with a runtime folder
    of its own, then it and its guardian killed together (the viewer stopped
    first, so that no new guardian follows): (display, env) with the display
    still in the viewer's mode; `env` has that runtime folder."""
    runtime = session.path("runtime")
    os.mkdir(runtime, 0o700)
    display = session.start_xorg_dummy()
    env = dict(display.env, XDG_RUNTIME_DIR=runtime)
    viewer, guardians = fullscreen_with_its_guardians(session, display, env, "killed viewer")
    kill_with_its_guardians(viewer, guardians)
    wait_until(lambda: not guardians_of(display), 5, "a guardian outlived the kill")
    expect_mode(display, FULLSCREEN, 1, "after both were killed")
    return display, env


def fullscreen_with_its_guardians(session, display, env, name):
    """Starts a viewer called `name` fullscreen with `env`, the first on the
    display; returns it once it is fullscreen, and the pids of its
    guardians."""
    viewer = session.start_viewer(env, arguments=["--fullscreen"], name=name)
    window_of(display, viewer)
    expect_mode(display, FULLSCREEN, 20, "while fullscreen")
    return viewer, wait_until(lambda: guardians_of(display), 5, "no display guardian runs")


def kill_with_its_guardians(viewer, guardians):
    """Kills `viewer` and its `guardians` together, the viewer stopped first,
    so that no new guardian follows."""
    viewer.signal(signal.SIGSTOP)
    for guardian in guardians:
        os.kill(guardian, signal.SIGKILL)
    viewer.signal(signal.SIGKILL)
    expect_death_by(viewer, signal.SIGKILL)


@case(needs_root=True)
def desktop_both_killed_mode_back_at_next_start(session):
    """When the viewer and its guardian are killed together while fullscreen,
    the next viewer started on that display puts the desktop's mode back before
    it asks its question, with one line, and only once."""
    display, env = killed_together(session)
    viewer = session.start_viewer(env)
    display.wait_for_window(v.QUESTION, viewer)
    # The mode comes back as the display starts, before the box is made.
    expect_mode(display, DESKTOP, 1, "with the question up")
    v.answer(display, v.QUESTION, "Escape", viewer)
    v.wait_for_viewer(display, viewer)
    viewer.press(display, "Escape")
    expect_orderly_end(viewer)
    lines = [line for line in viewer.output().splitlines() if line.startswith("kestravin:")]
    if len(lines) != 1 or RESTORED not in lines[0]:
        raise Failure("standard error %r, expected one line saying the desktop's mode is back" % viewer.output())
    again = session.start_viewer(env, arguments=["--windowed"], name="next viewer")
    v.wait_for_viewer(display, again)
    again.press(display, "Escape")
    expect_orderly_end(again)
    if "kestravin:" in again.output():
        raise Failure("the next viewer said %r" % again.output())
    return lines[0]


@case(needs_root=True)
def desktop_both_killed_while_another_viewer_is_fullscreen(session):
    """When the first of two fullscreen viewers and its guardian are killed
    together, a viewer started next leaves the display to the other one,
    still fullscreen: the mode stays 1024x768 until Escape ends that one,
    which puts the desktop's mode back."""
    runtime = session.path("runtime")
    os.mkdir(runtime, 0o700)
    display = session.start_xorg_dummy()
    env = dict(display.env, XDG_RUNTIME_DIR=runtime)
    killed, guardians = fullscreen_with_its_guardians(session, display, env, "killed viewer")
    other = session.start_viewer(env, arguments=["--fullscreen"], name="other viewer")
    window_of(display, other)
    wait_until(lambda: len(guardians_of(display)) == 2, 5, "the other viewer's guardian does not run")
    kill_with_its_guardians(killed, guardians)
    wait_until(lambda: set(guardians_of(display)).isdisjoint(guardians), 5, "a guardian outlived the kill")
    again = session.start_viewer(env, arguments=["--windowed"], name="next viewer")
    window_of(display, again)
    # Whatever the next viewer put back, it did before its window was made.
    expect_mode(display, FULLSCREEN, 1, "with the other viewer still fullscreen")
    for viewer in (again, other):
        window_of(display, viewer)
        viewer.press(display, "Escape")
        expect_orderly_end(viewer)
    expect_mode(display, DESKTOP, 10, "after the other viewer ended")
    if RESTORED in again.output():
        raise Failure("the next viewer said %r" % again.output())


def restore_display(session, env):
    """Runs `kestravin --restore-display` to its end; returns (exit code,
    standard error)."""
    result = subprocess.run([session.built("kestravin"), "--restore-display"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)
    if result.stdout:
        raise Failure("--restore-display wrote %r to standard output" % result.stdout)
    return result.returncode, result.stderr


def nothing_more(display, env):
    """Nothing more: the record left is put back."""


def desktop_changed(display, env):
    """The user changed the desktop to 800x600 since: it stays as it is."""
    display.run("xrandr", "-s", SMALL_DESKTOP[0])
    expect_mode(display, SMALL_DESKTOP, 5, "after xrandr -s %s" % SMALL_DESKTOP[0])


def folder_open_to_others(display, env):
    """The record's folder made one that others may write to: no record
    there counts, and the screen stays as it is."""
    os.chmod(os.path.join(env["XDG_RUNTIME_DIR"], "kestravin"), 0o777)


def record_of_another_user(display, env):
    """The record made another user's (nobody's): it does not count, and
    the screen stays as it is."""
    folder = os.path.join(env["XDG_RUNTIME_DIR"], "kestravin")
    for name in os.listdir(folder):
        os.chown(os.path.join(folder, name), 65534, 65534)


def restore_display_case(name, then, said, mode):
    """Defines the case `name`: the viewer and its guardian killed together,
    then `then(display, env)`; `kestravin --restore-display` ends with 0 and
    the line `said`, and the display is in `mode`; run again, it says nothing
    was left."""
    def run(session):
        display, env = killed_together(session)
        then(display, env)
        code, errors = restore_display(session, env)
        if code != 0 or errors.count("\n") != 1 or said not in errors:
            raise Failure("--restore-display ended with %d, saying %r; expected 0 and %r" % (code, errors, said))
        expect_mode(display, mode, 1, "after --restore-display")
        code, again = restore_display(session, env)
        if code != 0 or again != "kestravin: no display mode left to restore\n":
            raise Failure("--restore-display again ended with %d, saying %r" % (code, again))
        return errors.strip()
    run.__name__ = name
    run.__doc__ = "--restore-display after the viewer and its guardian were killed together. " + then.__doc__
    return case(needs_root=True)(run)


desktop_restore_display = restore_display_case("desktop_restore_display", nothing_more, RESTORED, DESKTOP)
desktop_restore_display_after_a_change = restore_display_case(
    "desktop_restore_display_after_a_change", desktop_changed, "it stays as it is", SMALL_DESKTOP)
desktop_restore_display_from_an_open_folder = restore_display_case(
    "desktop_restore_display_from_an_open_folder", folder_open_to_others, "no display mode left to restore",
    FULLSCREEN)
desktop_restore_display_of_another_user = restore_display_case(
    "desktop_restore_display_of_another_user", record_of_another_user, "no display mode left to restore",
    FULLSCREEN)


def centred_on(display, window, output_place):
    """Returns the client rectangle (width, height, x, y) that `window`, its
    frame around it, has centred in the work area within the output at
    `output_place` ("WxH+X+Y")."""
    width, height, x, y = outputs.rectangle(output_place)
    left, top, right, bottom = v.work_area(display)
    area = (max(x, left), max(y, top), min(x + width, right), min(y + height, bottom))
    frame_left, frame_right, frame_top, frame_bottom = window.frame_extents()
    client_width, client_height = window.size()
    room_width = area[2] - area[0] - frame_left - frame_right
    room_height = area[3] - area[1] - frame_top - frame_bottom
    return (client_width, client_height, area[0] + frame_left + (room_width - client_width) // 2,
            area[1] + frame_top + (room_height - client_height) // 2)


def expect_centred_on(display, viewer, output_place, when, previous=None):
    """Expects the viewer's framed window (not `previous`) centred in the work
    area of the output at `output_place`; returns it."""
    window = v.wait_for_viewer(display, viewer, lambda found: found != previous and v.is_windowed(found),
                               "windowed ")
    wait_until(lambda: window.geometry() == centred_on(display, window, output_place), 10,
               lambda: "%s: the window is at %s, not %s, centred on the output at %s" % (
                   when, window.geometry(), centred_on(display, window, output_place), output_place))
    return window


def on_the_covered_output_case(name, layout):
    """Defines the case `name`: under openbox on the desktop of `layout`, whose
    primary output is not at the origin, the window starts centred in that
    output's work area, F1 covers that output, and F1 back puts the window
    centred there again."""
    covered = next(output for output, _, _, primary in layout if primary)

    def run(session):
        display = session.start_xorg_dummy()
        desktop = outputs.build(display, layout)
        session.start_openbox(display)
        place = desktop["outputs"][covered]
        viewer = session.start_viewer(display, arguments=["--windowed"])
        window = expect_centred_on(display, viewer, place, "at the start")
        viewer.press(display, "F1", wait_release=False)
        window = expect_covered(display, viewer, desktop, covered, "fullscreen", window)
        viewer.press(display, "F1", wait_release=False)
        outputs.expect_screen(display, desktop, 10, "windowed again")
        expect_centred_on(display, viewer, place, "after F1 back", window)
        viewer.press(display, "Escape")
        expect_orderly_end(viewer)
    run.__name__ = name
    run.__doc__ = "Under openbox, outputs %s: the window centred in %s's work area at the start and after " \
        "fullscreen on it and F1 back." % (
            ", ".join("%s %s%s" % (output, mode, place) for output, mode, place, _ in layout), covered)
    return case(needs_root=True)(run)


# The primary output is the middle one, or the lower one.
desktop_window_on_the_covered_output_of_three = on_the_covered_output_case(
    "desktop_window_on_the_covered_output_of_three", LAYOUTS["three_side_by_side"])
desktop_window_on_the_covered_lower_output = on_the_covered_output_case(
    "desktop_window_on_the_covered_lower_output", LAYOUTS["one_above_the_other"])
