// P003: registration and set-up, the drive-in after the talk, the stroller dressed from the drawer and
// saved, the passage from the room to the carry scene, the rolling wheels, the room's ambient animations,
// the stand-by voice line and the photo hooks.
#include "activities/p003_prepare/P003.h"

#include <algorithm>
#include <random>

#include "activities/p003_prepare/P003Helpers.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Random.h"
#include "engine/render/TextureCache.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDActions.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/config/SoundTemplate.h"
#include "shell/drawer/MenuLayer.h"
#include "shell/helpers/XJUtils.h"
#include "shell/outfit/BabyLayer.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"
#include "skeleton/Animation.h"

using eng::Vec2;
using namespace p003;

namespace {
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";
constexpr const char* kRolling = "P003:3001";
constexpr const char* kStandbyLine = "P003:3009";
constexpr const char* kBirdPaths = "game/p003_prepare/carbg/xiaoniao.plist";
const char* const kWheels[4] = {"carwheel01", "carwheel02", "carwheel03", "carwheel04"};

// A static object, constructed before any scene exists; it hands the shell the two functions that
// preload and build this activity.
PLoader s_loader(P003Prepare, &P003::createSceneNode, &P003::asyncLoadSceneResource);

// Not used by the scene; the sound table's own row test.
[[maybe_unused]] bool isSoundKeyInTable(const char* key) {
    return hasSoundTemplate(key);
}
}  // namespace

// The three tables run in parallel: the index is the drawer category, which drawer items carry as
// their tag. Keep their order alike. Wheels, index 3, are a special case in dressItemChange()
// because one choice changes four sprites.
const char* const P003::cCategories[4] = {"gobo", "handlebar", "pram", "wheel"};
const char* const P003::cPartSprites[4] = {"cartop", "carrail", "carbody", "carwheel"};
const char* const P003::cDropLayers[4] = {"toptouchlayer", "railtouchlayer", "bodytouchlayer", "wheeltouchlayer"};
int P003::s_dressPraiseCount = 0;

eng::Node* P003::createSceneNode(void* userData) {
    return createPBaseSceneNode<P003>(userData);
}

// Passes null for the trailing arguments, so nothing here waits for the preload; init() asks for
// the layout itself.
void P003::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

P003::~P003() = default;

// Returns null before the layout is loaded, so callers test the result and leave out the part
// concerned.
QDSprite* P003::sprite(const char* name) const {
    return sceneJson ? sceneJson->getSubSprite(name) : nullptr;
}

QDLayer* P003::layer(const char* name) const {
    return sceneJson ? sceneJson->getSubLayer(name) : nullptr;
}

QDSkeletonAnimation* P003::skeleton(const char* name) const {
    return sceneJson ? sceneJson->getSubSkeleton(name) : nullptr;
}

// Linear search over goods, matching on the user string; the first match wins, and an unknown name
// gives null.
QDSprite* P003::good(const char* name) const {
    for (QDSprite* g : goods)
        if (g->getUserString() == name) return g;
    return nullptr;
}

// Falls back to 0 when the skeleton or the animation is missing.
float P003::duration(QDSkeletonAnimation* s, const char* animation) const {
    if (!s) return 0;
    skel::Animation* a = s->getAnimation(animation);
    return a ? a->duration : 0;
}

// Shuffles a copy and leaves the argument untouched. After step i the first i + 1 entries are in
// random order; an entry may swap with itself. Lists of none or one skip the loop.
std::vector<std::string> P003::shuffleWithStringVector(const std::vector<std::string>& list) {
    std::vector<std::string> out = list;
    std::mt19937 gen(uint32_t(eng::seedSource()));
    for (size_t i = 1; i < out.size(); ++i) {
        // Uniform in 0..i: draws above the largest multiple of the range are thrown away.
        const uint64_t range = uint64_t(i) + 1;
        // For range 3, 2^32 leaves remainder 1, so the limit is 4294967295 and just that one draw
        // is repeated. For range 2 the remainder is 0 and the limit is 2^32 itself, which needs
        // the 64-bit type. Without the limit, low remainders would come up slightly more often.
        const uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % range);
        uint64_t r;
        do r = gen();
        while (r >= limit);
        std::swap(out[i], out[size_t(r % range)]);
    }
    return out;
}

