"""Draws the controls: knob filmstrips, the needle strip, lamp keys, rocker, slide switch, small keys, popup tile.

Every function returns a PIL RGBA image. Light comes from the upper left everywhere.
"""

import math

import numpy as np
from PIL import Image

from raster import (
    Canvas,
    circle,
    clamp01,
    gaussian_blur,
    mix,
    polygon,
    rounded_rect,
    rounded_rect_normal,
    segment,
    shifted,
    smoothstep,
    value_noise_1d,
)

LIGHT = (-0.55, -0.83)  # direction towards the light, screen coordinates (y down)

# ---------------------------------------------------------------------------------------------------------------------
# Knobs


def knob_radius(frame_width, frame_height, fraction):
    return fraction * min(frame_width, frame_height)


def _knob_static(canvas, cx, cy, R, seed):
    """Layers of a knob that do not turn: shadow, skirt shading, spun-metal cap."""
    X, Y, ss = canvas.X, canvas.Y, canvas.ss
    dx, dy = X - cx, Y - cy
    dist = np.hypot(dx, dy)
    nx, ny = dx / np.maximum(dist, 1e-9), dy / np.maximum(dist, 1e-9)
    facing = -(nx * LIGHT[0] + ny * LIGHT[1])  # 1 on the lit side of a rim, -1 on the far side

    layers = {}
    # Soft drop shadow plus a tighter contact shadow.
    disc = canvas.cover(circle(X, Y, cx, cy, R))
    soft = gaussian_blur(disc, 0.085 * R * ss)
    soft = shifted(soft, 0, int(round(0.06 * R * ss)))
    contact = gaussian_blur(disc, 0.03 * R * ss + 0.5)
    contact = shifted(contact, 0, int(round(0.025 * R * ss)))
    layers["shadow"] = clamp01(soft * 0.55 + contact * 0.35)

    # Skirt: dark satin ring sloping outward; brighter where it faces the light.
    skirt_cov = disc
    skirt_shade = 0.17 + 0.07 * facing * smoothstep(0.78 * R, R, dist)
    layers["skirt"] = (skirt_cov, skirt_shade, dist, nx, ny)

    # Cap: circular brushing (concentric rings of random brightness) with the anisotropic highlight such brushing
    # throws towards and away from the light.
    rng = np.random.default_rng(seed)
    Rc = 0.78 * R
    radial = np.arange(0, int(Rc * ss * 4) + 4) / (4.0 * ss)
    rings = value_noise_1d(rng, len(radial), 1.5) * 0.6 + value_noise_1d(rng, len(radial), 6.0) * 0.4
    ring_lum = np.interp(dist, radial, rings)
    theta = np.arctan2(dy, dx)
    light_angle = math.atan2(LIGHT[1], LIGHT[0])
    aniso = np.cos(2.0 * (theta - light_angle))
    lum = 0.70 + 0.13 * aniso + 0.025 * ring_lum - 0.06 * (dist / Rc)
    cap_rgb = np.stack([lum * 0.985, lum * 0.99, lum * 1.0], axis=-1)
    cap_cov = canvas.cover(circle(X, Y, cx, cy, Rc))
    # Chamfer at the cap's edge.
    chamfer_w = max(0.9, 0.06 * R)
    chamfer = canvas.cover(circle(X, Y, cx, cy, Rc)) * smoothstep(Rc - chamfer_w - 0.5, Rc - chamfer_w + 0.5, dist)
    chamfer_lum = 0.55 + 0.38 * facing
    layers["cap"] = (cap_cov, cap_rgb, chamfer, chamfer_lum, Rc, theta)
    # A faint dimple at the centre.
    layers["hub"] = canvas.cover(circle(X, Y, cx, cy, 0.12 * R)) * 0.10
    return layers


