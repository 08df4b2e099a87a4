// A layout of the newer export read into nodes and a timeline action, then played through the director's
// frame loop: by name, by range, looping, with frame events and the nodes' final properties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/timeline/Frame.h"
#include "engine/timeline/Timeline.h"
#include "engine/timeline/TimelineAction.h"
#include "skeleton/Json.h"
#include "tests/support/EngineTest.h"

using namespace eng;
using skel::Json;

namespace {

// A root with a door (tag 11) holding a knob (tag 12), and a lamp (tag 13). Ranges: open 0..30, shut 30..60.
const char* kLayout = R"({
  "Content": { "Content": {
    "ObjectData": { "Name": "Room", "ctype": "LayerObjectData", "Children": [
      { "Name": "Door", "ctype": "SpriteObjectData", "ActionTag": 11, "Position": {"X": 10, "Y": 20},
        "Children": [ { "Name": "Knob", "ctype": "SpriteObjectData", "ActionTag": 12 } ] },
      { "Name": "Lamp", "ctype": "SpriteObjectData", "ActionTag": 13 }
    ]},
    "Animation": { "Duration": 60, "Speed": 1.0, "Timelines": [
      { "ActionTag": 11, "Property": "Position", "Frames": [
          { "FrameIndex": 0, "X": 10, "Y": 20 },
          { "FrameIndex": 30, "X": 110, "Y": 20, "EasingData": {"Type": 5} },
          { "FrameIndex": 60, "X": 10, "Y": 20 } ] },
      { "ActionTag": 11, "Property": "Scale", "Frames": [
          { "FrameIndex": 0, "X": 1, "Y": 1 }, { "FrameIndex": 30, "X": 2, "Y": 0.5 } ] },
      { "ActionTag": 12, "Property": "RotationSkew", "Frames": [
          { "FrameIndex": 0, "X": 0, "Y": 0, "EasingData": {"Type": -1},
            "Points": [ {"X": 0, "Y": 0}, {"X": 0.3, "Y": 1}, {"X": 0.6, "Y": 1}, {"X": 1, "Y": 1} ] },
          { "FrameIndex": 20, "X": 90, "Y": 90 } ] },
      { "ActionTag": 13, "Property": "Alpha", "Frames": [
          { "FrameIndex": 10, "Value": 255, "Tween": false }, { "FrameIndex": 50, "Value": 0 } ] },
      { "ActionTag": 13, "Property": "VisibleForFrame", "Frames": [
          { "FrameIndex": 0, "Value": true }, { "FrameIndex": 55, "Value": false } ] },
      { "ActionTag": 13, "Property": "CColor", "Frames": [
          { "FrameIndex": 30, "Color": {"R": 255, "G": 0, "B": 0} },
          { "FrameIndex": 60, "Color": {"R": 0, "G": 0, "B": 255} } ] },
      { "ActionTag": 12, "Property": "ZOrder", "Frames": [ { "FrameIndex": 40, "Value": 5 } ] },
      { "ActionTag": 11, "Property": "FrameEvent", "Frames": [
          { "FrameIndex": 0, "Value": "creak" }, { "FrameIndex": 30, "Value": "opened" },
          { "FrameIndex": 45, "Value": "swing" }, { "FrameIndex": 60, "Value": "closed" } ] },
      { "ActionTag": 13, "Property": "Unknown", "Frames": [ { "FrameIndex": 3 } ] }
    ]},
    "AnimationList": [ { "Name": "open", "StartIndex": 0, "EndIndex": 30 },
                       { "Name": "shut", "StartIndex": 30, "EndIndex": 60 } ]
  }}
})";

float num(const Json* o, const char* key, float def) {
    return Json::getFloat(o, key, def);
}

// Builds one node from its ObjectData entry, then calls itself for each child, so the tree comes
// out in file order. The ctype is not read: the layer and the sprites alike become plain nodes,
// enough for the position, scale, colour and visibility that the timelines drive.
Node* readNode(const Json* j) {
    Node* n = Node::create();
    n->setName(Json::getString(j, "Name", ""));
    // The tag number itself is packed into the user data pointer, so this value must never be
    // dereferenced. It is the one link between a node and its timelines: a clone run on the layout
    // has nothing else here to match its action tags with. An entry without an ActionTag, such as
    // Room, gets 0.
    n->setUserData(reinterpret_cast<void*>(static_cast<intptr_t>(Json::getInt(j, "ActionTag", 0))));
    if (const Json* p = Json::getItem(j, "Position")) n->setPosition(num(p, "X", 0), num(p, "Y", 0));
    // A leaf such as Knob has no Children item, which ends the recursion.
    if (const Json* kids = Json::getItem(j, "Children"))
        for (const Json* k = kids->child(); k; k = k->next()) n->addChild(readNode(k));
    return n;
}

