// The instant actions and the random delay, run by the real action manager.
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/Scene.h"

#include <cmath>
#include <set>
#include "framework/widgets/QDActions.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "tests/framework/widgets/WidgetsFixture.h"
#include "tests/support/EngineTest.h"

using testsupport::pumpFrames;

namespace {

// Actions run only on nodes on the stage: every test works below a running scene.
class ActionsTest : public wtest::WidgetsTest {
protected:
    // The scene is run before the test body starts, so a node added by staged() is on the stage at
    // once and its actions advance with the next pumped frame.
    void SetUp() override {
        WidgetsTest::SetUp();
        if (HasFatalFailure()) return;
        scene = eng::Scene::create();
        runSceneFrame(scene);
    }
    // The scene holds the new node as its child, so the returned pointer is borrowed and needs no
    // release.
    eng::Node* staged() {
        eng::Node* n = eng::Node::create();
        scene->addChild(n);
        return n;
    }
    eng::Scene* scene = nullptr;
};

TEST_F(ActionsTest, ShowAndHideActOnTheirOwnNode) {
    eng::Node* runner = staged();
    eng::Node* other = eng::Node::create();
    QDLayer* framework = QDLayer::create();
    runner->addChild(other);
    runner->addChild(framework);
    // Hidden beforehand so that the show action has something to change. The runner carries the
    // sequence but must stay visible itself, since both actions work on the node given to create()
    // and not on the node running them.
    other->setVisible(false);
    runner->runAction(eng::Sequence::create({QDActionShow::create(other), QDActionHide::create(framework)}));
    pumpFrames(2);
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(framework->isVisible());
    EXPECT_TRUE(runner->isVisible());
}

TEST_F(ActionsTest, ShowAndHideOutliveTheirNodeSafely) {
    QDLayer* layer = QDLayer::create();
    layer->retain();
    eng::Node* plain = eng::Node::create();
    plain->retain();
    QDActionHide* hide = QDActionHide::create(layer);
    QDActionShow* show = QDActionShow::create(plain);
    // The actions are retained because clearing the pool below drops the references held for
    // freshly created objects, which would free the actions along with the layer.
    hide->retain();
    show->retain();
    layer->release();
    plain->release();
    // After the release calls the pool holds the test's last reference to both nodes. Clearing it
    // destroys the layer at once, while the plain node survives through the reference its action
    // holds.
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    // The framework node is gone and forgotten; the engine node is kept by its action.
    EXPECT_EQ(hide->getNode(), nullptr);
    EXPECT_EQ(show->getNode(), plain);
    eng::Node* runner = staged();
    // The hide action now has a null node, so running it checks that the step is passed over and
    // the sequence still reaches the show action.
    runner->runAction(eng::Sequence::create({hide, show}));
    pumpFrames(2);
    EXPECT_TRUE(plain->isVisible());
    hide->release();
    show->release();
}

TEST_F(ActionsTest, TargetActionsReachFrameworkNodesOnly) {
    QDSprite* sprite = QDSprite::create();
    eng::Node* plain = eng::Node::create();
    eng::Node* root = staged();
    root->addChild(sprite);
    root->addChild(plain);
    // Each node gets a sequence of its own, built anew in the loop. On the plain node the enabled
    // and tag steps find no framework node to act on, yet the sequence must carry on, which its z
    // order of 7 shows.
    for (eng::Node* n : {static_cast<eng::Node*>(sprite), plain})
        n->runAction(eng::Sequence::create(
            {QDActionSetEnabled::create(false, true), QDActionSetUserTag::create(4.5f), QDActionSetZOrder::create(7),
             QDActionStopEffect::create(12345)}));
    pumpFrames(2);
    EXPECT_FALSE(sprite->isEnabled());
    EXPECT_FLOAT_EQ(sprite->getUserTag(), 4.5f);
    EXPECT_EQ(sprite->getLocalZOrder(), 7);
    EXPECT_EQ(plain->getLocalZOrder(), 7);
}

// Equal bounds leave a single possible value, so the duration is exactly 2. With different bounds
// the minimum can be drawn but the maximum cannot.
TEST_F(ActionsTest, RandomDelayRangeRedrawAndCopy) {
    QDActionDelayTimeRandom* fixed = QDActionDelayTimeRandom::create(2, 2);
    EXPECT_DOUBLE_EQ(fixed->getDuration(), 2.0);
    QDActionDelayTimeRandom* r = QDActionDelayTimeRandom::create(1, 1.5f);
    r->retain();
    eng::Node* n = eng::Node::create();
    std::set<double> seen;
    for (int i = 0; i < 40; ++i) {
        // Each start draws a new duration. Calling it directly needs neither the action manager
        // nor a node on the stage.
        r->startWithTarget(n);
        double d = r->getDuration();
        EXPECT_GE(d, 1.0);
        EXPECT_LT(d, 1.5);
        // Whole ten-thousandths above the minimum.
        EXPECT_NEAR((d - 1.0) * 10000, std::round((d - 1.0) * 10000), 1e-6);
        seen.insert(d);
    }
    // Between 1 and 1.5 there are 5000 steps of one ten-thousandth, so 40 draws that all agree
    // would mean the duration is not drawn again on a start.
    EXPECT_GT(seen.size(), 1u);
    // The copy is an ordinary delay holding the duration drawn last, so starting the copy does not
    // draw again.
    eng::DelayTime* copy = r->clone();
    EXPECT_EQ(dynamic_cast<QDActionDelayTimeRandom*>(copy), nullptr);
    EXPECT_FLOAT_EQ(float(copy->getDuration()), float(r->getDuration()));
    r->release();
}

// Equal bounds make the random delay predictable: after 0.45 s the 0.5 s delay is still running,
// and another 0.1 s brings the total to 0.55 s, past its end.
TEST_F(ActionsTest, RandomDelayWaitsItsDrawnTimeInASequence) {
    eng::Node* n = staged();
    bool called = false;
    n->runAction(eng::Sequence::create(
        {QDActionDelayTimeRandom::create(0.5f, 0.5f), eng::CallFunc::create([&] { called = true; })}));
    pumpFrames(1);
    testsupport::pump(0.45);
    EXPECT_FALSE(called);
    testsupport::pump(0.1);
    EXPECT_TRUE(called);
}

}  // namespace
