// Tests of the skeleton reader, world transforms, skins, attachments, IK, deformation and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "fixtures.h"
#include "skeleton/Animation.h"
#include "skeleton/AttachmentLoader.h"
#include "skeleton/FileReader.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"

using namespace skel;
using fixtures::FakePageLoader;

namespace {

constexpr float kTol = 1e-3f;

// An angle in (-180, 180].
float wrap(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    if (degrees <= -180) degrees += 360;
    return degrees;
}

class SkeletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::LogCapture::setEchoToStderr(false);
        eng::LogCapture::clear();
        atlas = fixtures::makeAtlas(loader);
        ASSERT_TRUE(atlas);
        std::string error;
        data = fixtures::readSkeleton(atlas.get(), fixtures::kSkeleton, &error);
        ASSERT_TRUE(data) << error;
        EXPECT_EQ(error, "");
        skeleton = std::make_unique<Skeleton>(*data);
    }
    void TearDown() override { eng::LogCapture::setEchoToStderr(true); }

    void expectBone(const char* name, float x, float y, float rotation, float scaleX, float scaleY) {
        SCOPED_TRACE(name);
        const Bone* b = skeleton->findBone(name);
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->worldX, x, kTol);
        EXPECT_NEAR(b->worldY, y, kTol);
        EXPECT_NEAR(b->worldRotation, rotation, kTol);
        EXPECT_NEAR(b->worldScaleX, scaleX, kTol);
        EXPECT_NEAR(b->worldScaleY, scaleY, kTol);
    }

    FakePageLoader loader;
    fixtures::AtlasPtr atlas;
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

TEST_F(SkeletonTest, ReadsTheWholeFile) {
    EXPECT_EQ(data->hash, "h1");
    EXPECT_EQ(data->version, "2.1.27");
    EXPECT_FLOAT_EQ(data->width, 40);
    ASSERT_EQ(data->bones.size(), 5u);
    EXPECT_EQ(data->bones[0]->name, "root");
    EXPECT_EQ(data->findBone("hand")->parent, data->findBone("arm"));
    EXPECT_FALSE(data->findBone("hand")->inheritRotation);
    EXPECT_TRUE(data->findBone("hand")->inheritScale);
    EXPECT_FALSE(data->findBone("tail")->inheritScale);
    EXPECT_FLOAT_EQ(data->findBone("arm")->length, 10);
    const SlotData* head = data->findSlot("head");
    ASSERT_NE(head, nullptr);
    EXPECT_FLOAT_EQ(head->r, 1);
    EXPECT_NEAR(head->g, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(head->b, 0);
    EXPECT_NEAR(head->a, 128 / 255.0f, 1e-6);
    EXPECT_TRUE(head->additiveBlending);
    EXPECT_FALSE(data->findSlot("body")->additiveBlending);
    EXPECT_EQ(data->findSlotIndex("cloth"), 3);
    EXPECT_EQ(data->skins.size(), 3u);
    EXPECT_EQ(data->defaultSkin, data->findSkin("default"));
    EXPECT_NE(data->findSkin("red"), nullptr);
    EXPECT_EQ(data->findSkin("green"), nullptr);
    EXPECT_EQ(data->findBone("nose"), nullptr);
    EXPECT_EQ(data->findSlot("nose"), nullptr);
    EXPECT_EQ(data->findAnimation("run"), nullptr);
    EXPECT_EQ(data->findEvent("none"), nullptr);

    // Durations are the last key time of any timeline.
    EXPECT_FLOAT_EQ(data->findAnimation("walk")->duration, 1);
    EXPECT_FLOAT_EQ(data->findAnimation("jump")->duration, 1);
    EXPECT_FLOAT_EQ(data->findAnimation("wave")->duration, 1);
    EXPECT_FLOAT_EQ(data->findAnimation("eased")->duration, 2);

    // Keys without a string take the event's default; an event without a default gives "".
    const EventData* step = data->findEvent("step");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->intValue, 3);
    EXPECT_EQ(step->stringValue, "left");
    const EventTimeline* walkEvents = nullptr;
    for (const Timeline* t : data->findAnimation("walk")->timelines)
        if (t->type == TimelineType::Event) walkEvents = static_cast<const EventTimeline*>(t);
    ASSERT_NE(walkEvents, nullptr);
    EXPECT_EQ(walkEvents->getFrames(), (std::vector<float>{0.2f, 0.6f}));
    ASSERT_EQ(walkEvents->events.size(), 2u);
    EXPECT_EQ(walkEvents->events[0]->stringValue, "left");
    EXPECT_EQ(walkEvents->events[0]->intValue, 3);
    EXPECT_FLOAT_EQ(walkEvents->events[0]->floatValue, 0.5f);
    EXPECT_EQ(walkEvents->events[1]->stringValue, "right");
    EXPECT_EQ(walkEvents->events[1]->intValue, 7);
    for (const Timeline* t : data->findAnimation("jump")->timelines) {
        if (t->type != TimelineType::Event) continue;
        const auto* e = static_cast<const EventTimeline*>(t);
        ASSERT_EQ(e->events.size(), 1u);
        EXPECT_EQ(e->events[0]->data->name, "sound");
        EXPECT_EQ(e->events[0]->stringValue, "");
    }
}

TEST_F(SkeletonTest, SetupPoseWorldTransformsComposeEveryAncestor) {
    expectBone("root", 0, 0, 0, 1, 1);
    expectBone("hip", 10, 20, 90, 1, 1);
    expectBone("arm", 10, 25, 90, 2, 1);
    // hand: 4 along arm's x axis, which carries arm's scale 2; rotation not inherited.
    expectBone("hand", 10, 33, 0, 2, 1);
    // tail: 3 along hip's y axis; scale not inherited.
    expectBone("tail", 7, 20, 90, 0.5f, 1);
    const Bone* arm = skeleton->findBone("arm");
    EXPECT_NEAR(arm->m00, 0, kTol);
    EXPECT_NEAR(arm->m01, -1, kTol);
    EXPECT_NEAR(arm->m10, 2, kTol);
    EXPECT_NEAR(arm->m11, 0, kTol);
}