def knob_frame(canvas, cx, cy, R, angle_deg, position, static):
    X, Y = canvas.X, canvas.Y
    canvas.rgba[...] = 0.0
    canvas.paint(static["shadow"], (0.0, 0.0, 0.0))

    skirt_cov, skirt_shade, dist, nx, ny = static["skirt"]
    theta = static["cap"][5]
    a = math.radians(angle_deg)
    # Knurled ridges turn with the knob; about one ridge per four pixels of circumference, never finer.
    ridges = max(18, int(round(2.0 * math.pi * R / 4.0)))
    ridge = np.cos(ridges * (theta - a))
    rim = smoothstep(0.80 * R, 0.86 * R, dist)
    shade = skirt_shade + rim * (0.05 * ridge + 0.03 * ridge * -(nx * LIGHT[0] + ny * LIGHT[1]))
    canvas.paint(skirt_cov, np.stack([shade, shade, shade * 1.04], axis=-1))
    # Bright lip where the skirt meets the cap.
    cap_cov, cap_rgb, chamfer, chamfer_lum, Rc, _ = static["cap"]
    lip = canvas.cover(np.abs(dist - Rc - 0.35 * max(1.0, 0.03 * R)) - max(0.35, 0.02 * R))
    canvas.paint(lip, (0.42, 0.42, 0.44), 0.6)
    canvas.paint(cap_cov, cap_rgb)
    canvas.paint(chamfer, np.stack([chamfer_lum] * 3, axis=-1))
    canvas.paint(static["hub"], (0.0, 0.0, 0.0))

    # Indicator: a groove on the cap, from dark grey towards red as the knob nears its maximum.
    ux, uy = math.sin(a), -math.cos(a)
    t = float(smoothstep(0.45, 1.0, position))
    colour = tuple(mix((0.16, 0.16, 0.17), (0.86, 0.10, 0.06), t))
    half = max(0.75, 0.045 * R)
    r0, r1 = 0.22 * R, Rc - max(1.2, 0.08 * R)
    lit_edge = max(0.35, 0.012 * R)
    line = segment(X, Y, cx + ux * r0, cy + uy * r0, cx + ux * r1, cy + uy * r1, half)
    edge = segment(X, Y, cx + ux * r0, cy + uy * r0 + lit_edge, cx + ux * r1, cy + uy * r1 + lit_edge, half)
    canvas.paint(canvas.cover(edge), (1.0, 1.0, 1.0), 0.45)  # the groove's lit lower edge
    canvas.paint(canvas.cover(line), colour)
    # A light notch on the skirt, in line with the indicator, so the position reads at every size.
    s0, s1 = Rc + max(1.2, 0.06 * R), R - max(0.8, 0.05 * R)
    notch = segment(X, Y, cx + ux * s0, cy + uy * s0, cx + ux * s1, cy + uy * s1, max(0.6, 0.03 * R))
    canvas.paint(canvas.cover(notch), (0.86, 0.86, 0.84), 0.95)


def knob_filmstrip(strip, knob_frame_angle, radius_fraction, seed):
    """Draws every frame of a knob strip at the strip's own resolution."""
    fw, fh, frames = strip.frame_width, strip.frame_height, strip.frames
    ss = 4
    canvas = Canvas(fw, fh, ss)
    cx, cy = fw / 2.0, fh / 2.0
    R = knob_radius(fw, fh, radius_fraction)
    static = _knob_static(canvas, cx, cy, R, seed)
    sheet = Image.new("RGBA", (fw, fh * frames))
    for f in range(frames):
        knob_frame(canvas, cx, cy, R, knob_frame_angle(f), f / (frames - 1), static)
        sheet.paste(canvas.image(), (0, f * fh))
    return sheet


# ---------------------------------------------------------------------------------------------------------------------
# Meter needle


def needle_strip(strip, geometry):
    fw, fh, frames = strip.frame_width, strip.frame_height, strip.frames
    canvas = Canvas(fw, fh, 4)
    X, Y = canvas.X, canvas.Y
    px, py, length = geometry.needlePivotX, geometry.needlePivotY, geometry.needleLength
    sheet = Image.new("RGBA", (fw, fh * frames))
    for f in range(frames):
        canvas.rgba[...] = 0.0
        a = math.radians(geometry.needle_frame_angle(f))
        tx, ty = px + length * math.sin(a), py - length * math.cos(a)
        d = segment(X, Y, px, py, tx, ty, 1.2, 0.6)
        canvas.paint(canvas.cover(d), (0.07, 0.07, 0.08))
        sheet.paste(canvas.image(), (0, f * fh))
    return sheet


# ---------------------------------------------------------------------------------------------------------------------
# Keys and switches


def _bevel(canvas, x, y, w, h, r, width, base, contrast, inverted=False):
    """A raised (or pressed) rounded slab: flat face, edges lit by their angle to the light."""
    X, Y = canvas.X, canvas.Y
    d = rounded_rect(X, Y, x, y, w, h, r)
    nx, ny = rounded_rect_normal(X, Y, x, y, w, h, r)
    facing = -(nx * LIGHT[0] + ny * LIGHT[1])
    if inverted:
        facing = -facing
    edge = smoothstep(-width - 0.6, -width + 0.6, d)
    lum = base + contrast * facing * edge
    return canvas.cover(d), lum


