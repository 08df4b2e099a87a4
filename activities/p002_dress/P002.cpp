// P002: the dress activity: set-up, the opening, the drawer's answers, the choice of a piece of clothing, the
// wall camera and its photos, the glass door and the swaying racks.
#include "activities/p002_dress/P002.h"

#include <algorithm>
#include <cstdio>

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/platform/Random.h"
#include "engine/render/Texture2D.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "shell/outfit/BabyLayer.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"

namespace {
constexpr const char* kLayout = "game/json/p002_dress.json";
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";
constexpr int kClothes = 10;
// The racks: pieces 1 to 4 and 5 to 10 (user tags 0 to 3 and 4 to 9).
constexpr int kSecondRack = 4;

// A static object, constructed before main runs, so the two functions are handed over before a
// scene exists.
PLoader s_loader(P002Dress, &P002::createSceneNode, &P002::asyncLoadSceneResource);

std::string numbered(const char* format, int n) {
    // snprintf cuts longer names to 63 characters and always ends the string. The format must hold
    // exactly one int conversion: "clothes%02i" with 3 gives "clothes03".
    char name[64];
    snprintf(name, sizeof name, format, n);
    return name;
}

eng::Vec2 worldCentre(eng::Node* n) {
    const eng::Size s = n->getContentSize();
    // Half the content size in the node's own space is its middle whatever the anchor point is.
    // The node must not be null; callers check first.
    return n->convertToWorldSpace(eng::Vec2(s.width / 2, s.height / 2));
}
}  // namespace

// The index into this table is the category number used throughout: for the tab and item pictures,
// the drop area and the slot passed to the baby. c_itemCounts runs in the same order, so the two
// must be changed together.
const char* const P002::c_categories[kCategoryCount] = {"dress03", "dress02", "dress10", "dress01"};
const int P002::c_itemCounts[kCategoryCount] = {16, 17, 17, 17};
// Static, so the alternation of the praise sounds carries on when the scene is entered again.
int P002::s_praiseCount = 0;

eng::Node* P002::createSceneNode(void* userData) {
    return createPBaseSceneNode<P002>(userData);
}

void P002::asyncLoadSceneResource() {
    // Both loads are started without a callback, so nothing here learns when they finish.
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

std::string P002::tabFile(int category) {
    return std::string("game/p002_dress/ui/") + c_categories[category] + ".png";
}

std::string P002::itemFile(int category, int number) {
    char name[64];
    // The category is used unchecked, so it must be in range. Category 1, number 7 gives
    // game/p002_dress/ui/dress02/007.png.
    snprintf(name, sizeof name, "game/p002_dress/ui/%s/%03i.png", c_categories[category], number);
    return name;
}

QDSprite* P002::sprite(const char* name) const {
    return sceneJson ? sceneJson->getSubSprite(name) : nullptr;
}

QDLayer* P002::dropArea(int category) const {
    if (!sceneJson || category < 0 || category >= kCategoryCount) return nullptr;
    // The layout names each area after its category, so category 2 looks for dress10_rect.
    return sceneJson->getSubLayer((std::string(c_categories[category]) + "_rect").c_str());
}

QDLayer* P002::getFrame(int number) const {
    return sceneJson ? sceneJson->getSubLayer(numbered("picture_layer_%02i", number).c_str()) : nullptr;
}

QDSprite* P002::getPhoto(int number) const {
    QDLayer* frame = getFrame(number);
    // The frame's user reference is its photo, set by onWallCameraClick; an empty frame gives
    // null.
    return frame ? dynamic_cast<QDSprite*>(frame->getUserRef()) : nullptr;
}

QDLayer* P002::frameOfPhoto(QDSprite* photo) const {
    // The tag is the frame number less 1, so a photo tagged 0 belongs to picture_layer_01.
    return photo ? getFrame(photo->getTag() + 1) : nullptr;
}

bool P002::init() {
    if (!PBase::init()) return false;
    initSceneJson(kLayout);
    menuLayer = MenuLayer::createWithDelegate(this, [this](eng::Node* node, QDTouchEvent*) {
        // A drawer item carries its category in the tag and its index in the float user tag. The
        // 0.1 keeps a value just under a whole number, such as 2.9999, from being cut down to 2.
        if (auto* item = dynamic_cast<QDSprite*>(node))
            onItemChosen(item->getTag(), int(item->getUserTag() + 0.1f));
    });
    if (menuLayer) addChild(menuLayer, kDrawerZ);
    QDSkeletonAnimation* baby = sceneJson ? sceneJson->getSubSkeleton("baby_skeleton") : nullptr;
    babyLayer = BabyLayer::create(baby, true);
    if (!babyLayer) QD_LOG("P002: the layout has no baby");
    for (int i = 1; i <= kClothes; ++i) {
        QDSprite* piece = sprite(numbered("clothes%02i", i).c_str());
        if (!piece) continue;
        // The tag counts from 0 and the layout's names from 1: clothes05 has tag 4 and is the
        // first of the second rack.
        piece->setUserTag(float(i - 1));
        piece->noClickMoveEffect();
        piece->setClickAble(true);
        piece->setOnClick([this, i](eng::Node*, QDTouchEvent*) { swayClothes(i - 1); });
    }
    // The baby stays hidden through the opening talk; onTalkDone shows it.
    if (babyLayer) babyLayer->setVisible(false);
    return true;
}

void P002::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    // When the talk does not come up there is no callback to wait for, so the game is started
    // directly; otherwise the drawer and the camera would never become usable.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P002Dress, [this] { onTalkDone(); })) onTalkDone();
}

