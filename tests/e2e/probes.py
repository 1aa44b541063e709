"""This module probes the pixels of the viewer's picture from the starting
camera, on `Screenshot`s. A place in the picture is given as U, its offset from
the centre column in picture heights, and V, its row as a fraction of the
height from the top; with a vertical field of view of 45 degrees every part of
the scene keeps its U and V whatever the window's width, as long as the
projection follows it. Colours are (r, g, b) from 0 to 255.
"""

import math

import numpy

# A unit of x / z at depth z is this many picture heights: half the height over
# tan(22.5 degrees).
FOCAL = 1.2071

# The probes look at these regions, (U0, U1, V0, V1), from the scene's geometry
# seen from (0, 0, 4).
SKY = (-0.6, -0.4, 0.02, 0.08)
# These are the ground left of the pavilion, near the bottom (depth 2.7) and far
# (5.5).
NEAR_GROUND = (-0.6, -0.4, 0.94, 0.96)
FAR_GROUND = (-0.6, -0.4, 0.71, 0.73)
NEAR_GROUND_ROW, FAR_GROUND_ROW = 0.95, 0.72
# These are the front gable below the fans, the pyramid above them, and the
# front face of the left front pillar.
GABLE = (-0.03, 0.03, 0.66, 0.70)
PYRAMID = (-0.02, 0.02, 0.28, 0.33)
PILLAR = (-0.34, -0.25, 0.70, 0.78)


def region_mean(shot, region):
    """Returns the mean colour of a region, both edges included."""
    u0, u1, v0, v1 = region
    w, h = shot.width, shot.height
    x0, x1 = int(w / 2 + u0 * h), int(w / 2 + u1 * h)
    y0, y1 = int(v0 * h), int(v1 * h)
    return tuple(shot.pixels[y0:y1 + 1, x0:x1 + 1].reshape(-1, 3).mean(axis=0))


def brightness(shot, region):
    """Returns the mean of the region's three channels."""
    return sum(region_mean(shot, region)) / 3


def is_sky_blue(colour):
    """Returns whether the colour is the clear colour (0.2, 0.2, 0.5)."""
    r, g, b = colour
    return 45 <= r <= 57 and 45 <= g <= 57 and 122 <= b <= 134


def is_grass(colour):
    r, g, b = colour
    return g > r + 25 and g > b + 25


def is_roof_tiles(colour):
    r, g, b = colour
    return r > g + 50 and r > b + 70


def is_wood(colour):
    r, g, b = colour
    return r > g and g > b + 15 and r < 200


def is_plain(colour, grey):
    """Returns whether a group drawn without a picture shows its plain grey."""
    return all(abs(channel - grey) <= 3 for channel in colour)


def near_colour(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def describe(shot):
    return "%s: sky %s, ground %s, gable %s, pyramid %s" % (
        shot.name, *(colour_text(region_mean(shot, region)) for region in (SKY, NEAR_GROUND, GABLE, PYRAMID)))


def colour_text(colour):
    return "(%.1f %.1f %.1f)" % tuple(colour)


def shows_textured_scene(shot):
    """Returns whether the shot shows the scene with its pictures: blue sky,
    grass, roof tiles on the gable and wood on the pyramid."""
    return (is_sky_blue(region_mean(shot, SKY)) and is_grass(region_mean(shot, NEAR_GROUND))
            and is_roof_tiles(region_mean(shot, GABLE)) and is_wood(region_mean(shot, PYRAMID)))


def shows_ground_picture_only(shot):
    """Returns whether only the ground has its picture: the gable in its plain
    1, the pyramid in its 0.5."""
    return (is_sky_blue(region_mean(shot, SKY)) and is_grass(region_mean(shot, NEAR_GROUND))
            and is_plain(region_mean(shot, GABLE), 255) and is_plain(region_mean(shot, PYRAMID), 128))


def shows_all_pictures_but_ground(shot):
    """Returns whether the ground shows in its plain 0.8, the rest with
    pictures."""
    return (is_sky_blue(region_mean(shot, SKY)) and is_plain(region_mean(shot, NEAR_GROUND), 204)
            and is_roof_tiles(region_mean(shot, GABLE)) and is_wood(region_mean(shot, PYRAMID)))


def blended_over_sky(ground, sky):
    """Returns whether the shot shows additive blending over the clear colour:
    where only the ground is drawn, the sky's blue adds to the grass."""
    return tuple(min(255.0, a + b) for a, b in zip(ground, sky))


def fog_factor(clear, fogged):
    """Returns how much of the unfogged colour `clear` is left in `fogged`,
    with the fog's grey (0.5) making up the rest; measured on red and blue,
    where grass differs most from grey."""
    return ((fogged[0] - 127.5) / (clear[0] - 127.5) + (fogged[2] - 127.5) / (clear[2] - 127.5)) / 2


def expected_fog_factor(mode, row):
    """Returns the fog factor of the ground at row V, whose depth is FOCAL / (V
    - 0.5); density 0.3, linear from 1 to 5."""
    z = FOCAL / (row - 0.5)
    if mode == "exp":
        return math.exp(-0.3 * z)
    if mode == "exp2":
        return math.exp(-(0.3 * z) ** 2)
    return min(1.0, max(0.0, (5 - z) / 4))


def grass_mask(pixels):
    rgb = pixels.astype(numpy.int32)
    return (rgb[..., 1] > rgb[..., 0] + 25) & (rgb[..., 1] > rgb[..., 2] + 25)


def pillar_edges(shot):
    """Returns the outer edges of the two front pillars, (left, right) in
    pixels, scanning the row at V 0.78 (below the gable's tip, across the
    pillars' lower half) outwards from the ground between them, past the grass,
    through the pillar, to grass again. Each is the last pillar pixel."""
    grass = grass_mask(shot.pixels[int(0.78 * shot.height)])

    def outer_edge(step):
        x = shot.width // 2
        while 0 <= x < shot.width and grass[x]:
            x += step
        while 0 <= x < shot.width and not grass[x]:
            x += step
        return x - step
    return outer_edge(-1), outer_edge(1)


def horizon_row(shot):
    """Returns the first row of grass in the column at U -0.45, left of the
    pavilion, or None."""
    column = int(shot.width / 2 - 0.45 * shot.height)
    rows = numpy.flatnonzero(grass_mask(shot.pixels[:, column]))
    return int(rows[0]) if rows.size else None


def undistorted_scene_error(shot):
    """Returns None if the pillars' outer edges lie symmetric about the centre
    column at x = +-1.1 of depth 3.7, and the ground's far edge (depth 9.2) at
    its row, within two pixels; otherwise what was seen."""
    left, right = pillar_edges(shot)
    horizon = horizon_row(shot)
    half = 1.1 / 3.7 * FOCAL * shot.height
    expected = (shot.width / 2 - half, shot.width / 2 + half, (0.5 + FOCAL / 9.2) * shot.height)
    # The right edge is the last pillar pixel, the left the first one.
    seen = (left, right + 1, horizon)
    if horizon is not None and all(abs(a - b) <= 2 for a, b in zip(seen, expected)):
        return None
    return "%s: pillar edges %d %d and horizon row %s in %dx%d, expected %.1f %.1f %.1f" % (
        shot.name, left, right, horizon, shot.width, shot.height, *expected)


def changed_share(before, after):
    """Returns the share of pixels, 0 to 1, whose colour moved by more than a
    tenth of full scale (root mean square over the channels)."""
    difference = before.pixels.astype(numpy.float32) - after.pixels.astype(numpy.float32)
    distance = numpy.sqrt((difference ** 2).mean(axis=2))
    return float((distance > 25.5).mean())
