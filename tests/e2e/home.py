"""This module watches the user's home folder itself and the folders in it
where programs keep their settings, caches and menu entries. Nothing a test
runs may add to them: the e2e_home_before test lists what they hold before
the first case, e2e_home_after compares after the last one."""

import os

from .processes import Failure

WATCHED = (".local", ".config", ".cache")
# This is Mesa's cache of compiled shaders, which every GL program on the
# machine adds to, the other users' of a shared machine too (the tests' own goes
# to the build folder: see __main__).
SHARED = os.path.join(".cache", "mesa_shader_cache")


def _listing(build):
    return os.path.join(build, "tests", "e2e", "home-before.txt")


def entries():
    """Returns the home folder's own entries and every file and folder in the
    watched folders, as paths from the home folder."""
    home = os.path.expanduser("~")
    found = set(os.listdir(home))
    for watched in WATCHED:
        for folder, folders, files in os.walk(os.path.join(home, watched)):
            found.update(os.path.relpath(os.path.join(folder, name), home) for name in folders + files)
    return {path for path in found if path != SHARED and not path.startswith(SHARED + os.sep)}


def record(build):
    """Lists what the watched folders hold now."""
    found = sorted(entries())
    os.makedirs(os.path.dirname(_listing(build)), exist_ok=True)
    with open(_listing(build), "w", encoding="utf-8", errors="surrogateescape") as listing:
        listing.write("".join(path + "\n" for path in found))
    return "%d entries in ~ and %s" % (len(found), ", ".join("~/" + watched for watched in WATCHED))


def compare(build):
    """Fails naming what is new in the watched folders since `record`."""
    try:
        with open(_listing(build), encoding="utf-8", errors="surrogateescape") as listing:
            before = set(listing.read().splitlines())
    except OSError:
        raise Failure("%s is not there (ctest -R e2e_home_before writes it)" % _listing(build))
    new = sorted(entries() - before)
    if new:
        raise Failure("new in the home folder since the first case: %s%s"
                      % (", ".join("~/" + path for path in new[:20]), " …" if len(new) > 20 else ""))
    return "nothing new in ~ or %s" % ", ".join("~/" + watched for watched in WATCHED)
