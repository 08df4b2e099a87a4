// P006: the toy room: set-up, the physics world on the fixed step, the gift box and the presents, where a
// released toy rests, the balloon's float, the happiness bar, the balls, the table items and the photo hooks.
#include "activities/p006_toy/P006.h"
#include "activities/base/PBaseNodes.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "activities/physics/Box2DAdapter.h"
#include "activities/physics/PhysicsLoader.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Clock.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "shell/outfit/BabyLayer.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"
#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"

// Builds the toy room from its layout and starts the frame update, the gifts and the timers once
// the opening talk is over. A tapped gift box yields a toy of a kind not given yet; the toy pops
// out, then gets a physics body, floats or drops to its ground height, and the next box is timed
// from there. Each frame steps the Box2D world by fixed amounts and copies body places to movable
// nodes. Node and body point at each other, so both links are set and cleared together. Reactions
// move a happiness count that fills the bar and brings the next button.
const ToyKindName toyeKindNames[ToyKindCount] = {
    {"balloon", 2}, {"doll", 5}, {"papaw", 1}, {"pig", 1}, {"box", 2}, {"crystal", 1}, {"bell", 1},
};

namespace {
constexpr const char* kLayout = "game/json/p006_toy.json";
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";
constexpr const char* kShapes = "game/p006_toy/dolls.plist";
// animateTableItems wraps at a literal 5, so that number has to change together with this list.
const char* const kTableItems[5] = {"shear", "bead", "bigstar", "star", "star01"};

// Process-wide: re-entering the room goes on with the next item.
int s_tableItem = 0;

PLoader s_loader(P006Toy, &P006::createSceneNode, &P006::asyncLoadSceneResource);

eng::Action* tagged(eng::Action* a, int tag) {
    a->setTag(tag);
    return a;
}

using pbase::worldOf;
}  // namespace

eng::Node* P006::createSceneNode(void* userData) {
    return createPBaseSceneNode<P006>(userData);
}

// Both loads get null callbacks, so nothing here learns when they finish.
void P006::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

P006::~P006() {
    // Bodies and joints go with the world; the nodes never point back into it after this.
    if (world) {
        // The ground body carries no node and is skipped. Clearing has to come before the delete,
        // because the list of bodies belongs to the world.
        for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
            if (eng::Node* n = physics::bodyNode(b)) n->setUserData(nullptr);
        delete world;
    }
}

bool P006::init() {
    if (!PBase::init()) return false;
    initScene();
    initBox2d();
    initBlackboard();
    initWindbell();
    initProgressTimer();
    // Hidden until onTalkDone shows it again.
    if (babyLayer) babyLayer->setVisible(false);
    return true;
}

void P006::initScene() {
    initSceneJson(kLayout);
    babySkeleton = layoutSkeleton("baby_skeleton");
    // A layout without the baby still gives a running room, but makeBabyHappyOrCry then returns at
    // once and the happiness stays where it is.
    babyLayer = babySkeleton ? BabyLayer::create(babySkeleton, true) : nullptr;
    if (!babyLayer) QD_LOG("P006: the layout has no baby");
    toyBox = layoutSprite("paperbox_inside");
    if (QDSkeletonAnimation* box = layoutSkeleton("giftbox_skeleton")) {
        // The saved place is where randomGiveGift lets the box land after each flight from the
        // right.
        box->saveCurrentPosition();
        box->setClickAble(true);
        box->setVisible(false);
    }
    // onTalkDone measures the curtain's lift from this saved place.
    if (QDSprite* curtain = layoutSprite("curtain")) curtain->saveCurrentPosition();
    for (int i = 1; i <= 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "bg_cloud%02i", i);
        if (eng::Node* cloud = layoutSprite(name)) playCloudMove(cloud);
    }
}

