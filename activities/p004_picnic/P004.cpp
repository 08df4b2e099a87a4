// P004: the picnic: registration, set-up, the ambient animations, the prepare scene's stroller and bag read
// back (defaults written when missing), the baby and the mother, the arrival and the rolling wheels.
#include "activities/p004_picnic/P004.h"

#include <cstdlib>
#include <cstring>

#include "activities/p004_picnic/P004Helpers.h"
#include "engine/actions/ActionEase.h"
#include "engine/director/Director.h"
#include "engine/platform/Settings.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDActions.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/config/SoundTemplate.h"
#include "shell/helpers/XJUtils.h"
#include "shell/outfit/BabyLayer.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"

using namespace p004;

namespace {
constexpr const char* kLayout = "game/json/p004_picnic.json";
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";
constexpr const char* kMilkStain = "game/p001_wash/milk02.png";
constexpr const char* kSuccessPollKey = "P004.updateIsSuccessPass";

// A namespace-scope object: its constructor runs during static initialisation and hands PLoader
// the scene id with the functions that create the scene and preload its resources.
PLoader s_loader(P004Picnic, &P004::createSceneNode, &P004::asyncLoadSceneResource);
}  // namespace

// fillBag overwrites entry 0 with the number of fruits it has placed, so the 3 here is just the
// starting value. The array is static and thus shared between scene instances.
int P004::MotherFoodNum[3] = {3, 5, 5};
// Out-of-class definition of the static constexpr array, which language standards before C++17
// require when the array is used by address.
constexpr int P004::kMotherFoodStart[3];

// Entries have the form name:picture and end with '#'. The names are those of the layout sprites
// that initGoodAndCarData gives new pictures.
const char* const P004::kDefaultCarData =
    "carwheel01:game/p003_prepare/car/wheel01_01.png#carwheel03:game/p003_prepare/car/wheel01_01.png#"
    "carbody:game/p003_prepare/car/pram01.png#carwheel02:game/p003_prepare/car/wheel01.png#"
    "carwheel04:game/p003_prepare/car/wheel01.png#cartop:game/p003_prepare/car/gobo01.png#"
    "carrail:game/p003_prepare/car/handlebar01.png#";
// A name and its picture need not share a variant: good5_1 carries good5_5.png. Code that needs
// the variant reads it from the picture through variantOfPicture.
const char* const P004::kDefaultGoodData =
    "pos_1:base/none.png#pos_2:base/none.png#pos_3:base/none.png#pos_4:base/none.png#"
    "good6_1:game/p003_prepare/good/good6_1.png#good1_1:game/p003_prepare/good/good1_1.png#"
    "good4_1:game/p003_prepare/good/good4_1.png#good2_1:game/p003_prepare/good/good2_1.png#"
    "good3_1:game/p003_prepare/good/good3_1.png#good5_1:game/p003_prepare/good/good5_5.png#"
    "good11_1:game/p003_prepare/good/good11_green.png#good12_1:game/p003_prepare/yellowdrink_small.png#"
    "good8_4:game/p003_prepare/good/good8_4.png#good8_2:game/p003_prepare/good/good8_2.png#"
    "good8_5:game/p003_prepare/good/good8_5.png#good10_1:game/p003_prepare/good/good10_1.png#"
    "good9_1:game/p003_prepare/good/good9_1.png#good7_1:game/p003_prepare/good/good7_1.png#";
// Matched with kDefaultGoodData purely by order; both hold 18 entries. The names are not compared,
// so good8_4 there takes x = 14 from the good8_1 entry here. Adding or moving an entry in one
// string requires the same change in the other.
const char* const P004::kDefaultGoodPosData =
    "pos_1:3#pos_2:76#pos_3:150#pos_4:221#good6_1:198#good1_1:104#good4_1:159#good2_1:18#good3_1:87#"
    "good5_1:25#good11_1:168#good12_1:218#good8_1:14#good8_2:96#good8_5:201#good10_1:171#good9_1:61#"
    "good7_1:9#";

eng::Node* P004::createSceneNode(void* userData) {
    return createPBaseSceneNode<P004>(userData);
}

