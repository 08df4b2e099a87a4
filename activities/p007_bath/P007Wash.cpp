// P007: the washing (gel and its rising bubbles, soap and foam over the stains, the shower's rinse), the
// change to the dressing scene (washcloth, perfume, bedgown), the reward and the toys in the water.
#include <algorithm>

#include "activities/p007_bath/P007.h"
#include "activities/p007_bath/P007Helpers.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "skeleton/Animation.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"

using namespace p007;

namespace {
// Tag of the perfume's spray emitter on its drag copy: initScent's pick-up step adds the child
// under it and the move handler finds it again by it.
constexpr int TAG_SPRAY = 7001;
const eng::Vec2 kPickUpOffset(-30, 30);

// Measured in world space, because foams, stains and beads need not share a parent; STAIN_REACH is
// therefore a world distance wherever this is used.
float distanceOf(eng::Node* a, eng::Node* b) {
    return worldOf(a).distance(worldOf(b));
}

// The result is in the node's own coordinates: right for a child's position or for
// convertToWorldSpace, wrong as a position in the node's parent.
eng::Vec2 centreOf(eng::Node* n) {
    const eng::Size s = n->getContentSize();
    return eng::Vec2(s.width / 2, s.height / 2);
}
}  // namespace

void P007::returnTool(QDSprite* tool) {
    touchEndedWithDragItem(tool);
    clickSound();
    showTip(1.5f);
}

// Null onMove and onEnd go straight to the setters. The soap, perfume, washcloth and bedgown pass
// null and set their own handlers afterwards, so those calls must stay below initTool or they
// would be overwritten.
void P007::initTool(QDSprite* tool, float scale, const std::function<void(QDSprite*)>& onPick,
                    const QDTouchBoolCallback& onMove, const QDTouchCallback& onEnd) {
    if (!tool) return;
    tool->noClickMoveEffect();
    // The lambda keeps its own copy of onPick, since it runs long after initTool has returned. The
    // hint is cancelled before the copy is made, and without a copy the touch is refused.
    tool->setOnTouchAble([this, tool, scale, onPick](eng::Node*, QDTouchEvent* e) {
        clickSound();
        cancelTip();
        QDSprite* copy = touchAbleWithDragItem(tool, e, scale, kPickUpOffset);
        if (copy && onPick) onPick(copy);
        return copy != nullptr;
    });
    tool->setOnWillMoveTo(onMove);
    tool->setOnTouchEnded(onEnd);
    tool->setMoveAble(true);
}

// ---- the shower gel and the bubbles ----

