"""These cases run the GLES 2 program (build/gles, which the test gles_build
makes) on desktops whose EGL offers OpenGL ES alone, as on boards without
desktop GL: Xvfb without GLX, and weston nested in Xvfb, each with SDL given an
EGL over Mesa's that refuses the desktop API (tests/e2e/es_only_egl.c). The
GLES 2 program loads no desktop GL library there; on X11 it runs with them
hidden, in a mount namespace of its own, while on Wayland zenity, which asks
its question, needs libGL itself. The GL 1.x program gives its box there."""

import os
import stat
import sysconfig

import numpy

from . import install_cases as install
from . import startup_cases as startup
from . import viewer as v
from . import wayland_cases as wayland
from . import web_cases as web
from .registry import case
from .session import Failure, Skip, wait_until

DESKTOP_GL = ("libGL.so.1", "libOpenGL.so.0", "libGLX.so.0", "libGLU.so.1")
LIBRARIES = os.path.join("/usr/lib", sysconfig.get_config_var("MULTIARCH") or "")


def es_only_env(session, kind):
    """Returns the environment that gives SDL the ES-only EGL and, on
    Wayland, has the protocol logged for the window checks."""
    env = {"SDL_VIDEO_EGL_DRIVER": session.built("tests/es_only_egl.so")}
    if kind == "wayland":
        env["WAYLAND_DEBUG"] = "client"
    return env


def es_only_x11(session, window_manager=True):
    """Starts Xvfb without GLX, under openbox unless `window_manager` is
    false, and returns (the display, the display whose env its clients
    take)."""
    display = session.start_xvfb("1024x768", arguments=("-extension", "GLX"))
    if window_manager:
        session.start_openbox(display)
    return display, display


def es_only_wayland(session):
    """Starts weston nested in Xvfb, gives it the keyboard and returns (the
    X display, weston, whose env its clients take)."""
    display = session.start_xvfb("1600x1200")
    weston = session.start_weston(display, size="%dx%d" % wayland.OUTPUT)
    display.focus(weston.output_window(display))
    return display, weston


# These are the desktops, each with whether the desktop GL libraries are hidden
# there.
DESKTOPS = [("x11", es_only_x11, True), ("wayland", es_only_wayland, False)]


