// Fixture for the widget and shader tests: the director over the shared headless context, files in a sandbox.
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
class Scene;
}  // namespace eng

namespace wtest {

constexpr int W = testgl::kWidth;
constexpr int H = testgl::kHeight;

// The placeholder an unloaded sprite shows: 4 x 4 magenta.
extern const eng::Color4B kPlaceholderColor;

inline eng::Color4B px(int x, int y) { return testgl::readPixel(x, y); }
bool near(const eng::Color4B& a, const eng::Color4B& b, int tol = 3);
std::string str(const eng::Color4B& c);
#define EXPECT_PX(x, y, color) \
    EXPECT_TRUE(::wtest::near(::wtest::px(x, y), color)) << "at (" << (x) << ", " << (y) << "): " << ::wtest::str(::wtest::px(x, y))

// Straight-alpha RGBA rows top-down.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    Picture(int w_, int h_, const eng::Color4B& c);
    // [x0, x1) x [y0, y1), rows counted from the top.
    void fill(int x0, int y0, int x1, int y1, const eng::Color4B& c);
    std::string png() const;
};

// Every test: a 128 x 128 design on the 128 x 128 frame (points = pixels), virtual clock, the file utilities on
// a sandbox holding the placeholder, empty texture and frame caches, empty log capture.
class WidgetsTest : public testgl::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Another design size and policy on the same frame.
    void setDesign(float w, float h, int policy);
    // Clears to black, visits the node with an identity parent and renders.
    void drawNode(eng::Node* node);
    // Runs the scene and pumps one director frame (policy viewport and projection).
    void runSceneFrame(eng::Scene* scene);
    void drawFrame();
    // A one-colour PNG asset (or a picture) written to the sandbox; returns the name.
    std::string asset(const std::string& name, int w, int h, const eng::Color4B& c);
    std::string asset(const std::string& name, const Picture& p);
    // Background loads delivered until done() holds, at most 5 s.
    bool pumpLoads(const std::function<bool()>& done);

    std::unique_ptr<testsupport::FileSandbox> files;
};

}  // namespace wtest
