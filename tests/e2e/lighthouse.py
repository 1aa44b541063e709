"""This module installs Lighthouse from npm once into a build folder and runs
it against a page in the session's headless Chromium (Debian's), for the page's
case and its benchmark.

    scores, audits = lighthouse(session, session.built("tests/lighthouse"), url)
"""

import contextlib
import fcntl
import json
import os
import subprocess

from .processes import Failure

VERSION = "12.8.2"
# The audit asks for Lighthouse's desktop preset.
PRESET = "desktop"


def lighthouse_program(folder, timeout=600):
    """Returns Lighthouse VERSION in `folder`, installed there by npm (its
    cache there too) unless it is already; the first of several callers at once
    installs it."""
    program = os.path.join(folder, "node_modules", ".bin", "lighthouse")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.access(program, os.X_OK) and installed_version(folder) == VERSION:
            return program
        env = dict(os.environ, npm_config_cache=os.path.join(folder, "npm-cache"),
                   npm_config_update_notifier="false", HOME=folder)
        try:
            subprocess.run(["npm", "install", "--prefix", folder, "--no-audit", "--no-fund", "--no-save",
                            "lighthouse@" + VERSION], env=env, check=True, timeout=timeout,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        except FileNotFoundError:
            raise Failure("Lighthouse is installed with npm (tools/install-deps test)")
        except subprocess.CalledProcessError as error:
            raise Failure("npm could not install lighthouse@%s: %s" % (VERSION, error.stdout[-2000:]))
        except subprocess.TimeoutExpired:
            raise Failure("npm did not install lighthouse@%s within %d s" % (VERSION, timeout))
    return program


def installed_version(folder):
    with contextlib.suppress(OSError, ValueError):
        with open(os.path.join(folder, "node_modules", "lighthouse", "package.json")) as package:
            return json.load(package)["version"]
    return None


def lighthouse(session, folder, url, timeout=180):
    """Runs Lighthouse's desktop preset against `url`, in a Chromium of the
    session: ({category: score of 0 to 100}, {audit id: audit}) of each audit
    that scored below full marks."""
    program = lighthouse_program(folder)
    browser = session.start_chromium()
    report = session.path("lighthouse-%d.json" % browser.pid)
    env = dict(os.environ, HOME=session.path("chromium-home"))
    try:
        run = subprocess.run([program, url, "--preset=" + PRESET, "--port=%d" % browser.devtools_port(),
                              "--output=json", "--output-path=" + report, "--quiet"],
                             env=env, timeout=timeout, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except subprocess.TimeoutExpired:
        raise Failure("Lighthouse did not end within %d s" % timeout)
    finally:
        browser.stop()
    if run.returncode != 0 or not os.path.exists(report):
        raise Failure("Lighthouse failed (%d): %s" % (run.returncode, run.stdout[-2000:]))
    with open(report) as opened:
        result = json.load(opened)
    scores = {name: round(category["score"] * 100) for name, category in result["categories"].items()}
    audits = {name: audit for name, audit in result["audits"].items()
              if audit.get("score") is not None and audit["score"] < 1
              and audit.get("scoreDisplayMode") in ("binary", "numeric", "metricSavings")}
    return scores, audits
