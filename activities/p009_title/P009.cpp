// P009: the title scene.
#include "activities/p009_title/P009.h"

#include <cmath>

#include "activities/base/PBaseSeams.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Particles.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDActions.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKToolbar.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/scene/PLoader.h"
#include "shell/config/CommonTemplate.h"
#include "skeleton/Animation.h"

namespace {
// Both the preload and init() read this path, so the layout warmed ahead of time is the one the
// scene then opens.
constexpr const char* kLayout = "game/json/p009_welcome.json";
constexpr const char* kParentsPage = "https://www.example.com/cradle/parents";

// Constructed during static initialisation, it ties the scene id to the functions that build the
// scene and preload its layout.
PLoader s_loader(P009Welcome, &P009::createSceneNode, &P009::asyncLoadSceneResource);
}  // namespace

// P009's constructor is protected; the createPBaseSceneNode<P009> template reaches it through the
// friend declaration in the header.
eng::Node* P009::createSceneNode(void* userData) {
    return createPBaseSceneNode<P009>(userData);
}

void P009::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
}

// The layout must be opened before initPlayAndLogo() and initDayLightThing(), which look their
// nodes up in sceneJson and do nothing when it is null. A failed base init stops everything here.
// The rest is driven by time and touch: onEnterTransitionDidFinish() brings in the logo and Play,
// onPlayClick() starts the change to day, and thingFadeInAfter() leaves for P000Main.
bool P009::init() {
    if (!PBase::init()) return false;
    nightLightFrame = 5;
    initSceneJson(kLayout);
    initPlayAndLogo();
    initToolbar();
    initDayLightThing();
    return true;
}

// Prepares the hidden start state that playAndLogoAni() later undoes: Play disabled and 500 units
// below its place, the logo invisible.
void P009::initPlayAndLogo() {
    if (!sceneJson) return;
    if (QDSprite* play = sceneJson->getSubSprite("play")) {
        // Saved before the move below, because both the rise and the later sinking are computed
        // from the saved position. Saving after setPosition would make the lowered spot the
        // target.
        play->saveCurrentProperties();
        play->setOnClick([this](eng::Node*, QDTouchEvent*) { onPlayClick(); });
        play->setEnabled(false, true);
        play->setPosition(play->getSavedPosition() - eng::Vec2(0, 500));
    }
    if (QDSkeletonAnimation* logo = sceneJson->getSubSkeleton("logo")) {
        logo->saveCurrentProperties();
        logo->setVisible(false);
    }
    showNightLightAni();
    setVisibleWithNode(sceneJson->getSubSprite("nightMask"), true);
    playBgSound(BgSoundNight);
}

// Cycles the lamp through frames 5, 6 and 7, one step each half second. init() sets the counter to
// 5, so the first change loads 06.png, then 07.png, and then 7 + 1 = 8 exceeds 7 and wraps to
// 05.png.
void P009::showNightLightAni() {
    QDSprite* light = sceneJson ? sceneJson->getSubSprite("nightLight") : nullptr;
    if (!light) return;
    light->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::DelayTime::create(0.5f), eng::CallFunc::create([this, light] {
                                  nightLightFrame = nightLightFrame + 1 > 7 ? 5 : nightLightFrame + 1;
                                  char file[64];
                                  snprintf(file, sizeof file, "game/p009_welcome/%02i.png", nightLightFrame);
                                  light->loadSpriteTexture(file, false, true);
                              }),
                              nullptr)));
}