void P002::onTalkDone() {
    if (menuLayer) menuLayer->showLevel1List(true);
    if (babyLayer) babyLayer->setVisible(true);
    showGameAds();
    if (QDSprite* camera = sprite("camera")) {
        camera->setClickAble(true);
        camera->setOnClick([this](eng::Node*, QDTouchEvent*) {
            if (QDUtils::canClick("photo_wall", 1000)) onWallCameraClick();
        });
    }
    showCameraButton();
    if (cameraButton) cameraButton->setVisible(true);
    if (babyLayer) babyLayer->setAutoAnimationEnable(true);
    initGlassDoor();
    scheduleCamera(CAMERA_DELAY + CAMERA_DELAY_SPREAD * eng::random01());
}

// ---- the drawer ----

std::vector<std::string> P002::getSpriteFilesInLevel1List() {
    std::vector<std::string> files;
    // The files go out in category order, so a position in this list is the category number the
    // other drawer methods receive.
    for (int c = 0; c < kCategoryCount; ++c) files.push_back(tabFile(c));
    return files;
}

std::vector<QDSprite*> P002::getSpritesInLevel2List(int category) {
    std::vector<QDSprite*> items;
    if (category < 0 || category >= kCategoryCount) return items;
    for (int i = 1; i <= c_itemCounts[category]; ++i) {
        QDSprite* item = QDSprite::create(itemFile(category, i).c_str(), true);
        if (!item) continue;
        // The first item of categories 1 to 3 is made clickable as well as draggable. onItemChosen
        // treats the same items apart and gives them no sparkle.
        if (category > 0 && i == 1) item->setClickAble(true);
        items.push_back(item);
    }
    return items;
}

bool P002::isDealAsClickWhenList2ItemDragout(QDSprite* item, float* x, float* y) {
    QDLayer* area = item ? dropArea(item->getTag()) : nullptr;
    eng::Node* copy = item ? dynamic_cast<eng::Node*>(item->getUserRef()) : nullptr;
    // With no area or no copy to measure, the drop is dealt with as a click, and x and y are left
    // as they were.
    if (!area || !copy || !copy->getParent()) return true;
    const eng::Vec2 world = copy->getParent()->convertToWorldSpace(copy->getPosition());
    const eng::Vec2 local = area->convertToNodeSpace(world);
    const eng::Size s = area->getContentSize();
    const eng::Vec2 centre = worldCentre(area);
    // The area's centre is handed back even when the drop missed it; the return value alone says
    // whether the copy was inside.
    if (x) *x = centre.x;
    if (y) *y = centre.y;
    return eng::Rect(0, 0, s.width, s.height).containsPoint(local);
}

