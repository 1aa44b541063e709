"""This benchmark sets the viewer's page against its floor (tools/page_floor,
the same frame through the same GL layer in a bare requestAnimationFrame loop),
for tools/bench_frame_loop: both built in Release by Emscripten into one tree,
served on 127.0.0.1 and loaded into two tabs of headless Chromium (the
end-to-end session's, tests/e2e/browser.py), which then draw by turns, with
the browser's frame rate limit off, so that a frame's cost and not the
display's rate sets the pace. The rounds run at a device pixel ratio of 1
and again of 2 (Chromium's --force-device-scale-factor), where the floor
draws its 1024x768 CSS pixels at 2048x1536.

The session's probe counts the frames and holds a page's browser frames
while the other one draws. A timing script, run in each page before its
own (in WebKit, whose classic WebDriver cannot, the harness's server puts
it first into the page), notes the first frame (the first clear), how long
message boxes were open (the viewer's start-up question is answered No at
once; its wait is not start-up), and keeps the wasm module's memory, whose
size never shrinks: its size at the end is the heap's peak. Start-ups are
timed twice: first visits, each from an origin new to the browser, and
later visits under each page's service worker, the floor's being the
least worker that keeps its files and serves them
(tools/page_floor/floor_worker.js): starting a worker for a navigation is
what any page with one pays in an engine that cannot route requests to a
cache without it (Firefox).

Last, Lighthouse's desktop preset against the viewer's page (from npm,
installed into the pages' build folder, see tests/e2e/lighthouse.py).
"""

import os
import statistics
import subprocess
import time

from frame_bench import JOBS, ROOT, BenchError, format_figure
from tests.e2e.lighthouse import PRESET as LIGHTHOUSE_PRESET, VERSION as LIGHTHOUSE_VERSION, lighthouse

TIMING = r"""
(() => {
  const timing = window.kestravinTiming = { firstFrame: null, boxOpened: null, boxWait: 0, memory: null };
  const clear = WebGLRenderingContext.prototype.clear;
  WebGLRenderingContext.prototype.clear = function (mask) {
    if (timing.firstFrame === null) timing.firstFrame = performance.now();
    return clear.call(this, mask);
  };
  const showModal = HTMLDialogElement.prototype.showModal;
  HTMLDialogElement.prototype.showModal = function () {
    timing.boxOpened = performance.now();
    return showModal.call(this);
  };
  const close = HTMLDialogElement.prototype.close;
  HTMLDialogElement.prototype.close = function (value) {
    if (timing.boxOpened !== null) timing.boxWait += performance.now() - timing.boxOpened;
    timing.boxOpened = null;
    return close.call(this, value);
  };
  for (const name of ["instantiate", "instantiateStreaming"]) {
    const instantiate = WebAssembly[name];
    WebAssembly[name] = function (...args) {
      return instantiate.apply(this, args).then(result => {
        // Release builds shorten the exports' names; a compiled module gives the instance alone.
        const instance = result.instance || result;
        timing.memory = Object.values(instance.exports).find(value => value instanceof WebAssembly.Memory);
        return result;
      });
    };
  }
})();
"""

# The rounds run at these device pixel ratios.
RATIOS = (1, 2)

# These switches take the frame rate limit off; the rest is as the page's tests
# start Chromium.
UNCAPPED = ["--disable-frame-rate-limit", "--disable-gpu-vsync"]


