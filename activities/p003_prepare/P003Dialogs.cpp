// P003: the rice dialog (rice, vegetables, water, blender) and the drink dialog (fruits, juicer, bottle);
// each result replaces the empty picture of its scene good.
#include <cmath>

#include "activities/p003_prepare/P003.h"
#include "activities/p003_prepare/P003Helpers.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using eng::Vec2;
using namespace p003;

namespace {
// Both keys name sounds that one step starts and a later one stops: the blending sound through the
// bowl's complete listener, the juicing sound through a timed action. Closing a dialog can cut
// either step off, so the two close callbacks stop them as well.
constexpr const char* kBlending = "P003:3002";
constexpr const char* kJuicing = "P003:3003";

// The format must hold exactly one int conversion, as with "bubbleLight%03i" and 2, which give
// "bubbleLight002". Results longer than 63 characters are cut.
std::string nameOf(const char* format, int n) {
    char s[64];
    snprintf(s, sizeof s, format, n);
    return s;
}
// User tags are floats, so 0.1 is added before the cut to int: a tag stored as 3.99 would still
// read as 4. Null gives 0, which no ingredient or fruit carries, as theirs run from 1 to 6.
int tagOf(QDBase* b) {
    return b ? int(b->getUserTag() + 0.1f) : 0;
}
// Stops the node's actions and the skeleton's own animations, since a sequence waiting on the node
// could otherwise start a new animation after the stop. Null is accepted.
void stopSkeleton(QDSkeletonAnimation* s) {
    if (!s) return;
    s->stopAllActions();
    s->stopAllAnimation();
}
}  // namespace

// The name becomes part of two picture paths in blend, "<colour>_spine.png" and
// "good11_<colour>.png", so a new or changed colour needs both pictures.
const char* P003::riceColorName(int tag) {
    switch (tag) {
        case 4: return "green";
        case 5: return "yellow";
        case 6: return "red";
        default: return "";
    }
}

// The skin numbers do not follow the tag order: tag 4 is skin03, 5 is skin01 and 6 is skin02. An
// empty result makes blend skip the three bowl animations.
const char* P003::riceSkin(int tag) {
    switch (tag) {
        case 4: return "skin03";
        case 5: return "skin01";
        case 6: return "skin02";
        default: return "";
    }
}

// Red is the fallback: tags 1, 3 and 5 give it, and so does 0 from a missing node, so the caller
// always gets a valid colour.
P003::JuicerColor P003::juicerColorForFruit(int tag) {
    if (tag == 6) return JuicerGreen;
    if (tag == 2 || tag == 4) return JuicerYellow;
    return JuicerRed;
}

// The skin numbers differ from the enum order: green is 1 in the enum but skin03, yellow is 2 but
// skin02. The juicer and the bottle share these names, so both skeletons need the same set of
// skins.
const char* P003::juicerSkin(JuicerColor c) {
    switch (c) {
        case JuicerRed: return "skin01";
        case JuicerGreen: return "skin03";
        case JuicerYellow: return "skin02";
    }
    // Reached just by a value cast from outside the enum; the switch has no default.
    return "";
}

// The returned picture goes on the scene good good12_1 when the bottle's last animation completes.
const char* P003::juicerPicture(JuicerColor c) {
    switch (c) {
        case JuicerRed: return "game/p003_prepare/reddrink_small.png";
        case JuicerGreen: return "game/p003_prepare/greendrink_small.png";
        case JuicerYellow: return "game/p003_prepare/yellowdrink_small.png";
    }
    return "";
}

void P003::liftTip(QDSprite* tip) {
    // The tips come on the scene's tip layer; these must stand over the dialog.
    if (tip) tip->setLocalZOrder(DIALOG_Z);
}

// Builds a dialog once and returns the same one afterwards: the content is taken out of the scene
// layout, wrapped in a YKModalDialog and stored through slot. The wire function therefore runs on
// the first successful call and not on later openings. Callers must expect null, for instance when
// the layout lacks the content node.
YKModalDialog* P003::makeDialog(const char* contentName, const char* closeName, YKModalDialog** slot,
                                const std::function<void()>& wire) {
    if (*slot) return *slot;
    eng::Node* content = sceneJson->getSubNode(contentName);
    QDBase* b = base(content);
    if (!content || !b) {
        QD_LOG("P003: the layout has no %s", contentName);
        return nullptr;
    }
    if (QDSprite* close = sprite(closeName)) {
        close->setClickAble(true);
        // The handler keeps the slot's address, not its value, because the dialog does not exist
        // yet when the button is wired. The slot must live as long as the button, which holds for
        // the members passed here.
        close->setOnClick([slot](eng::Node*, QDTouchEvent*) {
            if (*slot) (*slot)->close(-1);
            Common::sound.play("Common:close");
        });
    }
    // Wired before the dialog keeps the items' enabled states.
    wire();
    // This reference keeps the content alive while it has no parent, between leaving the layout
    // and being handed to the dialog. The release after create gives it back.
    content->retain();
    content->removeFromParentAndCleanup(false);
    content->setVisible(true);
    content->setAnchorPoint(Vec2(0.5f, 0.5f));
    *slot = YKModalDialog::create(b, false);
    content->release();
    if (*slot) addChild(*slot, DIALOG_Z);
    return *slot;
}

