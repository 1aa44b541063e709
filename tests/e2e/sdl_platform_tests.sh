#!/bin/sh
# Runs the SDL platform tests on an X server of their own:
# sdl_platform_tests.sh TESTS [window-manager]. Without a window manager the
# keyboard, focus and display-mode cases run, under openbox the cases that
# need one.
set -u
test_name="sdl platform ${2:-}"
. "$(dirname "$0")/x_session.sh"

start_x_server 1024x768
if [ "${2:-}" = window-manager ]; then
    start_window_manager
    filter="*UnderWindowManager*"
else
    filter="-*UnderWindowManager*"
fi
timeout 120 "$1" --gtest_filter="$filter"
