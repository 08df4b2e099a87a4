// Fixture for the skeleton node tests: a small skeleton, its atlas and a generated page on the headless context.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/base/Types.h"
#include "tests/support/SceneGLTest.h"
#include "tests/support/gl/GLTestSupport.h"
#include "tests/support/gl/Pixels.h"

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

inline bool near(const eng::Color4B& a, const eng::Color4B& b, int tol = 3) {
    return testgl::near(a, b, tol);
}
using testgl::Picture;
using testgl::str;

// Page "page.png", 48 x 16: region "red" (x 0), "white" (x 16), "updown" (x 32: top half green, bottom red).
extern const char* kAtlas;
// Bones (world): body (30, 40), mark (80, 40), glow (30, 90), updown (80, 90), each showing a 16 x 16 region
// centred on it; slot "tinted" blue, slot "glow" red at half alpha and additive; slot "mesh" a 16 x 16 mesh
// of the red region over x 100..116, y 60..76. Animations: "walk" (1 s, body x +20, event "step" at 0.5
// with "left"), "idle" (0.5 s).
extern const char* kSkeleton;

// The director fixture on the shared context, with the slot texture registry empty and the skeleton glue
// installed.
class SkelNodeTest : public testsupport::SceneGLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void releaseCaches() override;

    // Writes kAtlas, kSkeleton and the page under "skel/" in the assets.
    void writeSkeletonFiles();
    // Clears to BACKGROUND, visits the node with an identity parent and renders.
    void drawNode(eng::Node* node);
    // A texture of the picture made directly (not through the cache), autoreleased.
    eng::Texture2D* makeTexture(const Picture& p);
};

}  // namespace skeltest
