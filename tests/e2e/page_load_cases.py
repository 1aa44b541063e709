"""These cases check how the page loads in each engine: its progress while
the program and the pictures come, and a second visit from the service
worker's files, with the server gone, also after a new release and beside
a release in another folder; and Lighthouse's scores of it, in Chromium."""

import os
import shutil
import subprocess

from .lighthouse import lighthouse
from .registry import engine_case
from .session import ROOT, Failure, wait_until
from .web_cases import expect_windowed, open_page, page_folder

# The server sends the page's files through this slow line: bytes a second,
# and the latency of each request in milliseconds.
SLOW_LINE = (400000, 40)

# This reads what the page shows of its loading: [shown, the bar's value, its
# maximum, the bytes' words].
LOADING = """(() => {
    const loading = document.getElementById('loading'), bar = document.getElementById('progress');
    return [!!loading && !loading.hidden && loading.getClientRects().length > 0, bar && bar.value, bar && bar.max,
            document.getElementById('progress-bytes') && document.getElementById('progress-bytes').textContent];
})()"""


# A server compresses these files, as many do; the others come as they are.
COMPRESSED = {"img.bmp": "gzip", "img2.bmp": "gzip", "mir.bmp": "gzip"}


def bytes_shown(loading):
    """Returns the kilobytes fetched and in all that the bar's words say."""
    fetched, _, total, _ = loading[3].replace(",", "").split()
    return int(fetched), int(total)


@engine_case()
def web_progress_until_the_question(session, engine):
    """Through a slow line, with some pictures compressed by the server, the
    wasm is fetched before the pictures and has come while they still come;
    meanwhile the page shows "Loading Kestravin…" and a bar of the bytes
    fetched, which grows and never says more fetched than there is in all;
    both are gone once the question is on screen."""
    page = session.start_browser(engine).open("about:blank")
    page.evaluate("window.kestravinLeft = true")
    page.go(session.serve(page_folder(session), spoilt=COMPRESSED, line=SLOW_LINE).url("index.html"))
    seen = []

    def asked():
        loading = page.evaluate(LOADING, meanwhile=True)
        if loading and loading[0] and loading[1]:
            seen.append(loading)
        if len(seen) == 1 and "Loading Kestravin…" not in page.text():
            raise Failure("while loading, the page says %r" % page.text())
        return page.evaluate("document.getElementById('box').open", meanwhile=True)
    wait_until(asked, 60, lambda: "the question after the loading; the bar [shown, value, max, bytes] was %s" % seen,
               step=0.02)
    if len(seen) < 2 or seen[-1][1] <= seen[0][1] or any(
            not loading[3].endswith(" KB") or loading[1] > loading[2] or
            bytes_shown(loading)[0] > bytes_shown(loading)[1] for loading in seen):
        raise Failure("while loading, the bar [shown, value, max, bytes] was %s" % seen)
    at_question = page.evaluate(LOADING)
    if at_question[0] or "Loading Kestravin" in page.text():
        raise Failure("at the question, the loading [shown, value, max, bytes] is %s; the page says %r" % (
            at_question, page.text()))
    # Each entry holds the start and the end of a fetch, in ms.
    timing = page.evaluate("""Object.fromEntries(performance.getEntriesByType('resource')
        .filter(entry => /(\\.wasm|\\.bmp)$/.test(entry.name))
        .map(entry => [entry.name.split('/').pop(), [entry.startTime, entry.responseEnd]]))""")
    wasm = timing.pop("kestravin.wasm", None)
    if not wasm or len(timing) != 6 or any(wasm[0] > start for start, _ in timing.values()) or \
            wasm[1] >= max(end for _, end in timing.values()):
        raise Failure("the wasm is not fetched first and before the pictures' end: [start, end] of each %s, "
                      "the wasm's %s" % (timing, wasm))


# This reads the page's service worker: its release name and the names it keeps.
KEPT = """(async () => {
    const names = await caches.keys();
    const kept = await Promise.all(names.map(async name => (await (await caches.open(name)).keys()).length));
    return [navigator.serviceWorker.controller !== null, names, kept];
})()"""


def release_name(folder):
    with open(os.path.join(folder, "kestravin-worker.js")) as worker:
        return next(line.split('"')[1] for line in worker if line.startswith("const release"))


def wait_for_kept(page, release, files):
    """Waits until the page is under the worker of `release`, which alone keeps
    all `files`, in the cache named for the release and the page's folder."""
    kept = "%s %s" % (release, page.evaluate("new URL('./', location.href).href"))
    wait_until(lambda: page.evaluate(KEPT, awaited=True, meanwhile=True) == [True, [kept], [files]], 30,
               lambda: "the worker of %s, keeping %d files, alone; [controlled, caches, files kept] %s" % (
                   kept, files, page.evaluate(KEPT, awaited=True, meanwhile=True)))


def visit_without_server(page, url):
    """Visits the page with the server gone: the question, No, and the picture
    drawn."""
    page.navigate(url)
    page.wait_for_box()
    page.key("Escape")
    expect_windowed(page)
    if page.box():
        raise Failure("with the server gone, a box: %s" % page.box())


def make_release(folder):
    """Changes a file of the page in `folder` and writes its worker anew, as
    the build of a new release does."""
    with open(os.path.join(folder, "kestravin.css"), "a") as css:
        css.write("/* the next release */\n")
    subprocess.run(["cmake", "-DFOLDER=" + folder, "-DWORKER=" + os.path.join(folder, "kestravin-worker.js"),
                    "-DVERSION=1.4", "-DTEMPLATE=" + os.path.join(ROOT, "platform/web/page/kestravin-worker.js.in"),
                    "-P", os.path.join(ROOT, "platform/web/make_worker.cmake")], check=True, stdout=subprocess.DEVNULL)