// ---- the rice dialog ----

void P003::showRiceMade() {
    // The round runs from here through the handlers: riceItemReleased fills the bowl and brings
    // the jug, waterPour brings the beater, and blend makes the food and closes the dialog.
    // foodInRiceDialogCloseCallBack then resets the nodes for the next opening.
    if (!makeDialog("ricemadelayer", "riceclose", &riceDialog, [this] {
            touchRiceAndFood();
            touchWater();
            touchBeater();
        }))
        return;
    // A repeated call while the dialog is open must stop here, or it would forget that rice is
    // already in the bowl.
    if (riceDialog->isVisible()) return;
    ricePoured = false;
    // waterPour switches this layer off once the water is in and closing leaves it off, so it has
    // to come back on here.
    enable(sceneJson->getSubNode("ricelayer"), true);
    riceDialog->show(2);
    Common::sound.play("Common:popup");
    riceDialog->setOnDialogShown([this](YKModalDialog* d) { foodInRiceDialogAni(d); });
    riceDialog->setOnDialogClose([this](YKModalDialog* d) { foodInRiceDialogCloseCallBack(d); });
}

void P003::foodInRiceDialogAni(YKModalDialog*) {
    // The list still holds the copies that the last close took off the scene, so it must be
    // emptied before anything reads it in the new round.
    bowlList.clear();
    for (int i = 1; i <= 3; ++i) {
        QDSprite* food = sprite(nameOf("food%d", i).c_str());
        if (!food) continue;
        food->setUserRef(nullptr);
        if (food->isVisible()) continue;
        const float s = food->getSavedScaleX();
        food->setScale(0);
        food->setVisible(true);
        food->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, s * 1.2f), eng::ScaleTo::create(0.3f, s), nullptr));
    }
}

// Wires three rice packs and three vegetables in one loop. The user tag is the loop index, so 1 to
// 3 mean rice and 4 to 6 mean vegetables: index 5 is "food2" with tag 5, which later gives the
// yellow paste. riceItemReleased, riceColorName and riceSkin depend on this numbering.
void P003::touchRiceAndFood() {
    for (int i = 1; i <= 6; ++i) {
        QDSprite* item = sprite(nameOf(i <= 3 ? "rice%d" : "food%d", i <= 3 ? i : i - 3).c_str());
        if (!item) continue;
        item->noClickMoveEffect();
        item->setMoveAble(true);
        item->setUserTag(float(i));
        item->saveCurrentProperties();
        // A copy follows the finger instead of the item, and riceItemReleased later finds it in
        // the item's user ref. It is raised to the dialog's own order so that it is not drawn
        // underneath.
        item->setOnTouchAble([this, item](eng::Node*, QDTouchEvent* e) {
            QDSprite* copy = touchAbleWithDragItem(item, e, 1.0f, Vec2(-30, 30));
            if (copy) copy->setLocalZOrder(DIALOG_Z);
            return true;
        });
        item->setOnWillMoveTo([this, item](eng::Node*, QDTouchEvent* e) {
            touchMoveWithDragItem(item, e);
            return false;
        });
        item->setOnTouchEnded([this, item](eng::Node*, QDTouchEvent*) { riceItemReleased(item); });
    }
}