// The layout comes first because the later steps look their nodes up in sceneJson; without it the
// scene fails to initialise.
bool P003::init() {
    if (!PBase::init()) return false;
    initSceneJson(kLayout);
    if (!sceneJson) return false;
    initBackGround();
    initMenuLayer();
    initGoods();
    addTouchEventListener();
    return true;
}

// Loads first and purges afterwards, once the sprite has let go of its old texture. The purge
// covers the whole texture cache, not just the picture replaced. A null sprite or file is ignored.
void P003::replaceSpritePic(QDSprite* sprite, const char* file) {
    if (!sprite || !file) return;
    sprite->loadSpriteTexture(file, false, true);
    eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
}

// The list is flat: part name, file, part name, file. The i + 1 test drops an unpaired last
// string, so five strings give two pairs. An empty list leaves the layout's pictures in place.
void P003::applyCarData(const std::vector<std::string>& pairs) {
    QDLayer* car = layer("car");
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const std::string& name = pairs[i];
        const std::string& file = pairs[i + 1];
        QDSprite* part = sprite(name.c_str());
        // Only the stroller's own parts, and only pictures that are there.
        if (!part || !car || part->getParent() != car) {
            QD_LOG("P003: saved car part %s unknown, skipped", name.c_str());
            continue;
        }
        if (file.empty() || !eng::FileUtils::getInstance()->isFileExist(file)) {
            QD_LOG("P003: saved car picture \"%s\" of %s missing, kept the layout's", file.c_str(), name.c_str());
            continue;
        }
        replaceSpritePic(part, file.c_str());
    }
}

void P003::initBackGround() {
    // Must come before the next button is made, which takes over the camera button's position.
    showCameraButton();
    strollerNext = QDButton::create("button/next.png");
    if (strollerNext) {
        if (cameraButton) strollerNext->setPosition(cameraButton->getPosition());
        // This saved spot is the camera button's original place; the camera slides back to it when
        // the room is left.
        strollerNext->saveCurrentPosition();
        // User tag 0 means not on offer, 1 means offered. onSnapshotClosed() reads it to decide
        // whether to show the button again.
        strollerNext->setUserTag(0);
        strollerNext->noClickMoveEffect();
        strollerNext->setVisible(false);
        uiLayer->addChild(strollerNext);
        strollerNext->setClickAniType(QDButton::ClickAniTypePress);
        const eng::Size s = strollerNext->getContentSize();
        XJUtils::playParticle("particles/reward02.plist", strollerNext, Vec2(s.width / 2, s.height / 2), 100);
        strollerNext->setOnClick([this](eng::Node*, QDTouchEvent*) {
            // Disabled on the first tap so that the sounds and the passage cannot be started
            // twice.
            strollerNext->setEnabled(false, true);
            Common::sound.play("Common:button");
            Common::sound.play("Common:cheer");
            firstSceneNextButtonOnClickEvent();
        });
    }

    carLayer = layer("carlayer");
    if (carLayer) {
        // Saves the layout's position before the stroller is moved to the left for its entrance;
        // beginSenceAni() drives it back to the saved place.
        carLayer->saveCurrentProperties();
        carLayer->setPositionX(visibleOrigin.x - 330);
    } else {
        QD_LOG("P003: the layout has no carlayer");
    }
    // Reads the same activity and key that firstSceneNextButtonOnClickEvent() saves under, so an
    // earlier choice of parts comes back.
    applyCarData(readSceneData(P003Prepare, "car"));

    if (QDSkeletonAnimation* baby = skeleton("baby_skeleton")) {
        // Stays hidden while the stroller is being dressed; changeCarryLayerAni() shows the baby
        // for the second drive.
        baby->setVisible(false);
        BabyLayer::create(baby, true);
        addBabyRandomIdle(baby);
    }

    goodListButton = sprite("goodlistbtn");
    if (goodListButton) {
        const eng::Size s = goodListButton->getContentSize();
        // Lifts the button above the ad banner, or by nothing once ads are removed. With the
        // origin at 0, a banner of 50 and a button of 100 by 80, the centre lands at (70, 110).
        const float banner = QDUtils::isAdsRemoved() ? 0 : Common::getAdsSize().height;
        const Vec2 inLayout(visibleOrigin.x + s.width / 2 + 20, visibleOrigin.y + banner + s.height / 2 + 20);
        // The spot is worked out in the layout's coordinates and set through world space, so the
        // button's own parent does not matter.
        goodListButton->setPositionWorld(sceneJson->convertToWorldSpace(inLayout));
        // Saved before the scale drops to 0, otherwise the layout's scale would be lost.
        goodListButton->saveCurrentProperties();
        goodListButton->setScale(0);
        goodListButton->setClickAble(true);
        goodListButton->setOnClick([this](eng::Node*, QDTouchEvent*) { showGoodList(); });
        goodListButton->setEnabled(false, true);
    }

    flyBirdAni();
    thingsOnClickWithAni();
    windowLightAni();
    // changeCarryLayerAni() shrinks the bag to 0 and later pops it back to the scale saved here.
    if (QDBase* bag = base(sprite("backage"))) bag->saveCurrentProperties();
}