// Builds the corner buttons, leaving some out by store: China_Telecom gets neither parents nor
// info, Huawei_InTouch gets parents but no info. Clicks arrive in onToolbarClick(), which tells
// the buttons apart by tag.
void P009::initToolbar() {
    toolbar = YKToolbar::create([this](eng::Node* n, QDTouchEvent* e) { onToolbarClick(n, e); });
    const std::string store = QDUtils::getPlatformStoreName();
    if (store != "China_Telecom") {
        if (QDButton* b = toolbar->addButton("button/forParents.png", visibleOrigin.x + 20,
                                             visibleRect.getMaxY() - 20, TAG_PARENTS, 1))
            b->setAnchorPoint(eng::Vec2(0, 1));
    }
    if (store != "Huawei_InTouch" && store != "China_Telecom") {
        if (QDButton* b = toolbar->addButton("button/uiButton014.png", visibleOrigin.x + 20,
                                             visibleOrigin.y + 20, TAG_INFO, 1)) {
            b->setAnchorPoint(eng::Vec2(0, 0));
            // The touch area is twice as wide as the picture but no taller: a 60 by 50 button
            // answers over 120 by 50.
            eng::Size s = b->getContentSize();
            b->setCustomizeTouchRect(eng::Rect(0, 0, s.width * 2, s.height), true);
        }
    }
    // This is the button's bottom right corner, since its anchor is set to (1, 0) below; the small
    // screen insets it further from the right edge, 160 against 115.
    eng::Vec2 music = QDUtils::isSmallScreen() ? eng::Vec2(visibleRect.getMaxX() - 160, visibleOrigin.y + 20)
                                               : eng::Vec2(visibleRect.getMaxX() - 115, visibleOrigin.y + 25);
    // Created with a placeholder picture; setMusicButtonFile() supplies the two real ones
    // afterwards.
    if (QDButton* b = toolbar->addButton("base/none.png", music.x, music.y, YKToolbar::TAG_MUSIC, 1))
        b->setAnchorPoint(eng::Vec2(1, 0));
    toolbar->setMusicButtonFile("button/uiButton015.png", "button/uiButton016.png");
    addChild(toolbar, 10);
    // In audit mode the buttons are hidden rather than left out. Depending on the store, either
    // tag may have no button at this point.
    if (IS_CHINA_AUDIT) {
        setVisibleWithNode(toolbar->getButtonByTag(TAG_PARENTS), false);
        setVisibleWithNode(toolbar->getButtonByTag(TAG_INFO), false);
        Common::showChinaAuditLabel(this, eng::Vec2(0, 0));
    }
}

// Sets the day layers to their start values: notes stopped and backgrounds fully transparent, so
// that the FadeIn and resetSystem() in showDay() have something to bring back. The clouds already
// move during the night.
void P009::initDayLightThing() {
    if (!sceneJson) return;
    if (eng::Particles* music = sceneJson->getSubParticle("particle_music")) music->stopSystem();
    for (const char* name : {"dayBg", "daySky"})
        if (QDSprite* s = sceneJson->getSubSprite(name)) s->setOpacity(0);
    for (int i = 1; i <= 2; ++i) {
        char name[32];
        snprintf(name, sizeof name, "dayCloud%03i", i);
        playCloudMove(sceneJson->getSubSprite(name));
    }
}

// The day branch must stop the same two keys the night branch starts, or the night sounds would go
// on under the day ones. The background music plays only if the sound table has a row for it, as
// its volume comes from that row.
void P009::playBgSound(BgSoundState state) {
    if (state == BgSoundNight) {
        Common::sound.play("P000:0007", 0, 0, true, nullptr, 1);
        Common::sound.play("P008:8003", 0, 0, true, nullptr, 1);
    } else if (state == BgSoundDay) {
        Common::sound.stop("P000:0007");
        Common::sound.stop("P008:8003");
        Common::sound.play("P000:0004", 0, 0, true, nullptr, 1);
        if (SoundTemplate* row = ConfigDataTemplate<SoundTemplate>::Tem("BGM:bg004")) {
            std::string path = Common::sound.getSoundFilePath("BGM:bg004", nullptr);
            QDUtils::playBackgroundMusic(path.c_str(), row->volume);
        }
    }
}

// The intro waits for the transition to end plus one second. With the delay and rise in
// playAndLogoAni(), Play becomes clickable about 1 + 2.5 + 1 = 4.5 seconds after the transition.
void P009::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    showMoreGameButton();
    runAction(eng::Sequence::create(eng::DelayTime::create(1),
                                    eng::CallFunc::create([this] { playAndLogoAni(); }), nullptr));
}

void P009::onExit() {
    PBase::onExit();
}

