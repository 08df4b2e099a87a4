// The button by real touches through the view and dispatcher: click bounce, press style, idle animations,
// leaving the stage mid-bounce, the title.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDButton.h"
#include "tests/framework/widgets/WidgetsFixture.h"
#include "tests/support/EngineTest.h"

using eng::Vec2;
using testsupport::pump;
using testsupport::pumpFrames;
namespace input = testsupport::input;

namespace {

// A file of the generated pack.
std::string packBytes(const std::string& name) {
    // Binary mode keeps the sound and font bytes unchanged on platforms that translate line ends.
    // A file that cannot be opened gives an empty string.
    std::ifstream in(std::string(CRADLE_ASSET_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A 20 x 20 button at (64, 64) on a running scene; its click sound "tap" is a 0.5 s file.
class ButtonTest : public wtest::WidgetsTest {
protected:
    eng::Scene* scene = nullptr;
    // Callbacks in the order they ran; tests compare the whole list, so a missing, extra or
    // misplaced call shows.
    std::vector<std::string> log;

    void SetUp() override {
        WidgetsTest::SetUp();
        if (HasFatalFailure()) return;
        // Sounds outlive a test, and sounds() counts whatever is there, so each test has to start
        // from none.
        eng::AudioEngine::stopAll();
        ASSERT_TRUE(writeAsset("sound/button.mp3", packBytes("sound/button.mp3")));
        // The button knows its click sound only by the name "tap", so the name must be registered
        // before a tap. TearDown clears the names again.
        QDUtils::addEffect("tap", "sound/button.mp3");
        asset("pics/button.png", 20, 20, eng::Color4B(255, 255, 255, 255));
        scene = eng::Scene::create();
        runSceneFrame(scene);
    }

    void TearDown() override {
        eng::AudioEngine::stopAll();
        QDUtils::clearAllEffect();
        WidgetsTest::TearDown();
    }

    // Made with the given types before it enters the stage; every callback logged.
    QDButton* button(QDButton::ClickAniType click,
                     QDButton::NormalAniType normal = QDButton::NormalAniTypeNone) {
        QDButton* b = QDButton::create("pics/button.png");
        EXPECT_TRUE(b);
        if (!b) return nullptr;
        b->setPosition(64, 64);
        b->setClickAniType(click);
        b->setNormalAniType(normal);
        b->setClickSoundName("tap");
        b->setOnClick([this](eng::Node*, QDTouchEvent*) { log.push_back("click"); });
        b->setOnTouchEnded([this, b](eng::Node*, QDTouchEvent*) {
            // Records whether the release bounce is already running when the touch ended callback
            // is called, which fixes the order of the two.
            log.push_back(b->getActionByTag(QDButton::TAG_RELEASE) ? "ended, bouncing" : "ended");
        });
        // Added last, so the types are in place when the button enters the stage and its idle
        // animation starts.
        scene->addChild(b);
        return b;
    }

    static size_t sounds() { return eng::AudioEngine::getIds().size(); }
};

TEST_F(ButtonTest, ClickInsideTheBounceIsDropped) {
    QDButton* b = button(QDButton::ClickAniTypeScale);
    ASSERT_TRUE(b);
    input::tap({64, 64});
    EXPECT_EQ(log, (std::vector<std::string>{"click", "ended"}));
    EXPECT_EQ(sounds(), 1u);
    pump(0.12);  // actions started between frames take their first step in the next one
    // The bounce scales up to about 1.2 before it settles back to 1.
    EXPECT_NEAR(b->getScale(), 1.2f, 0.05f);
    pump(0.18);
    input::tap({64, 64});  // 0.3 s in: dropped, without sound or click
    // Only the click is dropped; the touch itself still reaches the button and reports its end.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "ended", "ended"}));
    // The first sound lasts 0.5 s and is still playing at 0.3 s, so a second one would make the
    // count 2.
    EXPECT_EQ(sounds(), 1u);
    // Now 0.65 s after the first tap: the bounce is over and its action gone, so the next tap
    // counts again.
    pump(0.35);
    EXPECT_FLOAT_EQ(b->getScale(), 1);
    EXPECT_FALSE(b->getActionByTag(QDButton::TAG_CLICK_BOUNCE));
    input::tap({64, 64});
    EXPECT_EQ(log, (std::vector<std::string>{"click", "ended", "ended", "click", "ended"}));
}

// Press style: down squashes, out bounces back, in squashes again, the lift clicks and bounces; the button
// stays where it is whatever its move callback answers.
TEST_F(ButtonTest, PressStyleByRealTouches) {
    for (bool allowMove : {true, false}) {
        SCOPED_TRACE(allowMove ? "moves allowed" : "moves refused");
        // Both passes share one log and one scene, so the log is emptied here and the button
        // removed at the end. Otherwise the first button would still lie under the second pass's
        // touches.
        log.clear();
        QDButton* b = button(QDButton::ClickAniTypePress);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isMoveAble());
        b->setOnWillMoveTo([this, allowMove](eng::Node*, QDTouchEvent*) {
            log.push_back("willMove");
            return allowMove;
        });
        input::touchBegin(1, {64, 64});
        EXPECT_TRUE(b->isPressing());
        pump(0.15);
        // The squash is uneven, wider and flatter, which is why the two axes are checked apart.
        EXPECT_NEAR(b->getScaleX(), 1.1f, 0.001f);
        EXPECT_NEAR(b->getScaleY(), 0.8f, 0.001f);

        // The finger has gone 13 points from where it went down. Leaving the button ends the
        // pressing state but not the touch, so coming back can press again.
        input::touchMove(1, {77, 64});  // out of the button (its edge is at 74), still within 15 points
        EXPECT_FALSE(b->isPressing());
        pump(0.1);
        EXPECT_NEAR(b->getScale(), 1.2f, 0.02f);
        // 0.7 s after leaving, the bounce has run out and both axes are back at 1.
        pump(0.6);
        EXPECT_FLOAT_EQ(b->getScaleX(), 1);
        EXPECT_FLOAT_EQ(b->getScaleY(), 1);

        input::touchMove(1, {66, 64});
        EXPECT_TRUE(b->isPressing());
        pump(0.15);
        EXPECT_NEAR(b->getScaleY(), 0.8f, 0.001f);
        input::touchEnd(1, {66, 64});
        // One willMove for each of the two moves, whatever it answers. The click comes before the
        // touch ended callback, and the release bounce has started by then.
        EXPECT_EQ(log, (std::vector<std::string>{"willMove", "willMove", "click", "ended, bouncing"}));
        EXPECT_EQ(b->getPosition(), Vec2(64, 64));
        pump(0.7);
        EXPECT_FLOAT_EQ(b->getScaleX(), 1);
        EXPECT_FLOAT_EQ(b->getScaleY(), 1);
        b->removeFromParent();
    }
}

// A press the touch callback refuses gets no lift: the button bounces back at once instead of staying
// squashed.
TEST_F(ButtonTest, RefusedPressBouncesBack) {
    QDButton* b = button(QDButton::ClickAniTypePress);
    ASSERT_TRUE(b);
    b->setOnTouchAble([](eng::Node*, QDTouchEvent*) { return false; });
    input::touchBegin(1, {64, 64});
    EXPECT_FALSE(b->isPressing());
    // Longer than the whole bounce, so only a button left squashed would still be off 1.
    pump(1.0);
    EXPECT_FLOAT_EQ(b->getScaleX(), 1);
    EXPECT_FLOAT_EQ(b->getScaleY(), 1);
    // The refused touch is no longer followed, so its end brings neither a click nor an ended
    // entry.
    input::touchEnd(1, {64, 64});
    EXPECT_TRUE(log.empty());
}

TEST_F(ButtonTest, IdleBounceAtFiveThenEveryFivePointSix) {
    QDButton* b = button(QDButton::ClickAniTypeNone, QDButton::NormalAniTypeBounce);
    ASSERT_TRUE(b);
    struct Step {
        double until;  // seconds since entering
        bool bouncing;
    };
    // Samples lie just before, inside and just after two bounces. The first starts at 5 s and is
    // over by 5.65; the second starts 5.6 s after the first, at 10.6, and is over by 11.25.
    const Step steps[] = {{4.95, false},  {5.1, true},  {5.65, false},
                          {10.55, false}, {10.7, true}, {11.25, false}};
    double now = 0;
    for (const Step& s : steps) {
        // The times are absolute, so only the difference to the last sample is pumped.
        pump(s.until - now);
        now = s.until;
        EXPECT_EQ(b->getScale() > 1.01f, s.bouncing) << "at " << s.until << ": " << b->getScale();
    }
}

TEST_F(ButtonTest, OtherIdleAnimationsAndJump) {
    QDButton* breath = button(QDButton::ClickAniTypeNone, QDButton::NormalAniTypeBreath);
    QDButton* squash = button(QDButton::ClickAniTypeNone, QDButton::NormalAniTypeSquash);
    QDButton* jump = button(QDButton::ClickAniTypeNone);
    // All three buttons lie on the same spot, which is harmless here since nothing is touched.
    ASSERT_TRUE(breath && squash && jump);
    jump->playJumpAni();
    pump(0.3);
    // The jump lifts the button 5 points, from 64 to 69, in the first 0.3 s.
    EXPECT_NEAR(jump->getPositionY(), 69, 0.3f);  // within a frame
    pump(0.7);
    // At 1 s breath is at its smallest, while squash has narrowed x and left y alone.
    EXPECT_NEAR(breath->getScale(), 0.8f, 0.01f);
    EXPECT_NEAR(squash->getScaleX(), 0.95f, 0.01f);
    EXPECT_NEAR(squash->getScaleY(), 1, 0.01f);
    pump(0.2);
    EXPECT_NEAR(jump->getPositionY(), 64, 0.3f);  // up, down, down, up: back at the start
    pump(0.8);
    // At 2 s breath has come full circle, and squash has moved on to its y half.
    EXPECT_NEAR(breath->getScale(), 1, 0.01f);
    EXPECT_NEAR(squash->getScaleY(), 0.95f, 0.01f);
    // Switching the idle type on the stage starts the new one at once.
    breath->setNormalAniType(QDButton::NormalAniTypeNone);
    EXPECT_FALSE(breath->getActionByTag(QDButton::TAG_NORMAL));
}

// Leaving the stage mid-bounce puts the saved scale back, so coming back does not save the bounced one.
TEST_F(ButtonTest, LeavingMidBounceRestoresTheScale) {
    QDButton* b = button(QDButton::ClickAniTypeScale, QDButton::NormalAniTypeBounce);
    ASSERT_TRUE(b);
    input::tap({64, 64});
    pump(0.12);
    // Fatal, because the rest proves nothing unless the button leaves while it is scaled up.
    ASSERT_NEAR(b->getScale(), 1.2f, 0.05f);
    // The scene held the button, so without this reference it could be destroyed on removal.
    b->retain();
    // Without cleanup the removal itself does not stop the actions, so the missing actions below
    // must come from the button's own handling of leaving.
    b->removeFromParentAndCleanup(false);
    EXPECT_FLOAT_EQ(b->getScale(), 1);
    // Covers the whole run of tag values from the click bounce to the release bounce, not only the
    // one that was playing.
    for (int tag = QDButton::TAG_CLICK_BOUNCE; tag <= QDButton::TAG_RELEASE; ++tag)
        EXPECT_FALSE(b->getActionByTag(tag)) << tag;
    scene->addChild(b);
    // The scene holds the button again, so the extra reference can go.
    b->release();
    EXPECT_FLOAT_EQ(b->getSavedScale(), 1);
    // The idle wait starts over on coming back: 5.1 s after re-entry is inside the first bounce,
    // and 5.7 s is past it.
    pump(5.1);
    EXPECT_GT(b->getScale(), 1.01f);
    pump(0.6);
    EXPECT_FLOAT_EQ(b->getScale(), 1);

    // A scale set before entering is what every animation returns to.
    QDButton* half = QDButton::create("pics/button.png");
    half->setScale(0.5f);
    half->setClickAniType(QDButton::ClickAniTypeScale);
    scene->addChild(half);
    EXPECT_TRUE(half->playClickAniScale());
    // The return value tells whether the bounce started; a second one is refused while the first
    // is running.
    EXPECT_FALSE(half->playClickAniScale());
    pump(0.12);
    // The bounce is relative to the saved scale: 0.5 * 1.2 = 0.6.
    EXPECT_NEAR(half->getScale(), 0.6f, 0.02f);
    pump(0.6);
    EXPECT_FLOAT_EQ(half->getScale(), 0.5f);
}

TEST_F(ButtonTest, Title) {
    QDButton* b = button(QDButton::ClickAniTypeNone);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->getTitleControl());
    // Even an empty title creates the label, only hidden, so the checks on its place can run
    // before any text is shown.
    b->setTitle("");
    eng::Label* label = b->getTitleControl();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isVisible());
    // The label lies under the protected node, apart from the children that users of the button
    // add.
    EXPECT_EQ(label->getParent(), b->getProtectedNode());
    EXPECT_EQ(label->getLocalZOrder(), 1);
    // The middle of the 20 x 20 button, in the button's own coordinates.
    EXPECT_EQ(label->getPosition(), Vec2(10, 10));
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    b->setTitle("Go");
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getString(), "Go");
    // Null hides the label just as an empty string does, and the label is kept for the next title.
    b->setTitle(nullptr);
    EXPECT_FALSE(label->isVisible());
    b->setTitle("B");
    // A label exists: the font forms change nothing.
    b->setTitle("A", "fonts/title.ttf", 24, eng::Color3B(255, 0, 0));
    b->setTitleSystemFont("A", "Consolas", 24, eng::Color3B(255, 0, 0));
    EXPECT_EQ(b->getTitleControl(), label);
    EXPECT_EQ(label->getString(), "B");
    b->setTitleFontSize(20.7f);
    EXPECT_FLOAT_EQ(label->getSystemFontSize(), 20.7f);
    b->setTitleColor(eng::Color3B(0, 0, 255));
    EXPECT_EQ(label->getTextColor(), eng::Color4B(0, 0, 255, 255));

