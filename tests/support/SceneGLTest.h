// Test support for drawing through the director on the shared headless context: a fixture with files in a
// sandbox, and the engine fixture moved onto the GL view.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/EngineTest.h"
#include "tests/support/base/TempDir.h"
#include "tests/support/gl/GLTestSupport.h"
#include "tests/support/gl/Pixels.h"

namespace eng {
class Node;
}

namespace testsupport {

// Every test: the director over the shared context with a kWidth x kHeight design on the frame of the same
// size (points = pixels) under the no-border policy, virtual clock, the file utilities on a sandbox, the
// texture and frame caches empty, log capture empty.
class SceneGLTest : public testgl::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs after the director reset and pool drain, before the caches are emptied: for the caches a
    // derived fixture adds.
    virtual void releaseCaches() {}

    // Clears with the renderer's clear colour, visits the node with an identity parent and renders the queue.
    void drawNode(eng::Node* node);
    // Writes the picture as a PNG asset; asset() also expects it to succeed and returns the name.
    bool writePng(const std::string& name, const testgl::Picture& p);
    std::string asset(const std::string& name, const testgl::Picture& p);
    bool writeAsset(const std::string& name, const std::string& bytes) { return files->writeAsset(name, bytes); }
    std::string assetPath(const std::string& name) const { return files->assets() + name; }

    std::unique_ptr<FileSandbox> files;
};

// EngineTest with the view on the shared context instead of a headless one (the design size kept); the
// test is skipped when there is no EGL display.
class EngineGLTest : public EngineTest {
protected:
    void SetUp() override;
};

}  // namespace testsupport
