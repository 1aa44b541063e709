"""These cases run the SDL platform's own GoogleTest binary
(sdl_platform_tests) on an X server of its own: without a window manager the
keyboard, focus, box and display-mode cases, under openbox the cases that need
one, and the display-mode cases again on Xorg's dummy driver with a screen that
offers 1024x600 but not 1024x768."""

from .registry import case
from .session import Failure


def run_platform_tests(session, display, gtest_filter):
    tests = session.start("sdl_platform_tests", [session.built("tests/e2e/sdl_platform_tests"),
                                                 "--gtest_filter=" + gtest_filter], env=display.env)
    # Before CTest's own limit, so that a hang shows where it is.
    exit = tests.wait_for_exit(100)
    if exit.code != 0:
        raise Failure("sdl_platform_tests: %r\n%s" % (exit, tests.output()))
    return tests.output().strip().splitlines()[-1]


@case(labels=("threads",))
def sdl_platform_bare(session):
    """Runs the platform cases that need no window manager."""
    return run_platform_tests(session, session.start_xvfb("1024x768"), "-*UnderWindowManager*")


@case(labels=("threads",))
def sdl_platform_window_manager(session):
    """Runs the platform cases that need a window manager (openbox)."""
    display = session.start_xvfb("1024x768")
    session.start_openbox(display)
    return run_platform_tests(session, display, "*UnderWindowManager*")


@case(labels=("threads",), needs_root=True)
def sdl_platform_display_modes(session):
    """Display modes are taken at their exact size only: a screen with
    1024x600 and 800x600 refuses 1024x768 (Xorg's dummy driver; needs
    root)."""
    display = session.start_xorg_dummy(modes=("1024x600", "800x600"))
    return run_platform_tests(session, display, "SdlDisplayModeTest.*")
