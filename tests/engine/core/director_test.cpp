// The director: frame order, scene changes, the fade transition, end, stop and start.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/MatrixStack.h"
#include "tests/engine/core/recorder.h"
#include "tests/support/EngineTest.h"

using namespace eng;
using coretest::Log;
using coretest::RecNode;
using coretest::RecScene;
using testsupport::pump;
using testsupport::pumpFrames;
namespace input = testsupport::input;

namespace {

// Scene hooks, node callbacks and scheduler jobs all append strings to one log, so a test can
// check the order of events across several objects with a single vector comparison. FadeTest
// builds on the same fixture.
class DirectorTest : public testsupport::EngineTest {
protected:
    Director* director() { return Director::getInstance(); }
    // Outlives the scenes the fixture tears down.
    Log log;
};

// Queues one piece of work for each stage of a frame, then pumps a single frame. Since the jobs
// are set up in the opposite order, the log can match only if the frame itself sorts the stages.
TEST_F(DirectorTest, FrameOrderInputPostedActionsUpdatesTimersSceneChange) {
    Scene* first = Scene::create();
    runScene(first);
    // A local struct cannot reach the fixture's members, so the log is handed over as a pointer
    // before the node starts updating.
    struct Updating : Node {
        Log* log = nullptr;
        void update(float) override { log->push_back("update"); }
    };
    auto* u = new Updating();
    u->log = &log;
    // The node was made with new, so its first reference has to be given to the pool. From then on
    // the parent's reference from addChild keeps it alive.
    u->autorelease();
    first->addChild(u);
    u->scheduleUpdate();
    u->schedule([this](float) { log.push_back("timer"); }, 0.f, "timer");
    pumpFrames(1);  // jobs made between frames start in the next tick
    log.clear();

    // Set up between frames, in reverse of the expected order.
    RecScene* next = RecScene::create("scene", &log);
    // The call just notes the next scene. The swap comes after the timers of the frame, which is
    // why both scene entries stand last in the expected log.
    director()->replaceScene(next);
    u->runAction(CallFunc::create([this] { log.push_back("action"); }));
    director()->getScheduler()->post([this] { log.push_back("posted"); });
    director()->queueInput([this] { log.push_back("input"); });
    pumpFrames(1);
    // The outgoing scene is a plain Scene and writes nothing, so its exit leaves no entry here.
    // Without a transition the incoming scene enters and finishes in the same frame.
    Log expected{"input", "posted", "action", "update", "timer", "scene:enter", "scene:didFinish"};
    EXPECT_EQ(log, expected);
}

// Both scenes are retained so that they can still be inspected after the swap, when the director
// has dropped its hold on the first one.
TEST_F(DirectorTest, ReplacementInsideTickShowsInThatFrame) {
    Scene* first = Scene::create();
    first->retain();
    runScene(first);
    Scene* second = Scene::create();
    second->retain();
    // A one-shot with no delay fires in the timer stage of the next frame. The scene change
    // follows that stage, so a single pumped frame both asks for the swap and shows it: the frame
    // count grows by exactly 1.
    first->scheduleOnce([&](float) { director()->replaceScene(second); }, 0.f, "swap");
    uint64_t frames = director()->getTotalFrames();
    pumpFrames(1);
    EXPECT_EQ(director()->getTotalFrames(), frames + 1);
    EXPECT_EQ(director()->getRunningScene(), second);
    EXPECT_TRUE(second->isRunning());
    EXPECT_FALSE(first->isRunning());
    // The one reference left is the retain made at the top of the test. A higher count would mean
    // that the director or the scheduler still holds the old scene.
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the director let the outgoing scene go";
    first->release();
    second->release();
}

TEST_F(DirectorTest, DeltaTimeIsZeroAfterRunAndAfterStart) {
    Scene* s = Scene::create();
    director()->runWithScene(s);
    pumpFrames(1);
    // The first frame after a run has no earlier frame to measure from and reports 0; the second
    // reports the real step of 1/60 s. The tolerance there is for the float result.
    EXPECT_EQ(director()->getDeltaTime(), 0.f);
    pumpFrames(1);
    EXPECT_NEAR(director()->getDeltaTime(), 1.0 / 60, 1e-5);

    int runs = 0;
    s->schedule([&runs](float) { ++runs; }, 0.f, "t");
    pumpFrames(1);
    int before = runs;
    uint64_t frames = director()->getTotalFrames();
    // Stopping must freeze both the timers and the frame counter. Ten pumped steps go by, and
    // neither number may move from the values saved just before.
    director()->stopAnimation();
    pumpFrames(10);
    EXPECT_EQ(runs, before) << "no timers while stopped";
    EXPECT_EQ(director()->getTotalFrames(), frames) << "no frames while stopped";
    director()->startAnimation();
    pumpFrames(1);
    EXPECT_EQ(director()->getDeltaTime(), 0.f) << "the time away is not handed to the game";
    // The timer has an interval of 0, so it fires once in every frame, even in this one, whose
    // delta is 0. The restart therefore adds exactly one run.
    EXPECT_EQ(runs, before + 1);
    pumpFrames(1);
    EXPECT_NEAR(director()->getDeltaTime(), 1.0 / 60, 1e-5);
}

TEST_F(DirectorTest, EndIsObservableAndLeavesTheProcessAlone) {
    RecScene* s = RecScene::create("s", &log);
    runScene(s);
    log.clear();
    // The director is ended from a timer, in the middle of a frame. By the time that frame has
    // been pumped, the scene has gone through exitStart, exit and cleanup and is no longer the
    // running one.
    s->scheduleOnce([&](float) { director()->end(); }, 0.f, "end");
    pumpFrames(1);
    EXPECT_TRUE(director()->isEnded());
    EXPECT_EQ(log, (Log{"s:exitStart", "s:exit", "s:cleanup"}));
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    uint64_t frames = director()->getTotalFrames();
    pumpFrames(3);
    EXPECT_EQ(director()->getTotalFrames(), frames) << "the loop has ended";
}

TEST_F(DirectorTest, RunWithSceneHasNoOutgoingHalfAndSetsProjection) {
    runScene(RecScene::create("s", &log));
    // There was no scene before this one, so the log starts directly with its enter. An exit hook
    // showing up here would mean that an outgoing half was run for a scene that does not exist.
    EXPECT_EQ(log, (Log{"s:enter", "s:didFinish"}));
    EXPECT_EQ(director()->getWinSize(), Size(1363, 768));
    // The projection maps the design rectangle to clip space.
    Vec3 corner = director()->getMatrix(MatrixStackType::PROJECTION).transformPoint(Vec3(1363, 768, 0));
    // The far corner of the design rectangle, (1363, 768), has to land on (1, 1), the top right of
    // clip space.
    EXPECT_NEAR(corner.x, 1, 1e-5);
    EXPECT_NEAR(corner.y, 1, 1e-5);
    // The push duplicates the top, so the load and the multiply below change just the new level.
    // Translations (3, 4) and (1, 0) add up to (4, 4) for the origin, and after the pop the
    // untouched identity shows again.
    director()->pushMatrix(MatrixStackType::MODELVIEW);
    director()->loadMatrix(MatrixStackType::MODELVIEW, Mat4::createTranslation(3, 4, 0));
    director()->multiplyMatrix(MatrixStackType::MODELVIEW, Mat4::createTranslation(1, 0, 0));
    EXPECT_EQ(director()->getMatrix(MatrixStackType::MODELVIEW).transformPoint(Vec2(0, 0)), Vec2(4, 4));
    director()->popMatrix(MatrixStackType::MODELVIEW);
    EXPECT_TRUE(director()->getMatrix(MatrixStackType::MODELVIEW).isIdentity());
}

// A level pushed by reference reads the matrix itself; writing the level (load, multiply) gives it a matrix
// of its own and leaves the referenced one alone; a duplicated level is a copy.
TEST(MatrixStackTest, LevelsPushedByReferenceReadTheMatrixAndNeverWriteIt) {
    MatrixStack* ms = MatrixStack::getInstance();
    const MatrixStackType mv = MatrixStackType::MODELVIEW;
    // The stack is a shared singleton, so the depth is compared with its value at the start and
    // not with a fixed number. Every push in this test needs its pop before the last check.
    const size_t depth = ms->depth(mv);
    Mat4 held = Mat4::createTranslation(1, 2, 0);
    ms->pushRef(mv, held);
    // Comparing addresses, not values, proves that the level refers to held itself and is no equal
    // copy.
    EXPECT_EQ(&ms->get(mv), &held);
    ms->push(mv);  // a copy of the top
    // The held matrix changes while the copied level is on top. The copy still reads (1, 2), and
    // once it is popped the referring level below reads the new (5, 0).
    held = Mat4::createTranslation(5, 0, 0);
    EXPECT_EQ(ms->get(mv).transformPoint(Vec2(0, 0)), Vec2(1, 2));
    ms->pop(mv);
    EXPECT_EQ(ms->get(mv).transformPoint(Vec2(0, 0)), Vec2(5, 0));
    // This is the first write to the referring level, which then takes a matrix of its own,
    // starting from the referenced value: (5, 0) moved by (0, 1) gives (5, 1). The later check
    // that held is still (5, 0) shows that neither write went through the reference.
    ms->multiply(mv, Mat4::createTranslation(0, 1, 0));
    EXPECT_EQ(ms->get(mv).transformPoint(Vec2(0, 0)), Vec2(5, 1));
    ms->load(mv, Mat4::createTranslation(7, 7, 0));
    EXPECT_EQ(ms->get(mv).transformPoint(Vec2(0, 0)), Vec2(7, 7));
    EXPECT_EQ(held, Mat4::createTranslation(5, 0, 0));
    {
        Mat4 temporary = Mat4::createTranslation(9, 9, 0);
        ms->push(mv, temporary);  // by value: the level outlives the matrix
    }
    EXPECT_EQ(ms->get(mv).transformPoint(Vec2(0, 0)), Vec2(9, 9));
    ms->pop(mv);
    ms->pop(mv);
    EXPECT_EQ(ms->depth(mv), depth);
}

// During a node's visit the top is its model-view, for its draw and its children's visits; a moved node's
// model-view follows every part of its transform.
TEST_F(DirectorTest, AVisitedNodeFindsItsModelViewOnTheStack) {
    // Each draw saves the matrix on top of the stack as it is at that moment, so the test can
    // compare it later with the node's own model-view.
    struct Probe : Node {
        std::vector<Mat4> seen;
        void draw(Renderer*, const Mat4&, uint32_t) override {
            seen.push_back(MatrixStack::getInstance()->get(MatrixStackType::MODELVIEW));
        }
    };
    struct Case {
        float rotation, scaleX, scaleY;
        Vec2 anchor;
        bool ignoreAnchor;
    };
    const Case cases[] = {
        {30, 1, 1, Vec2(0, 0), false},
        {-75, 2, 0.5f, Vec2(0.5f, 0.5f), false},
        {190, 1.5f, 3, Vec2(0.25f, 1), true},
    };
    Scene* scene = Scene::create();
    runScene(scene);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        auto* outer = new Probe();
        outer->autorelease();
        auto* inner = new Probe();
        inner->autorelease();
        outer->setPosition(10, 20);
        inner->setContentSize(Size(40, 20));
        inner->setAnchorPoint(c.anchor);
        inner->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        inner->setRotation(c.rotation);
        inner->setScale(c.scaleX, c.scaleY);
        outer->addChild(inner);
        scene->addChild(outer);
        // A visit has to pop whatever it pushes. The depth is noted before the two visits and
        // compared at the end of each case.
        const size_t depth = MatrixStack::getInstance()->depth(MatrixStackType::MODELVIEW);
        // Two visits with a move of the inner node from x = 3 to x = 8 in between. A transform
        // kept from the first visit would fail, because the checks look at the last matrix seen.
        for (int frame = 0; frame < 2; ++frame) {
            inner->setPosition(3.f + 5.f * float(frame), 4);
            scene->visit(director()->getRenderer(), Mat4::IDENTITY, 0);
        }
        ASSERT_EQ(outer->seen.size(), 2u);
        ASSERT_EQ(inner->seen.size(), 2u);
        EXPECT_EQ(outer->seen.back(), outer->getModelViewTransform());
        EXPECT_EQ(inner->seen.back(), inner->getModelViewTransform());
        EXPECT_EQ(inner->seen.back(), outer->getModelViewTransform() * inner->getNodeToParentTransform());
        // Worked out by hand: q -> outer + position + R S (q - anchor), turned about the anchor, which stands
        // at the position unless ignored (then the content's origin does).
        const float rad = c.rotation * 3.14159265f / 180.f, cs = std::cos(rad), sn = std::sin(rad);
        // The anchor is a fraction of the 40 x 20 content: (0.25, 1) becomes the point (10, 20).
        const Vec2 anchor(40 * c.anchor.x, 20 * c.anchor.y);
        // After the second visit the inner node's position is (8, 4) inside the outer node at (10,
        // 20), hence (18, 24). In the case that ignores the anchor, the content's origin stands
        // there, so the point turned about is (18 + 10, 24 + 20) = (28, 44).
        const Vec2 at = c.ignoreAnchor ? Vec2(18 + anchor.x, 24 + anchor.y) : Vec2(18, 24);
        for (Vec2 q : {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(40, 20)}) {
            const Vec2 d((q.x - anchor.x) * c.scaleX, (q.y - anchor.y) * c.scaleY);
            // Positive angles turn clockwise with y pointing up: at 30 degrees the offset (1, 0)
            // becomes about (0.87, -0.5). Scaling is applied to the offset before the turn, so
            // unequal scales stretch along the node's own axes.
            const Vec2 expected(at.x + cs * d.x + sn * d.y, at.y - sn * d.x + cs * d.y);
            Vec2 got = inner->seen.back().transformPoint(q);
            EXPECT_NEAR(got.x, expected.x, 1e-3f) << q.x << "," << q.y;
            EXPECT_NEAR(got.y, expected.y, 1e-3f) << q.x << "," << q.y;
        }
        EXPECT_EQ(MatrixStack::getInstance()->depth(MatrixStackType::MODELVIEW), depth);
        outer->removeFromParent();
    }
}