void P007::initShowergel() {
    // The gel pours from the move handler, not on release: the first move with the finger over the
    // tub and the baby in bathLayer starts it. The finger's place decides, not that of the copy,
    // which is drawn apart from it.
    QDSprite* gel = sprite("showergel");
    if (!gel) return;
    gel->setUserTag(1);
    initTool(
        gel, 1.2f, nullptr,
        [this, gel](eng::Node*, QDTouchEvent* e) {
            QDSprite* copy = touchMoveWithDragItem(gel, e);
            QDSprite* tub = sprite("bathtub");
            eng::Node* bubbles = sceneJson->getSubNode("bubbles_layer");
            if (!copy || !tub || !bubbles || !baby || baby->getParent() != bathLayer || !e || !e->touch ||
                !tub->containsTouchLocation(e->touch))
                return false;
            gel->setUserTag(0);
            // With the touch cancelled, later moves can't start a second pour and the release
            // handler doesn't run. That is why the sequence below calls returnTool itself at its
            // end.
            cancelTouch(gel, e);
            // The bubble layer's centre goes through world space into the copy's parent, because
            // MoveTo works in the parent's coordinates; the offset then holds the bottle up and to
            // the left of that point.
            const eng::Vec2 to =
                copy->getParent()->convertToNodeSpace(bubbles->convertToWorldSpace(centreOf(bubbles))) +
                eng::Vec2(-30, 110);
            copy->stopAllActions();
            // Timing: 0.3 s to move and tilt, then three drops that start at 0, 0.3 and 0.6 s. The
            // last one falls for 0.5 s and fades for 0.1 s, so it is gone at 1.2 s, just when the
            // delay ends and the foam appears. Change the drops and the delay together.
            copy->runAction(eng::Sequence::create(
                eng::Spawn::create(eng::MoveTo::create(0.3f, to), eng::RotateTo::create(0.3f, -40), nullptr),
                eng::CallFunc::create([this, copy] {
                    Common::sound.play("P007:7007");
                    // Worked out inside the callback, after the tilt, so the point on the copy is
                    // converted with its final position and rotation.
                    const eng::Vec2 from =
                        bathLayer->convertToNodeSpace(copy->convertToWorldSpace(eng::Vec2(4, 74)));
                    for (int i = 0; i < 3; ++i) {
                        QDSprite* drop = QDSprite::create("game/p007_bath/bead.png");
                        if (!drop) continue;
                        drop->setPosition(from);
                        drop->setVisible(false);
                        bathLayer->addChild(drop, 100);
                        drop->runAction(eng::Sequence::create(
                            eng::DelayTime::create(0.3f * i), eng::Show::create(),
                            eng::MoveBy::create(0.5f, eng::Vec2(0, -100)), eng::FadeOut::create(0.1f),
                            eng::RemoveSelf::create(), nullptr));
                    }
                }),
                eng::DelayTime::create(1.2f), eng::CallFunc::create([this, gel] {
                    QDSkeletonAnimation* foam = skeleton("bubble_skeleton");
                    // A second pour finds the foam visible and skips its appearance and sound; it
                    // still makes a bubble and returns the bottle.
                    if (foam && !foam->isVisible()) {
                        foam->setVisible(true);
                        foam->playAnimation("aniAppear", false, 0);
                        foam->addAnimation("aniIdle", true, 0, 0);
                        Common::sound.play("P007:7002");
                        // The sound is cut when the appearing animation ends. Without that
                        // animation the delay is 0 and the sound stops almost at once.
                        skel::Animation* a = foam->getAnimation("aniAppear");
                        runAction(eng::Sequence::create(
                            eng::DelayTime::create(a ? a->duration : 0),
                            eng::CallFunc::create([] { Common::sound.stop("P007:7002"); }), nullptr));
                    }
                    // One bubble comes at once, then one every 2 s. The key lets washingDone stop
                    // the timer.
                    createBubbles(0);
                    schedule([this](float dt) { createBubbles(dt); }, 2, eng::REPEAT_FOREVER, 0, kBubblesKey);
                    returnTool(gel);
                }),
                nullptr));
            return false;
        },
        [this, gel](eng::Node*, QDTouchEvent*) { returnTool(gel); });
}

// A bubble starts at a random point of the layer and rises d points at about 50 a second. With d =
// 400 it fades in over 0.6 s while rising 30, reaches 300 after 6 s more and fades out over the
// last 100 in 2 s. The targets are absolute, counted from p, so the stages join without a jump.
// std::max keeps randomInt's argument at 1 or more for a layer without size.
void P007::createBubbles(float) {
    eng::Node* layer = sceneJson ? sceneJson->getSubNode("bubbles_layer") : nullptr;
    if (!layer) return;
    const eng::Size size = layer->getContentSize();
    const eng::Vec2 p(float(QDUtils::randomInt(std::max(1, int(size.width)))),
                      float(QDUtils::randomInt(std::max(1, int(size.height)))));
    const float d = 300 + QDUtils::randomInt(300);
    char file[64];
    // The number is padded to three digits: 4 gives bubble004.png.
    snprintf(file, sizeof file, "game/p007_bath/bubble/bubble%03i.png", 4 + QDUtils::randomInt(7));
    QDSprite* bubble = QDSprite::create(file);
    if (!bubble) return;
    bubble->setPosition(p);
    bubble->setOpacity(0);
    bubble->noClickMoveEffect();
    layer->addChild(bubble);
    bubble->runAction(
        eng::Sequence::create(eng::Spawn::create(eng::MoveTo::create(0.6f, p + eng::Vec2(0, 30)),
                                                 eng::FadeIn::create(0.6f), nullptr),
                              eng::MoveTo::create(0.75f * d / 50, p + eng::Vec2(0, 0.75f * d)),
                              eng::Spawn::create(eng::MoveTo::create(0.25f * d / 50, p + eng::Vec2(0, d)),
                                                 eng::FadeOut::create(0.25f * d / 50), nullptr),
                              eng::RemoveSelf::create(), nullptr));
    bubble->setClickAble(true);
    // Stopping all actions also drops the RemoveSelf at the end of the rise, so the popping
    // sequence needs its own or the bubble would stay in the layer. The burst is added to the
    // scene, so the bubble's fade doesn't touch it.
    bubble->setOnClick([this, bubble](eng::Node*, QDTouchEvent*) {
        bubble->setEnabled(false, false);
        bubble->stopAllActions();
        Common::sound.play("P007:7003");
        XJUtils::playParticle("particles/clickpaopao.plist", this, convertToNodeSpace(worldOf(bubble)), 100);
        bubble->runAction(eng::Sequence::create(eng::FadeOut::create(0.1f), eng::DelayTime::create(1.5f),
                                                eng::RemoveSelf::create(), nullptr));
    });
}

