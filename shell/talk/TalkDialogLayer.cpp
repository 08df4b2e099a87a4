// TalkDialogLayer: blurred backdrop, text panel, speaking mother, voice, skip button and the fade-out.
#include "shell/talk/TalkDialogLayer.h"

#include <cmath>
#include <cstdio>

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/shaders/QDSpriteShader.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/config/ConfigLanguageSetting.h"
#include "shell/config/Template.h"
#include "skeleton/Animation.h"

// Speaks one line over a blurred still of an activity's layout and calls back when it is over.
// showAboveSceneJson hangs the dialog beside the layout and calls show, which builds the picture,
// starts voice and mouth, and sets a timer for the length of the talk. The timer and the skip
// button both lead to finishTalk, where the finished flag lets only the first one through. After
// the fade the callback runs and the dialog removes itself. The layout has to be stored before
// addFuzzyEffect, which takes its picture.
#define TALK_LOG(...) ::eng::logPrint(::eng::LOG_WARN, "TalkDialogLayer", __VA_ARGS__)

namespace {

// Lets finishTalk cancel the end timer alone, without stopping other actions on the dialog.
constexpr int kTimerTag = 0x7A1C;
// Shared by the two render textures, the touch blocker and the pixel size given to the blur
// shader, so these have to change together.
constexpr float kBackdropWidth = 1363, kBackdropHeight = 768;

eng::RenderTexture* newBackdropTexture(const eng::Vec2& centre) {
    eng::RenderTexture* rt = eng::RenderTexture::create(int(kBackdropWidth), int(kBackdropHeight));
    if (!rt) return nullptr;
    rt->getSprite()->getTexture()->setAntiAliasTexParameters();
    rt->setPosition(centre);
    return rt;
}

// Stopping the running actions first also cancels a mouth movement still waiting for its delay.
// Null is accepted because the mother or the backdrop may be missing.
void fadeAway(eng::Node* node) {
    if (!node) return;
    node->stopAllActions();
    node->runAction(eng::FadeOut::create(TalkDialogLayer::kFadeTime));
}

}  // namespace

TalkDialogLayer* TalkDialogLayer::create() {
    TalkDialogLayer* d = new TalkDialogLayer();
    if (!d->init()) {
        d->release();
        return nullptr;
    }
    d->autorelease();
    return d;
}

TalkDialogLayer* TalkDialogLayer::showAboveSceneJson(QDLayerJson* sceneJson, GameNumber n,
                                                     const DoneCallback& done) {
    // The dialog becomes a sibling of the layout, so a layout without a parent offers no place to
    // put it.
    if (!sceneJson || !sceneJson->getParent()) {
        TALK_LOG("TalkDialogLayer: no scene layout to talk above (scene %d)", int(n));
        return nullptr;
    }
    TalkDialogLayer* d = create();
    if (!d) return nullptr;
    // Attached before show, because show converts the skip button's place into the dialog's own
    // space, which depends on where the dialog hangs.
    sceneJson->getParent()->addChild(d, 50);
    d->show(sceneJson, n, done);
    return d;
}

// A 3.0 second line with a 1.2 second animation gives 2.5, and with the added half and margin
// 3.0001, so 3 times. A 1.0 second line with a 2.5 second animation gives 0.9001, so 0.
int TalkDialogLayer::speakTimes(float duration, float speak) {
    // Written as a negation so that NaN gives 0 as well, like zero and negative lengths.
    if (!(speak > 0)) return 0;
    // Halves round up; the small margin keeps 3.0 / 1.2 at 2.5 despite float steps.
    return int(std::floor(double(duration) / double(speak) + 0.5 + 1e-4));
}

