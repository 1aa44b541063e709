"""These cases check the source release as distributions take it: the tarball
of tools/make-tarball, the Debian packages built from it the Debian way
(dpkg-buildpackage), in a clean Debian 12 chroot that holds only the
Build-Depends, and the installed package's own test (autopkgtest)."""

import datetime
import io
import os
import re
import subprocess
import tarfile
import time
import zipfile

from . import install_cases as install
from . import viewer as v
from .install_cases import build_debian_package, need, releases_of_news, run, without_display
from .registry import case
from .session import ROOT, Failure, Skip

RELEASE = "kestravin-" + v.TITLE.split()[-1]
DEBIAN_VERSION = v.TITLE.split()[-1] + "-1"


def tree_files(root=ROOT):
    """Returns the source's files as the tree lists them (MANIFEST in a
    release)."""
    return run([os.path.join(root, "tools", "make-tarball"), "--list"]).stdout.splitlines()


def make_tarball(session, folder="release", root=ROOT):
    """Writes tools/make-tarball's tarball into a folder of the case's own."""
    out = session.path(folder)
    os.makedirs(out)
    run([os.path.join(root, "tools", "make-tarball"), out], cwd=out, timeout=500)
    return os.path.join(out, RELEASE + ".tar.xz")


def news_release_time():
    return int(datetime.datetime.fromisoformat(releases_of_news()[0][1] + "T00:00:00+00:00").timestamp())


# xz -9 packs the tree in some fifteen seconds alone, and takes many times
# that on two cores shared with package builds.
@case(timeout=600)
def source_tarball(session):
    """tools/make-tarball writes kestravin-VERSION.tar.xz: the tree's files
    and MANIFEST, their list, under kestravin-VERSION/, with the tree's
    bytes, in name order, every entry dated by NEWS's newest release and
    owned by no one by name. From the unpacked tarball, with no git, the
    same command writes the same bytes again."""
    tarball = make_tarball(session)
    listed = tree_files()
    with tarfile.open(tarball) as release:
        members = release.getmembers()
        names = [member.name for member in members]
        if names != sorted(names, key=lambda name: name.split("/")):
            raise Failure("the entries are not in name order: %s" % names[:20])
        files = sorted(member.name for member in members if member.isfile())
        expected = sorted(["%s/%s" % (RELEASE, name) for name in listed] + [RELEASE + "/MANIFEST"])
        if files != expected:
            raise Failure("the tarball's files differ from the tree's: more %s, fewer %s" % (
                sorted(set(files) - set(expected)), sorted(set(expected) - set(files))))
        released = news_release_time()
        odd = [(m.name, m.mtime, m.uid, m.gid, m.uname, m.gname) for m in members
               if (m.mtime, m.uid, m.gid, m.uname, m.gname) != (released, 0, 0, "", "")]
        if odd:
            raise Failure("entries not dated %d or with an owner: %s" % (released, odd[:10]))
        for name in listed:
            with open(os.path.join(ROOT, name), "rb") as tree:
                if release.extractfile("%s/%s" % (RELEASE, name)).read() != tree.read():
                    raise Failure("%s in the tarball is not the tree's" % name)
        manifest = release.extractfile(RELEASE + "/MANIFEST").read().decode().splitlines()
        if manifest != sorted(listed):
            raise Failure("MANIFEST lists %d files, the tree %d" % (len(manifest), len(listed)))
        unpacked = session.path("unpacked")
        release.extractall(unpacked)
    again = make_tarball(session, "again", os.path.join(unpacked, RELEASE))
    with open(tarball, "rb") as first, open(again, "rb") as second:
        if first.read() != second.read():
            raise Failure("the unpacked tarball packs into other bytes")
    return "%d bytes, %d files" % (os.path.getsize(tarball), len(files))