void P003::initMenuLayer() {
    drawer = MenuLayer::createWithDelegate(this, [this](eng::Node* n, QDTouchEvent* e) { onDrawerItem(n, e); });
    if (drawer) addChild(drawer, 20);
}

std::vector<std::string> P003::getSpriteFilesInLevel1List() {
    std::vector<std::string> out;
    for (const char* c : cCategories) out.push_back(std::string("game/p003_prepare/ui/") + c + ".png");
    return out;
}

// Tries numbers 1 to 6, so category 0 starts with "ui/gobo/gobo01.png". Pictures that yield no
// sprite are left out, and a category outside 0 to 3 gives an empty list.
std::vector<QDSprite*> P003::getSpritesInLevel2List(int category) {
    std::vector<QDSprite*> out;
    if (category < 0 || category > 3) return out;
    for (int i = 1; i <= 6; ++i) {
        char file[96];
        snprintf(file, sizeof file, "game/p003_prepare/ui/%s/%s%02i.png", cCategories[category],
                 cCategories[category], i);
        if (QDSprite* s = QDSprite::create(file, true)) out.push_back(s);
    }
    return out;
}

// ---- entry and drive-in ----

void P003::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    // When no talk is shown the callback would not come from it, so onTalkDone() is called
    // directly and the drive-in starts either way.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P003Prepare, [this] { onTalkDone(); })) onTalkDone();
}

void P003::onTalkDone() {
    beginSenceAni(0.5f);
    showGameAds();
    if (cameraButton) cameraButton->setVisible(true);
}

// The update starts at once, so the wheels turn and the rolling sound plays during the delay as
// well, before the stroller moves.
void P003::beginSenceAni(float delay) {
    scheduleUpdate();
    if (!carLayer) return;
    carLayer->runAction(eng::Sequence::create(eng::DelayTime::create(delay),
                                              eng::MoveTo::create(1.5f, carLayer->getSavedPosition()),
                                              eng::CallFunc::create([this] {
                                                  // Stopping the sound alone would not do: a running
                                                  // update() would start it again on the next frame.
                                                  unscheduleUpdate();
                                                  Common::sound.stop(kRolling);
                                                  if (drawer) drawer->showLevel1List(true);
                                              }),
                                              nullptr));
}

// Keeps the sound going by restarting it whenever it has ended. The wheels turn by a fixed step
// per call, whatever time has passed.
void P003::update(float) {
    if (!Common::sound.isPlaying(kRolling)) Common::sound.play(kRolling);
    for (const char* w : kWheels)
        if (QDSprite* s = sprite(w)) s->setRotation(s->getRotation() + WHEEL_STEP);
}

// ---- dressing ----