HUES = {
    "red": (1.00, 0.42, 0.36),
    "green": (0.36, 0.92, 0.42),
    "blue": (0.55, 0.78, 1.00),
    "teal": (0.16, 0.86, 0.80),
    "white": (1.00, 0.96, 0.86),
    "purple": (1.00, 0.30, 0.86),
    "orange": (1.00, 0.66, 0.12),
}


def lamp_key(size, hue, lit):
    c = Canvas(size, size, 4)
    X, Y = c.X, c.Y
    s = size / 48.0
    # Bevelled grey frame.
    cov, lum = _bevel(c, 0.5 * s, 0.5 * s, 47 * s, 47 * s, 6.5 * s, 3.2 * s, 0.50, 0.26)
    grain = 0.015 * np.sin(Y * 9.0 + np.sin(X * 0.7) * 2.0)
    c.paint(cov, np.stack([lum + grain, lum + grain, lum * 1.02 + grain], axis=-1))
    # Dark gap around the lens.
    c.paint(c.cover(rounded_rect(X, Y, 5.2 * s, 5.2 * s, 37.6 * s, 37.6 * s, 4.5 * s)), (0.05, 0.05, 0.055))
    # Lens.
    lx, ly, lw = 6.6 * s, 6.6 * s, 34.8 * s
    lens_d = rounded_rect(X, Y, lx, ly, lw, lw, 3.6 * s)
    lens = c.cover(lens_d)
    cx, cy = 24 * s, 24 * s
    rr = np.hypot(X - cx, (Y - cy) * 1.1) / (lw * 0.62)
    hue = np.asarray(hue)
    if lit:
        core = mix(hue, (1.0, 1.0, 1.0), 0.55)
        body = mix(core, hue, smoothstep(0.0, 0.75, rr))
        body = mix(body, hue * 0.62, smoothstep(0.65, 1.1, rr))
        inner_shadow = smoothstep(-3.0 * s, 0.0, lens_d) * 0.35
        body = body * (1.0 - inner_shadow[..., None])
    else:
        dark = 0.030 if hue.min() > 0.8 else 0.0
        base = hue * 0.13 + 0.035 - dark
        body = mix(base * 1.25, base * 0.55, smoothstep(0.2, 1.1, rr))
        inner_shadow = smoothstep(-3.0 * s, 0.0, lens_d) * 0.5
        body = body * (1.0 - inner_shadow[..., None])
    c.paint(lens, body)
    # Diffuser texture: a very faint grid of prisms.
    prism = (np.sin(X * math.pi / (1.5 * s)) * np.sin(Y * math.pi / (1.5 * s))) * 0.5 + 0.5
    c.paint(lens * prism, (1.0, 1.0, 1.0), 0.05 if lit else 0.025)
    # Gloss: the reflection of a window in the lens' upper half, with a curved lower edge.
    arc = np.hypot((X - cx) / (lw * 0.78), (Y - (ly - lw * 0.18)) / (lw * 0.62)) - 1.0
    gloss = lens * c.cover(arc * lw * 0.6) * c.cover(rounded_rect(X, Y, lx + 1.2 * s, ly + 1.0 * s, lw - 2.4 * s,
                                                                  lw, 2.8 * s))
    fade = 1.0 - 0.75 * smoothstep(ly, ly + lw * 0.45, Y)
    c.paint(gloss * fade, (1.0, 1.0, 1.0), 0.34 if lit else 0.20)
    if lit:
        # Light from the lamp spilling onto the inner edge of the frame.
        spill = c.cover(rounded_rect(X, Y, 3.6 * s, 3.6 * s, 40.8 * s, 40.8 * s, 5.2 * s)) * (1.0 - lens)
        c.paint(spill, hue, 0.22)
    return c.image()


