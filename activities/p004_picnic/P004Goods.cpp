// P004: the goods: the bag's goods dragged onto the mat and unpacked there, and the touches of the mat goods
// (a copy or, for the bottle and the scoops, a clone is dragged; what it does is the care's).
#include <cstring>

#include "activities/p004_picnic/P004.h"
#include "activities/p004_picnic/P004Helpers.h"
#include "engine/nodes/Particles.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using namespace p004;

namespace {
constexpr int TAG_SPRAY_PARTICLE = 77;

// The length is checked first, because size minus n would wrap around for a string shorter than
// the tail.
bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The tag holds the kind in its tens and the number in its last digit: 83 is kind 8, number 3, and
// 111 is kind 11, number 1. The added 0.1 keeps a float just under a whole number from being cut
// to the one below. A node that is no QDBase gives 0.
int kindOf(eng::Node* n) {
    QDBase* b = QDBase::convertToQDBase(n);
    return b ? int(b->getUserTag() + 0.1f) / 10 : 0;
}

// A format with a single number ignores n, which is why some callers pass 0. Names are cut at 47
// characters; the diaper's dirt picture with one-digit numbers takes 39.
std::string goodName(const char* format, int kind, int n) {
    char name[48];
    snprintf(name, sizeof name, format, kind, n);
    return name;
}
}  // namespace

// The point is tested in the layer's own space, so the layer may be moved or scaled. A layer that
// is not in the layout counts as not hit.
bool P004::insideLayer(const eng::Vec2& world, const char* name) const {
    eng::Node* layer = layoutNode(name);
    if (!layer) return false;
    const eng::Vec2 p = layer->convertToNodeSpace(world);
    const eng::Size s = layer->getContentSize();
    return eng::Rect(0, 0, s.width, s.height).containsPoint(p);
}

// ---- the bag ----

bool P004::carryItemTouchAble(QDSprite* good, QDTouchEvent* event) {
    const int kind = kindOf(good);
    // The place sprites have nothing on the mat.
    if (kind == 0) return false;
    Common::sound.play("Common:button02");
    QDSprite* copy = touchAbleWithDragItem(good, event, kind == 7 ? 0.5f : 1.0f, eng::Vec2(-30, 30));
    if (!copy) return false;
    const int n = int(good->getUserTag() + 0.1f) % 10;
    // The shadow on the mat marks where the good belongs: show, sound, two blinks in half a
    // second, a second's rest, and again without end. carryItemTouchEnded or unpackGood has to
    // stop it.
    if (eng::Node* shadow = layoutNode(goodName("good%d_%dshadow", kind, n).c_str())) {
        shadow->stopAllActions();
        shadow->runAction(eng::RepeatForever::create(
            eng::Sequence::create(eng::Show::create(), call([] { Common::sound.play("P004:4015"); }),
                                  eng::Blink::create(0.5f, 2), wait(1), nullptr)));
    }
    return true;
}

// Follows the drag until the copy is over the mat, then ends the touch and lets the copy fly to
// its place. The good is unpacked when the copy lands, not when the child lets go.
bool P004::carryItemTouchWillMoveTo(QDSprite* good, QDTouchEvent* event) {
    QDSprite* copy = touchMoveWithDragItem(good, event);
    if (!copy || !insideLayer(worldOf(copy), "goodtouchlayer")) return false;
    Common::sound.stop("P004:4015");
    cancelTouch(good, event);
    const int kind = kindOf(good);
    const std::string matName = goodName("good%d_%d", kind, int(good->getUserTag() + 0.1f) % 10);
    QDSprite* mat = sprite(matName.c_str());
    // The mat good may be a skeleton and not a sprite, as the bottle is, so the layout node is
    // tried when no sprite is found.
    QDBase* matBase = mat ? static_cast<QDBase*>(mat) : QDBase::convertToQDBase(layoutNode(matName.c_str()));
    eng::Node* matNode = layoutNode(matName.c_str());
    if (!matNode || !matBase) {
        // Nothing to put it on: the good is taken out of the bag all the same, so the picnic still opens.
        QD_LOG("P004: the mat has no %s", matName.c_str());
        unpackGood(good, nullptr);
        return false;
    }
    const eng::Vec2 target = inParentOf(copy, worldOf(matNode));
    copy->stopAllActions();
    // The copy takes on the mat good's saved scale and rotation during the flight, so the swap in
    // unpackGood shows no jump.
    copy->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::MoveTo::create(0.3f, target),
                           eng::ScaleTo::create(0.3f, matBase->getSavedScale()),
                           eng::RotateTo::create(0.3f, matBase->getSavedRotation()), nullptr),
        call([this, good, matNode] { unpackGood(good, dynamic_cast<QDSprite*>(matNode)); }), nullptr));
    return false;
}

