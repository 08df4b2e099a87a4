// Timelines of newer-export layouts, frame by frame: ranges, durations, trimming, binding by action tag,
// inner actions of nested layouts, finishing and stopping.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/timeline/Frame.h"
#include "engine/timeline/Timeline.h"
#include "framework/layout/QDActionTimeline.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/widgets/QDSprite.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/support/EngineTest.h"

using eng::Node;
using ltest::layoutText;
using testsupport::pumpFrames;

namespace {

// Plays layout timelines in a running scene and checks the nodes after a known number of frames. A
// layout keeps one timeline as a template; a play call clones it, and the clone runs as an action
// on the layout or on a given target. The tests start a clone, pump frames, then read the nodes by
// name or look the clone up by its action tag. An action's first tick takes no time, so reaching
// frame N takes N + 1 pumped frames.
class LayoutTimelineTest : public ltest::LayoutTest {
protected:
    // The sample of every key-frame kind, running in a scene.
    QDLayerJson* runSample(const char* file = "samples/json/timeline_kinds.json") {
        QDLayerJson* l = QDLayerJson::create(file);
        // A fatal assertion can't be used in a function that returns a value, so a failed load is
        // recorded here and reported to the caller as null.
        EXPECT_NE(l, nullptr);
        if (!l) return nullptr;
        eng::Scene* scene = eng::Scene::create();
        scene->addChild(l);
        runSceneFrame(scene);
        return l;
    }
    // Counts the key frames in one of the timelines bound to an action tag. An index past the end
    // gives -1, which no real count equals, so a missing timeline fails the comparison instead of
    // being read out of bounds.
    static int frameCount(QDActionTimeline* t, int tag, int which = 0) {
        const auto& lines = t->getTimelines(tag);
        return which < static_cast<int>(lines.size()) ? static_cast<int>(lines[which]->getFrames().size())
                                                      : -1;
    }
};

}  // namespace

// Reads the template straight after the build, with no scene and no play call, so the node values
// checked here come from applying frame 0.
TEST_F(LayoutTimelineTest, EveryKeyFrameKindIsReadAndFrameZeroShowsAtOnce) {
    QDLayerJson* l = QDLayerJson::create("samples/json/timeline_kinds.json");
    ASSERT_NE(l, nullptr);
    QDActionTimeline* t = l->getActionTimeline();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTag(), QD_LAYOUT_TIMELINE_ACTION_TAG);
    EXPECT_EQ(t->getDurationFrames(), 90);
    EXPECT_EQ(t->getTimelines().size(), 11u);
    for (const eng::Timeline* line : t->getTimelines()) EXPECT_FALSE(line->getFrames().empty());
    EXPECT_EQ(t->getRanges().size(), 2u);
    // Frame 0 applied after the build, without playing.
    EXPECT_EQ(l->getSubNode("spC")->getLocalZOrder(), 5);
    EXPECT_EQ(l->getSubNode("spC")->getAnchorPoint(), eng::Vec2(0, 0));
    EXPECT_EQ(l->getSubNode("spShared")->getPosition(), eng::Vec2(0, 0));
    EXPECT_EQ(l->getSubNode("spA")->getPosition(), eng::Vec2(0, 0)) << "spA keeps its own place";
    EXPECT_FALSE(t->isPlaying());
    // The inner action frame.
    auto* inner = dynamic_cast<QDInnerActionFrame*>(t->getTimelines(5)[0]->getFrames()[0]);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getInnerActionType(), eng::InnerActionFrame::NoLoopAction);
    EXPECT_EQ(inner->getAnimationName(), "aniSpin");
    EXPECT_TRUE(inner->isEnterWithName());
    // Easing: type and the points beside it.
    const eng::Frame* eased = t->getTimelines(2)[3]->getFrames()[1];
    EXPECT_EQ(eased->getTweenType(), -1);
    EXPECT_EQ(eased->getEasingParams().size(), 8u);
}

