// Fixture for the kit's tests: the real JVM, the virtual clock, the placeholder pack, textures on the shared
// headless context behind a view of the chosen frame size.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "tests/framework/platform/QDTestSupport.h"
#include "tests/support/EngineTest.h"

namespace eng {
class Scene;
}
class QDButton;

namespace kittest {

namespace input = testsupport::input;
using testsupport::pump;
using testsupport::pumpFrames;

// A real drag of a scene's tool: down at from, 0.2 s for its copy to lift to the finger, steps moves to to,
// each dt seconds apart; up at to unless held.
void dragTool(const eng::Vec2& from, const eng::Vec2& to, int steps = 10, double dt = 0.05,
              bool release = true);

class KitTest : public qdtest::QDUtilsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A running scene (one frame pumped).
    eng::Scene* startScene();
    // Advances the virtual clock by ms in one frame.
    static void waitMs(int ms);
    // Requests of one action recorded by the Java class.
    std::vector<std::string> requestTexts(int action) const;

    eng::Scene* scene = nullptr;
    std::vector<std::string> log;
};

}  // namespace kittest