void P002::onItemChosen(int category, int index) {
    if (category < 0 || category >= kCategoryCount) return;
    QDSkeletonAnimation* baby = babyLayer ? babyLayer->getBaby() : nullptr;
    // The happy animation starts only from idle, so choosing several pieces quickly does not
    // restart it or cut off another one.
    if (baby && baby->getPlayingAnimationName(0) == "aniIdlebaby")
        playBabyAnimation(baby, numbered("aniBabyhappy%02i", QDUtils::randomInt(2) + 1).c_str(), false, 0);
    // The index counts from 0 and the item numbers from 1: index 0 is the piece pictured by
    // 001.png.
    if (babyLayer) babyLayer->changeDressItem(c_categories[category], index + 1, true);
    QDLayer* area = dropArea(category);
    // Category 0 sparkles for each of its items, the others from their second item on. canClick
    // comes last, so a choice that gets no sparkle does not use up the one-second limit.
    if ((category == 0 || index > 0) && area && QDUtils::canClick("common_new", 1000)) {
        Common::sound.play("Common:new");
        XJUtils::playParticle("particles/change.plist", this, worldCentre(area), kSparkleZ);
    }
    if (QDUtils::canClick("dress_happy", 3000)) {
        // The count goes up even when the sound is held back. Odd counts pick Common:praise and
        // even ones P002:2002, so the two take turns.
        ++s_praiseCount;
        if (!IS_CHINA_AUDIT) Common::sound.play(s_praiseCount % 2 == 1 ? "Common:praise" : "P002:2002");
    }
    setNextButton(true, [] {});
}

// ---- the wall camera and its photos ----

void P002::scheduleCamera(float delay) {
    schedule([this](float dt) { animateCamera(dt); }, CAMERA_INTERVAL, CAMERA_REPEATS, delay, kCameraKey);
}

void P002::animateCamera(float) {
    // Each schedule serves for one tick: it is removed here and replaced by one with a new random
    // delay, so the camera does not bounce in a steady rhythm.
    unschedule(kCameraKey);
    if (QDSprite* camera = sprite("camera")) XJUtils::playScalingUpAndDownQEffect(camera, 1, nullptr);
    scheduleCamera(CAMERA_DELAY + CAMERA_DELAY_SPREAD * eng::random01());
}

void P002::onWallCameraClick() {
    // The waiting bounce is dropped, so that it cannot come right on top of the one played for the
    // click.
    unschedule(kCameraKey);
    scheduleCamera(CAMERA_DELAY_AFTER_CLICK);
    if (QDSprite* camera = sprite("camera")) XJUtils::playScalingUpAndDownQEffect(camera, 1, nullptr);
    Common::sound.play("Common:camera");
    QDLayer* area = sceneJson ? sceneJson->getSubLayer("photowall_capture_layer") : nullptr;
    eng::Texture2D* texture = babyLayer && area ? QDUtils::captureScreen(babyLayer, false) : nullptr;
    if (!texture) return;

    // The capture area in the texture's rows, which run top-down.
    const eng::Size as = area->getContentSize();
    // The corners are taken relative to the visible origin, because the captured picture starts
    // there and not at the world's zero point.
    const eng::Vec2 bottomLeft = area->convertToWorldSpace(eng::Vec2(0, 0)) - visibleOrigin;
    const eng::Vec2 topRight = area->convertToWorldSpace(eng::Vec2(as.width, as.height)) - visibleOrigin;
    const eng::Size picture(topRight.x - bottomLeft.x, topRight.y - bottomLeft.y);
    const float textureHeight = texture->getContentSize().height;
    QDSprite* photo = QDSprite::create();
    if (!photo) return;
    photo->setTexture(texture);
    // World heights run upwards and texture rows downwards, so the rectangle starts at the area's
    // top edge: in a texture 640 high, a top at 500 becomes row 140.
    photo->setTextureRect(eng::Rect(bottomLeft.x, textureHeight - topRight.y, picture.width, picture.height));

    // The frames are filled in turn from 1, and after kFrameCount the count goes back to 1, where
    // the new photo replaces the oldest.
    photoWallIndex = photoWallIndex + 1 > kFrameCount ? 1 : photoWallIndex + 1;
    QDLayer* frame = getFrame(photoWallIndex);
    // An empty picture must stop here, since its width and height are divisors in the scale below.
    if (!frame || picture.width <= 0 || picture.height <= 0) return;
    const eng::Size fs = frame->getContentSize();
    frame->setClipEnabled(false);
    frame->setClipArea(eng::Rect(0, 0, fs.width, fs.height));
    // The earlier photo is taken off while the frame still refers to it; after setUserRef below it
    // could no longer be found.
    if (auto* earlier = dynamic_cast<eng::Node*>(frame->getUserRef()))
        earlier->removeFromParentAndCleanup(true);

    // The frame holds its photo; the photo finds its frame by its tag (a link back would keep both alive).
    const float scale = std::min(fs.width / picture.width, fs.height / picture.height);
    photo->setScale(scale);
    photo->setTag(photoWallIndex - 1);
    frame->setUserRef(photo);
    // The offsets below are for the bottom-left corner, so the anchor has to be there for the
    // photo to sit in the middle.
    photo->setAnchorPoint(eng::Vec2(0, 0));
    photo->setPosition((fs.width - picture.width * scale) / 2, (fs.height - picture.height * scale) / 2);
    photo->saveCurrentProperties();
    frame->addChild(photo);

    const bool big = photoWallIndex == 1 || photoWallIndex == 3 || photoWallIndex == 7;
    XJUtils::playParticle(big ? "particles/photobig.plist" : "particles/photosmall.plist", frame,
                          eng::Vec2(-1000, -1000), kPhotoParticleZ);
    Common::sound.play("Common:new");
}

