// The play-script player on a small scene: touches and keys through the real view, the clock, expectations.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Random.h"
#include "host/script/Player.h"
#include "host/script/Script.h"
#include "tests/support/EngineTest.h"

using namespace eng;
using namespace host::script;

namespace {

// A node that shows more than its (empty) content size, as a skeleton does: its bounding box is what it draws.
struct DrawnNode : Node {
    Rect drawn;
    Rect getBoundingBox() const override { return drawn; }
};

struct TouchRecord {
    enum Kind { BEGAN, MOVED, ENDED, CANCELLED } kind;
    std::string node;
    Vec2 location;
    uint64_t frame;
    double time;
};

class PlayerTest : public testsupport::EngineTest {
protected:
    std::vector<TouchRecord> touches;
    std::vector<std::pair<int, bool>> keys;
    std::vector<std::string> output;
    Scene* scene = nullptr;
    Node* button = nullptr;
    Node* deep = nullptr;

    void SetUp() override {
        // Wider than the design aspect: the no-border policy crops the height, so points and pixels differ.
        frameSize = Size(2160, 1080);
        EngineTest::SetUp();
        scene = Scene::create();
        button = addTarget(scene, "button", Vec2(300, 200), Size(100, 50), Vec2(0.5f, 0.5f));
        Node* parent = Node::create();
        parent->setName("panel");
        parent->setPosition(1000, 500);
        parent->setScale(2);
        scene->addChild(parent);
        deep = addTarget(parent, "deep", Vec2(10, 10), Size(20, 20), Vec2(0, 0));

        auto* keyListener = KeyListener::create();
        keyListener->onKeyPressed = [this](KeyCode c, Event*) { keys.push_back({int(c), true}); };
        keyListener->onKeyReleased = [this](KeyCode c, Event*) { keys.push_back({int(c), false}); };
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(keyListener, scene);
        runScene(scene);
    }

    void TearDown() override {
        setSceneNumberProvider(nullptr);
        setJavaNewsHandler(nullptr);
        EngineTest::TearDown();
    }

    // A node whose listener claims touches inside its world bounding box and records every phase.
    Node* addTarget(Node* parent, const std::string& name, const Vec2& pos, const Size& size,
                    const Vec2& anchor) {
        Node* n = Node::create();
        n->setName(name);
        n->setContentSize(size);
        n->setAnchorPoint(anchor);
        n->setPosition(pos);
        parent->addChild(n);
        auto* l = TouchListener::create();
        auto record = [this, name](TouchRecord::Kind k, Touch* t) {
            touches.push_back(
                {k, name, t->getLocation(), Director::getInstance()->getTotalFrames(), Clock::nowSeconds()});
        };
        l->onTouchBegan = [n, record](Touch* t, Event*) {
            Rect box = rectApply(Rect(0, 0, n->getContentSize().width, n->getContentSize().height),
                                 n->getNodeToWorldTransform());
            if (!box.containsPoint(t->getLocation())) return false;
            record(TouchRecord::BEGAN, t);
            return true;
        };
        l->onTouchMoved = [record](Touch* t, Event*) { record(TouchRecord::MOVED, t); };
        l->onTouchEnded = [record](Touch* t, Event*) { record(TouchRecord::ENDED, t); };
        l->onTouchCancelled = [record](Touch* t, Event*) { record(TouchRecord::CANCELLED, t); };
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, n);
        return n;
    }

    // Parses and plays; the number of failed lines.
    int play(const std::string& source, Player* player = nullptr) {
        std::vector<Command> cmds;
        std::string error;
        EXPECT_TRUE(parse(source, cmds, error)) << error;
        Player local;
        Player& p = player ? *player : local;
        p.setOutput([this](const std::string& line) { output.push_back(line); });
        return p.play(cmds);
    }

    std::string allOutput() const {
        std::string s;
        for (const auto& l : output) s += l + "\n";
        return s;
    }
};