// Passes -1 for both coordinates except on iPhoneX, where the 74 by 74 button is placed 20 units
// inside the visible area. There y is subtracted from the window height, so it counts from the
// opposite edge to node coordinates.
void P009::showMoreGameButton() {
    int x = -1, y = -1;
    if (QDUtils::getDeviceType() == "iPhoneX") {
        x = int(visibleRect.getMaxX() - 20 - 74);
        y = int(winSize.height - visibleRect.getMinY() - 20 - 74);
    }
    QDUtils::showMoreGameButton(x, y, 74, 74, commonTableValue("Google:THIS_APP_ID").c_str(),
                                MAKER_STORE_SEARCH, QDAlignment(0), 49);
}

void P009::playAndLogoAni() {
    if (!sceneJson) return;
    if (QDSprite* play = sceneJson->getSubSprite("play")) {
        play->runAction(eng::Sequence::create(
            eng::DelayTime::create(2.5f),
            eng::EaseBackOut::create(eng::MoveTo::create(1, play->getSavedPosition())),
            eng::CallFunc::create([play] {
                // Must come before the pulse is started, as it would otherwise remove that action
                // too.
                play->stopAllActions();
                play->runAction(eng::RepeatForever::create(eng::Sequence::create(
                    eng::ScaleTo::create(2, 1.1f), eng::ScaleTo::create(2, 1.0f), nullptr)));
                play->setEnabled(true, true);
            }),
            nullptr));
    }
    if (!IS_CHINA_AUDIT) Common::sound.play("Common:Title");
    if (QDSkeletonAnimation* logo = sceneJson->getSubSkeleton("logo")) {
        logo->setVisible(true);
        logo->playAnimation("aniOpen", false, 0);
        // Queued behind the opening animation, so the looping idle takes over once that one has
        // played through.
        logo->addAnimation("aniIdle", true, 0, 0);
    }
}

// Disables Play first and finally the scene itself, so a second tap cannot start the day sequence
// again while the first is running.
void P009::onPlayClick() {
    QDSprite* play = sceneJson ? sceneJson->getSubSprite("play") : nullptr;
    Common::sound.play("Common:play");
    if (play) play->setEnabled(false, true);
    if (QDUtils::getPlatformStoreName() != "GOOGLE_PLAY") Common::showChartBoostOnPlayButton(true);
    showDayLightThingAniWithPlay();
    QDUtils::hideMoreGameButton();
    QDBase::setEnabled(false, true);
}

// Clears the night furniture in one second: Play sinks, the logo and lamp rise, the toolbar fades.
// The day starts from the end of Play's move; without a Play node it starts at once, so the scene
// still moves on.
void P009::showDayLightThingAniWithPlay() {
    if (!sceneJson) return;
    if (QDSprite* play = sceneJson->getSubSprite("play")) {
        play->runAction(eng::Sequence::create(
            eng::EaseSineOut::create(eng::MoveTo::create(1, play->getSavedPosition() - eng::Vec2(0, 500))),
            eng::CallFunc::create([this] { showDay(); }), nullptr));
    } else {
        showDay();
    }
    for (const char* name : {"logo", "nightLight"})
        if (eng::Node* n = sceneJson->getSubNode(name))
            n->runAction(eng::EaseSineOut::create(eng::MoveBy::create(1, eng::Vec2(0, 500))));
    if (toolbar) toolbar->runActionFadeOut(1);
}

// The fades and the delay share the length of 2 seconds, so thingFadeInAfter() begins when the day
// picture is fully in. The mask is hidden after its fade.
void P009::showDay() {
    playBgSound(BgSoundDay);
    for (const char* name : {"dayBg", "daySky"})
        if (QDSprite* s = sceneJson->getSubSprite(name)) s->runAction(eng::FadeIn::create(2));
    if (QDSprite* mask = sceneJson->getSubSprite("nightMask"))
        mask->runAction(eng::Sequence::create(eng::FadeOut::create(2), eng::Hide::create(), nullptr));
    if (eng::Particles* music = sceneJson->getSubParticle("particle_music")) music->resetSystem();
    runAction(eng::Sequence::create(eng::DelayTime::create(2),
                                    eng::CallFunc::create([this] { thingFadeInAfter(); }), nullptr));
}

