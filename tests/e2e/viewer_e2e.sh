#!/bin/sh
# The real viewer on its own X server (Xvfb), driven with xdotool the way a
# user drives it. Usage: viewer_e2e.sh VIEWER CASE, from the repository root.
# Every wait is bounded, and the X server, the window manager and the viewer
# are ended on exit.
set -u

viewer=$1
test_case=$2
test_name=$test_case
viewer_pid=""
. "$(dirname "$0")/x_session.sh"

start_viewer() {
    setsid "$viewer" >"$log" 2>&1 &
    viewer_pid=$!
    session_leader=$viewer_pid
}

viewer_ended() {
    case "$(ps -o stat= -p "$viewer_pid")" in
    "" | Z*) return 0 ;;
    *) return 1 ;;
    esac
}

expect_exit_code() {
    wait_until 20 viewer_ended || fail "the viewer did not end"
    wait "$viewer_pid"
    code=$?
    [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
}

window_named() { xwininfo -name "$1" 2>/dev/null | awk '/Window id:/ { print $4 }'; }
has_window() { [ -n "$(window_named "$1")" ]; }

window_or_end() { has_window "$1" || viewer_ended; }

# Sets foundWindow.
wait_for_window() {
    wait_until 20 window_or_end "$1" && has_window "$1" || fail "no window named \"$1\""
    foundWindow=$(window_named "$1")
}

# Held for a moment: a key that goes down and up between two idle passes
# does nothing in the viewer.
press() {
    xdotool keydown "$1"
    sleep 0.2
    xdotool keyup "$1"
}

answer() {
    wait_for_window "$1"
    timeout 10 xdotool windowfocus --sync "$foundWindow" || fail "cannot focus \"$1\""
    press "$2"
}

has_focus() { [ "$(xdotool getwindowfocus)" -eq $(($1)) ]; }

# Sets viewerWindow once the viewer's window has the keyboard focus.
wait_for_viewer() {
    wait_for_window "Kestravin 1.4"
    viewerWindow=$foundWindow
    wait_until 10 has_focus "$viewerWindow" || fail "the viewer window did not take the focus"
}

geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}
client_size() { geometry "$1" | cut -d+ -f1; }
is_fullscreen() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
# Left, right, top and bottom frame widths the window manager draws outside.
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p'; }
has_title_bar() { [ "$(frame_extents "$1" | cut -d, -f3)" -gt 0 ]; }

viewer_window_is_windowed() {
    window=$(window_named "Kestravin 1.4")
    [ -n "$window" ] && ! is_fullscreen "$window" && has_title_bar "$window"
}

viewer_window_is_fullscreen() {
    window=$(window_named "Kestravin 1.4")
    [ -n "$window" ] && is_fullscreen "$window" && [ "$(geometry "$window")" = "1024x768+0+0" ]
}

expect_windowed_viewer() {
    wait_until 20 viewer_window_is_windowed || fail "no framed, windowed viewer window"
    wait_for_viewer
    [ "$(client_size "$viewerWindow")" = "1024x768" ] ||
        fail "client area $(client_size "$viewerWindow"), expected 1024x768"
}

expect_fullscreen_viewer() {
    wait_until 20 viewer_window_is_fullscreen || fail "no viewer window covering the 1024x768 screen"
    wait_for_viewer
    [ "$(frame_extents "$viewerWindow")" = "0, 0, 0, 0" ] || fail "frame $(frame_extents "$viewerWindow")"
}

# A windowed viewer under a window manager, on a screen larger than it.
start_windowed_viewer() {
    start_x_server 1280x1024
    start_window_manager
    start_viewer
    answer "Start FullScreen?" Escape
    expect_windowed_viewer
}

case "$test_case" in
windowed)
    start_windowed_viewer
    xprop -id "$viewerWindow" WM_CLASS | grep -q '= "OpenGL", "OpenGL"$' ||
        fail "$(xprop -id "$viewerWindow" WM_CLASS)"
    press Escape
    expect_exit_code 27
    ;;
fullscreen)
    start_x_server 1024x768
    start_window_manager
    start_viewer
    answer "Start FullScreen?" Return
    expect_fullscreen_viewer
    press Escape
    expect_exit_code 27
    ;;
fullscreen_refused_go_windowed)
    start_x_server 800x600
    start_window_manager
    start_viewer
    answer "Start FullScreen?" Return
    answer "Orvane GL" Return
    expect_windowed_viewer
    press Escape
    expect_exit_code 27
    ;;
fullscreen_refused_close)
    start_x_server 800x600
    start_viewer
    answer "Start FullScreen?" Return
    answer "Orvane GL" Escape
    answer "ERROR" Return
    expect_exit_code 1
    has_window "Kestravin 1.4" && fail "a viewer window was made"
    ;;
f1_switches_mode)
    start_x_server 1024x768
    start_window_manager
    start_viewer
    answer "Start FullScreen?" Escape
    expect_windowed_viewer
    press F1
    expect_fullscreen_viewer
    press F1
    expect_windowed_viewer
    press Escape
    expect_exit_code 27
    ;;
close_by_window_manager)
    start_windowed_viewer
    xdotool key alt+F4
    expect_exit_code 0
    ;;
close_by_alt_f4_without_window_manager)
    start_x_server 1024x768
    start_viewer
    answer "Start FullScreen?" Escape
    wait_for_viewer
    xdotool key alt+F4
    expect_exit_code 0
    ;;
close_by_sigterm | close_by_sigint)
    start_windowed_viewer
    if [ "$test_case" = close_by_sigterm ]; then kill -TERM "$viewer_pid"; else kill -INT "$viewer_pid"; fi
    expect_exit_code 0
    ;;
no_display)
    unset DISPLAY WAYLAND_DISPLAY
    start_viewer
    expect_exit_code 1
    grep -qx "Start FullScreen?: Would You Like To Run In Fullscreen Mode?" "$log" ||
        fail "the start-up question did not reach standard error"
    grep -qx "ERROR: Failed To Register The Window Class." "$log" ||
        fail "the registration failure did not reach standard error"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok ($test_case)"