TEST_F(PlayerTest, TapReachesTheTargetThroughTheView) {
    Vec2 px = Director::getInstance()->getOpenGLView()->pointsToPixels(Vec2(300, 200));
    char pixels[64];
    std::snprintf(pixels, sizeof pixels, "tap %.3f,%.3fpx", px.x, px.y);
    struct Case {
        std::string line;
        const char* node;
        Vec2 at;
    } cases[] = {
        {"tap button", "button", Vec2(300, 200)},
        // Centre of the world box of a child under a moved and scaled parent: (1020..1060, 520..560).
        {"tap deep", "deep", Vec2(1040, 540)},
        {"tap 310,190", "button", Vec2(310, 190)},
        {pixels, "button", Vec2(300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        touches.clear();
        uint64_t frame0 = Director::getInstance()->getTotalFrames();
        EXPECT_EQ(play(c.line), 0) << allOutput();
        ASSERT_EQ(touches.size(), 2u);
        EXPECT_EQ(touches[0].kind, TouchRecord::BEGAN);
        EXPECT_EQ(touches[1].kind, TouchRecord::ENDED);
        for (const auto& t : touches) {
            EXPECT_EQ(t.node, c.node);
            EXPECT_NEAR(t.location.x, c.at.x, 0.01);
            EXPECT_NEAR(t.location.y, c.at.y, 0.01);
        }
        // Held for one frame, and a frame after the release.
        EXPECT_EQ(touches[0].frame, frame0);
        EXPECT_EQ(touches[1].frame, frame0 + 1);
        EXPECT_EQ(Director::getInstance()->getTotalFrames(), frame0 + 2);
    }
}

TEST_F(PlayerTest, TapOnAMissingNodeFailsTheLineAndTouchesNothing) {
    EXPECT_EQ(play("wait 0\ntap nowhere\n"), 1);
    EXPECT_TRUE(touches.empty());
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0], "script:2: FAILED 'tap nowhere': node 'nowhere' not found in the running scene");
}

TEST_F(PlayerTest, NodeTargetIsTheCentreOfWhatTheNodeShows) {
    // Its origin is the bottom edge of what it shows: a touch there sits on the edge, and any rounding of
    // the frame's scale can put it outside.
    auto* drawn = new DrawnNode();
    drawn->autorelease();
    drawn->setName("drawn");
    drawn->setPosition(600, 100);
    drawn->drawn = Rect(575, 100, 50, 110);
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->addChild(drawn);
    scene->addChild(parent);
    const Vec2 centre = worldCentre(drawn);
    EXPECT_NEAR(centre.x, 700, 0.01);
    EXPECT_NEAR(centre.y, 205, 0.01);
    // A plain node's box is its content rect, as before.
    const Vec2 plain = worldCentre(deep);
    EXPECT_NEAR(plain.x, 1040, 0.01);
    EXPECT_NEAR(plain.y, 540, 0.01);
}

TEST_F(PlayerTest, DragMovesOnceAFrameAlongTheLineForItsDuration) {
    uint64_t frame0 = Director::getInstance()->getTotalFrames();
    EXPECT_EQ(play("drag button to 900,200 in 0.5"), 0) << allOutput();
    // Down, 30 moves (0.5 s at 60 frames a second), up.
    ASSERT_EQ(touches.size(), 32u);
    EXPECT_EQ(touches.front().kind, TouchRecord::BEGAN);
    EXPECT_EQ(touches.back().kind, TouchRecord::ENDED);
    EXPECT_NEAR(touches.front().location.x, 300, 0.01);
    for (size_t i = 1; i + 1 < touches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(touches[i].kind, TouchRecord::MOVED);
        EXPECT_EQ(touches[i].frame, frame0 + i);  // one move between each pair of frames
        EXPECT_NEAR(touches[i].location.x, 300 + 600.0 * i / 30, 0.05);
        EXPECT_NEAR(touches[i].location.y, 200, 0.05);
    }
    EXPECT_NEAR(touches.back().location.x, 900, 0.01);
    EXPECT_NEAR(touches.back().time - touches.front().time, 0.5, 1e-6);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), frame0 + 31);
}

