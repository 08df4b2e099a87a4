// Test support for pixel checks: colour comparison and printing, generated pictures, image pixel reads.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Image;
}

namespace testgl {

// Every channel within tol.
bool near(const eng::Color4B& a, const eng::Color4B& b, int tol);
// "(r, g, b, a)" for failure messages.
std::string str(const eng::Color4B& c);

// Pixel (x, y) of a decoded RGBA8 image, y from its first row.
eng::Color4B imagePixel(const eng::Image* img, int x, int y);

// RGBA rows top-down, straight alpha.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    Picture(int w_, int h_, const eng::Color4B& c);
    void set(int x, int y, const eng::Color4B& c);
    // [x0, x1) x [y0, y1), rows counted from the top.
    void fill(int x0, int y0, int x1, int y1, const eng::Color4B& c);
    // The picture encoded as PNG bytes; empty when encoding failed.
    std::string png() const;
};

// 16 x 16 in quadrants of 8: top-left red, top-right green, bottom-left blue, bottom-right white.
Picture quadrants();

}  // namespace testgl
