#!/bin/sh
# The real viewer on its own X server (Xvfb), driven with xdotool the way a
# user drives it. Usage: viewer_e2e.sh VIEWER CASE [PICTURES], from the
# repository root; the screenshots case keeps its pictures in the folder
# PICTURES. Every wait is bounded, and the X server, the window manager and
# the viewer are ended on exit.
set -u

viewer=$1
test_case=$2
test_name=$test_case
images=$PWD/img
suppressions=$(cd "$(dirname "$0")/../sanitizer" && pwd)/lsan_viewer.supp
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/scene_probes.sh"
shots=${3:-$work}
mkdir -p "$shots"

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

# start_windowed_viewer SIZE [NAME=VALUE...]: a windowed viewer under a
# window manager, on a screen of SIZE; the other arguments go to start_viewer.
start_windowed_viewer() {
    start_x_server "$1"
    shift
    start_window_manager
    start_viewer "$@"
    answer "Start FullScreen?" Escape
    expect_windowed_viewer
}

# Screenshots of the viewer's client area, and what they show.
snap() { import -window "$viewerWindow" "$shots/$1.png"; }
shows_scene() { snap "$1" && shows_textured_scene "$shots/$1.png"; }
shows_undistorted() { snap "$1" && shows_undistorted_scene "$shots/$1.png"; }

# wait_for_scene NAME: the textured scene, in the dark blue of the frames
# after the first, in the screenshot NAME.
wait_for_scene() {
    wait_until 20 shows_scene "$1" || fail "no textured scene in $1: $(shows_textured_scene "$shots/$1.png")"
}

# run_with_images FILE...: the viewer runs in a folder of its own, whose
# img/ holds only these files of the repository's img/.
run_with_images() {
    mkdir -p "$work/run/img"
    for file in "$@"; do cp "$images/$file" "$work/run/img/" || fail "cannot copy $file"; done
    cd "$work/run" || fail "no scratch folder"
}

