#!/usr/bin/env python3
"""Builds the dotted display typeface (a 5 x 7 dot-matrix face) as a TrueType file.

Every glyph is drawn on a grid of round dots: rows 0..6 stand on the baseline, rows -1 and -2 hold descenders and the
rows above 6 the accents of capitals. The output is deterministic: fixed timestamps, no other varying data.

The typeface has a licence of its own, the SIL Open Font License, Version 1.1 (FONT_LICENSE below), which its name
table carries; the plug-in that embeds it is under the GPL-3.0 (LICENSE at the repository's root).

Usage: make_typeface.py OUTPUT.ttf
"""

import math
import sys
import unicodedata

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Zundrel Dot"
STYLE = "Regular"
VERSION = "1.000"
UNITS_PER_EM = 1000
COLUMN_PITCH = 90
ROW_PITCH = 100
DOT_RADIUS = 37
ASCENT = 850
DESCENT = 250
FONT_LICENSE = "This Font Software is licensed under the SIL Open Font License, Version 1.1."
FONT_LICENSE_URL = "https://openfontlicense.org"
# 2024-01-01 00:00:00 UTC in seconds since 1904-01-01, the font's fixed creation and modification date.
FIXED_TIMESTAMP = 3786912000

# Rows are listed top to bottom; 7 rows cover 6..0, 8 rows 6..-1, 9 rows 6..-2.
BASE_GLYPHS = {
    " ": "..././././././..",
    "!": "#/#/#/#/#/./#",
    '"': "#.#/#.#/#.#/.../.../.../...",
    "#": ".#.#./.#.#./#####/.#.#./#####/.#.#./.#.#.",
    "$": "..#../.####/#.#../.###./..#.#/####./..#..",
    "%": "##.../##..#/...#./..#../.#.../#..##/...##",
    "&": ".##../#..#./#.#../.#.../#.#.#/#..#./.##.#",
    "'": "#/#/#/./././.",
    "(": "..#/.#./#../#../#../.#./..#",
    ")": "#../.#./..#/..#/..#/.#./#..",
    "*": "...../..#../#.#.#/.###./#.#.#/..#../.....",
    "+": "...../..#../..#../#####/..#../..#../.....",
    ",": "../../../../../##/##/.#/#.",
    "-": "..../..../..../####/..../..../....",
    ".": "../../../../../##/##",
    "/": "...../....#/...#./..#../.#.../#..../.....",
    "0": ".###./#...#/#..##/#.#.#/##..#/#...#/.###.",
    "1": ".#./##./.#./.#./.#./.#./###",
    "2": ".###./#...#/....#/...#./..#../.#.../#####",
    "3": "#####/...#./..#../...#./....#/#...#/.###.",
    "4": "...#./..##./.#.#./#..#./#####/...#./...#.",
    "5": "#####/#..../####./....#/....#/#...#/.###.",
    "6": "..##./.#.../#..../####./#...#/#...#/.###.",
    "7": "#####/....#/...#./..#../.#.../.#.../.#...",
    "8": ".###./#...#/#...#/.###./#...#/#...#/.###.",
    "9": ".###./#...#/#...#/.####/....#/...#./.##..",
    ":": "../##/##/../##/##/..",
    ";": "../##/##/../##/##/.#/#./..",
    "<": "...#/..#./.#../#.../.#../..#./...#",
    "=": "...../...../#####/...../#####/...../.....",
    ">": "#.../.#../..#./...#/..#./.#../#...",
    "?": ".###./#...#/....#/...#./..#../...../..#..",
    "@": ".###./#...#/#.###/#.#.#/#.###/#..../.###.",
    "A": ".###./#...#/#...#/#####/#...#/#...#/#...#",
    "B": "####./#...#/#...#/####./#...#/#...#/####.",
    "C": ".###./#...#/#..../#..../#..../#...#/.###.",
    "D": "####./#...#/#...#/#...#/#...#/#...#/####.",
    "E": "#####/#..../#..../####./#..../#..../#####",
    "F": "#####/#..../#..../####./#..../#..../#....",
    "G": ".###./#...#/#..../#.###/#...#/#...#/.####",
    "H": "#...#/#...#/#...#/#####/#...#/#...#/#...#",
    "I": "###/.#./.#./.#./.#./.#./###",
    "J": "..###/...#./...#./...#./...#./#..#./.##..",
    "K": "#...#/#..#./#.#../##.../#.#../#..#./#...#",
    "L": "#..../#..../#..../#..../#..../#..../#####",
    "M": "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#",
    "N": "#...#/#...#/##..#/#.#.#/#..##/#...#/#...#",
    "O": ".###./#...#/#...#/#...#/#...#/#...#/.###.",
    "P": "####./#...#/#...#/####./#..../#..../#....",
    "Q": ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#",
    "R": "####./#...#/#...#/####./#.#../#..#./#...#",
    "S": ".####/#..../#..../.###./....#/....#/####.",
    "T": "#####/..#../..#../..#../..#../..#../..#..",
    "U": "#...#/#...#/#...#/#...#/#...#/#...#/.###.",
    "V": "#...#/#...#/#...#/#...#/#...#/.#.#./..#..",
    "W": "#...#/#...#/#...#/#.#.#/#.#.#/#.#.#/.#.#.",
    "X": "#...#/#...#/.#.#./..#../.#.#./#...#/#...#",
    "Y": "#...#/#...#/.#.#./..#../..#../..#../..#..",
    "Z": "#####/....#/...#./..#../.#.../#..../#####",
    "[": "###/#../#../#../#../#../###",
    "\\": "...../#..../.#.../..#../...#./....#/.....",
    "]": "###/..#/..#/..#/..#/..#/###",
    "^": "..#../.#.#./#...#/...../...../...../.....",
    "_": "...../...../...../...../...../...../...../#####",
    "`": "#./.#/../../../../..",
    "a": "...../...../.###./....#/.####/#...#/.####",
    "b": "#..../#..../#.##./##..#/#...#/#...#/####.",
    "c": "...../...../.###./#..../#..../#...#/.###.",
    "d": "....#/....#/.##.#/#..##/#...#/#...#/.####",
    "e": "...../...../.###./#...#/#####/#..../.###.",
    "f": ".##./#..#/#.../###./#.../#.../#...",
    "g": "...../...../.####/#...#/#...#/#...#/.####/....#/.###.",
    "h": "#..../#..../#.##./##..#/#...#/#...#/#...#",
    "i": ".#./.../##./.#./.#./.#./###",
    "j": "..#/.../..#/..#/..#/..#/..#/#.#/.#.",
    "k": "#.../#.../#..#/#.#./##../#.#./#..#",
    "l": "##./.#./.#./.#./.#./.#./###",
    "m": "...../...../##.#./#.#.#/#.#.#/#.#.#/#.#.#",
    "n": "...../...../#.##./##..#/#...#/#...#/#...#",
    "o": "...../...../.###./#...#/#...#/#...#/.###.",
    "p": "...../...../####./#...#/#...#/#...#/####./#..../#....",
    "q": "...../...../.####/#...#/#...#/#...#/.####/....#/....#",
    "r": "...../...../#.##./##..#/#..../#..../#....",
    "s": "...../...../.####/#..../.###./....#/####.",
    "t": ".#../.#../####/.#../.#../.#.#/..#.",
    "u": "...../...../#...#/#...#/#...#/#..##/.##.#",
    "v": "...../...../#...#/#...#/#...#/.#.#./..#..",
    "w": "...../...../#...#/#...#/#.#.#/#.#.#/.#.#.",
    "x": "...../...../#...#/.#.#./..#../.#.#./#...#",
    "y": "...../...../#...#/#...#/#...#/#...#/.####/....#/.###.",
    "z": "...../...../#####/...#./..#../.#.../#####",
    "{": "..#/.#./.#./#../.#./.#./..#",
    "|": "#/#/#/#/#/#/#",
    "}": "#../.#./.#./..#/.#./.#./#..",
    "~": "...../...../.#.../#.#.#/...#./...../.....",
    # Latin-1 and common punctuation beyond ASCII, for names typed by users.
    "\u00a1": "#/./#/#/#/#/#",
    "\u00a2": "..#../.###./#.#../#.#../#.#../.###./..#..",
    "\u00a3": "..##./.#..#/.#.../###../.#.../.#..#/#.##.",
    "\u00a5": "#...#/.#.#./..#../#####/..#../#####/..#..",
    "\u00a7": ".###./#..../.##../#..#./.##../...#./###..",
    "\u00a9": ".###./#...#/#.#.#/##..#/#.#.#/#...#/.###.",
    "\u00ab": "...../...../..#.#/.#.#./#.#../.#.#./..#.#",
    "\u00ae": ".###./#...#/##.##/##.##/#.#.#/#...#/.###.",
    "\u00b0": ".#./#.#/.#./.../.../.../...",
    "\u00b1": "..#../..#../#####/..#../..#../...../#####",
    "\u00b2": "##./..#/.#./###/.../.../...",
    "\u00b3": "##./.##/..#/##./.../.../...",
    "\u00b5": "...../...../#...#/#...#/#...#/##..#/#.##./#..../#....",
    "\u00b7": "../../../##/##/../..",
    "\u00b9": ".#./##./.#./###/.../.../...",
    "\u00bb": "...../...../#.#../.#.#./..#.#/.#.#./#.#..",
    "\u00bf": "..#../...../..#../.#.../#..../#...#/.###.",
    "\u00c6": ".####/#.#../#.#../#####/#.#../#.#../#.###",
    "\u00d7": "...../#...#/.#.#./..#../.#.#./#...#/.....",
    "\u00d8": ".####/#..##/#.#.#/#.#.#/#.#.#/##..#/####.",
    "\u00df": ".##../#..#./#..#./#.#../#..#./#..#./#.##.",
    "\u00e6": "...../...../##.#./..#.#/.####/#.#../.##.#",
    "\u00f7": "...../..#../...../#####/...../..#../.....",
    "\u00f8": "...../...../.####/#..##/#.#.#/##..#/####.",
    "\u2013": "...../...../...../#####/...../...../.....",
    "\u2014": "......./......./......./#######/......./......./.......",
    "\u2018": ".#/#./##/../../../..",
    "\u2019": "##/.#/#./../../../..",
    "\u201c": ".#.#/#.#./##.#/..../..../..../....",
    "\u201d": "##.#/.#.#/#.#./..../..../..../....",
    "\u2022": "...../...../.###./.###./.###./...../.....",
    "\u2026": "...../...../...../...../...../...../#.#.#",
    "\u20ac": "..###/.#.../####./.#.../####./.#.../..###",
    "\u2122": "###.#...#/.#.##.##/.#.#.#.#/........./........./........./.........",
}

