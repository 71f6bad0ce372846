"""Reads the skin geometry from editor/SkinGeometry.h, the one place where sizes, positions and angle mappings live.

Only the simple declaration forms used in that header are understood (spaces inside the braces are optional):
    inline constexpr Size name{w, h};
    inline constexpr Rect name{x, y, w, h};
    inline constexpr Filmstrip name{frameWidth, frameHeight, frames};
    inline constexpr int|float name = literal;
    {decibels, frame, labelled},          (entries of dialMarks)
"""

import math
import os
import re
from dataclasses import dataclass

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "editor", "SkinGeometry.h")

_NUMBER = r"-?\d+(?:\.\d*)?f?"


def _num(text):
    text = text.strip().rstrip("f")
    return float(text) if "." in text else int(text)


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def centre(self):
        return (self.x + self.width / 2.0, self.y + self.height / 2.0)


@dataclass(frozen=True)
class Filmstrip:
    frame_width: int
    frame_height: int
    frames: int

    @property
    def image_size(self):
        return (self.frame_width, self.frame_height * self.frames)


@dataclass(frozen=True)
class DialMark:
    decibels: float
    frame: int
    labelled: bool


class Geometry:
    def __init__(self, path=HEADER):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.sizes = {}
        self.rects = {}
        self.filmstrips = {}
        self.scalars = {}
        for kind, name, body in re.findall(r"inline constexpr (Size|Rect|Filmstrip) (\w+)\s*\{([^}]*)\};", text):
            values = [_num(v) for v in body.split(",")]
            if kind == "Size":
                self.sizes[name] = tuple(values)
            elif kind == "Rect":
                self.rects[name] = Rect(*values)
            else:
                self.filmstrips[name] = Filmstrip(*values)
        for name, value in re.findall(r"inline constexpr (?:int|float) (\w+) = (%s);" % _NUMBER, text):
            self.scalars[name] = _num(value)
        marks = re.search(r"dialMarks\s*\{\s*\{(.*?)\}\s*\};", text, re.S)
        if marks is None:
            raise ValueError("dialMarks not found in " + path)
        self.dial_marks = [
            DialMark(float(_num(db)), int(frame), flag == "true")
            for db, frame, flag in re.findall(r"\{\s*(%s),\s*(\d+),\s*(true|false)\s*\}" % _NUMBER, marks.group(1))
        ]
        if not self.dial_marks:
            raise ValueError("dialMarks has no entries")

    def __getattr__(self, name):
        for table in ("sizes", "rects", "filmstrips", "scalars"):
            values = self.__dict__.get(table, {})
            if name in values:
                return values[name]
        raise AttributeError(name)

    # Same mappings as the constexpr functions of the header.
    def knob_frame_angle(self, frame):
        up = self.knobUpFrame
        if frame <= up:
            return self.knobFirstAngleDegrees * (up - frame) / up
        return self.knobLastAngleDegrees * (frame - up) / (self.knobFrames - 1 - up)

    def needle_frame_angle(self, frame):
        first, last = self.needleFirstAngleDegrees, self.needleLastAngleDegrees
        return first + (last - first) * frame / (self.meterNeedleStrip.frames - 1)

    def style_button_rects(self):
        return [
            Rect(self.styleRowLeft + i * self.styleRowPitch, self.styleRowTop, self.styleButtonSide, self.styleButtonSide)
            for i in range(self.styleButtonCount)
        ]


def polar(cx, cy, angle_degrees, radius):
    """Point at a clock angle (degrees clockwise from twelve o'clock) and radius around (cx, cy)."""
    a = math.radians(angle_degrees)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)
