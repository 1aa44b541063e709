"""This module holds what the benchmarks share (tools/bench_frame_loop,
tools/bench_startup): the two programs they compare, built in Release, and one
start of one of them on a display of the end-to-end session
(tests/e2e/session.py), timed from outside through the frame probe
(tools/frame_probe.c).

The probe notes the moment each 1024x768 frame is handed over (when
SDL_GL_SwapWindow returns) and times SDL's message boxes, so that the
viewer's start-up question, from the moment SDL forks the process that shows
it until the script's answer comes back, is not counted as start-up. Peak
memory and CPU time come from the kernel (wait4, /proc/PID/stat).
"""

import os
import signal
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Builds use the cores the benchmark may run on (taskset), not every core.
JOBS = str(len(os.sched_getaffinity(0)))
sys.path.insert(0, ROOT)

from tests.e2e.session import (Failure, Session, Terminated, cpu_seconds, make_wine_prefix,  # noqa: E402,F401
                               stop_on_terminate, wait_until)
from tests.e2e.viewer import QUESTION, TITLE  # noqa: E402

FLOOR_TITLE = "Kestravin floor"
FRAME_WIDTH, FRAME_HEIGHT = 1024, 768


class BenchError(Exception):
    pass


def format_figure(values, scale, unit, digits):
    """Formats the median of `values` times `scale`, with its unit if any,
    and their least and greatest."""
    middle, low, high = (v * scale for v in (statistics.median(values), min(values), max(values)))
    return "%.*f%s [%.*f .. %.*f]" % (digits, middle, " " + unit if unit else "", digits, low, digits, high)


def build(build_dir, targets, options=()):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"] + list(options),
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", JOBS, "--target"]
                   + targets, check=True, stdout=subprocess.DEVNULL)


def programs(build_dir):
    """Builds the two programs to compare, and the probe, in Release; returns
    their paths."""
    viewer = os.path.join(build_dir, "kestravin")
    floor = os.path.join(build_dir, "tools", "frame_floor")
    build(build_dir, ["frame_floor", "frame_probe"])
    try:
        build(build_dir, ["kestravin"])
    except subprocess.CalledProcessError:
        raise BenchError("the viewer (target kestravin) does not build in " + build_dir)
    return {"viewer": (viewer, TITLE, True), "floor": (floor, FLOOR_TITLE, False)}


def gles_program(build_dir):
    """Builds the GLES 2 program (KESTRAVIN_GL=gles2) in Release in BUILD/gles;
    returns it as programs() does."""
    folder = os.path.join(build_dir, "gles")
    build(folder, ["kestravin"], ["-DKESTRAVIN_GL=gles2"])
    return os.path.join(folder, "kestravin"), TITLE, True


def windows_program(build_dir):
    """Cross-builds the Windows program in Release in BUILD/windows, and the
    build's Wine prefix, made once."""
    windows = os.path.join(build_dir, "windows")
    subprocess.run(["cmake", "-S", ROOT, "-B", windows, "--toolchain",
                    os.path.join(ROOT, "dist", "windows", "mingw-w64-x86_64.cmake"), "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", windows, "-j", JOBS, "--target", "kestravin"],
                   check=True, stdout=subprocess.DEVNULL)
    make_wine_prefix(build_dir)
    return os.path.join(windows, "kestravin.exe")