// A duration is the frame count divided by 60 times the speed: 30 / (60 * 0.5) is 1 second. An
// empty or null name means the whole timeline, and an unknown one gives 0.
TEST_F(LayoutTimelineTest, DurationsFollowTheSpeed) {
    QDLayerJson* slow = QDLayerJson::create("samples/json/layout_kinds.json");
    ASSERT_NE(slow, nullptr);
    EXPECT_FLOAT_EQ(slow->getAnimationDuration("aniIn"), 1.0f) << "30 frames at speed 0.5";
    EXPECT_FLOAT_EQ(slow->getAnimationDuration(""), 2.0f);
    EXPECT_FLOAT_EQ(slow->getAnimationDuration(nullptr), 2.0f);
    EXPECT_FLOAT_EQ(slow->getAnimationDuration("nothing"), 0.0f);
    QDLayerJson* l = QDLayerJson::create("samples/json/timeline_kinds.json");
    // At speed 1, the 30 frames of aniB last 30 / 60 = 0.5 seconds and the whole 90 last 1.5.
    EXPECT_FLOAT_EQ(l->getAnimationDuration("aniB"), 0.5f);
    EXPECT_FLOAT_EQ(l->getAnimationDuration(""), 1.5f);
}

TEST_F(LayoutTimelineTest, ARangePlaysFrameByFrameOnTheLastNodeOfItsTag) {
    QDLayerJson* l = runSample();
    ASSERT_NE(l, nullptr);
    Node* shared = l->getSubNode("spShared");
    Node* a = l->getSubNode("spA");
    std::vector<std::string> events;
    bool started = false;
    // The callback gets the clone before playAnimation returns. Setting the event callback there
    // puts it in place before the first frame is pumped, so early events aren't lost.
    QDActionTimeline* clone = l->playAnimation("aniA", true, false, nullptr, [&](QDActionTimeline* c) {
        started = true;
        c->setFrameEventCallback(
            [&](eng::Frame* f) { events.push_back(static_cast<eng::EventFrame*>(f)->getEvent()); });
    });
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(started);
    EXPECT_NE(clone, l->getActionTimeline()) << "a clone runs, never the template";
    EXPECT_EQ(clone->getTag(), QD_LAYOUT_TIMELINE_ACTION_TAG);
    pumpFrames(11);
    // Ten frames have passed. The position goes from 0 to 100 in 20 frames, so x is about 50, and
    // the tolerance allows one frame's step of 5.
    EXPECT_NEAR(shared->getPositionX(), 50, 5.1);
    EXPECT_EQ(a->getPosition(), eng::Vec2(0, 0)) << "the later node of the tag is the bound one";
    EXPECT_EQ(events, std::vector<std::string>{"evtA"});
    // That makes 36 pumped frames, enough to pass the end of the range at 30 and let the finished
    // clone be taken off the layout.
    pumpFrames(25);
    EXPECT_FLOAT_EQ(shared->getPositionX(), 100);
    EXPECT_EQ(l->getSubNode("spC")->getLocalZOrder(), 50);
    EXPECT_EQ(events, std::vector<std::string>{"evtA"}) << "the range ends at 30";
    EXPECT_EQ(l->getActionByTag(QD_LAYOUT_TIMELINE_ACTION_TAG), nullptr)
        << "a finished clone leaves its node";
}

TEST_F(LayoutTimelineTest, PlayingAllWithoutANameSkipsOnStarted) {
    QDLayerJson* l = runSample();
    bool started = false;
    // An empty name selects the whole timeline, frames 0 to 90, and the third argument makes it
    // loop.
    QDActionTimeline* clone =
        l->playAnimation("", true, true, nullptr, [&](QDActionTimeline*) { started = true; });
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(started);
    EXPECT_EQ(clone->getEndFrame(), 90);
    EXPECT_TRUE(clone->isLoop());
    // More than two passes of 90 frames, so a clone that stopped after its first or second pass
    // would be noticed.
    pumpFrames(200);
    EXPECT_FALSE(clone->isDone()) << "a looping clone never finishes";
    EXPECT_EQ(l->getActionByTag(QD_LAYOUT_TIMELINE_ACTION_TAG), clone);
}