// Starts each test with a scene and one child already on stage and an empty log, so that the
// entries belong to the scene change alone. The fixture takes no reference to either object, so
// they may be used only as long as the change has not let them go.
class FadeTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        out = RecScene::create("out", &log);
        outChild = RecNode::create("outChild", &log);
        out->addChild(outChild);
        runScene(out);
        log.clear();
    }
    RecScene* out = nullptr;
    RecNode* outChild = nullptr;
};

TEST_F(FadeTest, HookOrderAndStateMachine) {
    RecScene* in = RecScene::create("in", &log);
    in->retain();
    FadeTransition* fade = FadeTransition::create(0.8f, in);
    ASSERT_NE(fade, nullptr);
    fade->retain();
    director()->replaceScene(fade);
    pumpFrames(1);
    // A fade splits the usual hooks in two. At its start the outgoing tree gets exitStart, parent
    // before child, and the incoming scene gets enter; the exits, the cleanup and didFinish wait
    // until the fade is over.
    EXPECT_EQ(log, (Log{"out:exitStart", "outChild:exitStart", "in:enter"}));
    EXPECT_EQ(director()->getRunningScene(), fade);
    EXPECT_TRUE(director()->isInTransition());
    EXPECT_TRUE(out->isRunning()) << "both scenes run during the fade";
    EXPECT_TRUE(in->isRunning());

    // Both scenes' timers run during the fade.
    int outTicks = 0, inTicks = 0;
    out->schedule([&outTicks](float) { ++outTicks; }, 0.f, "t");
    in->schedule([&inTicks](float) { ++inTicks; }, 0.f, "t");

    // A child added to the incoming scene enters now and finishes with the scene at the end.
    in->addChild(RecNode::create("late", &log));
    // The scene has entered but not finished, so a child that joins now gets its enter at once and
    // no didFinish yet.
    EXPECT_EQ(log.back(), "late:enter");

    // The fade covers the old scene for 0.4 s and uncovers the new one for another 0.4 s. At 0.2 s
    // a straight ramp would stand near 127, above the 100 asked for; at 0.5 s the middle has
    // passed and the incoming scene is showing.
    pump(0.2);
    EXPECT_FALSE(fade->isShowingIncoming());
    EXPECT_GT(fade->getFadeOpacity(), 100);
    pump(0.3);
    EXPECT_TRUE(fade->isShowingIncoming());
    EXPECT_GT(outTicks, 0);
    EXPECT_GT(inTicks, 0);

    log.clear();
    EXPECT_TRUE(testsupport::pumpUntil([&] { return !director()->isInTransition(); }, 1.0));
    // The whole outgoing tree exits, then the whole tree is cleaned up, and the incoming tree
    // finishes after both. Within each step the parent comes before its child.
    EXPECT_EQ(log, (Log{"out:exit", "outChild:exit", "out:cleanup", "outChild:cleanup", "in:didFinish",
                        "late:didFinish"}));
    EXPECT_EQ(director()->getRunningScene(), in);
    // 0.8 s at 60 frames a second: 48 frames after the change.
    EXPECT_NEAR(fade->getElapsed(), 0.8, 1e-6);
    EXPECT_EQ(fade->getReferenceCount(), 1u) << "the director let the transition go";
    fade->release();
    in->release();
}