# Accents, top to bottom, drawn directly above the letter's top row (centred over the letter).
ACCENTS = {
    "grave": [".#...", "..#.."],
    "acute": ["...#.", "..#.."],
    "circumflex": ["..#..", ".#.#."],
    "tilde": [".#.#.", "#.#.."],
    "diaeresis": [".#.#."],
    "ring": ["..#..", ".#.#.", "..#.."],
}

# Bodies used for accented lowercase letters whose plain form has a dot of its own.
DOTLESS_I = ".../.../##./.#./.#./.#./###"


def parse_rows(pattern):
    """Returns {(row, column)} of dots and the width in columns for a pattern written top to bottom."""
    rows = pattern.split("/")
    width = max(len(r) for r in rows)
    top = 6 if len(rows) <= 9 else len(rows) - 3
    dots = set()
    for i, row in enumerate(rows):
        for col, ch in enumerate(row):
            if ch == "#":
                dots.add((top - i, col))
    return dots, width


def compose(base_char, accent):
    """An accented letter: the plain letter (an 'i' without its dot) with the accent above, or a cedilla below."""
    dots, width = parse_rows(DOTLESS_I if base_char == "i" else BASE_GLYPHS[base_char])
    result = set(dots)
    if accent == "cedilla":
        centre = width // 2
        return result | {(-1, centre), (-2, centre - 1), (-2, centre)}, width
    top_of_letter = max(row for row, _ in dots)
    offset = (5 - width) // 2
    for i, line in enumerate(reversed(ACCENTS[accent])):
        for col, ch in enumerate(line):
            if ch == "#" and 0 <= col - offset < width:
                result.add((top_of_letter + 1 + i, col - offset))
    return result, width


