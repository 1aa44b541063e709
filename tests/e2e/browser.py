"""This module starts the browsers, Chromium, Firefox ESR and WebKit, and a
static web server on 127.0.0.1, for the page's cases and the page's
benchmark. `Browsers` is mixed into the session, whose `start` and `path`
it uses, so they end with it like its display servers.

    server = session.serve(folder)                  # python3 -m http.server
    page = session.start_browser("firefox").open(server.url("index.html"))
    page.wait_for_box()
    page.key("Escape")                              # No
    page.wait_for_frames(page.frames() + 3)

A case drives a page of any engine through the one `Page`: Chromium runs
headless and is driven through its DevTools; Firefox runs on an Xvfb of
its own (headless Firefox has no WebGL) and is driven through WebDriver
BiDi; WebKit's MiniBrowser runs on an Xvfb of its own too, started and
driven by WebKitWebDriver, through classic WebDriver. Each browser keeps
everything it writes (profile, caches, crash reports) in the session's
scratch folder: its HOME and XDG folders point there. Keys go in as the
user's own: through DevTools' Input.dispatchKeyEvent, or WebDriver's key
actions. A probe script, run in the page before its own (in WebKit put
into the page by the harness's server), counts the frames the program draws (one
clear each), can hold the program's browser frames so that a case runs
them one by one, and reads a frame back with readPixels in the task that
drew it, before the browser presents it.
"""

import base64
import contextlib
import glob
import hashlib
import json
import os
import re
import socket
import subprocess
import urllib.error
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
  // The key events the page got, for a driver whose key actions may return before the page has them.
  probe.keyEvents = 0;
  for (const type of ["keydown", "keyup"]) window.addEventListener(type, () => { probe.keyEvents++; }, true);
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
        self.page.dispatch_key(True, key, code, location, text, self._modifiers(), repeat)

    def up(self, name):
        key, code, location, _ = self._fields(name)
        self.held.discard(key)
        self.page.dispatch_key(False, key, code, location, "", self._modifiers())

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


# The harness's web server is Python's static server, made to refuse (403)
# some files, to send others cut off (their full length announced, half
# of it sent, and the connection closed), compressed (gzip, as a server
# that compresses them sends them) or as application/octet-stream (as a
# server that knows no type for them does), or to send everything through a
# slow line: one line for all connections, of a rate in bytes a second, with
# a latency before each answer. To a browser whose User-Agent names
# PROBE_WANTED it gives each HTML file with the probe first in its head:
# WebKit's, whose classic WebDriver runs no script before a page's own.
# It takes the folder, the probe's file, then NAME=refused, cut, gzip or
# untyped, and line=RATE:LATENCY_MS.
PROBE_WANTED = "KestravinProbe"
SERVER = r"""
import functools, gzip, http.server, io, os, sys, threading, time
folder, probe, spoilt = sys.argv[1], sys.argv[2], dict(argument.split("=", 1) for argument in sys.argv[3:])
rate, latency = (float(value) for value in spoilt.pop("line", "0:0").split(":"))
line = {"free": time.monotonic(), "lock": threading.Lock()}
def through_line(size):
    with line["lock"]:
        line["free"] = max(line["free"], time.monotonic()) + size / rate
        free = line["free"]
    time.sleep(max(0.0, free - time.monotonic()))
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        how = spoilt.get(self.path.split("?")[0].rsplit("/", 1)[-1])
        time.sleep(latency / 1000)
        path = self.translate_path(self.path)
        if how == "refused":
            self.send_error(403)
        elif how == "cut":
            with open(path, "rb") as served:
                data = served.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.close_connection = True
        elif how == "gzip":
            with open(path, "rb") as served:
                data = gzip.compress(served.read(), mtime=0)
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.copyfile(io.BytesIO(data), self.wfile)
        elif "%s" in self.headers.get("User-Agent", "") and path.endswith((".html", "/")):
            with open(path if path.endswith(".html") else path + "index.html", "rb") as served, \
                    open(probe, "rb") as script:
                data = served.read().replace(b"<head>", b"<head><script>" + script.read() + b"</script>", 1)
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        else:
            super().do_GET()
    def guess_type(self, path):
        if spoilt.get(os.path.basename(path)) == "untyped":
            return "application/octet-stream"
        return super().guess_type(path)
    def copyfile(self, source, output):
        while rate:
            chunk = source.read(16384)
            if not chunk:
                return
            through_line(len(chunk))
            output.write(chunk)
        super().copyfile(source, output)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(spoilt.pop("port", "0"))),
                                         functools.partial(Handler, directory=folder))
print("Serving HTTP on 127.0.0.1 port %%d" %% server.server_port, flush=True)
server.serve_forever()
""" % PROBE_WANTED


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