@engine_case()
def web_offline_second_visit(session, engine):
    """After a first visit, the service worker keeps every file of the
    page: with the server stopped, a visit through a link with a query
    asks the question and draws with all six pictures. A new release's worker, seen on the next visit,
    replaces what was kept by the new files, which a reload with the server
    stopped again shows."""
    folder = session.path("page")
    shutil.copytree(page_folder(session), folder)
    files = len(os.listdir(os.path.join(folder, "img"))) + len(os.listdir(os.path.join(folder, "icons"))) + \
        len([name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name))])
    server = session.serve(folder)
    url = server.url("index.html")
    page = session.start_browser(engine).open(url)
    page.wait_for_box()
    page.key("Escape")
    expect_windowed(page)
    first = release_name(folder)
    wait_for_kept(page, first, files)
    server.stop()
    visit_without_server(page, url + "?from=a-link")

    make_release(folder)
    second = release_name(folder)
    if second == first:
        raise Failure("a new release keeps the worker's release name %s" % first)
    server = session.serve(folder, port=server.port)
    page.navigate(url)
    wait_for_kept(page, second, files)
    server.stop()
    visit_without_server(page, url)
    css = page.evaluate("fetch('kestravin.css').then(response => response.text())", awaited=True)
    if "the next release" not in css:
        raise Failure("with the server gone, the new release's kestravin.css is not the one kept")


@engine_case()
def web_offline_beside_another_release(session, engine):
    """Two releases of the page in two folders of one server each keep their
    own files: after a visit to the first and then to the second, with the
    server stopped, the first still asks the question and draws. The files
    are written just before, so that the browser's own cache holds none of
    them as fresh: only the worker's serve that visit."""
    site = session.path("site")
    for name in ("first", "second"):
        shutil.copytree(page_folder(session), os.path.join(site, name))
    make_release(os.path.join(site, "second"))
    for folder, _, names in os.walk(site):
        for name in names:
            os.utime(os.path.join(folder, name))
    server = session.serve(site)
    page = session.start_browser(engine).open("about:blank")
    for name in ("first", "second"):
        page.navigate(server.url(name + "/index.html"))
        page.wait_for_box()
        page.wait_for("navigator.serviceWorker.controller !== null", 30, "the %s page under its worker" % name)
    server.stop()
    visit_without_server(page, server.url("first/index.html"))


@engine_case()
def web_installable(session, engine):
    """Chromium finds nothing that keeps the page from being installed once
    the program draws and its service worker runs, and reads its manifest
    as the page's own: the name, standalone display, the background colour
    and the icons of 192 and 512 pixels. Firefox and WebKit, which have no
    DevTools to ask, run the page under its worker and link the same
    manifest. The page links it only after its first frame."""
    url = session.serve(page_folder(session)).url("index.html")
    page = session.start_browser(engine).open(url)
    page.wait_for_box()
    page.key("Escape")
    page.wait_for_frames(2)
    page.wait_for("navigator.serviceWorker.controller !== null", 30, "the page under its service worker")
    page.wait_for("document.querySelector('link[rel=manifest]') !== null", 10, "the manifest linked")
    if engine == "chromium":
        errors = page.call("Page.getInstallabilityErrors")["installabilityErrors"]
        manifest = page.call("Page.getAppManifest").get("url", "")
    else:
        errors = []
        manifest = page.evaluate("document.querySelector('link[rel=manifest]').href")
    parsed = page.evaluate("fetch('kestravin.webmanifest').then(response => response.json())", awaited=True)
    seen = [manifest.rsplit("/", 1)[-1], parsed["name"], parsed["display"], parsed["background_color"],
            sorted(icon["sizes"] for icon in parsed["icons"])]
    if errors or seen != ["kestravin.webmanifest", "Kestravin", "standalone", "#202028", ["192x192", "512x512"]]:
        raise Failure("installability errors %s; the manifest [file, name, display, background, icons] %s" % (
            errors, seen))


# Each of Lighthouse's categories must score at least this, out of 100.
LIGHTHOUSE_FLOORS = {"performance": 90, "accessibility": 100, "best-practices": 100, "seo": 90}


# Lighthouse audits a page through Chromium's DevTools alone.
LIGHTHOUSE_IS_CHROMIUMS = "Lighthouse audits a page through Chromium's DevTools alone"


@engine_case(timeout=600, not_in={"firefox": LIGHTHOUSE_IS_CHROMIUMS, "webkit": LIGHTHOUSE_IS_CHROMIUMS})
def web_lighthouse_desktop(session, engine):
    """Lighthouse's desktop preset (npm's lighthouse, installed into the build
    folder on first use) against the page in Debian's Chromium gives 100 for
    accessibility and best practices, at least 90 for performance and SEO."""
    url = session.serve(page_folder(session)).url("index.html")
    scores, audits = lighthouse(session, os.path.join(session.build, "tests", "lighthouse"), url)
    low = {name: scores.get(name) for name, least in LIGHTHOUSE_FLOORS.items() if (scores.get(name) or 0) < least}
    if low:
        raise Failure("Lighthouse's scores %s are below %s; the audits short of full marks: %s" % (
            low, LIGHTHOUSE_FLOORS, "; ".join("%s %s %s" % (name, audit["score"], audit.get("displayValue", ""))
                                              for name, audit in sorted(audits.items()))))
    return "scores %s" % scores
