"""These cases check the program as users get it: its command line, `cmake
--install` into a prefix of the case's own, and the Debian package from
dpkg-buildpackage. A check whose validator (lintian, desktop-file-validate,
appstreamcli, man) is not installed fails, naming it: tools/install-deps test
installs them."""

import ctypes
import email.utils
import glob
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
from xml.etree import ElementTree

from . import display_mode_cases as modes
from . import viewer as v
from .registry import case
from .session import ROOT, Failure

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
HELP_OPTIONS = ("--fullscreen", "--windowed", "--restore-display", "--help", "--version")


def need(*tools):
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        raise Failure("not installed: %s (tools/install-deps test)" % " ".join(missing))


def run(argv, timeout=120, check=True, **options):
    """Runs a command to its end; a failure shows its output."""
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              stdin=subprocess.DEVNULL, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end within %d s" % (" ".join(argv), timeout))
    if check and done.returncode != 0:
        raise Failure("%s: exit code %d\n%s%s" % (" ".join(argv), done.returncode, done.stdout, done.stderr))
    return done


def without_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def install(session):
    """Runs `cmake --install` of the build folder into a prefix of the case's
    own."""
    prefix = session.path("prefix")
    run(["cmake", "--install", session.build, "--prefix", prefix])
    return prefix


def empty_folder(session):
    folder = session.path("empty")
    os.makedirs(folder)
    return folder


def expect_still_empty(folder):
    if os.listdir(folder):
        raise Failure("the viewer wrote into its working folder: %s" % os.listdir(folder))


@case()
def command_line_that_ends_at_once(session):
    """--help and --version print and end with 0, --restore-display with no
    display says on one line that nothing was left and ends with 0, anything
    else ends with 2 and one line on standard error; none of them needs a
    display or asks the start-up question."""
    program = session.built("kestravin")
    cases = [
        (["--help"], 0, None, ""),
        (["--version"], 0, "Kestravin 1.4\n", ""),
        (["--version", "--windowed"], 0, "Kestravin 1.4\n", ""),
        (["--restore-display", "--bogus"], 0, "", "kestravin: no display mode left to restore\n"),
        (["--fullscreen", "--bogus"], 2, "", "kestravin: unknown option '--bogus' (see kestravin --help)\n"),
        (["picture.bmp"], 2, "", "kestravin: unexpected argument 'picture.bmp' (see kestravin --help)\n"),
    ]
    for arguments, code, out, err in cases:
        done = run([program] + arguments, timeout=10, check=False, env=without_display())
        seen = (done.returncode, done.stdout if out is not None else None, done.stderr)
        if seen != (code, out, err):
            raise Failure("kestravin %s: exit code %d, output %r, error %r" % (
                " ".join(arguments), done.returncode, done.stdout, done.stderr))
    usage = run([program, "--help"], timeout=10, env=without_display()).stdout
    for text in ("Usage: kestravin",) + HELP_OPTIONS + ("Escape", "F1"):
        if text not in usage:
            raise Failure("--help does not show %r:\n%s" % (text, usage))


def keys_of_help(usage):
    """Returns [(keys, effect)] from the Keys part of --help."""
    lines = usage.split("Keys:\n", 1)[1].split("\n\n", 1)[0].splitlines()
    return [tuple(part.strip() for part in line.strip().split("  ", 1)) for line in lines]


def keys_of_readme():
    """Returns [(keys, effect)] from the README's table under "## Keys"."""
    with open(os.path.join(ROOT, "README.md")) as readme:
        part = readme.read().split("\n## Keys\n", 1)[1].split("\n## ", 1)[0]
    rows = [line.strip("|").split("|") for line in part.splitlines() if line.startswith("|")]
    return [tuple(cell.strip() for cell in row) for row in rows[2:]]


def keys_of_manual():
    """Returns [keys] from the tags of the manual's KEYS section: `.B O`, or
    `.BR A ", " Z`."""
    with open(os.path.join(ROOT, "docs", "kestravin.6.in")) as manual:
        part = manual.read().split("\n.SH KEYS\n", 1)[1].split("\n.PP\n", 1)[0].splitlines()
    tags = [part[i + 1] for i, line in enumerate(part) if line.startswith(".TP")]
    return [tag.split(" ", 1)[1].replace(' ", " ', ", ") for tag in tags]