// The property of the whole timeline, not anything in the frame, picks the frame class. Each
// branch fills only the values its class has; index, tween flag and easing are common and set once
// at the end. A property without a branch gives null, which readAnimation skips.
Frame* readFrame(const std::string& property, const Json* f) {
    Frame* frame = nullptr;
    if (property == "Position") {
        auto* p = PositionFrame::create();
        p->setPosition(Vec2(num(f, "X", 0), num(f, "Y", 0)));
        frame = p;
    } else if (property == "Scale") {
        auto* s = ScaleFrame::create();
        // A missing scale reads as 1 and a missing position or skew as 0, so an omitted value is
        // the neutral one for its kind.
        s->setScaleX(num(f, "X", 1));
        s->setScaleY(num(f, "Y", 1));
        frame = s;
    } else if (property == "RotationSkew") {
        auto* r = RotationSkewFrame::create();
        r->setSkewX(num(f, "X", 0));
        r->setSkewY(num(f, "Y", 0));
        frame = r;
    } else if (property == "Alpha") {
        auto* a = AlphaFrame::create();
        // The cast keeps the low eight bits only, so values must lie in 0..255: 256 would turn
        // into 0.
        a->setAlpha(static_cast<uint8_t>(Json::getInt(f, "Value", 255)));
        frame = a;
    } else if (property == "VisibleForFrame") {
        auto* v = VisibleFrame::create();
        const Json* value = Json::getItem(f, "Value");
        // Only a literal false hides the node. A missing Value, or one of another JSON type,
        // counts as visible.
        v->setVisible(!value || value->type != Json::FalseType);
        frame = v;
    } else if (property == "CColor") {
        auto* c = ColorFrame::create();
        const Json* col = Json::getItem(f, "Color");
        // Each channel that is absent from the Color item falls back to 255 on its own, so a
        // partial colour leans towards white.
        c->setColor(Color3B(uint8_t(Json::getInt(col, "R", 255)), uint8_t(Json::getInt(col, "G", 255)),
                            uint8_t(Json::getInt(col, "B", 255))));
        frame = c;
    } else if (property == "ZOrder") {
        auto* z = ZOrderFrame::create();
        z->setZOrder(Json::getInt(f, "Value", 0));
        frame = z;
    } else if (property == "FrameEvent") {
        auto* e = EventFrame::create();
        e->setEvent(Json::getString(f, "Value", ""));
        frame = e;
    }
    // Must come before the common fields, since an unknown property has made no frame to set them
    // on.
    if (!frame) return nullptr;
    frame->setFrameIndex(Json::getInt(f, "FrameIndex", 0));
    const Json* tween = Json::getItem(f, "Tween");
    // Tweening is the default, and only a literal false turns it off. The lamp's alpha frame at 10
    // does so: 255 holds up to frame 50 instead of fading towards 0.
    frame->setTween(!tween || tween->type != Json::FalseType);
    // Without EasingData the frame keeps the tween type it was created with. Points are a sibling
    // of EasingData in the file, not part of it, yet they are read only when EasingData is there.
    if (const Json* easing = Json::getItem(f, "EasingData")) {
        frame->setTweenType(Json::getInt(easing, "Type", 0));
        std::vector<float> params;
        if (const Json* points = Json::getItem(f, "Points"))
            for (const Json* p = points->child(); p; p = p->next()) {
                // The points are flattened to x, y pairs in curve order. The knob's four points
                // become eight floats: 0, 0, 0.3, 1, 0.6, 1, 1, 1. An easing without points, like
                // the door's type 5, passes an empty list.
                params.push_back(num(p, "X", 0));
                params.push_back(num(p, "Y", 0));
            }
        frame->setEasingParams(params);
    }
    return frame;
}

// Gives null when there is no Animation item or its duration is below one frame; SetUp treats that
// as a fatal failure. The caller must retain the result if it is to outlive the current frame.
TimelineAction* readAnimation(const Json* content) {
    const Json* anim = Json::getItem(content, "Animation");
    if (!anim || Json::getInt(anim, "Duration", 0) < 1) return nullptr;
    TimelineAction* a = TimelineAction::create();
    a->setDurationFrames(Json::getInt(anim, "Duration", 0));
    a->setTimeSpeed(num(anim, "Speed", 1));
    // AnimationList lies beside Animation in the content, not inside it, hence the lookup on
    // content and not on anim.
    if (const Json* list = Json::getItem(content, "AnimationList"))
        for (const Json* r = list->child(); r; r = r->next())
            a->addRange({Json::getString(r, "Name", ""), Json::getInt(r, "StartIndex", 0),
                         Json::getInt(r, "EndIndex", 0)});
    if (const Json* tls = Json::getItem(anim, "Timelines"))
        for (const Json* t = tls->child(); t; t = t->next()) {
            Timeline* tl = Timeline::create();
            tl->setActionTag(Json::getInt(t, "ActionTag", 0));
            const std::string property = Json::getString(t, "Property", "");
            if (const Json* frames = Json::getItem(t, "Frames"))
                for (const Json* f = frames->child(); f; f = f->next())
                    if (Frame* fr = readFrame(property, f)) tl->addFrame(fr);
            // Added even when no frame could be read, so the number of timelines matches the file
            // and an unknown property shows up as an empty timeline.
            a->addTimeline(tl);
        }
    return a;
}

