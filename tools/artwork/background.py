"""Draws the editor background: brushed-metal panel, wooden cheeks, printed scales and captions, recesses, display
windows, the meter dial and the name plate. Everything is placed from the skin geometry.
"""

import math

import numpy as np
from PIL import Image

from geometry import polar
from controls import knob_radius, LIGHT
from raster import (
    SANS,
    SANS_BOLD,
    Canvas,
    box_blur,
    circle,
    clamp01,
    gaussian_blur,
    mix,
    rounded_rect,
    rounded_rect_normal,
    segment,
    smoothstep,
    text_mask,
    value_noise_1d,
)

INK = (0.09, 0.09, 0.10)
DIAL_INK = (0.10, 0.09, 0.08)
DIAL_RED = (0.78, 0.12, 0.08)
CHEEK_WIDTH = 40
SS = 2


def normalised(a):
    return (a - a.mean()) / (a.std() + 1e-12)


def brushed_metal(rng, width, height):
    """Horizontal brushing: long streaks, a few finer ones, row-to-row variation and a little pixel grain."""
    long_streaks = normalised(box_blur(box_blur(rng.standard_normal((height, width)), 40, 1), 40, 1))
    short_streaks = normalised(box_blur(box_blur(rng.standard_normal((height, width)), 7, 1), 7, 1))
    rows = normalised(box_blur(rng.standard_normal((height, 1)), 1, 0))
    grain = rng.standard_normal((height, width))
    x = np.arange(width)[None, :]
    y = np.arange(height)[:, None]
    # Brushing scatters the light sideways: broad, soft vertical bands of brightness.
    bands = 0.020 * np.cos(2 * math.pi * (x - 240) / 980.0) + 0.010 * np.cos(2 * math.pi * (x + 90) / 370.0)
    lum = 0.735 + 0.030 * long_streaks + 0.016 * short_streaks + 0.012 * rows + 0.006 * grain + bands
    lum = lum + 0.045 * (0.5 - y / height)
    return np.stack([lum * 0.985, lum * 0.995, lum * 1.012], axis=-1)


def walnut(rng, width, height, mirror):
    """A vertical wooden board: nearly straight grain of uneven spacing, pores, a rounded and varnished outer edge."""
    y = np.arange(height)[:, None].astype(np.float64)
    x = np.arange(width)[None, :].astype(np.float64)
    if mirror:
        x = width - 1 - x
    warp = 2.8 * value_noise_1d(rng, height, 130.0)[:, None] + 0.7 * value_noise_1d(rng, height, 23.0)[:, None]
    lean = 0.012 * (y - height / 2.0) * value_noise_1d(rng, 3, 1.0)[0]
    # Growth rings of uneven width: integrate a randomly varying ring frequency across the board.
    fine = np.linspace(-20.0, width + 20.0, 4 * (width + 40))
    frequency = 1.0 / (4.5 + 2.5 * np.abs(value_noise_1d(rng, len(fine), 30.0)))
    phase_table = np.cumsum(frequency) * (fine[1] - fine[0])
    phase = np.interp(x + warp + lean, fine, phase_table)
    late_wood = smoothstep(0.62, 0.97, np.sin(2 * math.pi * phase) * 0.5 + 0.5)
    pores = normalised(box_blur(box_blur(rng.standard_normal((height, width)), 18, 0), 1, 1))
    fibres = normalised(box_blur(rng.standard_normal((height, width)), 5, 0))
    figure = normalised(box_blur(box_blur(rng.standard_normal((height, width)), 45, 0), 8, 1))
    t = clamp01(0.42 + 0.30 * late_wood + 0.09 * pores + 0.04 * fibres + 0.08 * figure)
    light = np.array([0.47, 0.27, 0.14])
    dark = np.array([0.15, 0.08, 0.04])
    rgb = mix(light, dark, t)
    # Profile across the board: rounded outer edge, highlight a third of the way in, dark seam at the panel.
    p = x / (width - 1)  # 0 at the outer edge, 1 at the panel
    shade = 0.60 + 0.50 * smoothstep(0.0, 0.3, p) - 0.10 * smoothstep(0.5, 1.0, p) - 0.30 * smoothstep(0.92, 1.0, p)
    rgb = rgb * shade[..., None]
    sheen = np.exp(-(((p - 0.27) / 0.10) ** 2)) * (0.07 + 0.02 * pores)
    rgb = rgb + sheen[..., None] * np.array([1.0, 0.9, 0.78])
    ends = smoothstep(0.0, 4.0, y) * smoothstep(0.0, 4.0, height - 1 - y)
    rgb = rgb * (0.55 + 0.45 * ends)[..., None]
    return rgb