# A frame read back comes to the case in parts of this many base64 characters.
FRAME_PART = 1 << 20


class Page:
    """Drives one tab of any engine. What a case does through it is the same
    in each; an engine's page gives `evaluate`, `dispatch_key`, `key_down` and
    `key_up`, `console`, `close` and `go` (a navigation to an address)."""

    engine = None

    def navigate(self, url):
        self.evaluate("window.kestravinLeft = true", meanwhile=True)
        self.go(url)
        self.wait_for_new_document()
        return self

    def wait_for_new_document(self, timeout=20):
        """Waits, once the page was left, until the next one has its probe
        (about:blank, which no server gives, may have none)."""
        self.wait_for("!window.kestravinLeft && document.readyState !== 'loading' && "
                      "(window.kestravinProbe !== undefined || location.protocol === 'about:')", timeout, "a new page")

    def wait_for(self, expression, timeout=20, what=None):
        """Waits until the expression is true in the page, and returns it."""
        return wait_until(lambda: self.evaluate(expression, meanwhile=True), timeout,
                          lambda: "%s within %d s; the page says: %s" % (what or expression, timeout, self.text()),
                          step=0.05)

    def text(self):
        return self.evaluate("document.body ? document.body.innerText : ''", meanwhile=True)

    def touch_element(self, selector, down):
        """Puts a finger on the middle of the element `selector` finds, or
        lifts it."""
        x, y = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect(); "
                             "return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(selector))
        self.touch(x, y, down)

    def tap(self, selector):
        """Taps the middle of the element `selector` finds."""
        self.touch_element(selector, True)
        self.touch_element(selector, False)

    def browser_key(self, name):
        """Presses and releases a key that the browser itself may take before
        the page (Escape in fullscreen), as the user's keyboard does."""
        self.key_down(name)
        self.key_up(name)

    def key(self, name):
        """Presses and releases a key; the release waits for two frames
        drawn after the press (run at once while stepping), so that an idle
        pass saw it held."""
        self.key_down(name)
        # The press is the page's once key_down returns, in every engine.
        drawn = self.frames()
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
        read = self.evaluate("""(() => {
            const probe = window.kestravinProbe;
            probe.runTo(%d);
            probe.lastRead = probe.read();
            return { frames: probe.lastRead.frames, width: probe.lastRead.width, height: probe.lastRead.height,
                     length: probe.lastRead.data.length };
        })()""" % frame)
        if read["frames"] != frame:
            raise Failure("frame %d was asked for, frame %d was read" % (frame, read["frames"]))
        # The pixels come in parts: WebKitWebDriver cannot always hand back a whole frame's at once.
        data = "".join(self.evaluate("window.kestravinProbe.lastRead.data.substr(%d, %d)" % (start, FRAME_PART))
                       for start in range(0, read["length"], FRAME_PART))
        pixels = numpy.frombuffer(base64.b64decode(data), dtype=numpy.uint8)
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