TEST_F(LayoutTimelineTest, AnUnknownRangeFinishesAtOnce) {
    QDLayerJson* l = runSample();
    QDActionTimeline* clone = l->playAnimation("nothing", true, false, nullptr, nullptr);
    // An unknown name still gives a clone, unlike a layout without a timeline, which gives null.
    // The clone is done from the start, and the next frames remove it.
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->isDone());
    pumpFrames(2);
    EXPECT_EQ(l->getActionByTag(QD_LAYOUT_TIMELINE_ACTION_TAG), nullptr);
}

TEST_F(LayoutTimelineTest, TrimmingToARange) {
    QDLayerJson* l = runSample();
    // Tag 1: Position at 0 and 20 (wholly before 30..60), Scale at 0, 40 and 80.
    const struct {
        bool framesOnly;
        int positionLines, scaleFrames;
    } cases[] = {{false, 1, 3}, {true, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesOnly ? "frames only" : "timelines only");
        QDActionTimeline* clone = c.framesOnly
                                      ? l->playAnimationFramesOnly("aniB", true, false, nullptr, nullptr)
                                      : l->playAnimationOnly("aniB", true, false, nullptr, nullptr);
        ASSERT_NE(clone, nullptr);
        const auto& tag1 = clone->getTimelines(1);
        ASSERT_EQ(static_cast<int>(tag1.size()), c.positionLines);
        // With Position gone, Scale is the one timeline left for the tag, so the last is also the
        // first.
        const eng::Timeline* scale = tag1.back();
        EXPECT_EQ(static_cast<int>(scale->getFrames().size()), c.scaleFrames);
        // The kept frame is still numbered 40: trimming does not renumber frames from the start of
        // the range.
        if (c.framesOnly) EXPECT_EQ(scale->getFrames()[0]->getFrameIndex(), 40);
        // In the template Position is still there, so Scale is at index 1.
        EXPECT_EQ(frameCount(l->getActionTimeline(), 1, 1), 3) << "the template keeps everything";
    }
    // An unknown name trims nothing.
    QDActionTimeline* all = l->playAnimationFramesOnly("nothing", true, false, nullptr, nullptr);
    EXPECT_EQ(all->getTimelines().size(), 11u);
}

TEST_F(LayoutTimelineTest, TheOuterTimelineNeverBindsInsideANestedLayout) {
    QDLayerJson* l = runSample();
    QDLayerJson* inner = l->getSubLayerJson("inner");
    ASSERT_NE(inner, nullptr);
    Node* spInner = inner->getSubNode("spInner");
    ASSERT_NE(spInner, nullptr);
    const eng::Vec2 before = spInner->getPosition();
    l->playAnimation("aniA", true, false, nullptr, nullptr);
    // Enough for the whole 20-frame move, so a wrongly bound inner sprite would have moved away
    // from its saved position by now.
    pumpFrames(25);
    EXPECT_FLOAT_EQ(l->getSubNode("spShared")->getPositionX(), 100);
    EXPECT_EQ(spInner->getPosition(), before) << "tag 1 inside the nested layout is not the outer timeline's";
}

