// Fixture for the widget and shader tests: the director over the shared headless context, files in a sandbox.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/base/Types.h"
#include "tests/support/SceneGLTest.h"
#include "tests/support/gl/GLTestSupport.h"
#include "tests/support/gl/Pixels.h"

namespace eng {
class Scene;
}

namespace wtest {

constexpr int W = testgl::kWidth;
constexpr int H = testgl::kHeight;

// The placeholder an unloaded sprite shows: 4 x 4 magenta.
extern const eng::Color4B kPlaceholderColor;

inline eng::Color4B px(int x, int y) { return testgl::readPixel(x, y); }
inline bool near(const eng::Color4B& a, const eng::Color4B& b, int tol = 3) { return testgl::near(a, b, tol); }
using testgl::Picture;
using testgl::str;
#define EXPECT_PX(x, y, color) \
    EXPECT_TRUE(::wtest::near(::wtest::px(x, y), color)) << "at (" << (x) << ", " << (y) << "): " << ::wtest::str(::wtest::px(x, y))

// The director fixture on the shared context (points = pixels), with the sandbox holding the placeholder,
// the texture cache's test hooks off and no finger claimed by a moving node.
class WidgetsTest : public testsupport::SceneGLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void releaseCaches() override;

    // Another design size and policy on the same frame.
    void setDesign(float w, float h, int policy);
    // Runs the scene and pumps one director frame (policy viewport and projection).
    void runSceneFrame(eng::Scene* scene);
    void drawFrame();
    // A one-colour PNG asset (or a picture) written to the sandbox; returns the name.
    std::string asset(const std::string& name, int w, int h, const eng::Color4B& c);
    using SceneGLTest::asset;
    // Background loads delivered until done() holds, at most 5 s.
    bool pumpLoads(const std::function<bool()>& done);
};

}  // namespace wtest
