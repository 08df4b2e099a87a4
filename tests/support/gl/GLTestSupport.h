// Test support: one headless GL context per test program and a fixture that resets GL state per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/GLContext.h"

namespace testgl {

constexpr int kWidth = 128;
constexpr int kHeight = 128;

// Created and made current on first use (on the calling thread, which becomes the GL thread); lives until
// exit. Null when no EGL display is available.
eng::GLContext* sharedContext();

// Pixel at (x, y), framebuffer coordinates (origin bottom-left).
eng::Color4B readPixel(int x, int y);

// Calls TextureCache::processAsyncResults (one "frame") until done() holds or seconds pass; true when done.
bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0);

// Every test starts current on the default framebuffer: viewport kWidth x kHeight, scissor off, black,
// projection an orthographic box of the viewport (points = pixels), model-view identity, renderer empty, and
// an autorelease pool of its own, drained (with the context still current) after the test.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<eng::AutoreleasePool> _pool;
};

}  // namespace testgl