TEST_F(LayoutTimelineTest, AnInnerActionFramePlaysTheNestedRangeClippedToTheRestOfTheOuterTimeline) {
    QDLayerJson* l = runSample();
    QDLayerJson* inner = l->getSubLayerJson("inner");
    Node* spInner = inner->getSubNode("spInner");
    l->playAllAnimation(true, false, nullptr, nullptr);
    // After 79 pumped frames the timeline stands at frame 78, short of the inner action frame at
    // 80. Two more reach it and start the nested clone.
    pumpFrames(79);
    EXPECT_EQ(inner->getNumberOfRunningActions(), 0);
    pumpFrames(2);
    ASSERT_EQ(inner->getNumberOfRunningActions(), 1);
    // aniSpin is 0..30 (x 0 to 300) but only 10 frames of the outer 90 are left after frame 80.
    pumpFrames(30);
    // The nested sprite moves 300 / 30 = 10 per frame, so the 10 frames left bring it to 100,
    // where it stays.
    EXPECT_NEAR(spInner->getPositionX(), 100, 0.01);
    EXPECT_EQ(inner->getNumberOfRunningActions(), 0);
}

TEST_F(LayoutTimelineTest, AnInnerActionFrameEnteredAgainStopsItsEarlierClone) {
    // The nested file has to be written first, because building the outer layout loads it by its
    // path.
    writeAsset("loop_inner.json",
               layoutText(R"({"ctype":"SpriteObjectData","Name":"s","ActionTag":1})",
                          R"("Animation":{"Duration":60,"Timelines":[{"ActionTag":1,"Property":"Position",
                                                "Frames":[{"FrameIndex":0,"X":0,"Y":0},{"FrameIndex":60,"X":60,"Y":0}]}]})"));
    QDLayerJson* l = buildText(
        "loop_outer.json",
        layoutText(R"({"ctype":"ProjectNodeObjectData","Name":"in","ActionTag":9,
                                              "FileData":{"Path":"loop_inner.json"}})",
                   R"("Animation":{"Duration":20,"Timelines":[{"ActionTag":9,"Property":"ActionValue",
                                              "Frames":[{"FrameIndex":0,"InnerActionType":"LoopAction"}]}]})"));
    ASSERT_NE(l, nullptr);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(l);
    runSceneFrame(scene);
    l->playAllAnimation(true, true, nullptr, nullptr);
    QDLayerJson* in = l->getSubLayerJson("in");
    // The outer timeline is 20 frames long and enters its frame 0 again on each pass, at about 0,
    // 20, 40 and 60. The nested clones loop and don't end by themselves, so without the stop they
    // would pile up.
    pumpFrames(70);
    EXPECT_EQ(in->getNumberOfRunningActions(), 1) << "one nested clone after three passes of the outer loop";
}

TEST_F(LayoutTimelineTest, StopAllAnimationSparesClonesOnOtherTargets) {
    QDLayerJson* l = runSample();
    QDSprite* elsewhere = QDSprite::create();
    l->addChild(elsewhere);
    // Both clones loop, so neither can end by itself before the stop. The target is even a child
    // of the layout, yet its clone is spared, because stopping looks only at actions on the layout
    // itself.
    QDActionTimeline* onTarget = l->playAnimation("aniA", false, true, elsewhere, nullptr);
    QDActionTimeline* onLayout = l->playAnimation("aniA", false, true, nullptr, nullptr);
    ASSERT_NE(onTarget, nullptr);
    ASSERT_NE(onLayout, nullptr);
    pumpFrames(11);
    EXPECT_GT(elsewhere->getPositionX(), 0) << "with a target, every timeline drives the target";
    l->stopAllAnimation();
    EXPECT_EQ(l->getActionByTag(QD_LAYOUT_TIMELINE_ACTION_TAG), nullptr);
    EXPECT_EQ(elsewhere->getActionByTag(QD_LAYOUT_TIMELINE_ACTION_TAG), onTarget);
}