TEST_F(SkeletonTest, AnimatedPoseAtKnownTimes) {
    const Animation* walk = data->findAnimation("walk");
    struct Case {
        float time;
        float hipX, hipY, hipRotation;
    };
    for (const Case& c : {Case{0, 10, 20, 90}, Case{0.5f, 15, 15, 135}, Case{1, 20, 10, 180}, Case{7, 20, 10, 180}}) {
        SCOPED_TRACE(c.time);
        skeleton->setToSetupPose();
        walk->apply(*skeleton, -1, c.time, false);
        skeleton->updateWorldTransform();
        expectBone("hip", c.hipX, c.hipY, c.hipRotation, 1, 1);
    }
    // At 0.5 s, hand-worked from hip (15, 15) turned 135 degrees.
    skeleton->setToSetupPose();
    walk->apply(*skeleton, -1, 0.5f, false);
    skeleton->updateWorldTransform();
    const float c = std::cos(135 * 3.14159265f / 180), s = std::sin(135 * 3.14159265f / 180);
    expectBone("arm", 15 + 5 * c, 15 + 5 * s, 135, 2, 1);
    expectBone("hand", 15 + 13 * c, 15 + 13 * s, 0, 2, 1);
    expectBone("tail", 15 - 3 * s, 15 + 3 * c, 135, 0.5f, 1);
    // Looping wraps the time: 1.5 s is 0.5 s.
    skeleton->setToSetupPose();
    walk->apply(*skeleton, -1, 1.5f, true);
    skeleton->updateWorldTransform();
    expectBone("hip", 15, 15, 135, 1, 1);
}

TEST_F(SkeletonTest, CurvesSteppedAndBezier) {
    const Animation* jump = data->findAnimation("jump");
    const Bone* arm = skeleton->findBone("arm");
    struct Case {
        float time, scaleX, scaleY;
    };
    // Stepped holds the key's value until the next key; the next segment is linear.
    for (const Case& c : {Case{0.25f, 2, 1}, Case{0.49f, 2, 1}, Case{0.5f, 4, 3}, Case{0.75f, 3, 2}}) {
        SCOPED_TRACE(c.time);
        skeleton->setToSetupPose();
        jump->apply(*skeleton, -1, c.time, false);
        EXPECT_NEAR(arm->scaleX, c.scaleX, kTol);  // setup scaleX 2 times the key
        EXPECT_NEAR(arm->scaleY, c.scaleY, kTol);
    }
    // The symmetric ease (0.25, 0, 0.75, 1) is 0.5 at the middle, slow at the ends.
    const Animation* eased = data->findAnimation("eased");
    Bone* root = skeleton->getRootBone();
    struct Ease {
        float time, x;
    };
    // Reference values: y at the parameter s where x(s) = t, solved in double precision separately.
    for (const Ease& e : {Ease{1, 50}, Ease{0.2f, 3.97886f}, Ease{1.8f, 96.02114f}, Ease{0, 0}, Ease{2, 100}}) {
        SCOPED_TRACE(e.time);
        skeleton->setToSetupPose();
        eased->apply(*skeleton, -1, e.time, false);
        EXPECT_NEAR(root->x, e.x, 1e-3);
    }
}

// Each key's span is kept when the file is read, so posing need not divide; keys moved afterwards are posed
// at their new times all the same.
TEST_F(SkeletonTest, KeysMovedAfterReadingArePosedAtTheirNewTimes) {
    Animation* eased = data->findAnimation("eased");
    ASSERT_NE(eased, nullptr);
    ASSERT_EQ(eased->timelines.size(), 1u);
    auto* move = static_cast<BoneTimeline*>(eased->timelines[0]);
    ASSERT_EQ(move->times.size(), 2u);
    Bone* root = skeleton->getRootBone();
    struct Case {
        float start, end, time, x;
    };
    // The ease reaches 3.97886 at a tenth of its span and 50 halfway.
    for (const Case& c : {Case{0, 2, 0.2f, 3.97886f}, Case{0, 4, 0.4f, 3.97886f}, Case{0, 4, 2, 50},
                          Case{1, 3, 1.2f, 3.97886f}, Case{1, 3, 2, 50}, Case{1, 1.5f, 1.25f, 50}}) {
        SCOPED_TRACE(testing::Message() << "keys at " << c.start << " and " << c.end << ", time " << c.time);
        move->times = {c.start, c.end};
        skeleton->setToSetupPose();
        eased->apply(*skeleton, -1, c.time, false);
        EXPECT_NEAR(root->x, c.x, 1e-3);
    }
}

// y at x of the Bezier with control points (x1, y1), (x2, y2), by bisection in double.
double referenceCurve(double x1, double y1, double x2, double y2, double x) {
    auto b = [](double s, double c1, double c2) {
        return 3 * (1 - s) * (1 - s) * s * c1 + 3 * (1 - s) * s * s * c2 + s * s * s;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 80; ++i) {
        double mid = (lo + hi) / 2;
        (b(mid, x1, x2) < x ? lo : hi) = mid;
    }
    return b((lo + hi) / 2, y1, y2);
}