# Builds, packages and tests leave these in a tree, each named by .gitignore.
LEFTOVERS = ("obj-x86_64-linux-gnu/CMakeCache.txt", "debian/.debhelper/generated/kestravin/installed-by-dh_install",
             "debian/debhelper-build-stamp", "debian/files", "debian/kestravin.substvars",
             "debian/kestravin/usr/games/kestravin", "debian/tmp/usr/bin/kestravin", "build-arm64/kestravin",
             "tests/e2e/__pycache__/session.cpython-311.pyc", ".briefs/notes.md")


def plant(tree, names, text="left here\n"):
    for name in names:
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "a") as file:
            file.write(text)


@case()
def source_files_in_any_tree(session):
    """tools/make-tarball takes the source's files and nothing else in each
    kind of tree: without git or MANIFEST (a tree from git archive) it
    leaves out what .gitignore names; with an empty list it says "no files"
    and writes nothing; in a checkout with changes it names them and packs
    the tracked files as they are."""
    from .install_cases import source_copy
    listed = sorted(tree_files())

    bare = source_copy(session)
    plant(bare, LEFTOVERS)
    found = sorted(tree_files(bare))
    if found != listed:
        raise Failure("without git or MANIFEST it lists more %s, fewer %s" % (
            sorted(set(found) - set(listed)), sorted(set(listed) - set(found))))

    plant(bare, ["MANIFEST"], "")
    out = session.path("from an empty list")
    os.makedirs(out)
    empty = run([os.path.join(bare, "tools", "make-tarball"), out], check=False)
    if empty.returncode != 1 or "no files" not in empty.stderr or os.listdir(out):
        raise Failure("with an empty MANIFEST: exit code %d, %r, wrote %s" % (
            empty.returncode, empty.stderr, os.listdir(out)))

    if not os.path.exists(os.path.join(ROOT, ".git")):
        return "%d files; no checkout to change, so the changed checkout is not tried" % len(listed)
    checkout = session.path("checkout")
    run(["git", "clone", "--quiet", "--no-hardlinks", ROOT, checkout])
    plant(checkout, ["README.md", "notes.txt"], "a line of this case's\n")
    out = session.path("changed")
    os.makedirs(out)
    said = run([os.path.join(checkout, "tools", "make-tarball"), out], timeout=500).stderr
    tarball = os.path.join(out, RELEASE + ".tar.xz")
    if " M README.md" not in said or "?? notes.txt" not in said:
        raise Failure("a checkout with changes packed without naming them: %r" % said)
    with tarfile.open(tarball) as release:
        names = release.getnames()
        readme = release.extractfile(RELEASE + "/README.md").read().decode()
    if not readme.endswith("a line of this case's\n") or RELEASE + "/notes.txt" in names:
        raise Failure("the changed checkout's tarball is not its tracked files as they are")
    return "%d files" % len(listed)


def unpacked_release(session, folder, tarball):
    """Unpacks the tarball in a folder of that name, beside it as the Debian
    source package's original tarball; the source folder."""
    parent = session.path(folder)
    os.makedirs(parent)
    with tarfile.open(tarball) as release:
        release.extractall(parent)
    os.link(tarball, os.path.join(parent, "kestravin_%s.orig.tar.xz" % v.TITLE.split()[-1]))
    return os.path.join(parent, RELEASE)


def package_dates(deb):
    """Returns the dates of the files a package holds, as a set."""
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(listing)) as files:
        return {member.mtime for member in files.getmembers()}


@case(timeout=900)
def package_is_reproducible(session):
    """The Debian package built from the tarball in two folders of different
    names, without git, has the same bytes, every file dated by NEWS's newest
    release, the programs without a .comment section."""
    need("dpkg-buildpackage", "dh", "dpkg-deb", "readelf")
    tarball = make_tarball(session)
    env = without_display()
    env.pop("SOURCE_DATE_EPOCH", None)
    first = build_debian_package(unpacked_release(session, "first", tarball), env)
    second = build_debian_package(unpacked_release(session, "second build", tarball), env)
    with open(first, "rb") as one, open(second, "rb") as other:
        if one.read() != other.read():
            raise Failure("two builds of the tarball gave packages of other bytes")
    released = news_release_time()
    if package_dates(first) != {released}:
        raise Failure("the package's files are dated %s, NEWS's release %d" % (sorted(package_dates(first)), released))
    unpacked = session.path("unpacked")
    run(["dpkg-deb", "-x", first, unpacked])
    for program in ("usr/games/kestravin", "usr/libexec/kestravin/kestravin-display-guardian"):
        if ".comment" in run(["readelf", "-S", "-W", os.path.join(unpacked, program)]).stdout:
            raise Failure("/%s has a .comment section" % program)
    return "%d bytes" % os.path.getsize(first)