// ---- the soap and the foam ----

void P007::initSoap() {
    soap = sprite("soap");
    if (!soap) return;
    // The soap's tag runs the other way from the dressing tools': 0 while stains are uncovered, 1
    // once addFoam has covered them all.
    soap->setUserTag(0);
    initTool(
        soap, 1.2f,
        [](QDSprite* copy) { XJUtils::playParticle("particles/paopao.plist", copy, centreOf(copy), 100); },
        nullptr, nullptr);
    // Foam goes where the copy is, not under the finger, and only while the baby sits in
    // bathLayer.
    soap->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(soap, e);
        if (copy && baby && bathLayer && baby->getParent() == bathLayer) rubSoap(worldOf(copy));
        return false;
    });
    // This release stands in for returnTool because the bubble emitter must be stopped on the copy
    // that touchEndedWithDragItem gives back. It expects the emitter to be the copy's first child;
    // another kind of child fails the cast and is left alone.
    soap->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) {
        if (QDSprite* copy = touchEndedWithDragItem(soap)) {
            const auto& children = copy->getChildren();
            if (!children.empty())
                if (auto* p = dynamic_cast<eng::Particles*>(children.front())) p->stopSystem();
        }
        clickSound();
        showTip(2);
    });
}

// The limit counts the layer's children, not the foams list, so foams still fading under the
// shower count until they are removed. A true result means addFoam really placed one; it can still
// refuse when the picture doesn't load.
bool P007::rubSoap(const eng::Vec2& world) {
    if (!foamLayer || !QDUtils::canClick("rub_soap", 50) || int(foamLayer->getChildrenCount()) >= MAX_FOAMS ||
        !isSoapEnable(world))
        return false;
    if (!Common::sound.isPlaying("P007:7015")) Common::sound.play("P007:7015");
    return addFoam(world);
}

bool P007::addFoam(const eng::Vec2& world) {
    QDSprite* foam = foamLayer ? QDSprite::create("game/p007_bath/foam.png") : nullptr;
    if (!foam) return false;
    foam->setPosition(foamLayer->convertToNodeSpace(world));
    foam->setScale(0.01f);
    foam->setOpacity(0);
    foamLayer->addChild(foam);
    foam->runAction(
        eng::Spawn::create(eng::ScaleTo::create(0.3f, 1), eng::FadeTo::create(0.3f, 255), nullptr));
    // An enabled stain is one not yet covered. Each foam disables the stains within reach, and
    // when none is left enabled the soap's tag becomes 1 and this search is skipped from then on.
    // Covered stains stay in the list until rinseBubbles takes them out.
    if (soap && soap->getUserTag() == 0) {
        bool all = true;
        for (QDSprite* stain : stains) {
            if (stain->isEnabled() && worldOf(stain).distance(world) <= STAIN_REACH)
                stain->setEnabled(false, false);
            all = all && !stain->isEnabled();
        }
        if (all) soap->setUserTag(1);
    }
    // The list runs from the highest foam to the lowest, so the shower can take from the front.
    // The new foam goes before the first one that is not higher: into 300, 200, 100 a foam at 200
    // goes in second place, ahead of the old 200.
    const float y = foam->getPositionY();
    auto at =
        std::find_if(foams.begin(), foams.end(), [y](eng::Node* f) { return !(f->getPositionY() > y); });
    // The list holds its own reference, given back in rinseBubbles; an erase anywhere else must
    // release as well.
    foam->retain();
    foams.insert(at, foam);
    return true;
}