def gles_program(session, program=None, name="gles-kestravin"):
    """Returns the GLES 2 program (`program`, the build's by default), started
    through a script `name` that hides the desktop GL libraries (each bound
    over by /dev/null) in a user and mount namespace of its own, and then
    runs it with the same pid."""
    program = program or session.built("gles/kestravin")
    hidden = [os.path.realpath(os.path.join(LIBRARIES, library)) for library in DESKTOP_GL]
    hidden = [path for path in hidden if os.path.exists(path)]
    script = session.path(name)
    if not os.path.exists(script):
        mounts = " && ".join("mount --bind /dev/null %s" % path for path in hidden) or "true"
        with open(script, "w") as file:
            file.write("#!/bin/sh\nexec unshare --user --map-root-user --mount sh -c '%s && exec \"$0\" \"$@\"' %s \"$@\"\n"
                       % (mounts, program))
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
        check = session.start("hide-check", ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", mounts])
        exit = check.wait_for_exit()
        if exit.code != 0:
            raise Skip("the desktop GL libraries cannot be hidden here (no user namespaces?): %s" % check.output())
    return script


def expect_no_desktop_gl(viewer):
    """Checks that the viewer has loaded none of the desktop GL libraries."""
    with open("/proc/%d/maps" % viewer.pid) as maps:
        loaded = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
    found = sorted(name for name in loaded if any(name.startswith(library) for library in DESKTOP_GL))
    if found:
        raise Failure("the GLES 2 program loaded %s" % found)


def use_on_x11(session, display, viewer):
    """Answers the question No, expects the window, switches with F1 to
    fullscreen and back, and ends the viewer with Escape and 27."""
    v.answer(display, v.QUESTION, "Escape", viewer)
    v.expect_windowed(display, viewer)
    expect_no_desktop_gl(viewer)
    v.switch_both_ways_and_end(display, viewer)


def use_on_wayland(session, display, weston, viewer):
    """Answers the question in zenity Yes, expects fullscreen, switches
    with F1 to the window and back, and ends the viewer with Escape and
    27."""
    argv = wait_until(lambda: wayland.zenity_asking(viewer), 20, "no zenity was started")
    if "Would You Like To Run In Fullscreen Mode?" not in argv:
        raise Failure("zenity was started with %s" % argv)
    wayland.answer_yes_in_zenity(display, viewer)
    wayland.expect_fullscreen(session, display, weston, viewer, "gles_fullscreen")
    expect_no_desktop_gl(viewer)
    wayland.give_keys_to_viewer(display, weston, viewer)
    reports = wayland.focus_reports(viewer)
    viewer.press(display, "F1", wait_release=False)
    wayland.expect_windowed(display, weston, viewer, "gles_after_f1")
    wayland.give_keys_to_viewer(display, weston, viewer, reports)
    reports = wayland.focus_reports(viewer)
    viewer.press(display, "F1", wait_release=False)
    wayland.expect_fullscreen(session, display, weston, viewer, "gles_after_second_f1")
    wayland.quit_with_escape(display, weston, viewer, reports)


@case(labels=("gles",), timeout=240)
def gles_on_es_only_desktops(session):
    """On each ES-only desktop the GLES 2 program asks its question, opens its window, switches with F1
    both ways and ends with 27 on Escape, loading no desktop GL library; its
    frames, the first ones and those after each control key, agree with
    the GL 1.x program's on Xvfb with GLX within 2 levels per channel but
    for at most 0.05% of the pixels, each at an edge, and each key changes
    the picture."""
    script = [step for _, steps, _ in web.CONTROL_STEPS for step in steps]
    checks = [("first frame", 1), ("ninth frame", 9)] + [(name, frame) for name, _, frame in web.CONTROL_STEPS]
    reads = [frame for _, frame in checks]
    reference = web.linux_frames(session, script, reads)
    for kind, start, hidden in DESKTOPS:
        program = gles_program(session) if hidden else session.built("gles/kestravin")
        display, desktop = start(session)
        viewer = session.start_viewer(desktop, program=program, extra_env=es_only_env(session, kind),
                                      name="gles_" + kind)
        if kind == "x11":
            use_on_x11(session, display, viewer)
        else:
            use_on_wayland(session, display, desktop, viewer)
        # On an X screen of the window's size a frame would make it
        # smaller; weston draws the frame outside it.
        bare = es_only_x11(session, window_manager=False)[1] if kind == "x11" else desktop
        frames = web.linux_frames(session, script, reads, display=bare, program=program,
                                  extra_env=es_only_env(session, kind), name="gles-frames-" + kind)
        for i, (name, _) in enumerate(checks):
            web.expect_alike("%s, %s" % (kind, name), frames[i], reference[i])
            if i >= 2 and numpy.array_equal(frames[i], frames[i - 1]):
                raise Failure("%s: %s changed nothing in the picture" % (kind, name))


# The GL 1.x program says this on each ES-only desktop: SDL fixes a window's GL
# visual or EGL config when it makes the window, so there it fails.
GL_REFUSALS = {
    "x11": "Cannot create the window: GLX is not supported",
    "wayland": "Cannot create the window: Couldn't find matching EGL config",
}


@case(labels=("gles",))
def gl_program_on_es_only_desktops(session):
    """On each ES-only desktop the GL 1.x program gives the box it gives
    where GL cannot be had, "Window Creation Error." in an "ERROR" box
    (SDL's on X11, zenity's on Wayland) with no viewer window, with SDL's
    reason on standard error; answered, exit code 1."""
    for kind, start, _ in DESKTOPS:
        display, desktop = start(session)
        name = "gl_" + kind
        if kind == "x11":
            viewer = session.start_viewer(desktop, arguments=["--windowed"], extra_env=es_only_env(session, kind),
                                          traced=display, name=name)
            startup.expect_creation_failure(session, display, viewer, "Window Creation Error.")
        else:
            viewer = session.start_viewer(desktop, arguments=["--windowed"], extra_env=es_only_env(session, kind),
                                          name=name)
            argv = wait_until(lambda: wayland.zenity_asking(viewer), 20, "%s: no zenity was started" % kind)
            if argv[argv.index("--title") + 1] != "ERROR" or argv[argv.index("--text") + 1] != "Window Creation Error.":
                raise Failure("%s: zenity was started with %s" % (kind, argv))
            wayland.answer_yes_in_zenity(display, viewer)
            viewer.expect_exit_code(1)
        if GL_REFUSALS[kind] not in viewer.output():
            raise Failure("%s: standard error said %r" % (kind, viewer.output()[-2000:]))


# These are the desktop GL libraries' packages, which the GLES 2 package does
# without.
DESKTOP_GL_PACKAGES = ("libgl1", "libopengl0", "libglx0", "libglu1-mesa")


@case(labels=("gles",), timeout=600)
def gles_package_builds_and_runs(session):
    """dpkg-buildpackage with the build profile pkg.kestravin.gles2 builds
    without a compiler warning a package that lintian finds no error and
    no warning in, which depends on libgles2 and libegl1 and on none of the
    desktop GL libraries. Unpacked, its program draws the scene on Xvfb
    without GLX with the desktop GL libraries hidden, ends with 27 on
    Escape, and every library it loaded belongs to a package that its
    Depends pull in."""
    install.need("dpkg-buildpackage", "dh", "dpkg-deb", "lintian")
    deb = install.build_debian_package(install.source_copy(session),
                                       dict(install.without_display(), DEB_BUILD_PROFILES="pkg.kestravin.gles2"))
    install.expect_lintian_clean(deb)
    depends = install.package_fields(deb)["Depends"]
    names = {group.split("(")[0].strip() for group in depends.split(",")}
    if not {"libgles2", "libegl1"} <= names or names & set(DESKTOP_GL_PACKAGES):
        raise Failure("the GLES 2 package depends on %s" % depends)
    root = session.path("root")
    install.run(["dpkg-deb", "-x", deb, root])
    program = gles_program(session, os.path.join(root, "usr", "games", "kestravin"), "packaged-kestravin")
    display, _ = es_only_x11(session)
    viewer = session.start_viewer(display, cwd=install.empty_folder(session), arguments=["--windowed"],
                                  program=program, extra_env=es_only_env(session, "x11"))
    window = v.expect_windowed(display, viewer)
    v.wait_for_scene(display, viewer, window, "packaged_gles")
    libraries = [path for path in install.loaded_libraries(viewer) if not path.startswith((session.build, root))]
    expect_no_desktop_gl(viewer)
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)
    install.expect_depends_cover(libraries, depends)
    return "%d bytes; Depends: %s" % (os.path.getsize(deb), depends)


