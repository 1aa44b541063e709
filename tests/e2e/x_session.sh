# Sourced by the tests that run a program on an X server of their own: a
# scratch folder, Xvfb, openbox, bounded waits, and cleanup on exit. The
# sourcing script sets test_name first, and viewer to the viewer's path if it
# runs one; it sets session_leader to the process id of a session to end with
# everything in it (SDL shows message boxes from a child process) and writes
# the program's output to $log.
work=$(mktemp -d)
log="$work/program.log"
viewer_pid=""
server_pid=""
wm_pid=""
session_leader=""

cleanup() {
    if [ -n "$session_leader" ]; then kill -KILL -- "-$session_leader" 2>/dev/null; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; fi
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; fi
    wait
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' HUP INT PIPE TERM

fail() {
    echo "FAIL ($test_name): $*" >&2
    if [ -s "$log" ]; then sed 's/^/  | /' "$log" >&2; fi
    exit 1
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; the bound
# is in time, since a check that takes a screenshot is slow.
wait_until() {
    wait_deadline=$(($(date +%s) + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$wait_deadline" ] || return 1
        sleep 0.1
    done
}

# The viewer reconnects to the display on every F1 switch; a server that resets
# when its last client leaves would drop that connection, hence -noreset.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    server_pid=$!
    wait_until 10 test -s "$work/display" || fail "Xvfb did not start"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
}

# SDL names its windows in UTF-8, which xdotool search does not read.
window_named() { xwininfo -name "$1" 2>/dev/null | awk '/Window id:/ { print $4 }'; }
has_window() { [ -n "$(window_named "$1")" ]; }
has_focus() { [ "$(xdotool getwindowfocus)" -eq $(($1)) ]; }

# start_viewer [NAME=VALUE...]: with these added to its environment.
start_viewer() {
    setsid env "$@" "$viewer" >"$log" 2>&1 &
    viewer_pid=$!
    session_leader=$viewer_pid
}

# The viewer under test is $viewer_pid.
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

# A window manager can leave a map request waiting until some other event
# reaches it; a request for the desktop it is on anyway wakes it.
is_viewable() {
    xwininfo -id "$1" | grep -q "Map State: IsViewable" && return 0
    xdotool set_desktop 0
    return 1
}

# focus_window ID: gives the window the keyboard focus once it is on screen;
# a window found by its name may not be mapped yet, and focusing it then fails.
focus_window() {
    wait_until 10 is_viewable "$1" && wait_until 10 timeout 5 xdotool windowfocus --sync "$1"
}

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

# answer TITLE KEY: KEY in the window named TITLE, once it has the focus.
answer() {
    wait_for_window "$1"
    focus_window "$foundWindow" || fail "cannot focus \"$1\""
    press "$2"
}

# openbox sets its check window before it handles map requests; it is ready
# once it has given that window the focus.
window_manager_ready() {
    check_window=$(xprop -root _NET_SUPPORTING_WM_CHECK | awk '/window id/ { print $NF }')
    [ -n "$check_window" ] && [ "$(xdotool getwindowfocus)" -eq $((check_window)) ]
}

start_window_manager() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until 10 window_manager_ready || fail "openbox did not start"
}