// Starts loading the layout and the mother's skeleton ahead of the scene. No completion callbacks
// are passed, so nothing here waits for the result.
void P004::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

// The list owns one reference to each drop, so code that adds a drop has to retain it first.
P004::~P004() {
    for (QDSprite* drop : sweatDrops) drop->release();
}

// The order matters: the layout must be loaded before any node can be looked up, and the stored
// arrangement is applied before the mat goods, baby and mother are set up. The success poll starts
// last, when these members have been filled.
bool P004::init() {
    if (!PBase::init()) return false;
    initSceneJson(kLayout);
    initBackground();
    initGoodAndCarData();
    initSceneGood();
    initBaby();
    initMother();
    schedule([this](float dt) { updateIsSuccessPass(dt); }, SUCCESS_POLL, kSuccessPollKey);
    return true;
}

QDSprite* P004::sprite(const char* name) const {
    return layoutSprite(name);
}

QDSkeletonAnimation* P004::skeleton(const char* name) const {
    return layoutSkeleton(name);
}

float P004::babyDuration(const char* name) const {
    return durationOf(baby, name);
}

bool P004::isSuccessPolling() const {
    return isScheduled(kSuccessPollKey);
}

// ---- readers ----

int P004::goodKindOfName(const std::string& name) {
    if (name.compare(0, 4, "good") != 0) return 0;
    return std::atoi(name.c_str() + 4);
}

// Reads the number after the second underscore of the whole path, folder included. In
// "game/p003_prepare/good/good8_4.png" the first underscore belongs to the folder and the second
// precedes "4.png", so the result is 4. A word there, as in good11_green.png, gives 0, and so does
// a path with fewer than two underscores. Moving the pictures to a folder with a different number
// of underscores would change the results.
int P004::variantOfPicture(const char* file) {
    if (!file) return 0;
    const char* p = file;
    for (int cuts = 0; cuts < 2; ++cuts) {
        p = std::strchr(p, '_');
        if (!p) return 0;
        ++p;
    }
    const char* end = std::strchr(p, '_');
    std::string piece = end ? std::string(p, end) : std::string(p);
    return std::atoi(piece.substr(0, piece.find('.')).c_str());
}

int P004::getPrePareGoodGategories(eng::Node* good) {
    auto* s = dynamic_cast<QDSprite*>(good);
    return s ? variantOfPicture(s->getSpriteFileName()) : 0;
}

// Splits the stored text at '#' and keeps a placeholder for an entry that cannot be read, because
// goods and positions are matched by index later. Dropping a bad entry would shift the ones after
// it onto the wrong positions. Empty pieces are skipped without a placeholder, and a last entry
// without a closing '#' is still read.
std::vector<P004::BagEntry> P004::readPlacedEntries(const std::string& text, int* refused) {
    std::vector<BagEntry> out;
    int skipped = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('#', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        // One entry at a time through the arrangement reader, so a refused one keeps its place.
        const std::vector<std::string> pair = parseSceneData(entry, nullptr);
        BagEntry e;
        if (pair.size() == 2) {
            e.name = pair[0];
            e.picture = pair[1];
        } else {
            e.refused = true;
            ++skipped;
        }
        out.push_back(e);
    }
    if (refused) *refused = skipped;
    return out;
}

// The positions decide the length of the result. Goods beyond them are dropped, and a position
// without a good yields an entry with no picture, which fillBag skips. If either half was refused,
// the pair is refused.
std::vector<P004::BagEntry> P004::pairBagEntries(const std::vector<BagEntry>& goods,
                                                 const std::vector<BagEntry>& positions) {
    std::vector<BagEntry> out;
    for (size_t i = 0; i < positions.size(); ++i) {
        BagEntry e;
        if (i < goods.size()) e = goods[i];
        e.refused = e.refused || positions[i].refused;
        // In the position list the picture field holds the x coordinate as text, for example "14".
        e.x = positions[i].refused ? 0 : std::atoi(positions[i].picture.c_str());
        out.push_back(e);
    }
    return out;
}

// The texture clean-up follows the swap so that the replaced picture can be freed once no sprite
// uses it.
void P004::replaceSpritePic(QDSprite* sprite, const char* file) {
    if (!sprite || !file) return;
    sprite->loadSpriteTexture(file, false, true);
    eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
}

