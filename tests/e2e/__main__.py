"""Runs one end-to-end case: python3 -m tests.e2e [--build DIR] [--keep DIR] CASE

Exit code 0 when it passed, 1 when it failed, 77 when it cannot run here.
--keep DIR (or KESTRAVIN_E2E_KEEP=DIR) writes every screenshot the case takes
to DIR as NAME.png. Every program a case starts keeps its cache (Mesa's
shaders, openbox's log) in the build folder, not in the home folder."""

import argparse
import os
import sys
import time

# These modules are imported for the cases they register.
from . import home
from . import (startup_cases, switch_cases, ending_cases, display_mode_cases, desktop_cases,  # noqa: F401
               install_cases, release_cases, wayland_cases, platform_cases, windows_cases,
               density_cases, web_cases, page_load_cases, gles_cases,
               arm64_cases)
from .registry import CASES, cmake_calls
from .session import ROOT, Failure, Session, Skip, Terminated, make_wine_prefix, stop_on_terminate


def main():
    parser = argparse.ArgumentParser(prog="python3 -m tests.e2e", description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=None, help="the build folder (build)")
    parser.add_argument("--keep", default=os.environ.get("KESTRAVIN_E2E_KEEP"),
                        help="a folder to keep the screenshots in")
    parser.add_argument("--list", action="store_true", help="print the cases and their first lines")
    parser.add_argument("--list-cmake", action="store_true", help="print the cases as CMake calls")
    parser.add_argument("--wine-prefix", action="store_true", help="make the build's Wine prefix for the wine cases")
    parser.add_argument("--home-before", action="store_true", help="list what the home folder's ~/.local, "
                        "~/.config and ~/.cache hold")
    parser.add_argument("--home-after", action="store_true", help="fail if they hold anything new since")
    parser.add_argument("case", nargs="?", choices=sorted(CASES), metavar="CASE")
    options = parser.parse_args()
    if options.list_cmake:
        print(cmake_calls())
        return 0
    build = os.path.abspath(options.build or os.path.join(ROOT, "build"))
    os.environ["XDG_CACHE_HOME"] = os.path.join(build, "tests", "e2e", "cache")
    for wanted, name, step in ((options.wine_prefix, "wine prefix", make_wine_prefix),
                               (options.home_before, "home before", home.record),
                               (options.home_after, "home after", home.compare)):
        if not wanted:
            continue
        try:
            print(step(build))
        except Skip as skip:
            print("SKIP (%s): %s" % (name, skip))
            return 77
        except Failure as failure:
            print("FAIL (%s): %s" % (name, failure), file=sys.stderr)
            return 1
        return 0
    if options.list or not options.case:
        for name in sorted(CASES):
            print("%-40s %s" % (name, (CASES[name].__doc__ or "").split("\n")[0]))
        return 0
    stop_on_terminate()
    started = time.monotonic()
    try:
        with Session(options.case, build=build, keep=options.keep) as session:
            try:
                report = CASES[options.case](session)
            except Failure as failure:
                print("FAIL (%s): %s" % (options.case, failure), file=sys.stderr)
                print(session.logs(), file=sys.stderr)
                return 1
    except Skip as skip:
        print("SKIP (%s): %s" % (options.case, skip))
        return 77
    except (Failure, Terminated, KeyboardInterrupt) as failure:
        print("FAIL (%s): %s" % (options.case, failure or "stopped"), file=sys.stderr)
        return 1
    print("ok (%s) in %.1f s%s" % (options.case, time.monotonic() - started, ": " + report if report else ""))
    return 0


sys.exit(main())
