"""This module builds desktops of several outputs on Xorg's dummy driver, which
offers 16 (DUMMY0 to DUMMY15, only the first connected at start), built with
xrandr: modes added to an output light it, at a place of its own. It also reads
the screen back whole: every lit output's mode and place, the screen's size in
pixels and millimetres."""

import re

from .processes import Failure, wait_until

# These are the timings of the modes the dummy driver does not list by itself.
NEW_MODES = {
    "768x1024": "65.00 768 792 928 1048 1024 1027 1037 1066 -hsync -vsync",
}


def command(display, *argv):
    """Runs xrandr (or another client) on the display; fails on its failure."""
    result = display.run(*argv)
    if result.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
    return result.stdout


def light(display, output, mode, place, primary=False, modes=()):
    """Lights `output` in `mode` ("WxH") at `place` ("+X+Y"), first giving it
    `mode` and `modes` when it lacks them."""
    listed = outputs_modes(display).get(output, set())
    for name in (mode,) + tuple(modes):
        if name in NEW_MODES and name not in all_modes(display):
            command(display, "xrandr", "--newmode", name, *NEW_MODES[name].split())
        if name not in listed:
            command(display, "xrandr", "--addmode", output, name)
    x, y = place.lstrip("+").split("+")
    command(display, "xrandr", "--output", output, "--mode", mode, "--pos", "%sx%s" % (x, y),
            *(["--primary"] if primary else []))


def build(display, layout):
    """Builds the desktop of `layout`: (output, mode, place, primary) for each
    lit output, DUMMY0 first; returns the screen once it shows all of it."""
    for output, mode, place, primary in layout:
        light(display, output, mode, place, primary, modes=("1024x768", "1152x864"))
    wanted = {output: mode + place for output, mode, place, _ in layout}
    return wait_until(lambda: (lambda shown: shown if shown["outputs"] == wanted else None)(screen(display)), 5,
                      lambda: "the desktop shows %r, not %r" % (screen(display), wanted))


def all_modes(display):
    return set(re.findall(r"^\s+(\d+x\d+) \(", command(display, "xrandr", "--verbose"), re.M))


def outputs_modes(display):
    """Returns each output's modes by name."""
    modes, output = {}, None
    for line in command(display, "xrandr", "--current").splitlines():
        if not line.startswith(" "):
            output = line.split()[0] if " connected" in line or " disconnected" in line else None
            if output:
                modes[output] = set()
        elif output:
            modes[output].add(line.split()[0])
    return modes


def screen(display):
    """Returns {"size": "WxH", "mm": "WxH", "outputs": {output: "WxH+X+Y"}} of
    the lit outputs, read by xrandr and xdpyinfo, each a client of its own."""
    lit = {}
    size = None
    for line in command(display, "xrandr", "--current").splitlines():
        words = line.replace(",", " ").split()
        if line.startswith("Screen 0:"):
            at = words.index("current")
            size = "%sx%s" % (words[at + 1], words[at + 3])
        elif not line.startswith(" "):
            # Unprobed (--current), an output lit by added modes reads as
            # disconnected.
            place = next((word for word in words if re.fullmatch(r"\d+x\d+\+\d+\+\d+", word)), None)
            if place:
                lit[words[0]] = place
    mm = re.search(r"dimensions:\s+\d+x\d+ pixels \((\d+x\d+) millimeters\)", command(display, "xdpyinfo"))
    return {"size": size, "mm": mm.group(1) if mm else None, "outputs": lit}


def rectangle(place):
    """Returns (width, height, x, y) of "WxH+X+Y"."""
    width, height, x, y = map(int, re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", place).groups())
    return width, height, x, y


def expect_screen(display, wanted, timeout, when):
    """Waits for the screen to be as `wanted` (a `screen` reading) within
    `timeout` seconds."""
    wait_until(lambda: screen(display) == wanted, timeout,
               lambda: "the screen %s is %r, expected %r" % (when, screen(display), wanted))