// Swaps the layout's bar sprite for a progress bar with the same picture, anchor, position and z
// order. The sprite is removed last, since all of these are read from it.
void P006::initProgressTimer() {
    QDSprite* inside = layoutSprite("bar_inside");
    if (!inside || !inside->getParent()) return;
    eng::Sprite* picture = eng::Sprite::create(inside->getSpriteFileName());
    happinessBar = picture ? eng::ProgressBar::create(picture) : nullptr;
    if (!happinessBar) return;
    happinessBar->setType(eng::ProgressBar::Type::BAR);
    // Rate (1, 0) changes the bar in width only, and the midpoint's x of 0 makes it grow from the
    // left edge.
    happinessBar->setBarChangeRate(eng::Vec2(1, 0));
    happinessBar->setMidpoint(eng::Vec2(0, 1));
    happinessBar->setAnchorPoint(inside->getAnchorPoint());
    happinessBar->setPosition(inside->getPosition());
    happinessBar->setPercentage(0);
    inside->getParent()->addChild(happinessBar, inside->getLocalZOrder());
    inside->removeFromParentAndCleanup(true);
}

// ---- physics ----

void P006::initBox2d() {
    PhysicsLoader::getInstance()->reset();
    PhysicsLoader::getInstance()->addShapesWithFile(kShapes);
    world = new b2World(b2Vec2(0, -10));
    b2BodyDef groundDef;
    // A default body is static and stands at the origin, so the edge points below can be given
    // directly as world coordinates in metres.
    groundBody = world->CreateBody(&groundDef);
    // With ads present the floor rises by half their height: an origin of 0 and ads 100 high give
    // 50. It is computed once, when the world is built.
    floorY = visibleOrigin.y + (Common::isAdsRemoved() ? 0 : Common::getAdsSize().height / 2);
    const float x0 = visibleOrigin.x, x1 = visibleRect.getMaxX(), y1 = visibleRect.getMaxY();
    // Left wall, floor, right wall and ceiling close the visible area, so bodies cannot leave it.
    const eng::Vec2 edges[4][2] = {{{x0, floorY}, {x0, y1}},
                                   {{x0, floorY}, {x1, floorY}},
                                   {{x1, floorY}, {x1, y1}},
                                   {{x0, y1}, {x1, y1}}};
    for (const auto& e : edges) {
        b2EdgeShape edge;
        edge.SetTwoSided(physics::toMetres(e[0], PTM_RATIO), physics::toMetres(e[1], PTM_RATIO));
        // Box2D copies the shape into the fixture, so the local edge may go out of scope. Density
        // 0 is fine on a static body.
        groundBody->CreateFixture(&edge, 0);
    }
}

// Turns real elapsed time into whole steps of the director's frame interval and carries the
// remainder to the next frame. Returns the number of steps taken, 0 when too little time has
// gathered.
int P006::stepWorld() {
    if (!world) return 0;
    const int64_t now = eng::Clock::nowNanos();
    // A negative clock means it has not started; the first call then counts no elapsed time.
    if (stepClock < 0) stepClock = now;
    stepBacklog += now - stepClock;
    stepClock = now;
    const double interval = eng::Director::getInstance()->getAnimationInterval();
    // At least 1 ns, because the remainder below divides by this value.
    const int64_t step = std::max<int64_t>(1, std::llround(interval * 1e9));
    int taken = 0;
    // The slack lets a frame that comes slightly early still take its step. The backlog may then
    // drop a little below zero, which the next frame's time makes up.
    while (stepBacklog + STEP_SLACK_NS >= step && taken < MAX_STEPS_PER_FRAME) {
        // 8 velocity iterations and 1 position iteration; the step is converted from nanoseconds
        // to seconds.
        world->Step(static_cast<float>(step / 1e9), 8, 1);
        stepBacklog -= step;
        ++taken;
    }
    // A frame longer than the steps allowed drops the rest instead of catching up later.
    if (stepBacklog + STEP_SLACK_NS >= step) stepBacklog %= step;
    return taken;
}

// Bodies drive nodes here, not the reverse: a position set by hand on a movable node with a body
// lasts until the next call. A node whose base is not movable keeps its own place.
void P006::syncBodies() {
    if (!world) return;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        eng::Node* node = physics::bodyNode(b);
        QDBase* base = QDBase::convertToQDBase(node);
        if (!node || !base || !base->isMoveAble() || !node->getParent()) continue;
        node->setPosition(
            node->getParent()->convertToNodeSpace(physics::toPoints(b->GetPosition(), PTM_RATIO)));
        node->setRotation(physics::nodeRotation(b->GetAngle()));
    }
}

