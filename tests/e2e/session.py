"""This module gives the end-to-end tests and the benchmarks their display
servers, programs, windows, keys and screenshots, through one session.

A `Session` owns everything a case starts: a scratch folder, the display
servers (Xvfb, Xorg on the dummy driver, weston nested in Xvfb), openbox,
and the programs under test. Each process runs in a process group of its
own, and every group is ended when the session ends, however it ends (an
exception, Ctrl-C, or SIGTERM from CTest's timeout through
`stop_on_terminate`), so SDL's forked message-box children go too. Every
wait is bounded.

    with Session("windowed", build="build") as session:
        display = session.start_xvfb("1280x1024")
        session.start_openbox(display)
        viewer = session.start_viewer(display)
        box = display.wait_for_window("Start FullScreen?", viewer)
        display.focus(box)
        display.key("Escape")
        window = display.wait_for_window("Kestravin 1.4", viewer)
        viewer.wait_for_focus_report(window)
        viewer.wait_for_frames(0)                   # a frame presented
        shot = display.screenshot(window, "start")  # a Screenshot, decoded once
        viewer.press(display, "Escape")
        exit = viewer.wait_for_exit()                # an Exit: .code or .signal

A check that fails raises `Failure`; one that cannot run here raises
`Skip`. The programs started through `start_viewer` carry the frame probe
(tools/frame_probe.c), through which `Program.counters` reads the frames
they presented, the key presses and the focus reports they were handed.

The session is put together from the modules of what it starts:
`processes` (programs and the waits on them), `xdisplay` (X servers,
windows, keys, screenshots), `weston`, `wine` and `browser` (Chromium,
Firefox and WebKit, and a static web server); the names the cases
use are importable from here.
"""

import contextlib
import os
import shutil
import tempfile

from .browser import Browsers
from .processes import (Failure, Program, Skip, Terminated, cpu_seconds,  # noqa: F401
                        runnable_seconds, stop_on_terminate, wait_until)
from .weston import Compositors
from .wine import WinePrefixes, make_wine_prefix, wine_env  # noqa: F401
from .xdisplay import XServers

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Session(XServers, Compositors, WinePrefixes, Browsers):
    """Holds the scratch folder and every process of one case. `build` is the
    build folder; `keep`, if given, a folder that gets every screenshot as
    NAME.png."""

    def __init__(self, name, build=None, keep=None):
        self.name = name
        self.build = os.path.abspath(build or os.path.join(ROOT, "build"))
        self.keep = os.path.abspath(keep) if keep else None
        self.work = None
        self.processes = []
        self.displays = []
        self.cleanups = []

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="kestravin-e2e-")
        if self.keep:
            os.makedirs(self.keep, exist_ok=True)
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Ends every program, then the window managers, then the servers."""
        for display in self.displays:
            display.close()
        for process in reversed(self.processes):
            with contextlib.suppress(Exception):
                process.stop()
        self.processes = []
        for cleanup in self.cleanups:
            with contextlib.suppress(Exception):
                cleanup()
        self.cleanups = []
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)
            self.work = None

    def logs(self, lines=40):
        """Returns the last lines of every started program's output, for a
        failure."""
        parts = []
        for process in self.processes:
            text = process.output().rstrip().splitlines()[-lines:]
            if text:
                parts.append("  %s:\n%s" % (process.name, "\n".join("  | " + line for line in text)))
        return "\n".join(parts)

    def path(self, name):
        """Returns a path in the scratch folder."""
        return os.path.join(self.work, name)

    def keep_screenshot(self, shot):
        if self.keep:
            shot.save(os.path.join(self.keep, shot.name + ".png"))

    def built(self, relative):
        """Returns a program in the build folder; fails if it was not built."""
        path = os.path.join(self.build, relative)
        if not os.path.exists(path):
            raise Failure("%s is not built (cmake --build %s)" % (path, self.build))
        return path

    def probe(self, build=None):
        """Returns the frame probe of the build folder (or of another build,
        such as the arm64 one, for its programs), through a link in the
        scratch folder, as LD_PRELOAD splits at spaces, which the build
        folder's path may have."""
        build = build or self.build
        link = self.path("frame_probe.so" if build == self.build else "frame_probe-%s.so" % os.path.basename(build))
        if not os.path.exists(link):
            os.symlink(self.built(os.path.join(build, "tools", "frame_probe.so")), link)
        return link

    def start(self, name, argv, env=None, cwd=None, probe=False, kind=Program, pass_fds=()):
        """Starts a program in a process group of its own; `probe` preloads
        the frame probe into it (True: this build's, or a build folder's).
        Its caches (Mesa's shaders, openbox's log) go to the scratch folder,
        not the home folder, unless `env` says where."""
        probe_path = self.probe(probe if isinstance(probe, str) else None) if probe else None
        env = dict(env if env is not None else os.environ)
        env.setdefault("XDG_CACHE_HOME", self.path("cache"))
        process = kind(self, name, argv, env, cwd or ROOT, probe_path, pass_fds)
        self.processes.append(process)
        return process

    def start_viewer(self, env, cwd=None, arguments=(), extra_env=None, traced=None, program=None, name="viewer",
                     probe=True):
        """Starts the viewer (`program`, kestravin in the build folder by
        default) with the frame probe, on the display whose `env` is given (a
        Display's or a Weston's), from `cwd` (the repository root, where img/
        is, by default). With `traced` (a Display), it talks to that display
        through xtrace, whose log `xtrace_texts` reads. Two viewers at once
        need a `name` each: it names the files the session keeps of them.
        `probe` is the frame probe's, as for start."""
        env = dict(env.env if hasattr(env, "env") else env, **(extra_env or {}))
        if traced is not None:
            env["DISPLAY"] = self.start_xtrace(traced)
        argv = [program or self.built("kestravin")] + list(arguments)
        return self.start(name, argv, env=env, cwd=cwd, probe=probe)