// Tests the point against the bounding box attachment in the skeleton's "box2" slot. The bounds
// are rebuilt on each call, so the area follows the baby's current pose. Without a baby, the slot
// or a box attached to it, no foam is allowed.
bool P007::isSoapEnable(const eng::Vec2& worldPoint) {
    skel::Skeleton* sk = baby ? baby->getSkeleton() : nullptr;
    skel::Slot* slot = sk ? sk->findSlot("box2") : nullptr;
    auto* box = slot ? dynamic_cast<skel::BoundingBoxAttachment*>(slot->getAttachment()) : nullptr;
    if (!box) return false;
    skel::SkeletonBounds bounds;
    bounds.update(*sk, false);
    const skel::Polygon* polygon = bounds.getPolygon(box);
    const eng::Vec2 p = baby->convertToNodeSpace(worldPoint);
    return polygon && polygon->containsPoint(p.x - sk->x, p.y - sk->y);
}

// ---- the shower ----

void P007::initShower() {
    // Set before the shower head is looked up, so soap works even without one; until then rubSoap
    // and addFoam refuse. Mind the names: "bubble_layer" holds the soap's foam, "bubbles_layer"
    // the gel's rising bubbles.
    foamLayer = sceneJson ? sceneJson->getSubNode("bubble_layer") : nullptr;
    QDSprite* head = sprite("showerhead");
    if (!head) return;
    head->noClickMoveEffect();
    // The shower toggles on touch down: a running, visible spray stops, otherwise it starts. A
    // touch that canClick turns down changes nothing but is still accepted, so its release asks
    // for a hint.
    head->setOnTouchAble([this](eng::Node*, QDTouchEvent*) {
        if (QDUtils::canClick("click_shower", 1000)) {
            cancelTip();
            eng::Particles* shower = particle("shower_particle");
            if (shower && shower->isActive() && shower->isVisible()) {
                shower->stopSystem();
                setIsRinse(false);
            } else {
                restartParticle(shower);
                setIsRinse(true);
            }
        }
        return true;
    });
    head->setOnWillMoveTo([](eng::Node*, QDTouchEvent*) { return false; });
    head->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) { showTip(1.5f); });
    head->setMoveAble(true);
}

// Turning the water off is what ends the washing: rinsing the last foam isn't enough, the shower
// must then be closed with stains and foams both empty. The test of dressLayer keeps the change
// from running again once the dressing scene shows.
void P007::setIsRinse(bool on) {
    if (foamLayer) foamLayer->stopAllActions();
    showering = on;
    if (on) {
        Common::sound.play("P007:7004");
        schedule([this](float dt) { rinseBubbles(dt); }, 0.2f, eng::REPEAT_FOREVER, 0.3f, kRinseKey);
        return;
    }
    Common::sound.stop("P007:7004");
    unschedule(kRinseKey);
    if (stains.empty() && foams.empty() && dressLayer && !dressLayer->isVisible()) washingDone();
}

