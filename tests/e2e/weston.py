"""This module nests weston in an X display. `Compositors` is mixed into the
session, whose `start` and `path` it uses."""

import os

from .processes import Failure, Server, wait_until


class Weston(Server):
    """Stands for weston on its X11 backend, drawing into a window on an Xvfb:
    its headless backend offers no seat, without which SDL's Wayland driver
    crashes. `env` is the environment for its Wayland clients."""

    def output_window(self, display):
        """Returns the X window weston draws its output into."""
        return next((window for window in display.windows() if (window.name() or "").startswith("Weston")),
                    None)


class Compositors:
    """Gives a session the Wayland compositors it starts."""

    def start_weston(self, display, size="1024x768", scale=1, timeout=15):
        """Starts weston nested in the X display, with the pixman renderer and
        an output of `size` device pixels at buffer scale `scale`; returns a
        `Weston` whose `env` has WAYLAND_DISPLAY and XDG_RUNTIME_DIR for its
        clients. Ready once its socket is there."""
        runtime = self.path("xdg-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        socket_name = "wayland-e2e"
        width, height = (int(length) // scale for length in size.split("x"))
        env = dict(display.env, XDG_RUNTIME_DIR=runtime)
        weston = self.start("weston", ["weston", "--backend=x11-backend.so", "--use-pixman", "--no-config",
                                       "--socket=" + socket_name, "--width=%d" % width, "--height=%d" % height,
                                       "--scale=%d" % scale, "--idle-time=0"], env=env, kind=Weston)
        socket_path = os.path.join(runtime, socket_name)
        wait_until(lambda: os.path.exists(socket_path) or weston.ended(), timeout,
                   lambda: "weston made no socket: %s" % weston.output()[-2000:])
        if weston.ended():
            raise Failure("weston ended (%r): %s" % (weston.exit, weston.output()[-2000:]))
        wait_until(lambda: weston.output_window(display), timeout, "weston showed no output window")
        weston.env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket_name,
                          SDL_VIDEODRIVER="wayland")
        weston.env.pop("DISPLAY", None)
        return weston
