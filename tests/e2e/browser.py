"""This module starts headless Chromium and a static web server on 127.0.0.1,
for the page's cases and the page's benchmark. `Browsers` is mixed into the
session, whose `start` and `path` it uses, so they end with it like its display
servers.

    server = session.serve(folder)                  # python3 -m http.server
    page = session.start_chromium().open(server.url("index.html"))
    page.step_from_start()
    page.wait_for_box()
    page.key("Escape")                              # No
    frame = page.frame_at(30)                       # RGB rows, bottom row first

Chromium keeps everything it writes (profile, caches, crash reports) in the
session's scratch folder: its HOME and XDG folders point there. Keys go in
through DevTools' Input.dispatchKeyEvent, which the page takes as the
user's own. A probe script, run in the page before its own, counts the
frames the program draws (one clear each), can hold the program's browser
frames so that a case runs them one by one, and reads a frame back with
readPixels in the task that drew it, before the browser presents it.
"""

import base64
import contextlib
import json
import os
import re
import subprocess
import urllib.request

import numpy

from .processes import Failure, Server, wait_until

PYTHON = "/usr/bin/python3"

PROBE = r"""
(() => {
  const probe = window.kestravinProbe = { frames: 0, context: null, stepping: false, pending: null, prevented: {} };
  const clear = WebGLRenderingContext.prototype.clear;
  WebGLRenderingContext.prototype.clear = function (mask) {
    probe.frames++;
    probe.context = this;
    return clear.call(this, mask);
  };
  // While stepping, the program's next browser frame waits for runTo.
  const requestFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    if (!probe.stepping) return requestFrame.call(window, callback);
    probe.pending = callback;
    return 0;
  };
  probe.runTo = function (frame) {
    for (let turns = 0; probe.frames < frame && probe.pending && turns < 10000; ++turns) {
      const callback = probe.pending;
      probe.pending = null;
      callback(performance.now());
    }
    return probe.frames;
  };
  // The frame drawn last, before the browser presents it: in the task that drew it.
  probe.read = function () {
    const gl = probe.context;
    const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let text = "";
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { frames: probe.frames, width, height, data: btoa(text) };
  };
  window.addEventListener("keydown", event => { probe.prevented[event.key] = event.defaultPrevented; });
  // A program's question to the case, which waits for answerAsked.
  probe.asked = null;
  probe.ask = (act, detail) => new Promise(resolve => { probe.asked = { act, detail }; probe.answer = resolve; });
  probe.answerAsked = () => { const answer = probe.answer; probe.asked = null; probe.answer = null; answer(); };
})();
"""

# Each key name maps to (key, code, Windows virtual-key code, text).
KEYS = {
    "Escape": ("Escape", "Escape", 0x1B, ""),
    "Enter": ("Enter", "Enter", 0x0D, "\r"),
    "Tab": ("Tab", "Tab", 0x09, ""),
    "space": (" ", "Space", 0x20, " "),
    "F1": ("F1", "F1", 0x70, ""),
    "Left": ("ArrowLeft", "ArrowLeft", 0x25, ""),
    "Up": ("ArrowUp", "ArrowUp", 0x26, ""),
    "Right": ("ArrowRight", "ArrowRight", 0x27, ""),
    "Down": ("ArrowDown", "ArrowDown", 0x28, ""),
}


# The letter keys have these X key codes (a PC's scan codes plus 8), by row.
LETTER_ROWS = {24: "QWERTYUIOP", 38: "ASDFGHJKL", 52: "ZXCVBNM"}
# A layout's letter keys type these, by the same rows.
LAYOUT_ROWS = {
    "us": ("qwertyuiop", "asdfghjkl", "zxcvbnm"),
    "ru": ("йцукенгшщз", "фывапролд", "ячсмить"),
    "fr": ("azertyuiop", "qsdfghjkl", "wxcvbn,"),
    "de": ("qwertzuiop", "asdfghjkl", "yxcvbnm"),
}
# xdotool's names of other keys map to (key, code, location).
XDOTOOL_KEYS = {
    "Escape": ("Escape", "Escape", 0), "Return": ("Enter", "Enter", 0), "Tab": ("Tab", "Tab", 0),
    "Left": ("ArrowLeft", "ArrowLeft", 0), "Up": ("ArrowUp", "ArrowUp", 0), "Right": ("ArrowRight", "ArrowRight", 0),
    "Down": ("ArrowDown", "ArrowDown", 0), "KP_Left": ("ArrowLeft", "Numpad4", 3), "KP_Up": ("ArrowUp", "Numpad8", 3),
    "KP_Right": ("ArrowRight", "Numpad6", 3), "KP_Down": ("ArrowDown", "Numpad2", 3),
    "shift": ("Shift", "ShiftLeft", 1), "alt": ("Alt", "AltLeft", 1), "ctrl": ("Control", "ControlLeft", 1),
    "Caps_Lock": ("CapsLock", "CapsLock", 0),
}
MODIFIER_BITS = {"Alt": 1, "Control": 2, "Shift": 8}