// Stepping before copying makes the nodes show this frame's physics and not the previous one's.
void P006::update(float dt) {
    PBase::update(dt);
    stepWorld();
    syncBodies();
    // A pass queued during the scene's visit would not land before the frame's own flush: the stroke's
    // masked pass renders here, once a frame while a finger draws.
    renderMaskedDoodle();
}

// Gives the node a dynamic body at its current world place. The body starts at angle 0, so a
// movable node's earlier rotation is replaced at the next syncBodies.
void P006::addSpriteToBox2d(eng::Node* node, const char* shapeName) {
    if (!world || !node || !shapeName) return;
    if (node->getUserData()) return;  // one body a node
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = physics::toMetres(worldOf(node), PTM_RATIO);
    def.angle = 0;
    def.linearDamping = 1.0f;
    def.angularDamping = 0.1f;
    b2Body* body = world->CreateBody(&def);
    physics::setBodyNode(body, node);
    // syncBodies puts the node's position on the body's origin, so the anchor has to be the
    // shape's own; with another one the picture would stand beside its outline.
    node->setAnchorPoint(PhysicsLoader::getInstance()->getAnchorPointForShape(shapeName));
    node->setUserData(body);
    // Only the beginning of the name is compared, so "ball01" takes the circle and so would
    // "balloon". Other names take their outline from the shapes file.
    if (std::string(shapeName).rfind("ball", 0) == 0) {
        b2CircleShape circle;
        // Half the content width in metres: 64 points at a ratio of 32 would give a radius of 1.
        // The content size leaves out the node's scale.
        circle.m_radius = node->getContentSize().width * 0.5f / PTM_RATIO;
        b2FixtureDef f;
        f.shape = &circle;
        f.friction = 0.1f;
        f.restitution = 0.8f;
        f.density = 1.0f;
        // Category 1, a full mask and group 0 are the same filter the outline branch passes, so
        // both sorts of body collide alike.
        f.filter.categoryBits = 1;
        f.filter.maskBits = 0xFFFF;
        f.filter.groupIndex = 0;
        body->CreateFixture(&f);
    } else {
        PhysicsLoader::getInstance()->addFixturesToBody(body, shapeName, 1, 0xFFFF, 0);
    }
}

// Undoes addSpriteToBox2d, after which the node can be given a body again. The user data must hold
// a body or null, as it is cast unchecked. Box2D forbids destroying a body during a step, so do
// not call this from a contact callback.
void P006::removeBox2dInSprite(eng::Node* node) {
    if (!world || !node) return;
    b2Body* body = static_cast<b2Body*>(node->getUserData());
    if (!body) return;
    // Box2D takes a body's joints with it: the held joint goes first, so no pointer to it is left.
    if (mouseJoint && mouseJoint->GetBodyB() == body) destroyMouseJoint();
    body->GetUserData().pointer = 0;
    world->DestroyBody(body);
    node->setUserData(nullptr);
}

// ---- the start ----

void P006::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    // When no talk is shown the call returns false and the room starts directly.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P006Toy, [this] { onTalkDone(); })) onTalkDone();
}

void P006::onExit() {
    PBase::onExit();
}

void P006::onTalkDone() {
    // Time is measured from here, so the seconds spent in the talk are not simulated when the
    // updates begin.
    stepClock = eng::Clock::nowNanos();
    stepBacklog = 0;
    scheduleUpdate();
    randomGiveGift(0);
    initBoll();
    showGameAds();
    showCameraButton();
    if (babyLayer) babyLayer->setVisible(true);
    // Every 3.5 seconds after a delay of 3 seconds.
    schedule([this](float dt) { animateTableItems(dt); }, 3.5f, eng::REPEAT_FOREVER, 3, kTableItemsKey);
    scheduleBlackboard();
    Common::sound.play("Common:curtain");
    // Lifts the curtain by its scaled height: a saved y of 400, a height of 600 and a scale of 1.5
    // end at 1300.
    if (QDSprite* curtain = layoutSprite("curtain"))
        curtain->runAction(eng::MoveTo::create(
            1,
            eng::Vec2(curtain->getPositionX(), curtain->getSavedPosition().y +
                                                   curtain->getContentSize().height * curtain->getScaleY())));
}