class ChromiumPage(Page):
    """Drives a tab of Chromium through its DevTools connection."""

    engine = "chromium"

    def __init__(self, browser, socket_url):
        websocket = websocket_module()
        self.browser = browser
        self.socket = websocket.create_connection(socket_url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.focus_emulated = False
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.add_preload_script(PROBE)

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

    def add_preload_script(self, source):
        """Runs `source` in each new document before the page's own scripts."""
        self.call("Page.addScriptToEvaluateOnNewDocument", source=source)

    def go(self, url):
        """Starts a navigation to `url`; `navigate` waits for the new page."""
        self.call("Page.navigate", url=url)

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

    def console(self):
        """Returns what the page wrote to its console so far."""
        lines = []
        for event in self.events:
            if event.get("method") == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(argument.get("value", "")) for argument in event["params"]["args"]))
            elif event.get("method") == "Runtime.exceptionThrown":
                lines.append(str(event["params"]["exceptionDetails"]))
        return lines

    def dispatch_key(self, down, key, code, location, text, modifiers, repeat=False):
        """Sends a key's press or release as Keyboard makes it: its KeyboardEvent's
        fields, and the modifiers held (Alt 1, Control 2, Shift 8)."""
        if down:
            self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", key=key, code=code,
                      text=text, unmodifiedText=text, location=location, modifiers=modifiers, autoRepeat=repeat)
        else:
            self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, location=location,
                      modifiers=modifiers)

    def key_down(self, name, repeat=False):
        key, code, virtual_key, text = key_event(name)
        self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", key=key, code=code,
                  windowsVirtualKeyCode=virtual_key, nativeVirtualKeyCode=virtual_key, text=text,
                  unmodifiedText=text, autoRepeat=repeat)

    def key_up(self, name):
        key, code, virtual_key, _ = key_event(name)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=virtual_key,
                  nativeVirtualKeyCode=virtual_key)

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

    def emulate_phone(self, width, height, ratio):
        """Shows the page as a phone's browser does: a viewport of `width` x
        `height` CSS pixels at a device pixel ratio of `ratio`, and a touch
        screen its only pointer (device and touch emulation)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                  mobile=True, screenWidth=width, screenHeight=height)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def touch(self, x, y, down):
        """Puts a finger on the viewport at (x, y) CSS pixels, or lifts it."""
        self.call("Input.dispatchTouchEvent", type="touchStart" if down else "touchEnd",
                  touchPoints=[{"x": x, "y": y}] if down else [])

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


def websocket_module():
    try:
        import websocket
    except ImportError:
        raise Failure("the page's cases need python3-websocket (tools/install-deps test)")
    return websocket


# WebDriver's characters of the keys that type none, by KeyboardEvent's
# code of each (its key where the code is the key's own).
WEBDRIVER_KEYS = {
    "Escape": "\ue00c", "Enter": "\ue006", "Tab": "\ue004", "Backspace": "\ue003",
    "ArrowLeft": "\ue012", "ArrowUp": "\ue013", "ArrowRight": "\ue014", "ArrowDown": "\ue015",
    "ShiftLeft": "\ue008", "ControlLeft": "\ue009", "AltLeft": "\ue00a",
    "Numpad4": "\ue058", "Numpad8": "\ue059", "Numpad6": "\ue05a", "Numpad2": "\ue05b",
}
WEBDRIVER_KEYS.update({"F%d" % number: chr(0xE031 + number - 1) for number in range(1, 13)})


def webdriver_key(key, code):
    """Returns the character WebDriver's key actions take for a key: one that types
    its text, or the key's own. The code follows from it as on a US
    keyboard: WebDriver cannot put another layout's letter at a key's place."""
    if code in WEBDRIVER_KEYS:
        return WEBDRIVER_KEYS[code]
    if key in WEBDRIVER_KEYS:
        return WEBDRIVER_KEYS[key]
    if len(key) == 1:
        return key
    raise Failure("WebDriver has no key %s (%s)" % (key, code))


class WebDriverPage(Page):
    """Drives a tab through WebDriver (BiDi or classic): their key actions,
    which the browser takes as the user's own, are the same in both."""

    def perform(self, actions):
        """Performs WebDriver's actions of one input source of keys, kept
        over calls, so that a key held is held on."""
        raise NotImplementedError

    def dispatch_key(self, down, key, code, location, text, modifiers, repeat=False):
        """Sends a key as ChromiumPage.dispatch_key does: WebDriver takes the modifiers as
        keys of their own, held, and a press of a key that is held as its
        repeat."""
        self.perform([{"type": "keyDown" if down else "keyUp", "value": webdriver_key(key, code)}])

    def key_down(self, name, repeat=False):
        key, code, _, _ = key_event(name)
        self.perform([{"type": "keyDown", "value": webdriver_key(key, code)}])

    def key_up(self, name):
        key, code, _, _ = key_event(name)
        self.perform([{"type": "keyUp", "value": webdriver_key(key, code)}])


def json_expression(expression, awaited):
    """Returns an expression whose value is the value of `expression` (statements
    too, as DevTools takes them), awaited where asked, as JSON, which every
    engine hands back as it is."""
    value = "(0, eval)(%s)" % json.dumps(expression)
    if awaited:
        return "Promise.resolve(%s).then(value => JSON.stringify(value))" % value
    return "JSON.stringify(%s)" % value


def parse_json(text):
    return None if text is None else json.loads(text)


