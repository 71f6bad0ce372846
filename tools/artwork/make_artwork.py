#!/usr/bin/env python3
"""Generates every embedded image and the display typeface of the plug-in.

    make_artwork.py [--out DIR] [--only NAME ...] [--jobs N]

Writes DIR/images/<logicalName>.png|.jpg and DIR/fonts/displayTypeface.ttf (DIR defaults to the repository's
resources folder). The output depends only on this code, editor/SkinGeometry.h, the fixed seeds below and the
system's fonts and image libraries: running it twice gives the same bytes.
"""

import argparse
import multiprocessing
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import background  # noqa: E402
import controls  # noqa: E402
import make_typeface  # noqa: E402
from geometry import Geometry  # noqa: E402

REPOSITORY = os.path.normpath(os.path.join(HERE, "..", ".."))
JPEG_QUALITY = 92
STYLE_COLOURS = ("red", "green", "blue", "teal", "white", "purple", "orange")


def save_png(image, path):
    assert image.mode == "RGBA"
    image.save(path, format="PNG", optimize=False, compress_level=9)


def save_jpeg(image, path):
    assert image.mode == "RGB"
    image.save(path, format="JPEG", quality=JPEG_QUALITY, subsampling=0, optimize=False, progressive=False)


def jobs(G):
    """Every output as (logical name, file name, function returning a PIL image)."""
    out = [("backgroundImage", "backgroundImage.jpg", lambda: background.background(G, seed=1140))]
    out.append(("popupTileImage", "popupTileImage.png", lambda: controls.popup_tile(G.popupTileImageSize, seed=273)))
    for colour in STYLE_COLOURS:
        hue = controls.HUES[colour]
        side = G.styleButtonImageSize[0]
        out.append((colour + "ButtonOnImage", colour + "ButtonOnImage.png",
                    lambda hue=hue: controls.lamp_key(side, hue, True)))
        out.append((colour + "ButtonOffImage", colour + "ButtonOffImage.png",
                    lambda hue=hue: controls.lamp_key(side, hue, False)))
    out += [
        ("bypassOnImage", "bypassOnImage.png", lambda: controls.bypass_rocker(G.bypassImageSize, True)),
        ("bypassOffImage", "bypassOffImage.png", lambda: controls.bypass_rocker(G.bypassImageSize, False)),
        ("switchKnobLeftImage", "switchKnobLeftImage.png", lambda: controls.slide_switch(G.switchImageSize, True)),
        ("switchKnobRightImage", "switchKnobRightImage.png",
         lambda: controls.slide_switch(G.switchImageSize, False)),
        ("resizerButtonImage", "resizerButtonImage.png",
         lambda: controls.square_key(G.resizerButtonImageSize, "gear", False)),
        ("resizerButtonDownImage", "resizerButtonDownImage.png",
         lambda: controls.square_key(G.resizerButtonImageSize, "gear", True)),
        ("presetsLeftImage", "presetsLeftImage.png",
         lambda: controls.square_key(G.presetArrowImageSize, "left", False)),
        ("presetsLeftDownImage", "presetsLeftDownImage.png",
         lambda: controls.square_key(G.presetArrowImageSize, "left", True)),
        ("presetsRightImage", "presetsRightImage.png",
         lambda: controls.square_key(G.presetArrowImageSize, "right", False)),
        ("presetsRightDownImage", "presetsRightDownImage.png",
         lambda: controls.square_key(G.presetArrowImageSize, "right", True)),
    ]
    for seed, name in enumerate(("largeKnobFilmstrip100", "largeKnobFilmstrip75", "largeKnobFilmstrip50",
                                 "smallKnobFilmstrip100", "smallKnobFilmstrip75", "smallKnobFilmstrip50")):
        strip = G.filmstrips[name]
        out.append((name, name + ".png",
                    lambda strip=strip, seed=seed: controls.knob_filmstrip(strip, G.knob_frame_angle, G.knobRadiusFraction, 95 + seed)))
    out.append(("meterNeedleStrip", "meterNeedleStrip.png",
                lambda: controls.needle_strip(G.meterNeedleStrip, G)))
    return out


def _render(args):
    name, out_dir = args
    G = Geometry()
    for logical, file_name, make in jobs(G):
        if logical == name:
            path = os.path.join(out_dir, "images", file_name)
            image = make()
            (save_jpeg if file_name.endswith(".jpg") else save_png)(image, path)
            return path
    raise KeyError(name)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(REPOSITORY, "resources"))
    parser.add_argument("--only", nargs="*", help="logical names to regenerate (default: all)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()

    os.makedirs(os.path.join(args.out, "images"), exist_ok=True)
    os.makedirs(os.path.join(args.out, "fonts"), exist_ok=True)
    names = [logical for logical, _, _ in jobs(Geometry())]
    wanted = args.only if args.only else names + ["displayTypeface"]
    unknown = [n for n in wanted if n not in names and n != "displayTypeface"]
    if unknown:
        parser.error("unknown names: " + ", ".join(unknown))

    if "displayTypeface" in wanted:
        make_typeface.build(os.path.join(args.out, "fonts", "displayTypeface.ttf"))
    images = [(n, args.out) for n in wanted if n != "displayTypeface"]
    # Largest jobs first so that the pool stays busy.
    images.sort(key=lambda item: ("Filmstrip" not in item[0], item[0] != "backgroundImage"))
    if args.jobs > 1 and len(images) > 1:
        with multiprocessing.Pool(args.jobs) as pool:
            for path in pool.imap_unordered(_render, images):
                print(os.path.relpath(path, args.out))
    else:
        for item in images:
            print(os.path.relpath(_render(item), args.out))


if __name__ == "__main__":
    main()