def draw_text(canvas, text, font, size, x, y, colour, anchor="mm", tracking=0.0, opacity=1.0):
    half_w = int(len(text) * (size + tracking) + 8)
    half_h = int(size * 2 + 4)
    x0, y0 = int(x) - half_w, int(y) - half_h
    view = canvas.view(x0, y0, x0 + 2 * half_w, y0 + 2 * half_h)
    ox, oy = max(0, x0), max(0, y0)
    mask = text_mask(view.width, view.height, text, font, size, x - ox, y - oy, anchor, tracking)
    view.paint_mask_upsampled(mask, colour, opacity)


def recess(canvas, x, y, w, h, r, depth=1.0):
    """A pocket milled into the panel: dark floor, shadowed upper wall, lit lower lip."""
    v = canvas.view(x - 4, y - 4, x + w + 4, y + h + 4)
    X, Y = v.X, v.Y
    d = rounded_rect(X, Y, x, y, w, h, r)
    nx, ny = rounded_rect_normal(X, Y, x, y, w, h, r)
    facing = -(nx * LIGHT[0] + ny * LIGHT[1])
    lip = v.cover(np.abs(d - 0.6) - 0.6)
    v.paint(lip * clamp01(-facing), (1.0, 1.0, 1.0), 0.55 * depth)
    v.paint(lip * clamp01(facing), (0.0, 0.0, 0.0), 0.35 * depth)
    inside = v.cover(d)
    v.paint(inside, (0.085, 0.085, 0.09))
    wall = smoothstep(-3.5, 0.0, d) * clamp01(facing * 1.2 + 0.2)
    v.paint(inside * wall, (0.0, 0.0, 0.0), 0.55 * depth)


def raised_plate(v, x, y, w, h, r, blur, drop, alpha):
    """A plate standing proud of the panel: it casts a soft shadow downwards. Returns its distance field and how
    much each point of its rim faces the light (1 lit, -1 away)."""
    X, Y = v.X, v.Y
    d = rounded_rect(X, Y, x, y, w, h, r)
    shadow = gaussian_blur(v.cover(d), blur * v.ss)
    v.paint(np.roll(shadow, drop * v.ss, axis=0), (0.0, 0.0, 0.0), alpha)
    nx, ny = rounded_rect_normal(X, Y, x, y, w, h, r)
    return d, -(nx * LIGHT[0] + ny * LIGHT[1])


def display_window(canvas, rect):
    x, y, w, h = rect.x, rect.y, rect.width, rect.height
    v = canvas.view(x - 6, y - 6, x + w + 6, y + h + 6)
    X, Y = v.X, v.Y
    # Bezel of dark anodised metal, bevelled, sitting slightly proud of the panel.
    outer, facing = raised_plate(v, x - 3, y - 3, w + 6, h + 6, 5, blur=1.5, drop=1, alpha=0.35)
    bevel = 0.16 + 0.10 * facing * smoothstep(-1.6, -0.4, outer)
    v.paint(v.cover(outer), np.stack([bevel, bevel, bevel * 1.05], axis=-1))
    # Glass: near black with a faint cool tint, deeper at the top, a shadow under the upper edge.
    glass = rounded_rect(X, Y, x, y, w, h, 2.5)
    t = clamp01((Y - y) / h)
    lum = 0.030 + 0.022 * t
    rgb = np.stack([lum * 0.92, lum * 1.0, lum * 1.08], axis=-1)
    v.paint(v.cover(glass), rgb)
    v.paint(v.cover(glass) * (1.0 - smoothstep(y, y + 5.0, Y)), (0.0, 0.0, 0.0), 0.6)
    # A faint reflection across the upper half.
    reflection = v.cover(glass) * (1.0 - smoothstep(y + 2.0, y + h * 0.5, Y)) * smoothstep(x, x + w * 0.4, X)
    v.paint(reflection, (1.0, 1.0, 1.0), 0.045)