COMPOSED = {}
for letters, accent in (
    ("\u00c0\u00c8\u00cc\u00d2\u00d9\u00e0\u00e8\u00ec\u00f2\u00f9", "grave"),
    ("\u00c1\u00c9\u00cd\u00d3\u00da\u00dd\u00e1\u00e9\u00ed\u00f3\u00fa\u00fd", "acute"),
    ("\u00c2\u00ca\u00ce\u00d4\u00db\u00e2\u00ea\u00ee\u00f4\u00fb", "circumflex"),
    ("\u00c3\u00d1\u00d5\u00e3\u00f1\u00f5", "tilde"),
    ("\u00c4\u00cb\u00cf\u00d6\u00dc\u00e4\u00eb\u00ef\u00f6\u00fc\u00ff", "diaeresis"),
    ("\u00c5\u00e5", "ring"),
    ("\u00c7\u00e7", "cedilla"),
):
    for letter in letters:
        COMPOSED[letter] = (unicodedata.normalize("NFD", letter)[0], accent)


def glyph_dots(ch):
    if ch in BASE_GLYPHS:
        return parse_rows(BASE_GLYPHS[ch])
    return compose(*COMPOSED[ch])


def dot_contour(pen, cx, cy):
    # A circle as eight off-curve points on the circumscribed octagon, clockwise (outer contour in TrueType).
    r = DOT_RADIUS / math.cos(math.pi / 8)
    points = []
    for k in range(8):
        angle = math.pi / 2 - k * math.pi / 4 + math.pi / 8
        points.append((round(cx + r * math.cos(angle)), round(cy + r * math.sin(angle))))
    pen.qCurveTo(*points, None)
    pen.closePath()


