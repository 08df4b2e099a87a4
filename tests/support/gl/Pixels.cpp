// Pixel checks: colour comparison and printing, generated pictures, image pixel reads.
#include "tests/support/gl/Pixels.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "engine/render/Image.h"

namespace testgl {

// Helps tests state which colours they expect and build the pictures they load. Pictures and image
// reads share one layout, four bytes per pixel in rows without padding, so a pixel's offset is (y
// * w + x) * 4. A Picture is filled in memory and then passed through the engine's own image
// encoder to become PNG bytes.
bool near(const eng::Color4B& a, const eng::Color4B& b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

std::string str(const eng::Color4B& c) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return buf;
}

eng::Color4B imagePixel(const eng::Image* img, int x, int y) {
    // The image must hold four bytes per pixel. At width 16, pixel (3, 2) starts at byte (2 * 16 +
    // 3) * 4 = 140.
    const unsigned char* p = img->getData() + (size_t(y) * img->getWidth() + x) * 4;
    return eng::Color4B(p[0], p[1], p[2], p[3]);
}

Picture::Picture(int w_, int h_, const eng::Color4B& c) : w(w_), h(h_), rgba(size_t(w_) * h_ * 4) {
    fill(0, 0, w, h, c);
}

// Coordinates are not checked: x must lie in [0, w) and y in [0, h).
void Picture::set(int x, int y, const eng::Color4B& c) {
    unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Picture::fill(int x0, int y0, int x1, int y1, const eng::Color4B& c) {
    // The end values are excluded, so fill(8, 0, 16, 8) touches columns 8 to 15 and rows 0 to 7;
    // an end at or below its start draws nothing.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set(x, y, c);
}

std::string Picture::png() const {
    eng::Image* img = eng::Image::create();
    img->initWithRawData(rgba.data(), rgba.size(), w, h, 8, false);
    // The encoder writes files only, so the bytes go through a temporary one (named by process and picture,
    // since test programs run in parallel).
    const char* tmpdir = std::getenv("TMPDIR");
    std::string tmp = std::string(tmpdir ? tmpdir : "/tmp") + "/testgl_pic_" + std::to_string(getpid()) + "_" +
                      std::to_string(reinterpret_cast<uintptr_t>(this)) + ".png";
    std::string out;
    // When saving or reopening fails, out stays empty, which is how callers learn of the failure.
    if (img->saveToFile(tmp)) {
        if (FILE* f = std::fopen(tmp.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
            std::fclose(f);
        }
        std::remove(tmp.c_str());
    }
    return out;
}

Picture quadrants() {
    // White all over first; the three fills leave the bottom-right quadrant as it is.
    Picture p(16, 16, eng::Color4B(255, 255, 255, 255));
    p.fill(0, 0, 8, 8, eng::Color4B(255, 0, 0, 255));
    p.fill(8, 0, 16, 8, eng::Color4B(0, 255, 0, 255));
    p.fill(0, 8, 8, 16, eng::Color4B(0, 0, 255, 255));
    return p;
}

}  // namespace testgl