def knob_scale(canvas, centre, radius_in, major_len, minor_len, numerals, angle_of, major_every, ticks, numeral_radius):
    cx, cy = centre
    reach = radius_in + major_len + 16
    v = canvas.view(cx - reach, cy - reach, cx + reach, cy + reach)
    X, Y = v.X, v.Y
    # The arc joining the inner ends of the ticks.
    dx, dy = X - cx, Y - cy
    ang = np.degrees(np.arctan2(dx, -dy))
    first, last = angle_of(0), angle_of(ticks - 1)
    within = smoothstep(first - 0.6, first + 0.2, ang) * (1.0 - smoothstep(last - 0.2, last + 0.6, ang))
    arc = v.cover(np.abs(np.hypot(dx, dy) - radius_in) - 0.45) * within
    v.paint(arc, INK, 0.9)
    for i in range(ticks):
        a = angle_of(i)
        major = i % major_every == 0
        length = major_len if major else minor_len
        x0, y0 = polar(cx, cy, a, radius_in)
        x1, y1 = polar(cx, cy, a, radius_in + length)
        d = segment(X, Y, x0, y0, x1, y1, 0.72 if major else 0.5)
        v.paint(v.cover(d), INK, 0.95)
    if numerals:
        for i, label in numerals:
            x, y = polar(cx, cy, angle_of(i), numeral_radius)
            draw_text(canvas, label, SANS_BOLD, 8, x, y + 0.5, INK, tracking=0.0)