// Through a further point, half the time on each leg: 600 points right in 15 moves, then 300 up in 15.
TEST_F(PlayerTest, DragThroughPointsTakesEachLegInAnEqualShare) {
    EXPECT_EQ(play("drag button to 900,200 to 900,500 in 0.5"), 0) << allOutput();
    ASSERT_EQ(touches.size(), 32u);
    for (size_t i = 1; i + 1 < touches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(touches[i].location.x, 300 + 600.0 * std::min<size_t>(i, 15) / 15, 0.05);
        EXPECT_NEAR(touches[i].location.y, 200 + 300.0 * (i > 15 ? i - 15 : 0) / 15, 0.05);
    }
    EXPECT_NEAR(touches.back().location.x, 900, 0.01);
    EXPECT_NEAR(touches.back().location.y, 500, 0.01);
}

TEST_F(PlayerTest, ZeroLengthDragStillMovesOnce) {
    EXPECT_EQ(play("drag deep to button in 0"), 0) << allOutput();
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[1].kind, TouchRecord::MOVED);
    EXPECT_NEAR(touches[1].location.x, 300, 0.01);
    EXPECT_EQ(touches[2].node, "deep");  // the claim stays with the node the finger went down on
}

TEST_F(PlayerTest, KeysReachKeyListeners) {
    EXPECT_EQ(play("key back\nkey menu\n"), 0) << allOutput();
    std::vector<std::pair<int, bool>> want = {{6, true}, {6, false}, {18, true}, {18, false}};
    EXPECT_EQ(keys, want);
}

TEST_F(PlayerTest, WaitAdvancesTheVirtualClockFrameByFrame) {
    double t0 = Clock::nowSeconds();
    uint64_t frame0 = Director::getInstance()->getTotalFrames();
    Player player;
    EXPECT_EQ(play("wait 1\nwait 0.01\nwait 0\n", &player), 0);
    // 60 frames, then one frame (a part of a frame rounds up), then none.
    EXPECT_EQ(player.frames(), 61);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), frame0 + 61);
    EXPECT_NEAR(Clock::nowSeconds() - t0, 61.0 / 60, 1e-6);
}

// Draws of every source the seed reaches: the engine's generator, the shuffles' seed source, lrand48.
std::vector<double> drawEverySource() {
    std::vector<double> out;
    for (int i = 0; i < 3; ++i) {
        out.push_back(eng::randomInt(0, 1 << 30));
        out.push_back(eng::random01());
        out.push_back(double(eng::seedSource() >> 11));
        out.push_back(double(lrand48()));
    }
    return out;
}

TEST_F(PlayerTest, SeedLineReseedsEverySourceWithoutAFrame) {
    ASSERT_TRUE(Clock::isVirtual());
    uint64_t frame0 = Director::getInstance()->getTotalFrames();
    EXPECT_EQ(play("seed 7"), 0) << allOutput();
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), frame0);
    std::vector<double> first = drawEverySource();
    // Whatever ran in between, the same seed gives the same draws again; the runner's --seed agrees.
    eng::seedRandom(99);
    srand48(99);
    Clock::advance(12.5);
    EXPECT_EQ(play("wait 0.5\nseed 7"), 0) << allOutput();
    EXPECT_EQ(drawEverySource(), first);
    eng::seedEverySource(7);
    EXPECT_EQ(drawEverySource(), first);
    EXPECT_EQ(play("seed 8"), 0) << allOutput();
    std::vector<double> other = drawEverySource();
    for (size_t i = 0; i < first.size(); ++i) EXPECT_NE(other[i], first[i]) << i;
}