class FirefoxPage(WebDriverPage):
    """Drives a tab of Firefox through WebDriver BiDi."""

    engine = "firefox"

    def __init__(self, browser, context):
        self.browser = browser
        self.context = context
        self.call = browser.call

    def close(self):
        pass

    def add_preload_script(self, source):
        """Runs `source` in each new document of this tab before the page's own scripts."""
        self.call("script.addPreloadScript", functionDeclaration="() => { %s }" % source,
                  contexts=[self.context])

    def go(self, url):
        """Starts a navigation to `url`; `navigate` waits for the new page."""
        self.call("browsingContext.navigate", context=self.context, url=url, wait="none")

    def evaluate(self, expression, awaited=False, meanwhile=False):
        """Returns the value of a JavaScript expression, as ChromiumPage.evaluate does."""
        try:
            result = self.call("script.evaluate", expression=json_expression(expression, awaited),
                               target={"context": self.context}, awaitPromise=awaited, userActivation=True)
        except Failure:
            if meanwhile:
                return None
            raise
        if result.get("type") == "exception":
            if meanwhile:
                return None
            raise Failure("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return parse_json(result["result"].get("value"))

    def console(self):
        """Returns what the page wrote to its console so far."""
        return [event["params"].get("text") or "" for event in self.browser.events
                if event.get("method") == "log.entryAdded"]

    def set_viewport(self, width, height, ratio=1):
        """Sets the page's viewport to `width` x `height` CSS pixels at a
        device pixel ratio of `ratio` (BiDi's emulation)."""
        self.call("browsingContext.setViewport", context=self.context, viewport={"width": width, "height": height},
                  devicePixelRatio=ratio)

    def touch(self, x, y, down):
        """Puts a finger on the viewport at (x, y) CSS pixels, or lifts it
        (BiDi's pointer actions of a touch pointer)."""
        actions = [{"type": "pointerMove", "x": round(x), "y": round(y)}, {"type": "pointerDown", "button": 0}] \
            if down else [{"type": "pointerUp", "button": 0}]
        self.call("input.performActions", context=self.context, actions=[
            {"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"}, "actions": actions}])

    def emulate_phone(self, width, height, ratio):
        """Shows the page in a viewport of `width` x `height` CSS pixels at a
        device pixel ratio of `ratio`, as a phone's browser does; BiDi
        emulates no coarse pointer, so only a touch shows what a phone's
        page shows from the start."""
        self.set_viewport(width, height, ratio)

    def browser_key(self, name):
        """Presses and releases a key that Firefox itself may take before the
        page (Escape in fullscreen) on its X server's keyboard: BiDi's key
        actions reach the page alone."""
        self.browser.display.xdotool("key", name)

    def _set_window_state(self, state):
        window = self.call("browsingContext.getTree", root=self.context, maxDepth=0)["contexts"][0]["clientWindow"]
        self.call("browser.setClientWindowState", clientWindow=window, state=state)

    def minimise_window(self):
        """Minimises the tab's window, which hides the page."""
        self._set_window_state("minimized")

    def restore_window(self):
        """Shows the tab's window again; harmless when it is not minimised."""
        self._set_window_state("normal")

    def perform(self, actions):
        self.call("input.performActions", context=self.context,
                  actions=[{"type": "key", "id": "keyboard", "actions": actions}])