class Keyboard:
    """Types xdotool's words ("key a", "keydown shift key a keyup shift",
    X key codes of letter keys as numbers) into a page as a keyboard of
    `layout` would: the key each press names, the place it is at, and the
    text it types with Shift and Caps Lock."""

    def __init__(self, page, layout="us"):
        self.page = page
        self.use(layout)
        self.held = set()
        self.caps = False

    def use(self, layouts):
        """Takes the layouts as setxkbmap names them ("us,de"), the first in
        force."""
        self.layouts = layouts.split(",")
        self.layout = self.layouts[0]

    def next_layout(self):
        """Takes the next of the layouts in force, as a layout switch key takes
        it."""
        self.layout = self.layouts[(self.layouts.index(self.layout) + 1) % len(self.layouts)]

    def _letter(self, code, letter):
        upper = ("Shift" in self.held) != self.caps
        typed = letter.upper() if upper else letter
        return (typed, code, 0, typed)

    def _fields(self, name):
        """Returns (key, code, location, text) of xdotool's name of a key."""
        if name.isdigit() and len(name) > 1:
            number = int(name)
            for first, row in LETTER_ROWS.items():
                if first <= number < first + len(row):
                    place = number - first
                    return self._letter("Key" + row[place], LAYOUT_ROWS[self.layout][list(LETTER_ROWS).index(first)][place])
            raise ValueError("no letter key has the X key code %d" % number)
        if len(name) == 1 and name.isalpha():
            for first, row in LETTER_ROWS.items():
                index = LAYOUT_ROWS[self.layout][list(LETTER_ROWS).index(first)].find(name.lower())
                if index >= 0:
                    return self._letter("Key" + row[index], name.lower())
        if len(name) == 1 and name.isdigit():
            return (name, "Digit" + name, 0, name)
        if name in XDOTOOL_KEYS:
            key, code, location = XDOTOOL_KEYS[name]
            return (key, code, location, "\r" if key == "Enter" else "")
        if re.fullmatch(r"F\d+", name):
            return (name, name, 0, "")
        raise ValueError("no key named %r" % name)

    def _modifiers(self):
        return sum(bit for key, bit in MODIFIER_BITS.items() if key in self.held)

    def down(self, name, repeat=False):
        key, code, location, text = self._fields(name)
        if key in MODIFIER_BITS:
            self.held.add(key)
        if key == "CapsLock" and not repeat:
            self.caps = not self.caps
        if "Alt" in self.held or "Control" in self.held:
            text = ""
        self.page.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", key=key, code=code,
                       text=text, unmodifiedText=text, location=location, modifiers=self._modifiers(),
                       autoRepeat=repeat)

    def up(self, name):
        key, code, location, _ = self._fields(name)
        self.held.discard(key)
        self.page.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, location=location,
                       modifiers=self._modifiers())

    def type(self, words):
        """Types xdotool's words: key, keydown and keyup, each with key names."""
        command = None
        for word in words.split():
            if word in ("key", "keydown", "keyup"):
                command = word
            elif command in ("key", "keydown"):
                self.down(word)
                if command == "key":
                    self.up(word)
            elif command == "keyup":
                self.up(word)


def key_event(name):
    """Returns the DevTools fields of a key: a name of KEYS, or one letter or
    digit."""
    if name in KEYS:
        return KEYS[name]
    if len(name) == 1 and name.isalpha():
        return (name.lower(), "Key" + name.upper(), ord(name.upper()), name.lower())
    if len(name) == 1 and name.isdigit():
        return (name, "Digit" + name, ord(name), name)
    raise ValueError("no key named %r" % name)


