// Event dispatch: priorities and draw order, claiming and swallowing, changes during dispatch, keys, custom
// events.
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
#include "engine/platform/Log.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TouchLogTest.h"

using namespace eng;
namespace input = testsupport::input;

namespace {

using Log = std::vector<std::string>;

// Builds on a base that supplies the scene, the dispatcher and a log of name:phase entries. A test
// registers named listeners, sends input and compares the log, so one comparison shows both who
// was called and in which order.
class EventsTest : public testsupport::TouchLogTest {
protected:
    // Logs every phase and answers began with `claim`.
    TouchListener* touchListener(const std::string& name, bool claim, bool swallow = false) {
        // The answer is captured by value, since the listener is called long after this helper has
        // returned.
        return loggingListener(name, swallow, [claim] { return claim; });
    }

    // One full touch of a single finger. Listeners that claimed its began should also see the
    // moved and the ended.
    void gesture(int id = 0) {
        input::touchBegin(id, Vec2(10, 10));
        input::touchMove(id, Vec2(12, 10));
        input::touchEnd(id, Vec2(12, 10));
    }
};

TEST_F(EventsTest, OrderAcrossFixedAndSceneGraphPriorities) {
    Node* a = addNode(scene, 0);
    Node* b = addNode(scene, 1);
    Node* belowA = addNode(a, -1);
    Node* aboveA = addNode(a, 0);
    Node* early = addNode(scene, 0);  // same z as a, later arrival: drawn after a's subtree
    Node* lifted = addNode(scene, -5);
    lifted->setGlobalZOrder(1);  // drawn after everything at global z 0

    // Listeners are registered out of order on purpose. No one claims the touch, so each of them
    // gets the began and the log shows the complete order.
    dispatcher->addListenerWithFixedPriority(touchListener("fixed10", false), 10);
    dispatcher->addListenerWithFixedPriority(touchListener("fixed5a", false), 5);
    dispatcher->addListenerWithFixedPriority(touchListener("fixed-1", false), -1);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("a", false), a);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("belowA", false), belowA);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("aboveA", false), aboveA);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("b", false), b);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("early", false), early);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("lifted", false), lifted);
    dispatcher->addListenerWithFixedPriority(touchListener("fixed5b", false), 5);
    dispatcher->addListenerWithFixedPriority(touchListener("fixed-10", false), -10);

    input::touchBegin(0, Vec2(10, 10));
    // Negative fixed priorities come first, then the scene graph from the front-most node back,
    // then the positive ones. Nodes are drawn belowA, a, aboveA, early, b, lifted, and touches run
    // through that list in reverse. The two listeners at priority 5 keep their registration order.
    EXPECT_EQ(
        log, (Log{"fixed-10:began", "fixed-1:began", "lifted:began", "b:began", "early:began", "aboveA:began",
                  "a:began", "belowA:began", "fixed5a:began", "fixed5b:began", "fixed10:began"}));
    input::touchEnd(0, Vec2(10, 10));
}

TEST_F(EventsTest, OrderFollowsSceneChangesBetweenEvents) {
    Node* a = addNode(scene, 0);
    Node* b = addNode(scene, 0);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("a", false), a);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("b", false), b);
    // Empties the log, sends one tap and returns the entries. Since the listeners refuse the
    // touch, each one that is reached adds just a began, and the result reads as the current
    // order.
    auto order = [&] {
        log.clear();
        input::tap(Vec2(1, 1));
        return log;
    };
    // With equal z the node added later is drawn on top and hears first. Each change below is
    // followed by a new tap, so an order kept from the last event would show up as a mismatch.
    EXPECT_EQ(order(), (Log{"b:began", "a:began"}));
    a->setLocalZOrder(1);
    EXPECT_EQ(order(), (Log{"a:began", "b:began"}));
    b->setGlobalZOrder(2);
    EXPECT_EQ(order(), (Log{"b:began", "a:began"}));
    b->setVisible(false);
    EXPECT_EQ(order(), (Log{"a:began"}));
    // A new node on top, then one moved under another parent.
    Node* c = addNode(scene, 5);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("c", false), c);
    EXPECT_EQ(order(), (Log{"c:began", "a:began"}));
    // The node is taken out without cleanup, which keeps its listener registered for the move. Its
    // parent held it, so a reference of our own bridges the gap until b takes it.
    c->retain();
    c->removeFromParentAndCleanup(false);
    b->setVisible(true);
    b->addChild(c, -1);
    c->release();
    // c keeps global z 0, so it is drawn with a's band, under a; only b itself is lifted.
    EXPECT_EQ(order(), (Log{"b:began", "a:began", "c:began"}));
}

