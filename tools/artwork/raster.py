"""A small deterministic rasteriser on numpy: signed-distance shapes, premultiplied compositing, blur, text masks.

Coordinates are in output pixels (0,0 = top-left corner of the image); a canvas may be supersampled, in which case
every shape is evaluated at ss x ss sample points per pixel and averaged down at the end.
"""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
SANS = FONT_DIR + "DejaVuSans.ttf"
SANS_BOLD = FONT_DIR + "DejaVuSans-Bold.ttf"


def clamp01(a):
    return np.clip(a, 0.0, 1.0)


def smoothstep(e0, e1, x):
    t = clamp01((np.asarray(x, dtype=np.float64) - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    """Linear blend of colours (tuples or arrays) by t, broadcasting t over the colour channels."""
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    t = np.asarray(t, dtype=np.float64)
    if t.ndim:
        t = t[..., None]
    return a + (b - a) * t


class Canvas:
    def __init__(self, width, height, ss=1):
        self.width, self.height, self.ss = width, height, ss
        xs = (np.arange(width * ss, dtype=np.float64) + 0.5) / ss
        ys = (np.arange(height * ss, dtype=np.float64) + 0.5) / ss
        self.X, self.Y = np.meshgrid(xs, ys)
        self.rgba = np.zeros((height * ss, width * ss, 4), dtype=np.float64)

    def view(self, x0, y0, x1, y1):
        """A canvas over the pixel box [x0, x1) x [y0, y1) that paints straight into this one."""
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        v = Canvas.__new__(Canvas)
        v.width, v.height, v.ss = x1 - x0, y1 - y0, self.ss
        s = self.ss
        v.X = self.X[y0 * s : y1 * s, x0 * s : x1 * s]
        v.Y = self.Y[y0 * s : y1 * s, x0 * s : x1 * s]
        v.rgba = self.rgba[y0 * s : y1 * s, x0 * s : x1 * s]
        return v

    # ---- coverage from a signed distance (negative inside), antialiased over one sample.
    def cover(self, d):
        return clamp01(0.5 - d * self.ss)

    def paint(self, coverage, colour, opacity=1.0):
        """Source-over with a straight colour (tuple or per-sample array) through a coverage mask."""
        a = clamp01(np.asarray(coverage, dtype=np.float64) * opacity)
        colour = np.asarray(colour, dtype=np.float64)
        if colour.ndim == 1:
            colour = np.broadcast_to(colour, self.rgba.shape[:2] + (3,))
        src_rgb = colour * a[..., None]
        self.rgba[..., :3] = src_rgb + self.rgba[..., :3] * (1.0 - a[..., None])
        self.rgba[..., 3] = a + self.rgba[..., 3] * (1.0 - a)

    def erase(self, coverage):
        """Removes paint where coverage is 1 (destination-out)."""
        keep = 1.0 - clamp01(coverage)
        self.rgba *= keep[..., None]

    def paint_mask_upsampled(self, mask, colour, opacity=1.0, dx=0, dy=0):
        """Paints a mask given at output resolution (e.g. text), shifted by whole pixels."""
        m = np.roll(np.roll(mask, dy, axis=0), dx, axis=1)
        if self.ss > 1:
            m = np.repeat(np.repeat(m, self.ss, axis=0), self.ss, axis=1)
        self.paint(m, colour, opacity)

    def alpha(self):
        return self.rgba[..., 3].copy()

    def image(self):
        """Averages the samples down to pixels and returns an 8-bit RGBA PIL image (straight alpha)."""
        p = self.rgba
        if self.ss > 1:
            h, w, s = self.height, self.width, self.ss
            p = p.reshape(h, s, w, s, 4).mean(axis=(1, 3))
        a = p[..., 3]
        rgb = np.where(a[..., None] > 1e-6, p[..., :3] / np.maximum(a[..., None], 1e-6), 0.0)
        out = np.empty(p.shape, dtype=np.uint8)
        out[..., :3] = np.round(clamp01(rgb) * 255.0)
        out[..., 3] = np.round(clamp01(a) * 255.0)
        out[out[..., 3] == 0] = 0
        return Image.fromarray(out, "RGBA")

    def opaque_rgb(self):
        """The canvas as an opaque RGB float array at output resolution (for the background)."""
        p = self.rgba
        if self.ss > 1:
            h, w, s = self.height, self.width, self.ss
            p = p.reshape(h, s, w, s, 4).mean(axis=(1, 3))
        return p[..., :3]


# ---- signed distances, in output pixels


def circle(X, Y, cx, cy, r):
    return np.hypot(X - cx, Y - cy) - r


def rounded_rect(X, Y, x, y, w, h, r):
    cx, cy = x + w / 2.0, y + h / 2.0
    qx = np.abs(X - cx) - (w / 2.0 - r)
    qy = np.abs(Y - cy) - (h / 2.0 - r)
    outside = np.hypot(np.maximum(qx, 0.0), np.maximum(qy, 0.0))
    inside = np.minimum(np.maximum(qx, qy), 0.0)
    return outside + inside - r


def rounded_rect_normal(X, Y, x, y, w, h, r):
    """Unit outward direction of the nearest edge of a rounded rectangle (for bevel lighting)."""
    cx, cy = x + w / 2.0, y + h / 2.0
    qx = np.abs(X - cx) - (w / 2.0 - r)
    qy = np.abs(Y - cy) - (h / 2.0 - r)
    sx, sy = np.sign(X - cx), np.sign(Y - cy)
    corner = (qx > 0) & (qy > 0)
    length = np.maximum(np.hypot(qx, qy), 1e-9)
    nx = np.where(corner, qx / length, np.where(qx > qy, 1.0, 0.0))
    ny = np.where(corner, qy / length, np.where(qx > qy, 0.0, 1.0))
    return nx * sx, ny * sy


def segment(X, Y, x0, y0, x1, y1, r0, r1=None):
    """Distance to a capsule from (x0,y0) to (x1,y1) whose radius tapers from r0 to r1."""
    if r1 is None:
        r1 = r0
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = clamp01(((X - x0) * dx + (Y - y0) * dy) / length2)
    px, py = x0 + t * dx, y0 + t * dy
    return np.hypot(X - px, Y - py) - (r0 + (r1 - r0) * t)


def polygon(X, Y, points):
    """Signed distance to a convex polygon given clockwise in screen coordinates (y down)."""
    d = np.full(X.shape, -np.inf)
    n = len(points)
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        # Outward normal for clockwise order on a y-down screen.
        nx, ny = ey / length, -ex / length
        d = np.maximum(d, (X - ax) * nx + (Y - ay) * ny)
    return d


# ---- filters


def box_blur(a, radius, axis):
    if radius < 1:
        return a
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (radius + 1, radius)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis)
    hi = np.take(c, np.arange(2 * radius + 1, 2 * radius + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * radius + 1)


def gaussian_blur(a, sigma, axes=(0, 1)):
    """Approximates a Gaussian of the given sigma (in samples) by three box blurs per axis."""
    if sigma <= 0:
        return a
    radius = max(1, int(round(math.sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)))
    for axis in axes:
        for _ in range(3):
            a = box_blur(a, radius, axis)
    return a


def shifted(a, dx, dy):
    """Shifts an array by whole samples, filling with zeros."""
    out = np.zeros_like(a)
    h, w = a.shape[:2]
    xs0, xs1 = max(0, -dx), min(w, w - dx)
    ys0, ys1 = max(0, -dy), min(h, h - dy)
    out[ys0 + dy : ys1 + dy, xs0 + dx : xs1 + dx] = a[ys0:ys1, xs0:xs1]
    return out


# ---- text


def text_mask(width, height, text, font_path, size, x, y, anchor="mm", tracking=0.0):
    """Renders text into an 8-bit coverage mask (as floats 0..1) of the given size.

    tracking adds that many pixels between letters; the text is then placed as a whole at the anchor.
    """
    font = ImageFont.truetype(font_path, size)
    img = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(img)
    if tracking == 0.0:
        draw.text((x, y), text, font=font, fill=255, anchor=anchor)
    else:
        advances = [font.getlength(ch) for ch in text]
        total = sum(advances) + tracking * (len(text) - 1)
        if anchor[0] == "m":
            start = x - total / 2.0
        elif anchor[0] == "r":
            start = x - total
        else:
            start = x
        pen = start
        for ch, adv in zip(text, advances):
            draw.text((round(pen), y), ch, font=font, fill=255, anchor="l" + anchor[1])
            pen += adv + tracking
    return np.asarray(img, dtype=np.float64) / 255.0


def value_noise_1d(rng, n, scale):
    """Smooth 1-D noise of length n with features about `scale` samples long."""
    knots = rng.standard_normal(int(n / scale) + 3)
    pos = np.arange(n) / scale
    i = np.floor(pos).astype(int)
    f = pos - i
    f = f * f * (3 - 2 * f)
    return knots[i] * (1 - f) + knots[i + 1] * f