def meter(canvas, G):
    face = G.meterDialFace
    m = G.meterBounds
    px, py = m.x + G.needlePivotX, m.y + G.needlePivotY
    # Bezel.
    bx, by, bw, bh = face.x - 6, face.y - 6, face.width + 12, face.height + 12
    v = canvas.view(bx - 6, by - 6, bx + bw + 6, by + bh + 6)
    X, Y = v.X, v.Y
    outer, facing = raised_plate(v, bx, by, bw, bh, 7, blur=2.0, drop=2, alpha=0.4)
    lum = 0.13 + 0.12 * facing * smoothstep(-2.2, -0.5, outer)
    v.paint(v.cover(outer), np.stack([lum, lum, lum * 1.04], axis=-1))
    inner = rounded_rect(X, Y, face.x - 1.5, face.y - 1.5, face.width + 3, face.height + 3, 4)
    v.paint(v.cover(inner), (0.03, 0.03, 0.03))
    # Ivory face, lit from behind and below the centre.
    fd = rounded_rect(X, Y, face.x, face.y, face.width, face.height, 3)
    glow = np.exp(-(((X - px) / 150.0) ** 2) - (((Y - (face.y + face.height * 0.7)) / 95.0) ** 2))
    rgb = mix((0.80, 0.74, 0.60), (0.97, 0.93, 0.82), glow)
    v.paint(v.cover(fd), rgb)
    v.paint(v.cover(fd) * (1.0 - smoothstep(face.y, face.y + 7.0, Y)), (0.0, 0.0, 0.0), 0.35)

    def angle(frame):
        return G.needle_frame_angle(frame)

    r_arc = G.dialArcRadius
    r_red = r_arc + 5.0
    dx, dy = X - px, Y - py
    ang = np.degrees(np.arctan2(dx, -dy))
    dist = np.hypot(dx, dy)
    zero_frame = next(mk.frame for mk in G.dial_marks if mk.decibels == 0.0)
    a_first, a_zero, a_last = angle(0), angle(zero_frame), angle(G.meterNeedleStrip.frames - 1)
    black_span = smoothstep(a_first - 0.5, a_first + 0.1, ang) * (1.0 - smoothstep(a_zero - 0.1, a_zero + 0.1, ang))
    red_span = smoothstep(a_zero - 0.1, a_zero + 0.1, ang) * (1.0 - smoothstep(a_last - 0.1, a_last + 0.5, ang))
    v.paint(v.cover(np.abs(dist - r_arc) - 0.55) * black_span * v.cover(fd), DIAL_INK)
    v.paint(v.cover(np.abs(dist - (r_arc + r_red) / 2.0) - (r_red - r_arc) / 2.0) * red_span, DIAL_RED)
    for mark in G.dial_marks:
        a = angle(mark.frame)
        colour = DIAL_RED if mark.decibels > 0.0 else DIAL_INK
        r1 = r_arc + (G.dialLabelledTickLength if mark.labelled else G.dialTickLength)
        x0, y0 = polar(px, py, a, r_arc)
        x1, y1 = polar(px, py, a, r1)
        v.paint(v.cover(segment(X, Y, x0, y0, x1, y1, 0.75 if mark.labelled else 0.5)), colour)
        if mark.labelled:
            value = int(mark.decibels)
            label = "\u2212%d" % -value if value < 0 else ("+%d" % value if value > 0 else "0")
            lx, ly = polar(px, py, a, r_arc + 20.0)
            draw_text(canvas, label, SANS_BOLD, 10, lx, ly, colour if value >= 0 else DIAL_INK)
    draw_text(canvas, "dB", SANS_BOLD, 11, px, m.y + 62, DIAL_INK)
    # A faint reflection on the glass over the face.
    refl = v.cover(fd) * smoothstep(0.0, 1.0, (face.y + face.height * 0.55 - Y) / (face.height * 0.55))
    refl = refl * smoothstep(face.x + face.width * 0.15, face.x + face.width * 0.9, X) * 0.6
    v.paint(refl, (1.0, 1.0, 1.0), 0.06)


def name_plate(canvas, x, y, w, h, rng):
    v = canvas.view(x - 6, y - 6, x + w + 6, y + h + 6)
    X, Y = v.X, v.Y
    d, facing = raised_plate(v, x, y, w, h, 4, blur=1.8, drop=2, alpha=0.45)
    streaks = box_blur(rng.standard_normal(X.shape), 25 * v.ss, 1)
    streaks = streaks / (streaks.std() + 1e-12)
    lum = 0.085 + 0.012 * streaks + 0.02 * (1 - (Y - y) / h)
    lum = lum + 0.20 * facing * smoothstep(-1.8, -0.3, d)
    v.paint(v.cover(d), np.stack([lum, lum, lum * 1.06], axis=-1))
    for sx in (x + 7, x + w - 7):
        for sy in (y + 7, y + h - 7):
            screw(canvas, sx, sy, 2.4)
    cx = x + w / 2.0
    draw_text(canvas, "ZUNDREL", SANS_BOLD, 20, cx, y + h * 0.40, (0.86, 0.86, 0.84), tracking=7.0)
    draw_text(canvas, "HARMONIC SATURATOR", SANS_BOLD, 7, cx, y + h * 0.80, (0.86, 0.30, 0.20), tracking=2.6)