// Each step takes up to three foams from the front, the highest ones. A full 200 need 67 steps:
// the first after 0.3 s, the last 66 × 0.2 s later, at about 13.5 s.
void P007::rinseBubbles(float) {
    for (int i = 0; i < 3 && !foams.empty(); ++i) {
        eng::Node* foam = foams.front();
        foams.erase(foams.begin());
        // A foam may still be growing from addFoam; those actions would fight the shrinking and
        // fading.
        foam->stopAllActions();
        foam->runAction(eng::Sequence::create(
            eng::Spawn::create(eng::FadeTo::create(0.3f, 0), eng::ScaleTo::create(0.3f, 0.3f), nullptr),
            eng::RemoveSelf::create(), nullptr));
        // One foam washes off at most one stain and wets at most one bead, the first found within
        // reach. Two stains under a single foam need a second foam near them.
        auto stain = std::find_if(stains.begin(), stains.end(),
                                  [foam](QDSprite* s) { return distanceOf(s, foam) <= STAIN_REACH; });
        if (stain != stains.end()) {
            // The pointer is saved first because erase makes the iterator invalid. The release
            // gives back the list's reference.
            QDSprite* s = *stain;
            stains.erase(stain);
            s->runAction(eng::FadeOut::create(0.2f));
            s->release();
        }
        // For beads, enabled means not shown yet. A rinsed foam disables a near one and fades it
        // in as a drop for the washcloth to wipe.
        auto bead = std::find_if(beads.begin(), beads.end(), [foam](QDSprite* b) {
            return b->isEnabled() && distanceOf(b, foam) <= STAIN_REACH;
        });
        if (bead != beads.end()) {
            (*bead)->setEnabled(false, false);
            (*bead)->runAction(eng::FadeIn::create(0.3f));
        }
        // Released last, since the distance tests above still read the foam's position; its layer
        // keeps it alive until RemoveSelf.
        foam->release();
    }
}

// The head pulses in two cases: something is left to rinse and the water is off, or nothing is
// left and the water still runs. While rinsing is under way the hint is asked for again 2 s later.
void P007::showShowerTip() {
    QDSprite* head = sprite("showerhead");
    const bool left = !stains.empty() || !foams.empty();
    if (!left && !showering) return;
    if (left && showering) return showTip(2);
    if (!head) return;
    // Removes the pulse of an earlier hint, so two don't scale the head at once. One round is
    // three beats of 0.4 s and a rest of 1.5 s, 2.7 s in all.
    head->stopActionByTag(TAG_PULSE);
    auto* beat =
        eng::Sequence::create(eng::ScaleTo::create(0.2f, 1.03f), eng::ScaleTo::create(0.2f, 1), nullptr);
    head->runAction(tagged(eng::RepeatForever::create(eng::Sequence::create(
                               eng::Repeat::create(beat, 3), eng::DelayTime::create(1.5f), nullptr)),
                           TAG_PULSE));
    // The emitter is made once and kept as the head's user reference; later hints restart it.
    if (auto* p = dynamic_cast<eng::Particles*>(head->getUserRef())) {
        p->resetSystem();
        return;
    }
    const eng::Size s = head->getContentSize();
    const eng::Vec2 w = head->convertToWorldSpace(eng::Vec2(s.width / 2, s.height * 0.85f));
    if (eng::Particles* p = eng::Particles::create("particles/chongshuitishi.plist")) {
        p->setPosition(convertToNodeSpace(w));
        addChild(p, 100);
        head->setUserRef(p);
    }
}

void P007::washingDone() {
    Common::sound.play("Common:finish");
    if (!IS_CHINA_AUDIT) Common::sound.play("P007:7013", 0, 2, false, nullptr, 1);
    for (const char* name : {"showerhead", "showergel"})
        if (QDSprite* s = sprite(name)) s->setEnabled(false, false);
    if (soap) soap->setEnabled(false, false);
    cancelTip();
    unschedule(kBubblesKey);
    schedule([this](float dt) { motherTalkWithSelf(dt); }, 10, eng::REPEAT_FOREVER, 10, kMotherKey);
    // The bath starts to fade at 1.5 s and is hidden at 2 s, the moment the dressing layers are
    // shown, so the two scenes don't overlap. Keep both sums equal when changing either.
    eng::Node* leaving[4] = {bathLayer, sceneJson->getSubNode("wash_tools_layer"),
                             magnifyProgress ? magnifyProgress->getParent() : nullptr, sprite("showerhead")};
    for (eng::Node* n : leaving)
        if (n)
            n->runAction(eng::Sequence::create(eng::DelayTime::create(1.5f), eng::FadeOut::create(0.5f),
                                               eng::Hide::create(), nullptr));
    eng::Node* tools = sceneJson->getSubNode("dress_tools_layer");
    for (eng::Node* n : {dressLayer, tools}) {
        if (!n) continue;
        // Transparent from the start, so Show at 2 s reveals nothing yet and wireDressing can move
        // the baby over before the fade-in. The flag makes the wiring and the hint run for
        // dressLayer alone, not a second time for the tools.
        n->setOpacity(0);
        const bool first = n == dressLayer;
        n->runAction(eng::Sequence::create(eng::DelayTime::create(2), eng::Show::create(),
                                           eng::CallFunc::create([this, first] {
                                               if (first) wireDressing();
                                           }),
                                           eng::FadeIn::create(0.5f), eng::CallFunc::create([this, first] {
                                               if (first) showTip(1.5f);
                                           }),
                                           nullptr));
    }
}