TEST_F(EventsTest, ProtectedNodeIsOrderedAtItsDrawPlace) {
    Node* owner = addNode(scene);
    Node* child = addNode(owner, 0);
    Node* prot = Node::create();
    owner->addProtectedChild(prot, 1);  // drawn above the child
    dispatcher->addListenerWithSceneGraphPriority(touchListener("child", false), child);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("prot", false), prot);
    // The owner registers last and still hears last. Protected and ordinary children are sorted
    // together by z, and the owner is drawn beneath both of them.
    dispatcher->addListenerWithSceneGraphPriority(touchListener("owner", false), owner);
    input::touchBegin(0, Vec2(1, 1));
    EXPECT_EQ(log, (Log{"prot:began", "child:began", "owner:began"}));
    input::touchEnd(0, Vec2(1, 1));
}

// Each case sends the same gesture to a front and a back listener. Refusing the began means
// getting no moved or ended, and swallowing works only together with a claim: in the third case
// the front listener is set to swallow but refuses, so the back one gets the whole gesture.
TEST_F(EventsTest, ClaimsAndSwallowing) {
    struct Case {
        const char* name;
        bool frontClaims, frontSwallows, backClaims;
        Log expected;
        bool multiSees;  // the all-at-once listener gets the touch
    };
    const Case cases[] = {
        {"swallowing claim hides the touch",
         true,
         true,
         true,
         {"front:began", "front:moved", "front:ended"},
         false},
        {"non-swallowing claims share it",
         true,
         false,
         true,
         {"front:began", "back:began", "front:moved", "back:moved", "front:ended", "back:ended"},
         true},
        {"refusal passes the began on",
         false,
         true,
         true,
         {"front:began", "back:began", "back:moved", "back:ended"},
         true},
        {"nobody claims", false, false, false, {"front:began", "back:began"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no listeners left from the one before; the nodes are removed at
        // the end of the pass.
        dispatcher->removeAllListeners();
        log.clear();
        Node* back = addNode(scene, 0);
        Node* front = addNode(scene, 1);
        dispatcher->addListenerWithSceneGraphPriority(touchListener("front", c.frontClaims, c.frontSwallows),
                                                      front);
        dispatcher->addListenerWithSceneGraphPriority(touchListener("back", c.backClaims), back);
        int multiCalls = 0;
        auto* multi = MultiTouchListener::create();
        multi->onTouchesBegan = [&multiCalls](const std::vector<Touch*>& t, Event*) {
            multiCalls += int(t.size());
        };
        // Priority 100 puts this listener behind the scene graph, so it sees the touch only if
        // nobody in front has swallowed it.
        dispatcher->addListenerWithFixedPriority(multi, 100);
        gesture();
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(multiCalls, c.multiSees ? 1 : 0);
        back->removeFromParent();
        front->removeFromParent();
    }
}

TEST_F(EventsTest, SwallowSwitchIsEffectiveAtOnce) {
    Node* back = addNode(scene, 0);
    Node* front = addNode(scene, 1);
    TouchListener* f = touchListener("front", true, false);
    dispatcher->addListenerWithSceneGraphPriority(f, front);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("back", true), back);
    input::touchBegin(0, Vec2(1, 1));
    // The switch is flipped after both listeners have claimed the finger. The back one saw the
    // began but gets neither the moved nor the ended, so swallowing is decided anew at each phase
    // and not fixed at the claim.
    f->setSwallowTouches(true);
    input::touchMove(0, Vec2(2, 1));
    input::touchEnd(0, Vec2(2, 1));
    EXPECT_EQ(log, (Log{"front:began", "back:began", "front:moved", "front:ended"}));
    // Claims end with the finger: the next gesture starts fresh.
    EXPECT_TRUE(f->getClaimedTouchIds().empty());
}

TEST_F(EventsTest, RemovalAndAdditionDuringDispatch) {
    Node* n1 = addNode(scene, 2);
    Node* n2 = addNode(scene, 1);
    TouchListener* second = touchListener("second", true);
    TouchListener* added = touchListener("added", false);
    auto* first = TouchListener::create();
    // This callback stands in front of the second listener and changes the list while it is being
    // walked. The second must be skipped although its turn is still to come, and the new one must
    // wait although its priority of -1 would put it first.
    first->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("first:began");
        dispatcher->removeListener(second);
        // The callback runs again for the second touch. Without this check it would try to
        // register the same listener twice, which the dispatcher refuses.
        if (!added->isRegistered()) dispatcher->addListenerWithFixedPriority(added, -1);
        return false;
    };
    dispatcher->addListenerWithSceneGraphPriority(first, n1);
    dispatcher->addListenerWithSceneGraphPriority(second, n2);
    input::touchBegin(0, Vec2(1, 1));
    EXPECT_EQ(log, (Log{"first:began"})) << "removed gets nothing more, added waits for the next event";
    input::touchEnd(0, Vec2(1, 1));
    log.clear();
    input::touchBegin(1, Vec2(1, 1));
    EXPECT_EQ(log, (Log{"added:began", "first:began"}));
    input::touchEnd(1, Vec2(1, 1));
}