// The curves made at load follow the exact solution closely everywhere, vertical tangents included.
TEST(CurveTest, TablesStayWithinATenThousandthOfTheExactCurve) {
    struct Curve {
        float x1, y1, x2, y2;
    };
    std::vector<Curve> curves = {
        // Common eases.
        {0.25f, 0, 0.75f, 1}, {0.42f, 0, 1, 1}, {0, 0, 0.58f, 1}, {0.42f, 0, 0.58f, 1}, {0.5f, 0, 0.5f, 1},
        // Straight lines and vertical tangents at the ends and in the middle.
        {0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {0, 0.5f, 1, 0.5f}, {0, 0, 0, 1}, {1, 0, 1, 1},
        // Snaps, overshoots and nearly degenerate handles.
        {0.1f, 0.7f, 0.3f, 1}, {0.6f, -0.2f, 0.4f, 1.3f}, {0.3f, 2, 0.7f, -1}, {0, -1, 1, 2},
        {0.999f, 0.001f, 0.001f, 0.999f}, {1e-4f, 1, 1 - 1e-4f, 0}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> cx(0, 1), cy(-1, 2);
    for (int i = 0; i < 300; ++i) curves.push_back({cx(rng), cy(rng), cx(rng), cy(rng)});
    for (const Curve& c : curves) {
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2);
        BoneTimeline t(TimelineType::Rotate, 2, 0);
        t.setCurve(0, c.x1, c.y1, c.x2, c.y2);
        double worst = 0, worstExact = 0;
        float worstAt = 0;
        for (int j = 0; j <= 4000; ++j) {
            float x = float(j) / 4000;
            double want = referenceCurve(c.x1, c.y1, c.x2, c.y2, x);
            double error = std::fabs(t.getCurvePercent(0, x) - want);
            if (error > worst) {
                worst = error;
                worstAt = x;
            }
            worstExact = std::max(worstExact, std::fabs(solveBezierCurve(c.x1, c.y1, c.x2, c.y2, x) - want));
        }
        EXPECT_LT(worst, 1e-4) << "at " << worstAt;
        EXPECT_LT(worstExact, 1e-5);
        // Progress that is not a number reads as the key's start rather than indexing the table with it.
        EXPECT_EQ(t.getCurvePercent(0, std::nanf("")), 0);
    }
}

// Keys in a row with one curve share its table; setting any of them again changes that key alone.
TEST(CurveTest, KeysSharingACurveStayApartWhenOneIsSetAgain) {
    using Want = std::function<double(float)>;
    const float ease[] = {0.25f, 0, 0.75f, 1}, snap[] = {0.1f, 0.7f, 0.3f, 1};
    const Want eased = [&](float x) { return referenceCurve(ease[0], ease[1], ease[2], ease[3], x); };
    const Want snapped = [&](float x) { return referenceCurve(snap[0], snap[1], snap[2], snap[3], x); };
    const Want linear = [](float x) { return double(x); };
    BoneTimeline t(TimelineType::Rotate, 4, 0);
    auto expectKeys = [&t](const std::vector<Want>& keys) {
        for (size_t k = 0; k < keys.size(); ++k) {
            for (float x : {0.1f, 0.3f, 0.5f, 0.8f}) {
                SCOPED_TRACE(testing::Message() << "key " << k << " at " << x);
                EXPECT_NEAR(t.getCurvePercent(int(k), x), keys[k](x), 1e-4);
            }
        }
    };
    for (int k = 0; k < 3; ++k) t.setCurve(k, ease[0], ease[1], ease[2], ease[3]);
    expectKeys({eased, eased, eased, linear});
    t.setCurve(1, snap[0], snap[1], snap[2], snap[3]);  // in the middle of the shared run
    expectKeys({eased, snapped, eased, linear});
    t.setCurve(0, snap[0], snap[1], snap[2], snap[3]);  // the first key, whose table the others took
    t.setCurve(2, snap[0], snap[1], snap[2], snap[3]);
    expectKeys({snapped, snapped, snapped, linear});
    t.setLinear(1);  // a linear key keeps its table for a later curve
    t.setCurve(2, ease[0], ease[1], ease[2], ease[3]);
    t.setCurve(1, ease[0], ease[1], ease[2], ease[3]);
    expectKeys({snapped, eased, eased, linear});
}

// A bone's timelines are posed together where their keys fall alike: every pose must be the one each
// timeline gives alone, in order, to the bit.
TEST_F(SkeletonTest, TimelinesOfOneBonePoseAsEachAlone) {
    enum Ease { Linear, Stepped, Eased, Snapped };
    struct Keys {
        TimelineType type;
        int bone;
        std::vector<float> times;
        Ease ease;
    };
    const std::vector<float> times = {0.2f, 0.5f, 1, 2};
    struct Case {
        const char* name;
        std::vector<Keys> timelines;
    };
    const std::vector<Case> cases = {
        {"alike, one curve",
         {{TimelineType::Rotate, 1, times, Eased},
          {TimelineType::Translate, 1, times, Eased},
          {TimelineType::Scale, 1, times, Eased}}},
        {"alike, other curves",
         {{TimelineType::Rotate, 1, times, Eased},
          {TimelineType::Translate, 1, times, Snapped},
          {TimelineType::Scale, 1, times, Linear},
          {TimelineType::Rotate, 1, times, Stepped}}},
        {"a key moved",
         {{TimelineType::Rotate, 2, times, Eased},
          {TimelineType::Translate, 2, {0.2f, 0.6f, 1, 2}, Eased},
          {TimelineType::Scale, 2, times, Eased}}},
        {"a key moved, then its curve",
         {{TimelineType::Rotate, 2, times, Eased},
          {TimelineType::Translate, 2, {0.2f, 0.6f, 1, 2}, Snapped},
          {TimelineType::Scale, 2, times, Snapped}}},
        {"fewer keys",
         {{TimelineType::Rotate, 2, times, Snapped},
          {TimelineType::Translate, 2, {0.2f, 0.5f, 1}, Snapped},
          {TimelineType::Scale, 2, {0.3f}, Snapped}}},
        {"another bone between",
         {{TimelineType::Rotate, 1, times, Eased},
          {TimelineType::Translate, 2, times, Eased},
          {TimelineType::Scale, 1, times, Eased}}},
    };
    Skeleton alone(*data);
    for (const Case& c : cases) {
        Animation together(c.name, 2);
        for (size_t t = 0; t < c.timelines.size(); ++t) {
            const Keys& keys = c.timelines[t];
            auto* timeline = new BoneTimeline(keys.type, int(keys.times.size()), keys.bone);
            for (size_t k = 0; k < keys.times.size(); ++k) {
                timeline->setFrame(int(k), keys.times[k], float(k * 40 + t * 7) - 30, 1 + float(k) * 0.25f);
                if (keys.ease == Stepped) timeline->setStepped(int(k));
                if (keys.ease == Eased) timeline->setCurve(int(k), 0.25f, 0, 0.75f, 1);
                if (keys.ease == Snapped) timeline->setCurve(int(k), 0.1f, 0.7f, 0.3f, 1);
            }
            timeline->prepare();
            together.timelines.push_back(timeline);
        }
        for (float alpha : {1.0f, 0.4f}) {
            for (float time : {0.0f, 0.2f, 0.35f, 0.55f, 0.9f, 1.0f, 1.7f, 2.0f, 2.5f}) {
                SCOPED_TRACE(testing::Message() << c.name << ", alpha " << alpha << " at " << time);
                skeleton->setToSetupPose();
                alone.setToSetupPose();
                together.mix(*skeleton, -1, time, false, alpha);
                for (const Timeline* t : together.timelines) t->apply(alone, -1, time, alpha);
                for (size_t b = 0; b < alone.bones.size(); ++b) {
                    const Bone &x = *skeleton->bones[b], &y = *alone.bones[b];
                    EXPECT_EQ(x.rotation, y.rotation);
                    EXPECT_EQ(x.x, y.x);
                    EXPECT_EQ(x.y, y.y);
                    EXPECT_EQ(x.scaleX, y.scaleX);
                    EXPECT_EQ(x.scaleY, y.scaleY);
                }
            }
        }
    }
}

// Timelines easing alike read one table, whoever made it and whichever goes first, also when files are read
// on several threads at once.
TEST(CurveTest, TimelinesEasingAlikeShareTablesSafely) {
    const float curves[][4] = {{0.25f, 0, 0.75f, 1}, {0.1f, 0.7f, 0.3f, 1}, {0.6f, -0.2f, 0.4f, 1.3f}};
    auto check = [&](const BoneTimeline& t, int curve) {
        int failures = 0;
        const float* c = curves[curve];
        for (float x : {0.05f, 0.3f, 0.5f, 0.95f})
            failures += std::fabs(t.getCurvePercent(0, x) - referenceCurve(c[0], c[1], c[2], c[3], x)) > 1e-4;
        return failures;
    };
    auto make = [&](int curve) {
        auto t = std::make_unique<BoneTimeline>(TimelineType::Rotate, 2, 0);
        t->setCurve(0, curves[curve][0], curves[curve][1], curves[curve][2], curves[curve][3]);
        return t;
    };
    {
        auto first = make(0), second = make(0);
        first.reset();  // the table stays while the second reads it
        EXPECT_EQ(check(*second, 0), 0);
        second->setCurve(0, curves[1][0], curves[1][1], curves[1][2], curves[1][3]);
        EXPECT_EQ(check(*second, 1), 0);
        auto third = make(0);  // made again once no one held it
        EXPECT_EQ(check(*third, 0), 0);
    }
    std::vector<int> failures(3, 0);
    std::vector<std::thread> threads;
    for (int n = 0; n < 3; ++n) {
        threads.emplace_back([&, n] {
            for (int round = 0; round < 200; ++round) {
                auto t = make((n + round) % 3);
                failures[size_t(n)] += check(*t, (n + round) % 3);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(3, 0));
}

TEST_F(SkeletonTest, SlotSetupColourAttachmentsAndTimelines) {
    Slot* head = skeleton->findSlot("head");
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head->g, 128 / 255.0f, 1e-6);
    ASSERT_NE(head->getAttachment(), nullptr);
    EXPECT_EQ(head->getAttachment()->name, "head");
    const Animation* jump = data->findAnimation("jump");
    jump->apply(*skeleton, -1, 0.25f, false);
    EXPECT_NEAR(head->r, 0.75f, kTol);
    EXPECT_NEAR(head->a, 0.75f, kTol);
    EXPECT_NE(head->getAttachment(), nullptr);
    // Crossing the key at 0.5 hides it.
    jump->apply(*skeleton, 0.25f, 0.6f, false);
    EXPECT_EQ(head->getAttachment(), nullptr);
    // An attachment set by hand after the key stays while no key is crossed.
    ASSERT_TRUE(skeleton->setAttachment("head", "head"));
    jump->apply(*skeleton, 0.6f, 0.7f, false);
    EXPECT_NE(head->getAttachment(), nullptr);
    skeleton->setSlotsToSetupPose();
    EXPECT_NEAR(head->a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(head->getAttachment()->name, "head");

    EXPECT_FALSE(skeleton->setAttachment("nose", "head"));
    EXPECT_FALSE(skeleton->setAttachment("head", "hat"));
    EXPECT_NE(head->getAttachment(), nullptr);  // unchanged by the failed call
    EXPECT_TRUE(skeleton->setAttachment("head", nullptr));
    EXPECT_EQ(head->getAttachment(), nullptr);
}

TEST_F(SkeletonTest, SkinSwitchingReplacesOnlyTheOldSkinsAttachments) {
    Slot* body = skeleton->findSlot("body");
    Slot* head = skeleton->findSlot("head");
    Attachment* defaultBody = data->defaultSkin->getAttachment(body->index, "body");
    Attachment* defaultHead = data->defaultSkin->getAttachment(head->index, "head");
    EXPECT_EQ(body->getAttachment(), defaultBody);

    // No skin before: slots with a setup attachment take the new skin's one of that name.
    ASSERT_TRUE(skeleton->setSkinByName("red"));
    EXPECT_EQ(body->getAttachment()->name, "red/body");
    EXPECT_EQ(head->getAttachment(), defaultHead);  // red has no head

    // From red to blue: body came from red and is replaced; head came from the default skin and stays,
    // even though blue has a head.
    ASSERT_TRUE(skeleton->setSkinByName("blue"));
    EXPECT_EQ(body->getAttachment()->name, "blue/body");
    EXPECT_EQ(head->getAttachment(), defaultHead);
    // Lookups go to the skin first, then the default skin.
    EXPECT_EQ(skeleton->getAttachment(head->index, "head")->name, "blue/head");
    EXPECT_EQ(skeleton->getAttachment("hitbox", "box"), data->defaultSkin->getAttachment(2, "box"));
    EXPECT_EQ(skeleton->getAttachment("head", "hat"), nullptr);
    EXPECT_EQ(skeleton->getAttachment("nose", "head"), nullptr);
    // The setup pose now uses the skin too.
    skeleton->setSlotsToSetupPose();
    EXPECT_EQ(head->getAttachment()->name, "blue/head");

    eng::LogCapture::clear();
    EXPECT_FALSE(skeleton->setSkinByName("green"));
    EXPECT_EQ(skeleton->getSkin(), data->findSkin("blue"));
    EXPECT_EQ(eng::LogCapture::count("skin not found: green", "engine"), 1u);
    EXPECT_TRUE(skeleton->setSkinByName(nullptr));
    EXPECT_EQ(skeleton->getSkin(), nullptr);
}

TEST_F(SkeletonTest, AttachmentWorldVerticesAndSkeletonBounds) {
    float v[8];
    const Slot* body = skeleton->findSlot("body");
    static_cast<const RegionAttachment*>(body->getAttachment())->computeWorldVertices(body->bone, v);
    // 20 x 10 quad centred on hip (10, 20), turned 90 degrees.
    const float bl[2] = {15, 10}, ul[2] = {5, 10}, ur[2] = {5, 30}, br[2] = {15, 30};
    EXPECT_NEAR(v[VERTEX_BL], bl[0], kTol);
    EXPECT_NEAR(v[VERTEX_BL + 1], bl[1], kTol);
    EXPECT_NEAR(v[VERTEX_UL], ul[0], kTol);
    EXPECT_NEAR(v[VERTEX_UL + 1], ul[1], kTol);
    EXPECT_NEAR(v[VERTEX_UR], ur[0], kTol);
    EXPECT_NEAR(v[VERTEX_UR + 1], ur[1], kTol);
    EXPECT_NEAR(v[VERTEX_BR], br[0], kTol);
    EXPECT_NEAR(v[VERTEX_BR + 1], br[1], kTol);

    const Slot* weights = skeleton->findSlot("weights");
    auto* weighted = static_cast<const SkinnedMeshAttachment*>(weights->getAttachment());
    ASSERT_EQ(weighted->getWorldVerticesLength(), 6);
    float w[6];
    weighted->computeWorldVertices(*weights, w);
    const float weightedExpected[6] = {1, 2, 10, 20, 5, 10};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], weightedExpected[i], kTol) << i;

    struct Case {
        const char* label;
        float armScaleX;
        bool flipX;
        float minX, minY, maxX, maxY;
    };
    // Head on arm: the trimmed, offset quad; cloth (0..10)^2 on root; weighted mesh inside both.
    const Case cases[] = {
        {"setup", 2, false, 0, 0, 16, 35},
        // A negative bone scale mirrors the head about the arm: min and max still come out ordered.
        {"negative scale", -2, false, 0, 0, 16, 31},
        {"skeleton flipped", 2, true, -16, 0, 0, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        skeleton->setToSetupPose();
        skeleton->findBone("arm")->scaleX = c.armScaleX;
        skeleton->flipX = c.flipX;
        skeleton->updateWorldTransform();
        float x0, y0, x1, y1;
        ASSERT_TRUE(skeleton->getBounds(x0, y0, x1, y1));
        EXPECT_NEAR(x0, c.minX, kTol);
        EXPECT_NEAR(y0, c.minY, kTol);
        EXPECT_NEAR(x1, c.maxX, kTol);
        EXPECT_NEAR(y1, c.maxY, kTol);
    }
    // The skeleton's position moves every vertex.
    skeleton->flipX = false;
    skeleton->setToSetupPose();
    skeleton->updateWorldTransform();
    skeleton->x = 100;
    skeleton->y = -50;
    float x0, y0, x1, y1;
    ASSERT_TRUE(skeleton->getBounds(x0, y0, x1, y1));
    EXPECT_NEAR(x0, 100, kTol);
    EXPECT_NEAR(y1, -15, kTol);
    // No attachment at all: false and zeros.
    for (Slot* s : skeleton->slots) s->setAttachment(nullptr);
    EXPECT_FALSE(skeleton->getBounds(x0, y0, x1, y1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 0);
}

TEST_F(SkeletonTest, MeshDeformationAndDrawOrderKeys) {
    const Animation* wave = data->findAnimation("wave");
    Slot* cloth = skeleton->findSlot("cloth");
    auto* mesh = static_cast<const MeshAttachment*>(cloth->getAttachment());
    ASSERT_EQ(mesh->getWorldVerticesLength(), 8);
    // UVs come from the region (32, 32, 16 x 16 of a 64 page).
    EXPECT_FLOAT_EQ(mesh->uvs[0], 0.5f);
    EXPECT_FLOAT_EQ(mesh->uvs[4], 0.75f);
    EXPECT_EQ(mesh->rendererObject, &loader.token);
    EXPECT_EQ(mesh->hullLength, 8);

    wave->apply(*skeleton, -1, 0.5f, false);
    float v[8];
    mesh->computeWorldVertices(*cloth, v);
    EXPECT_NEAR(v[4], 12.5f, kTol);  // third vertex half way to its +5 offset
    EXPECT_NEAR(v[5], 12.5f, kTol);
    EXPECT_NEAR(v[0], 0, kTol);
    // Draw order key at 0.5: cloth moved three places towards the back.
    ASSERT_EQ(skeleton->drawOrder.size(), 5u);
    EXPECT_EQ(skeleton->drawOrder[0]->data.name, "cloth");
    EXPECT_EQ(skeleton->drawOrder[1]->data.name, "body");
    EXPECT_EQ(skeleton->drawOrder[2]->data.name, "head");
    EXPECT_EQ(skeleton->drawOrder[3]->data.name, "hitbox");
    EXPECT_EQ(skeleton->drawOrder[4]->data.name, "weights");
    // A key without offsets restores the setup order.
    wave->apply(*skeleton, 0.5f, 1, false);
    EXPECT_EQ(skeleton->drawOrder, skeleton->slots);
    mesh->computeWorldVertices(*cloth, v);
    EXPECT_NEAR(v[4], 15, kTol);
    // Another attachment in the slot drops the deformation.
    cloth->setAttachment(cloth->getAttachment());
    mesh->computeWorldVertices(*cloth, v);
    EXPECT_NEAR(v[4], 10, kTol);
}

TEST_F(SkeletonTest, BoundingBoxHitTests) {
    SkeletonBounds bounds;
    bounds.update(*skeleton, true);
    ASSERT_EQ(bounds.getBoundingBoxes().size(), 1u);
    BoundingBoxAttachment* box = bounds.getBoundingBoxes()[0];
    EXPECT_EQ(box->name, "box");
    EXPECT_FLOAT_EQ(bounds.minX, -5);
    EXPECT_FLOAT_EQ(bounds.maxY, 5);
    struct Hit {
        float x, y;
        bool inside;
    };
    for (const Hit& h : {Hit{0, 0, true}, Hit{4.9f, -4.9f, true}, Hit{5.1f, 0, false}, Hit{0, -6, false}}) {
        EXPECT_EQ(bounds.containsPoint(h.x, h.y), h.inside ? box : nullptr) << h.x << "," << h.y;
        EXPECT_EQ(bounds.aabbContainsPoint(h.x, h.y), h.inside);
    }
    EXPECT_EQ(bounds.intersectsSegment(-10, 0, 10, 0), box);
    EXPECT_EQ(bounds.intersectsSegment(-10, 7, 10, 7), nullptr);
    ASSERT_NE(bounds.getPolygon(box), nullptr);
    EXPECT_EQ(bounds.getPolygon(box)->vertices.size(), 8u);
    EXPECT_EQ(bounds.getPolygon(nullptr), nullptr);

    // The polygon follows the pose and the skeleton's position.
    skeleton->getRootBone()->rotation = 45;
    skeleton->x = 100;
    skeleton->updateWorldTransform();
    bounds.update(*skeleton, true);
    EXPECT_EQ(bounds.containsPoint(100, 6.5f), box);  // the turned square's corner reaches 7.07
    EXPECT_EQ(bounds.containsPoint(105.5f, 5.5f), nullptr);
    EXPECT_EQ(bounds.containsPoint(0, 0), nullptr);

    // A hidden box is not tested.
    skeleton->findSlot("hitbox")->setAttachment(nullptr);
    bounds.update(*skeleton, true);
    EXPECT_TRUE(bounds.getBoundingBoxes().empty());
    EXPECT_EQ(bounds.containsPoint(100, 0), nullptr);
    EXPECT_EQ(bounds.minX, 0);
}

TEST(PolygonTest, EvenOddContainmentOfAConcaveShape) {
    // An L: the notch (5..10, 5..10) is outside.
    Polygon l;
    l.vertices = {0, 0, 10, 0, 10, 5, 5, 5, 5, 10, 0, 10};
    struct Case {
        float x, y;
        bool inside;
    };
    for (const Case& c : {Case{2, 2, true}, Case{8, 2, true}, Case{2, 8, true}, Case{8, 8, false}, Case{-1, 5, false},
                          Case{11, 2, false}, Case{5.5f, 4.9f, true}}) {
        EXPECT_EQ(l.containsPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
    }
    Polygon degenerate;
    degenerate.vertices = {0, 0, 1, 1};
    EXPECT_FALSE(degenerate.containsPoint(0.5f, 0.5f));
}

const char* kIkSkeleton = R"({
"bones": [
  {"name": "root"},
  {"name": "upper", "parent": "root", "length": 10},
  {"name": "lower", "parent": "upper", "x": 10, "length": 10},
  {"name": "pointer", "parent": "root", "x": -5, "length": 3},
  {"name": "target", "parent": "root", "x": 10, "y": 10}
],
"ik": [
  {"name": "pointAt", "bones": ["pointer"], "target": "target"},
  {"name": "limb", "bones": ["upper", "lower"], "target": "target", "bendPositive": true}
],
"animations": {"relax": {"ik": {"limb": [{"time": 0, "mix": 1}, {"time": 1, "mix": 0, "bendPositive": false}]}}}
})";

class IkTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::LogCapture::setEchoToStderr(false);
        atlas = fixtures::makeAtlas(loader);
        std::string error;
        data = fixtures::readSkeleton(atlas.get(), kIkSkeleton, &error);
        ASSERT_TRUE(data) << error;
    }
    void TearDown() override { eng::LogCapture::setEchoToStderr(true); }

    FakePageLoader loader;
    fixtures::AtlasPtr atlas;
    std::unique_ptr<SkeletonData> data;
};

TEST_F(IkTest, OneAndTwoBoneConstraintsReachTheTarget) {
    ASSERT_EQ(data->ikConstraints.size(), 2u);
    EXPECT_EQ(data->findIkConstraint("limb")->bendDirection, 1);
    Skeleton skeleton(*data);
    skeleton.updateWorldTransform();

    const Bone* pointer = skeleton.findBone("pointer");
    // From (-5, 0) towards (10, 10).
    EXPECT_NEAR(pointer->worldRotation, std::atan2(10.0f, 15.0f) * 180 / 3.14159265f, kTol);

    const Bone* upper = skeleton.findBone("upper");
    const Bone* lower = skeleton.findBone("lower");
    auto tip = [&](float& x, float& y) { lower->localToWorld(lower->data.length, 0, x, y); };
    float tx, ty;
    tip(tx, ty);
    EXPECT_NEAR(tx, 10, 1e-2);
    EXPECT_NEAR(ty, 10, 1e-2);
    // A reachable target 10 along each bone of length 10: the elbow is a right angle, bent positively.
    EXPECT_NEAR(upper->worldRotation, 0, 1e-2);
    EXPECT_NEAR(lower->worldRotation, 90, 1e-2);
    EXPECT_NEAR(lower->worldX, 10, 1e-2);

    // Bent the other way: the same tip, the elbow on the other side.
    skeleton.findIkConstraint("limb")->bendDirection = -1;
    skeleton.updateWorldTransform();
    tip(tx, ty);
    EXPECT_NEAR(tx, 10, 1e-2);
    EXPECT_NEAR(ty, 10, 1e-2);
    EXPECT_NEAR(upper->worldRotation, 90, 1e-2);
    EXPECT_NEAR(lower->worldY, 10, 1e-2);

    // Out of reach: the limb stretches straight towards the target.
    skeleton.findIkConstraint("limb")->bendDirection = 1;
    skeleton.findBone("target")->x = 40;
    skeleton.findBone("target")->y = 0;
    skeleton.updateWorldTransform();
    EXPECT_NEAR(upper->worldRotation, 0, 1e-2);
    EXPECT_NEAR(lower->worldRotation, 0, 1e-2);

    // The mix timeline fades the constraint out: mix 0 leaves the bones' own rotation.
    skeleton.setToSetupPose();
    data->findAnimation("relax")->apply(skeleton, -1, 1, false);
    EXPECT_FLOAT_EQ(skeleton.findIkConstraint("limb")->mix, 0);
    EXPECT_EQ(skeleton.findIkConstraint("limb")->bendDirection, -1);
    skeleton.updateWorldTransform();
    EXPECT_NEAR(upper->worldRotation, 0, kTol);
    EXPECT_NEAR(lower->worldRotation, 0, kTol);
    skeleton.setBonesToSetupPose();
    EXPECT_FLOAT_EQ(skeleton.findIkConstraint("limb")->mix, 1);
}

// Upper (length 10) on the root, lower 10 along it (length 10), the target at (10, 10) on the root. A
// mirrored skeleton reaches its mirrored target with the same local rotations; a flipped bone mirrors what
// hangs from it. Below mix 1 both bones are solved first and each local rotation mixed: bent back (upper 90,
// lower -90 fully solved), half the mix gives 45 and -45, so the tip is at (10 cos 45 + 10, 10 sin 45).
TEST_F(IkTest, TwoBoneConstraintsHonourFlipsAndMixEachSolvedRotation) {
    struct Case {
        const char* name;
        bool flipX, flipY;  // the skeleton's
        bool rootFlipX, upperFlipY, lowerFlipY;
        int bend;
        float mix;
        float upper, lower;  // local rotations after the constraint
        float tipX, tipY;
    };
    const float h = 10 * std::sqrt(0.5f);
    const Case cases[] = {
        {"plain", false, false, false, false, false, 1, 1, 0, 90, 10, 10},
        {"skeleton flipX", true, false, false, false, false, 1, 1, 0, 90, -10, 10},
        {"skeleton flipY", false, true, false, false, false, 1, 1, 0, 90, 10, -10},
        {"skeleton flipped both ways", true, true, false, false, false, 1, 1, 0, 90, -10, -10},
        {"root bone flipX", false, false, true, false, false, 1, 1, 0, 90, -10, 10},
        // The target stays; the upper bone's mirror takes the elbow to the other side.
        {"upper flipY", false, false, false, true, false, 1, 1, -90, 90, 10, 10},
        {"lower flipY", false, false, false, false, true, 1, 1, 0, -90, 10, 10},
        {"skeleton flipX, upper flipY", true, false, false, true, false, 1, 1, -90, 90, -10, 10},
        {"half mix", false, false, false, false, false, -1, 0.5f, 45, -45, h + 10, h},
        {"half mix mirrored", true, false, false, false, false, -1, 0.5f, 45, -45, -h - 10, h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Skeleton skeleton(*data);
        skeleton.flipX = c.flipX;
        skeleton.flipY = c.flipY;
        skeleton.getRootBone()->flipX = c.rootFlipX;
        Bone* upper = skeleton.findBone("upper");
        Bone* lower = skeleton.findBone("lower");
        upper->flipY = c.upperFlipY;
        lower->flipY = c.lowerFlipY;
        IkConstraint* limb = skeleton.findIkConstraint("limb");
        limb->bendDirection = c.bend;
        limb->mix = c.mix;
        skeleton.updateWorldTransform();
        EXPECT_NEAR(wrap(upper->rotationIK), c.upper, 1e-2);
        EXPECT_NEAR(wrap(lower->rotationIK), c.lower, 1e-2);
        float x, y;
        lower->localToWorld(lower->data.length, 0, x, y);
        EXPECT_NEAR(x, c.tipX, 1e-2);
        EXPECT_NEAR(y, c.tipY, 1e-2);
    }
}

// A skeleton of one bone and one slot whose default skin holds the given attachments.
std::string oneSlot(const std::string& attachments) {
    return R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {)" +
           attachments + "}}}}";
}

// A one-vertex skinned mesh with the given weights.
std::string weighted(const char* vertices) {
    return std::string(R"("weighted": {"type": "skinnedmesh", "uvs": [0, 0], "triangles": [], "vertices": [)") +
           vertices + "]}";
}

TEST(SkeletonJsonTest, BrokenFilesGiveNullWithTheReason) {
    eng::LogCapture::setEchoToStderr(false);
    FakePageLoader loader;
    auto atlas = fixtures::makeAtlas(loader);
    struct Case {
        std::string json;
        const char* error;
    };
    const Case cases[] = {
        {"{\"bones\": [", "Invalid skeleton JSON"},
        {"[1, 2]", "root is not an object"},
        {R"({"bones": [{"name": "a", "parent": "nobody"}]})", "Parent bone not found: nobody"},
        {R"({"bones": [{"x": 1}]})", "Bone without a name"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "Slot bone not found: b"},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {"s": {}}}})", "Slot not found: s"},
        {oneSlot(R"("x": {"type": "sprite"})"), "Unknown attachment type: sprite"},
        {oneSlot(R"("cloth": {"type": "mesh", "uvs": [0, 0], "triangles": [0], "vertices": [0, 0, 1, 1]})"),
         "Mesh UVs do not match"},
        {oneSlot(R"("cloth": {"type": "mesh", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 5], "vertices": [0, 0, 1, 1]})"),
         "triangle index out of range"},
        {oneSlot(weighted("1, 9, 0, 0, 1")), "bone index out of range"},
        {oneSlot(weighted("3, 0, 0, 0")), "Bad mesh weights"},
        // Numbers beyond int are refused before they are converted.
        {oneSlot(R"("cloth": {"type": "mesh", "uvs": [0, 0, 1, 1], "triangles": [], "vertices": [0, 0, 1, 1],
                              "hull": 2e9})"),
         "Bad mesh hull"},
        {oneSlot(R"("cloth": {"type": "mesh", "uvs": [0, 0, 1, 1], "triangles": [], "vertices": [0, 0, 1, 1],
                              "hull": -1})"),
         "Bad mesh hull"},
        {oneSlot(weighted("1e10, 0, 0, 0, 1")), "Bad mesh weights"},
        {oneSlot(weighted("-3e9, 0, 0, 0, 1")), "Bad mesh weights"},
        {oneSlot(weighted("1, 3e9, 0, 0, 1")), "bone index out of range"},
        {oneSlot(weighted("1, -1e10, 0, 0, 1")), "bone index out of range"},
        {R"({"bones": [{"name": "a"}], "ik": [{"name": "k", "bones": ["a"], "target": "t"}]})",
         "Target bone not found"},
        {R"({"bones": [{"name": "a"}], "ik": [{"name": "k", "bones": [], "target": "a"}]})",
         "one or two bones"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"b": {}}}}})", "Bone not found: b"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"time": 1, "name": "e"}]}}})",
         "Event not found: e"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "animations": {"x": {"drawOrder": [{"offsets": [{"slot": "s", "offset": 4}]}]}}})",
         "Invalid draw order offset"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"ffd": {"nope": {}}}}})", "Skin not found: nope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        eng::LogCapture::clear();
        std::string error;
        auto data = fixtures::readSkeleton(atlas.get(), c.json, &error);
        EXPECT_FALSE(data);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(eng::LogCapture::count("SkeletonJson:", "engine"), 1u);
    }
    eng::LogCapture::setEchoToStderr(true);
}