void P007::wireDressing() {
    if (baby && dressLayer) {
        XJUtils::reorderNodeToOtherParent(baby, dressLayer, true, -1);
        // The marker node gives the baby's place and drawing order; its position goes through
        // world space because its parent may differ from dressLayer.
        if (eng::Node* mark = sceneJson->getSubNode("dress_baby_skeleton")) {
            baby->setPosition(dressLayer->convertToNodeSpace(worldOf(mark)));
            baby->setLocalZOrder(mark->getLocalZOrder());
        }
    }
    initScent();
    initWashcloth();
    initBedgown();
}

void P007::motherTalkWithSelf(float) {
    // Skipped while the last line still plays, so the voice doesn't overlap itself.
    if (!IS_CHINA_AUDIT && !Common::sound.isPlaying("P007:7014")) Common::sound.play("P007:7014");
}

// ---- the dressing ----

void P007::initScent() {
    QDSprite* scent = sprite("scent");
    if (!scent) return;
    // For the perfume, washcloth and bedgown a tag of 1 means still to do and 0 done;
    // checkIsAllFinish reads these tags.
    scent->setUserTag(1);
    initTool(
        scent, 1.2f,
        [this](QDSprite* copy) {
            // Each pick-up makes a new copy, so each gets its own emitter, hidden and stopped
            // until the move handler restarts it. The marker's position is used as it stands, as a
            // point inside the copy.
            if (eng::Particles* spray = eng::Particles::create("particles/penwu.plist")) {
                eng::Node* mark = sceneJson->getSubNode("spray_particle");
                spray->setPosition(mark ? mark->getPosition() : centreOf(copy));
                spray->setVisible(false);
                spray->stopSystem();
                copy->addChild(spray, 1, TAG_SPRAY);
            }
        },
        nullptr, nullptr);
    scent->setOnWillMoveTo([this, scent](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(scent, e);
        eng::Node* target = sceneJson->getSubNode("scent_layer");
        if (!copy || !target) return false;
        const eng::Vec2 p = target->convertToNodeSpace(worldOf(copy));
        const eng::Size s = target->getContentSize();
        // The area is tested first, so moves outside it don't use up the pause between two sprays.
        if (!eng::Rect(0, 0, s.width, s.height).containsPoint(p) || !QDUtils::canClick("spray_scent", 1000))
            return false;
        restartParticle(dynamic_cast<eng::Particles*>(copy->getChildByTag(TAG_SPRAY)));
        Common::sound.play("P004:4003");
        // The count is a member and carries over from one drag to the next. The test for exactly 3
        // gives the reward once; later sprays still puff but change nothing.
        if (++sprayCount == 3) {
            Common::sound.play("Common:new");
            XJUtils::playParticle("particles/xiangxiang.plist", this, centreOf(this), 100);
            scent->setUserTag(0);
            checkIsAllFinish();
        }
        return false;
    });
    scent->setOnTouchEnded([this, scent](eng::Node*, QDTouchEvent*) { returnTool(scent); });
}