# The viewer and its message boxes talk to the display through xtrace, which
# logs their requests; that is where the texts of the boxes can be read.
start_traced_viewer() {
    command -v xtrace >/dev/null || fail "xtrace is not installed (Debian package xtrace)"
    trace_display=$((${DISPLAY#:} + 500))
    setsid xtrace -n -d "$DISPLAY" -D ":$trace_display" -o "$work/x.trace" -- "$viewer" >"$log" 2>&1 &
    viewer_pid=$!
    session_leader=$viewer_pid
}

end_trace() { rm -f "/tmp/.X11-unix/X$trace_display"; }

# The lines of text drawn so far: SDL's boxes draw one character a request,
# gathered here by connection, drawable and baseline, in the order of x.
texts_drawn() {
    awk '/PolyText8/ {
        match($0, /drawable=0x[0-9a-f]+/); d = substr($0, 1, 3) substr($0, RSTART + 9, RLENGTH - 9)
        match($0, / y=-?[0-9]+/); y = substr($0, RSTART + 3, RLENGTH - 3)
        match($0, / x=-?[0-9]+/); x = substr($0, RSTART + 3, RLENGTH - 3) + 0
        match($0, /s=\047.*\047}/); s = substr($0, RSTART + 3, RLENGTH - 5)
        line = d " " y
        if (!(line in seen)) { seen[line] = 1; order[++lines] = line }
        text[line, x] = s
        if (x > last[line]) last[line] = x
    }
    END {
        for (i = 1; i <= lines; i++) {
            t = ""
            for (x = 0; x <= last[order[i]]; x++) if ((order[i], x) in text) t = t text[order[i], x]
            print t
        }
    }' "$work/x.trace"
}
shows_text() { texts_drawn | grep -qxF "$1"; }

expect_box_text() {
    wait_until 10 shows_text "$1" || fail "\"$1\" is not among the texts drawn: $(texts_drawn | tr '\n' '|')"
}

owner_of() { xprop -id "$1" WM_TRANSIENT_FOR | awk '/window id/ { print $NF }'; }

has_client_size() { [ "$(client_size "$1")" = "$2" ]; }

resize_to() {
    xdotool windowsize "$viewerWindow" "${1%x*}" "${1#*x}"
    wait_until 10 has_client_size "$viewerWindow" "$1" ||
        fail "client area $(client_size "$viewerWindow") after resizing to $1"
}

# A double click on the title bar maximises or restores, as openbox binds it.
double_click_title_bar() {
    set -- $(geometry "$viewerWindow" | tr 'x+' '  ') "$(frame_extents "$viewerWindow" | cut -d, -f3)"
    xdotool mousemove $(($3 + $1 / 2)) $(($4 - $5 / 2)) click --repeat 2 --delay 80 1
}
is_maximised() { xprop -id "$viewerWindow" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
is_iconic() { xprop -id "$viewerWindow" WM_STATE | grep -q Iconic; }

minimise() {
    xdotool windowminimize "$viewerWindow"
    wait_until 10 is_iconic || fail "the viewer window was not minimised"
}

restore() {
    xdotool windowactivate "$viewerWindow" 2>/dev/null
    wait_until 10 has_focus "$viewerWindow" || fail "the viewer window was not restored"
}

# Mesa's heads-up display, kept invisible, writes a line for each tenth of a
# second in which a frame was presented; no line means no frame.
hud_environment() { echo "GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0.1 GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_DUMP_DIR=$work"; }
frames_reported() { cat "$work/fps" 2>/dev/null | wc -l; }
reports_frames_after() { [ "$(frames_reported)" -gt "$1" ]; }

# Processor time the viewer's main thread has used, in clock ticks.
main_thread_ticks() { awk '{ print $14 + $15 }' "/proc/$viewer_pid/task/$viewer_pid/stat"; }

resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$viewer_pid/status"; }

# Ends with its own message and a code that is not a signal's.
expect_end_with_message() {
    wait_until 10 viewer_ended || fail "the viewer did not end without its X server"
    wait "$viewer_pid"
    code=$?
    [ "$code" -gt 0 ] && [ "$code" -lt 128 ] || fail "exit code $code"
    [ -s "$log" ] || fail "nothing on standard error"
    server_pid=""
    echo "exit code $code: $(tail -n 1 "$log")"
}

shows_only_ground_picture() { snap "$1" && shows_ground_picture_only "$shots/$1.png"; }
shows_plain_ground() { snap "$1" && shows_all_pictures_but_ground "$shots/$1.png"; }

frame_of() { xwininfo -id "$1" -tree | awk '/Parent window id:/ { print $4 }'; }

# times_start PROBE FACTOR: the brightness of PROBE in the starting view, times FACTOR.
times_start() { awk -v b="$(brightness "$shots/start.png" "$1")" -v f="$2" 'BEGIN { print b * f }'; }
shows_lit_pillar() { snap "$1" && at_least "$(brightness "$shots/$1.png" pillar)" "$(times_start pillar 1.4)"; }

# Lit with the default material, every surface shows 0.84 of its picture;
# unlit, the pillars show 0.5 of theirs and the gable all of it.
shows_lighting() {
    snap "$1" && is_sky_blue "$(sky "$shots/$1.png")" &&
        at_least "$(brightness "$shots/$1.png" pillar)" "$(times_start pillar 1.5)" &&
        at_most "$(brightness "$shots/$1.png" pillar)" "$(times_start pillar 1.85)" &&
        at_least "$(brightness "$shots/$1.png" gable)" "$(times_start gable 0.76)" &&
        at_most "$(brightness "$shots/$1.png" gable)" "$(times_start gable 0.92)"
}

shows_blending() {
    snap "$1" && is_sky_blue "$(sky "$shots/$1.png")" &&
        near_colour "$(near_ground "$shots/$1.png")" "$(blended_over_sky "$(near_ground "$shots/start.png")" "$(sky "$shots/start.png")")" 4 &&
        at_least "$(brightness "$shots/$1.png" gable)" "$(times_start gable 1.2)"
}

# As in the starting view, where the fans do not reach.
shows_start() {
    snap "$1" && near_colour "$(near_ground "$shots/$1.png")" "$(near_ground "$shots/start.png")" 3 &&
        near_colour "$(pillar "$shots/$1.png")" "$(pillar "$shots/start.png")" 3 &&
        near_colour "$(far_ground "$shots/$1.png")" "$(far_ground "$shots/start.png")" 3
}

# fog_seen NAME: the fog factors of the near and the far ground.
fog_seen() {
    echo "$(fog_factor "$(near_ground "$shots/start.png")" "$(near_ground "$shots/$1.png")")" \
        "$(fog_factor "$(far_ground "$shots/start.png")" "$(far_ground "$shots/$1.png")")"
}
fog_expected() { echo "$(expected_fog_factor "$1" 0.95) $(expected_fog_factor "$1" 0.72)"; }

shows_fog() {
    snap "$2" && echo "$(fog_seen "$2") $(fog_expected "$1")" |
        awk 'function off(a, b) { return a - b > 0.02 || b - a > 0.02 } { exit off($1, $3) || off($2, $4) }'
}

expect_fog() {
    wait_until 10 shows_fog "$1" "$2" ||
        fail "$2: fog factors near and far $(fog_seen "$2"), expected $(fog_expected "$1") for $1 fog"
}

# Each switch from the starting view and back again, a screenshot each.
shots_of_lighting_and_blending() {
    press l
    wait_until 10 shows_lighting lit || fail "lit: pillar $(brightness "$shots/lit.png" pillar)," \
        "gable $(brightness "$shots/lit.png" gable); unlit $(times_start pillar 1), $(times_start gable 1)"
    press l
    wait_until 10 shows_start unlit_again || fail "L pressed again: $(describe "$shots/unlit_again.png")"
    press b
    wait_until 10 shows_blending blended || fail "blended: $(describe "$shots/blended.png")"
    press b
    wait_until 10 shows_start unblended || fail "B pressed again: $(describe "$shots/unblended.png")"
}

# G goes through the positions 1 (exponential squared), 2 (linear), 3 (fog
# switched off and on, the mode kept), 4, 1, ...
shots_of_fog() {
    press g
    expect_fog exp2 fog_exp2
    press g
    expect_fog linear fog_linear
    press g
    sleep 0.5
    expect_fog linear fog_position_3
    # A context set up at position 3 keeps GL's initial mode, exponential,
    # with fog off; the press to position 4 switches it on in that mode.
    press F1
    answer "Orvane GL" Return
    expect_windowed_viewer
    wait_until 20 shows_start new_window || fail "new window: $(describe "$shots/new_window.png")"
    press g
    expect_fog exp fog_exp
    press f
    wait_until 10 shows_start fog_off || fail "F: $(describe "$shots/fog_off.png")"
}

# Mesa's driver stays loaded to the end: unloaded, it would take the names of
# its code with it, and what it keeps for the process's life would be
# reported as leaks from nowhere. Loaded that way ASan's runtime is not the
# first library, which it accepts when told.
sanitizer_environment() {
    set -- /usr/lib/*/dri/swrast_dri.so
    echo "LD_PRELOAD=$1" \
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0:quarantine_size_mb=4" \
        "LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0" \
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
}

hold_keys() {
    seconds=$1
    shift
    xdotool keydown "$@"
    sleep "$seconds"
    xdotool keyup "$@"
}

soak_round() {
    hold_keys 1 Left a Up
    hold_keys 1 Right z Down
    press o
    press l
    press b
    press g
    for pair in 1 2; do
        press F1
        expect_fullscreen_viewer
        press F1
        expect_windowed_viewer
    done
    resize_to 800x600
    resize_to 1024x400
    minimise
    sleep 0.5
    restore
    resize_to 1024x768
}

# Held keys, F1 switches, resizes and minimising for about a minute, under
# AddressSanitizer with leak detection: no report, exit code 27 (a leak would
# change it), and at the end at most 8 MiB more memory in use than after the
# first round; a window's buffers or a texture set kept on every F1 switch
# would be far more. The first frame is no measure for that: the first use
# of lighting, blending and fog has Mesa compile and keep code for them (some
# 10 MiB). Freed memory waits in ASan's quarantine before it is used again,
# which is held to 4 MiB so that it does not hide the figures.
soak_session() {
    start_windowed_viewer 1024x768 $(sanitizer_environment)
    wait_for_scene start
    first_frame_kib=$(resident_kib)
    started=$(date +%s)
    soak_round
    first_round_kib=$(resident_kib)
    rounds=1
    while [ $(($(date +%s) - started)) -lt "${SOAK_SECONDS:-60}" ]; do
        soak_round
        rounds=$((rounds + 1))
    done
    # Every round ends on the view reset, in a new window and context.
    wait_for_scene end
    end_kib=$(resident_kib)
    session=$(($(date +%s) - started))
    press Escape
    expect_exit_code 27
    grep -q Sanitizer "$log" && fail "a sanitizer report"
    [ $((end_kib - first_round_kib)) -le 8192 ] ||
        fail "resident memory grew from $first_round_kib KiB after the first round to $end_kib KiB"
    echo "soak: $rounds rounds in $session s, $((rounds * 4)) F1 switches; resident memory" \
        "$first_frame_kib KiB at the first frame, $first_round_kib KiB after the first round, $end_kib KiB at the end"
}

case "$test_case" in
windowed)
    start_windowed_viewer 1280x1024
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
    start_windowed_viewer 1024x768
    press F1
    expect_fullscreen_viewer
    press F1
    expect_windowed_viewer
    press Escape
    expect_exit_code 27
    ;;
close_by_window_manager)
    start_windowed_viewer 1280x1024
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
    start_windowed_viewer 1280x1024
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
f1_twenty_switches)
    # On a 1024x768 screen F1 goes back and forth between fullscreen and a window.
    start_windowed_viewer 1024x768
    wait_for_scene start
    unlit=$(brightness "$shots/start.png" pillar)
    press l
    wait_until 10 shows_lit_pillar lit || fail "L did not light the pillars: $(brightness "$shots/lit.png" pillar)"
    frame=$(frame_of "$viewerWindow")
    switch=1
    while [ "$switch" -le 20 ]; do
        press F1
        if [ $((switch % 2)) -eq 1 ]; then expect_fullscreen_viewer; else expect_windowed_viewer; fi
        # The window manager frames every new window anew.
        [ "$(frame_of "$viewerWindow")" != "$frame" ] || fail "switch $switch kept the window"
        frame=$(frame_of "$viewerWindow")
        wait_for_scene "switch_$switch"
        switch=$((switch + 1))
    done
    # Lighting was left on, but each new context starts unlit.
    at_most "$(brightness "$shots/switch_1.png" pillar)" "$(awk -v u="$unlit" 'BEGIN { print u * 1.1 }')" ||
        fail "after the first switch the pillars are still lit: $(brightness "$shots/switch_1.png" pillar), unlit $unlit"
    press Escape
    expect_exit_code 27
    ;;
resize_and_maximise)
    start_windowed_viewer 1280x1024
    wait_for_scene start
    shows_undistorted_scene "$shots/start.png" >/dev/null || fail "$(shows_undistorted_scene "$shots/start.png")"
    for size in 640x480 1024x400; do
        resize_to "$size"
        wait_until 10 shows_undistorted "$size" || fail "$(shows_undistorted_scene "$shots/$size.png")"
    done
    double_click_title_bar
    wait_until 10 is_maximised || fail "a double click on the title bar did not maximise the viewer"
    wait_until 10 shows_undistorted maximised || fail "maximised: $(shows_undistorted_scene "$shots/maximised.png")"
    double_click_title_bar
    wait_until 10 has_client_size "$viewerWindow" 1024x400 || fail "not restored from maximised"
    # An X window is at least one pixel high, as low as a client area goes.
    resize_to 1024x1
    sleep 1
    viewer_ended && fail "the viewer ended at a client height of 1"
    resize_to 800x600
    wait_until 10 shows_undistorted 800x600 || fail "after height 1: $(shows_undistorted_scene "$shots/800x600.png")"
    press Escape
    expect_exit_code 27
    ;;
minimise_stops_drawing)
    start_windowed_viewer 1280x1024 $(hud_environment)
    wait_for_scene start
    wait_until 10 reports_frames_after 0 || fail "Mesa's heads-up display reports no frames"
    minimise
    sleep 0.5
    frames=$(frames_reported)
    ticks=$(main_thread_ticks)
    # Typed while minimised, it reaches the window but not the loop's check.
    xdotool key --window "$viewerWindow" Escape
    sleep 2
    [ "$(frames_reported)" -eq "$frames" ] ||
        fail "$(($(frames_reported) - frames)) tenths of a second with frames presented while minimised"
    spun=$(($(main_thread_ticks) - ticks))
    # The loop does not wait for events: it keeps a processor busy (a tick is
    # a hundredth of a second; a loop blocked in a wait would use next to none).
    [ "$spun" -ge 50 ] || fail "the loop used $spun ticks in two seconds while minimised"
    viewer_ended && fail "Escape while minimised ended the viewer"
    restore
    wait_until 10 reports_frames_after "$frames" || fail "no frames after restoring"
    wait_for_scene restored
    press Escape
    expect_exit_code 27
    ;;
images_missing)
    start_x_server 1024x768
    mkdir "$work/run" && cd "$work/run" || fail "no scratch folder"
    start_traced_viewer
    answer "Start FullScreen?" Escape
    wait_for_window "ERROR"
    expect_box_text "Initialization Failed."
    has_window "Kestravin 1.4" && fail "the viewer window is still there behind the box"
    answer "ERROR" Return
    expect_exit_code 1
    end_trace
    ;;
one_image_present)
    run_with_images img.bmp
    start_windowed_viewer 1280x1024
    # Only the ground has its picture; the rest is drawn in plain colours.
    wait_until 20 shows_only_ground_picture only_ground || fail "$(shows_only_ground_picture only_ground)"
    has_window "Error" && fail "a message box for the missing files"
    press Escape
    expect_exit_code 27
    ;;
corrupt_image)
    run_with_images img.bmp img2.bmp img6.bmp img4.bmp mir.bmp pir.bmp
    head -c 100000 "$images/img.bmp" >img/img.bmp
    start_x_server 1280x1024
    start_window_manager
    start_traced_viewer
    answer "Start FullScreen?" Escape
    wait_for_window "Error"
    box=$foundWindow
    expect_box_text "Image file conversion error."
    [ $(($(owner_of "$box"))) -eq $(($(window_named "Kestravin 1.4"))) ] ||
        fail "the box belongs to $(owner_of "$box"), not to the viewer window"
    answer "Error" Return
    expect_windowed_viewer
    # The ground, whose picture failed, in its plain colour; the rest as always.
    wait_until 20 shows_plain_ground plain_ground || fail "$(shows_plain_ground plain_ground)"
    press Escape
    expect_exit_code 27
    end_trace
    ;;
screenshots)
    start_windowed_viewer 1280x1024
    wait_for_scene start
    shots_of_lighting_and_blending
    shots_of_fog
    ;;
x_server_gone_while_drawing | x_server_gone_while_minimised)
    start_windowed_viewer 1280x1024
    wait_for_scene start
    if [ "$test_case" = x_server_gone_while_minimised ]; then minimise; fi
    kill "$server_pid"
    expect_end_with_message
    ;;
soak)
    soak_session
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok ($test_case)"