def bypass_rocker(size, lit):
    w, h = size
    c = Canvas(w, h, 4)
    X, Y = c.X, c.Y
    # Black glossy bezel.
    cov, lum = _bevel(c, 0.5, 0.5, w - 1.0, h - 1.0, 5.0, 2.6, 0.10, 0.10)
    c.paint(cov, np.stack([lum, lum, lum], axis=-1))
    # Opening.
    c.paint(c.cover(rounded_rect(X, Y, 4.0, 4.0, w - 8.0, h - 8.0, 3.0)), (0.015, 0.015, 0.015))
    # Paddle, tilted: the pressed half slopes away into the bezel.
    px, py, pw, ph = 5.5, 5.5, w - 11.0, h - 11.0
    paddle_d = rounded_rect(X, Y, px, py, pw, ph, 2.5)
    mid = py + ph / 2.0
    v = (Y - py) / ph  # 0 at the top, 1 at the bottom
    if lit:
        hue = np.array([0.98, 0.12, 0.08])
        hot = np.array([1.0, 0.55, 0.38])
        # Top half pressed (darker towards the top), bottom half raised with a highlight near the ridge.
        slope = np.where(v < 0.5, 0.55 + 0.45 * (v / 0.5), 1.0 - 0.35 * ((v - 0.5) / 0.5))
        glow = np.exp(-(((X - w / 2.0) / (pw * 0.45)) ** 2) - (((Y - mid - ph * 0.12) / (ph * 0.45)) ** 2))
        body = mix(hue * 0.6, hot, glow * 0.75) * slope[..., None]
    else:
        hue = np.array([0.30, 0.035, 0.03])
        slope = np.where(v > 0.5, 0.55 + 0.45 * ((1.0 - v) / 0.5), 1.0 - 0.30 * ((0.5 - v) / 0.5))
        body = hue * slope[..., None]
    c.paint(c.cover(paddle_d), body)
    # Ridge across the middle and side shading.
    ridge = c.cover(np.abs(Y - mid) - 0.45) * c.cover(paddle_d)
    c.paint(ridge, (1.0, 1.0, 1.0) if lit else (0.0, 0.0, 0.0), 0.35)
    side = smoothstep(pw * 0.30, pw * 0.5, np.abs(X - w / 2.0)) * c.cover(paddle_d)
    c.paint(side, (0.0, 0.0, 0.0), 0.35)
    # Marks: "I" on the upper half, "O" on the lower half.
    mark = (1.0, 0.93, 0.88) if lit else (0.55, 0.22, 0.2)
    i_mark = segment(X, Y, w / 2.0, py + ph * 0.17, w / 2.0, py + ph * 0.33, 1.0)
    c.paint(c.cover(i_mark), mark, 0.85 if lit else 0.6)
    o_mark = np.abs(np.hypot(X - w / 2.0, Y - (py + ph * 0.75)) - 3.6) - 0.95
    c.paint(c.cover(o_mark), mark, 0.85 if lit else 0.6)
    # Gloss along the raised half.
    gloss_zone = (np.where(v > 0.5, 1.0, 0.0) if lit else np.where(v < 0.5, 1.0, 0.0)) * c.cover(paddle_d)
    gloss = gloss_zone * np.exp(-(((X - w * 0.42) / (pw * 0.22)) ** 2)) * 0.22
    c.paint(gloss, (1.0, 1.0, 1.0))
    return c.image()


def _metal_ball(c, cx, cy, r, seed=7):
    """A round spun-metal knob seen from above, with shadow."""
    X, Y, ss = c.X, c.Y, c.ss
    disc = c.cover(circle(X, Y, cx, cy, r))
    shadow = shifted(gaussian_blur(disc, 1.1 * ss), 0, int(round(1.2 * ss)))
    c.paint(shadow, (0.0, 0.0, 0.0), 0.6)
    dx, dy = X - cx, Y - cy
    dist = np.hypot(dx, dy)
    theta = np.arctan2(dy, dx)
    la = math.atan2(LIGHT[1], LIGHT[0])
    rng = np.random.default_rng(seed)
    radial = np.arange(0, int(r * ss * 4) + 4) / (4.0 * ss)
    rings = np.interp(dist, radial, value_noise_1d(rng, len(radial), 1.5))
    nx, ny = dx / np.maximum(dist, 1e-9), dy / np.maximum(dist, 1e-9)
    facing = -(nx * LIGHT[0] + ny * LIGHT[1])
    lum = 0.66 + 0.14 * np.cos(2.0 * (theta - la)) + 0.02 * rings - 0.08 * dist / r
    edge = smoothstep(r - 1.6, r - 0.4, dist)
    lum = lum * (1 - edge) + (0.5 + 0.35 * facing) * edge
    c.paint(disc, np.stack([lum, lum, lum * 1.02], axis=-1))