class Started:
    """Stands for one start of one program on `display`, up to its first
    presented frame; the start-up question is answered with Escape (No) when
    the program asks it. Its usage and its stops come back to the script
    through wait4, so the session's process is waited for here."""

    def __init__(self, session, display, name, program, title, asks_question, cwd, startup_timeout,
                 arguments=(), wayland=None, size=(FRAME_WIDTH, FRAME_HEIGHT), extra_env=None):
        """Starts the program, with `extra_env` in its environment; with
        `wayland`, a session's Weston on `display`, the program runs there,
        and keys go to weston's window on `display`. Only frames of `size`
        (device pixels) count; with a `size` of None, every frame does."""
        self.name, self.program, self.title, self.display = name, program, title, display
        self.keys_window = wayland.output_window(display) if wayland else None
        self.first_path = session.path(name + ".first")
        self.stamps_path = session.path(name + ".stamps")
        self.switches_path = session.path(name + ".switches")
        for path in (self.first_path, self.stamps_path, self.switches_path):
            if os.path.exists(path):
                os.remove(path)
        env = dict((wayland or display).env, FRAME_PROBE_FIRST=self.first_path, FRAME_PROBE_OUT=self.stamps_path,
                   FRAME_PROBE_SWITCHES=self.switches_path, **(extra_env or {}))
        if size:
            env["FRAME_PROBE_SIZE"] = "%dx%d" % size
        self.slices = []  # (start, end, cpu seconds) of each measured slice
        self.start = time.monotonic()
        self.process = session.start(name, [program] + list(arguments), env=env, cwd=cwd, probe=True)
        self.pid = self.process.pid
        try:
            self._wait_for_first_frame(asks_question, startup_timeout)
        except BaseException:
            self.kill()
            raise

    def _first_present(self):
        try:
            with open(self.first_path) as file:
                text = file.read().split()
            return (float(text[0]), float(text[1])) if len(text) == 2 else None
        except OSError:
            return None

    def press(self, window, key):
        self.display.xdotool("windowfocus", "--sync", "%d" % window.id)
        self.display.key(key)

    def _answer_question(self):
        box = self.display.find_window(QUESTION)
        if box:
            self.press(box, "Escape")
        return box

    def _own_window(self):
        """Returns the program's window with its title, of the windows of that
        title (two builds of the viewer have the same), or None."""
        return next((window for window in self.display.windows_named(self.title)
                     if window.property("_NET_WM_PID") in (None, [self.pid])), None)

    def _find_window(self):
        """Returns the window that keys go to."""
        if self.keys_window:
            return self.keys_window
        window = wait_until(self._own_window, 10)
        if not window:
            raise BenchError("no window named %r" % self.title)
        return window

    def _wait_for_first_frame(self, asks_question, startup_timeout):
        # The search stops once answered, so as not to load the start-up after it.
        if asks_question and not wait_until(self._answer_question, startup_timeout, step=0.02):
            raise BenchError("%s asked no start-up question" % self.program)
        first = wait_until(self._first_present, startup_timeout, step=0.005)
        if not first:
            raise BenchError("%s presented no frame within %d s" % (self.program, startup_timeout))
        self.first_present, self.box_wait = first
        self.window = self._find_window()

    def startup(self):
        """Returns the seconds from the process's start to its first presented
        frame, less the time its message boxes waited for an answer."""
        return self.first_present - self.start - self.box_wait

    def pause(self):
        os.kill(self.pid, signal.SIGSTOP)
        os.waitpid(self.pid, os.WUNTRACED)

    def resume(self):
        os.kill(self.pid, signal.SIGCONT)

    def warm_up(self, seconds):
        """Lets the program draw for `seconds` before any are measured."""
        self.resume()
        time.sleep(seconds)
        self.pause()

    def draw_for(self, seconds, settle):
        """Lets the program draw alone for `settle` plus a measured `seconds`."""
        self.resume()
        time.sleep(settle)
        start, cpu_start = time.monotonic(), cpu_seconds(self.pid)
        time.sleep(seconds)
        end, cpu_end = time.monotonic(), cpu_seconds(self.pid)
        self.pause()
        self.slices.append((start, end, cpu_end - cpu_start))

    def switches(self):
        """Returns (last frame of the old window, first frame of the new) of
        each switch so far."""
        try:
            with open(self.switches_path) as file:
                return [tuple(float(v) for v in line.split()) for line in file if line.strip()]
        except OSError:
            return []

    def switch_mode(self, timeout=15):
        """Types F1 to the current window, and returns once the next window has
        drawn. The key is held until then: a tap whose release the viewer takes
        before its next idle pass is not seen, as the viewer's loop has it."""
        done = len(self.switches()) + 1
        self.display.xdotool("windowfocus", "--sync", "%d" % self.window.id)
        self.display.keydown("F1")
        switched = wait_until(lambda: len(self.switches()) >= done, timeout, step=0.005)
        self.display.keyup("F1")
        if not switched:
            raise BenchError("%s drew no frame in a new window after F1" % self.program)
        self.window = self._find_window()

    def finish(self, timeout=15, by_signal=False):
        """Types Escape, then returns the exit code and peak memory from wait4.
        SDL gives a window the keyboard only a moment after the X server gives
        it the focus, so Escape is pressed again until the program is gone.
        With `by_signal`, SIGTERM in place of Escape: on weston the keys go to
        whichever of two programs' windows weston gave them."""
        self.resume()
        if by_signal:
            os.kill(self.pid, signal.SIGTERM)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not by_signal:
                self.press(self.window, "Escape")
            if wait_until(self._reaped, 0.5, step=0.01):
                return
        self.kill()
        raise BenchError("%s did not exit after %s" % (self.program, "SIGTERM" if by_signal else "Escape"))

    def _reaped(self):
        """Returns whether the program has ended, keeping its exit code and
        peak memory then."""
        pid, status, usage = os.wait4(self.pid, os.WNOHANG)
        if pid:
            self.exit_code = os.waitstatus_to_exitcode(status)
            self.peak_rss = usage.ru_maxrss / 1024.0
        return bool(pid)

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)
        os.wait4(self.pid, 0)

    def figures(self):
        """Returns the start-up, frame rate and CPU per frame over the measured
        slices, and peak memory."""
        with open(self.stamps_path) as file:
            stamps = [float(line) for line in file.read().split("\n")[1:] if line]
        frames = sum(1 for t in stamps for start, end, _ in self.slices if start <= t <= end)
        if frames < 2:
            raise BenchError("%s drew fewer than two frames while measured" % self.program)
        return {
            "startup": self.startup(),
            "fps": frames / sum(end - start for start, end, _ in self.slices),
            "cpu_per_frame": sum(cpu for _, _, cpu in self.slices) / frames,
            "peak_rss": self.peak_rss,
        }