# This is Python's static server, made to refuse (403) some files and to send
# others cut off: their full length announced, half of it sent, and the
# connection closed. It takes the folder, then NAME=refused or NAME=cut.
SPOILING_SERVER = r"""
import functools, http.server, sys
folder, spoilt = sys.argv[1], dict(argument.split("=", 1) for argument in sys.argv[2:])
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        how = spoilt.get(self.path.rsplit("/", 1)[-1])
        if how == "refused":
            self.send_error(403)
        elif how == "cut":
            with open(self.translate_path(self.path), "rb") as served:
                data = served.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.close_connection = True
        else:
            super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
print("Serving HTTP on 127.0.0.1 port %d" % server.server_port, flush=True)
server.serve_forever()
"""


# These are Chromium's switches for WebGL through each renderer, all through
# ANGLE: SwiftShader, its own (the default of headless Chromium), and Mesa's
# llvmpipe through EGL, which needs no display either and draws as the Linux
# program does on Xvfb.
RENDERERS = {
    "swiftshader": ["--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
    "llvmpipe": ["--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist"],
}


class StaticServer(Server):
    """Stands for `python3 -m http.server` serving one folder on 127.0.0.1."""

    port = None

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        for folder in ("/usr/bin", "/usr/local/bin"):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
    raise Failure("the page's cases need chromium (tools/install-deps test)")


class Page:
    """Drives one tab through its DevTools connection."""

    def __init__(self, browser, socket_url):
        try:
            import websocket
        except ImportError:
            raise Failure("the page's cases need python3-websocket (tools/install-deps test)")
        self.browser = browser
        self.socket = websocket.create_connection(socket_url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.focus_emulated = False
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Page.addScriptToEvaluateOnNewDocument", source=PROBE)

    def close(self):
        self.socket.close()

    def call(self, method, **params):
        """Sends one DevTools command and returns its result; events that
        arrive meanwhile are kept in `events`."""
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def navigate(self, url):
        self.evaluate("window.kestravinLeft = true")
        self.call("Page.navigate", url=url)
        self.wait_for_new_document()
        return self

    def wait_for_new_document(self, timeout=20):
        """Waits, once the page was left, until the next one has its probe."""
        self.wait_for("!window.kestravinLeft && window.kestravinProbe !== undefined && document.readyState !== 'loading'",
                      timeout, "a new page")

    def evaluate(self, expression, awaited=False, meanwhile=False):
        """Returns the value of a JavaScript expression in the page. With
        `meanwhile`, None where the page is between documents or has not the
        elements yet that the expression reads."""
        try:
            result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                               awaitPromise=awaited)
        except Failure:
            if meanwhile:
                return None
            raise
        if "exceptionDetails" in result:
            if meanwhile:
                return None
            raise Failure("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20, what=None):
        """Waits until the expression is true in the page, and returns it."""
        return wait_until(lambda: self.evaluate(expression, meanwhile=True), timeout,
                          lambda: "%s within %d s; the page says: %s" % (what or expression, timeout, self.text()),
                          step=0.05)

    def text(self):
        return self.evaluate("document.body ? document.body.innerText : ''", meanwhile=True)

    def console(self):
        """Returns what the page wrote to its console so far."""
        lines = []
        for event in self.events:
            if event.get("method") == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(argument.get("value", "")) for argument in event["params"]["args"]))
            elif event.get("method") == "Runtime.exceptionThrown":
                lines.append(str(event["params"]["exceptionDetails"]))
        return lines

    def key_down(self, name, repeat=False):
        key, code, virtual_key, text = key_event(name)
        self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", key=key, code=code,
                  windowsVirtualKeyCode=virtual_key, nativeVirtualKeyCode=virtual_key, text=text,
                  unmodifiedText=text, autoRepeat=repeat)

    def key_up(self, name):
        key, code, virtual_key, _ = key_event(name)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=virtual_key,
                  nativeVirtualKeyCode=virtual_key)

    def key(self, name):
        """Presses and releases a key; the release waits for two frames
        drawn after the press (run at once while stepping), so that an idle
        pass saw it held."""
        drawn = self.frames()
        self.key_down(name)
        if self.evaluate("window.kestravinProbe.stepping && window.kestravinProbe.pending !== null"):
            self.evaluate("window.kestravinProbe.runTo(%d)" % (drawn + 2))
        else:
            self.wait_for_frames(drawn + 2, timeout=10, when_drawing=True)
        self.key_up(name)

    def frames(self):
        """Returns the frames the program drew so far."""
        return self.evaluate("window.kestravinProbe.frames")

    def wait_for_frames(self, count, timeout=20, when_drawing=False):
        """Waits until `count` frames were drawn. With `when_drawing`, a page
        that draws nothing (a box is open, the program ended) does not wait."""
        condition = "window.kestravinProbe.frames >= %d" % count
        if when_drawing:
            condition += " || document.getElementById('box').open || !document.getElementById('ending').hidden"
        self.wait_for(condition, timeout, "%d frames" % count)

    def hold(self):
        """Holds the program's next browser frame until `release`, as
        stepping does."""
        self.evaluate("window.kestravinProbe.stepping = true")

    def release(self):
        """Lets the held frame and the ones after it run by themselves again."""
        self.evaluate("""(() => {
            const probe = window.kestravinProbe;
            probe.stepping = false;
            const callback = probe.pending;
            probe.pending = null;
            if (callback) requestAnimationFrame(callback);
        })()""")

    def step_from_start(self):
        """Makes each of the program's browser frames, from the first on, wait
        for `run_to`: set before the question is answered."""
        self.evaluate("window.kestravinProbe.stepping = true")

    def run_to(self, frame, timeout=10):
        """Runs, while stepping, the program's browser frames until `frame`
        frames were drawn."""
        self.wait_for("window.kestravinProbe.pending !== null", timeout, "the program's next frame")
        drawn = self.evaluate("window.kestravinProbe.runTo(%d)" % frame)
        if drawn != frame:
            raise Failure("frame %d was asked for, the program drew %d" % (frame, drawn))

    def frame_at(self, frame):
        """Returns, while stepping, frame number `frame` as RGB rows (numpy,
        bottom row first, as GL reads them)."""
        self.wait_for("window.kestravinProbe.pending !== null", 10, "the program's next frame")
        read = self.evaluate("window.kestravinProbe.runTo(%d), window.kestravinProbe.read()" % frame)
        if read["frames"] != frame:
            raise Failure("frame %d was asked for, frame %d was read" % (frame, read["frames"]))
        pixels = numpy.frombuffer(base64.b64decode(read["data"]), dtype=numpy.uint8)
        return pixels.reshape(read["height"], read["width"], 4)[:, :, :3]

    def default_prevented(self, key):
        """Returns whether the page kept the browser from its own action on the
        last press of `key` (KeyboardEvent's name of it)."""
        return self.evaluate("window.kestravinProbe.prevented[%s]" % json.dumps(key))

    def box(self):
        """Returns the open message box as (caption, text, [buttons]), or None."""
        return self.evaluate("""(() => {
            const box = document.getElementById('box');
            if (!box.open) return null;
            return [document.getElementById('box-caption').textContent, document.getElementById('box-text').textContent,
                    [...document.querySelectorAll('#box-buttons button')].map(button => button.textContent)];
        })()""")

    def wait_for_box(self, timeout=20):
        self.wait_for("document.getElementById('box').open", timeout, "a message box")
        return self.box()

    def wait_for_ending(self, timeout=20):
        """Returns the page's words once the program ended."""
        self.wait_for("!document.getElementById('ending').hidden", timeout, "the program's end")
        return self.evaluate("document.getElementById('ending-text').textContent")

    def fullscreen(self):
        return self.evaluate("document.fullscreenElement !== null")

    def renderer(self):
        """Returns the renderer of the page's WebGL, as
        WEBGL_debug_renderer_info names it."""
        return self.evaluate("""(() => {
            const gl = document.createElement('canvas').getContext('webgl');
            return gl.getParameter(gl.getExtension('WEBGL_debug_renderer_info').UNMASKED_RENDERER_WEBGL);
        })()""")

    def emulate_focus(self, enabled):
        """Emulates the focus: with `enabled`, the page keeps the focus, as a
        browser in front gives it; headless Chromium gives it none otherwise."""
        self.call("Emulation.setFocusEmulationEnabled", enabled=enabled)
        self.focus_emulated = enabled

    def set_viewport(self, width, height, ratio=1):
        """Sets the page's viewport to `width` x `height` CSS pixels at a
        device pixel ratio of `ratio`, on a screen of that size, as a browser's
        window of that size on such a screen shows it (device emulation)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                  mobile=False, screenWidth=width, screenHeight=height)

    def _set_window_state(self, state):
        window = self.call("Browser.getWindowForTarget")["windowId"]
        self.call("Browser.setWindowBounds", windowId=window, bounds={"windowState": state})

    def minimise_window(self):
        """Minimises the tab's browser window: the page loses the focus and
        is hidden (headless Chromium keeps it visible otherwise). An
        emulated focus would keep it visible, so it is left off meanwhile."""
        if self.focus_emulated:
            self.call("Emulation.setFocusEmulationEnabled", enabled=False)
        self._set_window_state("minimized")

    def restore_window(self):
        """Shows the tab's browser window again, the page visible and with the
        focus it had; harmless when it is not minimised."""
        self._set_window_state("normal")
        if self.focus_emulated:
            self.call("Emulation.setFocusEmulationEnabled", enabled=True)


class Chromium(Server):
    """Stands for headless Chromium with its DevTools on 127.0.0.1."""

    profile = None

    def devtools_port(self):
        """Returns the port of its DevTools on 127.0.0.1, once it opened them."""
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        return int(wait_until(lambda: os.path.exists(port_file) and open(port_file).read().split("\n")[0], 20,
                              lambda: "Chromium did not open its DevTools: " + self.output()[-2000:]))

    def devtools(self, path):
        with urllib.request.urlopen("http://127.0.0.1:%d/%s" % (self.devtools_port(), path), timeout=10) as reply:
            return json.loads(reply.read())

    def open(self, url, focused=False):
        """Opens the browser's first tab, with the probe, at `url`; `focused`:
        with the page's focus from the start, as a browser in front gives it."""
        tab = next(target for target in self.devtools("json/list") if target["type"] == "page")
        page = self._page(tab)
        if focused:
            page.emulate_focus(True)
        return page.navigate(url)

    def open_window(self, url):
        """Opens another tab, with the probe, at `url`, in a window of its own
        as large as the first one's, so that both are shown alike; `open`
        first."""
        width, height = self.pages[0].evaluate("[window.outerWidth, window.outerHeight]")
        target = self.pages[0].call("Target.createTarget", url="about:blank", newWindow=True, width=width,
                                    height=height)["targetId"]
        tab = next(tab for tab in self.devtools("json/list") if tab["id"] == target)
        return self._page(tab).navigate(url)

    def _page(self, tab):
        page = Page(self, tab["webSocketDebuggerUrl"])
        self.pages.append(page)
        return page

    def stop(self):
        for page in self.pages:
            page.close()
        super().stop()


