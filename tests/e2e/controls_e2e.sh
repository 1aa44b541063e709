#!/bin/sh
# The keyboard controls of the real viewer on its own X server (Xvfb), driven
# with xdotool: holding Left turns the view, O puts it back, L switches
# lighting on and off again. The window is read back with ImageMagick.
# Usage: controls_e2e.sh VIEWER, from the repository root.
set -u

viewer=$1
test_name=controls
. "$(dirname "$0")/x_session.sh"

snap() { import -window "$window" "$work/$1.png"; }

# Percentage of pixels that differ by more than a tenth of full scale.
changed() {
    pixels=$(compare -metric AE -fuzz 10% "$work/$1.png" "$work/$2.png" null: 2>&1 || true)
    echo "$pixels" | awk '{ printf "%d", 100 * $1 / (1024 * 768) }'
}

# Mean brightness of the front left pillar at the starting camera, 0 to 1000.
pillar() {
    convert "$work/$1.png" -crop 60x200+260+400 -colorspace Gray -format "%[fx:int(1000 * mean)]" info:
}

# The sky in the top left corner: dark blue once the frames after the first
# (black) one are shown.
drawing() {
    snap start
    [ "$(convert "$work/start.png" -crop 1x1+8+8 -format "%[fx:int(255 * b) > 100 && int(255 * r) < 80]" info:)" = 1 ]
}

shows_turn() { snap now && [ "$(changed start now)" -ge 10 ]; }
shows_start() { snap now && [ "$(changed start now)" -le 2 ]; }
shows_lit() { snap now && [ $(($(pillar now) * 10)) -ge $((unlitPillar * 14)) ]; }
shows_unlit() { snap now && [ $(($(pillar now) * 10)) -le $((unlitPillar * 11)) ]; }

# hold_until KEY CHECK: holds KEY down until CHECK succeeds, at most 10
# seconds; then leaves the viewer time to see it up before the next press.
hold_until() {
    xdotool keydown "$1"
    wait_until 10 "$2"
    held=$?
    xdotool keyup "$1"
    sleep 0.5
    return $held
}

start_x_server 1280x1024
start_viewer
answer "Start FullScreen?" Escape  # No: windowed
wait_for_window "Kestravin 1.4"
window=$foundWindow
focus_window "$window" || fail "cannot focus the viewer"

wait_until 20 drawing || fail "the viewer draws no scene"
sleep 0.5
shows_start || fail "the picture changes by $(changed start now)% with no key held"

hold_until Left shows_turn || fail "holding Left changed only $(changed start now)% of the picture"
turn=$(changed start now)
hold_until o shows_start || fail "with O held the picture still differs by $(changed start now)% from the start"
shows_start || fail "after O the picture differs by $(changed start now)% from the start"

unlitPillar=$(pillar now)
hold_until l shows_lit || fail "L: the pillar's brightness went from $unlitPillar to $(pillar now) only"
shows_lit || fail "lighting went off again when L was released"
litPillar=$(pillar now)
hold_until l shows_unlit || fail "second L: the pillar's brightness is still $(pillar now), from $unlitPillar"

echo "ok ($test_name): Left turned $turn% of the picture, O brought it back," \
    "L: pillar brightness $unlitPillar -> $litPillar -> $(pillar now)"