// Handles a dropped copy in one of three ways: a vegetable flies into the bowl and stays there, a
// rice pack pours and goes back, and a copy outside the bowl ends its drag in the usual way. After
// each drop it checks whether the jug is due.
void P003::riceItemReleased(QDSprite* item) {
    QDSprite* copy = dynamic_cast<QDSprite*>(item->getUserRef());
    QDLayer* bowl = layer("ricetouchlayer");
    QDLayer* mask = layer("ricemasklayer");
    QDSkeletonAnimation* box = skeleton("box_skeleton");
    const float boxTime = duration(box, "aniBox");
    if (copy && bowl && insideOf(copy, bowl)) {
        const int tag = tagOf(item);
        if (tag >= 4) {
            Common::sound.play("P003:3004");
            // Added at the drop and not after the flight, so the jug check below already counts
            // it. The order matters too: blend takes the colour from the last entry.
            bowlList.push_back(copy);
            // MoveTo works in the coordinates of the node's parent, so the world position of the
            // target is converted first.
            const Vec2 to = copy->getParent()->convertToNodeSpace(worldOf(sprite("point")));
            static const char* const kBowlPictures[3] = {"game/p003_prepare/greens01.png", "game/p003_prepare/corn01.png",
                                                         "game/p003_prepare/carrot01.png"};
            // Tags 4, 5 and 6 become indexes 0, 1 and 2. A further vegetable in touchRiceAndFood
            // needs a picture here as well, or the index would run past the array.
            const char* picture = kBowlPictures[tag - 4];
            copy->stopAllActions();
            copy->runAction(eng::Sequence::create(
                eng::Spawn::create(eng::MoveTo::create(0.3f, to), eng::ScaleTo::create(0.3f, 0.8f), nullptr),
                eng::CallFunc::create([copy, bowl, picture] {
                    copy->loadSpriteTexture(picture, false, true);
                    // The change of parent waits for the flight to end, because the target was
                    // worked out in the old parent's coordinates.
                    XJUtils::reorderNodeToOtherParent(copy, bowl, true, 100);
                }),
                nullptr));
        } else {
            ricePoured = true;
            // Off while the pack flies and pours, and on again in the sequence's last step.
            // Closing the dialog stops that sequence, which is why the close callback switches the
            // layer on too.
            enable(mask, false);
            const Vec2 to = copy->getParent()->convertToNodeSpace(worldOf(sprite("waterpoint")));
            QDSprite* rice = sprite("riceinbowl");
            // With rice already in the bowl, another pack plays its pouring but the rice picture
            // does not fade in again.
            const bool again = rice && rice->isVisible();
            copy->stopAllActions();
            // For a box animation of 1 second, the pack arrives at 0.3, the box pours until 1.3
            // and the pack goes back at 1.9 seconds. The rice in the bowl fades in meanwhile, from
            // 0.6 to 1.6.
            copy->runAction(eng::Sequence::create(
                eng::Spawn::create(eng::MoveTo::create(0.3f, to), eng::RotateTo::create(0.3f, -45), nullptr),
                eng::CallFunc::create([box] {
                    Common::sound.play("Common:powder");
                    if (box) box->playAnimation("aniBox", false, 0);
                }),
                eng::DelayTime::create(boxTime + 0.6f), eng::CallFunc::create([this, item, mask] {
                    touchEndedWithDragItem(item);
                    enable(mask, true);
                }),
                nullptr));
            if (rice && !again) {
                rice->stopAllActions();
                rice->setOpacity(0);
                rice->runAction(eng::Sequence::create(
                    eng::DelayTime::create(0.6f), eng::Show::create(), eng::FadeIn::create(boxTime),
                    eng::CallFunc::create([rice, bowl] { XJUtils::reorderNodeToOtherParent(rice, bowl, true, 100); }),
                    nullptr));
            }
        }
    } else {
        touchEndedWithDragItem(item);
    }
    // The check stands after both branches because either the rice or the vegetable may come last.
    QDSkeletonAnimation* jug = skeleton("water_skeleton");
    // The jug comes once rice is in and a vegetable too.
    if (!bowlList.empty() && ricePoured && jug && !jug->isVisible()) {
        jug->stopAllActions();
        jug->setOpacity(0);
        // Visible at once but fully transparent: the fade waits until a pour would be over, while
        // the visibility test above already keeps a further drop from starting it again.
        jug->setVisible(true);
        jug->runAction(eng::Sequence::create(
            eng::DelayTime::create(boxTime + 0.6f), eng::FadeIn::create(1), eng::CallFunc::create([this, jug] {
                liftTip(XJUtils::setFingerDragTip(true, worldOf(jug), worldOf(sprite("bowl_outside")), eng::REPEAT_FOREVER, 3));
            }),
            nullptr));
    }
}

// Here the jug itself is dragged, not a copy. The properties saved now are the resting place to
// which the release, waterPour and the close callback return it.
void P003::touchWater() {
    QDSkeletonAnimation* jug = skeleton("water_skeleton");
    if (!jug) return;
    jug->noClickMoveEffect();
    jug->setMoveAble(true);
    jug->setUserTag(0);
    jug->saveCurrentProperties();
    jug->setOnTouchAble([jug](eng::Node*, QDTouchEvent* e) {
        jug->stopAllActions();
        jug->runAction(eng::MoveTo::create(0.15f, touchInParent(jug, e)));
        jug->setLocalZOrder(DIALOG_Z);
        return true;
    });
    jug->setOnWillMoveTo([this, jug](eng::Node*, QDTouchEvent* e) {
        XJUtils::setFingerDragTip(false, Vec2(), Vec2(), 1, 0);
        jug->setPosition(touchInParent(jug, e));
        // Reaching the bowl is enough: the touch is cancelled and the pour starts without waiting
        // for the finger to lift.
        if (insideOf(jug, layer("ricetouchlayer"))) {
            cancelTouch(jug, e);
            waterPour(jug);
        }
        return false;
    });
    jug->setOnTouchEnded([jug](eng::Node*, QDTouchEvent*) {
        // A release away from the bowl sends the jug home. Its drawing order is restored after the
        // glide, so it stays above the dialog until it lands.
        jug->stopAllActions();
        jug->runAction(eng::Sequence::create(eng::MoveTo::create(0.3f, jug->getSavedPosition()), eng::CallFunc::create([jug] {
                                                 jug->setEnabled(true, true);
                                                 jug->restoreSavedZOrder();
                                             }),
                                             nullptr));
    });
}

