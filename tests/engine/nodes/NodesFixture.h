// Fixture for the drawing node tests: the shared headless context under the director, files in a sandbox.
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
class Image;
}  // namespace eng

namespace ntest {

constexpr int W = testgl::kWidth;
constexpr int H = testgl::kHeight;

// Pixel at (x, y), origin bottom-left.
inline eng::Color4B px(int x, int y) {
    return testgl::readPixel(x, y);
}
bool near(const eng::Color4B& a, const eng::Color4B& b, int tol = 2);
std::string str(const eng::Color4B& c);

// RGBA rows top-down, straight alpha; filled by f(x, y) (y from the top).
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    Picture(int w_, int h_, const eng::Color4B& c);
    void set(int x, int y, const eng::Color4B& c);
    void fill(int x0, int y0, int x1, int y1, const eng::Color4B& c);  // [x0, x1) x [y0, y1), from the top
    std::string png() const;                                           // encoded bytes
};

// Every test: the director over the shared context with a 128 x 128 design and frame, virtual clock, the
// file utilities on a sandbox, the texture and frame caches empty, log capture empty.
class NodesTest : public testgl::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Clears to black, visits the node with an identity parent and renders the queue.
    void drawNode(eng::Node* node);
    // Writes the picture as a PNG asset and returns its name.
    std::string asset(const std::string& name, const Picture& p);
    bool writeAsset(const std::string& name, const std::string& bytes) {
        return _files->writeAsset(name, bytes);
    }
    std::string assetPath(const std::string& name) const { return _files->assets() + name; }

    std::unique_ptr<testsupport::FileSandbox> _files;
};

}  // namespace ntest