void P004::carryItemTouchEnded(QDSprite* good, QDTouchEvent*) {
    lockLayout();
    touchEndedWithDragItem(good);
    Common::sound.stop("P004:4015");
    const int kind = kindOf(good);
    if (eng::Node* shadow =
            layoutNode(goodName("good%d_%dshadow", kind, int(good->getUserTag() + 0.1f) % 10).c_str())) {
        // The blinking is stopped before the shadow is hidden; its next Show would bring it back
        // otherwise.
        shadow->stopAllActions();
        shadow->setVisible(false);
    }
}

// Dresses the mat good in the picture of the chosen bag good, removes the bag good with its drag
// copy and shadow, and shows the mat good. The switch works by kind; n names the layout nodes and
// v picks the picture.
void P004::unpackGood(QDSprite* bagGood, QDSprite* matSprite) {
    const int kind = kindOf(bagGood);
    const int n = int(bagGood->getUserTag() + 0.1f) % 10;
    const int v = getPrePareGoodGategories(bagGood);
    // Taken as a copy up front, together with the numbers above, because the bag good is removed
    // further down.
    const std::string picture = bagGood->getSpriteFileName();
    eng::Node* matNode = layoutNode(goodName("good%d_%d", kind, n).c_str());
    auto pic = [kind, v](const char* format) { return goodName(format, kind, v); };
    switch (kind) {
        case 1: {
            replaceSpritePic(matSprite, pic("game/p004_picnic/goods/good%d_%d_big.png").c_str());
            // Each diaper adds a pair, clean and then dirty, so size minus 2 is the clean one just
            // added: index 0 after the first pair, index 2 after the second.
            diaperPictures.push_back(pic("game/p004_picnic/goods/good%d_%d.png"));
            diaperPictures.push_back(pic("game/p004_picnic/goods/good%d_%d_dirt.png"));
            changeSlotTexture(baby, "dress04", diaperPictures[diaperPictures.size() - 2].c_str());
            if (baby) diaperSlotPicture = diaperPictures[diaperPictures.size() - 2];
            break;
        }
        case 2:
            replaceSpritePic(matSprite, pic("game/p004_picnic/goods/good%01i_%01i.png").c_str());
            replaceSpritePic(sprite("good2_1lid"),
                             pic("game/p004_picnic/goods/good%01i_%01ilid.png").c_str());
            setVisibleWithNode(layoutNode("good2_1_towel"), true);
            break;
        case 7:
            if (QDSkeletonAnimation* bottle = dynamic_cast<QDSkeletonAnimation*>(matNode)) {
                // Playing and pausing at once holds the bottle at the start of its animation.
                bottle->playAnimation("aniMilk", false, 0);
                bottle->pauseAllAnimation();
            }
            break;
        case 8:
            if (endsWith(picture, "good8_4.png")) {
                replaceSpritePic(matSprite, "game/p004_picnic/fruit/watermelon02.png");
                QDSprite* back = QDSprite::create("game/p004_picnic/fruit/watermelon01.png", true);
                if (back && matSprite && matSprite->getParent()) {
                    back->setAnchorPoint(eng::Vec2(0.5f, 0.2f));
                    back->setPosition(matSprite->getPosition());
                    // The second watermelon picture goes one z order below the mat sprite, so it
                    // shows behind it.
                    matSprite->getParent()->addChild(back, matSprite->getLocalZOrder() - 1);
                }
            } else {
                replaceSpritePic(matSprite, picture.c_str());
            }
            break;
        case 9:
        case 10:
            break;
        case 11: {
            static const char* const endings[3] = {"green.png", "red.png", "yellow.png"};
            static const char* const rice[3] = {"smallrice_green", "smallrice_red", "smallrice_yellow"};
            // The colour is known only by the end of the picture's name. Green gives scoop
            // good11_2 with tag 111, red good11_3 with 112 and yellow good11_4 with 113; kindOf
            // reads 11 from all three.
            for (int i = 0; i < 3; ++i) {
                if (!endsWith(picture, endings[i])) continue;
                replaceSpritePic(sprite("bowl_color"),
                                 (std::string("game/p004_picnic/goods/") + rice[i] + ".png").c_str());
                if (QDSkeletonAnimation* scoop = skeleton(goodName("good11_%d", i + 2, 0).c_str())) {
                    scoop->setOpacity(0);
                    scoop->setVisible(true);
                    scoop->runAction(eng::FadeIn::create(0.5f));
                    scoop->setUserTag(float(111 + i));
                    // Saved after the new tag is set, so later code that reads the saved
                    // properties finds the scoop as it stands now.
                    scoop->saveCurrentProperties();
                }
                break;
            }
            break;
        }
        case 12: {
            static const char* const endings[3] = {"reddrink_small.png", "yellowdrink_small.png",
                                                   "greendrink_small.png"};
            static const char* const drinks[3] = {"reddrink", "yellowdrink", "greendrink"};
            // The drink's colour is kept as a tag on the liquid: 1 for red, 2 for yellow and 3 for
            // green.
            for (int i = 0; i < 3; ++i) {
                if (!endsWith(picture, endings[i])) continue;
                QDSprite* color = sprite("drink_color");
                replaceSpritePic(color,
                                 (std::string("game/p004_picnic/goods/") + drinks[i] + ".png").c_str());
                if (color) color->setUserTag(float(i + 1));
                break;
            }
            if (eng::Node* lid = layoutNode("good12_2")) {
                lid->setOpacity(0);
                lid->setVisible(true);
                lid->runAction(eng::FadeIn::create(0.5f));
            }
            break;
        }
        default:
            replaceSpritePic(matSprite, pic("game/p004_picnic/goods/good%d_%d.png").c_str());
    }
    Common::sound.play(kind == 2 || kind >= 7 ? "Common:putlid" : "P004:4014");
    // The drag copy is known only through the bag good's reference, so it is removed before that
    // reference is cleared and the bag good goes.
    if (auto* copy = dynamic_cast<eng::Node*>(bagGood->getUserRef())) copy->removeFromParentAndCleanup(true);
    bagGood->setUserRef(nullptr);
    bagGood->removeFromParentAndCleanup(true);
    if (eng::Node* shadow = layoutNode(goodName("good%d_%dshadow", kind, n).c_str())) {
        shadow->stopAllActions();
        shadow->removeFromParentAndCleanup(true);
    }
    setVisibleWithNode(matNode, true);
    showSenceLayerAnimation();
}

