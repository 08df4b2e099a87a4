// Effects and tips the activity scenes share.
#include "shell/helpers/XJUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Random.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/helpers/XJTipHost.h"

// Gives the activity scenes their shared effects, tips and helpers for moving nodes between
// coordinate spaces. Tips are children of the node getTipHost() finds and are known by tag:
// showing one again reuses the child, hiding looks it up and fades it out. Bounces and pulses work
// from the saved position and scale, so a sprite's properties must be saved before they run. This
// field is the only state kept between calls: the tag of the arrow made last, used when an arrow
// is hidden by another position.
int XJUtils::s_lastArrowTag = 0;

namespace {

// Fade to nothing in 0.15 s, then leave the parent.
eng::FiniteTimeAction* fadeAndRemove() {
    return eng::Sequence::create(eng::FadeTo::create(0.15f, 0), eng::RemoveSelf::create(), nullptr);
}

QDSprite* spriteOf(eng::Node* node) {
    return dynamic_cast<QDSprite*>(node);
}

bool isSpriteOf(eng::Node* node, const char* file) {
    QDSprite* s = spriteOf(node);
    return s && std::strcmp(s->getSpriteFileName(), file) == 0;
}

// Hides the tip of the tag on the host: stops it, fades it and removes it; null when there is none.
QDSprite* hideTip(eng::Node* host, int tag) {
    QDSprite* tip = host ? spriteOf(host->getChildByTag(tag)) : nullptr;
    if (!tip) return nullptr;
    tip->stopAllActions();
    tip->runAction(fadeAndRemove());
    // The tip stays on the host until the fade ends after 0.15 s and is then removed, so the
    // returned pointer is good only for a short time.
    return tip;
}

// The finger of the tag, reused when it is one, else made and added.
QDSprite* fingerOn(eng::Node* host, int tag, bool* made) {
    eng::Node* old = host->getChildByTag(tag);
    *made = false;
    if (isSpriteOf(old, XJUtils::kFingerFile)) return spriteOf(old);
    QDSprite* finger = QDSprite::create(XJUtils::kFingerFile);
    if (!finger) return nullptr;
    // Set only on a new finger; a reused one keeps its scale.
    finger->setScale(0.6f * TO_SCALE_HEIGHT);
    host->addChild(finger, XJUtils::kTipZ, tag);
    *made = true;
    return finger;
}

float distance(const eng::Vec2& a, const eng::Vec2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

eng::Node* XJUtils::getTipHost() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // During a transition the running scene is the transition itself, so the tip goes to the scene
    // coming in, which remains afterwards.
    if (auto* fade = dynamic_cast<eng::TransitionScene*>(scene)) scene = fade->getInScene();
    if (!scene) return nullptr;
    const auto& children = scene->getChildren();
    // Searched from the last child, so the host added or ordered last wins. Without a host the
    // scene itself takes the tips.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (dynamic_cast<XJTipHost*>(*it)) return *it;
    return scene;
}

eng::Particles* XJUtils::playParticle(const char* file, eng::Node* parent, const eng::Vec2& position, int z) {
    if (!file || !parent) return nullptr;
    eng::Particles* p = eng::Particles::create(file);
    if (!p) return nullptr;
    eng::Vec2 at = position;
    // Both coordinates below -999 stand for "no position" and give the parent's centre; -999
    // itself is still taken as a position.
    if (position.x < -999 && position.y < -999)
        at = eng::Vec2(parent->getContentSize().width / 2, parent->getContentSize().height / 2);
    // The particles leave the parent by themselves when they finish, so the returned pointer must
    // not be kept beyond that.
    p->setAutoRemoveOnFinish(true);
    parent->addChild(p, z);
    p->setPosition(at);
    return p;
}

// Hands a node to another parent so that it looks the same: world scale and rotation are carried
// over in any case, the place on screen only with keepWorldPosition. Otherwise the old coordinates
// are used as they are in the new parent.
void XJUtils::reorderNodeToOtherParent(eng::Node* node, eng::Node* newParent, bool keepWorldPosition, int z) {
    if (!node || !newParent) return;
    eng::Vec2 position = node->getPosition();
    if (keepWorldPosition && node->getParent())
        position = newParent->convertToNodeSpace(node->getParent()->convertToWorldSpace(position));
    // World scale and rotation pass through the old parent, so they are read before the node is
    // taken off it.
    const eng::Vec2 nodeScale = QDUtils::getNodeToWorldScale(node);
    const eng::Vec2 parentScale = QDUtils::getNodeToWorldScale(newParent);
    const float rotation = QDUtils::getNodeToWorldRotation(node) - QDUtils::getNodeToWorldRotation(newParent);
    // -1 means keep the present order, so it can't be asked for as an order.
    const int zOrder = z == -1 ? node->getLocalZOrder() : z;

    // Holds the node while it has no parent; the removal could otherwise drop its last reference.
    node->retain();
    // Without cleanup: its actions and callbacks go along.
    node->removeFromParentAndCleanup(false);
    node->setPosition(position);
    // The local scale is the node's world scale divided by the parent's: 0.8 under a parent of 0.5
    // becomes 1.6. A parent scale of 0 is left out of the division.
    node->setScale(parentScale.x != 0 ? nodeScale.x / parentScale.x : nodeScale.x,
                   parentScale.y != 0 ? nodeScale.y / parentScale.y : nodeScale.y);
    node->setRotation(rotation);
    newParent->addChild(node, zOrder);
    node->release();
}

// Limits dragging so that the node's box, or that of the reference, stays inside the visible
// screen. The limit applies to the node's position, in its parent's coordinates as they are now;
// after a change of parent or scale it must be set again.
void XJUtils::setNodeJustMoveAbleInScreen(eng::Node* node, eng::Node* reference) {
    QDBase* base = QDBase::convertToQDBase(node);
    if (!base) return;
    eng::Director* d = eng::Director::getInstance();
    const eng::Vec2 origin = d->getVisibleOrigin();
    const eng::Size visible = d->getVisibleSize();
    eng::Node* parent = node->getParent();
    eng::Vec2 low = origin, high = eng::Vec2(origin.x + visible.width, origin.y + visible.height);
    if (parent) {
        low = parent->convertToNodeSpace(low);
        high = parent->convertToNodeSpace(high);
    }
    const eng::Rect screen(low, eng::Size(high.x - low.x, high.y - low.y));

    eng::Vec2 offset;
    eng::Size size;
    if (!reference) {
        const eng::Rect world = base->getContentRectInWorld();
        const eng::Vec2 corner = parent ? parent->convertToNodeSpace(world.origin) : world.origin;
        // The distance from the box's lower left corner to the node's position, which shifts the
        // allowed area away from the screen edge.
        offset = eng::Vec2(node->getPosition().x - corner.x, node->getPosition().y - corner.y);
        size = base->getContentScaleSize();
    } else {
        const eng::Vec2 world =
            parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
        const eng::Vec2 inRef = reference->convertToNodeSpace(world);
        // With a reference its content size is the box. Only the node's scale is applied to it,
        // not the reference's own.
        offset = eng::Vec2(inRef.x * node->getScaleX(), inRef.y * node->getScaleY());
        size = eng::Size(reference->getContentSize().width * node->getScaleX(),
                         reference->getContentSize().height * node->getScaleY());
    }
    // The area is the screen less the box size, moved by the offset. A box 200 wide held at its
    // middle on a screen from 0 to 1000 gets x from 100 to 900.
    base->setMoveAbleRect(eng::Rect(screen.origin.x + offset.x, screen.origin.y + offset.y,
                                    screen.size.width - size.width, screen.size.height - size.height));
}

void XJUtils::playScalingUpAndDownQEffect(QDSprite* sprite, int times, QDSprite* shadow) {
    if (!sprite || times <= 0) return;
    // Works from saved values, not the current ones, so a restart in the middle of a bounce
    // doesn't shift or grow the sprite.
    const eng::Vec2 p = sprite->getSavedPosition();
    const float k = sprite->getSavedScale();
    sprite->stopAllActions();
    // Squash, stretch with a hop of 20, landing, squash, rest. The spawn lasts as long as its
    // longer part, so a round takes 0.1 + 0.3 + 0.3 + 0.1 + 0.1 + 0.5 = 1.4 s.
    auto* round = eng::Sequence::create(
        eng::ScaleTo::create(0.1f, 1.1f * k, 0.9f * k),
        eng::Spawn::create(eng::ScaleTo::create(0.3f, 0.9f * k, 1.1f * k),
                           eng::MoveTo::create(0.2f, eng::Vec2(p.x, p.y + 20)), nullptr),
        eng::MoveTo::create(0.3f, p), eng::ScaleTo::create(0.1f, 1.1f * k, 0.9f * k),
        eng::ScaleTo::create(0.1f, k), eng::DelayTime::create(0.5f), nullptr);
    sprite->runAction(eng::Repeat::create(round, uint64_t(times)));
    if (!shadow) return;
    shadow->stopAllActions();
    // The shadow's round also adds up to 1.4 s, which keeps it in step: it is smallest while the
    // sprite is up. A changed time in one sequence needs the same change in the other. The scales
    // come from the sprite's saved scale, not the shadow's.
    auto* shade =
        eng::Sequence::create(eng::ScaleTo::create(0.1f, 1.1f * k), eng::ScaleTo::create(0.3f, 0.6f * k),
                              eng::ScaleTo::create(0.3f, k), eng::ScaleTo::create(0.1f, 1.1f * k),
                              eng::ScaleTo::create(0.1f, k), eng::DelayTime::create(0.5f), nullptr);
    shadow->runAction(eng::Repeat::create(shade, uint64_t(times)));
}

namespace {
// Three times up to 1.1 and back to the saved scale, 1.2 s in all. Running actions are left alone,
// and null is skipped, which lets callers pass a missing second sprite.
void threePulses(QDSprite* sprite) {
    if (!sprite) return;
    const float k = sprite->getSavedScale();
    auto* pulse =
        eng::Sequence::create(eng::ScaleTo::create(0.2f, 1.1f * k), eng::ScaleTo::create(0.2f, k), nullptr);
    sprite->runAction(eng::Repeat::create(pulse, 3));
}
}  // namespace

void XJUtils::playScaleBigAndSmallAni(QDSprite* sprite, QDSprite* second) {
    threePulses(sprite);
    threePulses(second);
}

void XJUtils::showScaleTip(QDSprite* sprite, QDSprite*, unsigned) {
    if (!sprite) return;
    // Unlike playScaleBigAndSmallAni() this stops the sprite's other actions first, so repeated
    // tips don't pile up. The second sprite and the number are not used.
    sprite->stopAllActions();
    threePulses(sprite);
}

QDSprite* XJUtils::setFingerDragTip(bool show, const eng::Vec2& from, const eng::Vec2& to, unsigned times,
                                    float pause) {
    eng::Node* host = getTipHost();
    if (!host) return nullptr;
    if (!show) return hideTip(host, kFingerDragTag);
    bool made = false;
    QDSprite* finger = fingerOn(host, kFingerDragTag, &made);
    if (!finger) return nullptr;
    finger->stopAllActions();
    // A mostly vertical drag turns the finger by -90: from (100, 100) to (120, 300) the 200 in y
    // outweighs the 20 in x. Equal distances leave it at 0.
    finger->setRotation(std::fabs(from.y - to.y) > std::fabs(from.x - to.x) ? -90.0f : 0.0f);
    finger->setPosition(from);
    finger->setOpacity(0);
    // The finger moves at 250 units a second, so a way of 500 takes 2 s.
    const float d = distance(from, to) / 250.0f;
    // A round holds two strokes, so three times shows six. Place puts the finger back at the start
    // while it is invisible.
    auto* round = eng::Sequence::create(eng::FadeIn::create(0.1f), eng::MoveTo::create(d, to),
                                        eng::FadeOut::create(0.1f), eng::Place::create(from),
                                        eng::DelayTime::create(0.3f), eng::FadeIn::create(0.1f),
                                        eng::MoveTo::create(d, to), eng::FadeOut::create(0.1f),
                                        eng::Place::create(from), eng::DelayTime::create(pause), nullptr);
    // The finger isn't removed after the last round: it stays on the host, faded out, until it is
    // shown again or hidden by its tag.
    finger->runAction(eng::Repeat::create(round, times));
    return finger;
}

QDSprite* XJUtils::setFingerTouchTip(bool show, const eng::Vec2& position, float rotation, unsigned times,
                                     float pause) {
    eng::Node* host = getTipHost();
    if (!host) return nullptr;
    if (!show) return hideTip(host, kFingerTouchTag);
    bool made = false;
    QDSprite* finger = fingerOn(host, kFingerTouchTag, &made);
    if (!finger) return nullptr;
    // The angle is set only on a new finger; one still on the host keeps its old angle.
    if (made) finger->setRotation(rotation);
    finger->stopAllActions();
    finger->setPosition(position);
    finger->setOpacity(0);
    // The moves are relative and cancel out, 20 up and 20 down twice, so each round starts at the
    // given position.
    auto* round = eng::Sequence::create(
        eng::FadeIn::create(0.1f), eng::MoveBy::create(0.3f, eng::Vec2(0, 20)),
        eng::MoveBy::create(0.3f, eng::Vec2(0, -20)), eng::MoveBy::create(0.3f, eng::Vec2(0, 20)),
        eng::MoveBy::create(0.3f, eng::Vec2(0, -20)), eng::FadeOut::create(0.1f),
        eng::DelayTime::create(pause), nullptr);
    // After the last round this tip fades and removes itself, unlike the drag finger.
    finger->runAction(eng::Sequence::create(eng::Repeat::create(round, times), fadeAndRemove(), nullptr));
    return finger;
}

QDSprite* XJUtils::setArrowTip(bool show, _ArrowDirection direction, const eng::Vec2& position,
                               unsigned times) {
    eng::Node* host = getTipHost();
    if (!host) return nullptr;
    // The tag comes from the distance to the origin, cut to a whole number: (300, 400) gives
    // kArrowTagBase + 500. Positions equally far from the origin share a tag, so an arrow shown at
    // (400, 300) takes over that one.
    const int tag = kArrowTagBase + int(distance(position, eng::Vec2(0, 0)));
    if (!show) {
        eng::Node* old = host->getChildByTag(tag);
        // When no arrow has the tag of this position, the arrow made last is hidden instead.
        if (!old) old = host->getChildByTag(s_lastArrowTag);
        QDSprite* arrow = spriteOf(old);
        if (!arrow) return nullptr;
        arrow->stopAllActions();
        arrow->runAction(fadeAndRemove());
        return arrow;
    }
    QDSprite* arrow = spriteOf(host->getChildByTag(tag));
    if (!arrow) {
        s_lastArrowTag = tag;
        arrow = QDSprite::create(kArrowFile);
        if (!arrow) return nullptr;
        arrow->setScale(0.7f * TO_SCALE_HEIGHT);
        host->addChild(arrow, kTipZ, tag);
    }
    float rotation = 0;
    eng::Vec2 bounce;
    // The picture without rotation serves ArrowLeft, and the other directions turn it. The bounce
    // goes the way the arrow points; an unknown direction gets neither turn nor bounce.
    switch (int(direction)) {
        case ArrowLeft:
            bounce = eng::Vec2(-20, 0);
            break;
        case ArrowRight:
            rotation = 180, bounce = eng::Vec2(20, 0);
            break;
        case ArrowUp:
            rotation = 90, bounce = eng::Vec2(0, 20);
            break;
        case ArrowDown:
            rotation = 270, bounce = eng::Vec2(0, -20);
            break;
        default:
            break;
    }
    arrow->stopAllActions();
    arrow->setRotation(rotation);
    arrow->setPosition(position);
    auto* round = eng::Sequence::create(
        eng::MoveTo::create(0.5f, eng::Vec2(position.x + bounce.x, position.y + bounce.y)),
        eng::MoveTo::create(0.5f, position), nullptr);
    arrow->runAction(eng::Sequence::create(eng::Repeat::create(round, times), fadeAndRemove(), nullptr));
    return arrow;
}

// Gives the position of a in the space of b's parent, so b lands on a when it is set there. A node
// without a parent is taken to be in world space already.
eng::Vec2 XJUtils::getSamePositionFromNode(eng::Node* a, eng::Node* b) {
    if (!a || !b) return eng::Vec2();
    eng::Vec2 world =
        a->getParent() ? a->getParent()->convertToWorldSpace(a->getPosition()) : a->getPosition();
    return b->getParent() ? b->getParent()->convertToNodeSpace(world) : world;
}

void XJUtils::restoreNodeToSavedProperty(eng::Node* node, const std::function<void(eng::Node*)>& done,
                                         float duration) {
    QDBase* base = QDBase::convertToQDBase(node);
    // A node that is no QDBase has no saved values: nothing happens and done isn't called.
    if (!base) return;
    node->stopAllActions();
    const eng::Vec2 p = base->getSavedPosition();
    const float k = base->getSavedScale();
    const float r = base->getSavedRotation();
    // Below 0.01 s the values are set at once, and done runs before this call returns.
    if (duration < 0.01f) {
        node->setPosition(p);
        node->setScale(k);
        node->setRotation(r);
        if (done) done(node);
        return;
    }
    // done is the last step of the action, so stopping the node's actions during the flight also
    // drops the call.
    node->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::MoveTo::create(duration, p), eng::ScaleTo::create(duration, k),
                           eng::RotateTo::create(duration, r), nullptr),
        eng::CallFuncN::create([base, done](eng::Node* n) {
            // The saved order returns only on arrival, so the node keeps its present layer while
            // it flies.
            n->setLocalZOrder(base->getSavedZOrder());
            if (done) done(n);
        }),
        nullptr));
}