TEST(SkeletonJsonTest, AMissingRegionLeavesTheAttachmentOutButKeepsTheData) {
    eng::LogCapture::setEchoToStderr(false);
    FakePageLoader loader;
    auto atlas = fixtures::makeAtlas(loader);
    const char* json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "gone"}],
        "skins": {"default": {"s": {"gone": {}, "body": {}}}}})";
    std::string error;
    auto data = fixtures::readSkeleton(atlas.get(), json, &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(error, "Region not found: gone");
    EXPECT_EQ(data->defaultSkin->getAttachment(0, "gone"), nullptr);
    EXPECT_NE(data->defaultSkin->getAttachment(0, "body"), nullptr);
    Skeleton skeleton(*data);
    EXPECT_EQ(skeleton.slots[0]->getAttachment(), nullptr);
    eng::LogCapture::setEchoToStderr(true);
}

TEST(SkeletonJsonTest, ReadsFilesThroughTheHookWithScale) {
    eng::LogCapture::setEchoToStderr(false);
    FakePageLoader loader;
    auto atlas = fixtures::makeAtlas(loader);
    setFileReader([](const std::string& path, std::string& out) {
        if (path != "game/x.json") return false;
        out = fixtures::kSkeleton;
        return true;
    });
    SkeletonJson* json = SkeletonJson::create(atlas.get());
    json->scale = 0.5f;
    std::unique_ptr<SkeletonData> data(json->readSkeletonDataFile("game/x.json"));
    ASSERT_TRUE(data) << json->getError();
    EXPECT_FLOAT_EQ(data->findBone("hip")->x, 5);
    EXPECT_FLOAT_EQ(data->findBone("arm")->length, 5);
    EXPECT_FLOAT_EQ(data->findBone("arm")->scaleX, 2);  // scales are not positions
    EXPECT_EQ(json->readSkeletonDataFile("game/y.json"), nullptr);
    EXPECT_NE(json->getError().find("game/y.json"), std::string::npos);
    SkeletonJson::dispose(json);
    setFileReader(nullptr);
    eng::LogCapture::setEchoToStderr(true);
}

}  // namespace