TEST_F(PlayerTest, ExpectNodeVisibility) {
    Node* hiddenSelf = Node::create();
    hiddenSelf->setName("hidden_self");
    hiddenSelf->setVisible(false);
    scene->addChild(hiddenSelf);
    Node* hiddenParent = Node::create();
    hiddenParent->setName("hidden_parent");
    hiddenParent->setVisible(false);
    scene->addChild(hiddenParent);
    Node* under = Node::create();
    under->setName("under_hidden");
    hiddenParent->addChild(under);

    struct Case {
        const char* line;
        bool passes;
        const char* message;
    } cases[] = {
        {"expect node button visible", true, ""},
        {"expect node deep visible", true, ""},
        {"expect node hidden_self hidden", true, ""},
        {"expect node under_hidden hidden", true, ""},
        {"expect node button hidden", false, "node 'button' is shown at (300.0, 200.0)"},
        {"expect node hidden_self visible", false, "node 'hidden_self' is not shown: it is not visible"},
        {"expect node under_hidden visible", false,
         "node 'under_hidden' is not shown: its ancestor 'hidden_parent' is not visible"},
        {"expect node ghost visible", false, "node 'ghost' not found in the running scene"},
        {"expect node ghost hidden", false, "node 'ghost' not found in the running scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output.clear();
        EXPECT_EQ(play(c.line), c.passes ? 0 : 1);
        if (c.passes) {
            EXPECT_TRUE(output.empty()) << allOutput();
        } else {
            ASSERT_EQ(output.size(), 1u);
            EXPECT_EQ(output[0], std::string("script:1: FAILED '") + c.line + "': " + c.message);
        }
    }
}

// Rounds: the lines after "round" again, each later round begun by back presses until the scene is the one
// the first round began in. Here a tap on the button leaves scene 9 and the back key returns to it.
TEST_F(PlayerTest, RoundsRepeatTheLinesAfterTheRoundLine) {
    auto count = [this](bool backs) {
        int n = 0;
        for (const auto& k : keys) n += backs && k == std::make_pair(6, false);
        for (const auto& t : touches) n += !backs && t.kind == TouchRecord::BEGAN;
        return n;
    };
    setSceneNumberProvider([&] { return count(true) >= count(false) ? 9 : 0; });
    const char* script = "wait 0.1\nround\nexpect scene 9\ntap button\nexpect scene 0\n";
    Player player;
    player.setRounds(3);
    EXPECT_EQ(play(script, &player), 0) << allOutput();
    EXPECT_EQ(player.round(), 3);
    EXPECT_EQ(count(false), 3);
    EXPECT_EQ(count(true), 2);
    EXPECT_NE(allOutput().find("script:2: note: round 3 of 3"), std::string::npos) << allOutput();

    // A round that cannot get back stops the play with a failure; rounds without a round line fail too.
    setSceneNumberProvider([] { return 0; });
    Player stuck;
    stuck.setRounds(2);
    output.clear();
    EXPECT_EQ(play("wait 0\nround\ntap button\n", &stuck), 0);         // the scene was 0 when the round began
    setSceneNumberProvider([&] { return count(false) % 2 ? 5 : 9; });  // 5 at the round line, 9 after
    Player lost;
    lost.setRounds(2);
    output.clear();
    EXPECT_EQ(play("round\ntap button\n", &lost), 1);
    EXPECT_NE(allOutput().find("round 2 cannot start: the scene is 9, not 5"), std::string::npos)
        << allOutput();
    Player none;
    none.setRounds(2);
    output.clear();
    EXPECT_EQ(play("wait 0\n", &none), 1);
    EXPECT_NE(allOutput().find("no round line"), std::string::npos) << allOutput();
}

TEST_F(PlayerTest, NodeLookupIsDepthFirstAndSkipsNodesOffStage) {
    // The first child's subtree comes before a later sibling of the same name.
    Node* first = Node::create();
    scene->addChild(first);
    Node* nested = Node::create();
    nested->setName("dup");
    first->addChild(nested);
    Node* later = Node::create();
    later->setName("dup");
    scene->addChild(later);
    EXPECT_EQ(findNodeInRunningScene("dup"), nested);
    EXPECT_EQ(findNode(later, "dup"), later);
    EXPECT_EQ(findNode(nullptr, "dup"), nullptr);

    // Protected nodes are searched after the ordinary children.
    Node* prot = Node::create();
    prot->setName("guarded");
    first->addProtectedChild(prot);
    EXPECT_EQ(findNodeInRunningScene("guarded"), prot);

    // A hidden node (a template) gives way to a shown one of its name, wherever it stands.
    nested->setVisible(false);
    EXPECT_EQ(findNodeInRunningScene("dup"), later);
    later->setVisible(false);
    EXPECT_EQ(findNodeInRunningScene("dup"), nested) << "none shown: the first one";
    nested->setVisible(true);
    later->setVisible(true);

    Node* loose = Node::create();
    std::string why;
    EXPECT_FALSE(isShown(loose, &why));
    EXPECT_EQ(why, "it is not on stage");
    EXPECT_TRUE(isShown(button));
}

TEST_F(PlayerTest, ExpectSceneNeedsTheProvider) {
    EXPECT_EQ(play("expect scene 3"), 1);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_NE(output[0].find("no scene number provider"), std::string::npos) << output[0];

    int current = 3;
    setSceneNumberProvider([&current] { return current; });
    output.clear();
    EXPECT_EQ(play("expect scene 3"), 0) << allOutput();
    current = 5;
    EXPECT_EQ(play("expect scene 3"), 1);
    EXPECT_EQ(output.back(), "script:1: FAILED 'expect scene 3': the scene is 5, expected 3");
}

TEST_F(PlayerTest, JavaNewsNeedsTheHandler) {
    EXPECT_EQ(play("java 1 2 closed"), 1);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_NE(output[0].find("no Java news handler"), std::string::npos) << output[0];

    struct News {
        int result, action;
        std::string text;
        uint64_t frame;
    };
    std::vector<News> got;
    setJavaNewsHandler([&got](int r, int a, const std::string& t) {
        got.push_back({r, a, t, Director::getInstance()->getTotalFrames()});
    });
    uint64_t frame0 = Director::getInstance()->getTotalFrames();
    EXPECT_EQ(play("java 0 -7 ad closed\njava 1 3"), 0) << allOutput();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].result, 0);
    EXPECT_EQ(got[0].action, -7);
    EXPECT_EQ(got[0].text, "ad closed");
    EXPECT_EQ(got[1].text, "");
    // Delivered between frames, one frame after each.
    EXPECT_EQ(got[0].frame, frame0);
    EXPECT_EQ(got[1].frame, frame0 + 1);
}