QDSprite* XJUtils::addStepComplteStar(eng::Node* target, const std::function<void(eng::Node*)>& done,
                                      const eng::Vec2& position) {
    if (!target) return nullptr;
    // The star stays on the target after its animation, so a target gets one only once; a further
    // call returns null and doesn't call done.
    for (eng::Node* child : target->getChildren())
        if (isSpriteOf(child, kStarFile)) return nullptr;
    QDSprite* star = QDSprite::create(kStarFile);
    if (!star) return nullptr;
    eng::Vec2 at = position;
    const eng::Size starSize = star->getContentSize();
    // Both coordinates below -900 mean the lower right corner. A star of 40 by 40 on a target of
    // 200 by 100 sits at (180, 20).
    if (position.x < -900 && position.y < -900)
        at = eng::Vec2(target->getContentSize().width - starSize.width / 2, starSize.height / 2);
    star->setPosition(at);
    target->addChild(star, kTipZ, kStarTag);
    star->stopAllActions();
    eng::Node* host = target;
    // The star grows to 1.4, then shrinks to 1 with three full turns. After 0.3 + 0.2 + 0.1 + 0.3
    // = 0.9 s come the particles, then done.
    star->runAction(eng::Sequence::create(
        eng::DelayTime::create(0.3f), eng::Show::create(), eng::ScaleTo::create(0.2f, 1.4f),
        eng::DelayTime::create(0.1f),
        eng::Spawn::create(eng::ScaleTo::create(0.3f, 1.0f), eng::RotateTo::create(0.3f, -1080.0f), nullptr),
        eng::CallFuncN::create([host, at, done](eng::Node* n) {
            playParticle(kStarParticle, host, at, 100);
            if (done) done(n);
        }),
        nullptr));
    return star;
}