// Each test gets a fresh node tree on a running scene and an unplayed template action. Tests play
// clones made by start(), so the template's own state stays as it was read. The node pointers are
// borrowed from the scene, while the template and the clones are held by references that TearDown
// gives back.
class LayoutTimelineTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Json* doc = Json::create(kLayout);
        ASSERT_NE(doc, nullptr) << Json::getError();
        const Json* content = Json::getItem(Json::getItem(doc, "Content"), "Content");
        layout = readNode(Json::getItem(content, "ObjectData"));
        templ = readAnimation(content);
        // Content points into the document, so both the nodes and the action must be read before
        // this. Nothing after it touches the JSON.
        Json::dispose(doc);
        ASSERT_NE(templ, nullptr);
        // The template runs on no node, so nothing else would keep it alive across the pumped
        // frames.
        templ->retain();
        Scene* scene = Scene::create();
        scene->addChild(layout);
        runScene(scene);
        door = layout->getChildByName("Door");
        knob = door->getChildByName("Knob");
        lamp = layout->getChildByName("Lamp");
    }
    void TearDown() override {
        // The references go before the base fixture takes the engine down. There is one release
        // for each retain made in start(), and one for the template.
        for (TimelineAction* c : clones) c->release();
        templ->release();
        EngineTest::TearDown();
    }
    // A clone of the template run on the layout, its events recorded with the frame they came at.
    TimelineAction* start() {
        TimelineAction* a = templ->clone();
        a->retain();  // still read after it finished and left the layout
        clones.push_back(a);
        layout->runAction(a);
        // The callback may be set after runAction because frames advance only when a test pumps
        // them, so the event at the start frame is still caught. The captured pointer stays valid
        // through the reference in clones. The cast holds because readFrame makes event frames
        // only as EventFrame.
        a->setFrameEventCallback([this, a](Frame* f) {
            events.push_back(static_cast<EventFrame*>(f)->getEvent() + "@" +
                             std::to_string(a->getCurrentFrame()));
        });
        return a;
    }
    // Frames until the clone leaves the layout; the number of frames it took.
    int framesUntilDone() {
        int frames = 0;
        // The limit ends the wait for an action that never finishes, such as a looping one. The
        // result is then 600, which matches none of the expected counts, so the test fails instead
        // of hanging.
        while (layout->getNumberOfRunningActions() > 0 && frames < 600) {
            testsupport::pumpFrames(1);
            ++frames;
        }
        return frames;
    }

    Node* layout = nullptr;
    Node *door = nullptr, *knob = nullptr, *lamp = nullptr;
    TimelineAction* templ = nullptr;
    // Entries read name@frame, such as "creak@0", in the order they fired.
    std::vector<std::string> events;
    std::vector<TimelineAction*> clones;
};

TEST_F(LayoutTimelineTest, ReadsEveryTimelineAndRange) {
    EXPECT_EQ(templ->getDurationFrames(), 60);
    // Eight known properties and the unknown one.
    EXPECT_EQ(templ->getTimelines().size(), 9u);
    // Position, Scale and FrameEvent carry tag 11; the knob's two timelines have tag 12 although
    // it is the door's child.
    EXPECT_EQ(templ->getTimelines(11).size(), 3u);
    EXPECT_TRUE(templ->getTimelines(13).back()->getFrames().empty());  // unknown kind: kept, no frames
    ASSERT_TRUE(templ->hasRange("shut"));
    EXPECT_EQ(templ->getRange("shut")->startIndex, 30);
}