bool P003::isDealAsClickWhenList2ItemDragout(QDSprite* item, float* x, float* y) {
    // Returns true, deal with it as a click, when the item, its drop area or its dragged copy is
    // missing; x and y are then left unwritten. Otherwise the answer is whether the copy lies
    // inside the drop area.
    if (!item) return true;
    const int category = item->getTag();
    QDLayer* drop = category >= 0 && category < 4 ? layer(cDropLayers[category]) : nullptr;
    eng::Node* copy = dynamic_cast<eng::Node*>(item->getUserRef());
    if (!drop || !copy) return true;
    const eng::Size s = drop->getContentSize();
    const Vec2 centre = drop->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    // The centre of the drop area is written even when the copy turns out to lie outside it.
    if (x) *x = centre.x;
    if (y) *y = centre.y;
    return insideOf(copy, drop);
}

void P003::onDrawerItem(eng::Node* node, QDTouchEvent*) {
    // A choice landing after the next tap would change the stroller already saved.
    if (roomLeft) return;
    QDSprite* item = dynamic_cast<QDSprite*>(node);
    if (!item) return;
    dressItemChange(item);
    const int category = item->getTag();
    if (QDLayer* drop = category >= 0 && category < 4 ? layer(cDropLayers[category]) : nullptr) {
        const eng::Size s = drop->getContentSize();
        const Vec2 world = drop->convertToWorldSpace(Vec2()) + Vec2(s.width / 2, s.height / 2);
        XJUtils::playParticle("particles/yingerche.plist", sceneJson, sceneJson->convertToNodeSpace(world), 1000);
    }
    // The count goes up only when canClick() agrees, and it does so even where the audit build
    // mutes the voice. It is static, so it carries on over visits: 1 plays "Common:praise", 2
    // plays "P003:3006", 3 the first again.
    if (QDUtils::canClick("dress_happy", 3000)) {
        ++s_dressPraiseCount;
        if (!IS_CHINA_AUDIT) Common::sound.play(s_dressPraiseCount % 2 == 1 ? "Common:praise" : "P003:3006");
    }
}

// Changes the part's picture and then offers the next button. Choices made after the room is left
// are dropped here too, which protects callers other than onDrawerItem().
void P003::dressItemChange(QDSprite* item) {
    if (!item || roomLeft) return;
    Common::sound.play("Common:new");
    const int category = item->getTag();
    if (category < 0 || category > 3) return;
    // The user tag is a zero-based float, and the 0.1 keeps truncation from losing one: 1.9999
    // becomes 2.0999, then 2, so n is 3 and a pram choice loads "pram03.png".
    const int n = int(item->getUserTag() + 0.1f) + 1;
    const char* name = cCategories[category];
    char file[96];
    // A wheel choice needs two pictures. With n = 3, wheels 01 and 03 take "wheel03_01.png" and
    // wheels 02 and 04 take "wheel03.png".
    if (category == 3) {
        snprintf(file, sizeof file, "game/p003_prepare/car/%s%02i_01.png", name, n);
        replaceSpritePic(sprite("carwheel01"), file);
        replaceSpritePic(sprite("carwheel03"), file);
        snprintf(file, sizeof file, "game/p003_prepare/car/%s%02i.png", name, n);
        replaceSpritePic(sprite("carwheel02"), file);
        replaceSpritePic(sprite("carwheel04"), file);
    } else {
        snprintf(file, sizeof file, "game/p003_prepare/car/%s%02i.png", name, n);
        replaceSpritePic(sprite(cPartSprites[category]), file);
    }
    offerStrollerNext();
}

// Called on each valid choice, but a visible button means the offer has been made, so later
// choices change nothing here.
void P003::offerStrollerNext() {
    if (!strollerNext || strollerNext->isVisible() || roomLeft) return;
    if (cameraButton) {
        cameraButton->stopAllActions();
        // Makes room, as both buttons share one spot. With the next button's left edge at 900 and
        // a camera width of 80, x is 900 - 20 - 40 = 840, which leaves a gap of 20 for a centred
        // button.
        const float x = strollerNext->getBoundingBox().getMinX() - 20 - cameraButton->getContentScaleSize().width / 2;
        cameraButton->runAction(eng::MoveTo::create(0.3f, Vec2(x, cameraButton->getSavedPosition().y)));
    }
    // Set before the fade starts, so a photo taken in the middle of it still brings the button
    // back.
    strollerNext->setUserTag(1);
    strollerNext->setOpacity(0);
    strollerNext->runAction(eng::Sequence::create(
        eng::Show::create(), eng::CallFunc::create([] { Common::sound.play("Common:reward"); }),
        eng::FadeTo::create(0.3f, 255),
        eng::CallFunc::create([this] {
            // Started from a callback because an endless action cannot be a step of a sequence.
            // The moves of -10 and +10 cancel out, so the button does not drift.
            strollerNext->runAction(eng::RepeatForever::create(eng::Sequence::create(
                eng::MoveBy::create(2, Vec2(0, -10)), eng::MoveBy::create(2, Vec2(0, 10)), nullptr)));
        }),
        nullptr));
}

