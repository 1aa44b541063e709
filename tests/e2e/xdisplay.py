"""This module starts X displays (Xvfb, Xorg on the dummy driver, openbox and
xtrace on them) and works their windows, keys and screenshots. `XServers` is
mixed into the session, whose `start`, `path` and `displays` it uses."""

import contextlib
import os
import select
import shutil
import subprocess
import time

from .processes import Failure, Server, Skip, wait_until


class Screenshot:
    """Holds a window's picture, decoded once: `pixels` is a height x width x 3
    array of 8-bit RGB."""

    def __init__(self, name, pixels):
        self.name, self.pixels = name, pixels
        self.height, self.width = pixels.shape[:2]

    def save(self, path):
        from PIL import Image
        Image.fromarray(self.pixels).save(path)


class Window:
    """Stands for an X window on a `Display`, by id."""

    def __init__(self, display, window_id):
        self.display, self.id = display, window_id
        self.x_window = display.x.create_resource_object("window", window_id)

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def __repr__(self):
        return "window 0x%x" % self.id

    def _query(self, call, default):
        from Xlib import error
        try:
            return call()
        except (error.BadWindow, error.BadDrawable, error.BadMatch):
            return default

    def property(self, name):
        """Returns the property's values (a list, or text for a string), or
        None."""
        from Xlib import X
        value = self._query(lambda: self.x_window.get_full_property(self.display.atom(name), X.AnyPropertyType),
                            None)
        if value is None:
            return None
        if value.format == 8:
            return value.value.decode("utf-8", "replace") if isinstance(value.value, bytes) else value.value
        return list(value.value)

    def name(self):
        """Returns the title, from _NET_WM_NAME (UTF-8, as SDL sets it) or
        WM_NAME."""
        return self.property("_NET_WM_NAME") or self.property("WM_NAME")

    def states(self):
        """Returns the atom names in _NET_WM_STATE."""
        return [self.display.atom_name(atom) for atom in self.property("_NET_WM_STATE") or []]

    def is_fullscreen(self):
        return "_NET_WM_STATE_FULLSCREEN" in self.states()

    def is_maximised(self):
        return "_NET_WM_STATE_MAXIMIZED_HORZ" in self.states()

    def is_iconic(self):
        """Returns whether WM_STATE says Iconic (minimised)."""
        state = self.property("WM_STATE")
        return bool(state) and state[0] == 3

    def is_viewable(self):
        from Xlib import X
        attributes = self._query(self.x_window.get_attributes, None)
        return attributes is not None and attributes.map_state == X.IsViewable

    def frame_extents(self):
        """Returns the left, right, top and bottom widths of the window
        manager's frame."""
        return tuple(self.property("_NET_FRAME_EXTENTS") or (0, 0, 0, 0))

    def transient_for(self):
        """Returns the id of the window this one belongs to, or None."""
        value = self.property("WM_TRANSIENT_FOR")
        return value[0] if value else None

    def parent(self):
        """Returns the id of the parent window: the window manager's frame, if
        framed."""
        tree = self._query(self.x_window.query_tree, None)
        return tree.parent.id if tree else None

    def geometry(self):
        """Returns (width, height, x, y) of the client area, x and y on the
        screen."""
        def read():
            size = self.x_window.get_geometry()
            origin = self.x_window.translate_coords(self.display.root, 0, 0)
            return size.width, size.height, -origin.x, -origin.y
        return self._query(read, None)

    def size(self):
        geometry = self.geometry()
        return geometry[:2] if geometry else None

    def send_close_request(self):
        """Sends what a window manager's close button sends: WM_PROTOCOLS with
        WM_DELETE_WINDOW."""
        from Xlib import X, protocol
        event = protocol.event.ClientMessage(
            window=self.x_window, client_type=self.display.atom("WM_PROTOCOLS"),
            data=(32, [self.display.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.x_window.send_event(event, event_mask=X.NoEventMask)
        self.display.x.sync()


class Display:
    """Stands for an X display: `name` (":N"), `env` (the environment for its
    clients) and an Xlib connection `x` of the test's own, opened on first use."""

    def __init__(self, session, name, server):
        self.session, self.name, self.server = session, name, server
        self.env = dict(os.environ, DISPLAY=name)
        self.env.pop("WAYLAND_DISPLAY", None)
        # A viewer keeps the record of a mode it switched in the runtime
        # folder, where a later case on a display of the same name would
        # find it: a case that wants one gives a folder of its own.
        self.env.pop("XDG_RUNTIME_DIR", None)
        self._x = None
        self._atoms = {}

    @property
    def x(self):
        if self._x is None:
            from Xlib import display
            self._x = display.Display(self.name)
        return self._x

    @property
    def root(self):
        return self.x.screen().root

    def close(self):
        if self._x is not None:
            with contextlib.suppress(Exception):
                self._x.close()
            self._x = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.x.intern_atom(name)
        return self._atoms[name]

    def atom_name(self, atom):
        return self.x.get_atom_name(atom)

    def run(self, *argv, timeout=10):
        """Runs a client to its end on this display; returns its standard
        output."""
        try:
            result = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end within %d s" % (" ".join(argv), timeout))
        return result

    def set_xft_dpi(self, dpi):
        """Sets Xft.dpi in the screen's resource database, as a desktop sets it
        for its scale (96 a scale of 100 %)."""
        resources = self.session.path("Xresources")
        with open(resources, "w") as file:
            file.write("Xft.dpi: %d\n" % dpi)
        result = self.run("xrdb", "-nocpp", "-merge", resources)
        if result.returncode != 0:
            raise Failure("xrdb: %s" % result.stderr)

    def xdotool(self, *arguments):
        """Runs xdotool; returns True when it succeeded."""
        return self.run("xdotool", *arguments).returncode == 0

    def key(self, *keys):
        """Types keys (xdotool key), each down and up at once."""
        self.xdotool("key", *keys)

    def keydown(self, *keys):
        self.xdotool("keydown", *keys)

    def keyup(self, *keys):
        self.xdotool("keyup", *keys)

    @contextlib.contextmanager
    def unrepeated(self, key):
        """Keeps the server, while in force, from repeating `key` (a keysym
        name, as xdotool takes it) however long it is held."""
        from Xlib import X, XK
        code = self.x.keysym_to_keycode(XK.string_to_keysym(key))
        if code:
            self.x.change_keyboard_control(key=code, auto_repeat_mode=X.AutoRepeatModeOff)
            self.x.sync()
        try:
            yield
        finally:
            if code:
                self.x.change_keyboard_control(key=code, auto_repeat_mode=X.AutoRepeatModeDefault)
                self.x.sync()

    def hold(self, keys, seconds):
        """Holds keys down together for a time (for keys that act while held)."""
        self.keydown(*keys)
        try:
            time.sleep(seconds)
        finally:
            self.keyup(*keys)

    def windows(self):
        """Returns every window below the root, two levels deep: top-level
        windows and the client windows inside a window manager's frames."""
        from Xlib import error
        found = []
        try:
            for top in self.root.query_tree().children:
                found.append(top)
                with contextlib.suppress(error.BadWindow):
                    found.extend(top.query_tree().children)
        except error.BadWindow:
            pass
        return [Window(self, window.id) for window in found]

    def windows_named(self, title):
        return [window for window in self.windows() if window.name() == title]

    def find_window(self, title):
        """Returns a window with exactly this title, or None."""
        named = self.windows_named(title)
        return named[0] if named else None

    def wait_for_window(self, title, program=None, timeout=20):
        """Returns the window with this title, once it exists and is on screen;
        fails at once if `program` ends meanwhile."""
        def shown():
            if program is not None and program.ended():
                raise Failure("%s ended (%r) before a window named \"%s\" was shown"
                              % (program.name, program.exit, title))
            return next((window for window in self.windows_named(title) if window.is_viewable()), None)
        return wait_until(shown, timeout, "no window named \"%s\" on screen" % title)

    def focused(self):
        """Returns the id of the window with the keyboard focus."""
        focus = self.x.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    def has_focus(self, window):
        return self.focused() == window.id

    def wait_until_viewable(self, window, timeout=10):
        """Waits until the window is on screen. A window manager can leave a
        map request waiting until some other event reaches it; a request for
        the desktop it is on anyway wakes it."""
        def viewable():
            if window.is_viewable():
                return True
            self.xdotool("set_desktop", "0")
            return window.is_viewable()
        return wait_until(viewable, timeout, "%r did not come on screen" % window, step=0.05)

    def focus(self, window, timeout=10):
        """Gives the window the keyboard focus once it is on screen, and waits
        until it has it."""
        self.wait_until_viewable(window, timeout)

        def focused():
            if not self.has_focus(window):
                # --sync waits for the focus; a window that never takes it is
                # asked again.
                with contextlib.suppress(Failure):
                    self.run("xdotool", "windowfocus", "--sync", "%d" % window.id, timeout=2)
            return self.has_focus(window)
        wait_until(focused, timeout, "%r did not take the focus" % window, step=0.05)

    def screenshot(self, window, name):
        """Returns the window's client area as a `Screenshot`, kept by the
        session under `name` when it keeps its screenshots; None while the
        window is not on screen. What lies off the screen's edges is black."""
        import numpy
        from Xlib import X, error
        geometry = window.geometry()
        if geometry is None:
            return None
        width, height, x, y = geometry
        # The screen's size now, not the one the connection opened at,
        # which a mode switch since has changed.
        screen = self.root.get_geometry()
        left, top = max(0, -x), max(0, -y)
        right, bottom = min(width, screen.width - x), min(height, screen.height - y)
        if right <= left or bottom <= top:
            return None
        try:
            image = window.x_window.get_image(left, top, right - left, bottom - top, X.ZPixmap, 0xFFFFFFFF)
        except (error.BadMatch, error.BadWindow, error.BadDrawable):
            return None
        if image.depth not in (24, 32):
            raise Failure("screenshots need a depth of 24 bits, %r has %d" % (window, image.depth))
        pixels = numpy.zeros((height, width, 3), numpy.uint8)
        visible = numpy.frombuffer(image.data, numpy.uint8).reshape(bottom - top, right - left, 4)
        pixels[top:bottom, left:right] = visible[:, :, 2::-1]
        shot = Screenshot(name, pixels)
        self.session.keep_screenshot(shot)
        return shot

    def client_resources(self, pid):
        """Returns what the X clients of process `pid` hold on the server,
        through the X-Resource extension: {resource type name: count}, over all
        its connections."""
        from Xlib.ext import res
        held = {}
        clients = self.x.res_query_client_ids([{"client": 0, "mask": res.LocalClientPIDMask}])
        for client in clients.ids:
            if client.value and client.value[0] == pid:
                for kind in self.x.res_query_client_resources(client.spec.client).types:
                    name = self.atom_name(kind.resource_type)
                    held[name] = held.get(name, 0) + kind.count
        return held

    def display_mode(self):
        """Returns the screen's size and its connected output's geometry, as
        xrandr reports them: ("1024x768", "1024x768+0+0")."""
        screen = output = None
        for line in self.run("xrandr", "--current").stdout.splitlines():
            words = line.replace(",", " ").split()
            if line.startswith("Screen 0:") and "current" in words:
                at = words.index("current")
                screen = "%sx%s" % (words[at + 1], words[at + 3])
            elif " connected" in line:
                output = next((word for word in words if "x" in word and "+" in word), None)
        return screen, output


class XServers:
    """Gives a session the X servers and X clients it starts."""

    def _start_x_server(self, name, argv, timeout):
        """Starts an X server that writes its display number to -displayfd."""
        read_end, write_end = os.pipe()
        try:
            server = self.start(name, argv + ["-displayfd", str(write_end)], kind=Server, pass_fds=[write_end])
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], 0.05)
                chunk = os.read(read_end, 64) if ready else None
                if chunk == b"" or server.ended() or time.monotonic() > deadline:
                    raise Failure("%s did not start: %s" % (name, server.output()[-2000:]))
                number += chunk or b""
        finally:
            os.close(read_end)
        display = Display(self, ":" + number.decode().strip(), server)
        self.displays.append(display)
        return display

    def start_xvfb(self, size="1024x768", depth=24, arguments=()):
        """Starts an Xvfb with one screen of `size` ("WIDTHxHEIGHT"), and the
        server options in `arguments`. A server that resets when its last
        client leaves would drop what a case set up between two clients (the
        platform tests' windows), hence -noreset."""
        return self._start_x_server("xvfb", ["Xvfb", "-screen", "0", "%sx%d" % (size, depth), "-nolisten", "tcp",
                                             "-noreset", *arguments], timeout=10)

    def start_xorg_dummy(self, modes=("1280x1024", "1024x768", "800x600"), video_kib=32768):
        """Starts Xorg on the dummy video driver, whose screen starts at the
        first of `modes` and can switch to the others, with RandR and no input
        device of the host (keys come through XTEST); a screen larger than its
        video memory of `video_kib` is refused. Needs root: raises `Skip`
        otherwise."""
        if os.geteuid() != 0:
            raise Skip("Xorg on the dummy driver needs root")
        config = self.path("xorg.conf")
        with open(config, "w") as file:
            file.write(xorg_dummy_config(modes, video_kib))
        # -configdir keeps the host's xorg.conf.d out; it must hold a file.
        config_dir = self.path("xorg.conf.d")
        os.mkdir(config_dir)
        with open(os.path.join(config_dir, "none.conf"), "w") as file:
            file.write("# only xorg.conf\n")
        return self._start_x_server("xorg", ["Xorg", "-config", config, "-configdir", config_dir, "-logfile",
                                             self.path("xorg.server.log"), "-noreset", "-nolisten", "tcp",
                                             "+extension", "RANDR", "-novtswitch", "-sharevts"], timeout=20)

    def start_openbox(self, display, timeout=15):
        """Starts openbox on the display and returns once it handles new
        windows and its key bindings are in place: a probe window of the test's
        own is mapped and focused and gets Alt+F4, until openbox takes that key
        and asks the window to close instead of passing the key on."""
        wm = self.start("openbox", ["openbox", "--sm-disable"], env=display.env, kind=Server)
        wait_until(lambda: display.root.get_full_property(display.atom("_NET_SUPPORTING_WM_CHECK"), 0) or wm.ended(),
                   timeout, "openbox did not start")
        if wm.ended():
            raise Failure("openbox ended: %s" % wm.output())
        wait_until(lambda: _closes_on_alt_f4(display), timeout,
                   "openbox did not take Alt+F4 within %d s: %s" % (timeout, wm.output()[-2000:]), step=0.1)
        return wm

    def start_xtrace(self, display, timeout=10):
        """Starts xtrace as a proxy of `display` that stays for every client,
        logging their requests; returns the proxy's display name. The program
        under test is started on its own, so that its exit code is its own."""
        if not shutil.which("xtrace"):
            raise Failure("xtrace is not installed (Debian package xtrace)")
        number = int(display.name[1:]) + 500
        socket_path = "/tmp/.X11-unix/X%d" % number
        # One left by a killed run would pass for this one's.
        with contextlib.suppress(FileNotFoundError):
            os.remove(socket_path)
        self.cleanups.append(lambda: os.remove(socket_path))
        xtrace = self.start("xtrace", ["xtrace", "-n", "-k", "-d", display.name, "-D", ":%d" % number, "-o",
                                       self.path("x.trace")], env=display.env, kind=Server)
        wait_until(lambda: os.path.exists(socket_path) or xtrace.ended(), timeout, "xtrace made no socket")
        if xtrace.ended():
            raise Failure("xtrace ended: %s" % xtrace.output())
        return ":%d" % number

    def xtrace_texts(self):
        """Returns the lines of text drawn so far through xtrace. SDL's boxes
        draw one character a request; gathered here by connection, drawable and
        baseline, in the order of x."""
        import re
        lines = {}
        try:
            with open(self.path("x.trace"), errors="replace") as file:
                trace = file.read()
        except OSError:
            return []
        for line in trace.splitlines():
            if "PolyText8" not in line:
                continue
            drawable = re.search(r"drawable=(0x[0-9a-f]+)", line)
            y = re.search(r" y=(-?[0-9]+)", line)
            x = re.search(r" x=(-?[0-9]+)", line)
            text = re.search(r"s='(.*)'}", line)
            if drawable and y and x and text:
                key = (line[:3], drawable.group(1), y.group(1))
                lines.setdefault(key, {})[int(x.group(1))] = text.group(1)
        return ["".join(text for _, text in sorted(pieces.items())) for pieces in lines.values()]


def _closes_on_alt_f4(display):
    """Maps a window of the test's own that asks to be told of a close, gives
    it the focus and types Alt+F4: True once the window manager turned that
    into a close request rather than passing the key on."""
    from Xlib import X, Xatom
    x = display.x
    window = display.root.create_window(0, 0, 64, 64, 0, X.CopyFromParent,
                                        event_mask=X.KeyPressMask | X.StructureNotifyMask)
    window.set_wm_name("window manager probe")
    window.change_property(display.atom("WM_PROTOCOLS"), Xatom.ATOM, 32, [display.atom("WM_DELETE_WINDOW")])
    window.map()
    x.sync()
    try:
        display.focus(Window(display, window.id), timeout=5)
        display.key("alt+F4")

        # Returns "close" or "key" once one of them has come, else None.
        def answered():
            while x.pending_events():
                event = x.next_event()
                if event.type == X.ClientMessage and event.data[1][0] == display.atom("WM_DELETE_WINDOW"):
                    return "close"
                if event.type == X.KeyPress:
                    return "key"
            return None
        return wait_until(answered, 2, step=0.01) == "close"
    finally:
        window.destroy()
        x.sync()


# These are the timings of the modes Xorg's dummy driver may switch between.
MODELINES = {
    "1280x1024": "108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync",
    "1024x768": "65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync",
    "1024x600": "49.00 1024 1064 1168 1312 600 603 613 624 -hsync +vsync",
    "800x600": "40.00 800 840 968 1056 600 601 605 628 +hsync +vsync",
}


def xorg_dummy_config(modes, video_kib):
    """Returns an xorg.conf for the dummy driver with these modes, the first
    one the starting mode, this much video memory, and no input devices."""
    widths, heights = zip(*(map(int, mode.split("x")) for mode in modes))
    modelines = "\n".join('    Modeline "%s" %s' % (mode, MODELINES[mode]) for mode in modes)
    return """Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
    Option "DontZap" "true"
EndSection
Section "Device"
    Identifier "dummy card"
    Driver "dummy"
    VideoRam %d
EndSection
Section "Monitor"
    Identifier "dummy monitor"
    HorizSync 5.0-100.0
    VertRefresh 5.0-200.0
%s
EndSection
Section "Screen"
    Identifier "dummy screen"
    Device "dummy card"
    Monitor "dummy monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes %s
        Virtual %d %d
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "dummy layout"
    Screen "dummy screen"
EndSection
""" % (video_kib, modelines, " ".join('"%s"' % mode for mode in modes), max(widths), max(heights))
