// P008: the bedroom: registration, set-up, the opening talk, the hand bringing the bed pieces, their drags
// and taps, the change of a piece's design and the baby laid into the bed.
#include "activities/p008_bedroom/P008.h"

#include "activities/base/PBaseNodes.h"

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Particles.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"

namespace {
constexpr const char* kLayout = "game/json/p008_bedroom.json";
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";
constexpr const char* kDiaper = "game/p001_wash/diaper/diaperOn_Clean.png";

// Constructing this static object hands the scene id and the two entry points to the loader, so it
// does its work although nothing else here refers to it.
PLoader s_loader(P008Bedroom, &P008::createSceneNode, &P008::asyncLoadSceneResource);

// The part indexes replaceObjKey and the design is padded to two digits, so part 1 with design 2
// gives "game/p008_bedroom/bed/pillow02.png". The part must be 0 to 3, as the index is not
// checked.
std::string bedPicture(int part, int design) {
    char file[96];
    snprintf(file, sizeof file, "game/p008_bedroom/bed/%s%02i.png", P008::replaceObjKey[part], design);
    return file;
}

// The picture of a piece while the hand brings it: the pillow's is its bed picture.
std::string broughtPicture(int part, int design) {
    if (part == 1) return bedPicture(part, design);
    char file[96];
    snprintf(file, sizeof file, "game/p008_bedroom/%s%02i.png", P008::replaceObjKey[part], design);
    return file;
}

eng::FiniteTimeAction* call(const std::function<void()>& fn) {
    return eng::CallFunc::create(fn);
}

eng::FiniteTimeAction* wait(float s) {
    return eng::DelayTime::create(s);
}
}  // namespace

// The order matters: a position in this table doubles as the bringing step, the index into
// bedParts and the stem of the picture file name. Only the first three entries become bed parts;
// the toy is left out of that loop.
const char* P008::replaceObjKey[4] = {"mattress", "pillow", "quilt", "toy"};
const char* P008::babyBookIdeaStr[3] = {"game/p008_bedroom/air/air_book01.png",
                                        "game/p008_bedroom/air/air_book02.png",
                                        "game/p008_bedroom/air/air_book03.png"};
const char* P008::babyQuiltIdeaStr[3] = {"game/p008_bedroom/air/air_quilt01.png",
                                         "game/p008_bedroom/air/air_quilt02.png",
                                         "game/p008_bedroom/air/air_quilt03.png"};
const char* P008::babyAllIdeaStr[5] = {
    "game/p008_bedroom/air/air_quilt01.png", "game/p008_bedroom/air/air_drop.png",
    "game/p008_bedroom/air/air_bottle.png", "game/p008_bedroom/air/air_book03.png",
    "game/p008_bedroom/air/air_recorder.png"};

eng::Node* P008::createSceneNode(void* userData) {
    return createPBaseSceneNode<P008>(userData);
}

// Both loads are started without callbacks, so nothing here learns when they finish. The paths are
// the same constants the scene uses, which keeps the preload and the later use in step.
void P008::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

P008::~P008() = default;

// The layout has to be set up before the helpers below it, because they look up their nodes by
// name. A missing layout or node is only logged and does not fail init, so code that uses a node
// has to allow for null.
bool P008::init() {
    if (!PBase::init()) return false;
    initSceneJson(kLayout);
    if (!sceneJson) QD_LOG("P008: no layout %s", kLayout);
    logMissingNodes({"gray_layer",
                     "mattress_rect",
                     "hand",
                     "hand_baby",
                     "baby_rect",
                     "baby_skeleton",
                     "bed_layer",
                     "bg01",
                     "bg02",
                     "mattress",
                     "pillow",
                     "quilt",
                     "idea_layer",
                     "idea_bg",
                     "bell_skeleton",
                     "drop_particle",
                     "recorder",
                     "recorder_shadow",
                     "recorder_particle",
                     "light",
                     "light_touchable_rect",
                     "lamplight",
                     "lights01",
                     "lights02",
                     "lights03",
                     "line01",
                     "line02",
                     "line03",
                     "line04",
                     "line05",
                     "toy",
                     "toy01",
                     "toy01_shadow",
                     "toy02",
                     "toy02_shadow",
                     "toy02_pos",
                     "bed_head",
                     "table",
                     "bottle",
                     "bottle_shadow",
                     "botton_skeleton",
                     "book01",
                     "book02",
                     "book03",
                     "book_normal",
                     "book_open"});
    initReplaceObjSprites();
    initBaby();
    initToyLayer();
    spBindEvent();
    setVisibleWithNode(sceneJson ? sceneJson->getSubSprite("bg02") : nullptr, false);
    return true;
}