// ---- leaving the room ----

void P003::firstSceneNextButtonOnClickEvent() {
    if (roomLeft) return;
    // Set before anything else: from here on drawer choices are ignored, and the saved stroller
    // stays the one on screen.
    roomLeft = true;
    // Keeps onSnapshotClosed() from showing the button again after it has gone.
    if (strollerNext) strollerNext->setUserTag(0);
    if (cameraButton) cameraButton->setVisible(false);
    stopBirdFlyAni();
    saveSceneDate(sceneJson->getSubNode("car"), P003Prepare, "car", false);
    if (strollerNext) {
        strollerNext->stopAllActions();
        strollerNext->runAction(eng::Sequence::create(eng::FadeOut::create(0.3f), eng::Hide::create(), nullptr));
        if (cameraButton) {
            cameraButton->stopAllActions();
            // The camera button travels back while hidden, so it is in its old place when
            // changeCarryLayerAni() shows it again.
            cameraButton->runAction(eng::MoveTo::create(0.3f, strollerNext->getSavedPosition()));
        }
    }
    if (drawer) {
        drawer->setEnabled(false, true);
        drawer->runAction(eng::MoveTo::create(0.5f, Vec2(visibleOrigin.x + visibleSize.width, drawer->getPositionY())));
    }
    // Run on the scene: the drawer goes away in this step.
    runAction(eng::Sequence::create(eng::DelayTime::create(0.5f), eng::CallFunc::create([this] {
                                        changeCarryLayerAni();
                                        if (drawer) drawer->removeFromParentAndCleanup(true);
                                        // Cleared along with the removal, because the photo hooks
                                        // test this pointer before using the drawer.
                                        drawer = nullptr;
                                    }),
                                    nullptr));
}