std::vector<QDSprite*> XJUtils::bindSpriteToSkeleton(QDSkeletonAnimation* skeleton,
                                                     std::vector<std::string>& imageFiles,
                                                     std::vector<std::string>& boneNames, int count,
                                                     const eng::Vec2& offset) {
    std::vector<QDSprite*> out;
    if (!skeleton) return out;
    // Clock nanoseconds, or the seeded source in virtual time.
    const uint64_t nanos = eng::seedSource();
    // The remainder brings the 64-bit value under the generator's modulus, 2147483647, before the
    // cast narrows it.
    std::minstd_rand engine(static_cast<std::minstd_rand::result_type>(nanos % 2147483647u));
    // Reorders the caller's own list. Taking the first n names afterwards gives a random choice in
    // which no entry is used twice.
    std::shuffle(boneNames.begin(), boneNames.end(), engine);
    // Without pictures there is nothing to bind.
    if (imageFiles.empty()) return out;
    // Never more sprites than bones; a count of zero or less binds none.
    const int n = std::min(count, int(boneNames.size()));
    for (int i = 0; i < n; ++i) {
        QDSprite* sprite =
            QDSprite::create(imageFiles[size_t(QDUtils::randomInt(int(imageFiles.size())))].c_str());
        // A picture that can't be made leaves its bone empty, so the result may be shorter than
        // count.
        if (!sprite) continue;
        skeleton->addChild(sprite, skeleton->getLocalZOrder() + 1);
        skeleton->bindNodeToBone(sprite, boneNames[size_t(i)], offset, false, 0, false, 1.0f);
        // An extra reference for each returned sprite: the caller has to release them when done.
        sprite->retain();
        out.push_back(sprite);
    }
    return out;
}
