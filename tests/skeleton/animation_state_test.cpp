// Tests of the animation state: news order, loops, queueing, mixing, clearing, reverse and paused play.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"

using namespace skel;
using fixtures::FakePageLoader;
using Log = std::vector<std::string>;

namespace {

class AnimationStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::LogCapture::setEchoToStderr(false);
        eng::LogCapture::clear();
        atlas = fixtures::makeAtlas(loader);
        ASSERT_TRUE(atlas);
        data = fixtures::readSkeleton(atlas.get());
        ASSERT_TRUE(data);
        skeleton = std::make_unique<Skeleton>(*data);
        stateData = std::make_unique<AnimationStateData>(data.get());
        state = std::make_unique<AnimationState>(stateData.get());
        state->listener = [this](AnimationState& s, int track, EventType type, const Event* e, int loops) {
            log.push_back(describe(s, track, type, e, loops));
        };
    }
    void TearDown() override { eng::LogCapture::setEchoToStderr(true); }

    static std::string describe(AnimationState& s, int track, EventType type, const Event* e, int loops) {
        const TrackEntry* current = s.getCurrent(track);
        std::string name = current ? current->animation->name : "-";
        switch (type) {
            case EventType::Start: return "start " + name;
            case EventType::End: return "end";
            case EventType::Complete: return "complete " + name + " " + std::to_string(loops);
            case EventType::Event: return "event " + e->data->name + " " + e->stringValue;
        }
        return "";
    }

    // Steps of 0.25 s keep the clock exact.
    void run(int steps, float dt = 0.25f) {
        for (int i = 0; i < steps; ++i) state->update(dt);
    }

    Log take() {
        Log l;
        l.swap(log);
        return l;
    }

    FakePageLoader loader;
    fixtures::AtlasPtr atlas;
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationStateData> stateData;
    std::unique_ptr<AnimationState> state;
    Log log;
};

TEST_F(AnimationStateTest, LoopingSendsEventsAndACompletePerLoop) {
    ASSERT_NE(state->setAnimation(0, "walk", true), nullptr);
    EXPECT_EQ(take(), (Log{"start walk"}));
    run(1);  // 0 -> 0.25
    EXPECT_EQ(take(), (Log{"event step left"}));
    run(1);
    EXPECT_TRUE(take().empty());
    run(1);  // crosses 0.6
    EXPECT_EQ(take(), (Log{"event step right"}));
    run(1);  // reaches 1.0: the first loop's end
    EXPECT_EQ(take(), (Log{"complete walk 1"}));
    run(1);  // the second loop's 0.2
    EXPECT_EQ(take(), (Log{"event step left"}));
    // One long step over two loop ends: each crossed loop's events, then each completion with its count.
    state->update(2.0f);  // 1.25 -> 3.25
    EXPECT_EQ(take(), (Log{"event step right", "event step left", "event step right", "event step left",
                           "complete walk 2", "complete walk 3"}));
    // Time is not wrapped; the pose is.
    EXPECT_FLOAT_EQ(state->getCurrent(0)->time, 3.25f);
    state->apply(*skeleton);
    skeleton->updateWorldTransform();
    EXPECT_NEAR(skeleton->findBone("hip")->worldRotation, 90 + 22.5f, 1e-3);
}

TEST_F(AnimationStateTest, NonLoopingCompletesOnceThenClearsKeepingThePose) {
    state->setAnimation(0, "jump", false);
    take();
    state->update(0.6f);
    state->apply(*skeleton);
    EXPECT_TRUE(take().empty());
    // Complete fires while the entry is still current, so listeners can see what completed.
    state->update(0.6f);
    EXPECT_EQ(take(), (Log{"event sound ", "complete jump 1"}));
    ASSERT_NE(state->getCurrent(0), nullptr);
    state->apply(*skeleton);
    Slot* head = skeleton->findSlot("head");
    EXPECT_NEAR(head->a, 0, 1e-6);
    // The update after completing clears the track.
    state->update(0.1f);
    EXPECT_EQ(take(), (Log{"end"}));
    EXPECT_EQ(state->getCurrent(0), nullptr);
    state->apply(*skeleton);
    EXPECT_NEAR(head->a, 0, 1e-6);  // the last pose stays
    state->update(1);
    EXPECT_TRUE(take().empty());
}