// ---- gifts ----

void P006::randomGiveGift(float delay) {
    // getGift does the counting, so the limit applies to gifts drawn, not to boxes shown.
    if (giftCount >= MAX_GIFTS) return;
    QDSkeletonAnimation* box = layoutSkeleton("giftbox_skeleton");
    if (!box || !box->getParent()) return;
    box->stopAllActions();
    box->playAnimation("aniIdle", true, 0);
    // 150 points beyond the right edge of the screen, converted to the parent's space; the y is
    // left alone.
    const float x =
        box->getParent()->convertToNodeSpace(eng::Vec2(visibleOrigin.x + visibleSize.width + 150, 0)).x;
    box->setPosition(eng::Vec2(x, box->getPositionY()));
    box->setVisible(true);
    // Taps count from here on, so the box can be opened while it is still flying in.
    box->setEnabled(true, true);
    box->setToSetupPose();
    // releaseToy faded the box out, and the same node is used for each gift.
    box->setOpacity(255);
    box->runAction(eng::Sequence::create(
        eng::DelayTime::create(delay), eng::CallFunc::create([] { Common::sound.play("P006:6001"); }),
        eng::EaseBackOut::create(eng::MoveTo::create(1, box->getSavedPosition())), eng::CallFunc::create([] {
            if (!IS_CHINA_AUDIT) Common::sound.play("P006:6017");
        }),
        nullptr));
    box->setOnClick([this, box](eng::Node*, QDTouchEvent*) {
        Common::sound.play("P006:6002");
        // Disabled at once, so a second tap cannot draw another gift from the same box.
        box->setEnabled(false, true);
        skel::Animation* open = box->getAnimation("aniOpen");
        // Without the animation the length is 0 and the gift comes out without a wait.
        const float length = open ? open->duration : 0;
        box->playAnimation("aniOpen", false, 0);
        box->addAnimation("aniOpenidle", true, 0, length);
        // The toy appears a third of the way through the opening: after 0.5 s of a 1.5 s
        // animation.
        box->runAction(eng::Sequence::create(eng::DelayTime::create(length / 3),
                                             eng::CallFunc::create([this] { openGift(); }), nullptr));
    });
}

// Draws evenly among the kinds not given yet and marks the one drawn. The returned info has a null
// node when no kind is left or the toy cannot be made; callers must check it.
_ToyInfo P006::getGift() {
    _ToyInfo info;
    std::vector<int> open;
    for (int k = 0; k < ToyKindCount; ++k)
        if (!givenKinds[k]) open.push_back(k);
    if (open.empty()) return info;
    // The random number picks a place in the list, not a kind. With balloon and pig given, the
    // list is 1, 2, 4, 5, 6, and a draw of 2 gives kind 4, the box.
    const int kind = open[static_cast<size_t>(QDUtils::randomInt(static_cast<int>(open.size())))];
    givenKinds[kind] = true;
    ++giftCount;
    const int variant = QDUtils::randomInt(toyeKindNames[kind].variants) + 1;
    return makeToy(static_cast<_eToyKind>(kind), variant);
}