// Moves the jug over the bowl in 0.5 seconds, lets it pour for the length of its animation and
// takes it home in 0.3. The jug stays disabled afterwards until the close callback enables it, so
// there is one pour per opening.
void P003::waterPour(QDSkeletonAnimation* jug) {
    QDLayer* mask = layer("ricemasklayer");
    jug->setEnabled(false, true);
    enable(mask, false);
    jug->stopAllActions();
    const Vec2 to = jug->getParent()->convertToNodeSpace(worldOf(sprite("waterpoint")));
    const float pour = duration(jug, "aniWater01");
    jug->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.5f, to), eng::CallFunc::create([jug] {
            jug->playAnimation("aniWater01", false, 0);
            Common::sound.play("Common:water");
        }),
        eng::DelayTime::create(pour), eng::MoveTo::create(0.3f, jug->getSavedPosition()),
        eng::CallFunc::create([this, mask] {
            enable(mask, true);
            // With the ingredients switched off after the water, the last vegetable is settled and
            // so is the colour that blend will use.
            enable(sceneJson->getSubNode("ricelayer"), false);
            if (QDSprite* beater = sprite("ricebeater")) {
                beater->stopAllActions();
                beater->setOpacity(0);
                beater->setVisible(true);
                beater->runAction(eng::FadeIn::create(1));
                liftTip(XJUtils::setFingerDragTip(true, worldOf(beater), worldOf(sprite("bowl_outside")),
                                                  eng::REPEAT_FOREVER, 3));
            }
        }),
        nullptr));
    // The bowl's water animation waits the same 0.5 seconds as the jug's move, so that both start
    // together. Change the two times as a pair.
    if (QDSkeletonAnimation* bowl = skeleton("beater_skeleton")) {
        bowl->stopAllActions();
        bowl->runAction(eng::Sequence::create(eng::DelayTime::create(0.5f), eng::CallFunc::create([bowl] {
                                                  bowl->playAnimation("aniWater02", false, 0);
                                              }),
                                              nullptr));
    }
}

// Wires the beater like the jug, with one addition: it is turned upright while held and gets its
// saved rotation back when it goes home.
void P003::touchBeater() {
    QDSprite* beater = sprite("ricebeater");
    if (!beater) return;
    beater->noClickMoveEffect();
    beater->setMoveAble(true);
    beater->saveCurrentProperties();
    if (QDSkeletonAnimation* bowl = skeleton("beater_skeleton")) {
        // Ties the blending sound to the queue that blend starts: it begins when aniBeaterin has
        // completed and ends when aniBeater has. Other animations of this skeleton, such as
        // aniWater02, pass through without effect.
        bowl->setCompleteListener([bowl](int track, int) {
            if (track != 0) return;
            const std::string done = bowl->getPlayingAnimationName(0);
            if (done == "aniBeaterin") Common::sound.play(kBlending);
            if (done == "aniBeater") Common::sound.stop(kBlending);
        });
    }
    beater->setOnTouchAble([beater](eng::Node*, QDTouchEvent* e) {
        beater->stopAllActions();
        beater->runAction(eng::Spawn::create(eng::MoveTo::create(0.15f, touchInParent(beater, e)),
                                             eng::RotateTo::create(0.15f, 0), nullptr));
        beater->setLocalZOrder(DIALOG_Z);
        return true;
    });
    beater->setOnWillMoveTo([this, beater](eng::Node*, QDTouchEvent* e) {
        XJUtils::setFingerDragTip(false, Vec2(), Vec2(), 1, 0);
        beater->setPosition(touchInParent(beater, e));
        if (insideOf(beater, layer("ricetouchlayer"))) {
            // As with the jug, touching the bowl area ends the drag and starts the work.
            cancelTouch(beater, e);
            blend(beater);
        }
        return false;
    });
    beater->setOnTouchEnded([beater](eng::Node*, QDTouchEvent*) {
        beater->stopAllActions();
        beater->runAction(eng::Sequence::create(
            eng::Spawn::create(eng::MoveTo::create(0.15f, beater->getSavedPosition()),
                               eng::RotateTo::create(0.15f, beater->getSavedRotation()), nullptr),
            eng::CallFunc::create([beater] {
                beater->setEnabled(true, true);
                beater->restoreSavedZOrder();
            }),
            nullptr));
    });
}

