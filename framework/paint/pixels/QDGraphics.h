// QDGraphics: pixel helpers on RGBA8888 engine images (one pixel, premultiplied alpha, flood fill).
#pragma once

#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Image;
}

class QDGraphics {
public:
    QDGraphics() = delete;

    // Pixel (x, y) counted from the image's first row. Outside the image a read gives transparent black
    // and a write does nothing.
    static void getPointColor(eng::Image* image, int x, int y, eng::Color4B& out);
    static void getImagePointColor(eng::Image* image, int x, int y, eng::Color4B& out);
    static eng::Color4B getImagePointColor(eng::Image* image, int x, int y);
    static void setPointColor(eng::Image* image, int x, int y, const eng::Color4B& colour);
    static void setImagePointColor(eng::Image* image, int x, int y, const eng::Color4B& colour);

    // Straight to premultiplied alpha.
    static void blendAlpha(eng::Image* image);
    // Premultiplied to straight alpha; a component above its alpha (additive drawing) gives 255.
    static void unblendAlpha(eng::Image* image);

    // True when the summed absolute difference to some entry is at most tolerance.
    static bool ccc4BEqual(const eng::Color4B& colour, const std::vector<eng::Color4B>& colours, int tolerance);

    // Scanline flood fill from seed up to the boundary colours; it reaches the image's outer rows and
    // columns (the image edge stops it like a boundary).
    static void fillColor(eng::Image* image, const eng::Vec2& seed, const eng::Color4B& fillColour,
                          const std::vector<eng::Color4B>& boundaryColours, int tolerance);
    static void fillColor(eng::Image* image, const eng::Vec2& seed, const eng::Color4B& fillColour,
                          const eng::Color4B& boundaryColour, int tolerance);
    // Fills row seed.y from seed.x - 1 leftwards or from seed.x rightwards; returns how many pixels it set.
    static int fillLine(eng::Image* image, const eng::Vec2& seed, const eng::Color4B& fillColour,
                        const std::vector<eng::Color4B>& boundaryColours, bool leftwards, int tolerance);
    // Pushes one seed per run of unfilled, non-boundary pixels of row y between xLeft and xRight.
    static void searchNewSeed(eng::Image* image, std::vector<eng::Vec2>& seeds, int xLeft, int xRight, int y,
                              const eng::Color4B& fillColour, const std::vector<eng::Color4B>& boundaryColours,
                              int tolerance);
};