TEST_F(LayoutTimelineTest, RelativePlayShiftsThePositionFramesByTheTarget) {
    QDLayerJson* l = runSample();
    QDSprite* target = QDSprite::create();
    // The frames move x from 0 to 100 at y 0. Shifted by this position they run from (500, 7) to
    // (600, 7).
    target->setPosition(500, 7);
    l->addChild(target);
    QDActionTimeline* clone = l->playAnimationRelative(target, "aniA", true, false, nullptr);
    ASSERT_NE(clone, nullptr);
    pumpFrames(25);
    EXPECT_EQ(target->getPosition(), eng::Vec2(600, 7));
    // Without a target there is no position to shift by, so nothing is played and null comes back.
    EXPECT_EQ(l->playAnimationRelative(nullptr, "aniA", true, false, nullptr), nullptr);
}

TEST_F(LayoutTimelineTest, NoTimelineAndBadSpeed) {
    // A duration of 0 makes no timeline at all. Play calls on such a layout then return null, and
    // its duration is 0.
    QDLayerJson* none = buildText("none.json", layoutText("", R"("Animation":{"Duration":0,"Speed":1})"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getActionTimeline(), nullptr);
    EXPECT_EQ(none->playAllAnimation(true, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(none->playAnimation("x", true, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(none->getAnimationDuration(""), 0);
    for (const char* speed : {"0", "-2"}) {
        SCOPED_TRACE(speed);
        // Emptied on each pass, so that the count below covers only the message from this speed.
        eng::LogCapture::clear();
        QDLayerJson* l =
            buildText(std::string("speed") + speed + ".json",
                      layoutText("", std::string(R"("Animation":{"Duration":60,"Speed":)") + speed + "}"));
        ASSERT_NE(l, nullptr);
        // 60 frames at the replacement speed of 1 last 60 / 60 = 1 second.
        EXPECT_FLOAT_EQ(l->getAnimationDuration(""), 1.0f) << "taken as 1";
        EXPECT_EQ(qdLines("animation speed"), 1u);
    }
}

TEST_F(LayoutTimelineTest, EveryKeyFrameKindDrivesItsPropertyFrameByFrame) {
    QDLayerJson* l = runSample();
    ASSERT_NE(l, nullptr);
    auto* b = l->getSubSprite("spB");
    auto* c = l->getSubSprite("spC");
    auto* tex = l->getSubSprite("spTex");
    eng::TextureCache* cache = eng::TextureCache::getInstance();
    l->playAllAnimation(true, false, nullptr, nullptr);
    // The checks run in order on one playing clone. Frame numbers count from the start and must
    // rise, since pumping can only go forward.
    const struct {
        int frame;  // pumped up to here
        std::function<void()> check;
    } steps[] = {
        {15,
         [&] {
             EXPECT_TRUE(b->isVisible());
             // The rotation is between its key frames here, so only its bounds are checked; the
             // exact 90 is checked at the last step.
             EXPECT_GT(b->getRotationSkewX(), 0);
             EXPECT_LT(b->getRotationSkewX(), 90);
             EXPECT_EQ(c->getLocalZOrder(), 5);
             // The texture is compared by pointer with the cached one for that path, so this shows
             // which image is in use.
             EXPECT_EQ(tex->getTexture(), cache->getTextureForKey("samples/layout/icon.png"));
         }},
        {35,
         [&] {
             EXPECT_EQ(c->getAnchorPoint(), eng::Vec2(1, 1));
             EXPECT_EQ(c->getLocalZOrder(), 50);
             EXPECT_EQ(tex->getTexture(), cache->getTextureForKey("samples/layout/icon_b.png"));
         }},
        {50, [&] { EXPECT_FALSE(b->isVisible()); }},
        {65,
         [&] {
             EXPECT_FLOAT_EQ(b->getRotationSkewX(), 90);
             EXPECT_FLOAT_EQ(b->getRotationSkewY(), 90);
             EXPECT_EQ(b->getColor(), eng::Color3B(255, 0, 0));
             EXPECT_EQ(b->getOpacity(), 0);
         }},
    };
    int at = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.frame);
        // Pumps only the difference from the last step: from 15 to 35, for example, 20 frames.
        pumpFrames(s.frame - at);
        at = s.frame;
        s.check();
    }
}