@case()
def help_readme_and_manual_list_the_same_keys(session):
    """--help prints the key table; the README's table gives the same keys
    with the same effects, and the manual's KEYS section the same keys, in
    the same order."""
    usage = run([session.built("kestravin"), "--help"], timeout=10, env=without_display()).stdout
    keys = keys_of_help(usage)
    if len(keys) < 10 or any(len(entry) != 2 for entry in keys):
        raise Failure("--help's keys: %s" % keys)
    if keys_of_readme() != keys:
        raise Failure("the README's keys %s, --help's %s" % (keys_of_readme(), keys))
    if keys_of_manual() != [entry[0] for entry in keys]:
        raise Failure("the manual's keys %s, --help's %s" % (keys_of_manual(), [entry[0] for entry in keys]))
    return "%d keys" % len(keys)


@case()
def options_answer_the_question(session):
    """--fullscreen and --windowed start at once, without the question: the
    fullscreen window covering the 1024x768 screen, then the framed window."""
    display = session.start_xvfb("1024x768")
    session.start_openbox(display)
    for option, expect in (("--fullscreen", v.expect_fullscreen), ("--windowed", v.expect_windowed)):
        viewer = session.start_viewer(display, arguments=[option])
        expect(display, viewer)
        if display.find_window(v.QUESTION):
            raise Failure("%s: the start-up question was asked" % option)
        viewer.press(display, "Escape")
        viewer.expect_exit_code(27)


class OpenWatch:
    """Watches the names of the files opened in a folder from now on (inotify)."""

    IN_OPEN = 0x20

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_OPEN) < 0:
            raise Failure("inotify: %s" % os.strerror(ctypes.get_errno()))

    def opened(self):
        names = set()
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            data = b""
        finally:
            os.close(self.fd)
        while data:
            _, _, _, length = struct.unpack("iIII", data[:16])
            names.add(data[16:16 + length].rstrip(b"\0").decode())
            data = data[16 + length:]
        return names


@case()
def installed_runs_from_an_empty_folder(session):
    """The installed viewer, started from a folder without img/, reads the
    six installed pictures and shows the textured scene."""
    prefix = install(session)
    folder = empty_folder(session)
    watch = OpenWatch(os.path.join(prefix, "share", "kestravin", "img"))
    display = session.start_xvfb("1280x1024")
    session.start_openbox(display)
    viewer = session.start_viewer(display, cwd=folder, arguments=["--windowed"],
                                  program=os.path.join(prefix, "bin", "kestravin"))
    window = v.expect_windowed(display, viewer)
    v.wait_for_scene(display, viewer, window, "installed")
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)
    opened = watch.opened()
    if opened != set(v.TEXTURE_FILES):
        raise Failure("the installed pictures opened: %s" % sorted(opened))
    expect_still_empty(folder)


@case(needs_root=True)
def installed_guardian_restores_the_mode(session):
    """The installed viewer runs its guardian from libexec/kestravin: when the
    viewer is killed while fullscreen on Xorg's dummy driver, the desktop's
    mode comes back."""
    prefix = install(session)
    display = session.start_xorg_dummy()
    viewer = session.start_viewer(display, cwd=empty_folder(session), arguments=["--fullscreen"],
                                  program=os.path.join(prefix, "bin", "kestravin"))
    v.wait_for_viewer(display, viewer)
    modes.expect_mode(display, modes.FULLSCREEN, 20, "while fullscreen")
    viewer.signal(signal.SIGKILL)
    modes.expect_death_by(viewer, signal.SIGKILL)
    modes.expect_mode(display, modes.DESKTOP, 10, "after the viewer was killed")