// ---- the mat goods ----

bool P004::sceneGoodTouchAble(eng::Node* good, QDTouchEvent* event) {
    Common::sound.play("Common:button02");
    const int kind = kindOf(good);
    QDBase* base = QDBase::convertToQDBase(good);
    if (!base) return false;
    // The scoop and the bottle are skeletons and are dragged as clones; the sprites below are
    // dragged as copies. Both are kept in the good's user reference, where the move and end
    // handlers find them.
    if (kind == 11 || kind == 7) {
        auto* mat = dynamic_cast<QDSkeletonAnimation*>(good);
        QDBase* cloned = mat ? mat->cloneToNode(this, 10, false, true) : nullptr;
        auto* clone = cloned ? dynamic_cast<QDSkeletonAnimation*>(cloned) : nullptr;
        if (!clone) return false;
        // The clone hangs under this node and not under the good's parent, so the position is
        // converted. It is saved right after as the place restoreClone sends it back to.
        clone->setPosition(inParentOf(clone, worldOf(good)));
        clone->setRotation(good->getRotation());
        clone->saveCurrentProperties();
        base->setUserRef(clone);
        good->setVisible(false);
        if (kind == 7) {
            clone->playAnimation("aniMilk", false, 0);
            clone->pauseAllAnimation();
        } else {
            scoopHeld = true;
            // A full scoop shows the end of its scooping.
            if (riceStep == 1) {
                // Seeking to the full length shows the scoop already filled, without playing the
                // scooping again.
                if (skel::TrackEntry* t = clone->playAnimation("aniScoop1", false, 0))
                    clone->seekAnimation(t, durationOf(clone, "aniScoop1"));
            }
        }
    } else {
        good->stopAllActions();
        // This kind cannot be dragged: it bounces, and false refuses the touch.
        if (kind == 6) {
            if (auto* s = dynamic_cast<QDSprite*>(good)) XJUtils::playScalingUpAndDownQEffect(s, 1, nullptr);
            return false;
        }
        auto* item = dynamic_cast<QDSprite*>(good);
        QDSprite* copy = touchAbleWithDragItem(item, event, base->getSavedScale(), eng::Vec2(-30, 30));
        if (!copy) return false;
        const int v = getPrePareGoodGategories(item);
        char file[96];
        switch (kind) {
            case 1:
                stopGoodHints();
                break;
            case 2:
                Common::sound.play("P004:4016");
                if (eng::Node* towel = layoutNode("good2_1_towel")) {
                    // The towel sticking out of the box vanishes for 0.2 seconds, as if pulled
                    // out, and the next one appears. The box stays on the mat while the copy
                    // becomes an open towel.
                    towel->setVisible(false);
                    towel->runAction(eng::Sequence::create(wait(0.2f), eng::Show::create(), nullptr));
                }
                item->setVisible(true);
                replaceSpritePic(copy, "game/p004_picnic/towel_open.png");
                break;
            case 3:
                stopGoodHints();
                snprintf(file, sizeof file, "game/p004_picnic/goods/good%d_%dopen.png", kind, v);
                replaceSpritePic(copy, file);
                // The tip points at a sweat drop picked at random. wipeTipShown remembers it, so
                // that sceneGoodTouchEnded takes down this tip and no other.
                if (!sweatDrops.empty()) {
                    QDSprite* drop = sweatDrops[size_t(QDUtils::randomInt(int(sweatDrops.size())))];
                    if (eng::Node* host = XJUtils::getTipHost()) {
                        XJUtils::setFingerTouchTip(
                            true,
                            host->convertToNodeSpace(shiftedIn(sceneJson, worldOf(drop), eng::Vec2(10, -50))),
                            -15, 1, 3);
                        wipeTipShown = true;
                    }
                }
                break;
            case 4:
                stopGoodHints();
                snprintf(file, sizeof file, "game/p004_picnic/goods/good%d_%d.png", kind, v);
                replaceSpritePic(copy, file);
                break;
            case 5:
                if (eng::Particles* p = eng::Particles::create("particles/penwu.plist")) {
                    eng::Node* nozzle = layoutNode("penwu_particle");
                    p->setPosition((nozzle ? nozzle->getPosition() : eng::Vec2()) +
                                   sprayOffset(copy->getSpriteFileName()));
                    p->setAutoRemoveOnFinish(true);
                    p->setVisible(false);
                    // The spray is attached stopped and hidden, so picking up the bottle alone
                    // sprays nothing. Its tag is how sceneGoodTouchEnded finds it again.
                    p->stopSystem();
                    copy->addChild(p, 1, TAG_SPRAY_PARTICLE);
                }
                break;
            default:
                break;
        }
    }
    // The baby takes no touches during a drag. sceneGoodTouchEnded gives them back, and a care
    // step that cancels the touch has to do so itself.
    enableBabyTouch(false);
    return true;
}