def build_pages(build_dir):
    """Builds the viewer's page and the floor's in Release; returns {name:
    (folder, asks question)}."""
    try:
        subprocess.run(["emcmake", "cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build_dir, "-j", JOBS],
                       check=True, stdout=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError) as error:
        raise BenchError("the pages do not build in %s (tools/install-deps web): %s" % (build_dir, error))
    return {"viewer": (os.path.join(build_dir, "kestravin-web"), True),
            "floor": (os.path.join(build_dir, "kestravin-floor"), False)}


def load(page, url, asks_question):
    """Loads a page up to its first frame, then holds it; returns its
    start-up."""
    page.navigate(url)
    if asks_question:
        page.wait_for_box()
        page.key("Escape")
    page.wait_for("window.kestravinTiming.firstFrame !== null", 30, "a first frame")
    page.hold()
    return page.evaluate("window.kestravinTiming.firstFrame - window.kestravinTiming.boxWait") / 1000.0


def runs_first(page):
    """Returns whether the page's driver can run a script before the page's
    own; where it cannot (classic WebDriver, WebKit's), the server puts the
    timing script first into the page (serve)."""
    return hasattr(page, "add_preload_script")


def serve(session, folder):
    """Serves a page's folder, with the timing script first in its HTML for
    a browser that cannot run it before the page's own."""
    return session.serve(folder, first_script=TIMING)


def start_engine(session, engine, ratio):
    """Starts a browser of `engine` for the rounds at a device pixel ratio:
    Chromium headless without its frame rate limit; Firefox on an Xvfb as
    large as the ratio makes its window, painting as fast as it can
    (layout.frame_rate 0); WebKit's MiniBrowser on an Xvfb at GDK_SCALE,
    which keeps to the display's rate."""
    if engine == "chromium":
        return session.start_chromium(arguments=chromium_switches(ratio))
    size = (int(1280 * ratio), int(1024 * ratio))
    if engine == "firefox":
        return session.start_firefox(size=size, settings={"layout.frame_rate": 0,
                                                           "layout.css.devPixelsPerPx": "%g" % ratio})
    return session.start_webkit(size=size, extra_env={"GDK_SCALE": "%g" % ratio})


def open_tab(browser):
    """Opens the browser's first tab with the timing script, where it can run first."""
    page = browser.open("about:blank")
    if runs_first(page):
        page.add_preload_script(TIMING)
    return page


def draw_for(page, seconds):
    """Lets a held page draw for `seconds`: (frames, seconds by its clock)."""
    before = page.evaluate("[window.kestravinProbe.frames, performance.now()]")
    page.release()
    time.sleep(seconds)
    page.hold()
    after = page.evaluate("[window.kestravinProbe.frames, performance.now()]")
    return after[0] - before[0], (after[1] - before[1]) / 1000.0


def chromium_switches(ratio):
    """Returns Chromium's switches for the rounds at a device pixel ratio."""
    return UNCAPPED + ["--force-device-scale-factor=%g" % ratio]


def in_turn(names, round_number):
    """Returns the pages in the order of a round: each goes first in every
    other round."""
    return names if round_number % 2 == 0 else names[::-1]


def first_visits(session, pages, rounds, engine, ratio):
    """Loads each page `rounds` times by turns up to its first frame, each
    time in a browser of its own, as a first visit: from a server on a port
    not used before, an origin of which the browser has kept nothing and
    which has no service worker yet."""
    startups = {name: [] for name in pages}
    used = set()
    for round_number in range(1, rounds + 1):
        for name in in_turn(list(pages), round_number):
            server = serve(session, pages[name][0])
            while server.port in used:
                server.stop()
                server = serve(session, pages[name][0])
            used.add(server.port)
            browser = start_engine(session, engine, ratio)
            startups[name].append(load(open_tab(browser), server.url("index.html"), pages[name][1]))
            browser.stop()
            server.stop()
            print("page start-up in %s at ratio %g, first visit %d: %s %.1f ms" % (
                engine, ratio, round_number, name, startups[name][-1] * 1000), flush=True)
    return startups


# WebKit's MiniBrowser under automation keeps nothing of a visit once it
# ends, so there each page's later visits are in the browser of its first,
# each after a blank page.
ONE_BROWSER = {"webkit"}


def worker_visits(session, servers, pages, rounds, engine, ratio):
    """Loads each page `rounds` times by turns up to its first frame, each
    time in a browser of its own (but in ONE_BROWSER), as a later visit
    under the page's service worker. Round 0 installs the workers, waits
    until they are active, and is not counted; a counted visit that no
    worker controls is an error."""
    startups = {name: [] for name in pages}
    kept = {}
    for round_number in range(rounds + 1):
        for name in in_turn(list(pages), round_number):
            browser = kept.get(name) or start_engine(session, engine, ratio)
            page = open_tab(browser)
            startup = load(page, servers[name].url("index.html"), pages[name][1])
            if round_number == 0:
                page.evaluate("navigator.serviceWorker.ready.then(() => true)", awaited=True)
            elif not page.evaluate("navigator.serviceWorker.controller !== null"):
                raise BenchError("the %s page's visit in %s was not under its service worker" % (name, engine))
            if engine in ONE_BROWSER:
                kept[name] = browser
            else:
                browser.stop()
            print("page start-up in %s at ratio %g, under the worker, round %d: %s %.1f ms%s" % (
                engine, ratio, round_number, name, startup * 1000,
                " (installs the worker, not counted)" if round_number == 0 else ""), flush=True)
            if round_number:
                startups[name].append(startup)
    for browser in kept.values():
        browser.stop()
    return startups


def page_state(tab):
    """Returns the heap's peak in MiB (0 where the timing script did not run
    first) and the size of the canvas drawn, in device pixels."""
    heap = tab.evaluate("window.kestravinTiming && window.kestravinTiming.memory ? "
                        "window.kestravinTiming.memory.buffer.byteLength : 0") / 1048576.0
    return heap, tab.evaluate("(c => c.width + 'x' + c.height)(window.kestravinProbe.context.canvas)")


def measure_frames(session, servers, pages, rounds, slices, slice_seconds, engine, ratio):
    """Measures both pages, drawing by turns in short alternating slices, so
    that both meet the shared machine in the same state: the frame rate of
    each round, the heap at the end, and the size of the canvas drawn. In
    Chromium both are tabs of one browser; in the other engines, whose
    harness runs one browser of a kind at a time, each round starts each
    page's browser in turn and lets it draw its slices alone."""
    names = list(pages)
    rates = {name: [] for name in names}
    states = {}
    if engine == "chromium":
        browser = start_engine(session, engine, ratio)
        tabs = {names[0]: open_tab(browser), names[1]: browser.open_window("about:blank")}
        tabs[names[1]].add_preload_script(TIMING)
        for name, tab in tabs.items():
            load(tab, servers[name].url("index.html"), pages[name][1])
            # The first frames, slower than the rest, are not counted.
            draw_for(tab, 1.0)
    for round_number in range(1, rounds + 1):
        order = in_turn(names, round_number)
        drawn = {name: [0, 0.0] for name in names}
        if engine == "chromium":
            for slice_number in range(slices):
                for name in (order if slice_number % 2 == 0 else order[::-1]):
                    frames, seconds = draw_for(tabs[name], slice_seconds)
                    drawn[name][0] += frames
                    drawn[name][1] += seconds
        else:
            for name in order:
                alone = start_engine(session, engine, ratio)
                tab = open_tab(alone)
                load(tab, servers[name].url("index.html"), pages[name][1])
                # The first frames, slower than the rest, are not counted.
                draw_for(tab, 1.0)
                drawn[name] = list(draw_for(tab, slices * slice_seconds))
                states[name] = page_state(tab)
                alone.stop()
        for name in names:
            rates[name].append(drawn[name][0] / drawn[name][1])
        print("page frames in %s at ratio %g, round %d: %s" % (engine, ratio, round_number, "; ".join(
            "%s %.1f fps" % (name, rates[name][-1]) for name in names)), flush=True)
    if engine == "chromium":
        states = {name: page_state(tabs[name]) for name in names}
        browser.stop()
    return rates, {name: states[name][0] for name in names}, {name: states[name][1] for name in names}


def measure_pages(session, pages, rounds, slices, slice_seconds, engine, ratio):
    """Measures the pages in `engine` at a device pixel ratio; returns {name:
    {"first": [...], "worker": [...], "fps": [...], "heap": MiB, "canvas":
    "WxH"}}, with the start-ups of first visits and of visits under the
    page's service worker."""
    first = first_visits(session, pages, rounds, engine, ratio)
    servers = {name: serve(session, folder) for name, (folder, _) in pages.items()}
    later = worker_visits(session, servers, pages, rounds, engine, ratio)
    rates, heaps, canvases = measure_frames(session, servers, pages, rounds, slices, slice_seconds, engine, ratio)
    return {name: {"first": first[name], "worker": later[name], "fps": rates[name], "heap": heaps[name],
                   "canvas": canvases[name]} for name in pages}


def measure_lighthouse(session, pages, build_dir):
    """Returns Lighthouse's scores of the viewer's page, and its audits short
    of full marks."""
    url = session.serve(pages["viewer"][0]).url("index.html")
    return lighthouse(session, os.path.join(build_dir, "lighthouse"), url)


def folder_sizes(folder):
    """Returns (relative path, bytes) of every file of a page's folder."""
    sizes = []
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            sizes.append((os.path.relpath(path, folder), os.path.getsize(path)))
    return sorted(sizes)


# Each engine's browser, as the report names it.
ENGINE_NAMES = {"chromium": "headless Chromium (SwiftShader)", "firefox": "Firefox ESR on Xvfb (llvmpipe)",
                "webkit": "WebKit's MiniBrowser on Xvfb (llvmpipe), at the display's rate"}


def print_rounds(results, engine, ratio, native):
    """Prints the rounds in one engine at one ratio. `native` holds (start-up
    seconds, frames per second) of each start of the desktop program on
    llvmpipe, windowed at the same size, or is None."""
    viewer, floor = results["viewer"], results["floor"]
    print("\nthe page against its floor in %s at a device pixel ratio of %g, %d rounds, median [min .. max]; "
          "the ratio is taken within each round" % (ENGINE_NAMES[engine], ratio, len(viewer["fps"])))
    print("%-22s %-32s %-32s %-24s %s" % ("", "viewer's page", "floor page", "page/floor",
                                          "desktop on llvmpipe" if native else ""))
    ratios = {}
    for label, key, scale, unit, desktop, note in (
            ("frames per second", "fps", 1, "", [n[1] for n in native or []], ""),
            ("load, first visit", "first", 1000, "ms", [n[0] for n in native or []], " from exec"),
            ("load, under worker", "worker", 1000, "ms", [], "")):
        v, f = viewer[key], floor[key]
        within = [a / b for a, b in zip(v, f)]
        ratios[key] = statistics.median(within)
        print("%-22s %-32s %-32s %-24s %s" % (
            label, format_figure(v, scale, unit, 1), format_figure(f, scale, unit, 1),
            format_figure(within, 1, "", 3),
            format_figure(desktop, scale, unit, 1) + note if desktop else ""))
    if viewer["heap"] and floor["heap"]:
        print("%-22s %-32s %-32s %.3f" % ("wasm heap, peak", "%.1f MiB" % viewer["heap"], "%.1f MiB" % floor["heap"],
                                           viewer["heap"] / floor["heap"]))
    print("%-22s %-32s %-32s" % ("canvas drawn", viewer["canvas"], floor["canvas"]))
    goals = [("page fps >= 0.95 of floor", "fps", lambda r: r >= 0.95),
             ("load to first frame, first visit, <= 1.1 of floor", "first", lambda r: r <= 1.1),
             ("under the worker <= 1.1 of floor", "worker", lambda r: r <= 1.1)]
    print("goals in %s at ratio %g: %s" % (engine, ratio, "; ".join(
        "%s: %.3f %s" % (text, ratios[key], "met" if met(ratios[key]) else "MISSED")
        for text, key, met in goals if key in ratios)))


def print_files(pages):
    """Prints every file of each page, and the wasm and the whole against the
    floor's."""
    totals = {}
    for name, (folder, _) in pages.items():
        sizes = folder_sizes(folder)
        wasm = sum(size for path, size in sizes if path.endswith(".wasm"))
        totals[name] = (wasm, sum(size for _, size in sizes))
        print("\n%s's files, %.1f KiB in all:" % (name, totals[name][1] / 1024.0))
        for path, size in sizes:
            print("  %-28s %10.1f KiB" % (path, size / 1024.0))
    viewer, floor = totals["viewer"], totals["floor"]
    print("\nwasm: viewer %d bytes, floor %d bytes, %.3f of the floor (goal <= 1.2: %s); all files: viewer %d bytes, "
          "floor %d bytes, %.3f" % (viewer[0], floor[0], viewer[0] / floor[0],
                                    "met" if viewer[0] <= 1.2 * floor[0] else "MISSED",
                                    viewer[1], floor[1], viewer[1] / floor[1]))


def print_lighthouse(scores, audits):
    """Prints Lighthouse's scores and the audits short of full marks."""
    print("\nLighthouse %s, %s preset, the viewer's page: %s" % (
        LIGHTHOUSE_VERSION, LIGHTHOUSE_PRESET, ", ".join("%s %d" % item for item in scores.items())))
    for name, audit in sorted(audits.items()):
        print("  below full marks: %s %s %s" % (name, audit["score"], audit.get("displayValue", "")))