eng::Node* P008::node(const char* name) const {
    return layoutNode(name);
}

QDSprite* P008::sprite(const char* name) const {
    return layoutSprite(name);
}

QDSkeletonAnimation* P008::skeleton(const char* name) const {
    return layoutSkeleton(name);
}

// An animation missing from an existing skeleton is logged, while a null skeleton passes without a
// message. In both cases the answer comes from animationDuration.
float P008::durationOf(QDSkeletonAnimation* s, const char* animation) const {
    if (s && !s->getAnimation(animation)) QD_LOG("P008: no animation %s", animation);
    return animationDuration(s, animation);
}

// Looks the item up in the layout, tags it and adds it to the items list. An absent sprite gives
// null and leaves both lists as they were.
QDSprite* P008::addFlyingItem(const char* name, int tag, bool withShadow) {
    QDSprite* item = sprite(name);
    if (!item) return nullptr;
    item->setUserTag(float(tag));
    items.push_back(item);
    // A shadow is found by the item's name plus "_shadow", as in "toy01_shadow". An item without
    // one adds nothing to shadows, so an index into items need not fit shadows.
    if (withShadow)
        if (QDSprite* shadow = sprite((std::string(name) + "_shadow").c_str())) shadows.push_back(shadow);
    return item;
}

// The point is read in the space of from's parent and returned in the space of to's parent, which
// is the space setPosition works in. Where a node or its parent is missing, that side counts as
// world space.
eng::Vec2 P008::pointIn(eng::Node* to, eng::Node* from, const eng::Vec2& point) {
    eng::Node* fromParent = from ? from->getParent() : nullptr;
    eng::Node* toParent = to ? to->getParent() : nullptr;
    const eng::Vec2 world = fromParent ? fromParent->convertToWorldSpace(point) : point;
    return toParent ? toParent->convertToNodeSpace(world) : world;
}

// Unlike pointIn, the result is in the tip host's own space, not its parent's, so it suits a child
// added to the host. Without a host the world point is returned.
eng::Vec2 P008::tipPoint(eng::Node* n, const eng::Vec2& point) const {
    eng::Node* parent = n ? n->getParent() : nullptr;
    const eng::Vec2 world = parent ? parent->convertToWorldSpace(point) : point;
    eng::Node* host = XJUtils::getTipHost();
    return host ? host->convertToNodeSpace(world) : world;
}

void P008::initReplaceObjSprites() {
    darkness = node("gray_layer");
    if (darkness) {
        darkness->setLocalZOrder(1000);
        darkness->setVisible(false);
    }
    for (int i = 0; i < 3; ++i) {
        bedParts[i] = sprite(replaceObjKey[i]);
        QDSprite* p = bedParts[i];
        if (!p) continue;
        p->noClickMoveEffect();
        p->setClickAble(true);
        // The mattress takes its touch area from a separate layout node instead of from its own
        // picture.
        if (i == 0)
            if (eng::Node* rect = node("mattress_rect"))
                p->setCustomizeTouchRect(rect->getBoundingBox(), true);
        p->setOnClick([this, i](eng::Node*, QDTouchEvent*) { bedPartClicked(i); });
        // A piece stays hidden until its first replaceDecoration, which also uses this flag to
        // tell a first placing from a change of design.
        p->setVisible(false);
    }
}