void P004::changeSlotTexture(QDSkeletonAnimation* skeleton, const char* slot, const char* file) {
    if (!skeleton || !slot || !file) return;
    eng::TextureCache* cache = eng::Director::getInstance()->getTextureCache();
    // If the picture cannot be loaded, the slot keeps its texture. The clean-up has to wait until
    // the slot has been set, as a new texture held just by the cache would count as unused.
    if (eng::Texture2D* t = cache->addImage(file)) skeleton->setSlotTexture(slot, t, false);
    cache->removeUnusedTextures();
}

// ---- set-up ----

void P004::initBackground() {
    Common::sound.play("P000:0004", 0, 0, true, nullptr, 1);
    if (eng::Node* l = layoutNode("bg_light01"))
        l->runAction(eng::RepeatForever::create(eng::Sequence::create(
            eng::FadeOut::create(1.5f), wait(2), eng::FadeIn::create(1.5f), wait(2), nullptr)));
    // Both lights repeat every 7 seconds, so their offset stays constant. The first is gone after
    // 1.5 seconds, which is when this one begins to fade; it is back at 5 seconds, when this one
    // starts to return.
    if (eng::Node* l = layoutNode("bg_light02"))
        l->runAction(eng::RepeatForever::create(eng::Sequence::create(
            wait(1.5f), eng::FadeOut::create(2), wait(1.5f), eng::FadeIn::create(2), nullptr)));
    for (int i = 1; i <= 3; ++i) {
        char name[32];
        snprintf(name, sizeof name, "bg_cloud%02i", i);
        if (eng::Node* c = layoutNode(name)) playCloudMove(c);
    }
    for (int i = 1; i <= 9; ++i) {
        char name[32];
        snprintf(name, sizeof name, "bg_windmill%03i", i);
        if (eng::Node* w = layoutNode(name)) playWindwillAni(w);
    }
    QDSkeletonAnimation* swing = skeleton("swingChairSk");
    if (!swing) return;
    swing->setClickAble(true);
    swing->noClickMoveEffect();
    // If the layout supplies a swingTouchRect, its box becomes the swing's touch area; without it
    // the skeleton keeps its own.
    if (eng::Node* rect = layoutNode("swingTouchRect"))
        swing->setCustomizeTouchRect(rect->getBoundingBox(), true);
    swing->setOnClick([this](eng::Node*, QDTouchEvent*) { startRide(); });
}

// 1080 degrees are three full turns, so each spin stops at the angle where it began and repeated
// spins do not drift. The random pause keeps the windmills from turning in unison.
void P004::playWindwillAni(eng::Node* windmill) {
    windmill->runAction(eng::RepeatForever::create(
        eng::Sequence::create(QDActionDelayTimeRandom::create(1, 3),
                              eng::EaseSineInOut::create(eng::RotateBy::create(5, 1080)), nullptr)));
}

// Stroller and bag are checked separately, so a saved stroller survives when just the bag is
// missing. Returns whether something was written.
bool P004::writeDefaultsWhenMissing() {
    eng::Settings* store = eng::Settings::getInstance();
    bool wrote = false;
    if (readSceneData(P003Prepare, "car").empty()) {
        store->setStringForKey(kCarKey, kDefaultCarData);
        wrote = true;
    }
    if (readSceneData(P003Prepare, "good").empty()) {
        store->setStringForKey(kGoodKey, kDefaultGoodData);
        // Written together with the goods even if positions are already stored, since old
        // positions would not line up with the default goods.
        store->setStringForKey(kGoodPosKey, kDefaultGoodPosData);
        wrote = true;
    }
    if (wrote) store->flush();
    return wrote;
}

// Defaults go in first, so the reads below find data on a first visit too. The bag node must be
// looked up before fillBag, which gives up without it.
void P004::initGoodAndCarData() {
    writeDefaultsWhenMissing();
    const std::vector<std::string> car = readSceneData(P003Prepare, "car");
    // The list alternates names and pictures. The i + 1 test ignores a last name that has no
    // picture.
    for (size_t i = 0; i + 1 < car.size(); i += 2) {
        QDSprite* part = sprite(car[i].c_str());
        if (!part) {
            QD_LOG("P004: the stroller has no part %s", car[i].c_str());
            continue;
        }
        replaceSpritePic(part, car[i + 1].c_str());
    }
    initBalloon();
    bagInside = layoutNode("baginsidelayer");
    // The bag stays untouchable until showOpenSceneAnimation has moved it into view.
    if (QDBase* b = QDBase::convertToQDBase(bagInside)) b->setEnabled(false, true);
    fillBag();
}