TEST_F(EventsTest, PriorityChangeAppliesFromNextEvent) {
    TouchListener* x = touchListener("x", false);
    TouchListener* y = touchListener("y", false);
    dispatcher->addListenerWithFixedPriority(x, 1);
    dispatcher->addListenerWithFixedPriority(y, 2);
    // Replaces the logging callback, so it has to write its own entry. The new priority is set
    // while y is being called.
    y->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("y:began");
        dispatcher->setPriority(y, -5);
        return false;
    };
    input::touchBegin(0, Vec2(1, 1));
    input::touchEnd(0, Vec2(1, 1));
    input::touchBegin(0, Vec2(1, 1));
    input::touchEnd(0, Vec2(1, 1));
    // In the first touch x at 1 comes before y at 2. During it y moves to -5, so the second touch
    // reaches y first.
    EXPECT_EQ(log, (Log{"x:began", "y:began", "y:began", "x:began"}));
}

TEST_F(EventsTest, NodeRemovingItselfInItsOwnCallback) {
    Node* n = addNode(scene);
    Node* below = addNode(scene, -1);
    auto* l = TouchListener::create();
    l->onTouchBegan = [](Touch*, Event*) { return true; };
    // The removal drops the last reference to the node while its own listener is still running.
    // The dispatcher has to survive that and go on to the node below.
    l->onTouchEnded = [&](Touch*, Event* e) {
        log.push_back("self:ended");
        e->getCurrentTarget()->removeFromParent();
    };
    dispatcher->addListenerWithSceneGraphPriority(l, n);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("below", true), below);
    size_t before = dispatcher->getListenerCount();
    // Only the parent holds the node, so removing it destroys it inside its own callback.
    PoolManager::getInstance()->getMainPool()->clear();
    // Guards the setup: with another reference around, the removal would not destroy the node and
    // the test would prove nothing.
    ASSERT_EQ(n->getReferenceCount(), 1u);
    gesture();
    // The node in front logs its ended only. The last entry matters most: the listener below still
    // gets its ended after the node before it was destroyed in mid-dispatch.
    EXPECT_EQ(log, (Log{"below:began", "below:moved", "self:ended", "below:ended"}));
    // The listener went with its node, without an explicit removal.
    EXPECT_EQ(dispatcher->getListenerCount(), before - 1);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(EventsTest, ListenersOfNodesOffStageOrHiddenAreSkipped) {
    // Not in any parent, so the test holds its own reference and releases it at the end.
    Node* offStage = Node::create();
    offStage->retain();
    auto* early = touchListener("early", false);
    dispatcher->addListenerWithSceneGraphPriority(early, offStage);
    EXPECT_TRUE(early->isPaused()) << "registered before the node's onEnter";
    Node* hidden = addNode(scene);
    hidden->setVisible(false);
    // The child itself is visible but its parent is not; a hidden ancestor is enough to keep its
    // listener from being called.
    Node* hiddenChild = addNode(hidden);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("hiddenChild", false), hiddenChild);
    Node* transparent = addNode(scene);
    // Opacity does not count as hiding: a fully transparent node still gets touches, as the
    // expected entry shows.
    transparent->setOpacity(0);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("transparent", false), transparent);

    input::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"transparent:began"}));

    log.clear();
    scene->addChild(offStage);
    EXPECT_FALSE(early->isPaused()) << "the base onEnter resumed it";
    hidden->setVisible(true);
    input::tap(Vec2(1, 1));
    // All are at the same z, so the last arrival is in front: the node that just joined the scene,
    // then the transparent one, then the child of the node that is visible again.
    EXPECT_EQ(log, (Log{"early:began", "transparent:began", "hiddenChild:began"}));

    log.clear();
    offStage->removeFromParentAndCleanup(false);
    // The pause reaches the nodes below the scene as well, so nobody hears the tap. The resume
    // brings back the two on stage; the node taken out just before stays silent, since it is no
    // longer part of the scene.
    dispatcher->pauseEventListenersForTarget(scene, true);
    input::tap(Vec2(1, 1));
    EXPECT_EQ(log, Log{});
    dispatcher->resumeEventListenersForTarget(scene, true);
    input::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"transparent:began", "hiddenChild:began"}));
    offStage->release();
}