eng::Vec2 P004::sprayOffset(const std::string& picture) {
    // Entry 0 is a filler, so the number in the picture's name is the index: good5_2.png gives (0,
    // 25). A picture that matches none gets no shift.
    static const eng::Vec2 offsets[6] = {eng::Vec2(0, 0),    eng::Vec2(0, 0),   eng::Vec2(0, 25),
                                         eng::Vec2(10, -10), eng::Vec2(0, -20), eng::Vec2(10, -25)};
    for (int v = 1; v <= 5; ++v)
        if (endsWith(picture, goodName("good5_%01i.png", v, 0).c_str())) return offsets[v];
    return eng::Vec2();
}

bool P004::sceneGoodTouchWillMoveTo(eng::Node* good, QDTouchEvent* event) {
    const int kind = kindOf(good);
    QDBase* base = QDBase::convertToQDBase(good);
    if (!base) return false;
    if (kind == 11 || kind == 7) {
        auto* clone = dynamic_cast<QDSkeletonAnimation*>(base->getUserRef());
        auto* mat = dynamic_cast<QDSkeletonAnimation*>(good);
        if (!clone || !mat || !event || !event->touch) return false;
        // While the scoop is filling, its sequence owns the position, and following the finger
        // would pull it out of the bowl. Otherwise the clone is kept 40 units left of and 40 above
        // the finger.
        if (kind == 7 || riceStep != 2)
            clone->setPosition(inParentOf(clone, event->touch->getLocation()) + eng::Vec2(-40, 40));
        if (kind == 7)
            touchMilk(mat, clone, event);
        else
            touchRicePaste(mat, clone, event);
        return false;
    }
    auto* item = dynamic_cast<QDSprite*>(good);
    QDSprite* copy = touchMoveWithDragItem(item, event);
    if (!copy) return false;
    switch (kind) {
        case 1:
            touchDiaper(item, copy, event);
            break;
        case 2:
            touchWipe(item, copy, true);
            break;
        case 3:
            touchWipe(item, copy, false);
            break;
        case 4:
            touchNipple(item, copy, event);
            break;
        case 5:
            touchLiquid(copy);
            break;
        case 8:
        case 9:
        case 10:
            // Turns kinds 8, 9 and 10 into foods 1, 2 and 3.
            touchMotherFood(item, copy, event, kind - 7);
            break;
        case 12:
            touchDrink(item, copy, event);
            break;
        default:
            break;
    }
    return false;
}