TEST_F(FadeTest, TakesTheWholeDurationInFrames) {
    Scene* in = Scene::create();
    director()->replaceScene(FadeTransition::create(0.8f, in));
    // This frame makes the change and is left out of the count. The fade then needs 0.8 x 60 = 48
    // frames; the limit of 100 in the loop stops a fade that fails to end from hanging the test.
    pumpFrames(1);
    int frames = 0;
    while (director()->isInTransition() && frames < 100) {
        pumpFrames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 48);
}

TEST_F(FadeTest, InputDroppedCustomEventsFlow) {
    EventDispatcher* d = director()->getEventDispatcher();
    int touches = 0, keys = 0, customs = 0;
    auto* t = TouchListener::create();
    t->onTouchBegan = [&touches](Touch*, Event*) {
        ++touches;
        return true;
    };
    // A fixed priority ties the listener to no node, so the scene change neither pauses nor
    // removes it. Silence during the fade can then come only from the input being dropped.
    d->addListenerWithFixedPriority(t, 1);
    auto* k = KeyListener::create();
    k->onKeyReleased = [&keys](KeyCode, Event*) { ++keys; };
    d->addListenerWithFixedPriority(k, 1);
    d->addCustomListener("c", [&customs](EventCustom*) { ++customs; });

    director()->replaceScene(FadeTransition::create(0.5f, Scene::create()));
    pumpFrames(1);
    input::tap(Vec2(5, 5));
    input::key(KeyCode::KEY_BACK);
    d->dispatchCustomEvent("c");
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(customs, 1);
    pump(0.6);
    ASSERT_FALSE(director()->isInTransition());
    input::tap(Vec2(5, 5));
    input::key(KeyCode::KEY_BACK);
    // One touch and one key, not two: the input made during the fade was thrown away and is not
    // delivered late.
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(keys, 1);
}