// The variant counts from 1 and must lie within the kind's row of the table. Doll and papaw are
// pictures, such as doll03.png; the other kinds are skeletons whose variant is a skin, such as
// skin02.
_ToyInfo P006::makeToy(_eToyKind kind, int variant) {
    _ToyInfo info;
    char name[64];
    eng::Node* toy = nullptr;
    if (kind == ToyDoll || kind == ToyPapaw) {
        std::snprintf(name, sizeof name, "game/p006_toy/toy/%s%02i.png", toyeKindNames[kind].name, variant);
        toy = QDSprite::create(name, true);
    } else {
        std::snprintf(name, sizeof name, "game/skeleton/p006/%s", toyeKindNames[kind].name);
        QDSkeletonAnimation* s = QDSkeletonAnimation::createWithFile(name, 1.0f);
        if (s) {
            std::snprintf(name, sizeof name, "skin%02i", variant);
            s->setSkin(name);
            // A new skin shows its attachments only after the slots are reset.
            s->setSlotsToSetupPose();
        }
        toy = s;
    }
    QDBase* base = QDBase::convertToQDBase(toy);
    if (!toy || !base) {
        QD_LOG("P006: cannot make the present %s%02i", toyeKindNames[kind].name, variant);
        return info;
    }
    std::snprintf(name, sizeof name, "%s%02i", toyeKindNames[kind].name, variant);
    toy->setName(name);
    QDSkeletonAnimation* box = layoutSkeleton("giftbox_skeleton");
    // The toy becomes a child of the scene, not of the box, so the box's place is converted and
    // the box can fade without it.
    toy->setPosition(convertToNodeSpace(worldOf(box)));
    // Starts invisible at scale 0; openGift grows it to 1.
    toy->setScale(0);
    addChild(toy, 10);
    base->setUserTag(static_cast<float>(kind));
    registerToyTouch(base);
    // No touch is accepted until releaseToy enables the toy.
    base->setEnabled(false, true);
    info.node = toy;
    info.kind = kind;
    info.variant = variant;
    info.posKind = PosInRoom;
    // Records the place at the box; the pop-out that follows does not change it here.
    info.position = worldOf(toy);
    return info;
}

void P006::openGift() {
    const _ToyInfo info = getGift();
    if (!info.node) return;
    if (info.kind == ToyBox) {
        auto* box = static_cast<QDSkeletonAnimation*>(info.node);
        char name[16];
        std::snprintf(name, sizeof name, "aniBox%02i", QDUtils::randomInt(2) + 1);
        // Jumps to the last frame, so the toy box comes out in its final pose. releaseToy reads
        // the animation's name later to choose the reaction.
        if (skel::TrackEntry* e = box->playAnimation(name, false, 0)) e->time = e->endTime;
    }
    // The info is captured by value, because the local one is gone when the callback runs half a
    // second later.
    info.node->runAction(
        eng::Sequence::create(eng::Spawn::create(eng::ScaleTo::create(0.5f, 1),
                                                 eng::MoveBy::create(0.5f, eng::Vec2(0, 300)), nullptr),
                              eng::CallFunc::create([this, info] { releaseToy(info); }), nullptr));
}

void P006::releaseToy(const _ToyInfo& info) {
    // Each release schedules the next box, 5.2 seconds later. At the gift limit randomGiveGift
    // returns and the box stays faded out.
    if (QDSkeletonAnimation* box = layoutSkeleton("giftbox_skeleton"))
        box->runAction(eng::Sequence::create(eng::FadeOut::create(0.2f), eng::DelayTime::create(5),
                                             eng::CallFunc::create([this] { randomGiveGift(0); }), nullptr));
    // Entered only after the pop-out, so findToy does not find a toy that is still rising.
    toys.push_back(info);
    eng::Node* toy = info.node;
    QDBase* base = QDBase::convertToQDBase(toy);
    base->setEnabled(true, true);
    switch (info.kind) {
        case ToyDoll: {
            char shape[16];
            std::snprintf(shape, sizeof shape, "doll%02i", info.variant);
            base->setUserString(shape);
            // From here the world moves the doll, so it gets no move action.
            addSpriteToBox2d(toy, shape);
            break;
        }
        case ToyBalloon:
            ballonTouchEnded(toy);
            break;
        default: {
            bool happy = false;
            // For the toy box the mood follows the animation openGift picked: aniBox02 makes the
            // baby happy, aniBox01 does not.
            if (info.kind == ToyBox)
                happy = static_cast<QDSkeletonAnimation*>(toy)->getAnimationName(0) == "aniBox02";
            makeBabyHappyOrCry(happy, 0);
            toy->stopAllActions();
            toy->runAction(
                eng::MoveTo::create(0.5f, eng::Vec2(toy->getPositionX(), getToyGroundY(toy, info.kind))));
            break;
        }
    }
}