class WebKitPage(WebDriverPage):
    """Drives MiniBrowser's one tab through WebKitWebDriver's classic
    WebDriver. Classic WebDriver runs no script before a page's own, so the
    harness's server puts the probe first into each HTML file it gives a
    browser whose User-Agent names PROBE_WANTED, as MiniBrowser's does."""

    engine = "webkit"

    def __init__(self, browser):
        self.browser = browser

    def close(self):
        pass

    def go(self, url):
        """Navigates to `url`; classic WebDriver returns once the document
        has loaded (its own fetches may go on)."""
        self.browser.command("POST", "url", {"url": url}, timeout=60)

    def evaluate(self, expression, awaited=False, meanwhile=False):
        """Returns the value of a JavaScript expression, as ChromiumPage.evaluate
        does; classic WebDriver awaits a promise the script returns."""
        try:
            value = self.browser.command("POST", "execute/sync", {
                "script": "return %s;" % json_expression(expression, awaited), "args": []})
        except Failure:
            if meanwhile:
                return None
            raise
        return parse_json(value)

    def console(self):
        """Returns nothing: classic WebDriver reads no console."""
        return []

    def set_viewport(self, width, height, ratio=1):
        """Sizes MiniBrowser's window so that the page's viewport is `width` x
        `height` CSS pixels; classic WebDriver emulates no other device
        pixel ratio than the screen's, 1."""
        if ratio != 1:
            raise Failure("WebKit's page cannot be given a device pixel ratio of %s" % ratio)
        frame = self.evaluate("[outerWidth - innerWidth, outerHeight - innerHeight]")
        self.browser.command("POST", "window/rect", {"width": width + frame[0], "height": height + frame[1]})
        self.wait_for("innerWidth === %d && innerHeight === %d" % (width, height), 10,
                      "a viewport of %dx%d" % (width, height))

    def minimise_window(self):
        """Minimises MiniBrowser's window, which hides the page."""
        self.browser.command("POST", "window/minimize")

    def restore_window(self):
        """Shows MiniBrowser's window again at its size; harmless when it is not minimised."""
        self.browser.command("POST", "window/rect", {"width": self.browser.size[0], "height": self.browser.size[1]})

    def perform(self, actions, reach_the_page=True):
        """Performs the key actions and, where they are to reach the page,
        waits until it has their events, so that a case sees at once where
        WebKitWebDriver sends none (it holds one key at a time besides the
        modifiers: a second one held is released with the first). A key that
        leaves the page (Enter on Start again) ends the wait too."""
        before = self.evaluate("[performance.timeOrigin, window.kestravinProbe.keyEvents]", meanwhile=True)
        self.browser.command("POST", "actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        if reach_the_page and before is not None:
            self.wait_for("window.kestravinLeft || performance.timeOrigin !== %r || window.kestravinProbe.keyEvents >= %d"
                          % (before[0], before[1] + len(actions)), 5, "the page's key events of %s" % actions)

    def browser_key(self, name):
        """Presses and releases a key that WebKit itself may take before the
        page (Escape in fullscreen)."""
        key, code, _, _ = key_event(name)
        value = webdriver_key(key, code)
        self.perform([{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}], reach_the_page=False)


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
        tab = self.wait_for_tab(lambda target: target["type"] == "page", "no page tab")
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
        tab = self.wait_for_tab(lambda tab: tab["id"] == target, "no tab %s" % target)
        return self._page(tab).navigate(url)

    def wait_for_tab(self, wanted, what, timeout=20):
        """Returns the first target in DevTools' list for which `wanted`
        holds, once it is listed: a tab is listed a moment after Chromium
        opened its DevTools, or after it made the tab."""
        return wait_until(lambda: next((tab for tab in self.devtools("json/list") if wanted(tab)), None), timeout,
                          lambda: "Chromium lists %s within %d s: %s" % (what, timeout, self.devtools("json/list")),
                          step=0.05)

    def _page(self, tab):
        page = ChromiumPage(self, tab["webSocketDebuggerUrl"])
        self.pages.append(page)
        return page

    def stop(self):
        for page in self.pages:
            page.close()
        super().stop()


class Firefox(Server):
    """Stands for Firefox ESR on an Xvfb of the session, with WebDriver BiDi on 127.0.0.1."""

    socket = None

    def connect(self, timeout=30):
        found = wait_until(lambda: self.ended() or re.search(r"WebDriver BiDi listening on (ws://\S+)", self.output()),
                           timeout, lambda: "Firefox did not open WebDriver BiDi: " + self.output()[-2000:])
        if self.ended():
            raise Failure("Firefox ended: " + self.output()[-2000:])
        self.socket = websocket_module().create_connection(found.group(1) + "/session", timeout=30,
                                                           suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.call("session.new", capabilities={"alwaysMatch": {"unhandledPromptBehavior": "ignore"}})
        self.call("session.subscribe", events=["log.entryAdded"])

    def call(self, method, **params):
        """Sends one BiDi command and returns its result; events that arrive
        meanwhile are kept in `events`."""
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if reply.get("type") == "error":
                    raise Failure("%s: %s: %s" % (method, reply.get("error"), reply.get("message")))
                return reply.get("result", {})
            self.events.append(reply)

    def open(self, url, focused=False):
        """Opens the browser's first tab, with the probe, at `url`, always with the
        focus of the X server, which a click into the blank tab gives it, as
        a user gives it to a window (without it Firefox refuses fullscreen)."""
        context = self.call("browsingContext.getTree", maxDepth=0)["contexts"][0]["context"]
        page = FirefoxPage(self, context)
        self.pages.append(page)
        page.wait_for("document.readyState === 'complete'", 20, "the blank tab")
        self.display.xdotool("mousemove", str(self.size[0] // 2), str(self.size[1] // 2), "click", "1")
        page.wait_for("document.hasFocus()", 10, "the focus, after a click")
        page.add_preload_script(PROBE)
        return page.navigate(url)

    def stop(self):
        if self.socket:
            with contextlib.suppress(Exception):
                self.socket.close()
        super().stop()


def free_port():
    """Returns a port of 127.0.0.1 that no one listens on now."""
    with contextlib.closing(socket.socket()) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class WebKit(Server):
    """Stands for WebKitWebDriver on 127.0.0.1 and the MiniBrowser it starts, on an
    Xvfb of the session."""

    port = None
    session_id = None

    def command(self, method, path, body=None, timeout=30):
        """Sends one classic WebDriver command of the session and returns its value."""
        return self.request(method, "session/%s/%s" % (self.session_id, path), body, timeout)

    def request(self, method, path, body=None, timeout=30):
        data = json.dumps(body if body is not None else {}).encode() if method == "POST" else None
        request = urllib.request.Request("http://127.0.0.1:%d/%s" % (self.port, path), data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return json.loads(reply.read())["value"]
        except urllib.error.HTTPError as error:
            value = json.loads(error.read() or b'{"value": {}}')["value"]
            raise Failure("WebDriver %s %s: %s: %s" % (method, path, value.get("error"), value.get("message")))
        except OSError as error:
            raise Failure("WebDriver %s %s: %s" % (method, path, error))

    def connect(self, size, timeout=30):
        wait_until(lambda: self.ended() or self._ready(), timeout,
                   lambda: "WebKitWebDriver did not start: " + self.output()[-2000:])
        if self.ended():
            raise Failure("WebKitWebDriver ended: " + self.output()[-2000:])
        # The User-Agent is MiniBrowser's own, naming PROBE_WANTED too.
        agent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Safari/605.1.15 " + \
            PROBE_WANTED
        options = {"binary": minibrowser_path(), "args": ["--automation", "--user-agent=" + agent]}
        created = self.request("POST", "session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": options}}}, timeout=timeout)
        self.session_id = created["sessionId"]
        self.size = size
        self.command("POST", "window/rect", {"x": 0, "y": 0, "width": size[0], "height": size[1]})

    def _ready(self):
        with contextlib.suppress(Failure):
            return self.request("GET", "status", timeout=2)
        return None

    def open(self, url, focused=False):
        """Opens MiniBrowser's tab at `url`; it has the focus of its X server either way."""
        page = WebKitPage(self)
        self.pages.append(page)
        return page.navigate(url)

    def stop(self):
        if self.session_id:
            with contextlib.suppress(Failure):
                self.request("DELETE", "session/" + self.session_id, timeout=10)
        super().stop()


def minibrowser_path():
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser"))
    if not found:
        raise Failure("the page's cases in WebKit need webkit2gtk-driver (tools/install-deps test)")
    return found[-1]


def firefox_path():
    if not os.access("/usr/bin/firefox-esr", os.X_OK):
        raise Failure("the page's cases in Firefox need firefox-esr (tools/install-deps test)")
    return "/usr/bin/firefox-esr"


# Firefox's settings for a profile that a case drives: no first-run pages,
# no updates or reports, fullscreen at once, without its animation or
# warning, and touch events, as a laptop with a touch screen has them.
FIREFOX_PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "full-screen-api.transition-duration.enter": "0 0",
    "full-screen-api.transition-duration.leave": "0 0",
    "full-screen-api.warning.timeout": 0,
    "full-screen-api.warning.delay": -1,
    "dom.disable_beforeunload": True,
    "webgl.force-enabled": True,
    "dom.w3c_touch_events.enabled": 1,
    "full-screen-api.allow-trusted-requests-only": False,
    "devtools.console.stdout.content": True,
}

class Browsers:
    """Gives a session the browsers and web servers it starts."""

    def serve(self, folder, spoilt=None, timeout=10, port=0, line=None, first_script=""):
        """Serves `folder` with Python's static server (SERVER) on a free port
        of 127.0.0.1 (or on `port`) until the session ends; with `spoilt`
        ({file name: "refused", "cut", "gzip" or "untyped"}), it answers 403
        for some files, sends others cut off, compressed or as
        application/octet-stream; with `line` ((bytes a second, latency in ms)),
        it sends everything through a slow line, whatever the engine. The
        server puts `first_script` after the probe into the HTML files it
        gives MiniBrowser, where a preload script cannot run."""
        # Each script has a file of its own, as servers of the session run together.
        digest = hashlib.sha256(first_script.encode()).hexdigest()[:12] if first_script else ""
        probe = self.path("probe%s.js" % ("-" + digest if digest else ""))
        with open(probe, "w") as script:
            script.write(PROBE + first_script)
        options = dict(spoilt or {}, port=port, **({"line": "%d:%d" % line} if line else {}))
        argv = [PYTHON, "-u", "-c", SERVER, folder, probe] + ["%s=%s" % item for item in options.items()]
        server = self.start("http-server", argv, kind=StaticServer)
        found = wait_until(lambda: server.ended() or re.search(r"port (\d+)", server.output()), timeout,
                           lambda: "the web server did not start: " + server.output()[-2000:])
        if server.ended():
            raise Failure("the web server ended: " + server.output()[-2000:])
        server.port = int(found.group(1))
        return server

    def browser_home(self, name):
        """Returns a home folder in the scratch folder for a browser, and the
        environment that keeps everything it writes there."""
        home = self.path(name + "-home")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        for folder in ("runtime", ".config", ".cache", ".local/share"):
            os.makedirs(os.path.join(home, folder), mode=0o700, exist_ok=True)
        return home, env

    def start_browser(self, engine, size=(1280, 1024), screen=None):
        """Starts a browser of `engine` ("chromium", "firefox" or "webkit") with a
        window of `size`; Firefox's and WebKit's on an X screen of `screen`
        (the window's size by default)."""
        if engine == "chromium":
            return self.start_chromium(size=size)
        if engine == "firefox":
            return self.start_firefox(size=size, screen=screen)
        if engine == "webkit":
            return self.start_webkit(size=size, screen=screen)
        raise ValueError("no engine %r" % engine)

    def start_chromium(self, size=(1280, 1024), arguments=(), renderer="swiftshader"):
        """Starts headless Chromium drawing WebGL through `renderer` (of
        RENDERERS), at a screen of `size`, with nothing of it outside the
        scratch folder; `arguments` are more of Chromium's switches."""
        home, env = self.browser_home("chromium")
        profile = os.path.join(home, "profile")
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

    def start_firefox(self, size=(1280, 1024), screen=None, settings=None):
        """Starts Firefox ESR with a window of `size` on an Xvfb of its own (headless
        Firefox has no WebGL) of `screen` (as large as the window by default),
        under openbox, drawing WebGL through Mesa's llvmpipe, with a fresh
        profile in the scratch folder; `settings` are more of its preferences."""
        display = self.start_xvfb("%dx%d" % (screen or size))
        # Firefox minimises its window only through a window manager.
        self.start_openbox(display)
        home, env = self.browser_home("firefox")
        profile = os.path.join(home, "profile")
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as preferences:
            # Firefox makes its downloads folder as it starts, in the user's
            # own home whatever HOME says, unless one is given.
            downloads = {"browser.download.folderList": 2, "browser.download.dir": os.path.join(home, "Downloads")}
            for name, value in dict(FIREFOX_PREFERENCES, **downloads, **(settings or {})).items():
                preferences.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        env.update(display.env, MOZ_CRASHREPORTER_DISABLE="1")
        argv = [firefox_path(), "--no-remote", "--profile", profile, "--remote-debugging-port=0",
                "--width", str(size[0]), "--height", str(size[1]), "about:blank"]
        browser = self.start("firefox", argv, env=env, kind=Firefox)
        browser.display = display
        browser.size = size
        browser.pages = []
        browser.connect()
        return browser

    def start_webkit(self, size=(1280, 1024), screen=None, extra_env=None):
        """Starts WebKitWebDriver and its MiniBrowser with a window of `size` on an
        Xvfb of its own of `screen` (as large as the window by default), with
        everything it writes in the scratch folder; `extra_env` is more of
        their environment (GDK_SCALE, say)."""
        display = self.start_xvfb("%dx%d" % (screen or size))
        _, env = self.browser_home("webkit")
        env.update(display.env, **(extra_env or {}))
        port = free_port()
        browser = self.start("webkit", ["WebKitWebDriver", "--port=%d" % port], env=env, kind=WebKit)
        browser.port = port
        browser.pages = []
        browser.connect(size)
        return browser