TEST_F(FadeTest, ReplacementDuringFadeWaitsAndLatestWins) {
    // The scenes that should leave the stage or not reach it write to a log of their own. This
    // keeps their entries apart from those of the old scene and the winner.
    Log inLog;
    RecScene* in = RecScene::create("in", &inLog);
    director()->replaceScene(FadeTransition::create(0.5f, in));
    pumpFrames(2);
    director()->replaceScene(RecScene::create("loser", &inLog));
    // Frames pass while the first replacement is pending, so it has a chance to cut into the fade.
    // The six frames up to the check take 0.1 s of the 0.5 s.
    pumpFrames(2);
    RecScene* winner = RecScene::create("winner", &log);
    winner->retain();
    director()->replaceScene(winner);
    pumpFrames(2);
    EXPECT_TRUE(director()->isInTransition()) << "the fade is not torn";
    pump(0.6);
    EXPECT_EQ(director()->getRunningScene(), winner);
    // The incoming scene still gets its full life, finishing its entrance before it is sent away.
    // The log holds nothing from the loser, which was displaced before it could enter.
    EXPECT_EQ(inLog, (Log{"in:enter", "in:didFinish", "in:exitStart", "in:exit", "in:cleanup"}));
    EXPECT_EQ(log.back(), "winner:didFinish");
    winner->release();
}