// Returns the resting y in the space of the node's parent, ready for a move action; 0 when there
// is no parent.
float P006::getToyGroundY(eng::Node* node, _eToyKind kind) {
    if (!node || !node->getParent()) return 0;
    eng::Node* parent = node->getParent();
    if (kind == ToyCrystal) {
        if (QDSprite* table = layoutSprite("table")) {
            const eng::Size t = table->getContentSize();
            const eng::Vec2 p = table->convertToNodeSpace(worldOf(node));
            // The crystal may rest on the table when it is within 200 of its middle and no lower
            // than 100 under its top. On a table 800 by 300, a crystal at (450, 250) qualifies and
            // rests at table height 250.
            if (std::fabs(p.x - t.width / 2) < 200 && p.y > t.height - 100)
                return parent->convertToNodeSpace(table->convertToWorldSpace(eng::Vec2(0, t.height - 50))).y;
        }
    }
    // This ground is separate from the physics floor: with an origin of 0 and ads 100 high it is
    // 75, while floorY is 50.
    const float y =
        Common::isAdsRemoved() ? visibleOrigin.y + 10 : visibleOrigin.y + Common::getAdsSize().height - 25;
    const float ground = parent->convertToNodeSpace(eng::Vec2(0, y)).y;
    float lift = 0;
    switch (kind) {
        case ToyPig:
        case ToyBell:
            lift = 60;
            break;
        case ToyBox:
            lift = 150;
            break;
        case ToyCrystal:
            lift = 80;
            break;
        default:
            break;
    }
    // Adding the part below the anchor stands the node's bottom edge on the ground: ground 10,
    // height 200, anchor 0.5 and lift 60 give 170.
    return ground + node->getContentSize().height * node->getAnchorPoint().y + lift;
}

void P006::ballonTouchEnded(eng::Node* balloon) {
    if (!balloon || !balloon->getParent()) return;
    balloon->stopAllActions();
    // 150 below the top of the screen, measured in the parent's units.
    const float target =
        balloon->getParent()->convertToNodeSpace(eng::Vec2(0, visibleRect.getMaxY())).y - 150;
    Common::sound.play("P006:6021");
    balloon->runAction(
        eng::Sequence::create(eng::MoveTo::create(std::fabs(target - balloon->getPositionY()) / 100,
                                                  eng::Vec2(balloon->getPositionX(), target)),
                              eng::CallFunc::create([balloon] {
                                  // Bobs 10 down and back up until the balloon's actions are
                                  // stopped, as the next call of this method does first.
                                  balloon->runAction(eng::RepeatForever::create(eng::Sequence::create(
                                      eng::MoveBy::create(1, eng::Vec2(0, -10)),
                                      eng::MoveBy::create(1, eng::Vec2(0, 10)), nullptr)));
                              }),
                              nullptr));
}

// ---- happiness ----

void P006::makeBabyHappyOrCry(bool happy, float delay) {
    if (!babyLayer) return;
    // A new reaction replaces one still waiting, so two calls within the delay count once.
    babyLayer->stopActionByTag(TAG_REACTION);
    babyLayer->runAction(
        tagged(eng::Sequence::create(eng::DelayTime::create(delay),
                                     eng::CallFunc::create([this, happy] { applyReaction(happy); }), nullptr),
               TAG_REACTION));
}

void P006::applyReaction(bool happy) {
    if (happy) {
        // Clamped at both ends, so extra happy reactions at the top are not saved up against later
        // crying.
        happiness = std::min(happiness + 1, MAX_HAPPINESS);
        char name[32];
        std::snprintf(name, sizeof name, "aniBabyhappy%02i", QDUtils::randomInt(2) + 1);
        if (babySkeleton) {
            playBabyAnimation(babySkeleton, name, false, 0);
            XJUtils::playParticle("particles/getxinqing.plist", babySkeleton, eng::Vec2(150, 340), 100);
        }
        if (happinessBar)
            XJUtils::playParticle("particles/jindutiao.plist", happinessBar,
                                  eng::Vec2(happinessBar->getContentSize().width / 2,
                                            happinessBar->getContentSize().height / 2),
                                  100);
    } else {
        happiness = std::max(happiness - 1, 0);
        if (babySkeleton) playBabyAnimation(babySkeleton, "aniBabycry", false, 0);
    }
    if (!happinessBar) return;
    // Ends a fill still running along with its check for the next button; the new fill starts from
    // the percentage reached so far.
    happinessBar->stopAllActions();
    happinessBar->runAction(eng::Sequence::create(
        eng::ProgressFromTo::create(0.8f, happinessBar->getPercentage(),
                                    static_cast<float>(happiness * 100 / MAX_HAPPINESS)),
        eng::CallFunc::create([this] {
            // Checked when the fill ends, so the button comes after the bar looks full.
            if (happiness >= MAX_HAPPINESS) setNextButton(true, nullptr);
        }),
        nullptr));
}