void P004::sceneGoodTouchEnded(eng::Node* good, QDTouchEvent*) {
    lockLayout();
    const int kind = kindOf(good);
    QDBase* base = QDBase::convertToQDBase(good);
    if (!base) return;
    if (kind == 11 || kind == 7) {
        // Cleared before the check below, so that a scooping still under way sees the release when
        // it ends.
        if (kind == 11) scoopHeld = false;
        auto* clone = dynamic_cast<QDSkeletonAnimation*>(base->getUserRef());
        auto* mat = dynamic_cast<QDSkeletonAnimation*>(good);
        // A scoop let go in the middle of scooping is left alone here; ricePasterStepOne sends it
        // home when the scooping is done. A second restore would work on the same clone.
        if (clone && mat && !(kind == 11 && riceStep == 2))
            restoreClone(mat, clone, [] { Common::sound.play("Common:putlid"); });
    } else {
        auto* item = dynamic_cast<QDSprite*>(good);
        auto* copy = item ? dynamic_cast<QDSprite*>(item->getUserRef()) : nullptr;
        if (kind == 5 && copy) {
            if (auto* p = dynamic_cast<eng::Particles*>(copy->getChildByTag(TAG_SPRAY_PARTICLE)))
                p->stopSystem();
            static const char* const finish[3] = {"particles/penwufinish.plist",
                                                  "particles/penwufinish01.plist",
                                                  "particles/penwufinish02.plist"};
            if (sceneJson) {
                const eng::Vec2 centre = sceneJson->convertToNodeSpace(eng::Vec2(
                    visibleOrigin.x + visibleSize.width / 2, visibleOrigin.y + visibleSize.height / 2));
                // The three finishing effects take turns with sprayCount: 0, 1, 2, then 0 again
                // for the fourth spray. They play at the middle of the visible screen, converted
                // to the scene's space.
                XJUtils::playParticle(finish[sprayCount % 3], sceneJson, centre, 1000);
            }
            ++sprayCount;
            Common::sound.play("Common:Effect_1");
        }
        if (kind == 3 && wipeTipShown) {
            XJUtils::setFingerTouchTip(false, eng::Vec2(), -15, 1, 3);
            wipeTipShown = false;
        }
        // The sound depends on the call's result as well as the kind; the towel box, kind 2, stays
        // silent.
        if (touchEndedWithDragItem(item)) {
            if (kind == 1 || kind == 3 || kind == 4 || kind == 5)
                Common::sound.play("P004:4014");
            else if (kind != 2)
                Common::sound.play("Common:putlid");
        }
    }
    enableBabyTouch(true);
    // Arms the line of playNotEatMotherFoodSound again for the next touch.
    notEat = true;
}

// Sends a clone back to its saved properties and swaps it for the good it stands for. The caller's
// step comes last, when the good is visible and the clone is gone.
void P004::restoreClone(QDSkeletonAnimation* good, QDSkeletonAnimation* clone,
                        const std::function<void()>& after) {
    // The extra hold keeps the clone alive through this call; the autorelease below balances it
    // later and not on the spot.
    clone->retain();
    XJUtils::restoreNodeToSavedProperty(
        clone,
        [good, after](eng::Node* n) {
            // With the reference cleared, the move and end handlers find no clone and cannot touch
            // the one removed here.
            good->setUserRef(nullptr);
            good->setVisible(true);
            n->removeFromParentAndCleanup(true);
            if (after) after();
        },
        0.5f);
    clone->autorelease();
}