// Plays the mixing, changes the food's picture and closes the dialog. With lengths of 0.5, 2 and
// 0.5 seconds for the three bowl animations, the beater moves for 0.5, stays hidden for 3, glides
// home in 0.15 and waits 1, so the close comes after 4.65 seconds.
void P003::blend(QDSprite* beater) {
    QDLayer* mask = layer("ricemasklayer");
    enable(mask, false);
    beater->stopAllActions();
    QDSkeletonAnimation* bowl = skeleton("beater_skeleton");
    const float in = duration(bowl, "aniBeaterin"), mix = duration(bowl, "aniBeater"), out = duration(bowl, "aniBeaterout");
    // The copies carry their vegetable's user tag.
    const int vegetable = bowlList.empty() ? 0 : tagOf(base(bowlList.back()));
    const std::string colour = riceColorName(vegetable);
    const std::string skin = riceSkin(vegetable);
    const Vec2 to = beater->getParent()->convertToNodeSpace(worldOf(sprite("ricebeaterpoint")));
    beater->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.5f, to), eng::Hide::create(), eng::CallFunc::create([this, bowl, colour, skin, in, mix] {
            if (bowl && !skin.empty()) {
                bowl->setSkin(skin);
                bowl->playAnimation("aniBeaterin", false, 0);
                // The delay of a queued animation is the length of the one before it: aniBeater
                // waits for in and aniBeaterout for mix.
                bowl->addAnimation("aniBeater", false, 0, in);
                bowl->addAnimation("aniBeaterout", false, 0, mix);
            }
            // The bowl's content shows during the first animation, is hidden during the mixing,
            // and returns with the coloured picture. The texture is swapped while it is hidden, so
            // the change is not seen.
            if (QDSprite* content = sprite("maskinbowl")) {
                const std::string picture = "game/p003_prepare/" + colour + "_spine.png";
                content->stopAllActions();
                content->setVisible(true);
                content->runAction(eng::Sequence::create(
                    eng::DelayTime::create(in), eng::Hide::create(),
                    eng::CallFunc::create([content, picture] { content->loadSpriteTexture(picture.c_str(), false, true); }),
                    eng::DelayTime::create(mix), eng::Show::create(), nullptr));
            }
            // The scene good changes at the start of the mixing. If the dialog is closed before
            // the end, the food still counts as pictured, but the closing sound and particles of
            // this sequence do not follow.
            if (!colour.empty())
                replaceSpritePic(sprite("good11_1"), ("game/p003_prepare/good/good11_" + colour + ".png").c_str());
        }),
        eng::DelayTime::create(in + mix + out), eng::CallFunc::create([this, beater, bowl] {
            beater->setVisible(true);
            // The skeleton gives way to the beater sprite here and stays hidden until the close
            // callback shows it again.
            if (bowl) bowl->setVisible(false);
        }),
        eng::Spawn::create(eng::MoveTo::create(0.15f, beater->getSavedPosition()),
                           eng::RotateTo::create(0.15f, beater->getSavedRotation()), nullptr),
        eng::CallFunc::create([beater] { beater->restoreSavedZOrder(); }), eng::DelayTime::create(1),
        eng::CallFunc::create([this, mask] {
            enable(mask, true);
            // On the scene: closing stops the blender's own actions.
            runAction(eng::Sequence::create(
                eng::CallFunc::create([this] {
                    if (riceDialog) riceDialog->close(-1);
                    Common::sound.play("Common:close");
                }),
                eng::DelayTime::create(1), eng::CallFunc::create([this] {
                    Common::sound.play("Common:new");
                    if (QDSprite* g = sprite("good11_1"))
                        if (g->getParent())
                            XJUtils::playParticle("particles/finish02.plist", g->getParent(),
                                                  g->getParent()->convertToNodeSpace(worldCentre(g)), 100);
                }),
                nullptr));
        }),
        nullptr));
}

// Brings the dialog back to its starting state, whether blend closed it or the close button did in
// the middle of a step. It cannot assume that any sequence has finished, so it stops the actions
// first and then sets positions, pictures and visibility itself.
void P003::foodInRiceDialogCloseCallBack(YKModalDialog*) {
    // The tips belong to the scene's tip layer and not to the dialog, so they would stay on screen
    // after the close.
    XJUtils::setFingerDragTip(false, Vec2(), Vec2(), 1, 0);
    XJUtils::setFingerTouchTip(false, Vec2(), 0, 1, 0);
    if (QDSkeletonAnimation* jug = skeleton("water_skeleton")) {
        stopSkeleton(jug);
        // The jug must end up hidden, because riceItemReleased brings it in just when it is not
        // visible.
        jug->setVisible(false);
        jug->setToSetupPose();
        jug->setPosition(jug->getSavedPosition());
        jug->restoreSavedZOrder();
        jug->setEnabled(true, true);
    }
    // Stopping the bowl below also keeps its listener from reaching the step that ends this sound.
    Common::sound.stop(kBlending);
    if (QDSkeletonAnimation* bowl = skeleton("beater_skeleton")) {
        // Its wait and queued animations would start the blending sound after the close.
        stopSkeleton(bowl);
        bowl->setToSetupPose();
        bowl->setVisible(true);
    }
    stopSkeleton(skeleton("box_skeleton"));
    if (QDSprite* beater = sprite("ricebeater")) {
        beater->stopAllActions();
        beater->setVisible(false);
        beater->setPosition(beater->getSavedPosition());
        beater->setRotation(beater->getSavedRotation());
        beater->restoreSavedZOrder();
        beater->setEnabled(true, true);
    }
    if (QDSprite* content = sprite("maskinbowl")) {
        content->stopAllActions();
        content->setVisible(false);
        // blend leaves the coloured paste on this sprite; the next round has to start with the
        // water picture again.
        content->loadSpriteTexture("game/p003_prepare/water_spine.png", false, true);
    }
    if (QDSprite* rice = sprite("riceinbowl")) {
        rice->stopAllActions();
        // Hidden rice also makes the next pack count as the first one, so that the fade-in plays
        // again.
        rice->setVisible(false);
        if (QDLayer* ingredients = layer("ricelayer")) {
            // After its fade the rice was moved under the bowl layer. If the dialog closed earlier
            // it is still in its own layer, hence the comparison before moving it back.
            if (rice->getParent() != ingredients) XJUtils::reorderNodeToOtherParent(rice, ingredients, true, rice->getSavedZOrder());
            rice->restoreSavedZOrder();
        }
    }
    for (QDSprite* copy : bowlList) copy->removeFromParentAndCleanup(true);
    // A rice pack still pouring goes back at once.
    for (int i = 1; i <= 3; ++i) {
        // The stopped sequence would have ended the drag, so its work is done by hand: the copy is
        // removed, the link cleared and the pack shown.
        QDSprite* pack = sprite(nameOf("rice%d", i).c_str());
        QDSprite* copy = pack ? dynamic_cast<QDSprite*>(pack->getUserRef()) : nullptr;
        if (!copy) continue;
        copy->stopAllActions();
        copy->removeFromParentAndCleanup(true);
        pack->setUserRef(nullptr);
        pack->setVisible(true);
    }
    // A stopped pour or blend can no longer switch this layer back on.
    enable(layer("ricemasklayer"), true);
}