// ---- the balls and the table items ----

void P006::initBoll() {
    if (eng::Node* layer = sceneJson ? sceneJson->getSubNode("boll_layer_1") : nullptr) {
        for (eng::Node* ball : layer->getChildren()) {
            QDBase* b = QDBase::convertToQDBase(ball);
            if (!b) continue;
            ball->stopAllActions();
            // The saved place and not the current one, so a ball caught in mid-swing does not
            // shift its centre.
            const eng::Vec2 home = b->getSavedPosition();
            // The offset lies between -6 and 7 across and between -5 and 8 up, drawn once for each
            // ball.
            const eng::Vec2 away = home + eng::Vec2(static_cast<float>(7 - QDUtils::randomInt(14)),
                                                    static_cast<float>(8 - QDUtils::randomInt(14)));
            ball->runAction(eng::RepeatForever::create(eng::Sequence::create(
                eng::MoveTo::create(1.5f, away), eng::MoveTo::create(1.5f, home), nullptr)));
        }
    }
    if (eng::Node* layer = sceneJson ? sceneJson->getSubNode("boll_layer_2") : nullptr) {
        int index = 0;
        for (eng::Node* ball : layer->getChildren()) {
            QDBase* b = QDBase::convertToQDBase(ball);
            QDSprite* s = dynamic_cast<QDSprite*>(b);
            if (!b) continue;
            b->noClickMoveEffect();
            // Numbers only the children that have a base; the number makes each ball's throttle
            // key its own.
            b->setUserTag(static_cast<float>(index++));
            b->setMoveAble(true);
            // Used as a tap handler: it plays the squash at most once a second for each ball, then
            // returns false so that no drag begins.
            b->setOnTouchAble([s, b](eng::Node*, QDTouchEvent*) {
                char key[32];
                std::snprintf(key, sizeof key, "click_boll_%i", static_cast<int>(b->getUserTag()));
                if (s && QDUtils::canClick(key, 1000)) XJUtils::playScalingUpAndDownQEffect(s, 1, nullptr);
                return false;
            });
        }
    }
}

void P006::animateTableItems(float) {
    const char* name = kTableItems[s_tableItem];
    // Advanced before the lookup, so an item missing from the layout costs one turn and does not
    // stop the cycle. After index 4 comes 0.
    s_tableItem = (s_tableItem + 1) % 5;
    QDSprite* item = layoutSprite(name);
    if (!item) return;
    const std::string shadow = std::string(name) + "_s";
    // The shadow is the item's name plus "_s", such as "bead_s".
    XJUtils::playScalingUpAndDownQEffect(item, 1, layoutSprite(shadow.c_str()));
}

// ---- photo hooks ----

void P006::onSnapshotBefore() {
    // Keeps the happiness bar and its frame out of the photo. onSnapshotClosed must list the same
    // nodes, or one would stay hidden.
    PBase::onSnapshotBefore();
    for (eng::Node* n :
         {static_cast<eng::Node*>(happinessBar), static_cast<eng::Node*>(layoutSprite("bar_outside")),
          static_cast<eng::Node*>(layoutSprite("bar_bottom"))})
        if (n) n->setVisible(false);
}

void P006::onSnapshotClosed() {
    PBase::onSnapshotClosed();
    // Shows the three nodes whatever their state was before the photo.
    for (eng::Node* n :
         {static_cast<eng::Node*>(happinessBar), static_cast<eng::Node*>(layoutSprite("bar_outside")),
          static_cast<eng::Node*>(layoutSprite("bar_bottom"))})
        if (n) n->setVisible(true);
}

// Returns the first toy of the kind in order of release, or null while none has been released.
eng::Node* P006::findToy(_eToyKind kind) const {
    for (const _ToyInfo& t : toys)
        if (t.kind == kind) return t.node;
    return nullptr;
}
