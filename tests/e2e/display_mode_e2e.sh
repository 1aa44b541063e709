#!/bin/sh
# A real display-mode switch: the viewer answered Yes on Xorg with the dummy
# video driver (xorg-dummy.conf), whose desktop runs at 1280x1024.
# Fullscreen must switch the display to 1024x768, and the desktop's mode
# must come back however the viewer ends, also when it is killed or crashes.
# No window manager: under load openbox was seen to leave a new window
# unmapped until its next event, and the mode does not depend on one.
# Usage: display_mode_e2e.sh VIEWER CLOSE_REQUEST CASE, from the repository
# root; needs root for Xorg (exit code 77, a skip, otherwise).
set -u

viewer=$1
close_request=$2
test_case=$3
test_name="display mode $test_case"
. "$(dirname "$0")/x_session.sh"

desktop_mode="1280x1024 1280x1024+0+0"
fullscreen_mode="1024x768 1024x768+0+0"

# The server's own display number, log and configuration, in the scratch
# folder; -configdir keeps the host's xorg.conf.d out (it must hold a file).
start_dummy_xorg() {
    [ "$(id -u)" -eq 0 ] || { echo "SKIP ($test_name): Xorg on the dummy driver needs root"; exit 77; }
    cp "$(dirname "$0")/xorg-dummy.conf" "$work/xorg.conf"
    mkdir "$work/xorg.conf.d"
    echo "# only xorg.conf" >"$work/xorg.conf.d/none.conf"
    Xorg -displayfd 3 -config "$work/xorg.conf" -configdir "$work/xorg.conf.d" -logfile "$work/xorg.log" \
        -noreset -nolisten tcp +extension RANDR -novtswitch -sharevts 3>"$work/display" 2>"$work/xorg.err" &
    server_pid=$!
    wait_until 20 test -s "$work/display" || fail "Xorg did not start: $(tail -n 5 "$work/xorg.err")"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
}

# The screen's size and its output's geometry, as xrandr reports them.
display_mode() {
    xrandr --current | awk '/^Screen 0:/ { sub(",", "", $10); screen = $8 "x" $10 }
        / connected/ { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) output = $i }
        END { print screen, output }'
}
mode_is() { [ "$(display_mode)" = "$1" ]; }

expect_mode() {
    wait_until "$2" mode_is "$1" || fail "display mode \"$(display_mode)\" $3, expected \"$1\""
}

# A window can take the focus only once it is mapped.
window_shown() { xwininfo -name "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }

# Sets found_window.
wait_for_shown_window() {
    wait_until 20 window_shown "$1" || fail "no window named \"$1\" shown"
    found_window=$(window_named "$1")
}

# SDL reports a focus change up to 200 ms late; a report between a key and
# the idle pass that acts on it would be the last message, and its wParam
# the exit code.
take_focus() {
    has_focus "$1" || timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1
    wait_until 10 has_focus "$1" || fail "window $1 did not take the focus"
    sleep 0.3
}

# press_in WINDOW KEY: KEY pressed once WINDOW has the focus.
press_in() {
    take_focus "$1"
    press "$2"
}

# Sets found_window once a viewer window other than $1 is shown.
wait_for_new_viewer_window() {
    wait_until 20 new_viewer_window_shown "$1" || fail "no new viewer window"
    found_window=$(window_named "Kestravin 1.4")
}
new_viewer_window_shown() { window_shown "Kestravin 1.4" && [ "$(window_named "Kestravin 1.4")" != "$1" ]; }

start_dummy_xorg
mode_is "$desktop_mode" || fail "the server started at \"$(display_mode)\""
# A desktop smaller than the fullscreen mode: putting it back shrinks the
# screen, which the output must be switched off for first.
if [ "$test_case" = sigkill_on_smaller_desktop ]; then
    desktop_mode="800x600 800x600+0+0"
    xrandr -s 800x600 && mode_is "$desktop_mode" || fail "cannot set the desktop to 800x600"
fi
ulimit -c 0  # the crash cases leave no core file in the working directory
start_viewer
wait_for_shown_window "Start FullScreen?"
press_in "$found_window" Return
wait_for_shown_window "Kestravin 1.4"
viewer_window=$found_window
expect_mode "$fullscreen_mode" 20 "while fullscreen"

case "$test_case" in
escape)
    press_in "$viewer_window" Escape
    expect_exit_code 27
    ;;
close_request)
    "$close_request" "$viewer_window" || fail "cannot send the close request"
    expect_exit_code 0
    ;;
f1_to_windowed)
    press_in "$viewer_window" F1
    wait_for_new_viewer_window "$viewer_window"
    expect_mode "$desktop_mode" 5 "in windowed mode"
    viewer_ended && fail "the viewer ended"
    press_in "$found_window" Escape
    expect_exit_code 27
    ;;
sigterm) kill -TERM "$viewer_pid" && expect_exit_code 0 ;;
sigint) kill -INT "$viewer_pid" && expect_exit_code 0 ;;
sigsegv) kill -SEGV "$viewer_pid" && expect_exit_code 139 ;;
sigabrt) kill -ABRT "$viewer_pid" && expect_exit_code 134 ;;
sigkill | sigkill_on_smaller_desktop) kill -KILL "$viewer_pid" && expect_exit_code 137 ;;
*) fail "unknown case" ;;
esac
expect_mode "$desktop_mode" 10 "after the viewer ended"
echo "ok ($test_name)"
