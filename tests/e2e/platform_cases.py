"""The SDL platform's own GoogleTest binary (sdl_platform_tests) on an X
server of its own: without a window manager the keyboard, focus and
display-mode cases, under openbox the cases that need one."""

from .session import Failure


def run_platform_tests(session, gtest_filter, window_manager):
    display = session.start_xvfb("1024x768")
    if window_manager:
        session.start_openbox(display)
    tests = session.start("sdl_platform_tests", [session.built("tests/e2e/sdl_platform_tests"),
                                                 "--gtest_filter=" + gtest_filter], env=display.env)
    exit = tests.wait_for_exit(120)
    if exit.code != 0:
        raise Failure("sdl_platform_tests: %r\n%s" % (exit, tests.output()))
    return tests.output().strip().splitlines()[-1]


def sdl_platform_bare(session):
    """The platform cases that run without a window manager."""
    return run_platform_tests(session, "-*UnderWindowManager*", False)


def sdl_platform_window_manager(session):
    """The platform cases that need a window manager (openbox)."""
    return run_platform_tests(session, "*UnderWindowManager*", True)


CASES = [sdl_platform_bare, sdl_platform_window_manager]
