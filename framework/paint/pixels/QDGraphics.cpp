// QDGraphics: pixel helpers on RGBA8888 engine images.
#include "framework/paint/pixels/QDGraphics.h"

#include <algorithm>
#include <cstdlib>

#include "engine/render/Image.h"

using eng::Color4B;
using eng::Image;

namespace {

// Returns a pointer into the image's own buffer, or null for a missing image or a point outside
// it, so the callers test one result instead of repeating the bounds checks. Rows are packed at 4
// bytes per pixel: x 3, y 2 in a 10-wide image is byte (3 + 20) * 4 = 92.
unsigned char* pixelAt(Image* image, int x, int y) {
    if (!image || image->isNull()) return nullptr;
    if (x < 0 || y < 0 || x >= image->getWidth() || y >= image->getHeight()) return nullptr;
    return image->getData() + (static_cast<size_t>(x) + static_cast<size_t>(y) * image->getWidth()) * 4;
}

bool sameColor(const Color4B& a, const Color4B& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

void QDGraphics::getPointColor(Image* image, int x, int y, Color4B& out) {
    const unsigned char* p = pixelAt(image, x, y);
    if (!p) {
        out = Color4B(0, 0, 0, 0);
        return;
    }
    out = Color4B(p[0], p[1], p[2], p[3]);
}

void QDGraphics::getImagePointColor(Image* image, int x, int y, Color4B& out) { getPointColor(image, x, y, out); }

Color4B QDGraphics::getImagePointColor(Image* image, int x, int y) {
    Color4B c;
    getPointColor(image, x, y, c);
    return c;
}

// Overwrites the four bytes in R, G, B, A order; nothing is blended with the old pixel or
// multiplied by alpha.
void QDGraphics::setPointColor(Image* image, int x, int y, const Color4B& colour) {
    unsigned char* p = pixelAt(image, x, y);
    if (!p) return;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
}

void QDGraphics::setImagePointColor(Image* image, int x, int y, const Color4B& colour) {
    setPointColor(image, x, y, colour);
}

void QDGraphics::blendAlpha(Image* image) {
    if (!image || image->isNull()) return;
    unsigned char* p = image->getData();
    size_t n = static_cast<size_t>(image->getWidth()) * image->getHeight();
    for (size_t i = 0; i < n; ++i, p += 4) {
        float a = p[3] / 255.f;
        // The cast truncates, so 200 at alpha 128 becomes 100. Alpha itself stays as it is, and a
        // second call would darken the colours again.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(a * p[k]);
    }
}

void QDGraphics::unblendAlpha(Image* image) {
    if (!image || image->isNull()) return;
    unsigned char* p = image->getData();
    size_t n = static_cast<size_t>(image->getWidth()) * image->getHeight();
    for (size_t i = 0; i < n; ++i, p += 4) {
        // Alpha 0 would divide by zero, so such a pixel keeps its bytes.
        if (p[3] == 0) continue;
        float a = p[3] / 255.f;
        // The cap keeps the quotient within a byte: 200 at alpha 100 gives 510, stored as 255.
        // Truncation in both directions means 200 at alpha 128 goes to 100 and comes back as 199.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(std::min(255.f, p[k] / a));
    }
}

// Differences add up over all four channels, alpha included: (10,10,10,255) against (12,9,10,250)
// is 2 + 1 + 0 + 5 = 8, a match from tolerance 8 on. An empty list matches nothing, which leaves a
// fill bounded by the image edges alone.
bool QDGraphics::ccc4BEqual(const Color4B& colour, const std::vector<Color4B>& colours, int tolerance) {
    for (const Color4B& c : colours) {
        int d = std::abs(colour.r - c.r) + std::abs(colour.g - c.g) + std::abs(colour.b - c.b) +
                std::abs(colour.a - c.a);
        if (d <= tolerance) return true;
    }
    return false;
}

int QDGraphics::fillLine(Image* image, const eng::Vec2& seed, const Color4B& fillColour,
                         const std::vector<Color4B>& boundaryColours, bool leftwards, int tolerance) {
    if (!image || image->isNull()) return 0;
    int y = static_cast<int>(seed.y);
    // The leftward pass starts one pixel before the seed, so a left and a right pass together
    // cover the seed pixel once.
    int x = static_cast<int>(seed.x) - (leftwards ? 1 : 0);
    int step = leftwards ? -1 : 1;
    int count = 0;
    for (; x >= 0 && x < image->getWidth(); x += step) {
        Color4B c;
        getPointColor(image, x, y, c);
        // Only boundary colours stop the pass. Pixels that already have the fill colour are
        // written again and counted, so the count spans the whole stretch.
        if (ccc4BEqual(c, boundaryColours, tolerance)) break;
        setPointColor(image, x, y, fillColour);
        ++count;
    }
    return count;
}

void QDGraphics::searchNewSeed(Image* image, std::vector<eng::Vec2>& seeds, int xLeft, int xRight, int y,
                               const Color4B& fillColour, const std::vector<Color4B>& boundaryColours,
                               int tolerance) {
    if (!image || image->isNull() || y < 0 || y >= image->getHeight()) return;
    bool inRun = false;
    for (int x = std::max(0, xLeft); x <= std::min(image->getWidth() - 1, xRight); ++x) {
        Color4B c;
        getPointColor(image, x, y, c);
        // The exact comparison with the fill colour keeps finished pixels from being queued again,
        // which lets the fill end.
        bool open = !sameColor(c, fillColour) && !ccc4BEqual(c, boundaryColours, tolerance);
        // Only the first pixel of a run is pushed, since fillLine covers the rest: with 2, 3 and 5
        // open and 4 a boundary, the seeds are 2 and 5.
        if (open && !inRun) seeds.emplace_back(static_cast<float>(x), static_cast<float>(y));
        inRun = open;
    }
}

void QDGraphics::fillColor(Image* image, const eng::Vec2& seed, const Color4B& fillColour,
                           const std::vector<Color4B>& boundaryColours, int tolerance) {
    if (!image || image->isNull() || image->getWidth() <= 0 || image->getHeight() <= 0) return;
    int w = image->getWidth(), h = image->getHeight();
    std::vector<eng::Vec2> seeds;
    // A seed outside the image moves to the nearest edge pixel: (-5, 40) in a 20 x 30 image starts
    // at (0, 29).
    seeds.emplace_back(static_cast<float>(std::clamp(static_cast<int>(seed.x), 0, w - 1)),
                       static_cast<float>(std::clamp(static_cast<int>(seed.y), 0, h - 1)));
    // The explicit stack replaces recursion, so large areas don't deepen the call stack. Each seed
    // fills its row's stretch, then queues the open runs directly above and below it.
    while (!seeds.empty()) {
        eng::Vec2 s = seeds.back();
        seeds.pop_back();
        int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
        int left = fillLine(image, s, fillColour, boundaryColours, true, tolerance);
        int right = fillLine(image, s, fillColour, boundaryColours, false, tolerance);
        int xLeft = std::max(0, x - left);
        // The right count includes the seed pixel, hence the - 1: x 5 with left 2 and right 3
        // gives the span 3 to 7.
        int xRight = std::min(w - 1, x + right - 1);
        // Both counts are 0 when nothing was filled, which makes xRight x - 1 and leaves no span
        // to search from.
        if (xRight < xLeft) continue;
        searchNewSeed(image, seeds, xLeft, xRight, y - 1, fillColour, boundaryColours, tolerance);
        searchNewSeed(image, seeds, xLeft, xRight, y + 1, fillColour, boundaryColours, tolerance);
    }
}

void QDGraphics::fillColor(Image* image, const eng::Vec2& seed, const Color4B& fillColour,
                           const Color4B& boundaryColour, int tolerance) {
    fillColor(image, seed, fillColour, std::vector<Color4B>{boundaryColour}, tolerance);
}
