// Fixture for the skeleton node tests: a small skeleton, its atlas and a generated page on the headless context.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "tests/support/base/TempDir.h"
#include "tests/support/gl/GLTestSupport.h"

namespace eng {
class Node;
class Texture2D;
}  // namespace eng

namespace skeltest {

constexpr int W = testgl::kWidth;
constexpr int H = testgl::kHeight;

const eng::Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), WHITE(255, 255, 255, 255);
// What every drawing test clears to, so blending shows.
const eng::Color4B BACKGROUND(0, 0, 128, 255);

bool near(const eng::Color4B& a, const eng::Color4B& b, int tol = 3);
std::string str(const eng::Color4B& c);

// RGBA rows top-down, straight alpha.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    Picture(int w_, int h_, const eng::Color4B& c);
    void fill(int x0, int y0, int x1, int y1, const eng::Color4B& c);  // [x0, x1) x [y0, y1), rows from the top
};

// Page "page.png", 48 x 16: region "red" (x 0), "white" (x 16), "updown" (x 32: top half green, bottom red).
extern const char* kAtlas;
// Bones (world): body (30, 40), mark (80, 40), glow (30, 90), updown (80, 90), each showing a 16 x 16 region
// centred on it; slot "tinted" blue, slot "glow" red at half alpha and additive; slot "mesh" a 16 x 16 mesh
// of the red region over x 100..116, y 60..76. Animations: "walk" (1 s, body x +20, event "step" at 0.5
// with "left"), "idle" (0.5 s).
extern const char* kSkeleton;

// Director over the shared context (128 x 128 design and frame), virtual clock, file utilities on a sandbox,
// texture cache and registry empty, the skeleton glue installed, log capture empty.
class SkelNodeTest : public testgl::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes kAtlas, kSkeleton and the page under "skel/" in the assets.
    void writeSkeletonFiles();
    bool writeAsset(const std::string& name, const std::string& bytes) { return _files->writeAsset(name, bytes); }
    bool writePng(const std::string& name, const Picture& p);
    std::string assetPath(const std::string& name) const { return _files->assets() + name; }

    // Clears to BACKGROUND, visits the node with an identity parent and renders.
    void drawNode(eng::Node* node);
    // A texture of the picture made directly (not through the cache), autoreleased.
    eng::Texture2D* makeTexture(const Picture& p);

    std::unique_ptr<testsupport::FileSandbox> _files;
};

}  // namespace skeltest
