// Fixture for the drawing node tests: the shared director-on-GL fixture with this folder's pixel tolerance.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/base/Types.h"
#include "tests/support/SceneGLTest.h"
#include "tests/support/gl/GLTestSupport.h"
#include "tests/support/gl/Pixels.h"

namespace ntest {

constexpr int W = testgl::kWidth;
constexpr int H = testgl::kHeight;

// Pixel at (x, y), origin bottom-left.
inline eng::Color4B px(int x, int y) {
    return testgl::readPixel(x, y);
}
inline bool near(const eng::Color4B& a, const eng::Color4B& b, int tol = 2) {
    return testgl::near(a, b, tol);
}
using testgl::Picture;
using testgl::str;

// Every test: the director over the shared context with a 128 x 128 design and frame, virtual clock, the
// file utilities on a sandbox, the texture and frame caches empty, log capture empty.
class NodesTest : public testsupport::SceneGLTest {};

}  // namespace ntest