TEST_F(AnimationStateTest, QueuedEntriesTakeOverAtTheirDelayFromThePreviousStart) {
    state->setAnimation(0, "walk", false);
    TrackEntry* jump = state->addAnimation(0, "jump", false, 0.5f);
    TrackEntry* walk2 = state->addAnimation(0, "walk", true, 0.25f);  // 0.25 after jump starts
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(walk2, nullptr);
    EXPECT_FLOAT_EQ(jump->delay, 0.5f);
    take();
    run(1);
    EXPECT_EQ(take(), (Log{"event step left"}));
    run(1);  // walk reaches 0.5: jump takes over at its start
    EXPECT_EQ(take(), (Log{"end", "start jump"}));
    EXPECT_EQ(state->getCurrent(0), jump);
    EXPECT_FLOAT_EQ(jump->time, 0);
    // The excess carries over, and walk's events past the take-over are not sent.
    state->update(0.375f);  // jump 0.375 >= 0.25: walk2 starts at 0.125
    EXPECT_EQ(take(), (Log{"end", "start walk"}));
    EXPECT_EQ(state->getCurrent(0), walk2);
    EXPECT_FLOAT_EQ(walk2->time, 0.125f);
    // An entry that starts inside a step sends its own events of that step.
    state->update(0.125f);
    EXPECT_EQ(take(), (Log{"event step left"}));
}

TEST_F(AnimationStateTest, DelayNotPositiveMeansDurationMinusMixPlusDelay) {
    struct Case {
        float mix, delay, expected;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{0.2f, 0, 0.8f}, Case{0, -0.3f, 0.7f}, Case{0.2f, -0.3f, 0.5f},
                          Case{0.2f, 0.4f, 0.4f}}) {
        SCOPED_TRACE(testing::Message() << c.mix << " " << c.delay);
        stateData->setMix("walk", "jump", c.mix);
        state->setAnimation(0, "walk", false);
        TrackEntry* e = state->addAnimation(0, "jump", false, c.delay);
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(e->delay, c.expected, 1e-6);
    }
    // On an empty track the entry starts at once.
    state->clearTracks();
    take();
    TrackEntry* e = state->addAnimation(2, "jump", false, 5);
    EXPECT_EQ(state->getCurrent(2), e);
    EXPECT_EQ(take(), (Log{"start jump"}));
}

TEST_F(AnimationStateTest, MixFadesTheOldEntryOut) {
    ASSERT_TRUE(stateData->setMix("walk", "jump", 0.25f));
    EXPECT_FALSE(stateData->setMix("walk", "fly", 0.25f));
    EXPECT_FLOAT_EQ(stateData->getMix(data->findAnimation("walk"), data->findAnimation("jump")), 0.25f);
    EXPECT_FLOAT_EQ(stateData->getMix(data->findAnimation("jump"), data->findAnimation("walk")), 0);
    state->setAnimation(0, "walk", false);
    state->addAnimation(0, "jump", false, 0);  // at 0.75
    state->update(0.875f);
    TrackEntry* jump = state->getCurrent(0);
    ASSERT_EQ(jump->animation->name, "jump");
    ASSERT_NE(jump->previous, nullptr);
    EXPECT_FLOAT_EQ(jump->time, 0.125f);
    EXPECT_FLOAT_EQ(jump->mixTime, 0.125f);
    state->apply(*skeleton);
    // walk at 0.875 turns hip to 168.75; jump keys it back to 90; half way through the mix: 129.375.
    EXPECT_NEAR(skeleton->findBone("hip")->rotation, 129.375f, 1e-3);
    state->update(0.125f);
    EXPECT_EQ(jump->previous, nullptr);
    state->apply(*skeleton);
    EXPECT_NEAR(skeleton->findBone("hip")->rotation, 90, 1e-3);

    // setAnimation mixes the same way.
    state->setAnimation(0, "walk", true);
    state->update(0.5f);
    state->setAnimation(0, "jump", false);
    ASSERT_NE(state->getCurrent(0)->previous, nullptr);
    state->setAnimation(0, "walk", true);  // jump -> walk has no mix: nothing fades
    EXPECT_EQ(state->getCurrent(0)->previous, nullptr);
}