class Browsers:
    """Gives a session the browsers and web servers it starts."""

    def serve(self, folder, spoilt=None, timeout=10, port=0):
        """Serves `folder` with Python's plain static server on a free port of
        127.0.0.1 (or on `port`) until the session ends; with `spoilt` ({file
        name: "refused" or "cut"}), one that answers 403 for some files and
        sends others cut off."""
        argv = [PYTHON, "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder, str(port)]
        if spoilt:
            argv = [PYTHON, "-u", "-c", SPOILING_SERVER, folder] + ["%s=%s" % item for item in spoilt.items()]
        server = self.start("http-server", argv, kind=StaticServer)
        found = wait_until(lambda: server.ended() or re.search(r"port (\d+)", server.output()), timeout,
                           lambda: "the web server did not start: " + server.output()[-2000:])
        if server.ended():
            raise Failure("the web server ended: " + server.output()[-2000:])
        server.port = int(found.group(1))
        return server

    def start_chromium(self, size=(1280, 1024), arguments=(), renderer="swiftshader"):
        """Starts headless Chromium drawing WebGL through `renderer` (of
        RENDERERS), at a screen of `size`, with nothing of it outside the
        scratch folder; `arguments` are more of Chromium's switches."""
        home = self.path("chromium-home")
        profile = os.path.join(home, "profile")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        for folder in ("runtime", ".config", ".cache", ".local/share"):
            os.makedirs(os.path.join(home, folder), mode=0o700, exist_ok=True)
        # A browser before this one in the session left its port behind.
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(profile, "DevToolsActivePort"))
        argv = [chromium_path(), "--headless=new"] + RENDERERS[renderer] + [
                "--user-data-dir=" + profile, "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                "--window-size=%d,%d" % size, "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", "--password-store=basic",
                "--use-mock-keychain"] + list(arguments) + ["about:blank"]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")
        browser = self.start("chromium", argv, env=env, kind=Chromium)
        browser.profile = profile
        browser.pages = []
        return browser
