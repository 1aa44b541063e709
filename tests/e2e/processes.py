"""This module starts the programs a case runs, each in a process group of its
own, and holds the waits and checks on them.

A check that fails raises `Failure`; one that cannot run here raises
`Skip`. A `Program` started with the frame probe (tools/frame_probe.c)
reads through `counters` the frames it presented, the key presses and the
focus reports it was handed.
"""

import contextlib
import ctypes
import os
import signal
import struct
import subprocess
import time


class Failure(Exception):
    """Raised when a check failed; the message says what was seen."""


class Skip(Exception):
    """Raised when the case cannot run on this machine (exit code 77)."""


class Terminated(Exception):
    """Raised when SIGTERM or SIGHUP arrived."""


def stop_on_terminate():
    """Makes SIGTERM and SIGHUP unwind like Ctrl-C, so that every `with
    Session` ends what it started."""
    def terminate(number, frame):
        raise Terminated("signal %d" % number)
    signal.signal(signal.SIGTERM, terminate)
    signal.signal(signal.SIGHUP, terminate)


def wait_until(condition, timeout, failure=None, step=0.02):
    """Calls `condition` until it returns something true, for at most
    `timeout` seconds, and returns that. On timeout returns None, or raises
    `Failure(failure())` when `failure` (a text, or a function giving one)
    is given."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            if failure is None:
                return None
            raise Failure(failure() if callable(failure) else failure)
        time.sleep(step)


def runnable_seconds(pid, thread):
    """Returns the time so far that `thread` of the process has been on a
    processor or ready to run, waiting only for one: all the time there is for
    a thread that never sleeps, however many others share the processors."""
    with open("/proc/%d/task/%d/schedstat" % (pid, thread)) as file:
        running, waiting = file.read().split()[:2]
    return (int(running) + int(waiting)) / 1e9


def cpu_seconds(pid):
    """Returns the user and system time of all the process's threads so far."""
    with open("/proc/%d/stat" % pid) as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _die_with_parent():
    """Runs in a started child, which gets SIGKILL if the session's process
    dies first, even by SIGKILL, so that no server outlives a killed test."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Exit:
    """Says how a program ended: `code` (its exit code) or `signal` (the number
    of the signal that ended it); the other one is None."""

    def __init__(self, returncode):
        self.code = returncode if returncode >= 0 else None
        self.signal = -returncode if returncode < 0 else None

    def __repr__(self):
        return "exit code %d" % self.code if self.signal is None else "signal %d" % self.signal


class Counters:
    """Holds what the frame probe saw in a program so far."""

    FIELDS = ("frames", "key_downs", "frames_at_last_key_down", "key_ups", "frames_at_last_key_up",
              "focus_reports", "focused_window")

    def __init__(self, values):
        for name, value in zip(self.FIELDS, values):
            setattr(self, name, value)


class Program:
    """Stands for a program started by a session, in a process group of its
    own, with standard output and error in `log`."""

    def __init__(self, session, name, argv, env, cwd, probe, pass_fds=()):
        self.name = name
        self.log = session.path(name + ".log")
        self.counters_path = session.path(name + ".counters") if probe else None
        env = dict(env)
        if probe:
            with open(self.counters_path, "wb") as file:
                file.write(bytes(8 * len(Counters.FIELDS)))
            env["FRAME_PROBE_COUNTERS"] = self.counters_path
            env["LD_PRELOAD"] = " ".join(filter(None, [env.get("LD_PRELOAD"), probe]))
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True,
                                            pass_fds=pass_fds, preexec_fn=_die_with_parent)
        self.pid = self.process.pid
        self.exit = None

    def ended(self):
        """Returns True once the program has ended (it is reaped then)."""
        if self.exit is None and self.process.poll() is not None:
            self.exit = Exit(self.process.returncode)
        return self.exit is not None

    def wait_for_exit(self, timeout=20):
        """Returns the program's `Exit`, waiting at most `timeout` seconds."""
        wait_until(self.ended, timeout, "%s did not end within %d s" % (self.name, timeout))
        return self.exit

    def expect_exit_code(self, code, timeout=20):
        """Waits for the program's end and fails unless it ended with `code`,
        showing the end of what it wrote, which often says why."""
        exit = self.wait_for_exit(timeout)
        if exit.code != code:
            written = self.output()[-2000:].strip()
            raise Failure("%s: %r, expected exit code %d%s" % (self.name, exit, code,
                                                              "; it wrote:\n" + written if written else ""))

    def signal(self, number):
        """Sends the signal to the program itself (not its group)."""
        os.kill(self.pid, number)

    def output(self):
        """Returns everything the program wrote so far."""
        try:
            with open(self.log, errors="replace") as file:
                return file.read()
        except OSError:
            return ""

    def resident_kib(self):
        """Returns the program's resident memory now."""
        with open("/proc/%d/status" % self.pid) as file:
            return next(int(line.split()[1]) for line in file if line.startswith("VmRSS:"))

    def counters(self):
        """Returns the frame probe's `Counters`."""
        with open(self.counters_path, "rb") as file:
            return Counters(struct.unpack("<%dQ" % len(Counters.FIELDS), file.read(8 * len(Counters.FIELDS))))

    def frames(self):
        return self.counters().frames

    def wait_for_frames(self, after, timeout=20):
        """Waits until the program has presented more than `after` frames."""
        return wait_until(lambda: self.frames() > after or self.ended(), timeout,
                          lambda: "%s presented no frame after frame %d" % (self.name, after))

    def wait_for_focus_report(self, window, timeout=10):
        """Waits until SDL has handed the program the focus gain of `window`:
        SDL reports a focus change some time after the X server makes it, and
        a report that came after a key would be the last message taken."""
        wait_until(lambda: self.counters().focused_window == window.id, timeout,
                   lambda: "%s was not told of the focus of window 0x%x" % (self.name, window.id))

    def press(self, display, key, wait_release=True, timeout=10):
        """Holds `key` down until the program has taken its key-down and drawn
        a frame after it, so that an idle pass saw the key held (the pass
        draws before it applies the controls); then releases it and waits
        the same way for a frame after the key-up, so that the next press is
        a press of its own. Held longer than the keyboard's repeat delay, as
        on a loaded machine, it is still one press. A key that ends the
        program (Escape) needs neither. `wait_release=False` is for a key
        after which the window goes (F1), whose release may reach no window
        of the program."""
        before = self.counters()

        def taken(count, frames_at):
            def seen():
                counters = self.counters()
                return self.ended() or (getattr(counters, count) > getattr(before, count)
                                        and counters.frames > getattr(counters, frames_at))
            return seen

        with display.unrepeated(key):
            display.xdotool("keydown", key)
            try:
                wait_until(taken("key_downs", "frames_at_last_key_down"), timeout,
                           "%s: no frame drawn with %s held" % (self.name, key))
            finally:
                display.xdotool("keyup", key)
        if wait_release:
            wait_until(taken("key_ups", "frames_at_last_key_up"), timeout,
                       "%s: no frame drawn after %s was released" % (self.name, key))

    def stop(self):
        """Ends the program's whole process group."""
        if not self.ended():
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.pid, signal.SIGKILL)
            self.process.wait()
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.pid, signal.SIGKILL)


class Server(Program):
    """Stands for a display server or window manager, which is asked to end
    with SIGTERM first."""

    def stop(self):
        if not self.ended():
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        super().stop()
