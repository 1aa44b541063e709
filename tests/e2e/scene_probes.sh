# Sourced by the end-to-end tests: pixel probes of the viewer's picture from
# the starting camera, read from screenshots with ImageMagick. A place in the
# picture is given as U, its offset from the centre column in picture
# heights, and V, its row as a fraction of the height from the top; with a
# vertical field of view of 45 degrees every part of the scene keeps its U
# and V whatever the window's width, as long as the projection follows it.

# Pixels per unit of x / z at depth z, in picture heights: half the height
# over tan(22.5 degrees).
focal=1.2071

# region_mean IMAGE U0 U1 V0 V1: the mean colour of that region as "r g b",
# 0 to 255.
region_mean() {
    size=$(identify -format "%w %h" "$1")
    crop=$(echo "$size" | awk -v u0="$2" -v u1="$3" -v v0="$4" -v v1="$5" '{
        x0 = int($1 / 2 + u0 * $2); x1 = int($1 / 2 + u1 * $2); y0 = int(v0 * $2); y1 = int(v1 * $2)
        printf "%dx%d+%d+%d", x1 - x0 + 1, y1 - y0 + 1, x0, y0 }')
    convert "$1" -crop "$crop" +repage -format "%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]" info: |
        awk '{ printf "%.1f %.1f %.1f\n", $1, $2, $3 }'
}

# colour_is "r g b" CONDITION: CONDITION is an awk expression over r, g, b.
colour_is() { echo "$1" | awk '{ r = $1; g = $2; b = $3; exit !('"$2"') }'; }

# The regions the probes look at, from the scene's geometry seen from (0, 0, 4).
sky() { region_mean "$1" -0.6 -0.4 0.02 0.08; }
# The ground left of the pavilion, near the bottom (depth 2.7) and far (5.5).
near_ground() { region_mean "$1" -0.6 -0.4 0.94 0.96; }
far_ground() { region_mean "$1" -0.6 -0.4 0.71 0.73; }
# The front gable below the fans, the pyramid above them, the front face of
# the left front pillar.
gable() { region_mean "$1" -0.03 0.03 0.66 0.70; }
pyramid() { region_mean "$1" -0.02 0.02 0.28 0.33; }
pillar() { region_mean "$1" -0.34 -0.25 0.70 0.78; }

is_sky_blue() { colour_is "$1" 'r >= 45 && r <= 57 && g >= 45 && g <= 57 && b >= 122 && b <= 134'; }
is_grass() { colour_is "$1" 'g > r + 25 && g > b + 25'; }
is_roof_tiles() { colour_is "$1" 'r > g + 50 && r > b + 70'; }
is_wood() { colour_is "$1" 'r > g && g > b + 15 && r < 200'; }
# A group drawn without a picture shows its plain colour.
is_plain() { colour_is "$1" "r >= $2 - 3 && r <= $2 + 3 && g >= $2 - 3 && g <= $2 + 3 && b >= $2 - 3 && b <= $2 + 3"; }

describe() { echo "sky $(sky "$1"), ground $(near_ground "$1"), gable $(gable "$1"), pyramid $(pyramid "$1")"; }

# The scene with its pictures: blue sky, grass, roof tiles on the gable and
# wood on the pyramid. Each check prints what it saw when it fails.
shows_textured_scene() {
    is_sky_blue "$(sky "$1")" && is_grass "$(near_ground "$1")" && is_roof_tiles "$(gable "$1")" &&
        is_wood "$(pyramid "$1")" || { describe "$1"; return 1; }
}

# A group whose picture did not load shows its plain colour: the ground
# 0.8, the gable 1, the pyramid 0.5.
shows_ground_picture_only() {
    is_sky_blue "$(sky "$1")" && is_grass "$(near_ground "$1")" && is_plain "$(gable "$1")" 255 &&
        is_plain "$(pyramid "$1")" 128 || { describe "$1"; return 1; }
}

shows_all_pictures_but_ground() {
    is_sky_blue "$(sky "$1")" && is_plain "$(near_ground "$1")" 204 && is_roof_tiles "$(gable "$1")" &&
        is_wood "$(pyramid "$1")" || { describe "$1"; return 1; }
}

# near_colour A B TOLERANCE: the colours "r g b" A and B differ by at most
# TOLERANCE in each channel.
near_colour() {
    echo "$1 $2" | awk -v t="$3" 'function off(a, b) { return a - b > t || b - a > t }
        { exit off($1, $4) || off($2, $5) || off($3, $6) }'
}