TEST_F(LayoutTimelineTest, PlayByNameEndsOnTheRangesLastFrame) {
    TimelineAction* a = start();
    a->play("open", false);
    int frames = framesUntilDone();
    EXPECT_EQ(frames, 31);  // the start frame, then 30 frames
    // Both ends of the range fire their events, while swing at 45 and closed at 60 lie outside it.
    EXPECT_EQ(events, (std::vector<std::string>{"creak@0", "opened@30"}));
    EXPECT_EQ(door->getPosition(), Vec2(110, 20));
    EXPECT_EQ(door->getScaleX(), 2);
    EXPECT_EQ(door->getScaleY(), 0.5f);
    // The knob's last frame is at 20, and its value holds for the rest of the range.
    EXPECT_EQ(knob->getRotationSkewX(), 90);
    EXPECT_EQ(lamp->getOpacity(), 255);  // held from frame 10 (no tween)
    // Frame 30 is the first colour frame, so the range ends exactly on pure red, before any blend
    // towards blue.
    EXPECT_EQ(lamp->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(knob->getLocalZOrder(), 0);  // its z frame comes later
    EXPECT_TRUE(lamp->isVisible());
}

TEST_F(LayoutTimelineTest, MidwayTweensFollowTheirEases) {
    TimelineAction* a = start();
    a->play("open", false);
    // The first pump shows the start frame without advancing, so 16 pumps are needed to reach
    // frame 15.
    testsupport::pumpFrames(16);  // frame 15
    EXPECT_EQ(a->getCurrentFrame(), 15);
    // Door: frame 0 has no easing data, so linear 10 -> 110.
    EXPECT_FLOAT_EQ(door->getPositionX(), 60);
    // Knob: custom curve over Y = 0, 1, 1, 1 at t = 0.75: 1 - 0.25^3.
    EXPECT_NEAR(knob->getRotationSkewX(), 90 * (1 - 0.015625f), 1e-3);
    // The running clone is sent to another range without being started again. Playback jumps from
    // 15 to 30, and the first pump shows that frame as before.
    a->play("shut", false);
    testsupport::pumpFrames(16);  // frame 45: quad out from frame 30 at t = 0.5
    // Frame 45 is halfway from 30 to 60. Quad out gives 1 - 0.5 * 0.5 = 0.75 of the way from 110
    // back to 10, so x is 35; a linear tween would give 60.
    EXPECT_NEAR(door->getPositionX(), 110 - 100 * 0.75f, 1e-3);
}

TEST_F(LayoutTimelineTest, PlayByRangeToTheEndShowsTheLastFrames) {
    TimelineAction* a = start();
    a->gotoFrameAndPlay(30, 60, false);
    EXPECT_EQ(framesUntilDone(), 31);
    EXPECT_EQ(events, (std::vector<std::string>{"opened@30", "swing@45", "closed@60"}));
    EXPECT_EQ(door->getPosition(), Vec2(10, 20));
    // Alpha reaches 0 at frame 50 and visibility turns off at 55. Both hold up to 60, as does the
    // z order set at 40.
    EXPECT_EQ(lamp->getOpacity(), 0);
    EXPECT_FALSE(lamp->isVisible());
    EXPECT_EQ(lamp->getColor(), Color3B(0, 0, 255));
    EXPECT_EQ(knob->getLocalZOrder(), 5);
    EXPECT_FALSE(a->isPlaying());
}

TEST_F(LayoutTimelineTest, LoopingRangeKeepsPlayingThroughTheFrameLoop) {
    TimelineAction* a = start();
    a->play("shut", true);
    // Going round costs no extra frame: the first pump shows 30, and 75 steps make two passes of
    // 30 and 15 frames of a third, which is frame 45. That is why opened and closed each fire
    // again at every turn.
    testsupport::pumpFrames(1 + 75);  // one pass and 45 frames more
    EXPECT_EQ(events, (std::vector<std::string>{"opened@30", "swing@45", "closed@60", "opened@30", "swing@45",
                                                "closed@60", "opened@30", "swing@45"}));
    EXPECT_EQ(a->getCurrentFrame(), 45);
    EXPECT_EQ(layout->getNumberOfRunningActions(), 1);
    a->setLoop(false);
    // Turning the loop off does not cut the pass short. It plays the 15 frames left from 45 to 60,
    // then the action leaves the layout.
    EXPECT_EQ(framesUntilDone(), 15);
    EXPECT_EQ(door->getPosition(), Vec2(10, 20));
}

TEST_F(LayoutTimelineTest, TemplatePausedAtFrameZeroShowsTheFirstState) {
    // Moved off its first key frame, so the check below can only pass if frame 0 is really
    // applied.
    door->setPosition(0, 0);
    for (int tag : {11, 12, 13}) {
        Node* n = tag == 11 ? door : tag == 12 ? knob : lamp;
        // The template is not run on the layout, so its timelines are tied to their nodes by hand,
        // one tag at a time.
        templ->bindTimelines(tag, n);
    }
    // The state is applied within the call; no frame is pumped before the checks.
    templ->gotoFrameAndPause(0);
    EXPECT_EQ(door->getPosition(), Vec2(10, 20));
    EXPECT_EQ(knob->getRotationSkewX(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(layout->getNumberOfRunningActions(), 0);  // the template itself never runs
}

}  // namespace
