/*
 * Captures an X window's pixels as an opaque ARGB picture. It opens the default display, reads the
 * window's size, grabs the whole window as one ZPixmap image, then scales each pixel's red, green
 * and blue mask fields to eight bits. Any failure returns the still-empty picture, and the
 * unique_ptr deleters close the display and free the image on every return.
 */
#include "tests/host/WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace zundrel::hosttest
{
namespace
{
// Moves a masked channel of an X pixel down to eight bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    // Finds the mask's lowest set bit; the zero check above keeps this loop from running forever.
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long maximum = mask >> shift;
    // Integer division truncates: with a 5-bit mask 0xf800, a field value of 16 gives 16 * 255 /
    // 31 = 131.
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255u / maximum);
}
} // namespace

WindowPicture captureWindow(unsigned long windowId)
{
    WindowPicture picture;
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (display == nullptr)
        return picture;

    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display.get(), windowId, &attributes) == 0)
        return picture;

    const auto destroy = [](XImage* x) { XDestroyImage(x); };
    const std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display.get(), windowId, 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap),
        destroy);
    if (image == nullptr)
        return picture;

    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.argb.reserve(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            // Alpha is always 0xff, with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
            // 7.
            picture.argb.push_back(0xff000000u | channel(pixel, image->red_mask) << 16 |
                                   channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask));
        }
    return picture;
}

} // namespace zundrel::hosttest