void P008::initBaby() {
    hand = sprite("hand");
    if (hand) {
        hand->setLocalZOrder(99);
        // The hand waits HAND_AWAY off its layout position. Later moves are computed from the
        // saved position and not from the current one, so a move that is cut short does not shift
        // the next one.
        hand->setPosition(hand->getSavedPosition() + eng::Vec2(0, HAND_AWAY));
    }
    baby = skeleton("baby_skeleton");
    if (!baby) return;
    if (eng::Node* rect = node("baby_rect")) baby->setCustomizeTouchRect(rect->getBoundingBox(), true);
    baby->noClickMoveEffect();
    baby->setClickAble(true);
    baby->setOnClick([](eng::Node*, QDTouchEvent*) {});
    baby->setVisible(false);
    // The diaper picture replaces the texture of one skeleton slot; if it cannot be loaded, the
    // slot keeps what it has.
    if (eng::Texture2D* t = eng::Director::getInstance()->getTextureCache()->addImage(kDiaper))
        baby->setSlotTexture("dress04", t, false);
}

void P008::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    auto done = [this] {
        // The whole layout is switched off first and the hand is switched on again after it. The
        // hand is part of that layout, so the other order would leave it disabled. Keeping the bed
        // off also matters because a tap on a bed piece overwrites partIndex, which the bringing
        // counts with.
        if (sceneJson) sceneJson->setEnabled(false, true);
        if (hand) hand->setEnabled(true, true);
        runAction(eng::Sequence::create(wait(1), call([this] { showDecorateRoomTip(); }), nullptr));
        showGameAds();
        showCameraButton();
    };
    // When no talk is shown, the same continuation runs at once, so the bringing starts either
    // way.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P008Bedroom, done)) done();
}

// Runs once per piece and is called again about two seconds after each placing: it moves to the
// next piece, hangs it on the hand and slides the hand in. Both counters are raised before use, so
// they must start one below the first index.
void P008::showDecorateRoomTip() {
    // Step 2 is the quilt, the last piece, so the call after it goes on to the baby.
    if (bringStep == 2) return showBaby();
    ++bringStep;
    ++partIndex;
    broughtVariant = QDUtils::randomInt(3) + 1;
    if (!hand) return;
    QDSprite* piece = QDSprite::create(broughtPicture(bringStep, broughtVariant).c_str(), true);
    if (!piece) return;
    broughtPiece = piece;
    piece->noClickMoveEffect();
    piece->setMoveAble(true);
    // The design travels with the piece as its tag, and replaceDecoration reads it from there.
    piece->setUserTag(float(broughtVariant));
    piece->setOnTouchAble([this](eng::Node* n, QDTouchEvent* e) { return dressUpItemTouchAble(n, e); });
    piece->setOnWillMoveTo(
        [this](eng::Node* n, QDTouchEvent* e) { return dressUpItemTouchWillMoveTo(n, e); });
    piece->setOnTouchEnded([this](eng::Node* n, QDTouchEvent* e) { dressUpItemTouchEnded(n, e); });
    hand->addChild(piece, piece->getLocalZOrder());
    eng::Vec2 at(0, 80);
    if (eng::Node* marker = node("hand_baby")) {
        marker->setVisible(false);
        at = marker->getPosition() + eng::Vec2(0, 80);
    }
    piece->setPosition(at);
    hand->stopAllActions();
    // The piece is disabled during the slide and the short pause, so it can be grabbed only after
    // 1.7 seconds, when the hand has stopped.
    hand->runAction(
        eng::Sequence::create(call([piece] { piece->setEnabled(false, true); }),
                              eng::MoveTo::create(1.5f, hand->getSavedPosition() + eng::Vec2(0, 100)),
                              wait(0.2f), call([piece] { piece->setEnabled(true, true); }), nullptr));
}

bool P008::dressUpItemTouchAble(eng::Node* n, QDTouchEvent*) {
    Common::sound.play("Common:button02");
    auto* piece = dynamic_cast<QDSprite*>(n);
    // Mattress and quilt change from the carried picture to the bed picture on touch, so a clone
    // made by the drag already looks as it will on the bed. The pillow needs no change because it
    // is brought with its bed picture.
    if (piece && (bringStep == 0 || bringStep == 2))
        piece->loadSpriteTexture(bedPicture(bringStep, broughtVariant).c_str(), false, true);
    return true;
}

