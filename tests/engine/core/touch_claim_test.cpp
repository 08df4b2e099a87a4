// Touch claims that outlive their node's visibility: a claim always ends with ended or cancelled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TouchLogTest.h"

using namespace eng;
namespace input = testsupport::input;

namespace {

using Log = std::vector<std::string>;

// Checks that a listener which claimed a touch in began keeps hearing it after its node is hidden,
// and that a hidden node claims a new touch only when its listener asks for that. The fixture's
// listeners write "name:phase" lines to a shared log, simulated touches drive them, and the tests
// compare the log, order included. Nodes are hidden from inside the began handler, so the change
// falls between the claim and the later phases.
class TouchClaimTest : public testsupport::TouchLogTest {
protected:
    // Claims every began; onBegan runs inside the began handler.
    TouchListener* claimer(const std::string& name, bool swallow, std::function<void()> onBegan = {}) {
        // Captures onBegan by value because the listener runs it long after this call has
        // returned. An empty std::function throws when called, hence the test before the call.
        return loggingListener(name, swallow, [onBegan] {
            if (onBegan) onBegan();
            return true;
        });
    }
};

struct HideCase {
    const char* name;
    bool hideParent;  // hide the node's parent instead of the node
    bool cancel;      // the touch ends by a cancel
};

class HiddenClaimantTable : public TouchClaimTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HiddenClaimantTable, HearsTheRestOfItsTouch) {
    const HideCase& c = GetParam();
    Node* parent = addNode(scene);
    Node* button = addNode(parent);
    // With hideParent set, the button's own visible flag stays true and it is hidden only through
    // its parent, so both ways of being hidden are covered.
    Node* toHide = c.hideParent ? parent : button;
    dispatcher->addListenerWithSceneGraphPriority(claimer("button", false, [toHide] { toHide->setVisible(false); }),
                                                  button);
    input::touchBegin(1, Vec2(10, 10));
    input::touchMove(1, Vec2(12, 10));
    if (c.cancel)
        Director::getInstance()->getOpenGLView()->cancelAllTouches();
    else
        input::touchEnd(1, Vec2(12, 10));
    // For node_cancelled this reads began, moved, cancelled: the last entry follows how the touch
    // finished, and the move still arrives although the node was hidden during began.
    EXPECT_EQ(log, (Log{"button:began", "button:moved", c.cancel ? "button:cancelled" : "button:ended"}));

    // Still hidden, it claims nothing new.
    log.clear();
    // A fresh touch id, so this tap is a new claim attempt and not the rest of touch 1.
    input::tap(Vec2(10, 10), 2);
    EXPECT_EQ(log, Log{});
}

INSTANTIATE_TEST_SUITE_P(Cases, HiddenClaimantTable,
                         ::testing::Values(HideCase{"node_ended", false, false},
                                           HideCase{"parent_ended", true, false},
                                           HideCase{"node_cancelled", false, true}),
                         [](const ::testing::TestParamInfo<HideCase>& i) { return std::string(i.param.name); });

TEST_F(TouchClaimTest, HiddenSwallowingClaimantStillSwallowsAndKeepsItsPlace) {
    Node* below = addNode(scene, 0);
    Node* top = addNode(scene, 1);
    Node* front = addNode(scene, 2);
    dispatcher->addListenerWithSceneGraphPriority(claimer("front", false), front);
    // Hides itself during began and still returns true, so the claim and the swallowing come from
    // a node that is no longer visible.
    dispatcher->addListenerWithSceneGraphPriority(claimer("top", true, [top] { top->setVisible(false); }), top);
    dispatcher->addListenerWithSceneGraphPriority(claimer("below", false), below);
    int allAtOnce = 0;
    auto* multi = MultiTouchListener::create();
    // Counts moves only. The touch was swallowed at began, so the single move below must leave the
    // count at 0.
    multi->onTouchesMoved = [&allAtOnce](const std::vector<Touch*>&, Event*) { ++allAtOnce; };
    dispatcher->addListenerWithFixedPriority(multi, 10);

    input::touchBegin(1, Vec2(10, 10));
    input::touchMove(1, Vec2(11, 10));
    input::touchEnd(1, Vec2(11, 10));
    // The front node claimed without swallowing, then the top one swallowed; the one below never saw it.
    EXPECT_EQ(log, (Log{"front:began", "top:began", "front:moved", "top:moved", "front:ended", "top:ended"}));
    EXPECT_EQ(allAtOnce, 0) << "a swallowed touch reaches no all-at-once listener";
}

TEST_F(TouchClaimTest, ListenersThatAskForItClaimWhileHiddenAtTheirDrawPlace) {
    Node* below = addNode(scene, 0);
    Node* hiddenParent = addNode(scene, 1);
    // Visible by its own flag and hidden only through hiddenParent; the listener's setting has to
    // cover that case too.
    Node* hiddenButton = addNode(hiddenParent);
    Node* plainHidden = addNode(scene, 2);
    hiddenParent->setVisible(false);
    plainHidden->setVisible(false);
    dispatcher->addListenerWithSceneGraphPriority(claimer("below", false), below);
    TouchListener* button = claimer("button", true);
    // Set before the listener is registered; further down it is switched off while registered, and
    // the next tap must already obey the change.
    button->setReceivesWhileHidden(true);
    dispatcher->addListenerWithSceneGraphPriority(button, hiddenButton);
    dispatcher->addListenerWithSceneGraphPriority(claimer("plain", false), plainHidden);

    input::tap(Vec2(10, 10), 1);
    // The plain hidden listener is skipped; the asking one claims above "below" and swallows.
    EXPECT_EQ(log, (Log{"button:began", "button:ended"}));

    log.clear();
    button->setReceivesWhileHidden(false);
    input::tap(Vec2(10, 10), 2);
    // With the setting off, the button neither claims nor swallows, so the same tap now falls
    // through to the lowest node.
    EXPECT_EQ(log, (Log{"below:began", "below:ended"}));
}

}  // namespace
