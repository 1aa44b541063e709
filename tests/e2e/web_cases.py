"""These cases run the page in each engine, Chromium, Firefox and WebKit:
the question, F1, Escape's end, a stop on an error, the pictures, its
frames against the Linux program's, the ZIP served by a plain static
server, the canvas's size at every window size and density, fullscreen
ended by the browser, a lost context given back, a phone's touch controls
and the platform case table.
The page is the web build's, build/web (the test web_build makes it)."""

import os
import re
import shutil
import zipfile

import numpy

from . import viewer as v
from .browser import Keyboard
from .registry import case, engine_case
from .session import Failure, wait_until

SIZE = (1024, 768)
# A pixel of the page may be this many levels per channel from the Linux
# program's.
TOLERANCE = 2
# This share of a frame's pixels may be further apart, each at an edge, as the
# GL layer's own test against Mesa's GL 1.x allows: where an edge crosses a
# pixel, the layer's triangles and Mesa's may cover it otherwise.
EDGE_SHARE = 0.0005
# This many levels within a pixel's 3x3 neighbourhood make it an edge.
EDGE_CONTRAST = 8


def page_folder(session):
    return os.path.dirname(session.built("web/kestravin-web/index.html"))


def open_page(session, folder=None, stepping=False, page=None, spoilt=None, renderer="swiftshader",
              engine="chromium", screen=None):
    """Opens the page of `folder` (the build's by default), from a server that
    spoils the files `spoilt` names (see serve), in the tab `page` or a new
    browser of `engine` (Chromium drawing through `renderer`; Firefox and
    WebKit on an X screen of `screen`, their window's size by default), with
    its question on screen."""
    url = session.serve(folder or page_folder(session), spoilt).url("index.html")
    if page:
        page = page.navigate(url)
    else:
        browser = session.start_chromium(renderer=renderer) if engine == "chromium" else \
            session.start_browser(engine, screen=screen)
        page = browser.open(url)
    if stepping:
        page.step_from_start()
    question = page.wait_for_box()
    if question != [v.QUESTION, "Would You Like To Run In Fullscreen Mode?", ["Yes", "No"]]:
        raise Failure("the first box is %s" % question)
    return page


def shown_canvas(page):
    """Returns the shown canvas: whether the page is fullscreen, its backing
    store, its place and size on the page (CSS pixels), the page's viewport,
    the device pixel ratio, and the viewport the program's GL draws into."""
    drawn = page.frames()
    page.wait_for_frames(drawn + 3)
    return page.evaluate("""(() => {
        const canvas = document.querySelector('#screen canvas:not([hidden])');
        const rect = canvas.getBoundingClientRect();
        const gl = window.kestravinProbe.context;
        return { fullscreen: document.fullscreenElement && document.fullscreenElement.id, backing: [canvas.width, canvas.height],
                 rect: [rect.left, rect.top, rect.width, rect.height], viewport: [innerWidth, innerHeight],
                 ratio: devicePixelRatio, drawn: Array.from(gl.getParameter(gl.VIEWPORT)) };
    })()""")