    // The font is copied under a plain name into the test's assets, where the button finds it by
    // that relative path.
    ASSERT_TRUE(writeAsset("fonts/title.ttf", packBytes("fonts/Monotype Corsiva.TTF")));
    QDButton* ttf = button(QDButton::ClickAniTypeNone);
    ttf->setTitle("Hi", "fonts/title.ttf", 24, eng::Color3B(255, 0, 0));
    ASSERT_TRUE(ttf->getTitleControl());
    EXPECT_EQ(ttf->getTitleControl()->getFontKind(), eng::Label::FontKind::TTF);
    EXPECT_EQ(ttf->getTitleControl()->getTextColor(), eng::Color4B(255, 0, 0, 255));
    ttf->setTitleFontSize(20.7f);
    // A TTF label cuts the size to a whole number, 20.7 to 20, whereas the system font label above
    // kept the fraction.
    EXPECT_FLOAT_EQ(ttf->getTitleControl()->getTTFConfig().fontSize, 20);

    QDButton* sys = button(QDButton::ClickAniTypeNone);
    sys->setTitleSystemFont("Hi", "Consolas", 18, eng::Color3B(0, 255, 0));
    ASSERT_TRUE(sys->getTitleControl());
    EXPECT_EQ(sys->getTitleControl()->getFontKind(), eng::Label::FontKind::SYSTEM);
    // Giving a font file to a label made with a system font moves it over to that file.
    sys->setTitleFont("fonts/title.ttf");
    EXPECT_EQ(sys->getTitleControl()->getTTFConfig().fontFilePath, "fonts/title.ttf");
}