// ---- the drink dialog ----

void P003::wireDrink(QDSkeletonAnimation* juicer) {
    // Saves the resting places of the fruits, plates and bubbles before the floating starts; all
    // later movement is measured from them. The index links the three: fruit 3 goes with "plate3"
    // and "bubbleLight003", and its user tag 3 later selects the drink colour.
    for (int i = 1; i <= 6; ++i) {
        QDSprite* fruit = sprite(nameOf("fruit%d", i).c_str());
        if (QDBase* plate = base(sceneJson->getSubNode(nameOf("plate%01i", i).c_str()))) plate->saveCurrentProperties();
        if (QDBase* bubble = base(sceneJson->getSubNode(nameOf("bubbleLight%03i", i).c_str())))
            bubble->saveCurrentProperties();
        if (!fruit) continue;
        fruit->noClickMoveEffect();
        fruit->setMoveAble(true);
        fruit->setUserTag(float(i));
        fruit->saveCurrentProperties();
        fruit->setOnTouchAble([this, fruit, i](eng::Node*, QDTouchEvent*) {
            QDSprite* front = sprite("juicerFront");
            // A held fruit is one step above the juicer's front. With a front order of 5 it is
            // drawn at 6 while dragged, and fruitReleased puts it at 4 so that it falls behind the
            // front.
            fruit->setLocalZOrder((front ? front->getSavedZOrder() : 0) + 1);
            // The floating must end first, or its moves would pull the fruit away from the finger.
            stopFruitAndBubbleAni(i);
            return true;
        });
        fruit->setOnWillMoveTo([fruit](eng::Node*, QDTouchEvent* e) {
            fruit->setPosition(touchInParent(fruit, e) + Vec2(-30, 30));
            return false;
        });
        fruit->setOnTouchEnded([this, fruit](eng::Node*, QDTouchEvent*) { fruitReleased(fruit); });
    }
    if (juicer) juicer->saveCurrentProperties();
    if (QDSprite* front = sprite("juicerFront")) front->saveCurrentProperties();
    if (QDSprite* button = sprite("juicerbtn")) {
        button->setClickAble(true);
        button->setInvisibleTouchAble(true);
        button->setOnClick([this](eng::Node*, QDTouchEvent*) { juice(); });
    }
}

void P003::showDrinkMade() {
    // Read before makeDialog, which fills the pointer.
    const bool first = !drinkDialog;
    QDSkeletonAnimation* juicer = skeleton("juicer");
    QDSkeletonAnimation* bottle = skeleton("bottle");
    // The order counts here: wireDrink saves the resting positions inside makeDialog, and
    // playFruitAndBubbleAni below needs them.
    if (!makeDialog("drinkmadelayer", "drinkclose", &drinkDialog, [this, juicer] { wireDrink(juicer); })) return;
    if (drinkDialog->isVisible()) return;
    // juice switches this layer off for the run and leaves it off, so each opening turns it on.
    enable(sceneJson->getSubNode("drinklayer"), true);
    if (!first) {
        // Fruits dropped in an earlier round were disabled one by one in fruitReleased, and the
        // juicer may have been stopped away from its place.
        for (int i = 1; i <= 6; ++i) enable(sceneJson->getSubNode(nameOf("fruit%d", i).c_str()), true);
        if (juicer) {
            juicer->setPosition(juicer->getSavedPosition());
            juicer->restoreSavedZOrder();
            juicer->setToSetupPose();
        }
        if (bottle) bottle->setToSetupPose();
    }
    // Hidden by the last press; the fruits pass behind it again.
    if (QDSprite* front = sprite("juicerFront")) front->setVisible(true);
    playFruitAndBubbleAni(-1);
    // Until the drink is poured these two sprites stand for the bottle, and the matching slots of
    // the skeleton are transparent. The bottle's listener later swaps the two.
    for (const char* big : {"bigbottleBack", "bigbottleFront"})
        if (eng::Node* n = sceneJson->getSubNode(big)) n->setVisible(true);
    if (bottle) {
        bottle->setSlotOpacity("pingzi01", 0);
        bottle->setSlotOpacity("pingzi011", 0);
    }
    drinkDialog->show(2);
    Common::sound.play("Common:popup");
    drinkDialog->setOnDialogShown([this](YKModalDialog* d) { fruitInDrinkDialogAni(d); });
    drinkDialog->setOnDialogClose([this](YKModalDialog* d) { drinkDialogCloseCallBack(d); });
}

// A fruit used in the last round was left at scale 0 in its resting place, which is how it is
// recognised here. It grows back with a short overshoot to 1.2 times its saved scale.
void P003::fruitInDrinkDialogAni(YKModalDialog*) {
    drinkList.clear();
    for (int i = 1; i <= 6; ++i) {
        QDSprite* fruit = sprite(nameOf("fruit%d", i).c_str());
        if (!fruit || fruit->getScaleX() != 0) continue;
        const float s = fruit->getSavedScaleX();
        fruit->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, s * 1.2f), eng::ScaleTo::create(0.3f, s), nullptr));
    }
}