// Draws one of three looks: 0 keeps the layout's balloon, 1 and 2 replace it with balloon2 or
// balloon3 at the same position, scale and z order. The old balloon is removed after the new one
// exists, so a failed load leaves the original in use.
void P004::initBalloon() {
    QDSkeletonAnimation* old = skeleton("balloonSk");
    if (!old) return;
    const int look = QDUtils::randomInt(3);
    QDSkeletonAnimation* kept = old;
    if (look != 0 && old->getParent()) {
        const char* json = look == 1 ? "game/skeleton/p004/balloon/balloon2.json"
                                     : "game/skeleton/p004/balloon/balloon3.json";
        const char* atlas = look == 1 ? "game/skeleton/p004/balloon/balloon2.atlas"
                                      : "game/skeleton/p004/balloon/balloon3.atlas";
        if (QDSkeletonAnimation* made = QDSkeletonAnimation::createWithFile(json, atlas, old->getScale())) {
            made->setPosition(old->getPosition());
            old->getParent()->addChild(made, old->getLocalZOrder());
            made->playAnimation("aniBalloon", true, 0);
            old->removeFromParentAndCleanup(true);
            kept = made;
        } else {
            QD_LOG("P004: balloon %s could not be made", json);
        }
    }
    balloon = kept;
    kept->setClickAble(true);
    kept->noClickMoveEffect();
    kept->setOnClick([this](eng::Node* n, QDTouchEvent*) { flyBalloonEvent(n); });
}

void P004::flyBalloonEvent(eng::Node* node) {
    // The node removes itself after its five-second flight, so the member is cleared now rather
    // than left pointing at a destroyed node. Switching clicks off prevents a second flight on the
    // same node.
    if (node == balloon) balloon = nullptr;
    if (QDBase* b = QDBase::convertToQDBase(node)) b->setClickAble(false);
    node->runAction(
        eng::Sequence::create(eng::EaseSineOut::create(eng::MoveBy::create(5, eng::Vec2(0, 1000))),
                              eng::RemoveSelf::create(), nullptr));
}

// Rebuilds the packed goods from the stored strings. It reads them through readPlacedEntries, not
// readSceneData, because refused entries must keep their index for the pairing.
void P004::fillBag() {
    int refusedGoods = 0, refusedPositions = 0;
    eng::Settings* store = eng::Settings::getInstance();
    const std::vector<BagEntry> goods =
        readPlacedEntries(store->getStringForKey(kGoodKey, ""), &refusedGoods);
    const std::vector<BagEntry> positions =
        readPlacedEntries(store->getStringForKey(kGoodPosKey, ""), &refusedPositions);
    if (refusedGoods + refusedPositions)
        QD_LOG("P004: the bag: %d entries refused", refusedGoods + refusedPositions);
    if (!bagInside) {
        QD_LOG("P004: the layout has no baginsidelayer");
        return;
    }
    // Fruit places of the mat: a fruit beyond them would be tagged as the next kind.
    int fruitPlaces = 0;
    while (fruitPlaces < 9 && sprite(("good8_" + std::to_string(fruitPlaces + 1)).c_str())) ++fruitPlaces;
    for (const BagEntry& e : pairBagEntries(goods, positions)) {
        if (e.refused) continue;
        const int kind = goodKindOfName(e.name);
        if (kind == 8 && fruitCount >= fruitPlaces) {
            QD_LOG("P004: fruit %s left out: the mat has %d fruit places", e.name.c_str(), fruitPlaces);
            continue;
        }
        QDSprite* good = e.picture.empty() ? nullptr : QDSprite::create(e.picture.c_str(), true);
        if (!good) {
            QD_LOG("P004: bag good %s has no picture \"%s\"", e.name.c_str(), e.picture.c_str());
            continue;
        }
        good->setPosition(eng::Vec2(float(e.x), -20));
        good->setName(e.name);
        good->setUserString(e.name);
        bagInside->addChild(good);
        if (kind == 8) {
            ++fruitCount;
            // Fruits are numbered in the order they are placed, not by their names: the default
            // good8_4, good8_2 and good8_5 become 81, 82 and 83. These match the tags
            // initSceneGood gives the fruits on the mat.
            good->setUserTag(float(80 + fruitCount));
            MotherFoodNum[0] = fruitCount;
        } else {
            // One good per kind is expected here, so the last digit is fixed: kind 7 gives 71. The
            // pos_ entries have kind 0 and get tag 1, which lets goodsLeftInBag tell them from
            // real goods.
            good->setUserTag(float(kind * 10 + 1));
        }
        // Has to precede saveCurrentProperties, so that the halved size is the one saved.
        if (kind == 7) good->setScale(0.5f);
        good->setMoveAble(true);
        good->noClickMoveEffect();
        good->saveCurrentProperties();
        good->setOnTouchAble(
            [this, good](eng::Node*, QDTouchEvent* ev) { return carryItemTouchAble(good, ev); });
        good->setOnWillMoveTo(
            [this, good](eng::Node*, QDTouchEvent* ev) { return carryItemTouchWillMoveTo(good, ev); });
        good->setOnTouchEnded([this, good](eng::Node*, QDTouchEvent* ev) { carryItemTouchEnded(good, ev); });
    }
}