// Returns false in every case, so the piece itself is not moved. The first allowed move makes a
// clone on the scene and later moves shift that clone by the touch deltas, which lets the hand
// leave while the finger still drags.
bool P008::dressUpItemTouchWillMoveTo(eng::Node* n, QDTouchEvent* e) {
    auto* piece = dynamic_cast<QDSprite*>(n);
    if (!dragAllowed || !piece) return false;
    if (auto* copy = dynamic_cast<QDSprite*>(piece->getUserRef())) {
        if (e) copy->setPosition(copy->getPosition() + eng::Vec2(e->deltaX, e->deltaY));
        return false;
    }
    auto* copy = dynamic_cast<QDSprite*>(piece->cloneToNode(this, 1, false, true));
    if (!copy) return false;
    // The clone is kept as the piece's user reference. The next move and the touch end find it
    // there, and its presence marks a drag under way.
    piece->setUserRef(copy);
    copy->saveCurrentProperties();
    if (hand) {
        hand->stopAllActions();
        hand->runAction(eng::MoveTo::create(1.5f, hand->getSavedPosition() + eng::Vec2(0, HAND_AWAY)));
    }
    piece->setVisible(false);
    return false;
}

// Ends the touch in one of two ways: a tap puts the piece on the bed directly, a drag lets the
// clone glide there first.
void P008::dressUpItemTouchEnded(eng::Node* n, QDTouchEvent* e) {
    auto* piece = dynamic_cast<QDSprite*>(n);
    if (!piece) return;
    piece->setVisible(false);
    auto* copy = dynamic_cast<QDSprite*>(piece->getUserRef());
    const bool click = e && e->isClick();
    if (!copy && !click) return;
    // Further drags are blocked until replaceDecoration has run and its 0.7 seconds have passed.
    dragAllowed = false;
    if (click) {
        // A small movement can create a clone although the touch still counts as a tap, so that
        // clone is removed before the piece is placed.
        if (copy) {
            copy->removeFromParentAndCleanup(true);
            piece->setUserRef(nullptr);
        }
        replaceDecoration(piece);
        if (hand) {
            hand->stopAllActions();
            hand->runAction(eng::MoveTo::create(1.5f, hand->getSavedPosition() + eng::Vec2(0, HAND_AWAY)));
        }
        // The two seconds outlast the 0.7 seconds of sparkle and unlocking, so dragging is open
        // again before the next piece comes.
        runAction(eng::Sequence::create(wait(2), call([this] { showDecorateRoomTip(); }), nullptr));
        return;
    }
    placeByDrag(piece, copy);
}

void P008::placeByDrag(QDSprite* piece, QDSprite* copy) {
    QDSprite* p = partIndex >= 0 && partIndex < 3 ? bedParts[partIndex] : nullptr;
    // Without a bed part to aim at, the clone stays where it was dropped.
    eng::Vec2 target = copy->getPosition();
    if (p && p->getParent()) {
        // The bed part and the clone have different parents, so the target goes through world
        // space.
        eng::Vec2 world = p->getParent()->convertToWorldSpace(p->getPosition());
        if (partIndex == 2) world.y -= QUILT_FOLD;
        target = copy->getParent() ? copy->getParent()->convertToNodeSpace(world) : world;
    }
    copy->stopAllActions();
    // The real bed part is shown before the clone removes itself, so the piece does not vanish in
    // between. The next step is run on the scene and not on the clone, because an action on the
    // clone would end with its removal.
    copy->runAction(eng::Sequence::create(eng::MoveTo::create(0.5f, target), call([this, piece] {
                                              replaceDecoration(piece);
                                              piece->setUserRef(nullptr);
                                              runAction(eng::Sequence::create(
                                                  wait(2), call([this] { showDecorateRoomTip(); }), nullptr));
                                          }),
                                          eng::RemoveSelf::create(true), nullptr));
}

// Returns the drawn design unless it equals the current one, then the following design in the
// circle 1 to 3. For example, current 3 and drawn 3 give 3 % 3 + 1 = 1, while current 1 and drawn
// 3 give 3.
int P008::nextDesign(int current, int drawn) {
    return drawn == current ? drawn % 3 + 1 : drawn;
}

// A tapped bed part draws a new design into its own tag and is then passed to replaceDecoration as
// both source and target. partIndex has to be set first, since replaceDecoration picks its target
// from it.
void P008::bedPartClicked(int i) {
    Common::sound.play("Common:button02");
    partIndex = i;
    QDSprite* p = bedParts[i];
    if (!p) return;
    p->setUserTag(float(QDUtils::randomInt(3) + 1));
    // A tap on the quilt stores the drawn design but leaves its picture as it is.
    if (i != 2) replaceDecoration(p);
}