// One cycle takes 4 seconds at an even pace: 5 units one way in 1 second, 10 back in 2, and 5 to
// the middle in 1. A d of -1 starts the other way. The targets come from the saved position, so
// restarting does not make the node drift.
void P003::fruitOrBubbleActionAni(QDSprite* node, int d) {
    if (!node) return;
    const Vec2 p = node->getSavedPosition();
    node->runAction(eng::RepeatForever::create(eng::Sequence::create(eng::MoveTo::create(1, p + Vec2(0, 5.0f * d)),
                                                                     eng::MoveTo::create(2, p + Vec2(0, -5.0f * d)),
                                                                     eng::MoveTo::create(1, p), nullptr)));
}

// Starts the floating of one fruit, or of all six for -1, together with its plate and bubble. It
// does not stop running actions, so stopFruitAndBubbleAni has to come first; the touch handler and
// the close callback see to that.
void P003::playFruitAndBubbleAni(int fruit) {
    for (int i = 1; i <= 6; ++i) {
        if (fruit != -1 && fruit != i) continue;
        QDSprite* f = sprite(nameOf("fruit%d", i).c_str());
        QDSprite* plate = sprite(nameOf("plate%01i", i).c_str());
        QDSprite* bubble = sprite(nameOf("bubbleLight%03i", i).c_str());
        if (bubble) bubble->setVisible(true);
        // When all start together, odd fruits set off upwards and even ones downwards, so that
        // neighbours do not move alike.
        const int d = fruit == -1 ? (i % 2 == 1 ? 1 : -1) : 1;
        // The wait is in tenths of a second: a draw of 4 gives (4 + 3) / 10 = 0.7. It is drawn
        // once per fruit, which keeps the fruit, its plate and its bubble in step.
        const float wait = float(QDUtils::randomInt(7) + 3) / 10;
        for (QDSprite* n : {f, plate, bubble}) {
            if (!n) continue;
            n->runAction(eng::Sequence::create(eng::DelayTime::create(wait),
                                               eng::CallFunc::create([this, n, d] { fruitOrBubbleActionAni(n, d); }), nullptr));
        }
    }
}

// Stops the floating, including a start that is still waiting, and puts the nodes back in their
// saved places. The bubble disappears just for a single fruit, the one being picked up;
// playFruitAndBubbleAni shows it again.
void P003::stopFruitAndBubbleAni(int fruit) {
    for (int i = 1; i <= 6; ++i) {
        if (fruit != -1 && fruit != i) continue;
        QDSprite* bubble = sprite(nameOf("bubbleLight%03i", i).c_str());
        for (QDSprite* n : {sprite(nameOf("fruit%d", i).c_str()), sprite(nameOf("plate%01i", i).c_str()), bubble}) {
            if (!n) continue;
            n->stopAllActions();
            n->setPosition(n->getSavedPosition());
        }
        if (fruit != -1 && bubble) bubble->setVisible(false);
    }
}

// A miss sends the fruit home and restarts its floating on arrival, not before, as both move the
// same node. A hit adds it to the list whose last entry decides the drink.
void P003::fruitReleased(QDSprite* fruit) {
    QDSprite* front = sprite("juicerFront");
    const int frontZ = front ? front->getSavedZOrder() : 0;
    if (!insideOf(fruit, layer("drinktouchlayer"))) {
        fruit->runAction(eng::Sequence::create(eng::MoveTo::create(0.3f, fruit->getSavedPosition()), eng::CallFunc::create([this, fruit] {
                                                   fruit->restoreSavedZOrder();
                                                   playFruitAndBubbleAni(tagOf(fruit));
                                               }),
                                               nullptr));
        return;
    }
    Common::sound.play("P003:3004");
    // Tested before the fruit is added, so the tip on the button appears with the first fruit
    // alone.
    if (drinkList.empty())
        if (QDSprite* button = sprite("juicerbtn"))
            liftTip(XJUtils::setFingerTouchTip(true, worldOf(button) + Vec2(10, -50), 0, eng::REPEAT_FOREVER, 3));
    // A fruit in the juicer cannot be picked up again until showDrinkMade enables it at the next
    // opening.
    fruit->setEnabled(false, true);
    drinkList.push_back(fruit);
    const Vec2 point = fruit->getParent()->convertToNodeSpace(worldOf(sprite("point1")));
    // The fruit rises to 100 above the target while still in front, drops behind the juicer's
    // front, and shrinks to 0 as it falls. Place then returns it unseen to its resting position,
    // where fruitInDrinkDialogAni lets it grow back.
    fruit->runAction(eng::Sequence::create(
        eng::EaseSineOut::create(eng::MoveTo::create(0.3f, point + Vec2(0, 100))),
        eng::CallFunc::create([fruit, frontZ] { fruit->setLocalZOrder(frontZ - 1); }),
        eng::Spawn::create(eng::EaseSineIn::create(eng::MoveTo::create(0.3f, point)), eng::ScaleTo::create(0.3f, 0), nullptr),
        eng::Place::create(fruit->getSavedPosition()), nullptr));
}

void P003::juice() {
    XJUtils::setFingerTouchTip(false, Vec2(), 0, 1, 0);
    if (QDSprite* front = sprite("juicerFront")) front->setVisible(false);
    if (drinkList.empty()) return;
    // Keeps fruits and button from being used again while the juicer runs.
    enable(sceneJson->getSubNode("drinklayer"), false);
    // The fruit dropped last decides: 2 followed by 6 gives green, 6 followed by 2 gives yellow.
    const JuicerColor colour = juicerColorForFruit(tagOf(drinkList.back()));
    changeJuicerAndBottleSkip(colour);
    playJuicerAndBottleAni(colour);
}

