// Key frame kinds and tweens as a timeline shows them, and the timeline's own frame list and stepping.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/timeline/TimelineFixture.h"

using namespace eng;
using tltest::eventFrame;
using tltest::posFrame;
using tltest::TimelineTest;

namespace {

// ---- every kind between a key frame at 0 and one at 10 ----

struct KindCase {
    // Also becomes the test's name, so it must stay unique once other characters are turned into
    // underscores.
    const char* name;
    std::function<Frame*(bool second)> make;  // the frame at 0 (false) or at 10 (true)
    // Returns the node's state as plain floats so that one test body can compare every kind. The
    // comparison is exact, so the expected values must be exact in float.
    std::function<std::vector<float>(Node*)> read;
    // Expected state at frames 0, 5 and 10. Frame 5 is the midpoint: the average for a kind that
    // tweens, the first frame's value for one that holds.
    std::vector<float> at0, at5, at10;
};

std::vector<float> colorOf(Node* n) {
    const Color3B& c = n->getColor();
    return {float(c.r), float(c.g), float(c.b)};
}

const KindCase kKinds[] = {
    {"position",
     [](bool s) { return posFrame(0, s ? 100.f : 0.f, s ? -50.f : 0.f); },
     [](Node* n) {
         return std::vector<float>{n->getPositionX(), n->getPositionY()};
     },
     {0, 0},
     {50, -25},
     {100, -50}},
    {"scale",
     [](bool s) {
         ScaleFrame* f = ScaleFrame::create();
         f->setScaleX(s ? 3.f : 1.f);
         // Runs against x, down from 2 to 0, so mixing up the axes would show at the midpoint (2,
         // 1).
         f->setScaleY(s ? 0.f : 2.f);
         return f;
     },
     [](Node* n) {
         return std::vector<float>{n->getScaleX(), n->getScaleY()};
     },
     {1, 2},
     {2, 1},
     {3, 0}},
    {"rotation skew",
     [](bool s) {
         RotationSkewFrame* f = RotationSkewFrame::create();
         f->setSkewX(s ? 90.f : 0.f);
         f->setSkewY(s ? -10.f : 10.f);
         return f;
     },
     [](Node* n) {
         return std::vector<float>{n->getRotationSkewX(), n->getRotationSkewY()};
     },
     {0, 10},
     {45, 0},
     {90, -10}},
    {"colour",
     [](bool s) {
         ColorFrame* f = ColorFrame::create();
         f->setColor(s ? Color3B(255, 200, 55) : Color3B(0, 100, 255));
         return f;
     },
     colorOf,
     {0, 100, 255},
     {128, 150, 155},  // 127.5 rounds up
     {255, 200, 55}},
    {"alpha",
     [](bool s) {
         AlphaFrame* f = AlphaFrame::create();
         // The midpoint is 127.5 and rounds up to 128, as for a colour channel.
         f->setAlpha(s ? 255 : 0);
         return f;
     },
     [](Node* n) { return std::vector<float>{float(n->getOpacity())}; },
     {0},
     {128},
     {255}},
    {"visible (holds)",
     [](bool s) {
         // Starts hidden and ends visible, so frame 5 shows that the first state is kept until the
         // next key frame is reached.
         VisibleFrame* f = VisibleFrame::create();
         f->setVisible(s);
         return f;
     },
     [](Node* n) { return std::vector<float>{n->isVisible() ? 1.f : 0.f}; },
     {0},
     {0},
     {1}},
    {"anchor (holds)",
     [](bool s) {
         AnchorPointFrame* f = AnchorPointFrame::create();
         // A tween would give (0.75, 0.5) at frame 5; holding keeps (0.5, 0).
         f->setAnchorPoint(s ? Vec2(1, 1) : Vec2(0.5f, 0));
         return f;
     },
     [](Node* n) {
         return std::vector<float>{n->getAnchorPoint().x, n->getAnchorPoint().y};
     },
     {0.5f, 0},
     {0.5f, 0},
     {1, 1}},
    {"z order (holds)",
     [](bool s) {
         ZOrderFrame* f = ZOrderFrame::create();
         // A tween would give 5 at the midpoint; holding keeps 3.
         f->setZOrder(s ? 7 : 3);
         return f;
     },
     [](Node* n) { return std::vector<float>{float(n->getLocalZOrder())}; },
     {3},
     {3},
     {7}},
};

class Kinds : public TimelineTest, public ::testing::WithParamInterface<KindCase> {};

// Drives the timeline directly, without an action: gotoFrame() applies the state for a frame to
// the node at once.
TEST_P(Kinds, ShowsFirstTweenedAndLastState) {
    const KindCase& c = GetParam();
    Node* n = child(1);
    Frame* a = c.make(false);
    Frame* b = c.make(true);
    // The indexes are set before the frames are added because addFrame sorts by them. This also
    // replaces the index the position builder was given.
    a->setFrameIndex(0);
    b->setFrameIndex(10);
    Timeline* t = tltest::timeline(1, {a, b});
    // Bound by hand, as no action is started here to look for the tag.
    t->setNode(n);
    t->gotoFrame(0);
    EXPECT_EQ(c.read(n), c.at0);
    t->gotoFrame(5);
    EXPECT_EQ(c.read(n), c.at5);
    t->gotoFrame(10);
    EXPECT_EQ(c.read(n), c.at10);
    t->gotoFrame(30);  // the last key frame holds
    EXPECT_EQ(c.read(n), c.at10);
}

INSTANTIATE_TEST_SUITE_P(Timeline, Kinds, ::testing::ValuesIn(kKinds), [](const auto& info) {
    std::string s = info.param.name;
    // GoogleTest does not accept spaces or brackets in parameter names: "visible (holds)" becomes
    // "visible__holds_". The cast keeps isalnum within its defined range for negative char values.
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

// ---- tween types on a position going 0 -> 100 over frames 0..10 ----

struct TweenCase {
    const char* name;
    bool tween;
    int type;
    // For type -1, the control points as x, y pairs: four points, so eight values. Fewer than that
    // falls back to linear.
    std::vector<float> params;
    int frame;
    float expectedX;
};

// At frame 5 the progress is 0.5: quad out gives 1 - 0.5 x 0.5 = 0.75, so x = 75, and sine in
// gives about 29.3. Back in is read at frame 2, progress 0.2, where 0.04 x (0.5403 - 1.7016) is
// about -0.046, so x is about -4.6, behind the start.
const TweenCase kTweens[] = {
    {"linear", true, 0, {}, 5, 50},
    {"sine in", true, 1, {}, 5, 100 * (1 - std::cos(float(M_PI) / 4))},
    {"quad out", true, 5, {}, 5, 75},
    {"back in overshoots", true, 25, {}, 2, 100 * 0.04f * (2.70158f * 0.2f - 1.70158f)},
    // Y control values 0, 1, 1, 1: y(0.5) = 3 x 0.25 x 0.5 + 3 x 0.5 x 0.25 + 0.125.
    {"custom bezier", true, -1, {0, 0, 0.25f, 1, 0.75f, 1, 1, 1}, 5, 87.5f},
    {"custom without all points is linear", true, -1, {0, 0, 1, 1}, 5, 50},
    {"unknown type is linear", true, 99, {}, 5, 50},
    {"no tween holds", false, 0, {}, 9, 0},
    {"exact at the next frame", true, 25, {}, 10, 100},
};

class Tweens : public TimelineTest, public ::testing::WithParamInterface<TweenCase> {};

TEST_P(Tweens, PositionAtFrame) {
    const TweenCase& c = GetParam();
    Node* n = child(1);
    // Only the first frame gets the case's tween settings; the second keeps the defaults. The
    // stretch between two key frames is shaped by the frame it starts from.
    PositionFrame* a = posFrame(0, 0, 0, c.tween, c.type);
    a->setEasingParams(c.params);
    Timeline* t = tltest::timeline(1, {a, posFrame(10, 100, 0)});
    t->setNode(n);
    t->gotoFrame(c.frame);
    // Needs a tolerance because the easing curves are worked out in floating point.
    EXPECT_NEAR(n->getPositionX(), c.expectedX, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Timeline, Tweens, ::testing::ValuesIn(kTweens), [](const auto& info) {
    std::string s = info.param.name;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

// At frame 2 back in gives about -0.046, so alpha would be about -12. At frame 8 back out gives
// about 1.046, so a channel would be 200 + 55 x 1.046, about 257.6. Both must stop at the byte
// limits, since wrapping would turn them into a nearly opaque or a nearly black value.
TEST_F(TimelineTest, ColourAndAlphaOvershootIsClampedToByteRange) {
    Node* n = child(1);
    AlphaFrame* a0 = AlphaFrame::create();
    a0->setAlpha(0);
    a0->setTweenType(25);  // back in: below 0 early on
    AlphaFrame* a1 = AlphaFrame::create();
    a1->setFrameIndex(10);
    a1->setAlpha(255);
    ColorFrame* c0 = ColorFrame::create();
    c0->setColor(Color3B(200, 200, 200));
    c0->setTweenType(26);  // back out: beyond the end late on
    ColorFrame* c1 = ColorFrame::create();
    c1->setFrameIndex(10);
    c1->setColor(Color3B(255, 255, 255));
    Timeline* alpha = tltest::timeline(1, {a0, a1});
    Timeline* colour = tltest::timeline(1, {c0, c1});
    alpha->setNode(n);
    colour->setNode(n);
    // A value other than 0, so the check proves that the clamped result was written.
    n->setOpacity(77);
    alpha->gotoFrame(2);
    EXPECT_EQ(n->getOpacity(), 0);
    colour->gotoFrame(8);
    EXPECT_EQ(n->getColor(), Color3B(255, 255, 255));
}

// ---- the frame list ----

TEST_F(TimelineTest, FramesStayInIndexOrderAndBelongToOneTimeline) {
    Timeline* t = Timeline::create();
    PositionFrame* f10 = posFrame(10, 0, 0);
    PositionFrame* f0 = posFrame(0, 0, 0);
    PositionFrame* f5a = posFrame(5, 0, 0);
    PositionFrame* f5b = posFrame(5, 0, 0);
    for (Frame* f : {static_cast<Frame*>(f10), static_cast<Frame*>(f0), static_cast<Frame*>(f5a),
                     static_cast<Frame*>(f5b)})
        t->addFrame(f);
    EXPECT_EQ(t->getFrames(), (std::vector<Frame*>{f0, f5a, f5b, f10}));  // equal indexes in arrival order
    EXPECT_EQ(f5a->getTimeline(), t);

    Timeline* other = Timeline::create();
    // Refused while f5a is still on t; the other list stays empty and t keeps the frame.
    other->addFrame(f5a);
    EXPECT_TRUE(other->getFrames().empty());
    EXPECT_TRUE(LogCapture::contains("already on a timeline", "engine"));

    t->removeFrame(f5a);
    EXPECT_EQ(t->getFrames(), (std::vector<Frame*>{f0, f5b, f10}));
    EXPECT_EQ(f5a->getTimeline(), nullptr);
    other->addFrame(f5a);  // free again
    EXPECT_EQ(other->getFrames().size(), 1u);

    // insertFrame takes a place in the list and does not sort, so index 99 can stand before index
    // 0.
    t->insertFrame(posFrame(99, 0, 0), -4);  // clamped to the front
    EXPECT_EQ(t->getFrames().front()->getFrameIndex(), 99);
    // A null frame is ignored: the count stays at f0, f5b, f10 and the inserted one.
    t->addFrame(nullptr);
    EXPECT_EQ(t->getFrames().size(), 4u);
}

TEST_F(TimelineTest, SetNodeBindsExistingAndLaterFrames) {
    Node* n = child(1);
    PositionFrame* first = posFrame(0, 1, 1);
    Timeline* t = tltest::timeline(1, {first});
    t->setNode(n);
    PositionFrame* later = posFrame(4, 2, 2);
    // Added after setNode, so the timeline has to hand its node on to the new frame.
    t->addFrame(later);
    EXPECT_EQ(first->getNode(), n);
    EXPECT_EQ(later->getNode(), n);
    // Passing null unbinds the frames as well.
    t->setNode(nullptr);
    EXPECT_EQ(first->getNode(), nullptr);
}

TEST_F(TimelineTest, BeforeTheFirstKeyFrameTheNodeKeepsItsState) {
    Node* n = child(1);
    // Differs from both key frames, so any early use of the first one at frame 3 would show.
    n->setPosition(7, 8);
    Timeline* t = tltest::timeline(1, {posFrame(10, 100, 0), posFrame(20, 200, 0)});
    t->setNode(n);
    t->gotoFrame(3);
    EXPECT_EQ(n->getPosition(), Vec2(7, 8));
    t->gotoFrame(15);
    // Frame 15 is halfway between the keys at 10 and 20, so the tween works although nothing was
    // shown before the first key.
    EXPECT_EQ(n->getPosition(), Vec2(150, 0));
}

TEST_F(TimelineTest, TimelineCloneCopiesFramesButNotNode) {
    Node* n = child(3);
    // The tween flag and type differ from the builder's defaults, so a copy that left them out
    // would fail the checks below.
    PositionFrame* a = posFrame(2, 10, 20, false, 7);
    a->setEasingParams({1, 2, 3});
    Timeline* t = tltest::timeline(3, {a, eventFrame(6, "go")});
    // The original is bound before copying; only then does a null node in the copy mean anything.
    t->setNode(n);
    Timeline* c = t->clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getActionTag(), 3);
    EXPECT_EQ(c->getNode(), nullptr);
    ASSERT_EQ(c->getFrames().size(), 2u);
    // The casts check that each frame keeps its own kind when copied through the base type.
    auto* ca = dynamic_cast<PositionFrame*>(c->getFrames()[0]);
    auto* ce = dynamic_cast<EventFrame*>(c->getFrames()[1]);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(ce, nullptr);
    EXPECT_NE(ca, a);
    EXPECT_EQ(ca->getTimeline(), c);
    EXPECT_EQ(ca->getNode(), nullptr);
    EXPECT_EQ(ca->getFrameIndex(), 2);
    EXPECT_FALSE(ca->isTween());
    EXPECT_EQ(ca->getTweenType(), 7);
    EXPECT_EQ(ca->getEasingParams(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(ca->getPosition(), Vec2(10, 20));
    EXPECT_EQ(ce->getEvent(), "go");
    EXPECT_EQ(ce->getFrameIndex(), 6);
}

// stepToFrame enters the frames passed since the last step, and all of them again after a jump back.
TEST_F(TimelineTest, StepToFrameEntersPassedFramesOnce) {
    std::vector<int> entered;
    // Reports its own index each time it is entered. No node is bound in this test, so the hook is
    // called without one.
    struct Probe : InnerActionFrame {
        std::vector<int>* out = nullptr;
        void onEnter(Frame* next, int current) override {
            InnerActionFrame::onEnter(next, current);
            out->push_back(getFrameIndex());
        }
    };
    Timeline* t = Timeline::create();
    for (int i : {2, 4, 6}) {
        auto* p = new Probe();
        p->autorelease();
        p->out = &entered;
        p->setFrameIndex(i);
        t->addFrame(p);
    }
    // Enters 2. Repeating the same frame enters nothing, and stepping to 6 then enters 4 and 6.
    t->stepToFrame(3);
    t->stepToFrame(3);
    t->stepToFrame(6);
    EXPECT_EQ(entered, (std::vector<int>{2, 4, 6}));
    // A jump back starts over from the front of the list: 2 and 4 are entered again, while 6 lies
    // beyond the new frame.
    t->stepToFrame(4);
    EXPECT_EQ(entered, (std::vector<int>{2, 4, 6, 2, 4}));
}

}  // namespace