class FrameClock:
    """Records the moments whole 1024x768 frames reach the screen of `display`,
    from the X server's damage reports on the root window, read by a thread of
    its own: for a program the frame probe cannot enter, such as a Windows one
    under Wine. A frame drawn by Mesa on Xvfb is one report of its whole size."""

    def __init__(self, display):
        from Xlib import display as xdisplay
        from Xlib.ext import damage
        self.x = xdisplay.Display(display.name)
        self.x.damage_query_version()
        self.x.screen().root.damage_create(damage.DamageReportRawRectangles)
        self.x.sync()
        self.stamps = []
        self.stopped = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        from Xlib import error
        notify = self.x.extension_event.DamageNotify
        while not self.stopped:
            try:
                event = self.x.next_event()
            except error.ConnectionClosedError:
                return
            if event.type == notify and (event.area.width, event.area.height) == (FRAME_WIDTH, FRAME_HEIGHT):
                self.stamps.append(time.monotonic())

    def wait_for_quiet(self, seconds=0.5, timeout=20):
        """Waits until no frame has come for `seconds`, when the last program's
        are all in."""
        wait_until(lambda: time.monotonic() - (self.stamps[-1] if self.stamps else 0) >= seconds, timeout)

    def frames_between(self, start, end):
        return sum(1 for stamp in list(self.stamps) if start <= stamp <= end)

    def first_after(self, start):
        return next((stamp for stamp in list(self.stamps) if stamp >= start), None)

    def stop(self):
        """Has the thread end at the next report."""
        self.stopped = True


def run_main(name, main):
    """Runs a benchmark's main with SIGTERM stopping it like Ctrl-C."""
    stop_on_terminate()
    try:
        main()
    except (BenchError, Failure) as error:
        sys.exit("%s: %s" % (name, error))
    except (KeyboardInterrupt, Terminated):
        sys.exit("%s: stopped" % name)
