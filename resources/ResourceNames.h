/*
 * Gives each embedded file a constexpr reference made of two parts: the address of its generated
 * data pointer and its generated size constant. Callers get the bytes through data() at the moment
 * of use and read size directly. The references live in the generated namespace next to the names
 * they wrap, so a drawing site writes BinaryData::backgroundImage where it would otherwise write
 * the suffixed name. Because they are inline constexpr, each reference is a single object shared
 * by every translation unit that includes this header.
 */
#pragma once

// The embedded images and the display typeface under their logical names. The build embeds each file under a name
// that carries its extension (backgroundImage_jpg); these references drop it, so code names what it draws, not the
// file format it happens to be stored in.

#include "BinaryData.h"

namespace zundrel
{

// One embedded file: its first byte and its length. The data pointer is read through the generated variable, so
// these references need no initialisation order between translation units.
struct EmbeddedResource
{
    // This holds the address of the generated pointer variable, not the data itself. An address is
    // a constant expression while the pointer's value is not, and that is what lets every
    // reference below be constexpr.
    const char* const* bytes;
    // The byte count copied from the generated size constant; it stays fixed for the life of the
    // program.
    int size;

    // Dereferences on every call, so it returns whatever the generated pointer holds at call time.
    // Every reference below sets bytes to a variable's address, so bytes is never null here.
    const char* data() const noexcept { return *bytes; }
};

} // namespace zundrel

namespace BinaryData
{

// Each initialiser pairs one generated pointer with the size constant of the same file. A
// mismatched pair would still compile but report the wrong length, so rename both names together.
inline constexpr zundrel::EmbeddedResource backgroundImage{&backgroundImage_jpg, backgroundImage_jpgSize};
inline constexpr zundrel::EmbeddedResource popupTileImage{&popupTileImage_png, popupTileImage_pngSize};
// The button images come in pairs per colour, On and Off, whose names differ only in that suffix;
// code that swaps images by state relies on both members of a pair existing.
inline constexpr zundrel::EmbeddedResource redButtonOnImage{&redButtonOnImage_png, redButtonOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource redButtonOffImage{&redButtonOffImage_png, redButtonOffImage_pngSize};
inline constexpr zundrel::EmbeddedResource greenButtonOnImage{&greenButtonOnImage_png, greenButtonOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource greenButtonOffImage{&greenButtonOffImage_png, greenButtonOffImage_pngSize};
inline constexpr zundrel::EmbeddedResource blueButtonOnImage{&blueButtonOnImage_png, blueButtonOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource blueButtonOffImage{&blueButtonOffImage_png, blueButtonOffImage_pngSize};
inline constexpr zundrel::EmbeddedResource tealButtonOnImage{&tealButtonOnImage_png, tealButtonOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource tealButtonOffImage{&tealButtonOffImage_png, tealButtonOffImage_pngSize};
inline constexpr zundrel::EmbeddedResource whiteButtonOnImage{&whiteButtonOnImage_png, whiteButtonOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource whiteButtonOffImage{&whiteButtonOffImage_png, whiteButtonOffImage_pngSize};
inline constexpr zundrel::EmbeddedResource purpleButtonOnImage{&purpleButtonOnImage_png, purpleButtonOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource purpleButtonOffImage{&purpleButtonOffImage_png,
                                                                purpleButtonOffImage_pngSize};
inline constexpr zundrel::EmbeddedResource orangeButtonOnImage{&orangeButtonOnImage_png, orangeButtonOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource orangeButtonOffImage{&orangeButtonOffImage_png,
                                                                orangeButtonOffImage_pngSize};
// The bypass images follow the same On and Off pairing as the coloured buttons.
inline constexpr zundrel::EmbeddedResource bypassOnImage{&bypassOnImage_png, bypassOnImage_pngSize};
inline constexpr zundrel::EmbeddedResource bypassOffImage{&bypassOffImage_png, bypassOffImage_pngSize};
// Two images of the switch knob, one for each side, named Left and Right.
inline constexpr zundrel::EmbeddedResource switchKnobLeftImage{&switchKnobLeftImage_png, switchKnobLeftImage_pngSize};
inline constexpr zundrel::EmbeddedResource switchKnobRightImage{&switchKnobRightImage_png,
                                                                switchKnobRightImage_pngSize};
// Resizer and preset-arrow images come as a plain image plus a Down variant, each embedded as its
// own file.
inline constexpr zundrel::EmbeddedResource resizerButtonImage{&resizerButtonImage_png, resizerButtonImage_pngSize};
inline constexpr zundrel::EmbeddedResource resizerButtonDownImage{&resizerButtonDownImage_png,
                                                                  resizerButtonDownImage_pngSize};
inline constexpr zundrel::EmbeddedResource presetsLeftImage{&presetsLeftImage_png, presetsLeftImage_pngSize};
inline constexpr zundrel::EmbeddedResource presetsLeftDownImage{&presetsLeftDownImage_png,
                                                                presetsLeftDownImage_pngSize};
inline constexpr zundrel::EmbeddedResource presetsRightImage{&presetsRightImage_png, presetsRightImage_pngSize};
inline constexpr zundrel::EmbeddedResource presetsRightDownImage{&presetsRightDownImage_png,
                                                                 presetsRightDownImage_pngSize};
// Six knob filmstrips, large and small, each with three variants that differ only by the trailing
// number in the name. Each variant points at its own generated file.
inline constexpr zundrel::EmbeddedResource largeKnobFilmstrip100{&largeKnobFilmstrip100_png,
                                                                 largeKnobFilmstrip100_pngSize};
inline constexpr zundrel::EmbeddedResource largeKnobFilmstrip75{&largeKnobFilmstrip75_png,
                                                                largeKnobFilmstrip75_pngSize};
inline constexpr zundrel::EmbeddedResource largeKnobFilmstrip50{&largeKnobFilmstrip50_png,
                                                                largeKnobFilmstrip50_pngSize};
inline constexpr zundrel::EmbeddedResource smallKnobFilmstrip100{&smallKnobFilmstrip100_png,
                                                                 smallKnobFilmstrip100_pngSize};
inline constexpr zundrel::EmbeddedResource smallKnobFilmstrip75{&smallKnobFilmstrip75_png,
                                                                smallKnobFilmstrip75_pngSize};
inline constexpr zundrel::EmbeddedResource smallKnobFilmstrip50{&smallKnobFilmstrip50_png,
                                                                smallKnobFilmstrip50_pngSize};
inline constexpr zundrel::EmbeddedResource meterNeedleStrip{&meterNeedleStrip_png, meterNeedleStrip_pngSize};
// The only font file in the set; data() and size give its raw bytes.
inline constexpr zundrel::EmbeddedResource displayTypeface{&displayTypeface_ttf, displayTypeface_ttfSize};

} // namespace BinaryData