TEST_F(FadeTest, ZeroDurationIsPlainAndFactoryLayerFollowsOpacity) {
    RecScene* in = RecScene::create("in", &log);
    director()->replaceScene(FadeTransition::create(0, in));
    pumpFrames(1);
    EXPECT_FALSE(director()->isInTransition());
    EXPECT_EQ(director()->getRunningScene(), in);
    // With no duration the old scene is gone completely before the new one enters. In a real fade
    // the new scene's enter comes before the old one's exit.
    EXPECT_EQ(log, (Log{"out:exitStart", "outChild:exitStart", "out:exit", "outChild:exit", "out:cleanup",
                        "outChild:cleanup", "in:enter", "in:didFinish"}));

    // The colour layer seam: a factory's node rides on the fade with its opacity.
    FadeTransition::setLayerFactory([](const Color4B& c) {
        Node* n = Node::create();
        n->setColor(Color3B(c));
        return n;
    });
    FadeTransition* fade = FadeTransition::create(1.0f, Scene::create(), Color3B::RED);
    // The factory is static and shared by all fades. It can be reset here because create has
    // already used it to build the layer, and resetting it keeps later tests from getting this
    // one.
    FadeTransition::setLayerFactory(nullptr);
    ASSERT_NE(fade->getFadeLayer(), nullptr);
    EXPECT_EQ(fade->getFadeLayer()->getColor(), Color3B::RED);
    director()->replaceScene(fade);
    pumpFrames(1);
    pump(0.5);
    EXPECT_EQ(fade->getFadeLayer()->getOpacity(), fade->getFadeOpacity());
    // Half of the 1 s has passed, so the cover is at its fullest. A straight ramp to 255 over 30
    // frames moves 8.5 a frame, so the bound of 250 allows for rounding but not for lagging a
    // whole frame.
    EXPECT_GE(fade->getFadeOpacity(), 250);
    EXPECT_TRUE(fade->getFadeLayer()->isRunning());
}