def expect_shown(page, fullscreen, size=None):
    """Expects the canvas `size` CSS pixels large (without it, as large as
    the page's viewport allows at 4:3), centred and fully in the page's
    viewport, its backing store at its device pixels, all of it drawn into;
    waits up to 10 s for it, as the browser resizes the page's viewport in
    its own time after a switch."""
    page.wait_for("""(() => {
        const canvas = document.querySelector('#screen canvas:not([hidden])');
        const gl = window.kestravinProbe.context;
        return canvas && gl && gl.canvas === canvas && gl.getParameter(gl.VIEWPORT)[2] === canvas.width;
    })()""", 10, "the program drawing into the whole canvas")

    # Returns the size and backing store expected where the page shows `seen`.
    def expected(seen):
        if size:
            width, height = size
        else:
            width = min(seen["viewport"][0], seen["viewport"][1] * 4 // 3)
            height = width * 3 // 4
        return width, height, [round(width * seen["ratio"]), round(height * seen["ratio"])]

    last = {}

    def shown():
        seen = last["seen"] = shown_canvas(page)
        width, height, backing = expected(seen)
        left, top = (seen["viewport"][0] - width) / 2, (seen["viewport"][1] - height) / 2
        centred = all(abs(a - b) <= 0.5 for a, b in zip(seen["rect"], [left, top, width, height]))
        return seen["fullscreen"] == fullscreen and centred and seen["backing"] == backing and \
            seen["drawn"] == [0, 0] + backing

    def explain():
        seen = last["seen"]
        width, height, backing = expected(seen)
        return "%s, %dx%d centred at a ratio of %s (a backing store of %s) was expected; the page shows %s" % (
            "fullscreen" if fullscreen else "windowed", width, height, seen["ratio"], backing, seen)
    wait_until(shown, 10, explain)


def expect_windowed(page, size=SIZE):
    """Expects the picture as a canvas of `size` CSS pixels in the page."""
    expect_shown(page, None, size)


def expect_fullscreen(page):
    """Expects the page's screen fullscreen, the picture as large as it allows
    at 4:3."""
    expect_shown(page, "screen")


@engine_case()
def web_question(session, engine):
    """The question's caption, text and buttons; Enter says Yes: the page
    goes fullscreen with the picture scaled at 4:3; Escape, Tab then Space,
    and N say No: a 1024x768 canvas in the page."""
    page = open_page(session, engine=engine)
    for keys, fullscreen in ((["Enter"], True), (["Escape"], False), (["Tab", "space"], False), (["n"], False),
                             (["y"], True)):
        page.navigate(page.evaluate("location.href"))
        page.wait_for_box()
        for key in keys:
            page.key_down(key)
            page.key_up(key)
        if fullscreen:
            expect_fullscreen(page)
        else:
            expect_windowed(page)


# WebKit lets a page take the screen on F1 only within that key press's
# handler (a function key leaves no activation for later), and F1 switches
# in the program's next pass: there the box of a refused mode offers the
# window.
F1_REFUSED_IN_WEBKIT = ("WebKit lets a page take the screen on F1 only within that key press's handler, and F1 "
                        "switches in the program's next pass: there the box of a refused mode offers the window")


@engine_case(not_in={"webkit": F1_REFUSED_IN_WEBKIT})
def web_f1_both_ways(session, engine):
    """F1 switches from the window to fullscreen and back, each time into a
    new canvas; the browser's own action of F1 is prevented."""
    page = open_page(session, engine=engine)
    page.key("Escape")
    expect_windowed(page)
    canvases = [page.evaluate("document.querySelector('#screen canvas').id")]
    for expect in (expect_fullscreen, expect_windowed, expect_fullscreen):
        page.key("F1")
        expect(page)
        canvases.append(page.evaluate("document.querySelector('#screen canvas').id"))
        if not page.default_prevented("F1"):
            raise Failure("F1 was left to the browser")
    if len(set(canvases)) != len(canvases) or page.evaluate("document.querySelectorAll('#screen canvas').length") != 1:
        raise Failure("the canvases of the switches: %s" % canvases)


# The engines whose pages can lock the keyboard (Keyboard Lock), so that
# Escape reaches the page in fullscreen; the others keep that Escape to
# leave fullscreen.
LOCKS_ESCAPE = ("chromium",)


@engine_case()
def web_escape_ends_with_27(session, engine):
    """Escape in the window and in fullscreen (the keyboard lock gives it to
    the page, where the engine has one): the page says the program ended
    with exit code 27, with its canvas gone and fullscreen left; Start again
    asks the question anew. Where the engine has no keyboard lock, Escape in
    fullscreen is the browser's: it leaves fullscreen, and the program goes
    on in the window."""
    page = open_page(session, engine=engine)
    answers = (("Escape", expect_windowed), ("Enter", expect_fullscreen))
    for answer, expect in answers if engine in LOCKS_ESCAPE else answers[:1]:
        page.key(answer)
        expect(page)
        page.key("Escape")
        said = page.wait_for_ending()
        if said != "Kestravin ended with exit code 27.":
            raise Failure("the page says %r" % said)
        left = page.evaluate("[document.querySelectorAll('#screen canvas').length, document.fullscreenElement]")
        if left != [0, None]:
            raise Failure("after the end: [canvases, fullscreen element] %s" % left)
        page.wait_for("document.activeElement.textContent === 'Start again'", 5, "Start again with the focus")
        page.evaluate("window.kestravinLeft = true")
        # The ending draws no frames to wait for, and the page it reloads
        # may come at once from the service worker's files.
        page.key_down("Enter")
        page.key_up("Enter")
        page.wait_for_new_document()
        page.wait_for_box()
    if engine not in LOCKS_ESCAPE:
        page.key("Enter")
        expect_fullscreen(page)
        page.browser_key("Escape")
        expect_windowed(page)
        if page.evaluate("document.getElementById('ending').hidden") is not True:
            raise Failure("Escape in fullscreen ended the program, where the browser keeps it")


# Emscripten's abort, which a trap or a failed allocation calls, stops the
# program here, from outside any frame of it.
STOP_THE_PROGRAM = "setTimeout(() => abort('it stopped on purpose'))"


@engine_case()
def web_stopped_program_says_so(session, engine):
    """When the program stops on an error, in a window that fills the page
    and in fullscreen, the page leaves fullscreen and shows what stopped it
    with Start again, no longer behind the picture, which is gone."""
    page = open_page(session, engine=engine)
    page.set_viewport(800, 600)
    for answer, expect in (("Escape", expect_windowed), ("Enter", expect_fullscreen)):
        page.navigate(page.evaluate("location.href"))
        page.wait_for_box()
        page.key(answer)
        if answer == "Escape":
            expect(page, (800, 600))
        else:
            expect(page)
        page.evaluate(STOP_THE_PROGRAM)
        said = page.wait_for_ending()
        if said != "Kestravin stopped: it stopped on purpose":
            raise Failure("after %s the page says %r" % (answer, said))
        page.wait_for("""document.fullscreenElement === null && (() => {
            const button = document.getElementById('start-again'), rect = button.getBoundingClientRect();
            return document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2) === button;
        })()""", 10, "after %s, Start again in view, fullscreen left" % answer)


# This box offers the window where fullscreen is refused.
FULLSCREEN_REFUSED = [v.REFUSAL, "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed "
                      "Mode Instead?", ["Yes", "No"]]


@engine_case()
def web_without_fullscreen_the_window(session, engine):
    """In a browser that offers a page no fullscreen (Safari on an iPhone;
    here the page's requestFullscreen is taken away), Yes to the question
    and F1 in the window each get the box of a refused mode, whose Yes
    shows the picture as a canvas in the page, as on a desktop whose display
    refuses the mode."""
    page = open_page(session, engine=engine)
    page.evaluate("Element.prototype.requestFullscreen = undefined")
    for key in ("Enter", "F1"):
        page.key(key)
        box = page.wait_for_box()
        if box != FULLSCREEN_REFUSED:
            raise Failure("after %s the box %s" % (key, box))
        page.key("y")
        expect_windowed(page)


# Each gives the page's viewport (CSS pixels) and device pixel ratio, and the
# size the canvas takes there (CSS pixels), in the order a case goes through
# them.
VIEWPORTS = [
    # A page smaller than the picture holds the largest 4:3 that fits.
    ((800, 600), 1, (800, 600)),
    # A larger one shows the picture's own size, centred.
    ((1920, 1080), 1, (1024, 768)),
    # At twice the device pixels, the backing store has 2048x1536 of them.
    ((1280, 1024), 2, (1024, 768)),
    # A page narrower than high, at a ratio of 1.5, holds a canvas as wide as it.
    ((700, 1000), 1.5, (700, 525)),
    ((1280, 1024), 1, (1024, 768)),
]


# Classic WebDriver, through which WebKit's page is driven, sizes the
# window but emulates no device pixel ratio: there the page is at the
# screen's, 1.
RATIO_FIXED_IN_WEBKIT = "classic WebDriver emulates no device pixel ratio: WebKit's page keeps the screen's, 1"


@engine_case()
def web_sizes_and_densities(session, engine):
    """The windowed canvas is 1024x768 CSS pixels where the page's viewport
    holds that, else the largest 4:3 that fits, centred and all in view; its
    backing store has the device pixels of that size, and the program draws
    into all of it: from the start at a ratio of 2, and after each resize
    and change of ratio while it runs; fullscreen, 4:3 at the screen's
    device pixels; a window made in a small page grows with it. In WebKit
    the sizes at a ratio of 1 alone (RATIO_FIXED_IN_WEBKIT), and no F1
    (F1_REFUSED_IN_WEBKIT)."""
    webkit = engine == "webkit"
    # WebKit's window takes each size on a screen large enough for the largest.
    page = open_page(session, engine=engine, screen=(2048, 1536) if webkit else None)
    if not webkit:
        page.set_viewport(1280, 1024, 2)
        page.navigate(page.evaluate("location.href"))
        page.wait_for_box()
    page.key("Escape")
    expect_windowed(page)
    for viewport, ratio, size in VIEWPORTS:
        if webkit and ratio != 1:
            continue
        page.set_viewport(*viewport, ratio=ratio)
        expect_windowed(page, size)
    page.set_viewport(800, 600)
    if not webkit:
        page.key("F1")
        expect_fullscreen(page)
        page.key("F1")
    expect_windowed(page, (800, 600))
    # Made in a small page, the window grows with it.
    page.set_viewport(1280, 1024)
    expect_windowed(page)


def page_with_pictures(session, name, change):
    """Makes a copy of the page whose img/ `change` (a function of that folder)
    alters."""
    folder = session.path(name)
    shutil.copytree(page_folder(session), folder)
    change(os.path.join(folder, "img"))
    return folder


def remove(*names):
    return lambda img: [os.remove(os.path.join(img, name)) for name in names]


def cut_ground(img):
    path = os.path.join(img, "img.bmp")
    with open(path, "rb") as whole:
        start = whole.read(100000)
    with open(path, "wb") as cut:
        cut.write(start)


def newer_header(img):
    """Gives mir.bmp the 108-byte header of newer files."""
    path = os.path.join(img, "mir.bmp")
    with open(path, "r+b") as picture:
        picture.seek(14)
        picture.write((108).to_bytes(4, "little"))


def unchanged(img):
    pass


# Each case gives its name, its change, the files the server spoils (see serve),
# the boxes (caption, text, buttons) in order, and then None where the page
# draws, or the text it ends with.
PICTURE_CASES = [
    ("ground missing", remove("img.bmp"), {}, [], None),
    ("pillars refused", unchanged, {"img2.bmp": "refused"},
     [["Error", "Failed to open DIB file img/img2.bmp.\n", ["OK"]]], None),
    # The transfer broken off: the page does not wait for it for ever.
    ("pillars cut off on the way", unchanged, {"img2.bmp": "cut"},
     [["Error", "Failed to open DIB file img/img2.bmp.\n", ["OK"]]], None),
    ("ground cut", cut_ground, {}, [["Error", "Image file conversion error.", ["OK"]]], None),
    ("newer header", newer_header, {}, [["Error", "Unknown DIB file format.", ["OK"]]], None),
    ("all missing", remove(*v.TEXTURE_FILES), {}, [["ERROR", "Initialization Failed.", ["OK"]]],
     "Kestravin ended with exit code 1."),
]


@engine_case()
def web_pictures(session, engine):
    """A missing picture is skipped without a word; one the server refuses,
    or whose transfer breaks off, is there but cannot be read; a cut-off file and one of a newer header
    give their "Error" boxes; the page draws on after each; none at all
    gives "Initialization Failed." and the end with exit code 1."""
    page = None
    for name, change, spoilt, boxes, ending in PICTURE_CASES:
        folder = page_with_pictures(session, name.replace(" ", "-"), change)
        page = open_page(session, folder, page=page, spoilt=spoilt, engine=engine)
        page.key("Escape")
        for expected in boxes:
            seen = page.wait_for_box()
            if seen != expected:
                raise Failure("%s: the box %s, not %s" % (name, seen, expected))
            page.key("Enter")
        if ending:
            said = page.wait_for_ending()
            if said != ending:
                raise Failure("%s: the page says %r" % (name, said))
        else:
            expect_windowed(page)
            if page.box():
                raise Failure("%s: one box more: %s" % (name, page.box()))


@engine_case()
def web_zip_served_by_a_plain_server(session, engine):
    """The page's ZIP, unpacked and served by Python's static server on
    127.0.0.1, asks its question and draws; so it does from a server that
    knows no type for the wasm and sends it as application/octet-stream."""
    build = os.path.dirname(page_folder(session))
    zips = [name for name in os.listdir(build) if name.startswith("kestravin-web-") and name.endswith(".zip")]
    if len(zips) != 1:
        raise Failure("the web build has the ZIPs %s" % zips)
    with zipfile.ZipFile(os.path.join(build, zips[0])) as archive:
        archive.extractall(session.path("unpacked"))
    page = None
    for spoilt in ({}, {"kestravin.wasm": "untyped"}):
        page = open_page(session, session.path("unpacked/kestravin-web"), page=page, spoilt=spoilt, engine=engine)
        page.key("Escape")
        expect_windowed(page)


def linux_frames(session, script, reads, display=None, program=None, extra_env=None, name="linux-frames"):
    """Returns the Linux program's frames `reads` (numbers) as RGB rows from
    the bottom up, with the keys of `script` ((frame, "+" or "-", key name))
    typed right after those frames, in a window on Xvfb, or on `display`
    (a Display's or a Weston's) with `program` (kestravin of the build by
    default) and `extra_env`."""
    folder = session.path(name)
    os.makedirs(folder)
    steps = ["%d%s%s" % step for step in script] + ["%d=read" % frame for frame in reads]
    display = display or session.start_xvfb("%dx%d" % SIZE)
    viewer = session.start_viewer(display, arguments=("--windowed",), program=program, name=name,
                                  extra_env=dict(extra_env or {}, FRAME_PROBE_SCRIPT=" ".join(steps),
                                                 FRAME_PROBE_READS=folder))
    paths = [os.path.join(folder, "frame-%d.rgba" % frame) for frame in reads]
    size = SIZE[0] * SIZE[1] * 4
    wait_until(lambda: all(os.path.exists(p) and os.path.getsize(p) == size for p in paths), 60,
               lambda: "the Linux program read back %s" % sorted(os.listdir(folder)))
    viewer.stop()
    return [numpy.fromfile(path, dtype=numpy.uint8).reshape(SIZE[1], SIZE[0], 4)[:, :, :3] for path in paths]


def page_frames(session, script, reads, renderer="llvmpipe", engine="chromium"):
    """Returns the page's frames `reads`, with the keys of `script` typed as on
    Linux, in a browser of `engine` (Chromium drawing through `renderer`),
    which must name that renderer; WebKit names none (its WebGL says
    "Apple GPU" whatever draws), and draws through Mesa on its X server."""
    page = open_page(session, stepping=True, renderer=renderer, engine=engine)
    drawn_by = page.renderer()
    if renderer not in drawn_by.lower() and engine != "webkit":
        raise Failure("the page draws through %r, not %s" % (drawn_by, renderer))
    page.key_down("Escape")
    page.key_up("Escape")
    frames = {}
    # The keys of one frame go in the script's order, as on Linux.
    steps = [(f, 1, a, k) for f, a, k in script] + [(f, 0, "=", "") for f in reads]
    for frame, _, action, key in sorted(steps, key=lambda step: step[:2]):
        if action == "=":
            frames[frame] = page.frame_at(frame)
            continue
        page.run_to(frame)
        (page.key_down if action == "+" else page.key_up)(key)
    return [frames[frame] for frame in reads]


def differences(page, linux):
    """Returns the share of pixels more than TOLERANCE apart, and how many of
    them are at no edge: neither does a neighbour within a pixel match (an edge
    a pixel over), nor does either frame change around them by EDGE_CONTRAST
    levels or more."""
    a, b = page.astype(numpy.int16), linux.astype(numpy.int16)
    apart = numpy.abs(a - b).max(axis=2) > TOLERANCE
    explained = numpy.zeros_like(apart)
    around = []
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            around.append(numpy.roll(numpy.roll(b, dy, axis=0), dx, axis=1))
            for near, far in ((a, b), (b, a)):
                shifted = numpy.roll(numpy.roll(far, dy, axis=0), dx, axis=1)
                explained |= numpy.abs(near - shifted).max(axis=2) <= TOLERANCE
    around_page = [numpy.roll(numpy.roll(a, dy, axis=0), dx, axis=1) for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
    for frame in (around, around_page):
        explained |= (numpy.max(frame, axis=0) - numpy.min(frame, axis=0)).max(axis=2) >= EDGE_CONTRAST
    return apart.mean(), int((apart & ~explained).sum())


def expect_alike(name, page, linux):
    """Expects the frames within TOLERANCE but for at most EDGE_SHARE of the
    pixels, each at an edge."""
    share, unexplained = differences(page, linux)
    if share > EDGE_SHARE or unexplained:
        raise Failure("%s: %.4f%% of the pixels are more than %d levels apart (at most %.2f%%), %d of them at no "
                      "edge" % (name, share * 100, TOLERANCE, EDGE_SHARE * 100, unexplained))


# The controls come one after the other: the keys typed after which frames, and
# the frame then compared.
CONTROL_STEPS = [
    ("turn right", [(10, "+", "Right"), (18, "-", "Right")], 20),
    ("turn left", [(20, "+", "Left"), (28, "-", "Left")], 30),
    ("tilt up", [(30, "+", "A"), (36, "-", "A")], 38),
    ("tilt down", [(38, "+", "Z"), (44, "-", "Z")], 46),
    ("in", [(46, "+", "Up"), (50, "-", "Up")], 52),
    ("out", [(52, "+", "Down"), (66, "-", "Down")], 68),
    ("lighting", [(68, "+", "L"), (70, "-", "L")], 72),
    ("blending", [(72, "+", "B"), (74, "-", "B")], 76),
    ("blending off", [(76, "+", "B"), (78, "-", "B")], 80),
    ("fog", [(80, "+", "G"), (82, "-", "G")], 84),
    ("fog off while held", [(84, "+", "F")], 86),
    ("view reset", [(86, "-", "F"), (86, "+", "A"), (90, "-", "A"), (90, "+", "O"), (92, "-", "O")], 94),
]


@engine_case(timeout=180)
def web_frames_as_on_linux(session, engine):
    """Sets the page's frames, drawn on Mesa's llvmpipe as the Linux program's
    are, beside the Linux program's at the same animation step: the first
    frames, then after each control key typed after the same frame in both;
    each key changes the picture, and both agree within 2 levels per channel
    apart from at most 0.05% of the pixels, each at an edge."""
    script = [step for _, steps, _ in CONTROL_STEPS for step in steps]
    checks = [("first frame", 1), ("ninth frame", 9)] + [(name, frame) for name, _, frame in CONTROL_STEPS]
    reads = [frame for _, frame in checks]
    web = page_frames(session, script, reads, engine=engine)
    linux = linux_frames(session, script, reads)
    for i, (name, _) in enumerate(checks):
        expect_alike(name, web[i], linux[i])
        if i >= 2 and numpy.array_equal(web[i], web[i - 1]):
            raise Failure("%s changed nothing in the page's picture" % name)


# The page shows this of its end in fullscreen where the browser keeps Escape.
ENDING_NOTE = "Escape leaves fullscreen; press it again in the window to end Kestravin."
NO_KEYBOARD_LOCK = "Object.defineProperty(Navigator.prototype, 'keyboard', { get: () => undefined });"
# Chromium refuses Keyboard Lock to a page that is not the top-level one (a
# page embedded in another site's frame), as this does.
KEYBOARD_LOCK_REFUSED = ("Keyboard.prototype.lock = () => Promise.reject(new DOMException("
                         "'Must be called from a top-level browsing context.', 'InvalidStateError'));")


def fullscreen_left_by_the_browser(page):
    """Leaves fullscreen as the browser does by itself; the program switches
    to windowed into a new canvas with the cursor shown."""
    canvas = page.evaluate("document.querySelector('#screen canvas').id")
    page.evaluate("document.exitFullscreen()")
    expect_windowed(page)
    seen = page.evaluate("[document.querySelector('#screen canvas').id, "
                         "document.getElementById('screen').classList.contains('no-cursor')]")
    if seen[0] == canvas or seen[1]:
        raise Failure("after the browser left fullscreen: [canvas (was %s), cursor hidden] %s" % (canvas, seen))


def ending_notes(page):
    return page.evaluate("[...document.querySelectorAll('#fullscreen-note')].map(note => note.textContent)")


@engine_case()
def web_fullscreen_ended_by_the_browser(session, engine):
    """When the browser itself ends fullscreen (document.exitFullscreen(), as
    its own Escape, F11 or a phone's back gesture do), that switches the
    program to windowed as F1 does, with the cursor back, and the next F1 goes
    fullscreen again. With Keyboard Lock the page says nothing of Escape; where
    the browser has none (Firefox and WebKit; in Chromium taken away) or
    refuses it (in Chromium, as to an embedded page), it says once, in
    fullscreen, how to end the program. In WebKit no F1
    (F1_REFUSED_IN_WEBKIT)."""
    page = open_page(session, engine=engine)
    page.key("Enter")
    expect_fullscreen(page)
    if not page.evaluate("document.getElementById('screen').classList.contains('no-cursor')"):
        raise Failure("the cursor shows in fullscreen")
    if engine in LOCKS_ESCAPE:
        fullscreen_left_by_the_browser(page)
        page.key("F1")
        expect_fullscreen(page)
        if ending_notes(page):
            raise Failure("with Keyboard Lock the page says %s" % ending_notes(page))
        for script in (KEYBOARD_LOCK_REFUSED, NO_KEYBOARD_LOCK):
            page.add_preload_script(script)
            page.navigate(page.evaluate("location.href"))
            page.wait_for_box()
            page.key("Enter")
            expect_fullscreen(page)
            if script == KEYBOARD_LOCK_REFUSED:
                page.wait_for("document.getElementById('fullscreen-note') !== null", 5, "the note, the lock refused")
    if ending_notes(page) != [ENDING_NOTE]:
        raise Failure("without Keyboard Lock, in fullscreen the page says %s" % ending_notes(page))
    fullscreen_left_by_the_browser(page)
    if engine == "webkit":
        return
    page.key("F1")
    expect_fullscreen(page)
    if ending_notes(page):
        raise Failure("in fullscreen the second time the page says %s" % ending_notes(page))


@engine_case()
def web_fullscreen_ended_during_a_box(session, engine):
    """When the browser ends fullscreen while a box is open in it (a refused
    picture's, as the program goes fullscreen), once the box is answered, the
    program switches to windowed, whose window reads the pictures and says so
    again."""
    page = open_page(session, spoilt={"img2.bmp": "refused"}, engine=engine)
    page.key("Enter")
    if page.wait_for_box() != ["Error", "Failed to open DIB file img/img2.bmp.\n", ["OK"]] or not page.fullscreen():
        raise Failure("in fullscreen the box %s, fullscreen %s" % (page.box(), page.fullscreen()))
    page.evaluate("document.exitFullscreen()")
    page.wait_for("document.fullscreenElement === null", 5, "fullscreen left")
    page.key("Enter")
    # The window made anew reads the pictures again.
    page.wait_for("document.querySelectorAll('#screen canvas').length === 1 && "
                  "!document.querySelector('#screen canvas').hidden && document.getElementById('box').open", 10,
                  "the windowed canvas with its own box")
    page.key("Enter")
    expect_windowed(page)


# These are the touch controls' accessible names, in their order on the page.
TOUCH_CONTROLS = ["Up", "Forward", "Reset view", "Turn left", "Back", "Turn right", "Down", "Light", "Blending",
                  "Fog", "Fog off", "Full screen", "End"]
# Each step is what the phone's user does: after which frame, the control
# touched and the key it stands for, and for how many frames it is held (0:
# tapped, the finger lifted before the next frame).
TOUCH_STEPS = [(10, "Turn left", "Left", 8), (22, "Forward", "Up", 6), (32, "Light", "L", 0), (36, "Up", "A", 4),
               (44, "Fog", "G", 0)]
PHONE = (390, 844, 3)


def control(name):
    return '#touch-controls button[aria-label="%s"]' % name


def controls_hidden(page):
    return page.evaluate("document.getElementById('touch-controls').hidden")


def phone_frames(page, by_touch):
    """Steps the page on the phone from its start, the question answered No and
    TOUCH_STEPS done by touch, or by the keys they stand for; returns frame 60."""
    page.navigate(page.evaluate("location.href"))
    page.step_from_start()
    page.wait_for_box()
    if by_touch:
        page.tap("#box-buttons button:nth-child(2)")
    else:
        page.key_down("Escape")
        page.key_up("Escape")
    for frame, name, key, held in TOUCH_STEPS:
        page.run_to(frame)
        press = (lambda down: page.touch_element(control(name), down)) if by_touch else \
            (lambda down: page.key_down(key) if down else page.key_up(key))
        press(True)
        if not by_touch or held:
            page.run_to(frame + max(held, 1))
        press(False)
    return page.frame_at(60)


# WebDriver BiDi emulates a viewport and a ratio, but no coarse pointer.
NO_COARSE_POINTER_IN_FIREFOX = "BiDi emulates no coarse pointer: only a touch shows the controls there"


@engine_case(not_in={"webkit": RATIO_FIXED_IN_WEBKIT})
def web_touch_alone(session, engine):
    """On a keyboard the touch controls stay hidden until a first touch, and
    go again at a key press. Where the pointer is coarse they show (not in
    Firefox: NO_COARSE_POINTER_IN_FIREFOX). On a phone (390x844 CSS pixels
    at a ratio of 3, a touch screen its only pointer) the question is
    answered by a tap and the picture fills the width at the phone's device
    pixels; buttons named for what they do steer, light and fog the scene
    as the keys do, a tap no shorter in effect than a key press seen by one
    pass, and End ends the program with exit code 27."""
    page = open_page(session, engine=engine)
    page.key("Escape")
    expect_windowed(page)
    if not controls_hidden(page):
        raise Failure("the touch controls show on a desktop's page")
    page.touch(20, 20, True)
    page.touch(20, 20, False)
    page.wait_for("!document.getElementById('touch-controls').hidden", 5, "the touch controls after a first touch")
    page.key("Left")
    if not controls_hidden(page):
        raise Failure("the touch controls stay on a desktop's page after a key press")
    page.emulate_phone(*PHONE)
    by_keys = phone_frames(page, by_touch=False)
    # Nothing was touched on this page: a coarse pointer alone shows them.
    if engine != "firefox" and controls_hidden(page):
        raise Failure("the touch controls are hidden where the pointer is coarse")
    by_touch = phone_frames(page, by_touch=True)
    seen = page.evaluate("""(() => {
        const canvas = document.querySelector('#screen canvas:not([hidden])');
        const buttons = [...document.querySelectorAll('#touch-controls button')];
        return [canvas.width, canvas.height, canvas.getBoundingClientRect().width,
                buttons.filter(button => button.offsetParent !== null).map(button => button.getAttribute('aria-label'))];
    })()""")
    if seen != [1170, 876, 390, TOUCH_CONTROLS]:
        raise Failure("on the phone: [backing width, height, shown width, controls shown] %s" % seen)
    expect_alike("frame 60 by touch against by keys", by_touch, by_keys)
    page.tap(control("End"))
    page.release()
    said = page.wait_for_ending()
    if said != "Kestravin ended with exit code 27.":
        raise Failure("after End the page says %r" % said)


LOSE_CONTEXT = """(() => {
    const gl = window.kestravinProbe.context, canvas = gl.canvas;
    window.kestravinContext = { lost: null, restored: false, lose: gl.getExtension('WEBGL_lose_context') };
    canvas.addEventListener('webglcontextlost', event => { window.kestravinContext.lost = event.defaultPrevented; });
    canvas.addEventListener('webglcontextrestored', () => { window.kestravinContext.restored = true; });
    window.kestravinContext.lose.loseContext();
})()"""


@engine_case()
def web_lost_context_restored(session, engine):
    """When the WebGL context is lost (WEBGL_lose_context, as a GPU reset or a
    tab put away does), the page keeps the browser from dropping it, and once
    it is given back the program makes its context anew with its pictures and
    state, as after F1: the frames drawn after it are those of a page whose
    context was never lost."""
    page = open_page(session, stepping=True, engine=engine)
    page.key_down("Escape")
    page.key_up("Escape")
    page.run_to(10)
    page.evaluate(LOSE_CONTEXT)
    page.wait_for("window.kestravinContext.lost !== null", 10, "the context's loss")
    if not page.evaluate("window.kestravinContext.lost"):
        raise Failure("the page left the lost context to the browser to drop")
    page.run_to(14)
    page.evaluate("window.kestravinContext.lose.restoreContext()")
    page.wait_for("window.kestravinContext.restored", 10, "the context given back")
    restored = [page.frame_at(frame) for frame in (20, 40)]
    page.navigate(page.evaluate("location.href"))
    page.step_from_start()
    page.wait_for_box()
    page.key_down("Escape")
    page.key_up("Escape")
    never_lost = [page.frame_at(frame) for frame in (20, 40)]
    for frame, after, before in zip((20, 40), restored, never_lost):
        expect_alike("frame %d after the context came back" % frame, after, before)


def answer_platform_cases(page, keyboard, boxes):
    """Does what the platform cases ask of the page's test, once. `boxes`
    keeps the boxes to end, as (caption, how)."""
    box = page.box()
    if box and boxes and box[0] == boxes[0][0]:
        how = boxes.pop(0)[1]
        keyboard.down(how)
        keyboard.up(how)
    asked = page.evaluate("window.kestravinProbe.asked", meanwhile=True)
    if not asked:
        return
    act, detail = asked["act"], asked["detail"]
    if act == "type":
        keyboard.type(detail)
    elif act == "holdLeft":
        keyboard.down("Left")
        for _ in range(4):
            keyboard.down("Left", repeat=True)
        keyboard.up("Left")
    elif act in ("focusElsewhere", "focusBack"):
        # Headless Chromium keeps a page that was typed into focused, so
        # the window is told what the browser tells it when the focus goes.
        page.evaluate("window.dispatchEvent(new FocusEvent('%s'))" % ("blur" if act == "focusElsewhere" else "focus"))
    elif act == "minimise":
        page.minimise_window()
    elif act == "restore":
        page.restore_window()
    elif act == "layout":
        keyboard.use(detail)
    elif act == "nextLayout":
        keyboard.next_layout()
    elif act == "endBoxLater":
        boxes.append(tuple(detail.split("\n")))
    page.evaluate("window.kestravinProbe.answerAsked()")


@engine_case(timeout=300)
def web_platform_cases(session, engine):
    """Runs the platform case table on the web backend: the page's test types
    (in Chromium a layout's letters at their places), moves the focus,
    minimises the browser's window and restores it, and ends boxes when a
    case asks; every case runs, but those whose notes say why not in a page
    or in the engine."""
    folder = os.path.join(os.path.dirname(page_folder(session)), "platform-cases")
    if not os.path.exists(os.path.join(folder, "web_platform_tests.js")):
        raise Failure("%s has no web_platform_tests (cmake --build)" % folder)
    browser = session.start_browser(engine)
    url = session.serve(folder).url("index.html?engine=" + engine)
    page = browser.open(url, focused=True)
    keyboard = Keyboard(page)
    boxes = []

    def ended():
        if page.evaluate("document.getElementById('ending').hidden", meanwhile=True) is False:
            return True
        answer_platform_cases(page, keyboard, boxes)
    printed = "(window.kestravinPrinted || []).join('\\n')"
    wait_until(ended, 280, lambda: "the cases did not end:\n%s" % page.evaluate(printed, meanwhile=True), step=0.01)
    said = page.wait_for_ending()
    report = page.evaluate(printed)
    if said != "Kestravin ended with exit code 0.":
        raise Failure("%s\n%s" % (said, report))
    return " ".join(line for line in report.splitlines() if re.match(r"\[  (PASSED|SKIPPED) +\] \d+ test", line))