void P007::initWashcloth() {
    QDSprite* cloth = sprite("washcloth");
    if (!cloth) return;
    cloth->setUserTag(1);
    initTool(
        cloth, 1,
        [](QDSprite* copy) { copy->loadSpriteTexture("game/p007_bath/washcloth_open.png", false, true); },
        nullptr, nullptr);
    cloth->setOnWillMoveTo([this, cloth](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(cloth, e);
        if (!copy || !baby) return false;
        if (e && e->touch && !Common::sound.isPlaying("Common:face") && baby->containsTouchLocation(e->touch))
            Common::sound.play("Common:face");
        // Bead positions are compared directly with this point, so they must be in the baby's own
        // coordinates. The reach of 40 is measured in that space here, not in the world as in
        // rinseBubbles.
        const eng::Vec2 q = baby->convertToNodeSpace(worldOf(copy));
        // A bead still enabled was never shown, so it is taken wherever the cloth is; otherwise
        // drops the shower missed would block the finish unseen. Each move takes one bead: with
        // three beads, one of them unseen, at least three moves are needed.
        auto taken = std::find_if(beads.begin(), beads.end(), [q](QDSprite* b) {
            return b->isEnabled() || b->getPosition().distance(q) <= STAIN_REACH;
        });
        // Once the list is empty each further wipe ends here, so the reward isn't repeated.
        if (taken == beads.end()) return false;
        QDSprite* bead = *taken;
        beads.erase(taken);
        bead->setEnabled(true, false);
        bead->runAction(eng::FadeOut::create(0.5f));
        bead->release();
        if (!beads.empty()) return false;
        playBabyAnimation(baby, "aniBabyhappy01", false, 0);
        Common::sound.play("Common:new");
        XJUtils::playParticle("particles/dryclean.plist", this, centreOf(this), 100);
        cloth->setUserTag(0);
        checkIsAllFinish();
        return false;
    });
    cloth->setOnTouchEnded([this, cloth](eng::Node*, QDTouchEvent*) {
        // The folded picture is put back before returnTool, while the copy can still be reached
        // through the tool.
        if (QDSprite* copy = dragCopy(cloth))
            copy->loadSpriteTexture("game/p007_bath/bg/washcloth.png", false, true);
        returnTool(cloth);
    });
}

void P007::initBedgown() {
    QDSprite* gown = sprite("bedgown");
    if (!gown) return;
    gown->setUserTag(1);
    initTool(
        gown, 1.2f,
        [](QDSprite* copy) { copy->loadSpriteTexture("game/p007_bath/bedgown_open.png", false, true); },
        nullptr, nullptr);
    gown->setOnWillMoveTo([this, gown](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(gown, e);
        QDSprite* cloth = sprite("washcloth");
        eng::Node* target = sceneJson->getSubNode("scent_layer");
        // The baby must be dry first: while the washcloth's tag is 1 the gown just follows the
        // finger. The perfume isn't required. The limit 0.1 separates the tag values 1 and 0.
        if (!copy || !target || !baby || (cloth && cloth->getUserTag() >= 0.1f)) return false;
        const eng::Vec2 centre = centreOf(target);
        if (target->convertToNodeSpace(worldOf(copy)).distance(centre) > BEDGOWN_REACH) return false;
        playBabyAnimation(baby, "aniBabyhappy01", false, 0);
        // From here the sequence below owns the copy: the gown can't be picked up again, the touch
        // ends, and tag 0 makes the release handler return before it could send the copy back.
        gown->setEnabled(false, false);
        cancelTouch(gown, e);
        gown->setUserTag(0);
        const eng::Vec2 to = copy->getParent()->convertToNodeSpace(target->convertToWorldSpace(centre));
        copy->stopAllActions();
        copy->runAction(eng::Sequence::create(
            eng::MoveTo::create(0.3f, to), eng::CallFunc::create([this, gown, copy] {
                // The dress is a texture swapped into the baby's "dress03" slot. If it can't be
                // loaded the swap is skipped, but the copy still goes and the finish is still
                // checked.
                if (eng::Texture2D* t = eng::Director::getInstance()->getTextureCache()->addImage(
                        "game/skeleton/baby/dress03/clothes17_dress03.png"))
                    baby->setSlotTexture("dress03", t, false);
                copy->setVisible(false);
                // The gown lets go of its copy before RemoveSelf takes it away, so dragCopy can't
                // find it afterwards.
                gown->setUserRef(nullptr);
                Common::sound.play("P007:7017");
                // The bounding box is in the coordinates of the baby's parent, so its middle is
                // converted through the parent, not through the baby.
                const eng::Rect box = baby->getBoundingBox();
                const eng::Vec2 mid(box.getMidX(), box.getMidY());
                XJUtils::playParticle("particles/change.plist", this,
                                      convertToNodeSpace(baby->getParent()->convertToWorldSpace(mid)), 100);
                checkIsAllFinish();
            }),
            eng::RemoveSelf::create(), nullptr));
        return false;
    });
    gown->setOnTouchEnded([this, gown](eng::Node*, QDTouchEvent*) {
        if (gown->getUserTag() < 0.1f) return;
        clickSound();
        showTip(1.5f);
        touchEndedWithDragItem(gown);
    });
}