TEST_F(PlayerTest, FailuresAreReportedAndPlayGoesOn) {
    Player player;
    EXPECT_EQ(play("expect node ghost visible\nwait 0.1\nkey back\nexpect node button hidden\n", &player), 2);
    ASSERT_EQ(player.failures().size(), 2u);
    EXPECT_EQ(player.failures()[0].line, 1);
    EXPECT_EQ(player.failures()[1].line, 4);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(player.frames(), 7);
}

TEST_F(PlayerTest, PlayStopsWhenTheGameEnds) {
    auto* l = KeyListener::create();
    l->onKeyReleased = [](KeyCode c, Event*) {
        if (c == KeyCode::KEY_MENU) Director::getInstance()->end();
    };
    Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, scene);
    Player player;
    EXPECT_EQ(play("key menu\nwait 5\nkey back\n", &player), 1);
    EXPECT_TRUE(Director::getInstance()->isEnded());
    ASSERT_EQ(player.failures().size(), 1u);
    EXPECT_EQ(player.failures()[0].line, 2);
    EXPECT_EQ(player.failures()[0].message, "the game ended before this line");
    EXPECT_LT(player.frames(), 5);
}

TEST_F(PlayerTest, ShotWithoutAContextIsSkippedWithANote) {
    EXPECT_EQ(play("shot nothing"), 0);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0], "script:1: note: no GL context, shot 'nothing' skipped");
}

TEST_F(PlayerTest, RunCommandsGivesTheExitCodeAndASummary) {
    std::vector<Command> cmds;
    std::string error;
    ASSERT_TRUE(parse("wait 0.05\nexpect node button visible\n", cmds, error));
    RunSettings settings;
    settings.output = [this](const std::string& line) { output.push_back(line); };
    EXPECT_EQ(runCommands("demo.play", cmds, settings), 0);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0], "demo.play: 2 lines, 0 failed, 3 frames");

    ASSERT_TRUE(parse("expect node ghost visible\n", cmds, error));
    output.clear();
    EXPECT_EQ(runCommands("demo.play", cmds, settings), 1);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].rfind("demo.play:1: FAILED", 0), 0u) << output[0];
}

}  // namespace