TEST_F(EventsTest, DisabledListenerAndDispatcher) {
    TouchListener* l = touchListener("l", false);
    dispatcher->addListenerWithFixedPriority(l, 1);
    // Three taps with one thing changed before each: first the listener is off, then the
    // dispatcher, then both are on. Just the last tap may leave an entry, so input made while
    // either was off is lost and not kept.
    l->setEnabled(false);
    input::tap(Vec2(1, 1));
    l->setEnabled(true);
    dispatcher->setEnabled(false);
    input::tap(Vec2(1, 1));
    dispatcher->setEnabled(true);
    input::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"l:began"}));
}

TEST_F(EventsTest, RegistrationErrorsAreRefusedWithLogLine) {
    TouchListener* l = touchListener("l", false);
    LogCapture::clear();
    // Zero is refused as a fixed priority: negative values run before the scene graph and positive
    // ones after it.
    dispatcher->addListenerWithFixedPriority(l, 0);
    EXPECT_FALSE(l->isRegistered());
    dispatcher->addListenerWithFixedPriority(l, 3);
    dispatcher->addListenerWithFixedPriority(l, 4);
    EXPECT_EQ(l->getFixedPriority(), 3) << "a listener registers once";
    // A listener without any callback is refused as well.
    auto* empty = TouchListener::create();
    dispatcher->addListenerWithFixedPriority(empty, 1);
    EXPECT_FALSE(empty->isRegistered());
    dispatcher->addListenerWithSceneGraphPriority(touchListener("n", false), nullptr);
    // One line each for the zero priority, the second registration, the listener without callbacks
    // and the null node. The bound allows extra lines.
    EXPECT_GE(LogCapture::count("EventDispatcher", "engine"), 4u);

    // A clone registers on its own.
    TouchListener* copy = l->clone();
    dispatcher->addListenerWithFixedPriority(copy, 5);
    // The original at priority 3 and its clone at 5 share the same callback and so log under the
    // same name. Two entries show that both are registered.
    input::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"l:began", "l:began"}));
}