@case(labels=("gles",))
def gles_program_where_egl_gives_no_gl_calls(session):
    """Where EGL gives no GL call by name, as an EGL before 1.5 need not
    give the core ones, the GLES 2 program draws its scene all the same
    and ends with 27 on Escape."""
    egl = session.path("es_only_egl.so")
    os.symlink(session.built("tests/es_only_egl.so"), egl)
    display, _ = es_only_x11(session)
    env = dict(es_only_env(session, "x11"), LD_PRELOAD=egl, ES_ONLY_EGL_NO_GL_CALLS="1")
    viewer = session.start_viewer(display, arguments=["--windowed"], program=session.built("gles/kestravin"),
                                  extra_env=env)
    window = v.expect_windowed(display, viewer)
    v.wait_for_scene(display, viewer, window, "gles_without_gl_calls_by_name")
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)


@case(labels=("gles",))
def gles_program_with_refused_shaders(session):
    """Where the driver refuses the GL layer's fragment shader (Mesa reads a
    broken one in its place, MESA_SHADER_READ_PATH), the GLES 2 program
    shows "Can't Activate The GL Rendering Context." in an "ERROR" box
    with no viewer window, exit code 1 once answered, and the driver's
    log on standard error, rather than a black picture."""
    dumped, read = session.path("shaders-dumped"), session.path("shaders-read")
    os.makedirs(dumped)
    os.makedirs(read)
    display, _ = es_only_x11(session, window_manager=False)
    env = dict(es_only_env(session, "x11"), MESA_SHADER_DUMP_PATH=dumped)
    viewer = session.start_viewer(display, arguments=["--windowed"], program=session.built("gles/kestravin"),
                                  extra_env=env, name="dumping")
    viewer.wait_for_frames(0)
    viewer.stop()
    for name in os.listdir(dumped):
        with open(os.path.join(dumped, name)) as file:
            source = file.read()
        if name.startswith("FS_"):
            source = source.replace("void main() {", "void main() { undeclaredName;")
        with open(os.path.join(read, name), "w") as file:
            file.write(source)
    if not any(name.startswith("FS_") for name in os.listdir(read)):
        raise Failure("Mesa wrote no fragment shader: %s" % os.listdir(dumped))
    env = dict(es_only_env(session, "x11"), MESA_SHADER_READ_PATH=read)
    viewer = session.start_viewer(display, arguments=["--windowed"], program=session.built("gles/kestravin"),
                                  extra_env=env, traced=display, name="refused")
    startup.expect_creation_failure(session, display, viewer, "Can't Activate The GL Rendering Context.")
    said = [line for line in viewer.output().splitlines()
            if line.startswith("Cannot compile the GL layer's fragment shader: ")]
    if len(said) != 1 or "undeclaredName" not in said[0]:
        raise Failure("standard error said %r" % viewer.output()[-2000:])