def package_modes(deb):
    """Returns {path: mode} for every entry of the package."""
    entries = (line.split() for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines())
    return {fields[5]: fields[0] for fields in entries}


def lintian_findings(deb):
    """Returns lintian's errors and warnings about the package, and its
    whole output where it failed."""
    lint = run(["lintian", "--no-tag-display-limit", deb], check=False, timeout=300)
    findings = [line for line in lint.stdout.splitlines() if line.startswith(("E:", "W:"))]
    return findings + ([lint.stdout + lint.stderr] if lint.returncode != 0 else [])


@case(timeout=900, labels=("arm64",))
def arm64_package_matches_amd64s(session):
    """dpkg-buildpackage -a arm64 (a cross build, nocheck) from the tarball
    gives kestravin_VERSION-1_arm64.deb, of the same bytes in two folders of
    different names, that lintian finds no error or warning in: for arm64,
    with arm64 programs, and with the Depends, the paths and the modes of
    the amd64 package built from the same tarball."""
    need("dpkg-buildpackage", "dh", "dpkg-deb", "lintian", "readelf", "aarch64-linux-gnu-g++")
    tarball = make_tarball(session)
    env = dict(without_display(), DEB_BUILD_OPTIONS="nocheck")
    env.pop("SOURCE_DATE_EPOCH", None)
    first = build_debian_package(unpacked_release(session, "first", tarball), env, "arm64")
    second = build_debian_package(unpacked_release(session, "second build", tarball), env, "arm64")
    amd64 = build_debian_package(unpacked_release(session, "amd64", tarball), env)
    with open(first, "rb") as one, open(second, "rb") as other:
        if one.read() != other.read():
            raise Failure("two arm64 builds of the tarball gave packages of other bytes")
    if os.path.basename(first) != "kestravin_%s_arm64.deb" % DEBIAN_VERSION:
        raise Failure("the package is %s" % os.path.basename(first))
    findings = lintian_findings(first)
    if findings:
        raise Failure("lintian:\n%s" % "\n".join(findings))
    fields = {deb: {name: run(["dpkg-deb", "-f", deb, name]).stdout.strip() for name in ("Architecture", "Depends")}
              for deb in (first, amd64)}
    if fields[first]["Architecture"] != "arm64" or fields[first]["Depends"] != fields[amd64]["Depends"]:
        raise Failure("arm64 package %s, amd64 package %s" % (fields[first], fields[amd64]))
    unpacked = session.path("unpacked")
    run(["dpkg-deb", "-x", first, unpacked])
    for program in ("usr/games/kestravin", "usr/libexec/kestravin/kestravin-display-guardian"):
        header = run(["readelf", "-h", os.path.join(unpacked, program)]).stdout
        if not re.search(r"Machine:\s+AArch64", header):
            raise Failure("/%s is not an arm64 program:\n%s" % (program, header))
    arm64_modes, amd64_modes = package_modes(first), package_modes(amd64)
    if arm64_modes != amd64_modes:
        differing = sorted(path for path in set(arm64_modes) | set(amd64_modes)
                           if arm64_modes.get(path) != amd64_modes.get(path))
        raise Failure("paths or modes differ from the amd64 package's: %s" % differing)
    return "%d bytes; Depends: %s" % (os.path.getsize(first), fields[first]["Depends"])


WINDOWS_PACKAGES = ["kestravin-%s-windows-x86_64.%s" % (v.TITLE.split()[-1], kind) for kind in ("zip", "exe")]