void TalkDialogLayer::show(QDLayerJson* json, GameNumber n, const DoneCallback& onDone) {
    sceneJson = json;
    gameNumber = n;
    done = onDone;
    QDUtils::hideAds();

    eng::Director* director = eng::Director::getInstance();
    const eng::Size win = director->getWinSize();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();

    // Nothing under the dialog is touched while it is up.
    QDLayer* blocker = QDLayer::create();
    blocker->setContentSize(eng::Size(kBackdropWidth, kBackdropHeight));
    blocker->setIgnoreAnchorPointForPosition(false);
    blocker->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // About half of 1363 by 768, so with its middle anchor the blocker covers the area from the
    // origin up.
    blocker->setPosition(eng::Vec2(681, 384));
    blocker->setClickAble(true);
    blocker->setTouchSwallowsTouches(true);
    addChild(blocker);

    addFuzzyEffect();

    // The text's box and alignment come from the editor's label.
    eng::Size dims;
    eng::TextHAlignment hAlign = eng::TextHAlignment::CENTER;
    eng::TextVAlignment vAlign = eng::TextVAlignment::CENTER;
    uint8_t opacity = 255;
    // This layout is only read for the label's settings and is not added to the dialog. If it or
    // the label is missing, the defaults above stay.
    if (QDLayerJson* fonts = QDLayerJson::create("game/json/fonts.json")) {
        if (eng::Label* t = fonts->getSubLabel("Text_1")) {
            dims = t->getDimensions();
            hAlign = t->getHorizontalAlignment();
            vAlign = t->getVerticalAlignment();
            opacity = t->getOpacity();
        } else {
            TALK_LOG("TalkDialogLayer: game/json/fonts.json has no label Text_1");
        }
    }

    panel = QDSprite::create("button/skip_01.png");
    // An empty sprite stands in for a missing picture, since the label needs the panel as its
    // parent.
    if (!panel) panel = QDSprite::create();
    panel->setAnchorPoint(eng::Vec2(0.5f, 0));
    panel->setScale(TO_SCALE_HEIGHT);
    panel->setPosition(eng::Vec2(win.width / 2, origin.y));
    // From back to front: blocker 0, backdrop 10, mother 900, then panel and skip button at 1000.
    addChild(panel, 1000);

    label = eng::Label::createWithSystemFont("", "Consolas", 40, dims, hAlign, vAlign);
    if (ConfigLanguageSetting::instance()->getCurLanguageName() != "Chinese")
        label->setTTFConfig(eng::TTFConfig("fonts/Monotype Corsiva.TTF", 40));
    // The label lies inside the scaled panel, so its width is divided by that scale. With 1280
    // visible and a scale of 0.5 it is 2500 units, which appear as 1250 and leave 30 free.
    const float width = (visible.width - 30) / TO_SCALE_HEIGHT;
    label->setMaxLineWidth(width);
    label->setDimensions(width, 0);
    label->setLineBreakWithoutSpace(false);
    label->setOpacity(opacity);
    label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    label->setIgnoreAnchorPointForPosition(false);
    const eng::Size ps = panel->getContentSize();
    label->setPosition(eng::Vec2(ps.width / 2, ps.height / 2 - 15));
    panel->addChild(label);

    skipButton = QDSprite::create("button/skip.png");
    if (!skipButton) skipButton = QDSprite::create();
    skipButton->setAnchorPoint(eng::Vec2(1, 1));
    skipButton->setClickAble(true);
    skipButton->setTouchPriority(-500);
    skipButton->setOnClick([this](eng::Node*, QDTouchEvent*) {
        finishTalk();
        if (hasSoundTemplate("Common:button")) Common::sound.play("Common:button");
    });
    // Worked out in world space, 20 units in from the top right of the visible area, then
    // converted for the dialog.
    skipButton->setPosition(
        convertToNodeSpace(eng::Vec2(origin.x + visible.width - 20, origin.y + visible.height - 20)));
    addChild(skipButton, 1000);

    mother = QDSkeletonAnimation::createWithFile("game/skeleton/princess/princess", 1.0f);
    if (mother) {
        mother->setPosition(eng::Vec2(win.width - 400, -60));
        mother->setScale(0.5f);
        addChild(mother, 900);
    } else {
        TALK_LOG("TalkDialogLayer: no mother skeleton game/skeleton/princess/princess");
    }

    char key[32];
    // Scene 4 reads the line "P004:1".
    std::snprintf(key, sizeof key, "P%03i:1", int(n));
    const Template* line = Template::Tem(key);
    float duration = 0;
    if (line) {
        voiceKey = line->soundKey;
        duration = line->duration;
        // With IS_CHINA_AUDIT set the voice is not played, but the text and its duration are used
        // all the same.
        if (!IS_CHINA_AUDIT && !voiceKey.empty())
            Common::sound.play(voiceKey, 0, kSpeakDelay, false, nullptr, 1.0f);
        label->setString(line->text);
    } else {
        TALK_LOG("TalkDialogLayer: no talk line %s", key);
    }

    // The mouth moves k times over the line; without the animation the line's own length counts.
    skel::Animation* speak = mother ? mother->getAnimation(kSpeakAnimation) : nullptr;
    if (mother && !speak) TALK_LOG("TalkDialogLayer: the mother has no %s", kSpeakAnimation);
    // An animation of no length cannot be repeated to fill the line, so it is handled like a
    // missing one.
    if (speak && speak->duration > 0) {
        const float d = speak->duration;
        // With no talk line the duration is 0 and so is this count; the mouth still moves once and
        // the talk lasts kTailTime.
        speakCount = speakTimes(duration, d);
        const int k = speakCount;
        mother->stopAllActions();
        mother->runAction(
            eng::Sequence::create(eng::DelayTime::create(kSpeakDelay), eng::CallFunc::create([this, k, d] {
                                      if (k < 2) {
                                          mother->playAnimation(kSpeakAnimation, false, 0);
                                      } else {
                                          mother->playAnimation(kSpeakAnimation, true, 0);
                                          // The looping run is followed by a last single one,
                                          // queued (k - 1) * d seconds after the loop began. For k
                                          // = 3 and d = 1.2 the loop plays until 2.4 and the last
                                          // run ends at 3.6, so the mouth stops at the end of a
                                          // full movement.
                                          mother->addAnimation(kSpeakAnimation, false, 0, (k - 1) * d);
                                      }
                                  }),
                                  nullptr));
        // Uses the rounded mouth time instead of the line's duration: 3 times 1.2 plus 1.5 gives
        // 5.1 seconds.
        talkTime = k * d + kTailTime;
    } else {
        speakCount = 0;
        talkTime = duration + kTailTime;
    }
    eng::Action* timer = eng::Sequence::create(eng::DelayTime::create(talkTime),
                                               eng::CallFunc::create([this] { finishTalk(); }), nullptr);
    timer->setTag(kTimerTag);
    runAction(timer);
}