TEST_F(DirectorTest, NullAndRepeatedScenesAreRefusedWithLogLine) {
    LogCapture::clear();
    director()->runWithScene(nullptr);
    director()->replaceScene(nullptr);
    EXPECT_EQ(FadeTransition::create(1, nullptr), nullptr);
    // Each of the three refused calls writes one line. The log was cleared first so that earlier
    // lines cannot make up the number.
    EXPECT_EQ(LogCapture::count("null", "engine"), 3u);
    Scene* s = Scene::create();
    runScene(s);
    // Replacing the running scene by itself must not send it through exit and cleanup. This is
    // checked by its effect: after a frame the scene is still the current one and still running.
    director()->replaceScene(s);
    pumpFrames(1);
    EXPECT_EQ(director()->getRunningScene(), s);
    EXPECT_TRUE(s->isRunning());
}

// ---- application ----

struct RecordingApp : Application {
    // Borrowed, so the log has to outlive the application that writes to it.
    Log* log;
    explicit RecordingApp(Log* l) : log(l) {}
    void applicationDidEnterBackground() override { log->push_back("didEnterBackground"); }
    void applicationWillEnterForeground() override { log->push_back("willEnterForeground"); }
};

// The hook function takes no arguments, so the log it uses and the object it builds are kept in
// statics, where the test can compare them with what runAppInitHook returns.
Application* s_hookBuilt = nullptr;
Log s_hookLog;
Application* buildForHook() {
    s_hookBuilt = new RecordingApp(&s_hookLog);
    return s_hookBuilt;
}