TEST_F(AnimationStateTest, SetAnimationReplacesAndDropsTheQueueAndMissingNamesLeaveTheTrack) {
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    state->addAnimation(0, "jump", false, 0.1f);
    take();
    eng::LogCapture::clear();
    EXPECT_EQ(state->setAnimation(0, "fly", true), nullptr);
    EXPECT_EQ(state->addAnimation(0, "fly", true, 0), nullptr);
    EXPECT_EQ(eng::LogCapture::count("animation not found: fly", "engine"), 2u);
    EXPECT_EQ(state->getCurrent(0), walk);
    EXPECT_NE(walk->next, nullptr);
    EXPECT_TRUE(take().empty());

    state->setAnimation(0, "walk", false);
    EXPECT_EQ(take(), (Log{"end", "start walk"}));
    EXPECT_EQ(state->getCurrent(0)->next, nullptr);  // the queued jump is gone
    run(5);
    for (const std::string& l : take()) EXPECT_EQ(l.find("jump"), std::string::npos) << l;
    EXPECT_EQ(state->getCurrent(5), nullptr);
    EXPECT_EQ(state->setAnimation(-1, "walk", true), nullptr);
}

TEST_F(AnimationStateTest, EntryListenerHearsFirstAndClearTrackSendsEnd) {
    TrackEntry* e = state->setAnimation(1, "walk", true);
    take();
    e->listener = [this](AnimationState& s, int track, EventType type, const Event* ev, int loops) {
        log.push_back("entry " + describe(s, track, type, ev, loops));
    };
    run(1);
    EXPECT_EQ(take(), (Log{"entry event step left", "event step left"}));
    EXPECT_EQ(state->getTrackCount(), 2);
    EXPECT_EQ(state->getCurrent(0), nullptr);
    state->clearTrack(1);
    EXPECT_EQ(take(), (Log{"entry end", "end"}));
    EXPECT_EQ(state->getCurrent(1), nullptr);
    state->clearTrack(1);
    state->clearTrack(9);
    EXPECT_TRUE(take().empty());
}

TEST_F(AnimationStateTest, ListenersMayChangeTheTrackWhileNewsIsSent) {
    // A complete that starts the next animation, as the scenes do.
    state->listener = [this](AnimationState& s, int track, EventType type, const Event* e, int loops) {
        log.push_back(describe(s, track, type, e, loops));
        if (type == EventType::Complete && s.getCurrent(track)->animation->name == "jump") s.setAnimation(track, "walk", true);
        if (type == EventType::Event && e->stringValue == "right") s.clearTrack(track);
    };
    state->setAnimation(0, "jump", false);
    state->update(1.0f);
    EXPECT_EQ(take(), (Log{"start jump", "event sound ", "complete jump 1", "end", "start walk"}));
    state->update(0.75f);  // the "right" step clears the track mid-step
    EXPECT_EQ(take(), (Log{"event step left", "event step right", "end"}));
    EXPECT_EQ(state->getCurrent(0), nullptr);
}