def screw(canvas, cx, cy, r):
    """A domed cross-head screw, its slots cut at a fixed random-looking angle."""
    v = canvas.view(cx - r - 4, cy - r - 4, cx + r + 4, cy + r + 4)
    X, Y = v.X, v.Y
    d = circle(X, Y, cx, cy, r)
    v.paint(np.roll(v.cover(d + 0.2), v.ss, axis=0), (0.0, 0.0, 0.0), 0.35)
    v.paint(v.cover(np.abs(d) - 0.5), (0.0, 0.0, 0.0), 0.25)
    dx, dy = X - cx, Y - cy
    dist = np.maximum(np.hypot(dx, dy), 1e-9)
    # Dome lit from the upper left.
    nz = np.sqrt(clamp01(1.0 - (dist / r) ** 2))
    lum = 0.52 + 0.36 * clamp01(-(dx / r) * LIGHT[0] - (dy / r) * LIGHT[1] + nz * 0.6)
    v.paint(v.cover(d), np.stack([lum, lum, lum * 1.02], axis=-1))
    slot_w = max(0.4, r * 0.11)
    for a in (28.0, 118.0):
        x0, y0 = polar(cx, cy, a, r * 0.62)
        x1, y1 = polar(cx, cy, a + 180.0, r * 0.62)
        v.paint(v.cover(segment(X, Y, x0, y0 + 0.5, x1, y1 + 0.5, slot_w)), (1.0, 1.0, 1.0), 0.35)
        v.paint(v.cover(segment(X, Y, x0, y0, x1, y1, slot_w)), (0.16, 0.16, 0.17), 0.9)


def switch_seat(canvas, rect):
    v = canvas.view(rect.x - 6, rect.y - 6, rect.right + 6, rect.bottom + 6)
    X, Y = v.X, v.Y
    d = rounded_rect(X, Y, rect.x - 2.5, rect.y - 1.5, rect.width + 5, rect.height + 3, (rect.height + 3) / 2.0)
    v.paint(v.cover(d), (0.0, 0.0, 0.0), 0.25)
    v.paint(v.cover(np.abs(d - 0.8) - 0.5) * clamp01((Y - rect.y) / rect.height), (1.0, 1.0, 1.0), 0.35)