@case()
def installed_files_validate(session):
    """The desktop entry, the metainfo, the manual page and the icons as
    installed are clean under their validators, with the entry's working folder
    the installed pictures' one, the changelog's and the metainfo's releases
    those of NEWS, the metainfo's licences MIT, the entry's commands taken by
    the program, every option of --help in the manual, and the icons at their
    sizes, the same bytes on every build."""
    need("desktop-file-validate", "appstreamcli", "man")
    prefix = install(session)
    share = os.path.join(prefix, "share")
    for argv in (["desktop-file-validate", os.path.join(share, "applications", "kestravin.desktop")],
                 ["appstreamcli", "validate", "--no-net", "--pedantic",
                  os.path.join(share, "metainfo", "org.kestravin.kestravin.metainfo.xml")],
                 ["appstreamcli", "validate-tree", "--no-net", prefix]):
        done = run(argv, check=False)
        if done.returncode != 0 or (argv[0] == "desktop-file-validate" and done.stdout + done.stderr):
            raise Failure("%s: exit code %d\n%s%s" % (" ".join(argv), done.returncode, done.stdout, done.stderr))
    metainfo = ElementTree.parse(os.path.join(share, "metainfo", "org.kestravin.kestravin.metainfo.xml")).getroot()
    licences = (metainfo.findtext("project_license"), metainfo.findtext("metadata_license"))
    if licences != ("MIT", "MIT"):
        raise Failure("the metainfo's project and metadata licences: %s" % (licences,))
    news = releases_of_news()
    for name, releases in (("metainfo", releases_of_metainfo(metainfo)), ("changelog", releases_of_changelog(
            os.path.join(share, "doc", "kestravin", "changelog.gz")))):
        if releases != news:
            raise Failure("the %s's releases %s, NEWS's %s" % (name, releases, news))
    if news[0][0] != v.TITLE.split()[-1]:
        raise Failure("NEWS begins with %s, the program is %s" % (news[0][0], v.TITLE))

    # Every Exec line starts the program with options it takes: followed by
    # --version, they end with 0 instead of 2.
    entry = desktop_entry_lines(os.path.join(share, "applications", "kestravin.desktop"))
    commands = [line.split("=", 1)[1].split() for line in entry if line.startswith("Exec=")]
    expect_working_folder(entry, os.path.join(share, "kestravin"))
    if len(commands) != 3 or any(command[0] != "kestravin" for command in commands):
        raise Failure("Exec lines %s" % commands)
    for command in commands:
        run([os.path.join(prefix, "bin", "kestravin")] + command[1:] + ["--version"], timeout=10, env=without_display())

    manual = run(["man", "--warnings", "-l", os.path.join(share, "man", "man6", "kestravin.6.gz")],
                 env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING=""))
    if manual.stderr:
        raise Failure("man --warnings:\n%s" % manual.stderr)
    text = manual.stdout.replace("\u2010\n", "").replace("-\n", "")
    for section in ("OPTIONS", "KEYS", "EXIT STATUS", "FILES", "ENVIRONMENT", "AUTHORS", "COPYRIGHT") + HELP_OPTIONS:
        if section not in text:
            raise Failure("the manual page has no %s" % section)

    from PIL import Image
    for size in ICON_SIZES:
        path = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps", "kestravin.png")
        with Image.open(path) as icon:
            icon.load()
            alpha = icon.getchannel("A")
            if (icon.size, icon.mode) != ((size, size), "RGBA"):
                raise Failure("%s: %s %s" % (path, icon.size, icon.mode))
            if alpha.getpixel((0, 0)) != 0 or alpha.getpixel((size // 2, size // 2)) != 255:
                raise Failure("%s: not a solid icon on a clear ground" % path)
    again = session.path("icon.png")
    run([session.built("build-tools/make_icon"), "48", again])
    with open(again, "rb") as made, open(os.path.join(share, "icons/hicolor/48x48/apps/kestravin.png"), "rb") as kept:
        if made.read() != kept.read():
            raise Failure("make_icon wrote other bytes the second time")


def desktop_entry_lines(path):
    with open(path) as entry:
        return entry.read().splitlines()


def expect_working_folder(entry, folder, root=""):
    """Expects a menu launch, and so each of its actions, to run in the
    installed data folder (`Path=` of the main group: actions may not have
    their own), where the six pictures are; `root` is where the files are
    unpacked."""
    paths = [line.split("=", 1)[1] for line in entry if line.startswith("Path=")]
    if paths != [folder]:
        raise Failure("the desktop entry's working folders %s, expected %s" % (paths, folder))
    there = root + folder
    if sorted(os.listdir(os.path.join(there, "img"))) != sorted(v.TEXTURE_FILES):
        raise Failure("%s/img holds %s" % (there, os.listdir(os.path.join(there, "img"))))


def copyright_paragraphs(path):
    """Returns the paragraphs of a machine-readable copyright file as {field:
    value}, continuation lines unfolded, a dot line read as an empty line."""
    with open(path) as text:
        paragraphs = []
        for block in text.read().split("\n\n"):
            fields = {}
            for line in block.splitlines():
                if line.startswith(" "):
                    fields[name] += "\n" + ("" if line == " ." else line[1:])
                else:
                    name, value = line.split(":", 1)
                    fields[name] = value.strip()
            paragraphs.append(fields)
    return paragraphs


def expect_licence(copyright_path):
    """Expects Debian's copyright format, every file under the MIT (Expat)
    licence with the terms of LICENSE word for word."""
    header, *files = copyright_paragraphs(copyright_path)
    if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
        raise Failure("%s: not in Debian's copyright format: %s" % (copyright_path, header))
    with open(os.path.join(ROOT, "LICENSE")) as licence:
        terms = licence.read()
    terms = terms[terms.index("Permission "):].strip()
    if [(f.get("Files"), f.get("Copyright"), f.get("License")) for f in files] != [
            ("*", "2026 The Kestravin authors", "Expat\n" + terms)]:
        raise Failure("%s: the files' paragraphs are %s" % (copyright_path, files))


def releases_of_news():
    """Returns [(version, date, [change])] from NEWS, newest first."""
    releases = []
    with open(os.path.join(ROOT, "NEWS")) as news:
        for line in news.read().splitlines():
            if line.startswith("Kestravin "):
                version, date = line[len("Kestravin "):].split(", ")
                releases.append((version, date, []))
            elif line.startswith("  * "):
                releases[-1][2].append(line[4:])
            elif line.strip():
                releases[-1][2][-1] += " " + line.strip()
    return releases


def releases_of_changelog(path):
    """Returns the same from a Debian changelog."""
    with gzip.open(path, "rt") as changelog:
        text = changelog.read()
    releases = []
    for line in text.splitlines():
        if line.startswith("kestravin ("):
            releases.append([line.split("(")[1].split(")")[0], None, []])
        elif line.startswith("  * "):
            releases[-1][2].append(line[4:])
        elif line.startswith("    "):
            releases[-1][2][-1] += " " + line.strip()
        elif line.startswith(" -- "):
            when = email.utils.parsedate_to_datetime(line.split("  ", 1)[1])
            if when.strftime("%a, %d %b %Y") != line.split("  ", 1)[1][:16]:
                raise Failure("%s: the weekday is wrong in %r" % (path, line))
            releases[-1][1] = when.date().isoformat()
    return [tuple(release) for release in releases]


def releases_of_metainfo(metainfo):
    return [(release.get("version"), release.get("date"), [item.text for item in release.iter("li")])
            for release in metainfo.find("releases")]


def package_fields(deb):
    return {field: run(["dpkg-deb", "-f", deb, field]).stdout.strip()
            for field in ("Package", "Version", "Section", "Depends", "Recommends", "Maintainer", "Description")}


def installed_packages():
    """Returns the installed package names, with what each of them provides, as
    {name: package}."""
    listing = run(["dpkg-query", "-W", "-f", "${Package} ${db:Status-Status} ${Provides}\n"]).stdout
    names = {}
    for line in listing.splitlines():
        package, status, *provides = line.split(" ", 2)
        if status != "installed":
            continue
        names.setdefault(package, package)
        for provided in (provides[0].split(",") if provides else []):
            names.setdefault(provided.split("(")[0].strip(), package)
    return names


def dependency_closure(depends):
    """Returns the installed packages that a Depends line pulls in, following
    each package's own Depends and Pre-Depends; of alternatives, the installed
    one."""
    names = installed_packages()
    closure, pending = set(), [depends]
    while pending:
        for group in filter(None, (g.strip() for g in pending.pop().split(","))):
            choices = [choice.split("(")[0].strip().split(":")[0] for choice in group.split("|")]
            package = next((names[choice] for choice in choices if choice in names), None)
            if package is None:
                raise Failure("no package of %r is installed" % group)
            if package not in closure:
                closure.add(package)
                pending.append(run(["dpkg-query", "-W", "-f", "${Depends}, ${Pre-Depends}", package]).stdout)
    return closure


def owning_packages(paths):
    """Returns {path: package} for the files dpkg knows, under either name of a
    merged /usr."""
    owners = {}
    for path in paths:
        for name in (path, path.replace("/usr/lib/", "/lib/", 1)):
            done = run(["dpkg-query", "-S", name], check=False)
            if done.returncode == 0:
                owners[path] = done.stdout.split(":")[0]
                break
    return owners


def loaded_libraries(program):
    """Returns the libraries mapped into `program`, whose paths may have
    spaces."""
    with open("/proc/%d/maps" % program.pid) as maps:
        mapped = [line.rstrip("\n").split(None, 5) for line in maps]
    paths = {fields[5] for fields in mapped if len(fields) == 6 and ".so" in fields[5]}
    return sorted(os.path.realpath(path) for path in paths)


# This finds a compiler's warning, which in the package's build does not stop
# it.
COMPILER_WARNING = re.compile(r"^(\S+:\d+(:\d+)?|<command-line>): warning: ", re.MULTILINE)


def build_debian_package(source, env=None, architecture="amd64"):
    """Runs dpkg-buildpackage -us -uc -b in `source`, as a cross build (-a)
    for another architecture, which the compiler must not warn about;
    returns the package of the program that it writes beside it."""
    cross = ["-a", architecture] if architecture != "amd64" else []
    done = run(["dpkg-buildpackage", "-us", "-uc", "-b"] + cross, cwd=source, env=env or without_display(),
               timeout=900)
    warnings = [line for line in (done.stdout + done.stderr).splitlines() if COMPILER_WARNING.match(line)]
    if warnings:
        raise Failure("the package's build warned:\n%s" % "\n".join(warnings))
    debs = glob.glob(os.path.join(os.path.dirname(source), "kestravin_*_%s.deb" % architecture))
    if len(debs) != 1:
        raise Failure("dpkg-buildpackage made %s" % os.listdir(os.path.dirname(source)))
    return debs[0]


def expect_lintian_clean(deb):
    """Checks that lintian finds no error and no warning in the package."""
    lint = run(["lintian", "--no-tag-display-limit", deb], check=False, timeout=300)
    errors = [line for line in lint.stdout.splitlines() if line.startswith(("E:", "W:"))]
    if errors or lint.returncode != 0:
        raise Failure("lintian (exit code %d):\n%s%s" % (lint.returncode, lint.stdout, lint.stderr))


def expect_depends_cover(libraries, depends):
    """Checks that each of `libraries` belongs to a package that the Depends
    line `depends` pulls in."""
    owners = owning_packages(libraries)
    unowned = sorted(set(libraries) - set(owners))
    if unowned:
        raise Failure("libraries no package owns: %s" % unowned)
    closure = dependency_closure(depends)
    missing = sorted({"%s (%s)" % (package, path) for path, package in owners.items() if package not in closure})
    if missing:
        raise Failure("loaded, and not pulled in by Depends: %s" % ", ".join(missing))


def regular_files(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


# The Debian package holds these beyond cmake --install's files: Debian's own
# changelog and the lintian tag that does not apply to it.
DEBIAN_ONLY_FILES = ("usr/share/doc/kestravin/changelog.Debian.gz", "usr/share/lintian/overrides/kestravin")


@case(timeout=900)
def package_builds_and_runs(session):
    """dpkg-buildpackage, with the level 3 of _FORTIFY_SOURCE that newer
    distributions' flags give, builds without a compiler warning a package
    that lintian finds no error and no warning in, with its section, maintainer, description, Recommends
    zenity, Depends computed from the binaries and the GL libraries SDL
    loads, every file cmake --install puts in place (the program in
    /usr/games), the MIT licence in its copyright file and the desktop
    entry's working folder at the installed pictures. Unpacked, its
    program runs from an empty folder with its own pictures, and every
    library it loads on X11 belongs to a package that its Depends pull in."""
    need("dpkg-buildpackage", "dh", "dpkg-deb", "lintian")
    deb = build_debian_package(source_copy(session), dict(
        without_display(), DEB_CPPFLAGS_STRIP="-D_FORTIFY_SOURCE=2", DEB_CPPFLAGS_APPEND="-D_FORTIFY_SOURCE=3"))

    expect_lintian_clean(deb)

    fields = package_fields(deb)
    expected = {"Package": "kestravin", "Version": v.TITLE.split()[-1] + "-1", "Section": "games",
                "Recommends": "zenity"}
    if any(fields[name] != value for name, value in expected.items()):
        raise Failure("package fields %s" % fields)
    depends = [group.split("(")[0].strip() for group in fields["Depends"].split(",")]
    if not {"libsdl2-2.0-0", "libgl1", "libegl1"} <= set(depends) or not fields["Maintainer"] or (
            "\n" not in fields["Description"]):
        raise Failure("package fields %s" % fields)

    root = session.path("root")
    run(["dpkg-deb", "-x", deb, root])
    installed = [name.replace("bin/", "games/", 1) for name in regular_files(install(session))]
    packaged = regular_files(root)
    if packaged != sorted(["usr/" + name for name in installed] + list(DEBIAN_ONLY_FILES)):
        raise Failure("the package holds %s, cmake --install puts in place %s" % (packaged, installed))
    expect_licence(os.path.join(root, "usr/share/doc/kestravin/copyright"))
    expect_working_folder(desktop_entry_lines(os.path.join(root, "usr/share/applications/kestravin.desktop")),
                          "/usr/share/kestravin", root)
    folder = empty_folder(session)
    display = session.start_xvfb("1280x1024")
    session.start_openbox(display)
    viewer = session.start_viewer(display, cwd=folder, arguments=["--windowed"],
                                  program=os.path.join(root, "usr", "games", "kestravin"))
    window = v.expect_windowed(display, viewer)
    v.wait_for_scene(display, viewer, window, "packaged")
    libraries = [path for path in loaded_libraries(viewer) if not path.startswith((session.build, root))]
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)

    expect_depends_cover(libraries, fields["Depends"])
    return "%d bytes; Depends: %s" % (os.path.getsize(deb), fields["Depends"])


# The README's commands are run without these: GoogleTest, hidden from
# find_package by a toolchain file, and osmesa, hidden by a stand-in for
# pkg-config.
HIDDEN_FOR_TESTS = ("GoogleTest", "osmesa")
TOOLCHAIN_HIDING = "set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)\n"
PKG_CONFIG_HIDING = """#!/bin/sh
for word; do [ "$word" = osmesa ] && exit 1; done
exec /usr/bin/pkg-config "$@"
"""


def readme_commands(section, end):
    """Returns the commands of the README's indented blocks between two
    headings."""
    with open(os.path.join(ROOT, "README.md")) as readme:
        text = readme.read()
    part = text[text.index("\n%s\n" % section):text.index("\n%s\n" % end)]
    return [line.strip() for line in part.splitlines() if line.startswith("    ") and line.strip()]


def source_copy(session):
    """Copies the source tree's files as its own list names them (git's, or in
    a release its MANIFEST), without any build folder, in a folder whose name
    has a space, as users' folders may."""
    copy = session.path("source tree")
    listed = run([os.path.join(ROOT, "tools", "make-tarball"), "--list"]).stdout
    for name in listed.splitlines():
        os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
        shutil.copy2(os.path.join(ROOT, name), os.path.join(copy, name))
    return copy


def run_readme_commands(commands, cwd, env):
    """Runs the commands one by one, each configuration saying once which
    hidden parts turn the tests on."""
    for command in commands:
        done = run(["sh", "-ec", command], cwd=cwd, env=env, timeout=600)
        said = [line for line in done.stdout.splitlines() if "Tests off" in line]
        if command.startswith("cmake -S") and (
                len(said) != 1 or not all(package in said[0] for package in HIDDEN_FOR_TESTS)):
            raise Failure("%s said %s about the tests:\n%s" % (command, said, done.stdout))


def expect_scene_from_empty_folder(session, display, program, name):
    folder = session.path("empty-" + name)
    os.makedirs(folder)
    viewer = session.start_viewer(display, cwd=folder, arguments=["--windowed"], program=program)
    window = v.expect_windowed(display, viewer)
    v.wait_for_scene(display, viewer, window, name)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case(timeout=900)
def readme_install_and_package_without_the_tests(session):
    """Runs the README's Install and Debian package commands as written in a
    copy of the source on a system where some of what the tests need is not
    found: each configuration says once what turns the tests on and no test is
    built; the installed program runs from an empty folder and shows the scene,
    and the README's uninstall commands leave no file or folder behind; the packaged
    program does the same. Asked for (-DKESTRAVIN_TESTS=ON), the tests stop the
    configuration, naming what is missing."""
    need("dpkg-buildpackage", "dh", "dpkg-deb")
    install = readme_commands("## Install", "### Debian package")
    package = [c for c in readme_commands("### Debian package", "## Source release") if not c.startswith("sudo ")]
    uninstall = [c for c in install if "install_manifest.txt" in c]
    if not any(c.startswith("cmake --install") for c in install) or not uninstall or (
            package != ["dpkg-buildpackage -us -uc -b"]):
        raise Failure("the README's commands: %s, %s" % (install, package))
    source, home, stand_in = source_copy(session), session.path("home"), session.path("bin")
    os.makedirs(home)
    os.makedirs(stand_in)
    with open(os.path.join(stand_in, "pkg-config"), "w") as script:
        script.write(PKG_CONFIG_HIDING)
    os.chmod(os.path.join(stand_in, "pkg-config"), 0o755)
    with open(os.path.join(stand_in, "hiding.cmake"), "w") as toolchain:
        toolchain.write(TOOLCHAIN_HIDING)
    env = dict(without_display(), HOME=home, PATH=stand_in + ":" + os.environ["PATH"],
               CMAKE_TOOLCHAIN_FILE=os.path.join(stand_in, "hiding.cmake"))
    display = session.start_xvfb("1280x1024")
    session.start_openbox(display)

    run_readme_commands([c for c in install if c not in uninstall], source, env)
    if glob.glob(os.path.join(source, "build", "tests", "unit", "unit_tests*")) or glob.glob(
            os.path.join(source, "build", "tests", "e2e", "sdl_platform_tests")):
        raise Failure("tests were built")
    expect_scene_from_empty_folder(session, display, os.path.join(home, ".local", "bin", "kestravin"), "installed")
    run_readme_commands(uninstall, source, env)
    left = [os.path.join(folder, name) for folder, _, names in os.walk(home) for name in names]
    left += [folder for folder, folders, names in os.walk(home) if folder != home and not folders and not names]
    if left:
        raise Failure("left after the README's uninstall commands: %s" % left)

    run_readme_commands(package, source, env)
    debs = glob.glob(session.path("kestravin_*_amd64.deb"))
    unpacked = session.path("unpacked")
    run(["dpkg-deb", "-x", debs[0], unpacked])
    expect_scene_from_empty_folder(session, display, os.path.join(unpacked, "usr", "games", "kestravin"), "packaged")

    asked = run(["cmake", "-S", source, "-B", session.path("asked"), "-DKESTRAVIN_TESTS=ON"], check=False, env=env)
    if asked.returncode == 0 or not all(package in asked.stderr for package in HIDDEN_FOR_TESTS):
        raise Failure("asked for the tests without their packages: exit code %d\n%s" % (asked.returncode, asked.stderr))
    return "%d bytes of package" % os.path.getsize(debs[0])


# These stand in for the commands tools/install-deps runs, on a PATH of only
# these and env: dpkg-query knows every package but $HIDDEN (none where it is
# "*"), id says $AS_UID, and apt-get and sudo write what they were asked into
# $ASKED. The sudo resets the environment, as Debian's does (env_reset).
INSTALL_DEPS_STAND_INS = {
    "dpkg-query": """for word; do last=$word; done
[ "$HIDDEN" = "*" ] && exit 1
case " $HIDDEN " in *" $last "*) exit 1 ;; esac
printf 'install ok installed'
""",
    "id": 'echo "$AS_UID"\n',
    "dpkg": 'echo "dpkg $*" >> "$ASKED"\n',
    "apt-get": 'echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >> "$ASKED"\n',
    "sudo": 'echo sudo >> "$ASKED"\nexec /usr/bin/env -i PATH="$PATH" ASKED="$ASKED" "$@"\n',
}


def run_install_deps(session, wanted, uid="0", has_sudo=False, hidden="*"):
    """Runs tools/install-deps `wanted` as `uid`, with or without sudo, on the
    stand-ins with the packages of `hidden` missing, and returns its run and
    the lines of what apt and dpkg were asked."""
    stand_in = session.path("bin-%s-%s-%s-%d" % (wanted, uid, has_sudo, len(hidden)))
    os.makedirs(stand_in)
    for name, body in INSTALL_DEPS_STAND_INS.items():
        if name != "sudo" or has_sudo:
            with open(os.path.join(stand_in, name), "w") as script:
                script.write("#!/bin/sh\n" + body)
            os.chmod(os.path.join(stand_in, name), 0o755)
    os.symlink(shutil.which("env"), os.path.join(stand_in, "env"))
    asked = os.path.join(stand_in, "asked")
    env = {"PATH": stand_in, "HIDDEN": hidden, "AS_UID": uid, "ASKED": asked}
    done = run([os.path.join(ROOT, "tools", "install-deps"), wanted], timeout=10, check=False, env=env)
    return done, open(asked).read().splitlines() if os.path.exists(asked) else []


@case()
def install_deps_asks_apt_for_what_is_missing(session):
    """tools/install-deps installs only the missing packages of a set, as
    root or through sudo, never stopping for debconf's questions (also where
    sudo drops the environment); without root and sudo it names them and
    asks for root, and with nothing missing it asks apt for nothing. A
    missing :arm64 package first adds that architecture to dpkg."""
    update = "apt-get update -q (DEBIAN_FRONTEND=)"
    install = "apt-get install -y -q --no-install-recommends %s (DEBIAN_FRONTEND=noninteractive)"
    arm64 = "dpkg --add-architecture arm64"
    cases = [
        # (set, uid, has sudo, hidden packages, exit code, what apt and dpkg were asked)
        ("run", "0", False, "cmake libsdl2-dev", 0, [update, install % "cmake libsdl2-dev"]),
        ("run", "1000", True, "cmake libsdl2-dev", 0, ["sudo", update, "sudo", install % "cmake libsdl2-dev"]),
        ("run", "1000", False, "cmake libsdl2-dev", 1, []),
        ("run", "1000", True, "", 0, []),
        ("arm64", "0", False, "libsdl2-dev:arm64", 0, [arm64, update, install % "libsdl2-dev:arm64"]),
        ("arm64", "1000", True, "qemu-user-static", 0, ["sudo", update, "sudo", install % "qemu-user-static"]),
    ]
    for wanted, uid, has_sudo, hidden, code, expected in cases:
        done, seen = run_install_deps(session, wanted, uid, has_sudo, hidden)
        said_what = code == 0 or all(package in done.stderr for package in hidden.split())
        if (done.returncode, seen) != (code, expected) or not said_what:
            raise Failure("%s as uid %s %s sudo, %r missing: exit code %d, apt asked %s\n%s" % (
                wanted, uid, "with" if has_sudo else "without", hidden, done.returncode, seen, done.stderr))


def path_without(session, names):
    """Returns a PATH of one folder holding a link to every program of this
    PATH but `names`."""
    folder = session.path("path-without-" + "-".join(names))
    os.makedirs(folder)
    for directory in os.environ["PATH"].split(os.pathsep):
        for name in (os.listdir(directory) if os.path.isdir(directory) else ()):
            target, link = os.path.join(directory, name), os.path.join(folder, name)
            if name not in names and not os.path.lexists(link) and os.access(target, os.X_OK):
                os.symlink(target, link)
    return folder


def configured_tests(source, build, env):
    """Returns the names of the tests a fresh configuration of `source` lists,
    the unit tests as the one placeholder an unbuilt tree has for them."""
    run(["cmake", "-S", source, "-B", build], env=env, timeout=500)
    listed = run(["ctest", "--test-dir", build, "-N"], env=env).stdout
    return sorted(re.findall(r"^ *Test +#\d+: (.*)$", listed, re.M))


# The case makes two configurations, which take some fifteen seconds alone
# and many times that beside package builds on two cores.
@case(timeout=600)
def configuration_needs_no_debian_tools(session):
    """Configured with dpkg-query and apt-get off the PATH, the tree lists
    the same tests as with them: the configuration finds what the tests
    need itself."""
    env = without_display()
    usual = configured_tests(ROOT, session.path("usual"), env)
    stripped = configured_tests(ROOT, session.path("stripped"),
                                dict(env, PATH=path_without(session, ("dpkg-query", "apt-get"))))
    if stripped != usual or not any(name.startswith("unit_tests") for name in usual):
        raise Failure("without dpkg-query and apt-get the tests are %s, with them %s" % (stripped, usual))
    return "%d tests" % len(usual)