TEST_F(DirectorTest, BackgroundAndForegroundOrder) {
    RecordingApp app(&log);
    EXPECT_EQ(Application::getInstance(), &app);
    EventDispatcher* d = director()->getEventDispatcher();
    d->addCustomListener("event_come_to_background",
                         [this](EventCustom*) { log.push_back("event:background"); });
    d->addCustomListener("event_come_to_foreground",
                         [this](EventCustom*) { log.push_back("event:foreground"); });
    // The two directions mirror each other: going away, the application hears first and the event
    // follows; coming back, the event is first and the application last.
    app.enterBackground();
    app.enterForeground();
    EXPECT_EQ(log,
              (Log{"didEnterBackground", "event:background", "event:foreground", "willEnterForeground"}));
    {
        // Constructing an application makes it the current instance, and destroying it brings back
        // the one before, as the check after the block shows.
        RecordingApp newer(&log);
        EXPECT_EQ(Application::getInstance(), &newer);
    }
    EXPECT_EQ(Application::getInstance(), &app);

    EXPECT_EQ(runAppInitHook(), nullptr);
    setAppInitHook(&buildForHook);
    Application* built = runAppInitHook();
    EXPECT_EQ(built, s_hookBuilt);
    EXPECT_EQ(Application::getInstance(), built);
    // The hook is taken out again so that it does not stay set for other tests. The application it
    // built belongs to the caller, who deletes it.
    setAppInitHook(nullptr);
    delete built;
}

TEST_F(DirectorTest, LanguageFromSettingThenLocale) {
    struct Case {
        const char* code;
        LanguageType expected;
    };
    const Case cases[] = {
        {"en_US.UTF-8", LanguageType::ENGLISH},
        {"zh_CN", LanguageType::CHINESE},
        {"fr", LanguageType::FRENCH},
        {"it_IT", LanguageType::ITALIAN},
        {"de", LanguageType::GERMAN},
        {"es_MX", LanguageType::SPANISH},
        {"nl_NL", LanguageType::DUTCH},
        {"ru", LanguageType::RUSSIAN},
        {"ko_KR", LanguageType::KOREAN},
        {"ja", LanguageType::JAPANESE},
        {"hu", LanguageType::HUNGARIAN},
        {"pt_BR", LanguageType::PORTUGUESE},
        {"ar", LanguageType::ARABIC},
        {"C", LanguageType::ENGLISH},
        {"", LanguageType::ENGLISH},
        {"xx_YY", LanguageType::ENGLISH},
    };
    // The language part decides and the region or encoding after it is ignored, so en_US.UTF-8
    // counts as en. An unknown language such as xx_YY, or the C locale, gives English.
    for (const Case& c : cases) EXPECT_EQ(Application::languageFromCode(c.code), c.expected) << c.code;
    EXPECT_EQ(int(LanguageType::ARABIC), 12);

    Application app;
    Application::setLanguageSetting("ja_JP");
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::JAPANESE);
    EXPECT_EQ(app.getCurrentLanguageCode(), "ja");
    // Without a setting the process locale decides.
    Application::setLanguageSetting("");
    // LC_ALL outranks LC_MESSAGES and LANG, so setting it makes the result independent of the
    // machine running the test.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::GERMAN);
    setenv("LC_ALL", "C", 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C", 1);
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::ENGLISH);
    unsetenv("LC_ALL");
}

}  // namespace