// Called whenever one of the three tools is done, in whatever order. A tool that isn't in the
// scene doesn't hold up the finish, and the flag lets the reward and the next button come once.
void P007::checkIsAllFinish() {
    if (finished) return;
    for (const char* name : {"washcloth", "scent", "bedgown"})
        if (QDSprite* s = sprite(name))
            if (s->getUserTag() >= 0.1f) return;
    finished = true;
    XJUtils::playParticle("particles/reward01.plist", this, centreOf(this), 100);
    setNextButton(true, [] {});
}

// ---- the toys ----

void P007::initToy() {
    for (int i = 1; i <= 4; ++i) {
        char name[16];
        snprintf(name, sizeof name, "toy_%02i", i);
        QDSprite* toy = sprite(name);
        if (!toy) continue;
        // Remembers the toy's place on the shelf; dropToy sends it back there when another toy
        // takes the water.
        toy->saveCurrentProperties();
        initTool(
            toy, 1, nullptr,
            [this, toy](eng::Node*, QDTouchEvent* e) {
                touchMoveWithDragItem(toy, e);
                return false;
            },
            nullptr);
        toy->setOnTouchEnded([this, toy](eng::Node*, QDTouchEvent* e) {
            QDSprite* tub = sprite("bathtub");
            QDSprite* copy = dragCopy(toy);
            clickSound();
            // A toy floats if the finger is let go over the tub while the bath shows; otherwise
            // its copy goes back to the shelf.
            if (copy && tub && bathLayer && bathLayer->isVisible() && e && e->touch &&
                tub->containsTouchLocation(e->touch))
                dropToy(toy, copy);
            else
                touchEndedWithDragItem(toy);
            showTip(1.5f);
        });
    }
}

// The "bath_toy" marker holds one floating toy as its user reference. A new toy sends the old one
// to its saved place and makes it usable again; without the marker the drop is treated as a miss.
void P007::dropToy(QDSprite* toy, QDSprite* copy) {
    QDSprite* mark = sprite("bath_toy");
    if (!mark) {
        touchEndedWithDragItem(toy);
        return;
    }
    if (auto* old = dynamic_cast<QDSprite*>(mark->getUserRef())) {
        // Its float would carry on at the shelf and double on its next trip.
        old->stopAllActions();
        old->setEnabled(true, false);
        old->runAction(eng::MoveTo::create(0.3f, old->getSavedPosition()));
        mark->setUserRef(nullptr);
    }
    // A floating toy stays disabled, so it can't be dragged out; it comes back when the next toy
    // replaces it.
    toy->setEnabled(false, false);
    copy->stopAllActions();
    copy->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.3f, copy->getParent()->convertToNodeSpace(worldOf(mark))),
        eng::CallFunc::create([toy, copy, mark] {
            toy->setPosition(toy->getParent()->convertToNodeSpace(worldOf(mark)));
            copy->setVisible(false);
            toy->setUserRef(nullptr);
            toy->setVisible(true);
            mark->setUserRef(toy);
            Common::sound.play("P007:7005");
            // 15 points left in 1 s and 15 back in the next add up to nothing, so the toy rocks
            // without drifting.
            toy->runAction(tagged(eng::RepeatForever::create(eng::Sequence::create(
                                      eng::MoveBy::create(1, eng::Vec2(-15, 0)),
                                      eng::MoveBy::create(1, eng::Vec2(15, 0)), nullptr)),
                                  TAG_FLOAT));
        }),
        eng::RemoveSelf::create(), nullptr));
}