def slide_switch(size, knob_left):
    w, h = size
    c = Canvas(w, h, 4)
    X, Y = c.X, c.Y
    # Plate, a dark pill with a bevel.
    cov, lum = _bevel(c, 0.5, 1.0, w - 1.0, h - 2.0, (h - 2.0) / 2.0, 1.6, 0.22, 0.12)
    c.paint(cov, np.stack([lum, lum, lum * 1.03], axis=-1))
    # Track slot.
    track = rounded_rect(X, Y, 4.5, h / 2.0 - 4.0, w - 9.0, 8.0, 4.0)
    c.paint(c.cover(track), (0.03, 0.03, 0.035))
    inner = smoothstep(-2.0, 0.0, track) * (1.0 - smoothstep(h / 2.0 - 2.0, h / 2.0 + 4.0, Y))
    c.paint(c.cover(track) * inner, (0.0, 0.0, 0.0), 0.5)
    knob_r = h / 2.0 - 2.3
    cx = knob_r + 2.6 if knob_left else w - knob_r - 2.6
    _metal_ball(c, cx, h / 2.0 - 0.3, knob_r)
    return c.image()


def _gear_distance(X, Y, cx, cy, r_outer, r_root, teeth, hole):
    dx, dy = X - cx, Y - cy
    dist = np.hypot(dx, dy)
    theta = np.arctan2(dy, dx) + math.pi / teeth / 2.0
    # A rounded square wave around the rim gives trapezoid-like teeth.
    wave = np.clip(np.cos(theta * teeth) * 2.2, -1.0, 1.0) * 0.5 + 0.5
    radius = r_root + (r_outer - r_root) * wave
    body = dist - radius
    return np.maximum(body, hole - dist)


def square_key(size, symbol, pressed):
    w, h = size
    c = Canvas(w, h, 4)
    X, Y = c.X, c.Y
    s = w / 32.0
    # Rim of the key's well, then the key itself.
    c.paint(c.cover(rounded_rect(X, Y, 0.5, 0.5, w - 1.0, h - 1.0, 4.5 * s)), (0.10, 0.10, 0.11))
    inset = 1.6 * s
    cov, lum = _bevel(c, inset, inset, w - 2 * inset, h - 2 * inset, 3.5 * s, 2.2 * s,
                      0.66 if not pressed else 0.56, 0.20 if not pressed else 0.12, inverted=pressed)
    face_x = (X - w / 2.0) / w
    face_y = (Y - h / 2.0) / h
    dome = -(face_x * LIGHT[0] + face_y * LIGHT[1]) * (0.10 if not pressed else -0.05)
    grain = 0.012 * np.sin(Y * 7.3 * s + np.sin(X * 0.5) * 1.5)
    lum = lum + dome + grain
    c.paint(cov, np.stack([lum, lum, lum * 1.02], axis=-1))
    shift = 0.6 * s if pressed else 0.0
    cx, cy = w / 2.0 + shift, h / 2.0 + shift
    if symbol == "gear":
        d = _gear_distance(X, Y, cx, cy, 9.6 * s, 7.2 * s, 8, 3.0 * s)
    elif symbol == "left":
        d = polygon(X, Y, [(cx - 5.8 * s, cy), (cx + 4.6 * s, cy - 6.8 * s), (cx + 4.6 * s, cy + 6.8 * s)])
    else:
        d = polygon(X, Y, [(cx + 5.8 * s, cy), (cx - 4.6 * s, cy + 6.8 * s), (cx - 4.6 * s, cy - 6.8 * s)])
    c.paint(c.cover(d), (0.04, 0.04, 0.045))
    if pressed:
        c.paint(c.cover(rounded_rect(X, Y, inset, inset, w - 2 * inset, h - 2 * inset, 3.5 * s)),
                (0.0, 0.0, 0.0), 0.10)
    return c.image()


def popup_tile(size, seed):
    w, h = size
    rng = np.random.default_rng(seed)
    grain = rng.standard_normal((h, w)) * 0.018
    streak = gaussian_blur(rng.standard_normal((h, w)), 6.0, axes=(1,)) * 0.05
    lum = 0.165 + grain + streak
    rgb = np.stack([lum, lum, lum * 1.04], axis=-1)
    out = np.empty((h, w, 4), dtype=np.uint8)
    out[..., :3] = np.round(clamp01(rgb) * 255)
    out[..., 3] = 255
    return Image.fromarray(out, "RGBA")