// Toy and shadow both run four half-second legs, a 2 second cycle, so they stay in step. Legs away
// from rest ease out and legs back ease in, which slows the motion at the ends of the swing, as a
// pendulum does.
void P009::playToyAni() {
    if (!sceneJson) return;
    auto leg = [](eng::ActionInterval* a, bool out) -> eng::FiniteTimeAction* {
        return out ? static_cast<eng::FiniteTimeAction*>(eng::EaseSineOut::create(a))
                   : eng::EaseSineIn::create(a);
    };
    if (QDSprite* toy = sceneJson->getSubSprite("toy")) {
        toy->runAction(eng::RepeatForever::create(eng::Sequence::create(
            leg(eng::RotateTo::create(0.5f, 20), true), leg(eng::RotateTo::create(0.5f, 0), false),
            leg(eng::RotateTo::create(0.5f, -20), true), leg(eng::RotateTo::create(0.5f, 0), false),
            nullptr)));
    }
    if (QDSprite* shadow = sceneJson->getSubSprite("toyShadow")) {
        shadow->saveCurrentProperties();
        eng::Vec2 p = shadow->getSavedPosition();
        shadow->runAction(eng::RepeatForever::create(
            eng::Sequence::create(leg(eng::MoveTo::create(0.5f, p + eng::Vec2(10, 0)), true),
                                  leg(eng::MoveTo::create(0.5f, p), false),
                                  leg(eng::MoveTo::create(0.5f, p - eng::Vec2(10, 0)), true),
                                  leg(eng::MoveTo::create(0.5f, p), false), nullptr)));
    }
}

// The closing sequence waits for the baby's first animation, lowers the quilt for a second, holds
// another second and changes scene. With a 3 second animation the change comes after 3 + 1 + 1 = 5
// seconds.
void P009::thingFadeInAfter() {
    playToyAni();
    QDSprite* quilt = sceneJson ? sceneJson->getSubSprite("quilt") : nullptr;
    QDSkeletonAnimation* baby = sceneJson ? sceneJson->getSubSkeleton("babySk") : nullptr;
    float sleep = 0;
    if (baby)
        if (skel::Animation* a = baby->getAnimation("aniBabysleep02")) sleep = a->duration;
    // Missing nodes must not strand the player: without a quilt the scene runs the sequence with a
    // plain delay in place of the move, and without the baby the first wait is 0.
    eng::Node* runner = quilt ? static_cast<eng::Node*>(quilt) : this;
    runner->runAction(eng::Sequence::create(
        eng::CallFunc::create([baby] {
            if (!baby) return;
            baby->playAnimation("aniBabysleep02", false, 0);
            baby->addAnimation("aniBabyhand01", false, 0, 0);
        }),
        eng::DelayTime::create(sleep), eng::CallFunc::create([] { Common::sound.play("Common:usually"); }),
        quilt ? static_cast<eng::FiniteTimeAction*>(eng::MoveBy::create(1, eng::Vec2(0, -70)))
              : eng::DelayTime::create(1),
        eng::DelayTime::create(1),
        eng::CallFunc::create([] { pbase_seam::gotoScene(P000Main, nullptr, false); }), nullptr));
}

// Other tags, such as the music button's, fall through without any action here.
void P009::onToolbarClick(eng::Node* button, QDTouchEvent*) {
    if (!button) return;
    if (button->getTag() == TAG_INFO) {
        showInfoDialog();
    } else if (button->getTag() == TAG_PARENTS) {
        Common::sound.play("Common:button");
        QDUtils::showForParentDialog(commonTableValue("Google:THIS_APP_ID").c_str(), kParentsPage);
    }
}

void P009::playSoundWithRandomTime(const char* key, float min, float max) {
    // Copied into a string because the callback runs after this call has returned, when the
    // caller's buffer may be gone; a null key becomes an empty one.
    std::string k = key ? key : "";
    runAction(eng::Sequence::create(
        QDActionDelayTimeRandom::create(min, max),
        eng::CallFunc::create([k] { Common::sound.play(k, 0, 0, true, nullptr, 1); }), nullptr));
}
