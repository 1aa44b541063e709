"""These cases run the viewer cross-built for 64-bit ARM (the arm64_build
test's tree, build/arm64/) under qemu-aarch64-static on Xvfb: the question,
a key, F1 both ways and Escape's 27, and its frames against the amd64
viewer's. The emulator draws some 40 times slower, so the cases read few
frames and wait longer."""

import os
import shutil

import numpy

from . import probes
from . import viewer as v
from .registry import case
from .session import Failure, wait_until

EMULATOR = "qemu-aarch64-static"
SIZE = (1024, 768)
# Mesa's llvmpipe rounds alike on both machines but for a few pixels.
TOLERANCE = 2          # levels per channel
MOST_APART = 0.0001    # share of the pixels


def arm64_build(session):
    """Returns the arm64 build folder, which must hold the viewer."""
    build = os.path.join(session.build, "arm64")
    session.built(os.path.join(build, "kestravin"))
    return build


def start_arm64_viewer(session, display, arguments=(), extra_env=None):
    """Starts the arm64 viewer under the emulator with the arm64 frame
    probe. On a screen of the viewer's size no mode changes, so it starts no
    display guardian, which with no binfmt handler it could not exec."""
    build = arm64_build(session)
    return session.start_viewer(display, arguments=[os.path.join(build, "kestravin")] + list(arguments),
                                extra_env=extra_env, program=shutil.which(EMULATOR), probe=build)


@case(timeout=300, labels=("arm64",))
def arm64_question_keys_and_f1(session):
    """The arm64 viewer asks its question; No gives the framed window with
    the textured scene, L lights the pillars, F1 goes to fullscreen and back
    to a window, and Escape ends it with 27."""
    display = session.start_xvfb("1024x768")
    session.start_openbox(display)
    viewer = start_arm64_viewer(session, display)
    v.answer(display, v.QUESTION, "Escape", viewer)
    window = v.expect_windowed(display, viewer)
    unlit = probes.brightness(v.wait_for_scene(display, viewer, window, "start", timeout=60), probes.PILLAR)
    viewer.press(display, "l", timeout=60)
    v.wait_for_picture(display, viewer, window, "lit",
                       lambda shot: probes.brightness(shot, probes.PILLAR) >= unlit * 1.4,
                       lambda shot: "L did not light the pillars: %.1f, unlit %.1f"
                       % (probes.brightness(shot, probes.PILLAR), unlit), timeout=60)
    viewer.press(display, "F1", wait_release=False, timeout=60)
    v.expect_fullscreen(display, viewer)
    viewer.press(display, "F1", wait_release=False, timeout=60)
    v.expect_windowed(display, viewer)
    viewer.press(display, "Escape", timeout=60)
    viewer.expect_exit_code(27, timeout=60)


def frame_read_back(session, start, name, frame, script):
    """Returns frame `frame` of a windowed viewer that `start(session,
    display, arguments, extra_env)` starts on an Xvfb screen of its own, as
    RGB rows from the bottom up, with the keys of `script` ("N+KEY" steps)."""
    folder = session.path(name + "-frames")
    os.makedirs(folder)
    display = session.start_xvfb("%dx%d" % SIZE)
    steps = list(script) + ["%d=read" % frame]
    viewer = start(session, display, ("--windowed",), {"FRAME_PROBE_SCRIPT": " ".join(steps),
                                                        "FRAME_PROBE_READS": folder})
    path = os.path.join(folder, "frame-%d.rgba" % frame)
    wait_until(lambda: os.path.exists(path) and os.path.getsize(path) == SIZE[0] * SIZE[1] * 4, 120,
               lambda: "the %s viewer read back %s" % (name, sorted(os.listdir(folder))))
    viewer.stop()
    return numpy.fromfile(path, dtype=numpy.uint8).reshape(SIZE[1], SIZE[0], 4)[:, :, :3]


def start_amd64_viewer(session, display, arguments, extra_env):
    return session.start_viewer(display, arguments=arguments, extra_env=extra_env)


@case(timeout=300, labels=("arm64",))
def arm64_frame_matches_amd64s(session):
    """Frame 30 of the arm64 viewer, lit by L after frame 10, is the amd64
    viewer's but for a few pixels a level or two apart."""
    script = ("10+L", "11-L")
    arm64 = frame_read_back(session, start_arm64_viewer, "arm64", 30, script)
    amd64 = frame_read_back(session, start_amd64_viewer, "amd64", 30, script)
    apart = numpy.abs(arm64.astype(numpy.int16) - amd64.astype(numpy.int16)).max(axis=2) > TOLERANCE
    if apart.mean() > MOST_APART:
        raise Failure("%d of %d pixels more than %d levels apart" % (apart.sum(), apart.size, TOLERANCE))
    return "%d of %d pixels more than %d levels apart" % (apart.sum(), apart.size, TOLERANCE)