// Runs two overlapping timelines. The room and the carry layer cross-fade over 4 s. Meanwhile the
// stroller drives out for 1.5 s, jumps to the left side and drives in for 1.5 s; at 3 s the wheels
// stop and the bag pops up, and at 3.5 s the controls come on.
void P003::changeCarryLayerAni() {
    scheduleUpdate();
    QDLayer* room = layer("dresslayer");
    QDLayer* carry = layer("carrylayer");
    if (room) {
        room->runActionFadeOut(4, 0, true, 3);
        room->runAction(eng::Sequence::create(
            eng::DelayTime::create(4), eng::CallFunc::create([this, room, carry] {
                if (eng::Node* menu = sceneJson->getSubNode("scroll_menu_layer")) menu->removeFromParentAndCleanup(true);
                QDSprite* bg = sprite("carrybg_2");
                // By 4 s the stroller has parked, so it can join the carry layer, at the depth of
                // "carrybg_2" when that sprite exists. The room is removed last, as this sequence
                // runs on it.
                if (carLayer && carry) XJUtils::reorderNodeToOtherParent(carLayer, carry, true, bg ? bg->getLocalZOrder() : 0);
                room->removeFromParentAndCleanup(true);
            }),
            nullptr));
    }
    if (QDSprite* bag = sprite("backage")) {
        bag->setVisible(false);
        bag->setScale(0);
    }
    if (carry) {
        carry->setOpacityAndChildren(0);
        // Blocks touches on the carry layer until the stroller has arrived; the last callback
        // below enables it again.
        carry->setEnabled(false, true);
        carry->setVisible(true);
        carry->runActionFadeIn(4, 0, true, 3);
    }
    if (!carLayer) return;
    // Measured before the stroller is scaled to 0.7, so the distances below use its full width.
    const float w = carLayer->getBoundingBox().size.width;
    const Vec2 saved = carLayer->getSavedPosition();
    // During the cross-fade the stroller hangs directly under sceneJson, a child of neither fading
    // layer.
    XJUtils::reorderNodeToOtherParent(carLayer, sceneJson, true, carLayer->getLocalZOrder());
    carLayer->stopAllActions();
    carLayer->runAction(eng::Sequence::create(
        eng::MoveTo::create(1.5f, Vec2(visibleSize.width + w + 300, saved.y)),
        eng::Place::create(Vec2(visibleOrigin.x - w, saved.y - 20)), eng::CallFunc::create([this] {
            // The baby appears and the stroller shrinks right after the jump to the left, between
            // the two drives, so the change is not seen on the way.
            if (QDSkeletonAnimation* baby = skeleton("baby_skeleton")) baby->setVisible(true);
            carLayer->setScale(0.7f);
            setBabyRandomIdle(true);
            if (!IS_CHINA_AUDIT) Common::sound.play("P003:3007");
        }),
        eng::MoveTo::create(1.5f, Vec2(saved.x + w / 2 + 150, saved.y - 20)), eng::CallFunc::create([this, carry] {
            unscheduleUpdate();
            Common::sound.stop(kRolling);
            if (QDSprite* bag = sprite("backage")) {
                bag->setVisible(true);
                bag->runAction(eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, bag->getSavedScaleX(), bag->getSavedScaleY())));
            }
            // Waits as long as the bag's pop takes, so the list opens once the bag is at full
            // size.
            runAction(eng::Sequence::create(eng::DelayTime::create(0.5f), eng::CallFunc::create([this, carry] {
                                                if (cameraButton) cameraButton->setVisible(true);
                                                showGoodList();
                                                if (carry) carry->setEnabled(true, false);
                                                if (goodLayer) goodLayer->setEnabled(true, true);
                                            }),
                                            nullptr));
        }),
        nullptr));
}

// ---- the room's ambient animations ----

void P003::windowLightAni() {
    QDLayer* rect = layer("winLightRect");
    QDSprite* star = sprite("lightStarPos");
    QDSprite* end = sprite("lightEndPos");
    if (rect) {
        const eng::Size s = rect->getContentSize();
        rect->setClipEnabled(false);
        rect->setClipArea(eng::Rect(0, 0, s.width, s.height));
    }
    if (!star || !end) return;
    // Must precede the sequence, since the saved position is read while the sequence is being
    // built.
    star->saveCurrentPosition();
    star->runAction(eng::RepeatForever::create(eng::Sequence::create(
        eng::MoveTo::create(1, end->getPosition()), eng::Place::create(star->getSavedPosition()),
        QDActionDelayTimeRandom::create(4, 6), nullptr)));
}

void P003::thingsOnClickWithAni() {
    for (const char* name : {"doll01", "doll02", "sofa", "photo"}) {
        QDSprite* thing = sprite(name);
        if (!thing) continue;
        thing->noClickMoveEffect();
        thing->saveCurrentPosition();
        thing->setClickAble(true);
        thing->setOnClick([thing](eng::Node*, QDTouchEvent*) {
            thing->stopAllActions();
            // Stays disabled for the 1 s wobble, four steps of 0.25 s, so a second tap cannot
            // interrupt it. The wobble ends at scale 1.0, not at a saved scale, so these sprites
            // need a layout scale of 1.
            thing->setEnabled(false, true);
            Common::sound.play("Common:click");
            thing->runAction(eng::Sequence::create(
                eng::EaseSineOut::create(eng::ScaleTo::create(0.25f, 1.1f)),
                eng::EaseSineOut::create(eng::ScaleTo::create(0.25f, 1.0f)),
                eng::EaseSineOut::create(eng::ScaleTo::create(0.25f, 1.05f)),
                eng::EaseSineIn::create(eng::ScaleTo::create(0.25f, 1.0f)),
                eng::CallFunc::create([thing] { thing->setEnabled(true, true); }), nullptr));
        });
    }
}

