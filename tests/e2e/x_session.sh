# Sourced by the tests that run a program on an X server of their own: a
# scratch folder, Xvfb, openbox, bounded waits, and cleanup on exit. The
# sourcing script sets test_name first; it sets session_leader to the process
# id of a session to end with everything in it (SDL shows message boxes from
# a child process) and writes the program's output to $log.
work=$(mktemp -d)
log="$work/program.log"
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

window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }

start_window_manager() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until 10 window_manager_ready || fail "openbox did not start"
}