// Collects the goods lying on the mat and gives them tags and touch handlers. Nodes missing from
// the layout are left out of matGoods.
void P004::initSceneGood() {
    goodLayer = layoutNode("goodlayer");
    auto add = [this](eng::Node* n, int tag) {
        if (!n) return;
        QDBase* b = QDBase::convertToQDBase(n);
        if (!b) return;
        // Tag 0 means "leave the tag as it is", which the good11 nodes use.
        if (tag) b->setUserTag(float(tag));
        b->setMoveAble(true);
        b->noClickMoveEffect();
        b->saveCurrentProperties();
        b->setOnTouchAble([this](eng::Node* g, QDTouchEvent* e) { return sceneGoodTouchAble(g, e); });
        b->setOnWillMoveTo([this](eng::Node* g, QDTouchEvent* e) { return sceneGoodTouchWillMoveTo(g, e); });
        b->setOnTouchEnded([this](eng::Node* g, QDTouchEvent* e) { sceneGoodTouchEnded(g, e); });
        matGoods.push_back(n);
    };
    char name[32];
    for (int kind = 1; kind <= 12; ++kind) {
        switch (kind) {
            case 8:
                for (int i = 1; i <= 3; ++i) {
                    snprintf(name, sizeof name, "good%d_%d", 8, i);
                    add(layoutNode(name), 80 + i);
                }
                break;
            case 9:
            case 10:
                for (int i = 1; i <= 5; ++i) {
                    snprintf(name, sizeof name, kind == 9 ? "biscuits_%d" : "cake_%d", i);
                    // Pieces are numbered within their kind: biscuits get 91 to 95 and cakes 101
                    // to 105.
                    add(layoutNode(name), kind * 10 + i);
                }
                break;
            case 11:
                for (int i = 2; i <= 4; ++i) {
                    snprintf(name, sizeof name, "good11_%d", i);
                    add(layoutNode(name), 0);
                }
                break;
            default:
                snprintf(name, sizeof name, "good%d_1", kind);
                // Kinds with a single node on the mat get a tag ending in 0, for example 70, while
                // the bag's copy of the same kind is tagged 71. Dividing by 10 gives the same kind
                // for both.
                add(layoutNode(name), kind * 10);
        }
    }
    if (QDBase* b = QDBase::convertToQDBase(goodLayer)) b->setEnabled(false, true);
    if (QDBase* trash = QDBase::convertToQDBase(layoutNode("trashlayer"))) trash->saveCurrentProperties();
}