def build_windows_packages(source, env):
    """Cross-builds the Windows program from `source` beside it, and cpack's
    ZIP and installer of it; their paths."""
    build = os.path.join(os.path.dirname(source), "build-windows")
    run(["cmake", "-S", source, "-B", build, "--toolchain",
         os.path.join(source, "dist", "windows", "mingw-w64-x86_64.cmake"),
         "-DCMAKE_BUILD_TYPE=Release", "-DKESTRAVIN_TESTS=OFF"], env=env)
    run(["cmake", "--build", build, "-j", str(min(4, len(os.sched_getaffinity(0))))], env=env, timeout=600)
    # makensis misreads its own Modern UI in a Turkish locale (/IfNDef).
    run(["cpack"], cwd=build, env=dict(env, LC_ALL="C.UTF-8"), timeout=300)
    return [os.path.join(build, name) for name in WINDOWS_PACKAGES]


@case(timeout=900, labels=("windows",))
def windows_packages_are_reproducible(session):
    """The Windows program's ZIP and installer built from the tarball in two
    folders of different names, without git, have the same bytes, every file in
    the ZIP dated by NEWS's newest release."""
    need("x86_64-w64-mingw32-g++-posix", "makensis")
    tarball = make_tarball(session)
    env = without_display()
    env.pop("SOURCE_DATE_EPOCH", None)
    first = build_windows_packages(unpacked_release(session, "first", tarball), env)
    second = build_windows_packages(unpacked_release(session, "second build", tarball), env)
    for one, other in zip(first, second):
        with open(one, "rb") as a, open(other, "rb") as b:
            if a.read() != b.read():
                raise Failure("two builds of the tarball gave %s of other bytes" % os.path.basename(one))
    released = time.localtime(news_release_time())[:6]
    with zipfile.ZipFile(first[0]) as archive:
        odd = [(entry.filename, entry.date_time) for entry in archive.infolist() if entry.date_time != released]
    if odd:
        raise Failure("ZIP entries not dated %s: %s" % (released, odd))
    return ", ".join("%s %d bytes" % (os.path.basename(path), os.path.getsize(path)) for path in first)


def in_default_profile(part):
    """Tells whether a Build-Depends entry counts with no build profile on:
    it has no <...> restriction, or one of its restrictions holds, a
    restriction being a list of terms that all hold (only "!name" does)."""
    restrictions = re.findall(r"<([^>]*)>", part)
    return not restrictions or any(all(term.startswith("!") for term in formula.split())
                                   for formula in restrictions)


def build_depends():
    """Returns the package names of debian/control's Build-Depends that count
    with no build profile on, debhelper for debhelper-compat, which it
    provides, and without the architecture that a name for the build machine
    (:native) carries."""
    with open(os.path.join(ROOT, "debian", "control")) as control:
        field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", control.read(), re.M).group(1)
    names = [re.split(r"[(<\[]", part)[0].split(":")[0].strip() for part in field.split(",")
             if in_default_profile(part)]
    return [name.replace("debhelper-compat", "debhelper") for name in names if name]


@case()
def package_sets_hold_the_build_depends(session):
    """On a machine that has none of them, tools/install-deps package, and
    arm64 for the cross build, ask apt for every package dpkg-buildpackage
    checks for: each of the Build-Depends (for arm64 the build machine's or
    the :arm64 one) and build-essential, which Debian's packages need
    without naming it."""
    needed = build_depends() + ["build-essential"]
    for wanted, architecture in (("package", ""), ("arm64", ":arm64")):
        done, seen = install.run_install_deps(session, wanted)
        asked = set(" ".join(line.split(" (")[0] for line in seen if line.startswith("apt-get install")).split())
        missing = [name for name in needed if name not in asked and name + architecture not in asked]
        if done.returncode != 0 or missing:
            raise Failure("tools/install-deps %s (exit code %d) leaves out %s" % (wanted, done.returncode, missing))