namespace {

// Jobs of many targets run in the order they were made, whatever the targets' addresses: here they are
// registered from the last made node (usually the highest address) to the first, and again shuffled.
TEST_F(DirectorTest, TimersUpdatesAndActionsRunInRegistrationOrderNotAddressOrder) {
    // All jobs share one priority, so registration order is the only thing that should decide. Two
    // different orders over the same nodes rule out a match by creation order or by address.
    Scene* scene = Scene::create();
    std::vector<Node*> nodes;
    for (int i = 0; i < 12; ++i) {
        nodes.push_back(Node::create());
        scene->addChild(nodes.back());
    }
    runScene(scene);
    const std::vector<int> orders[] = {{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
                                       {5, 0, 11, 3, 8, 1, 10, 6, 2, 9, 4, 7}};
    for (const std::vector<int>& order : orders) {
        std::vector<int> timers, updates, actions;
        for (int i : order) {
            Node* n = nodes[size_t(i)];
            // No interval, no repeats and no delay: the timer fires once. Two frames are pumped
            // below, so a timer that fired again would make its list longer than the order.
            director()->getScheduler()->schedule([&timers, i](float) { timers.push_back(i); }, n, 0, 0, 0,
                                                 false, "once");
            director()->getScheduler()->scheduleUpdate(n, 0, false,
                                                       [&updates, i](float) { updates.push_back(i); });
            n->runAction(CallFunc::create([&actions, i] { actions.push_back(i); }));
        }
        pumpFrames(2);
        // The update callbacks hold references to vectors that end with this pass of the loop.
        // They must be unscheduled before then, or the next pumped frame would write into
        // destroyed vectors.
        for (Node* n : nodes) director()->getScheduler()->unscheduleUpdate(n);
        EXPECT_EQ(timers, order);
        EXPECT_EQ(actions, order);
        // An update runs in both frames, so 12 nodes give 24 entries; the first 12 are one frame's
        // worth and are compared with the order.
        ASSERT_EQ(updates.size(), 2 * order.size());
        EXPECT_EQ(std::vector<int>(updates.begin(), updates.begin() + long(order.size())), order);
    }
}

// The live counts a soak reads: nodes and scheduler jobs come and go with their owners.
TEST_F(DirectorTest, LiveCountsFollowNodesAndJobs) {
    // The engine may have nodes and jobs of its own, so the test measures differences from these
    // starting values.
    const size_t nodes0 = Node::getLiveCount(), jobs0 = director()->getScheduler()->getJobCount();
    Node* n = Node::create();
    n->retain();
    EXPECT_EQ(Node::getLiveCount(), nodes0 + 1);
    director()->getScheduler()->schedule([](float) {}, n, 1, false, "t");
    director()->getScheduler()->scheduleUpdate(n, 0, false, [](float) {});
    EXPECT_EQ(director()->getScheduler()->getJobCount(), jobs0 + 2);
    director()->getScheduler()->unschedule("t", n);
    EXPECT_EQ(director()->getScheduler()->getJobCount(), jobs0 + 1);
    // The node is held by this retain and by the pool. Releasing the first leaves the pool's,
    // which the next frame drops; the node is then destroyed and takes its remaining update job
    // with it.
    n->release();
    pumpFrames(1);  // the pool's reference goes
    EXPECT_EQ(Node::getLiveCount(), nodes0);
    EXPECT_EQ(director()->getScheduler()->getJobCount(), jobs0) << "a node unschedules as it goes";
}

}  // namespace