TEST_F(EventsTest, RemoveListenersForTargetRecursive) {
    Node* parent = addNode(scene);
    Node* child = addNode(parent);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("parent", false), parent);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("child", false), child);
    // The flag says whether the node's children are included. With false the child's listener
    // stays and hears the next tap; the second call, with true, removes that one too.
    dispatcher->removeListenersForTarget(parent, false);
    input::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"child:began"}));
    dispatcher->removeListenersForTarget(parent, true);
    log.clear();
    input::tap(Vec2(1, 1));
    EXPECT_EQ(log, Log{});
}

TEST_F(EventsTest, TouchIdsCancelAndMultiTouch) {
    Node* n = addNode(scene);
    dispatcher->addListenerWithSceneGraphPriority(touchListener("n", true), n);
    Log multiLog;
    auto* multi = MultiTouchListener::create();
    // Each phase records how many touches came in one call, which separates two calls with one
    // touch from one call with two.
    multi->onTouchesBegan = [&](const std::vector<Touch*>& t, Event*) {
        multiLog.push_back("began" + std::to_string(t.size()));
    };
    multi->onTouchesCancelled = [&](const std::vector<Touch*>& t, Event*) {
        multiLog.push_back("cancelled" + std::to_string(t.size()));
    };
    dispatcher->addListenerWithFixedPriority(multi, 1);

    input::touchMove(3, Vec2(1, 1));  // not down: ignored
    input::touchEnd(3, Vec2(1, 1));
    EXPECT_TRUE(log.empty());
    input::touchBegin(1, Vec2(1, 1));
    input::touchBegin(1, Vec2(5, 5));  // already down: ignored
    input::touchBegin(2, Vec2(3, 3));
    // Two entries for three begins: the repeated begin of finger 1 at (5, 5) was ignored, and
    // finger 2 counts as a touch of its own.
    EXPECT_EQ(log, (Log{"n:began", "n:began"}));
    ASSERT_EQ(Director::getInstance()->getOpenGLView()->getAllTouches().size(), 2u);
    EXPECT_EQ(Director::getInstance()->getOpenGLView()->getAllTouches()[0]->getID(), 1);

    log.clear();
    Director::getInstance()->getOpenGLView()->cancelAllTouches();
    EXPECT_EQ(log, (Log{"n:cancelled", "n:cancelled"}));
    // Each finger went down in an event of its own, so the began calls carried one touch each.
    // Cancelling ends both at once: the single-touch listener is called per finger, while this one
    // gets both in one call.
    EXPECT_EQ(multiLog, (Log{"began1", "began1", "cancelled2"}));
    EXPECT_TRUE(Director::getInstance()->getOpenGLView()->getAllTouches().empty());
}

TEST_F(EventsTest, TouchCarriesLocationsAndCopies) {
    Node* n = addNode(scene);
    Touch copy;
    auto* l = TouchListener::create();
    // Touches are stored by value, so each entry keeps the locations as they were in its phase.
    std::vector<Touch> seen;
    l->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back(*t);
        return true;
    };
    l->onTouchMoved = [&](Touch* t, Event*) { seen.push_back(*t); };
    l->onTouchEnded = [&](Touch* t, Event*) {
        seen.push_back(*t);
        copy = *t;
    };
    dispatcher->addListenerWithSceneGraphPriority(l, n);
    input::touchBegin(4, Vec2(100, 200));
    input::touchMove(4, Vec2(110, 190));
    input::touchEnd(4, Vec2(130, 180));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].getStartLocation(), Vec2(100, 200));
    // After a single move the previous location is still the start. The delta is the current
    // location minus the previous one: (110 - 100, 190 - 200) = (10, -10).
    EXPECT_EQ(seen[1].getPreviousLocation(), Vec2(100, 200));
    EXPECT_EQ(seen[1].getLocation(), Vec2(110, 190));
    EXPECT_EQ(seen[1].getDelta(), Vec2(10, -10));
    // Window pixels have the origin at the top-left (frame 1363 x 768, scale 1).
    EXPECT_EQ(seen[1].getLocationInView(), Vec2(110, 768 - 190));
    // The copy is read after the finger has been lifted, so it must hold its id and location by
    // itself.
    EXPECT_EQ(copy.getID(), 4);
    EXPECT_EQ(copy.getLocation(), Vec2(130, 180));
    EXPECT_EQ(n->convertTouchToNodeSpace(&copy), Vec2(130, 180));
}

