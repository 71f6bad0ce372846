#!/usr/bin/env python3
"""Renders a preview sheet of the artwork into one PNG, for looking at it as a user would.

    preview.py OUTPUT.png [--resources DIR]

The sheet shows the editor composed at 100 %, 75 % and 50 % the way the editor lays it out (background stretched,
knobs from their own filmstrips, buttons fitted, the needle, the preset name and a message in the dotted face),
then every button in both states, the needle at the dial's printed marks, knob frames of every strip and lines of
the display face.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from geometry import Geometry  # noqa: E402

REPOSITORY = os.path.normpath(os.path.join(HERE, "..", ".."))
STYLE_ORDER = ("teal", "white", "blue", "red", "green", "orange", "purple")  # left to right on the panel
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class Resources:
    def __init__(self, folder):
        self.folder = folder
        self.cache = {}

    def image(self, name):
        if name not in self.cache:
            path = os.path.join(self.folder, "images", name + (".jpg" if name == "backgroundImage" else ".png"))
            self.cache[name] = Image.open(path).convert("RGBA")
        return self.cache[name]

    def frame(self, name, strip, index):
        img = self.image(name)
        top = index * strip.frame_height
        return img.crop((0, top, strip.frame_width, top + strip.frame_height))

    def font(self, size):
        return ImageFont.truetype(os.path.join(self.folder, "fonts", "displayTypeface.ttf"), size)


def fit(image, w, h):
    """Scales an image to fit (w, h), keeping proportions, centred, as the button looks do."""
    scale = min(w / image.width, h / image.height)
    sw, sh = max(1, round(image.width * scale)), max(1, round(image.height * scale))
    scaled = image if (sw, sh) == image.size else image.resize((sw, sh), Image.LANCZOS)
    layer = Image.new("RGBA", (w, h))
    layer.alpha_composite(scaled, ((w - sw) // 2, (h - sh) // 2))
    return layer


def centred_text(layer, box, text, font, colour):
    draw = ImageDraw.Draw(layer)
    x, y, w, h = box
    draw.text((x + w / 2.0, y + h / 2.0), text, font=font, fill=colour, anchor="mm")


def compose_editor(R, G, scale, state):
    t = lambda v: int(v * scale)  # noqa: E731
    W, H = t(1140), t(400)
    editor = R.image("backgroundImage").resize((W, H), Image.LANCZOS) if scale != 1.0 else R.image(
        "backgroundImage").copy()
    suffix = {1.0: "", 0.75: "75", 0.5: "50"}[scale]
    strip_suffix = {1.0: "100", 0.75: "75", 0.5: "50"}[scale]
    for knob, frame in state["knobs"].items():
        rect = G.rects[knob + "KnobBounds" + suffix]
        kind = "small" if knob in ("resonance", "mix") else "large"
        name = kind + "KnobFilmstrip" + strip_suffix
        strip = G.filmstrips[name]
        assert (strip.frame_width, strip.frame_height) == (rect.width, rect.height)
        editor.alpha_composite(R.frame(name, strip, frame), (rect.x, rect.y))

    def place(image, rect):
        x, y, w, h = t(rect.x), t(rect.y), t(rect.width), t(rect.height)
        editor.alpha_composite(fit(image, w, h), (x, y))

    # The editor's rule (editor/EditorLayout.cpp): separately truncated terms around the middle column.
    x0 = t(G.editorSize[0] // 2) - t(G.styleButtonSide // 2)
    p = t(G.styleRowPitch)
    side = t(G.styleButtonSide)
    middle = G.styleButtonCount // 2
    for i, colour in enumerate(STYLE_ORDER):
        lit = colour == state["style"]
        img = R.image(colour + ("ButtonOnImage" if lit else "ButtonOffImage"))
        editor.alpha_composite(fit(img, side, side), (x0 + (i - middle) * p, t(G.styleRowTop)))
    place(R.image("bypassOnImage" if state["bypass"] else "bypassOffImage"), G.bypassButtonBounds)
    place(R.image("switchKnobLeftImage" if state["left"] else "switchKnobRightImage"), G.toggleSwitchLeftBounds)
    place(R.image("switchKnobLeftImage" if state["right"] else "switchKnobRightImage"), G.toggleSwitchRightBounds)
    place(R.image("resizerButtonImage"), G.resizerButtonBounds)
    place(R.image("presetsLeftImage"), G.presetsLeftButtonBounds)
    place(R.image("presetsRightImage"), G.presetsRightButtonBounds)
    needle = R.frame("meterNeedleStrip", G.meterNeedleStrip, state["needle"])
    m = G.meterBounds
    needle = needle.resize((t(191), t(87)), Image.LANCZOS) if scale != 1.0 else needle
    editor.alpha_composite(needle, (t(m.x), t(m.y)))
    text = Image.new("RGBA", editor.size)
    box = G.presetNameBox
    centred_text(text, (t(box.x), t(box.y), t(box.width), t(box.height)), state["preset"],
                 R.font(round(G.presetNameFontHeight * scale)), (255, 255, 255, 0x99))
    label = G.messageLabelBounds
    centred_text(text, (t(label.x), t(label.y), t(label.width), t(label.height)), state["message"],
                 R.font(int(G.messageFontHeight * scale + 0.5)), (250, 250, 210, 204))
    editor.alpha_composite(text)
    return editor


def caption(sheet, x, y, text):
    ImageDraw.Draw(sheet).text((x, y), text, font=ImageFont.truetype(LABEL_FONT, 12), fill=(220, 220, 220))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output")
    parser.add_argument("--resources", default=os.path.join(REPOSITORY, "resources"))
    args = parser.parse_args()
    G = Geometry()
    R = Resources(args.resources)
    state = {
        "knobs": {"frequency": 0, "bandwidth": 64, "drive": 105, "outputGain": 127, "resonance": 30, "mix": 84},
        "style": "red",
        "bypass": True,
        "left": True,
        "right": False,
        "needle": 41,
        "preset": "Synth lead presence",
        "message": "Drive 83 %",
    }
    sheet = Image.new("RGBA", (1440, 1560), (48, 48, 52, 255))
    y = 10
    caption(sheet, 10, y, "100 %")
    sheet.alpha_composite(compose_editor(R, G, 1.0, state), (10, y + 16))
    y += 16 + 400 + 14
    caption(sheet, 10, y, "75 %")
    caption(sheet, 10 + 855 + 10, y, "50 %")
    state75 = dict(state, message="Oversampling set to x4", style="orange", bypass=False, needle=20)
    sheet.alpha_composite(compose_editor(R, G, 0.75, state75), (10, y + 16))
    state50 = dict(state, message="Pre filter", style="teal", left=False, right=True, needle=52)
    sheet.alpha_composite(compose_editor(R, G, 0.5, state50), (10 + 855 + 10, y + 16))
    y += 16 + 300 + 14

    caption(sheet, 10, y, "buttons: lit / unlit, on / off, normal / pressed (1:1, then 2x)")
    x = 10
    row_y = y + 18
    items = []
    for colour in STYLE_ORDER:
        items += [colour + "ButtonOnImage", colour + "ButtonOffImage"]
    items += ["bypassOnImage", "bypassOffImage", "switchKnobLeftImage", "switchKnobRightImage",
              "resizerButtonImage", "resizerButtonDownImage", "presetsLeftImage", "presetsLeftDownImage",
              "presetsRightImage", "presetsRightDownImage"]
    metal = R.image("backgroundImage").crop((120, 300, 1100, 400))
    sheet.alpha_composite(metal.crop((0, 0, 1420 - 10 if metal.width > 1410 else metal.width, 60)), (x, row_y))
    sheet.alpha_composite(R.image("backgroundImage").crop((120, 300, 560, 360)), (990, row_y))
    for name in items:
        img = R.image(name)
        if x + img.width > 1430:
            break
        sheet.alpha_composite(img, (x, row_y + 4))
        x += img.width + 4
    x = 10
    row_y += 62
    strip_bg = R.image("backgroundImage").crop((100, 100, 1140, 220))
    sheet.alpha_composite(strip_bg, (10, row_y))
    sheet.alpha_composite(R.image("backgroundImage").crop((100, 100, 500, 220)), (1040, row_y))
    for name in items[14:]:
        img = R.image(name)
        big = img.resize((img.width * 2, img.height * 2), Image.NEAREST)
        sheet.alpha_composite(big, (x, row_y + 2))
        x += big.width + 6
    for colour in ("red", "white", "blue"):
        for state_name in ("On", "Off"):
            img = R.image(colour + "Button" + state_name + "Image")
            big = img.resize((96, 96), Image.NEAREST)
            if x + 96 > 1430:
                break
            sheet.alpha_composite(big, (x, row_y + 2))
            x += 100
    y = row_y + 124

    caption(sheet, 10, y, "needle at the frames of the printed marks (-48, -24, -12, -6, 0, +5 dB) over the dial")
    face = G.meterDialFace
    crop_box = (face.x - 8, face.y - 8, face.x + face.width + 8, face.y + face.height + 8)
    x = 10
    for mark in [mk for mk in G.dial_marks if mk.labelled]:
        dial = R.image("backgroundImage").crop(crop_box)
        needle = R.frame("meterNeedleStrip", G.meterNeedleStrip, mark.frame)
        dial.alpha_composite(needle, (G.meterBounds.x - crop_box[0], G.meterBounds.y - crop_box[1]))
        sheet.alpha_composite(dial, (x, y + 16))
        x += dial.width + 6
    y += 16 + crop_box[3] - crop_box[1] + 10

    caption(sheet, 10, y, "knob frames 0, 32, 64, 96, 127 of every strip")
    x = 10
    panel = R.image("backgroundImage").crop((500, 280, 1100, 400))
    for name in ("largeKnobFilmstrip100", "largeKnobFilmstrip75", "largeKnobFilmstrip50",
                 "smallKnobFilmstrip100", "smallKnobFilmstrip75", "smallKnobFilmstrip50"):
        strip = G.filmstrips[name]
        for f in (0, 32, 64, 96, 127):
            tile = panel.crop((0, 0, strip.frame_width + 4, strip.frame_height + 4))
            tile.alpha_composite(R.frame(name, strip, f), (2, 2))
            if x + tile.width > 1430:
                x = 10
                y += 104
            sheet.alpha_composite(tile, (x, y + 16))
            x += tile.width + 3
    y += 16 + 104

    caption(sheet, 10, y, "display face")
    draw = ImageDraw.Draw(sheet)
    line = "Vocal poke (send) \u2013 Oversampling set to x16 \u2013 75% \u00c4\u00e9\u00f1\u00df\u00b0"
    yy = y + 18
    for size in (36, 23, 19, 14, 9):
        draw.rectangle((10, yy, 1430, yy + size + 8), fill=(10, 11, 12, 255))
        draw.text((16, yy + 4), line, font=R.font(size), fill=(250, 250, 210, 230))
        yy += size + 12
    sheet = sheet.crop((0, 0, 1440, yy + 10))
    sheet.save(args.output)


if __name__ == "__main__":
    main()
