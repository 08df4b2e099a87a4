// Fixture for the framework's skeleton tests: the sample skeletons of the pack in the sandbox, the skeleton
// data cache and the slot texture registry empty around every test.
#pragma once

#include <string>

#include "tests/framework/widgets/WidgetsFixture.h"

class QDSkeletonAnimation;

namespace skeltest {

using wtest::near;
using wtest::px;

// samples/skeleton/toy: bones root (neutral), eye (50, 20), arm (-40, 0); slots body (64 x 32 region at the
// root), eye (16 x 16 at its bone), empty (none), cloth (32 x 32 mesh centred at (-60, 40)). Animations
// "open" (1 s, events "blink" at 0.2 "half" and 0.6 "shut") and "idle" (0.5 s).
constexpr const char* kToy = "samples/skeleton/toy";
// samples/skeleton/firstline: its atlas names the page on the first line.
constexpr const char* kFirstLine = "samples/skeleton/firstline";

class SkeletonTest : public wtest::WidgetsTest {
protected:
    void SetUp() override;
    void releaseCaches() override;

    // Copies a file of the generated pack into the sandbox's assets.
    void copyFromPack(const std::string& name);
    // The toy over the cache's shared data; fails the test when it cannot be made.
    QDSkeletonAnimation* toy();
};

}  // namespace skeltest