// Flies one path picked at random, waits 10 s and calls itself for the next. With fewer than three
// paths it logs and the bird stays put.
void P003::flyBirdAni() {
    QDSkeletonAnimation* bird = skeleton("birdSk");
    if (!bird) return;
    // Runs again on each round, so the bird must be back at its own place and scale by then. The
    // two steps appended to the path see to that; otherwise a mirrored scale would be saved as the
    // normal one.
    bird->saveCurrentProperties();
    std::vector<std::vector<eng::FiniteTimeAction*>> paths = QDUtils::readBezierActionPlist(kBirdPaths, 5, false);
    if (paths.size() < 3) {
        QD_LOG("P003: %s holds %d paths, the bird needs 3", kBirdPaths, int(paths.size()));
        return;
    }
    const int i = QDUtils::randomInt(3);
    // Path 0 is flown mirrored; the other two use the layout's direction.
    if (i == 0) bird->setScaleX(-bird->getSavedScaleX());
    std::vector<eng::FiniteTimeAction*> steps = paths[size_t(i)];
    steps.push_back(eng::Place::create(bird->getSavedPosition()));
    steps.push_back(eng::CallFunc::create([bird] { bird->setScaleX(bird->getSavedScaleX()); }));
    steps.push_back(eng::DelayTime::create(10));
    steps.push_back(eng::CallFunc::create([this] { flyBirdAni(); }));
    bird->runAction(eng::Sequence::create(steps));
}

void P003::stopBirdFlyAni() {
    QDSkeletonAnimation* bird = skeleton("birdSk");
    if (!bird) return;
    bird->stopAllAnimation();
    // Also ends the loop, because the call that starts the next round is itself a step of the
    // running sequence.
    bird->stopAllActions();
    bird->setPosition(bird->getSavedPosition());
}

// ---- the stand-by voice line ----

void P003::addTouchEventListener() {
    standbyLayer = QDLayer::create();
    if (!standbyLayer) return;
    standbyLayer->setContentSize(getContentSize());
    addChild(standbyLayer);
    standbyLayer->setEnabled(false, true);
    standbyLayer->setTouchPriority(-10);
    standbyLayer->setTouchSwallowsTouches(false);
    standbyLayer->setMoveAble(true);
    standbyLayer->setOnTouchAble([this](eng::Node*, QDTouchEvent*) {
        stopStandSound();
        return true;
    });
    // Refuses the move, so a drag leaves the layer where it is.
    standbyLayer->setOnWillMoveTo([](eng::Node*, QDTouchEvent*) { return false; });
    standbyLayer->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) { startStandSound(); });
}

void P003::stopStandSound() {
    unschedule(kStandbyKey);
}

// The first line comes after one full interval without a touch, then repeats at that interval. The
// key is what lets stopStandSound() find the timer.
void P003::startStandSound() {
    schedule([this](float dt) { playStandbySound(dt); }, STANDBY_INTERVAL, eng::REPEAT_FOREVER, STANDBY_INTERVAL,
             kStandbyKey);
}

void P003::playStandbySound(float) {
    if (!Common::sound.isPlaying(kStandbyLine) && !IS_CHINA_AUDIT) Common::sound.play(kStandbyLine);
}

// ---- photo hooks ----

void P003::onSnapshotBefore() {
    PBase::onSnapshotBefore();
    if (drawer) drawer->setVisible(false);
    if (strollerNext) strollerNext->setVisible(false);
    if (goodListButton && goodListButton->isVisible() && goodListButton->isEnabled()) goodListButton->setVisible(false);
}

void P003::onSnapshotClosed() {
    PBase::onSnapshotClosed();
    if (drawer) drawer->setVisible(true);
    // Shows the button only if it was on offer; before the first choice, and after the room is
    // left, the tag is 0 and it stays hidden.
    if (strollerNext && int(strollerNext->getUserTag() + 0.1f) == 1) strollerNext->setVisible(true);
    if (goodListButton && !goodListButton->isVisible() && goodListButton->isEnabled()) goodListButton->setVisible(true);
}