void TalkDialogLayer::addFuzzyEffect() {
    // The picture is taken once; a second call keeps the first backdrop.
    if (backdrop || !sceneJson) return;
    eng::Director* director = eng::Director::getInstance();
    const eng::Size win = director->getWinSize();
    const eng::Vec2 centre(win.width / 2, win.height / 2);
    eng::Renderer* renderer = director->getRenderer();

    // The first texture takes the sharp picture and the second takes the first one drawn through
    // the blur. The blur is thus worked out once, and afterwards only a finished sprite is drawn.
    eng::RenderTexture* first = newBackdropTexture(centre);
    eng::RenderTexture* second = first ? newBackdropTexture(centre) : nullptr;
    // The dialog goes on without a backdrop; the fade and the end of the talk do not depend on it.
    if (!second) {
        TALK_LOG("TalkDialogLayer: no render texture for the backdrop");
        return;
    }
    first->clear(0, 0, 0, 0);

    // One snapshot of the layout, drawn at the window centre.
    sceneJson->saveCurrentPosition();
    first->beginWithClear(0, 0, 0, 0);
    sceneJson->setPosition(centre);
    static_cast<eng::Node*>(sceneJson)->visit();
    first->end();
    // Carries out the queued drawing now, while the layout still stands at the centre and before
    // the first texture serves as a source.
    renderer->render();
    sceneJson->restoreSavedPosition(0);

    // Without the shader the backdrop is a sharp copy of the layout.
    if (eng::Program* blur = QDSpriteShaderBlurQuick::getShader()) {
        eng::ProgramState* state = eng::ProgramState::create(blur);
        // Passes the size of one pixel in texture units, 1/1363 by 1/768, not the size in pixels.
        state->setUniformVec2("resolution", eng::Vec2(1.0f / kBackdropWidth, 1.0f / kBackdropHeight));
        first->getSprite()->setGLProgramState(state);
    }

    // Only the second texture joins the dialog; the first is needed no longer than this method.
    addChild(second, 10);
    second->beginWithClear(0, 0, 0, 0);
    first->visit();
    second->end();
    renderer->render();

    // The sprite inside the render texture is kept, because the fade has to change its opacity;
    // the blend function makes that opacity count.
    backdrop = second->getSprite();
    backdrop->setBlendFunc(eng::BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
}

void TalkDialogLayer::finishTalk() {
    if (finished) return;
    finished = true;
    Common::sound.stop(voiceKey);
    // After a skip the timer would still be waiting; the finished flag alone would make it
    // harmless, but this ends it.
    stopActionByTag(kTimerTag);
    // Switched off for the length of the fade, while the button is still on the screen.
    if (skipButton) skipButton->setEnabled(false, true);
    fadeAway(backdrop);
    fadeAway(label);
    fadeAway(panel);
    fadeAway(skipButton);
    fadeAway(mother);
    // Timed on the dialog itself, so the end comes with or without a backdrop.
    runAction(eng::Sequence::create(eng::DelayTime::create(kFadeTime), eng::CallFunc::create([this] {
                                        // The callback may take the dialog off the stage itself
                                        // and drop its last reference; this one keeps it alive
                                        // until the closing release.
                                        retain();
                                        // Moved into a local so that the member is empty before
                                        // the callback runs and its captures are freed when this
                                        // function ends. A moved-from std::function has no defined
                                        // content, hence the explicit null.
                                        DoneCallback fn = std::move(done);
                                        done = nullptr;
                                        if (fn) fn();
                                        removeFromParentAndCleanup(true);
                                        release();
                                    }),
                                    nullptr));
}

// Also reached when the dialog is taken away in the middle of the talk, for example by a scene
// change. The voice stops then too, but done is not called from here.
void TalkDialogLayer::onExit() {
    QDLayer::onExit();
    Common::sound.stop(voiceKey);
}

TalkDialogLayer::~TalkDialogLayer() {
    eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
    QDSkeletonDataCache::getInstance()->removeUnusedSkeletonData();
}