TEST_F(EventsTest, KeysGoFrontMostFirstUntilStopped) {
    Node* back = addNode(scene, 0);
    Node* front = addNode(scene, 9000);
    // Builds a listener that writes its name and the key's number. The name and the stop flag are
    // captured by value, because the listener outlives the call.
    auto keyListener = [&](const std::string& name, bool stop) {
        auto* k = KeyListener::create();
        k->onKeyReleased = [this, name, stop](KeyCode code, Event* e) {
            log.push_back(name + ":" + std::to_string(int(code)));
            if (stop) e->stopPropagation();
        };
        return k;
    };
    dispatcher->addListenerWithSceneGraphPriority(keyListener("back", false), back);
    KeyListener* frontL = keyListener("front", true);
    dispatcher->addListenerWithSceneGraphPriority(frontL, front);
    dispatcher->addListenerWithFixedPriority(keyListener("fixed", false), 1);
    input::key(KeyCode::KEY_BACK);
    // The front listener stops the event, so neither the node behind it nor the fixed listener
    // sees the key.
    EXPECT_EQ(log, (Log{"front:6"}));
    log.clear();
    dispatcher->removeListener(frontL);
    input::key(KeyCode::KEY_MENU);
    // With the stopping listener gone the key goes through: first the scene graph, then the
    // positive fixed priority, although that one is independent of any node.
    EXPECT_EQ(log, (Log{"back:18", "fixed:18"}));
}

TEST_F(EventsTest, CustomEventsAreSynchronousInRegistrationOrder) {
    int payload = 5;
    Node* n = addNode(scene);
    // Only created here. It is registered between the two plain ping listeners and must be called
    // in that place, so custom events do not sort scene graph listeners ahead of or behind the
    // others.
    auto* graph = CustomListener::create("ping", [&](EventCustom* e) {
        log.push_back("graph:" + std::to_string(*static_cast<int*>(e->getUserData())));
    });
    dispatcher->addCustomListener("ping", [&](EventCustom* e) {
        log.push_back("first:" + std::to_string(*static_cast<int*>(e->getUserData())));
    });
    dispatcher->addListenerWithSceneGraphPriority(graph, n);
    dispatcher->addCustomListener("other", [&](EventCustom*) { log.push_back("other"); });
    dispatcher->addCustomListener("ping", [&](EventCustom* e) {
        // Compares addresses, so the listener sees the very object that was passed and no copy of
        // it.
        log.push_back(e->getUserData() == &payload ? "last:same" : "last:copy");
    });
    dispatcher->dispatchCustomEvent("ping", &payload);
    // The entries are read straight after the dispatch without pumping a frame, so all listeners
    // ran inside the call. This is what allows a pointer to a local variable as the payload.
    EXPECT_EQ(log, (Log{"first:5", "graph:5", "last:same"}));

    log.clear();
    dispatcher->removeCustomListeners("ping");
    // No payload is given, and two of the ping listeners would dereference it, so they must all be
    // gone by now, including the one tied to a node. The listener for the other name is left in
    // place.
    dispatcher->dispatchCustomEvent("ping", nullptr);
    dispatcher->dispatchCustomEvent("other");
    EXPECT_EQ(log, (Log{"other"}));
}

}  // namespace