TEST_F(ButtonTest, CloneIsAnImageViewAndDefaultsApplyToNewButtons) {
    QDButton* b = button(QDButton::ClickAniTypePress);
    ASSERT_TRUE(b);
    QDBase* c = b->clone(false, false);
    ASSERT_TRUE(c);
    EXPECT_TRUE(dynamic_cast<QDSpriteImageView*>(c));
    // The clone keeps the picture side only: it is a plain image view without click handling of
    // its own.
    EXPECT_FALSE(dynamic_cast<QDButton*>(c));
    EXPECT_TRUE(b->isKeepContentSize());

    QDButton::setDefaultClickAniType(QDButton::ClickAniTypeScale);
    QDButton::setDefaultNormalAniType(QDButton::NormalAniTypeBreath);
    QDButton::setDefaultClickSoundName("tap");
    QDButton* d = QDButton::create();
    // The defaults are static and would carry over into other tests. They are put back before the
    // first assertion, so a failure below cannot leave them set.
    QDButton::setDefaultClickAniType(QDButton::ClickAniTypeNone);
    QDButton::setDefaultNormalAniType(QDButton::NormalAniTypeNone);
    QDButton::setDefaultClickSoundName(nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getClickAniType(), QDButton::ClickAniTypeScale);
    EXPECT_EQ(d->getNormalAniType(), QDButton::NormalAniTypeBreath);
    EXPECT_EQ(d->getClickSoundName(), "tap");
    // A null default sound counts as none and reads back as an empty name.
    EXPECT_EQ(QDButton::create()->getClickSoundName(), "");
    // A picture that cannot be loaded gives no button at all, so callers have to check the result
    // of create.
    EXPECT_FALSE(QDButton::create("pics/missing.png"));
}

}  // namespace