void P003::changeJuicerAndBottleSkip(JuicerColor colour) {
    // For other values juicerSkin gives an empty name, which must not reach setSkin.
    if (colour != JuicerRed && colour != JuicerGreen && colour != JuicerYellow) return;
    for (const char* name : {"juicer", "bottle"})
        if (QDSkeletonAnimation* s = skeleton(name)) s->setSkin(juicerSkin(colour));
}

// Runs the drink in a chain: aniJuicer spins, then the juicer and bottle animations start
// together, the juicer goes home when its own is done, and the bottle is closed after a pause of
// 1.5 seconds. Its completion changes the good and closes the dialog. Without both skeletons
// nothing starts.
void P003::playJuicerAndBottleAni(JuicerColor colour) {
    QDSkeletonAnimation* juicer = skeleton("juicer");
    QDSkeletonAnimation* bottle = skeleton("bottle");
    if (!juicer || !bottle) return;
    const std::string picture = juicerPicture(colour);
    juicer->setCompleteListener([juicer](int track, int) {
        // aniJuicer completes on the same track, so without the name test the juicer would already
        // go home before pouring.
        if (track != 0 || juicer->getPlayingAnimationName(0) != "aniActionjuicer") return;
        juicer->runAction(eng::Sequence::create(eng::MoveTo::create(0.3f, juicer->getSavedPosition()),
                                                eng::CallFunc::create([juicer] { juicer->setToSetupPose(); }), nullptr));
    });
    bottle->setCompleteListener([this, bottle, picture](int track, int) {
        if (track != 0) return;
        const std::string done = bottle->getPlayingAnimationName(0);
        if (done == "aniActiondrink") {
            bottle->runAction(eng::Sequence::create(eng::DelayTime::create(1.5f), eng::CallFunc::create([this, bottle] {
                                                        // Sprites and skeleton slots change over in the same
                                                        // step, just before the closing animation, so the
                                                        // bottle is neither missing nor doubled.
                                                        for (const char* big : {"bigbottleBack", "bigbottleFront"})
                                                            if (eng::Node* n = sceneJson->getSubNode(big)) n->setVisible(false);
                                                        bottle->setSlotOpacity("pingzi01", 255);
                                                        bottle->setSlotOpacity("pingzi011", 255);
                                                        bottle->playAnimation("aniActionbottle", false, 0);
                                                        Common::sound.play("Common:closelid");
                                                    }),
                                                    nullptr));
        } else if (done == "aniActionbottle") {
            // The good changes at the end of the chain, unlike in blend: closing the dialog
            // earlier leaves its old picture in place.
            replaceSpritePic(sprite("good12_1"), picture.c_str());
            // On the scene: closing stops the bottle's own actions.
            runAction(eng::Sequence::create(
                eng::DelayTime::create(0.3f), eng::CallFunc::create([this] {
                    if (drinkDialog) drinkDialog->close(-1);
                }),
                eng::DelayTime::create(1), eng::CallFunc::create([this] {
                    Common::sound.play("Common:new");
                    if (QDSprite* g = sprite("good12_1"))
                        if (g->getParent())
                            XJUtils::playParticle("particles/finish02.plist", g->getParent(),
                                                  g->getParent()->convertToNodeSpace(worldCentre(g)), 100);
                }),
                nullptr));
        }
    });
    const float spin = duration(juicer, "aniJuicer");
    Common::sound.play(kJuicing);
    juicer->playAnimation("aniJuicer", false, 0);
    juicer->runAction(eng::Sequence::create(
        eng::DelayTime::create(spin), eng::CallFunc::create([juicer, bottle] {
            Common::sound.stop(kJuicing);
            Common::sound.play("Common:water");
            juicer->playAnimation("aniActionjuicer", false, 0);
            bottle->playAnimation("aniActiondrink", false, 0);
        }),
        nullptr));
    // A second sequence with the same wait moves the juicer to the bottle while the pouring
    // animation starts. Keeping it separate means the move does not hold that animation back.
    if (QDSprite* drop = sprite("dropJuicer"))
        juicer->runAction(eng::Sequence::create(eng::DelayTime::create(spin),
                                                eng::MoveTo::create(0.3f, juicer->getParent()->convertToNodeSpace(worldOf(drop))),
                                                nullptr));
}

// Stops whatever is still running, as the close button can end the dialog in the middle of the
// chain. Positions and poses of the juicer and bottle are left alone here; showDrinkMade resets
// them at the next opening.
void P003::drinkDialogCloseCallBack(YKModalDialog*) {
    XJUtils::setFingerTouchTip(false, Vec2(), 0, 1, 0);
    XJUtils::setFingerDragTip(false, Vec2(), Vec2(), 1, 0);
    stopSkeleton(skeleton("juicer"));
    stopSkeleton(skeleton("bottle"));
    // Without this the endless floating would still be running when the next opening starts
    // another on the same nodes.
    stopFruitAndBubbleAni(-1);
    Common::sound.stop(kJuicing);
}