// ---- the glass door and the racks ----

void P002::initGlassDoor() {
    QDSprite* left = sprite("glassdoor_left");
    QDSprite* right = sprite("glassdoor_right");
    if (!left || !right) return;
    left->noClickMoveEffect();
    // The user tag says where the left pane is heading: 1 over the right pane, 0 back to its saved
    // place. It starts at 1 because the pane slides over as the game begins.
    left->setUserTag(1);
    left->setClickAble(true);
    left->stopAllActions();
    left->runAction(eng::MoveTo::create(DOOR_TIME, right->getPosition()));
    left->setOnClick([this](eng::Node*, QDTouchEvent*) {
        if (QDUtils::canClick("click_glass", 1000)) onGlassDoorClick();
    });
}

void P002::onGlassDoorClick() {
    QDSprite* left = sprite("glassdoor_left");
    QDSprite* right = sprite("glassdoor_right");
    if (!left || !right) return;
    Common::sound.play("P002:2004");
    // A slide still running would pull against the new one. The tag changes when a slide starts,
    // so a click in mid-slide turns the pane back.
    left->stopAllActions();
    if (left->getUserTag() != 0) {
        left->runAction(eng::MoveTo::create(DOOR_TIME, left->getSavedPosition()));
        left->setUserTag(0);
    } else {
        left->runAction(eng::MoveTo::create(DOOR_TIME, right->getPosition()));
        left->setUserTag(1);
    }
}

void P002::swayClothes(int userTag) {
    const int first = userTag < kSecondRack ? 0 : kSecondRack;
    // The limit of 2800 ms is the length of one sway (0.7 + 1.4 + 0.7 s), so a rack finishes
    // before it can be set off again. The key holds the rack's first tag, which lets the two racks
    // sway independently.
    if (!QDUtils::canClick(numbered("click_clothes_%i", first).c_str(), 2800)) return;
    Common::sound.play("P002:2003");
    // Back from tags to piece numbers: tag 6 gives first 4, so pieces 5 to 10 sway together; tag 2
    // gives pieces 1 to 4.
    const int from = first + 1, to = first == 0 ? kSecondRack : kClothes;
    for (int i = from; i <= to; ++i) {
        QDSprite* piece = sprite(numbered("clothes%02i", i).c_str());
        if (!piece) continue;
        piece->stopAllActions();
        piece->runAction(eng::Sequence::create(eng::RotateTo::create(0.7f, 10),
                                               eng::RotateTo::create(1.4f, -10),
                                               eng::RotateTo::create(0.7f, 0), nullptr));
    }
}

// ---- photos of the scene ----

void P002::onSnapshotBefore() {
    PBase::onSnapshotBefore();
    // The drawer and both cameras would be in the picture, so they are hidden first;
    // onSnapshotClosed shows the same three again, and the two lists must match.
    setVisibleWithNode(menuLayer, false);
    setVisibleWithNode(sprite("camera"), false);
    setVisibleWithNode(sprite("camera_s"), false);
}

void P002::onSnapshotClosed() {
    PBase::onSnapshotClosed();
    setVisibleWithNode(menuLayer, true);
    setVisibleWithNode(sprite("camera"), true);
    setVisibleWithNode(sprite("camera_s"), true);
}