TEST_F(AnimationStateTest, NegativeTimeScaleRunsBackSilently) {
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    state->update(0.5f);
    take();
    state->timeScale = -1;
    run(4);  // 0.5 -> -0.5
    EXPECT_TRUE(take().empty());
    EXPECT_FLOAT_EQ(walk->time, -0.5f);
    state->apply(*skeleton);
    skeleton->updateWorldTransform();
    // Looping wraps: -0.5 shows 0.5.
    EXPECT_NEAR(skeleton->findBone("hip")->worldRotation, 135, 1e-3);

    // A non-looping entry holds its first pose below 0 and is neither completed nor cleared.
    state->timeScale = 1;
    TrackEntry* jump = state->setAnimation(0, "jump", false);
    state->update(1.5f);  // completes
    take();
    jump->timeScale = -2;
    run(4);  // 1.5 -> -0.5
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(state->getCurrent(0), jump);
    state->apply(*skeleton);
    EXPECT_NEAR(skeleton->findSlot("head")->a, 1, 1e-6);
    // Forward again: it completes again on reaching the end.
    jump->timeScale = 1;
    state->update(1.5f);
    EXPECT_EQ(take(), (Log{"event sound ", "complete jump 1"}));
}

TEST_F(AnimationStateTest, TimeScaleZeroPausesAndScalesMultiply) {
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    take();
    walk->timeScale = 0;
    state->update(5);
    EXPECT_FLOAT_EQ(walk->time, 0);
    EXPECT_TRUE(take().empty());
    walk->timeScale = 2;
    state->timeScale = 0.5f;
    state->update(0.25f);
    EXPECT_FLOAT_EQ(walk->time, 0.25f);
    state->timeScale = 0;
    state->update(1);
    EXPECT_FLOAT_EQ(walk->time, 0.25f);
    // A paused finished entry is not cleared either.
    state->timeScale = 1;
    TrackEntry* jump = state->setAnimation(0, "jump", false);
    state->update(1);
    jump->timeScale = 0;
    state->update(1);
    EXPECT_EQ(state->getCurrent(0), jump);
}

TEST_F(AnimationStateTest, SeekingSetsTheTimeAndTracksAreIndependent) {
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    TrackEntry* jump = state->setAnimation(1, "jump", true);
    take();
    walk->time = 0.5f;
    jump->time = 0.75f;
    state->update(0.25f);
    EXPECT_EQ(take(), (Log{"event step right", "event sound ", "complete jump 1"}));
    // Later tracks are applied over earlier ones.
    state->apply(*skeleton);
    EXPECT_NEAR(skeleton->findBone("hip")->rotation, 90, 1e-3);
    state->clearTracks();
    EXPECT_EQ(take(), (Log{"end", "end"}));
    EXPECT_EQ(state->getTrackCount(), 0);
}

// A hostile file's loop of 1e-30 s crosses more loops in a frame than any integer counts: loop numbers stop
// at the int the news carry, each update still sends at most the last thousand loops, and nothing overflows.
TEST(AnimationStateLoopTest, AnAbsurdlyShortLoopKeepsItsLoopNumbersInRange) {
    eng::LogCapture::setEchoToStderr(false);
    FakePageLoader loader;
    auto atlas = fixtures::makeAtlas(loader);
    std::string error;
    auto data =
        fixtures::readSkeleton(atlas.get(), R"({"bones": [{"name": "a"}], "animations": {"blink": {"bones":
        {"a": {"rotate": [{"time": 0, "angle": 0}, {"time": 1e-30, "angle": 5}]}}}}})",
                               &error);
    ASSERT_TRUE(data) << error;
    ASSERT_FLOAT_EQ(data->findAnimation("blink")->duration, 1e-30f);
    AnimationStateData stateData(data.get());
    AnimationState state(&stateData);
    std::vector<int> loops;
    state.listener = [&](AnimationState&, int, EventType type, const Event*, int n) {
        if (type == EventType::Complete) loops.push_back(n);
    };
    Skeleton skeleton(*data);
    ASSERT_TRUE(state.setAnimation(0, "blink", true));
    for (int frame = 0; frame < 3; ++frame) {
        loops.clear();
        state.update(1.0f / 60);
        state.apply(skeleton);
        EXPECT_LE(loops.size(), 1001u);
        for (int n : loops) EXPECT_GT(n, 0);
    }
    eng::LogCapture::setEchoToStderr(true);
}

}  // namespace
