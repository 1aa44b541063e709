"""This module makes Wine prefixes and runs Windows programs in them.
`WinePrefixes` is mixed into the session, whose `build`, `path`, `start` and
`cleanups` it uses."""

import errno
import os
import shutil
import subprocess

from .processes import Failure, Skip


# Wine's prefix (its C: drive and registry) lies in the build folder, made once
# per build by the wine_prefix test; each session runs in a copy of its own.
WINE_PREFIX = "wine-prefix"
# Wine never writes to these kinds of file in a prefix.
WINE_READ_ONLY = {".dll", ".exe", ".drv", ".sys", ".ocx", ".acm", ".cpl", ".tlb"}


def wine_env(env, prefix):
    """Returns `env` for Windows programs under Wine in `prefix`: no debug
    output, no offer to download Mono or Gecko, no menu entries in the home
    folder for what an installer puts in the Start menu, and English whatever
    the desktop's language, as Wine names the buttons of boxes in it ("&Ja" for
    "&Yes")."""
    env = dict(env, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               LC_ALL="C.UTF-8")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def make_wine_prefix(build):
    """Makes the build's Wine prefix unless it is there, on no display: into
    a folder beside it first, so that an interrupted start leaves none.
    Raises `Skip` when Wine cannot run here at all."""
    prefix = os.path.join(build, WINE_PREFIX)
    if os.path.exists(os.path.join(prefix, "system.reg")):
        return "kept " + prefix
    if not shutil.which("wine"):
        raise Skip("Wine is not installed (tools/install-deps test)")
    fresh = prefix + ".new"
    shutil.rmtree(fresh, ignore_errors=True)
    env = wine_env(os.environ, fresh)
    env.pop("DISPLAY", None)
    try:
        boot = subprocess.run(["wine", "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    except subprocess.TimeoutExpired:
        raise Failure("wineboot did not make a prefix within 10 minutes")
    if boot.returncode != 0 or not os.path.exists(os.path.join(fresh, "system.reg")):
        raise Skip("Wine cannot run here: wineboot %d\n%s" % (boot.returncode, boot.stdout[-2000:]))
    os.rename(fresh, prefix)
    return "made " + prefix


class WinePrefixes:
    """Gives the session its Wine prefix and its Windows programs."""

    def wine_prefix(self):
        """Returns the session's Wine prefix: a copy of the build's, whose
        programs and libraries, which Wine only reads, are hard links, or
        symbolic ones where the session's folder is on another file system
        (/tmp as tmpfs); the registry it writes in place. Its own wineserver
        keeps its windows and display modes apart from other cases'."""
        prefix = self.path("wine")
        if not os.path.exists(prefix):
            template = os.path.join(self.build, WINE_PREFIX)
            if not os.path.exists(template):
                raise Failure("%s is not there (ctest -R wine_prefix makes it)" % template)

            def copy(source, target):
                if os.path.splitext(source)[1].lower() in WINE_READ_ONLY:
                    try:
                        os.link(source, target)
                    except OSError as error:
                        if error.errno != errno.EXDEV:
                            raise
                        os.symlink(os.path.abspath(source), target)
                else:
                    shutil.copy2(source, target)
            shutil.copytree(template, prefix, symlinks=True, copy_function=copy)
            env = wine_env(os.environ, prefix)
            self.cleanups.append(lambda: subprocess.run(["wineserver", "-k"], env=env, timeout=10))
        return prefix

    def start_windows_program(self, name, display, program, arguments=(), cwd=None):
        """Starts a Windows program (a path) under Wine on `display`."""
        return self.start(name, ["wine", program] + list(arguments), env=wine_env(display.env, self.wine_prefix()),
                          cwd=cwd)