// Dresses the baby from the saved data, prepares the hidden milk stain, and lays a touch layer
// over the scene that receives the baby's drags.
void P004::initBaby() {
    bg = layoutNode("bg");
    baby = skeleton("baby_skeleton");
    carLayer = layoutNode("carlayer");
    if (baby) {
        BabyLayer::refreshBabyWithSavedData(baby);
        addBabyRandomIdle(baby);
        milkStain = QDSprite::create(kMilkStain, true);
        if (milkStain && baby->getParent()) {
            milkStain->setOpacity(0);
            milkStain->setVisible(false);
            baby->addChild(milkStain);
            // Binding to the bone makes the stain follow the skeleton's animation. It is already a
            // child of the skeleton here, and stays transparent and hidden for now.
            baby->bindNodeToBone(milkStain, "drip05");
        }
        babyStrollerZ = baby->getLocalZOrder();
        if (QDBase* b = QDBase::convertToQDBase(baby)) b->saveCurrentProperties();
    }
    babyTouchLayer = QDLayer::create();
    if (!babyTouchLayer) return;
    babyTouchLayer->setContentSize(getContentSize());
    addChild(babyTouchLayer, 1);
    babyTouchLayer->setMoveAble(true);
    babyTouchLayer->noClickMoveEffect();
    babyTouchLayer->setOnTouchAble([this](eng::Node*, QDTouchEvent* e) { return babyTouchAble(e); });
    babyTouchLayer->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) { return babyTouchWillMoveTo(e); });
    babyTouchLayer->setOnTouchEnded([this](eng::Node*, QDTouchEvent* e) { babyTouchEnded(e); });
    // Stays off until the stroller has finished rolling in, when showCarAndMotherInSceneAni calls
    // enableBabyTouch.
    babyTouchLayer->setEnabled(false, true);
}

void P004::initMother() {
    mother = skeleton("mother");
    if (!mother) return;
    QDSkeletonAnimation* m = mother;
    // Whatever animation ends, the mother falls back to her looping idle. Code that plays a
    // one-off animation on her needs no clean-up of its own.
    mother->setCompleteListener([m](int, int) { m->playAnimation("aniIdlemother", true, 0); });
}

// ---- the arrival ----

void P004::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    auto afterTalk = [this] {
        showOpenSceneAnimation();
        showGameAds();
        showCameraButton();
    };
    // The opening continues on one of two ways: the talk dialog runs afterTalk when it is done,
    // or, if no dialog was shown, it is called directly.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P004Picnic, afterTalk)) afterTalk();
}

void P004::showOpenSceneAnimation() {
    if (readSceneData(P003Prepare, "car").empty() || readSceneData(P003Prepare, "good").empty()) return;
    // The parent of bagInside is what moves, so the bag and its contents travel together.
    eng::Node* bag = bagInside ? bagInside->getParent() : nullptr;
    if (!bag) return;
    bag->runAction(eng::Sequence::create(
        wait(0.5f), call([] { Common::sound.play("Common:Propfly"); }),
        eng::EaseBackOut::create(eng::MoveTo::create(1, eng::Vec2(BAG_IN_X, BAG_IN_Y))), call([this] {
            if (QDBase* b = QDBase::convertToQDBase(bagInside)) b->setEnabled(true, true);
        }),
        nullptr));
}

// Counts children with a tag of 10 or more, which leaves out the pos_ placeholders tagged 1.
// Without a bag the result is 0.
int P004::goodsLeftInBag() const {
    int n = 0;
    if (!bagInside) return 0;
    for (eng::Node* child : bagInside->getChildren()) {
        QDBase* b = QDBase::convertToQDBase(child);
        if (b && int(b->getUserTag()) >= 10) ++n;
    }
    return n;
}