def draw_glyph(dots, width):
    pen = TTGlyphPen(None)
    for row, col in sorted(dots):
        cx = COLUMN_PITCH * col + COLUMN_PITCH // 2 + COLUMN_PITCH // 2
        cy = ROW_PITCH * row + ROW_PITCH // 2
        dot_contour(pen, cx, cy)
    advance = COLUMN_PITCH * (width + 1)
    return pen.glyph(), advance


def notdef():
    dots = {(row, 0) for row in range(7)} | {(row, 4) for row in range(7)}
    dots |= {(0, c) for c in range(5)} | {(6, c) for c in range(5)}
    return dots, 5


def glyph_name(ch):
    if ch == " ":
        return "space"
    code = ord(ch)
    return "uni%04X" % code


def characters():
    chars = [chr(c) for c in range(0x20, 0x7F)]
    chars += sorted(c for c in BASE_GLYPHS if ord(c) > 0x7E)
    chars += sorted(COMPOSED)
    return sorted(set(chars), key=ord)


def build(path):
    chars = characters()
    glyph_order = [".notdef"] + [glyph_name(c) for c in chars] + ["uni00A0"]
    outlines = {".notdef": draw_glyph(*notdef())}
    for ch in chars:
        outlines[glyph_name(ch)] = draw_glyph(*glyph_dots(ch))
    outlines["uni00A0"] = outlines["space"]
    glyphs = {name: outline for name, (outline, _) in outlines.items()}
    advances = {name: advance for name, (_, advance) in outlines.items()}
    cmap = {ord(c): glyph_name(c) for c in chars}
    cmap[0xA0] = "uni00A0"

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(glyph_order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({n: (advances[n], getattr(glyf[n], "xMin", 0)) for n in glyph_order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable(
        {
            "copyright": "Copyright 2024 the Zundrel authors",
            "familyName": FAMILY,
            "styleName": STYLE,
            "uniqueFontIdentifier": "%s %s;%s" % (FAMILY, STYLE, VERSION),
            "fullName": "%s %s" % (FAMILY, STYLE),
            "version": "Version %s" % VERSION,
            "psName": "ZundrelDot-Regular",
            "designer": "The Zundrel authors",
            "description": "Dot-matrix display face for the Zundrel plug-in, 5 x 7 dots.",
            "licenseDescription": FONT_LICENSE,
            "licenseInfoURL": FONT_LICENSE_URL,
        },
        mac=False,
    )
    fb.setupOS2(
        version=4,
        achVendID="ZNDL",
        usWeightClass=400,
        usWidthClass=5,
        fsType=0,
        fsSelection=0x40,
        sTypoAscender=ASCENT,
        sTypoDescender=-DESCENT,
        sTypoLineGap=0,
        usWinAscent=1000,
        usWinDescent=DESCENT,
        sxHeight=450 + DOT_RADIUS,
        sCapHeight=650 + DOT_RADIUS,
        ulUnicodeRange1=0x00000003,
        ulUnicodeRange2=0x00000000,
        ulCodePageRange1=0x00000001,
        ulCodePageRange2=0x00000000,
        usDefaultChar=0,
        usBreakChar=32,
        usMaxContext=1,
    )
    fb.setupPost(keepGlyphNames=True, isFixedPitch=0, underlinePosition=-150, underlineThickness=DOT_RADIUS * 2)
    head = fb.font["head"]
    head.created = FIXED_TIMESTAMP
    head.modified = FIXED_TIMESTAMP
    head.fontRevision = float(VERSION)
    fb.font.recalcTimestamp = False
    fb.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