// Puts the design in item's tag on the bed part chosen by partIndex. The item may be a piece from
// the hand or the bed part itself.
void P008::replaceDecoration(QDSprite* item) {
    QDSprite* p = partIndex >= 0 && partIndex < 3 ? bedParts[partIndex] : nullptr;
    if (!item || !p) return;
    int a = int(item->getUserTag());
    std::string file = bedPicture(partIndex, a);
    // A visible part must look different afterwards. If the pillow shows design 2 and 2 is drawn,
    // the file names match and nextDesign(2, 2) makes it 3. A hidden part keeps the drawn design
    // even if its file name matches, since its appearing is the change.
    if (p->isVisible() && file == p->getSpriteFileName()) {
        dragAllowed = true;
        a = nextDesign(a, a);
        file = bedPicture(partIndex, a);
    }
    if (!p->isVisible()) {
        p->setVisible(true);
        Common::sound.play("P008:8014");
    }
    p->loadSpriteTexture(file.c_str(), false, true);
    if (partIndex == 2) {
        // Until the quilt need is met, the quilt lies QUILT_FOLD below its layout position.
        // Starting from the saved position keeps repeated changes from lowering it further.
        if (!needMet[NeedQuilt]) p->setPositionY(p->getSavedPosition().y - QUILT_FOLD);
        // Designs count from 1 and this index from 0, so design 3 is stored as 2.
        quiltVariantIndex = a - 1;
    }
    runAction(eng::Sequence::create(wait(0.5f), call([this, p] { sparkle(p); }), wait(0.2f),
                                    call([this] { dragAllowed = true; }), nullptr));
}

// One particle node, found by its tag in bed_layer, is reused for every sparkle, so repeated
// changes do not pile up nodes.
void P008::sparkle(QDSprite* p) {
    eng::Node* bed = node("bed_layer");
    if (!bed) return;
    auto* particle = dynamic_cast<eng::Particles*>(bed->getChildByTag(TAG_SPARKLE));
    if (particle) {
        particle->setVisible(true);
        particle->resetSystem();
    } else if ((particle = eng::Particles::create("particles/change.plist"))) {
        bed->addChild(particle, 0, TAG_SPARKLE);
    }
    if (particle) {
        particle->setLocalZOrder(p->getLocalZOrder());
        // The position is copied without conversion, which is right only while the piece and the
        // particle share bed_layer's coordinate space.
        particle->setPosition(p->getPosition());
    }
    Common::sound.play("Common:Effect_1");
}

// Lays the baby into the bed with the hand and then starts the bedtime part. Without a hand or
// baby it goes there directly, so the scene still continues.
void P008::showBaby() {
    if (!hand || !baby) {
        QD_LOG("P008: no hand or baby to lay into the bed");
        return startBedtime();
    }
    // The baby is moved onto the hand only if it is not there yet, so a second call does not place
    // it again.
    if (baby->getParent() != hand) {
        XJUtils::reorderNodeToOtherParent(baby, hand, false, -1);
        eng::Vec2 at;
        if (eng::Node* marker = node("hand_baby")) {
            marker->setVisible(false);
            at = marker->getPosition();
        }
        baby->setPosition(at);
        baby->setVisible(true);
    }
    hand->stopAllActions();
    // Bedtime starts from the last step, after 1.5 + 0.5 + 1.5 = 3.5 seconds. Stopping the hand's
    // actions before then would also drop that call.
    hand->runAction(
        eng::Sequence::create(eng::MoveTo::create(1.5f, hand->getSavedPosition()), wait(0.5f), call([this] {
                                  if (eng::Node* bed = node("bed_layer")) {
                                      // The baby changes parent before the hand leaves, otherwise
                                      // it would be carried away again. Its saved position is then
                                      // used in bed_layer's space, so the parent has to change
                                      // first.
                                      XJUtils::reorderNodeToOtherParent(baby, bed, false, -1);
                                      baby->setPosition(baby->getSavedPosition());
                                  }
                              }),
                              eng::MoveTo::create(1.5f, hand->getSavedPosition() + eng::Vec2(0, HAND_AWAY)),
                              call([this] { startBedtime(); }), nullptr));
}