# Additive blending over the clear colour: where only the ground is drawn,
# the sky's blue adds to the grass.
blended_over_sky() { echo "$1 $2" | awk '{ for (i = 1; i <= 3; i++) { c = $i + $(i + 3); printf "%.1f ", (c > 255 ? 255 : c) } }'; }

# brightness IMAGE PROBE: the mean of the region's three channels.
brightness() { "$2" "$1" | awk '{ printf "%.1f\n", ($1 + $2 + $3) / 3 }'; }

# at_least A B / at_most A B: comparisons of decimal numbers.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# fog_factor CLEAR FOGGED: how much of the unfogged colour CLEAR is left in
# FOGGED, both "r g b", with the fog's grey (0.5) making up the rest;
# measured on red and blue, where grass differs most from grey.
fog_factor() {
    echo "$1 $2" | awk '{ printf "%.3f\n", (($4 - 127.5) / ($1 - 127.5) + ($6 - 127.5) / ($3 - 127.5)) / 2 }'
}

# expected_fog_factor MODE V: the fog factor of the ground at row V, whose
# depth is focal / (V - 0.5); density 0.3, linear from 1 to 5.
expected_fog_factor() {
    awk -v mode="$1" -v v="$2" -v focal="$focal" 'BEGIN {
        z = focal / (v - 0.5)
        if (mode == "exp") f = exp(-0.3 * z)
        else if (mode == "exp2") f = exp(-(0.3 * z) ^ 2)
        else { f = (5 - z) / 4; if (f < 0) f = 0; if (f > 1) f = 1 }
        printf "%.3f\n", f }'
}

# Where the outer edges of the two front pillars are, and the ground's far
# edge, in a picture of any size.
#   pillar_edges IMAGE: "left right" in pixels, scanning the row at V 0.78
#     (below the gable's tip, across the front pillars' lower half) outwards
#     from the ground between the pillars.
#   horizon_row IMAGE: the first row of grass in the column at U -0.45, left
#     of the pavilion.
pillar_edges() {
    set -- "$1" $(identify -format "%w %h" "$1")
    row=$(awk -v h="$3" 'BEGIN { print int(0.78 * h) }')
    convert "$1" -crop "${2}x1+0+$row" +repage -depth 8 txt:- | awk -v w="$2" -F'[,:() ]+' '
        NR > 1 { r[$1] = $3; g[$1] = $4; b[$1] = $5 }
        function grass(x) { return g[x] > r[x] + 25 && g[x] > b[x] + 25 }
        # From the centre outwards: past the grass, through the pillar, to grass again.
        function outer_edge(step,   x) {
            for (x = int(w / 2); x >= 0 && x < w && grass(x); x += step) {}
            for (; x >= 0 && x < w && !grass(x); x += step) {}
            return x - step
        }
        END { print outer_edge(-1), outer_edge(1) }'
}

horizon_row() {
    set -- "$1" $(identify -format "%w %h" "$1")
    column=$(awk -v w="$2" -v h="$3" 'BEGIN { print int(w / 2 - 0.45 * h) }')
    convert "$1" -crop "1x${3}+${column}+0" +repage -depth 8 txt:- | awk -F'[,:() ]+' '
        NR > 1 && $4 > $3 + 25 && $4 > $5 + 25 { print $2; exit }'
}

# shows_undistorted_scene IMAGE: the pillars' outer edges lie symmetric about
# the centre column at x = +-1.1 of depth 3.7, and the ground's far edge
# (depth 9.2) at its row, within two pixels; prints what it saw otherwise.
shows_undistorted_scene() {
    set -- "$1" $(identify -format "%w %h" "$1")
    edges=$(pillar_edges "$1")
    horizon=$(horizon_row "$1")
    expected=$(awk -v w="$2" -v h="$3" -v focal="$focal" 'BEGIN {
        half = 1.1 / 3.7 * focal * h
        printf "%.1f %.1f %.1f\n", w / 2 - half, w / 2 + half, (0.5 + focal / 9.2) * h }')
    echo "$edges $horizon $expected" | awk '
        function off(a, b) { return a - b > 2 || b - a > 2 }
        # The right edge is the last pillar pixel, the left the first one.
        $1 == "" || $3 == "" || off($1, $4) || off($2 + 1, $5) || off($3, $6) { exit 1 }' || {
        echo "pillar edges $edges and horizon row ${horizon:-none} in $2x$3, expected $expected"
        return 1
    }
}