def background(G, seed):
    W, H = G.backgroundImageSize
    rng = np.random.default_rng(seed)
    c = Canvas(W, H, SS)
    metal = brushed_metal(rng, W, H)
    c.paint(np.ones(c.X.shape), np.repeat(np.repeat(metal, SS, axis=0), SS, axis=1))

    # Panel edges: a chamfer catching the light at the top, a dark one at the bottom.
    c.paint(c.cover(c.Y - 1.2), (1.0, 1.0, 1.0), 0.35)
    c.paint(c.cover((H - 1.2) - c.Y), (0.0, 0.0, 0.0), 0.35)

    # Scales round the knobs, at the knobs' own positions.
    def large_angle(i):
        return -150.0 + 15.0 * i

    def small_angle(i):
        return -150.0 + 30.0 * i

    for name in ("frequencyKnobBounds", "bandwidthKnobBounds", "driveKnobBounds", "outputGainKnobBounds"):
        rect = G.rects[name]
        R = knob_radius(rect.width, rect.height, G.knobRadiusFraction)
        numerals = [(2 * k, str(k)) for k in range(11)]
        knob_scale(c, rect.centre, R + 12.5, 7.5, 4.5, numerals, large_angle, 2, 21, R + 29.0)
    for name in ("resonanceKnobBounds", "mixKnobBounds"):
        rect = G.rects[name]
        R = knob_radius(rect.width, rect.height, G.knobRadiusFraction)
        knob_scale(c, rect.centre, R + 9.5, 6.0, 3.5, None, small_angle, 5, 11, 0)

    # Knob captions.
    for name, caption in (
        ("frequencyKnobBounds", "FREQUENCY"),
        ("bandwidthKnobBounds", "BANDWIDTH"),
        ("driveKnobBounds", "DRIVE"),
        ("outputGainKnobBounds", "OUTPUT GAIN"),
    ):
        rect = G.rects[name]
        draw_text(c, caption, SANS_BOLD, 10, rect.centre[0], rect.bottom + 27, INK, tracking=1.6)
    for name, caption in (("resonanceKnobBounds", "RESONANCE"), ("mixKnobBounds", "MIX")):
        rect = G.rects[name]
        draw_text(c, caption, SANS_BOLD, 10, rect.centre[0], rect.bottom + 18, INK, tracking=1.6)
    mix_rect = G.mixKnobBounds
    for sign, word in ((-1, "DRY"), (1, "WET")):
        x, y = polar(*mix_rect.centre, 128.0 * sign, knob_radius(mix_rect.width, mix_rect.height, G.knobRadiusFraction) + 25.0)
        draw_text(c, word, SANS_BOLD, 7, x, y, INK, tracking=0.6)

    # The two slide switches: seat, caption above, the two settings at the ends.
    for rect, caption, left_word, right_word in (
        (G.toggleSwitchLeftBounds, "FILTER", "PRE", "POST"),
        (G.toggleSwitchRightBounds, "CLIP", "HARD", "SOFT"),
    ):
        switch_seat(c, rect)
        cx, cy = rect.centre
        draw_text(c, caption, SANS_BOLD, 10, cx, rect.y - 10, INK, tracking=1.6)
        draw_text(c, left_word, SANS_BOLD, 8, rect.x - 6, cy, INK, anchor="rm", tracking=0.8)
        draw_text(c, right_word, SANS_BOLD, 8, rect.right + 6, cy, INK, anchor="lm", tracking=0.8)

    # Pockets for the rocker and the three small keys.
    for rect, margin, radius in (
        (G.bypassButtonBounds, 4, 6),
        (G.resizerButtonBounds, 3, 6),
        (G.presetsLeftButtonBounds, 3, 5),
        (G.presetsRightButtonBounds, 3, 5),
    ):
        recess(c, rect.x - margin, rect.y - margin, rect.width + 2 * margin, rect.height + 2 * margin, radius)
    bypass = G.bypassButtonBounds
    draw_text(c, "POWER", SANS_BOLD, 8, bypass.centre[0], bypass.bottom + 14, INK, tracking=1.2)

    # Display windows behind the preset name and the message line.
    display_window(c, G.presetDisplayWindow)
    display_window(c, G.messageDisplayWindow)

    # The meter with its dial.
    meter(c, G)

    # Tray for the row of style keys.
    keys = G.style_button_rects()
    tray_x, tray_y = keys[0].x - 8, keys[0].y - 8
    tray_w, tray_h = keys[-1].right + 8 - tray_x, G.styleButtonSide + 16
    recess(c, tray_x, tray_y, tray_w, tray_h, 9)
    draw_text(c, "SATURATION STYLE", SANS_BOLD, 10, (tray_x + tray_x + tray_w) / 2.0, tray_y + tray_h + 12, INK,
              tracking=1.6)

    # Name plate over the right-hand group.
    group_centre = (G.driveKnobBounds.centre[0] + G.outputGainKnobBounds.centre[0]) / 2.0
    plate_w, plate_h = 214, 44
    name_plate(c, round(group_centre - plate_w / 2.0), 14, plate_w, plate_h, rng)

    # Screws in the panel's corners.
    for sx in (CHEEK_WIDTH + 13, W - CHEEK_WIDTH - 13):
        for sy in (13, H - 13):
            screw(c, sx, sy, 5.5)

    # Wooden cheeks, with the shadow they cast on the panel.
    rgb = c.opaque_rgb()
    x = np.arange(W)[None, :]
    shade = 0.42 * np.exp(-np.maximum(x - CHEEK_WIDTH, 0) / 4.0) * (x >= CHEEK_WIDTH)
    shade += 0.42 * np.exp(-np.maximum(W - CHEEK_WIDTH - 1 - x, 0) / 4.0) * (x < W - CHEEK_WIDTH)
    rgb = rgb * (1.0 - shade)[..., None]
    rgb[:, :CHEEK_WIDTH] = walnut(rng, CHEEK_WIDTH, H, mirror=False)
    rgb[:, W - CHEEK_WIDTH :] = walnut(rng, CHEEK_WIDTH, H, mirror=True)
    out = np.round(clamp01(rgb) * 255.0).astype(np.uint8)
    return Image.fromarray(out, "RGB")