# mmdebstrap runs this in the chroot it made with the Build-Depends, as root: it
# unpacks the original tarball, builds as nobody, then installs autopkgtest and
# runs the package's own test on the built package; the built tree is not copied
# out.
CHROOT_BUILD = """set -eu
cd /build
tar -xf kestravin_{version}.orig.tar.xz
date +%s > started
chown -R nobody /build
runuser -u nobody -- env HOME=/build sh -c 'cd /build/{release} && dpkg-buildpackage -us -uc' > build.log 2>&1 || {{
  tail -n 60 build.log; exit 1; }}
date +%s > built
apt-get install -y -q --no-install-recommends autopkgtest >/dev/null
date +%s > tested-from
autopkgtest --output-dir /build/autopkgtest /build/kestravin_{debian}_amd64.changes -- null > autopkgtest.log 2>&1 || {{
  tail -n 60 autopkgtest.log; exit 1; }}
date +%s > tested
rm -rf /build/{release}
"""


@case(timeout=1200, needs_root=True)
def source_package_in_a_clean_chroot(session):
    """In a minimal Debian 12 chroot that holds only the Build-Depends,
    dpkg-buildpackage -us -uc, as nobody, builds the source and binary
    packages from the tarball unpacked beside it as the original tarball;
    lintian finds no error and no warning in the .dsc, the .changes and the
    .deb; autopkgtest runs debian/tests there on the installed package and
    it passes."""
    if os.geteuid() != 0:
        raise Skip("a chroot needs root")
    need("mmdebstrap", "lintian")
    tarball = make_tarball(session)
    version = v.TITLE.split()[-1]
    orig = os.path.join(os.path.dirname(tarball), "kestravin_%s.orig.tar.xz" % version)
    os.link(tarball, orig)
    out = session.path("out")
    os.makedirs(out)
    script = CHROOT_BUILD.format(version=version, release=RELEASE, debian=DEBIAN_VERSION)
    started, started_at = time.monotonic(), time.time()
    # dpkg's syncs after every file are wasted on a chroot that goes at the end.
    done = run(["mmdebstrap", "--mode=root", "--variant=buildd", "--format=null", "--dpkgopt=force-unsafe-io",
                "--include=" + ",".join(build_depends()),
                "--customize-hook=mkdir \"$1/build\"",
                "--customize-hook=copy-in %s /build" % orig,
                "--customize-hook=chroot \"$1\" sh -c '%s'" % script.replace("'", "'\\''"),
                "--customize-hook=sync-out /build %s" % out,
                "bookworm", "/dev/null"], check=False, timeout=1100,
               env=dict(without_display(), DEBIAN_FRONTEND="noninteractive"))
    if done.returncode != 0:
        raise Failure("mmdebstrap: exit code %d\n%s%s" % (done.returncode, done.stdout[-6000:], done.stderr[-6000:]))
    total = time.monotonic() - started

    with open(os.path.join(out, "autopkgtest", "summary")) as summary:
        results = summary.read().split()
    if results[1::2] != ["PASS"] * (len(results) // 2) or not results:
        raise Failure("autopkgtest: %s" % " ".join(results))
    with open(os.path.join(out, "autopkgtest", "command1-stdout")) as said:
        seen = said.read().strip()
    files = [os.path.join(out, name % DEBIAN_VERSION) for name in (
        "kestravin_%s.dsc", "kestravin_%s_amd64.changes", "kestravin_%s_amd64.deb")]
    lint = run(["lintian", "--tag-display-limit", "0"] + files, check=False, timeout=300)
    reported = [line for line in lint.stdout.splitlines() if line.startswith(("E:", "W:"))]
    if reported or lint.returncode != 0:
        raise Failure("lintian (exit code %d):\n%s%s" % (lint.returncode, lint.stdout, lint.stderr))

    def read_time(name):
        with open(os.path.join(out, name)) as stamp:
            return int(stamp.read())
    return "%.0f s in all: the chroot with the Build-Depends %.0f s, the build %d s, autopkgtest %d s to install " \
        "and %d s to run (%s)" % (total, read_time("started") - started_at, read_time("built") - read_time("started"),
                                  read_time("tested-from") - read_time("built"),
                                  read_time("tested") - read_time("tested-from"), seen)