void P004::showSenceLayerAnimation() {
    eng::Node* motherLayer = mother ? mother->getParent() : nullptr;
    eng::Node* babyLayer = layoutNode("babylayer");
    eng::Node* playLayer = layoutNode("bgplaylayer");
    for (eng::Node* n : {motherLayer, babyLayer, playLayer})
        if (QDBase* b = QDBase::convertToQDBase(n)) b->setOpacityAndChildren(0);
    // The arrival waits until the bag is empty, and the counter lets it start just once.
    if (goodsLeftInBag() > 0 || arrivals > 0) return;
    ++arrivals;
    if (eng::Node* bag = bagInside ? bagInside->getParent() : nullptr)
        bag->runAction(
            eng::Sequence::create(wait(0.5f),
                                  eng::Spawn::create(eng::MoveTo::create(1, eng::Vec2(BAG_OUT_X, BAG_OUT_Y)),
                                                     eng::ScaleTo::create(1, 0.2f), nullptr),
                                  nullptr));
    // Matched by index with the layers below. The one-second fades overlap: mother, baby, then
    // play layer, the last ending after 2.5 seconds.
    const float delays[3] = {0.5f, 1, 1.5f};
    eng::Node* layers[3] = {motherLayer, babyLayer, playLayer};
    for (int i = 0; i < 3; ++i)
        if (QDBase* b = QDBase::convertToQDBase(layers[i])) b->runActionFadeIn(1, delays[i], true, 99);
    showCarAndMotherInSceneAni();
}

// Runs the arrival as a chain: the mother walks in for 1.5 seconds, then the stroller rolls to its
// place with turning wheels, and on stopping it unlocks the baby and shows the drag hint. Without
// mother or stroller layer nothing after the reordering happens.
void P004::showCarAndMotherInSceneAni() {
    if (carLayer && carLayer->getParent())
        if (eng::Node* carry = layoutNode("carrylayer"))
            carLayer->setLocalZOrder(carry->getLocalZOrder() + 1);
    if (!mother || !carLayer) return;
    SoundTemplate* row = SoundTemplate::Tem("P004:4018");
    // The roll takes its length from the sound's own table row, so movement and sound are tuned in
    // one place. A missing row gives 0, and the stroller is then placed without a visible roll.
    const float roll = row ? row->hold : 0;
    mother->runAction(eng::Sequence::create(
        eng::EaseSineOut::create(eng::MoveTo::create(1.5f, eng::Vec2(MOTHER_X, mother->getPositionY()))),
        call([this, roll] {
            wheelsTurning = true;
            // Switches on update, which turns the wheels; the end of the roll unschedules it
            // again, so no per-frame work is left over.
            scheduleUpdate();
            Common::sound.play("P004:4018");
            carLayer->runAction(eng::Sequence::create(
                eng::MoveTo::create(roll, eng::Vec2(CAR_X, CAR_Y)), call([this] {
                    wheelsTurning = false;
                    unscheduleUpdate();
                    Common::sound.stop("P003:3001");
                    enableBabyTouch(true);
                    if (baby) {
                        eng::Node* host = XJUtils::getTipHost();
                        eng::Node* chair = layoutNode("bg_babychair");
                        // Both ends of the hint are converted from world space into the tip host's
                        // space, because baby and chair may have different parents.
                        if (host && chair)
                            XJUtils::setFingerDragTip(true, host->convertToNodeSpace(worldOf(baby)),
                                                      host->convertToNodeSpace(worldOf(chair)), unsigned(-1),
                                                      2);
                    }
                    playMumMonologueSound();
                    // Runs on the scene itself rather than on the stroller, so later actions on
                    // the stroller cannot cancel this wait.
                    runAction(eng::Sequence::create(wait(IDLE_AFTER_ARRIVAL), call([this] {
                                                        setBabyRandomIdle(true);
                                                        startMosquitoTimer();
                                                    }),
                                                    nullptr));
                }),
                nullptr));
        }),
        nullptr));
}

// Adds 8 degrees per frame and ignores the elapsed time, so the wheel speed follows the frame
// rate: at 60 frames a second it is 480 degrees.
void P004::update(float) {
    if (!wheelsTurning) return;
    for (int i = 1; i <= 4; ++i) {
        char name[32];
        snprintf(name, sizeof name, "carwheel%02i", i);
        if (eng::Node* w = layoutNode(name)) w->setRotation(w->getRotation() + 8);
    }
}

// Switches the overlay layer that receives the drags, not the baby's skeleton. Without the layer
// the call does nothing.
void P004::enableBabyTouch(bool on) {
    if (babyTouchLayer) babyTouchLayer->setEnabled(on, true);
}

void P004::lockLayout() {
    lockLayoutTouches(LAYOUT_LOCK);
}
