// P001: the tools: the diaper and its panel, the toothbrush and its brushing panel, the comb, the puff and
// the towel. Each is dragged as a copy (the scene base's drag helpers) and measured against a target.
#include <algorithm>

#include "activities/p001_wash/P001.h"
#include "activities/p001_wash/P001Helpers.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Particles.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using namespace p001;

namespace {
// The diaper tabs: the area, the tab its swipe fastens, the swipe (1 right, 0 left), the arrow direction.
struct Tab {
    const char* area;
    int tab;
    int swipe;
};
// The rows are indexed by swipe area, while kTabArrow and the open and closed tab sprites are
// indexed by tab number, so the two orders must not be mixed. Area 1, for example, fastens tab 2
// with a right swipe, and kTabArrow[2] is ArrowRight to match.
const Tab kTabs[4] = {{"top_diaper_layer_1", 0, 1},
                      {"bottom_diaper_layer_1", 2, 1},
                      {"top_diaper_layer_2", 1, 0},
                      {"bottom_diaper_layer_2", 3, 0}};
// The arrow at tab k points the way its swipe goes.
const _ArrowDirection kTabArrow[4] = {ArrowRight, ArrowLeft, ArrowRight, ArrowLeft};
// Marks the catcher layer on the scene, so that a second opening of the diaper panel finds the
// existing one and does not add another.
constexpr int TAG_OUTSIDE_CATCHER = 1000;
// Shared by brushStroke, which creates the particle under this tag, and showBrushTeethLayer, which
// removes it.
constexpr int TAG_TEETH_PARTICLE = 200;
constexpr const char* kCleanDiaper = "game/p001_wash/diaper/clothes01_dress04.png";
constexpr const char* kOldDiaper = "game/p001_wash/diaper/clothes02_dress04.png";

// The opacity step: a 0.3 s fade to the value less step, never below 0.
void fadeStep(eng::Node* n, int step) {
    if (!n) return;
    // The subtraction is done and clamped as an int before the cast: opacity 5 less 20 is -15,
    // which would wrap to 241 as a uint8_t and make the node reappear. The start is the opacity at
    // the moment of the call, so callers space their steps further apart than the 0.3 s fade.
    n->runAction(eng::FadeTo::create(0.3f, uint8_t(std::max(0, int(n->getOpacity()) - step))));
}

void stopParticle(eng::Node* p) {
    // Stopping ends the emission and lets the particles already out live their time. A null node
    // or one of another type fails the cast and is ignored.
    if (auto* ps = dynamic_cast<eng::Particles*>(p)) ps->stopSystem();
}

// The particle put at a world point, restarted.
void particleAt(eng::Node* p, const eng::Vec2& world) {
    auto* ps = dynamic_cast<eng::Particles*>(p);
    if (!ps || !ps->getParent()) return;
    // A node's position is in its parent's coordinates, so the world point is converted first;
    // without a parent there is nothing to convert to, hence the check above.
    ps->setPosition(ps->getParent()->convertToNodeSpace(world));
    ps->resetSystem();
}
}  // namespace

void P001::returnTool(QDSprite* tool) {
    // The action runs on the scene, not on the tool, so actions stopped on the tool leave it
    // alone. Handlers that cancel a touch partway must call this themselves, because the
    // touch-ended handler will not run for them.
    runAction(eng::Sequence::create(eng::DelayTime::create(0.4f), eng::CallFunc::create([tool] {
                                        Common::sound.play("Common:button02");
                                        showStar(tool);
                                    }),
                                    nullptr));
}

void P001::starLater(Task task, float delay, const eng::Vec2& position) {
    // Indexed by the Task value, so the names must stay in the order of that enum. A task added
    // without a name here would give a null entry.
    const char* tools[TaskCount] = {"toothbrush", "diaper", "puff", "comb", "bottle", "towel"};
    QDSprite* tool = layoutSprite(tools[task]);
    if (!tool) return;
    // Only the star and its sound wait for the delay. The done flag is the caller's business, and
    // callers set it straight away so that checkIsFinishedAll can count the task before its star
    // shows.
    runAction(eng::Sequence::create(eng::DelayTime::create(delay), eng::CallFunc::create([tool, position] {
                                        XJUtils::addStepComplteStar(tool, nullptr, position);
                                        Common::sound.play("Common:finish");
                                    }),
                                    nullptr));
}

void P001::enableLayout(bool on) {
    if (sceneJson) sceneJson->setEnabled(on, true);
}

// ---- the diaper ----

void P001::initDiaper() {
    diaper = layoutSprite("diaper");
    if (!diaper) return;
    diaper->noClickMoveEffect();
    diaper->setMoveAble(true);
    // Read once at set-up and kept, so the diaper is measured against a fixed point. The
    // toothbrush and comb read their bone again on each move and follow the baby's animation.
    if (baby) diaperTarget = baby->getBoneWorldPosition("dress04");
    diaper->setOnTouchAble([this](eng::Node*, QDTouchEvent* e) {
        QDSprite* drawer = layoutSprite("down_cabinet");
        // Within 10 of its saved position the drawer counts as shut and the diaper cannot be
        // picked up. A drawer that is partly out is enough here, unlike the comb's, which must be
        // nearly at full travel.
        if (drawer && drawer->getPosition().distance(drawer->getSavedPosition()) <= 10) return false;
        hideStar(diaper);
        QDSprite* copy = touchAbleWithDragItem(diaper, e, 1.0f, eng::Vec2(-30, 30));
        runAction(eng::Sequence::create(eng::DelayTime::create(0.4f),
                                        eng::CallFunc::create([] { Common::sound.play("Common:button02"); }),
                                        nullptr));
        // The touch is claimed only when a copy was made; otherwise there would be nothing to
        // drag.
        return copy != nullptr;
    });
    diaper->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(diaper, e);
        // Once the diaper is clean the copy still follows the finger, but it can no longer open
        // the panel.
        if (!copy || diaperIsClean) return false;
        // The distance is tested first, so canClick is not asked about moves that are far from the
        // target.
        if (copy->getPositionWorld().distance(diaperTarget) < 50 && QDUtils::canClick("show_diaper", 500)) {
            cancelTouch(diaper, e);
            // The drag ends here without a touch-ended, so the handler clears up for itself: the
            // tool lets go of the copy, then the copy leaves its parent, which still holds it
            // until that call.
            diaper->setUserRef(nullptr);
            copy->removeFromParent();
            showDiaperLayerPopUp();
        }
        return false;
    });
    diaper->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) {
        returnTool(diaper);
        touchEndedWithDragItem(diaper);
    });
    productionDiaper();
}

void P001::productionDiaper() {
    for (int i = 0; i < 4; ++i) {
        QDLayer* area = sceneJson ? sceneJson->getSubLayer(kTabs[i].area) : nullptr;
        if (!area) continue;
        area->setMoveAble(true);
        area->noClickMoveEffect();
        area->setUserTag(float(i));
        area->setOnTouchAble([](eng::Node*, QDTouchEvent*) { return true; });
        area->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
            // The first direction recognised is kept for the rest of the drag; -1 means not
            // decided yet. Turning back later in the same drag therefore changes nothing until
            // swipeTab resets the value.
            if (tabDragDirection == -1 && e) {
                if (e->isDragOutRight(20, 50, 10))
                    tabDragDirection = 1;
                else if (e->isDragOutLeft(20, 50, 10))
                    tabDragDirection = 0;
            }
            return false;
        });
        area->setOnTouchEnded([this, i](eng::Node*, QDTouchEvent* e) { swipeTab(i, e); });
    }
}

int P001::tabForSwipe(int area, int direction) {
    // A drag without a recognised direction arrives as -1, which matches no row, so it is refused
    // like a wrong one. Area 2 with direction 0 gives tab 1; area 2 with direction 1 gives -1.
    if (area < 0 || area > 3 || direction != kTabs[area].swipe) return -1;
    return kTabs[area].tab;
}

void P001::swipeTab(int area, QDTouchEvent* event) {
    const int k = tabForSwipe(area, tabDragDirection);
    // Reset before the early returns below, so that a failed swipe does not leave its direction
    // behind for the next drag, which may be on another area.
    tabDragDirection = -1;
    if (k < 0) return;
    QDSprite* closed = diaperCloseTabs[k];
    // A tab that is already fastened stops here, so a repeated swipe neither plays the sound again
    // nor finishes the diaper twice.
    if (!closed || closed->isVisible()) return;
    Common::sound.play("P001:1006");
    closed->setVisible(true);
    if (diaperOpenTabs[k]) diaperOpenTabs[k]->setVisible(false);
    // The arrow is taken away with the same direction and position that showDiaperArrowTip used to
    // put it up, so the two calls must be kept in step.
    XJUtils::setArrowTip(false, kTabArrow[k], tipPosition(closed), 1);
    // One tab that is missing or still hidden ends the method; the diaper is finished by whichever
    // swipe fastens the fourth, in whatever order they come.
    for (QDSprite* t : diaperCloseTabs)
        if (!t || !t->isVisible()) return;
    finishProductionDiaper(event);
}

eng::Vec2 P001::tipPosition(eng::Node* n) const {
    // A tip lives on the scene; a panel's point goes through world space.
    eng::Node* host = XJUtils::getTipHost();
    if (!n || !n->getParent() || !host) return eng::Vec2();
    return host->convertToNodeSpace(n->getParent()->convertToWorldSpace(n->getPosition()));
}

void P001::showDiaperLayerPopUp() {
    Common::sound.play("Common:popup");
    if (QDSprite* close = layoutSprite("close")) close->setVisible(false);
    // The panel can be opened again after being left half done, so the tabs go back to open each
    // time and earlier swipes do not count.
    for (int k = 0; k < 4; ++k) {
        if (diaperOpenTabs[k]) diaperOpenTabs[k]->setVisible(true);
        if (diaperCloseTabs[k]) diaperCloseTabs[k]->setVisible(false);
    }
    setVisibleWithNode(brushTeethLayer, false);
    setVisibleWithNode(productionMilkLayer, false);
    setVisibleWithNode(diaperLayer, true);
    if (diaperLayer) {
        // Drops an arrow call still waiting from an earlier opening, so that reopening within the
        // half second does not show the arrows early.
        diaperLayer->stopAllActions();
        diaperLayer->runAction(eng::Sequence::create(
            eng::DelayTime::create(0.5f), eng::CallFunc::create([this] { showDiaperArrowTip(); }), nullptr));
    }
    // The catcher is made on the first opening, then kept on the scene and switched on again. It
    // closes the panel when a tap lands away from the diaper.
    eng::Node* catcher = getChildByTag(TAG_OUTSIDE_CATCHER);
    if (!catcher) {
        QDLayer* layer = QDLayer::create();
        if (layer) {
            layer->setContentSize(getContentSize());
            addChild(layer, 1000, TAG_OUTSIDE_CATCHER);
            layer->setTouchPriority(-10);
            // The catcher sees touches ahead of the scene's ordinary nodes, so it must not swallow
            // them, or the swipe areas on the diaper would get none.
            layer->setTouchSwallowsTouches(false);
            layer->setClickAble(true);
            layer->setOnClick([this, layer](eng::Node*, QDTouchEvent* e) {
                eng::Node* big = sceneJson ? sceneJson->getSubNode("diaper_big") : nullptr;
                // The catcher outlives the panel, so a tap is ignored unless the diaper panel is
                // the one showing.
                if (!e || !e->touch || !big || !diaperLayer || !diaperLayer->isVisible()) return;
                // A circle of 280 around the big diaper counts as inside: a tap 250 away is left
                // to the swipe areas, one 300 away closes the panel.
                if (e->touch->getLocation().distance(worldOf(big)) <= 280) return;
                closeDialog();
                layer->setEnabled(false, true);
            });
        }
    } else if (QDBase* b = QDBase::convertToQDBase(catcher)) {
        b->setEnabled(true, true);
    }
    if (productionDialog) productionDialog->show(2);
    enableLayout(false);
    if (QDSprite* bg = layoutSprite("production_bg")) bg->setVisible(false);
}

void P001::showDiaperArrowTip() {
    for (int k = 0; k < 4; ++k) {
        // The arrows come half a second after the panel, and a quick player may have fastened a
        // tab by then; that tab gets no arrow.
        if (!diaperCloseTabs[k] || diaperCloseTabs[k]->isVisible()) continue;
        if (QDSprite* tip = XJUtils::setArrowTip(true, kTabArrow[k], tipPosition(diaperCloseTabs[k]),
                                                 eng::REPEAT_FOREVER))
            tip->setLocalZOrder(1002);
    }
}

void P001::finishProductionDiaper(QDTouchEvent*) {
    diaper = layoutSprite("diaper");
    // This sprite plays both parts of the change: it flies to the baby as the clean diaper, then
    // diaperOn turns it into the old one, which drops into the bin and is removed.
    QDSprite* n = QDSprite::create(kCleanDiaper, true);
    if (n && sceneJson) {
        const eng::Size win = eng::Director::getInstance()->getWinSize();
        n->setPosition(sceneJson->convertToNodeSpace(eng::Vec2(win.width / 2, win.height / 2)));
        n->setScale(2.0f);
        sceneJson->addChild(n, 100);
        // The front's position is in its own parent's coordinates, so the sprite has to be moved
        // under that parent before it slides there. Without a front, the sprite's own starting
        // point is used.
        eng::Node* front = sceneJson->getSubNode("trush_front");
        const float frontX = front ? front->getPositionX() : n->getPositionX();
        const eng::Vec2 frontPos = front ? front->getPosition() : n->getPosition();
        const eng::Vec2 bone =
            baby ? sceneJson->convertToNodeSpace(baby->getBoneWorldPosition("dress04")) : n->getPosition();
        // One second of flight and shrinking, then diaperOn swaps the picture while unseen. The
        // 0.3 s wait lets the bin slide up; the old diaper then goes behind the bin's front, fades
        // in, slides over, drops, and the bin leaves 2.4 s after the start. The targets are fixed
        // when the sequence is built, so the sideways slide ends at the height of the screen
        // centre.
        n->runAction(eng::Sequence::create(
            eng::Spawn::create(eng::ScaleTo::create(1, 0), eng::MoveTo::create(1, bone), nullptr),
            eng::CallFunc::create([this, n] { diaperOn(n); }), eng::DelayTime::create(0.3f),
            eng::CallFunc::create([this, n, front] {
                n->setPositionX(n->getPositionX() + 60);
                if (front && front->getParent()) {
                    XJUtils::reorderNodeToOtherParent(n, front->getParent(), true, -1);
                    n->setLocalZOrder(front->getLocalZOrder() - 1);
                }
            }),
            eng::FadeIn::create(0.3f),
            eng::EaseSineIn::create(eng::MoveTo::create(0.3f, eng::Vec2(frontX, n->getPositionY()))),
            eng::CallFunc::create([] { Common::sound.play("Common:diaper"); }),
            eng::MoveTo::create(0.5f, frontPos), eng::CallFunc::create([this] {
                if (eng::Node* bin = sceneJson->getSubNode("trush_layer"))
                    bin->runAction(eng::MoveBy::create(0.3f, eng::Vec2(0, -400)));
            }),
            eng::RemoveSelf::create(), nullptr));
    }
    // The panel closes at once while the animation goes on, because the flying sprite is a child
    // of the layout and not of the panel.
    closeDialog();
}

void P001::diaperOn(QDSprite* n) {
    // From here on a dragged diaper no longer opens the panel.
    setDiaperIsClean(true);
    praise(diaperPraiseCount);
    if (setTaskDone(TaskDiaper)) {
        checkIsFinishedAll();
        QDSprite* d = diaper;
        // The old diaper needs another 1.4 s after this call (0.3 wait, 0.3 fade, 0.3 slide, 0.5
        // drop), so at 1.8 s the star comes 0.4 s after it has landed.
        runAction(eng::Sequence::create(eng::DelayTime::create(1.8f), eng::CallFunc::create([this, d] {
                                            if (d) {
                                                const eng::Size s = d->getContentSize();
                                                XJUtils::addStepComplteStar(
                                                    d, nullptr, eng::Vec2(s.width - 10, s.height - 20));
                                            }
                                            Common::sound.play("Common:finish");
                                            // The next hint 1 s after the star.
                                            unschedule(kShowTipKey);
                                            startHintClocks(1);
                                        }),
                                        nullptr));
    } else {
        showStar(diaper);
    }
    n->loadSpriteTexture(kOldDiaper, false, true);
    // Hidden while it is moved to the bin; the FadeIn later in the sequence brings it back. The
    // scale must be restored too, since the flight ended at 0.
    n->setOpacity(0);
    n->setScale(1);
    if (QDLayer* bin = sceneJson ? sceneJson->getSubLayer("trush_layer") : nullptr) {
        bin->setVisible(true);
        // The bin starts 400 below its saved place and rises in 0.3 s, the same time the diaper's
        // sequence waits. That sequence later lowers it by the same 400.
        bin->setPosition(bin->getSavedPosition() - eng::Vec2(0, 400));
        bin->runAction(eng::MoveTo::create(0.3f, bin->getSavedPosition()));
    }
}

// ---- the teeth ----

void P001::initToothbrush() {
    QDSprite* brush = layoutSprite("toothbrush");
    if (brush) {
        brush->setMoveAble(true);
        brush->noClickMoveEffect();
        brush->setOnTouchAble([this, brush](eng::Node*, QDTouchEvent* e) {
            hideStar(brush);
            QDSprite* copy = touchAbleWithDragItem(brush, e, 1.0f, eng::Vec2(-30, 30));
            Common::sound.play("Common:button02");
            return copy != nullptr;
        });
        brush->setOnWillMoveTo([this, brush](eng::Node*, QDTouchEvent* e) {
            QDSprite* copy = touchMoveWithDragItem(brush, e);
            if (!copy || !baby) return false;
            // The point compared with the mouth lies 70 to the left of the copy's position: a copy
            // at (370, 200) is measured from (300, 200).
            if (baby->getBoneWorldPosition("mouth").distance(copy->getPositionWorld() - eng::Vec2(70, 0)) <
                50) {
                cancelTouch(brush, e);
                brush->setUserRef(nullptr);
                copy->removeFromParent();
                showBrushTeethLayer();
                // Opening the panel cancels the drag, so returnTool will not run from touch-ended
                // and the star is put back here.
                showStar(brush);
            }
            return false;
        });
        brush->setOnTouchEnded([this, brush](eng::Node*, QDTouchEvent*) {
            touchEndedWithDragItem(brush);
            returnTool(brush);
        });
    }
    tartar = sceneJson ? sceneJson->getSubNode("tartar") : nullptr;
    QDSprite* panelBrush = layoutSprite("brush_teeth");
    if (!panelBrush) return;
    // Remembers the start position that showBrushTeethLayer restores on each opening, wherever the
    // last drag left the brush.
    panelBrush->saveCurrentPosition();
    panelBrush->setMoveAble(true);
    panelBrush->setTouchPriority(-1);
    panelBrush->setTouchSwallowsTouches(false);
    panelBrush->setRelativeMove(true);
    panelBrush->noClickMoveEffect();
    panelBrush->setOnTouchAble([this, panelBrush](eng::Node*, QDTouchEvent* e) {
        touchAbleWithDragItem(panelBrush, e, 1.0f, eng::Vec2());
        Common::sound.play("Common:button02");
        return true;
    });
    panelBrush->setOnWillMoveTo([this, panelBrush](eng::Node*, QDTouchEvent* e) {
        brushStroke(panelBrush, e);
        return false;
    });
    panelBrush->setOnTouchEnded([this, panelBrush](eng::Node*, QDTouchEvent*) {
        touchEndedWithDragItem(panelBrush);
        runAction(eng::Sequence::create(eng::DelayTime::create(0.4f),
                                        eng::CallFunc::create([] { Common::sound.play("Common:button02"); }),
                                        nullptr));
        checkIsFinishedAll();
    });
}

void P001::brushStroke(QDSprite* panelBrush, QDTouchEvent* e) {
    QDSprite* copy = touchMoveWithDragItem(panelBrush, e);
    if (!copy || !tartar) return;
    eng::Node* parent = panelBrush->getParent();
    // The brushing point is 220 left of and 58 above the copy's position, so a copy at (500, 300)
    // brushes at (280, 358).
    const float d = worldOf(tartar).distance(copy->getPositionWorld() + eng::Vec2(-220, 58));
    // The tartar starts at 255 and loses 20 a stroke, so eleven strokes leave 35 and the twelfth
    // heads for 15, below the limit of 21. The test comes before the stroke, so a later move does
    // the finishing. The visibility check keeps this branch from running twice, as the tartar is
    // hidden just below.
    if (tartar->isVisible() && tartar->getOpacity() < 21) {
        Common::sound.stop("P001:1014");
        cancelTouch(panelBrush, e);
        if (!IS_CHINA_AUDIT) Common::sound.play("P001:1012");
        // The brush stays off through the closing effects; showBrushTeethLayer switches it on
        // again.
        panelBrush->setEnabled(false, true);
        tartar->setVisible(false);
        touchEndedWithDragItem(panelBrush);
        // The panel is told to close at 2.2 s (0.2 + 2) by the sequence below, so the star at 2.5
        // s comes once the tool is back in view.
        if (setTaskDone(TaskTeeth)) starLater(TaskTeeth, 2.5f, eng::Vec2(-1000, -1000));
        if (parent) stopParticle(parent->getChildByTag(TAG_TEETH_PARTICLE));
        panelBrush->runAction(eng::Sequence::create(
            eng::DelayTime::create(0.2f), eng::CallFunc::create([parent] {
                XJUtils::playParticle("particles/teethfinish.plist", parent, eng::Vec2(-1000, -1000), 100);
                Common::sound.play("Common:Effect_1");
            }),
            eng::DelayTime::create(2), eng::CallFunc::create([this] {
                babyAutoAnimation = true;
                animationAutoEnabled();
                closeDialog();
                checkIsFinishedAll();
            }),
            nullptr));
        return;
    }
    // The comb and the towel use the same canClick key, so one limit of 500 ms serves all three.
    // It is longer than the 0.3 s fade, so each step starts from a settled opacity.
    if (d < 100 && QDUtils::canClick("comb_hair", 500)) {
        Common::sound.play("P001:1002");
        fadeStep(tartar, 20);
        if (!parent) return;
        eng::Node* p = parent->getChildByTag(TAG_TEETH_PARTICLE);
        // The particle and the looping brush sound begin with the first stroke of an opening.
        // Later strokes find the particle by its tag and restart it only if it has run out, so the
        // foam does not jump back to its beginning on each stroke.
        if (!p) {
            Common::sound.play("P001:1014");
            if (eng::Particles* ps = eng::Particles::create("particles/teeth.plist")) {
                if (eng::Node* tooth = sceneJson->getSubNode("tooth")) ps->setPosition(tooth->getPosition());
                parent->addChild(ps, 200, TAG_TEETH_PARTICLE);
            }
        } else if (auto* ps = dynamic_cast<eng::Particles*>(p)) {
            if (!ps->isActive()) ps->resetSystem();
        }
    }
}

void P001::showBrushTeethLayer() {
    Common::sound.play("Common:popup");
    if (QDSprite* close = layoutSprite("close")) {
        close->setVisible(true);
        close->setPosition(843.5f, 520.5f);
    }
    QDSprite* panelBrush = layoutSprite("brush_teeth");
    if (panelBrush) {
        panelBrush->restoreSavedPosition(0);
        panelBrush->setEnabled(true, true);
    }
    if (QDSprite* bg = layoutSprite("production_bg")) bg->setVisible(false);
    setVisibleWithNode(brushTeethLayer, true);
    setVisibleWithNode(productionMilkLayer, false);
    setVisibleWithNode(diaperLayer, false);
    if (productionDialog) productionDialog->show(2);
    enableLayout(false);
    // With the old particle gone, the first stroke makes a new one and starts the brush sound
    // again; a leftover would keep that sound from playing.
    if (panelBrush && panelBrush->getParent())
        if (eng::Node* old = panelBrush->getParent()->getChildByTag(TAG_TEETH_PARTICLE))
            old->removeFromParentAndCleanup(true);
    // Full opacity again, so the panel takes the whole dozen strokes each time it is opened, even
    // if it was left halfway.
    if (tartar) {
        tartar->setVisible(true);
        tartar->setOpacity(255);
    }
    if (productionDialog) productionDialog->setClickOutsideClose(false);
}

// ---- the hair ----

void P001::initComb() {
    QDSprite* comb = layoutSprite("comb");
    eng::Node* particle = sceneJson ? sceneJson->getSubNode("comb_particle") : nullptr;
    if (particle) {
        particle->setLocalZOrder(9999);
        stopParticle(particle);
    }
    if (!comb) return;
    comb->setMoveAble(true);
    comb->noClickMoveEffect();
    comb->setOnTouchAble([this, comb](eng::Node*, QDTouchEvent* e) {
        QDSprite* drawer = layoutSprite("up_cabinet");
        // The comb can be taken only when the drawer is within 20 of fully open, that is
        // DRAWER_TRAVEL below its saved position. A missing drawer also refuses the touch.
        if (!drawer ||
            drawer->getPosition().distance(drawer->getSavedPosition() - eng::Vec2(0, DRAWER_TRAVEL)) > 20)
            return false;
        hideStar(comb);
        QDSprite* copy = touchAbleWithDragItem(comb, e, 1.2f, eng::Vec2(-30, 30));
        Common::sound.play("Common:button02");
        return copy != nullptr;
    });
    comb->setOnWillMoveTo([this, comb, particle](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(comb, e);
        if (!copy || !baby) return false;
        const eng::Vec2 hair = baby->getBoneWorldPosition("dress02");
        const float d = hair.distance(copy->getPositionWorld());
        // The first hair piece stands for the rest, as they fade together. Steps of 50 take it
        // through 205, 155, 105, 55 and 5 to 0, so six strokes do it. The done flag lets this
        // branch run once.
        if (babyHairs[0] && babyHairs[0]->getOpacity() == 0 && !taskDone[TaskHair]) {
            stopParticle(particle);
            const eng::Size s = comb->getContentSize();
            starLater(TaskHair, 0.3f, eng::Vec2(s.width - 20, s.height * 0.5f - 10));
            runAction(eng::Sequence::create(eng::DelayTime::create(0.9f), eng::CallFunc::create([this] {
                                                QDSprite* drawer = layoutSprite("up_cabinet");
                                                if (drawer)
                                                    cabinetClicked(drawer, drawer->getSavedPosition() -
                                                                               eng::Vec2(0, DRAWER_TRAVEL));
                                            }),
                                            nullptr));
            // Must come before checkIsFinishedAll below, which would otherwise miss this task, and
            // it also shuts the branch for later moves.
            setTaskDone(TaskHair);
            if (!Common::sound.isPlaying(kIdleVoice) && !IS_CHINA_AUDIT) Common::sound.play("Common:praise");
            if (eng::Node* parent = baby->getParent())
                XJUtils::playParticle("particles/hairfinish.plist", parent, parent->convertToNodeSpace(hair),
                                      baby->getLocalZOrder() + 1);
            // The cancel below brings no touch-ended, so the copy and the tool are put back by
            // hand here.
            touchEndedWithDragItem(comb);
            returnTool(comb);
            checkIsFinishedAll();
            babyAutoAnimation = true;
            animationAutoEnabled();
            cancelTouch(comb, e);
            Common::sound.play("Common:Effect");
        } else if (d < 100 && QDUtils::canClick("comb_hair", 500)) {
            // Combing still makes its sound after the task is done, but without particles.
            if (!taskDone[TaskHair]) particleAt(particle, copy->getPositionWorld());
            Common::sound.play("P001:1007");
            for (QDSprite* h : babyHairs) fadeStep(h, 50);
        }
        return false;
    });
    comb->setOnTouchEnded([this, comb, particle](eng::Node*, QDTouchEvent*) {
        touchEndedWithDragItem(comb);
        stopParticle(particle);
        returnTool(comb);
        checkIsFinishedAll();
    });
}

// ---- the puff ----

void P001::initPuff() {
    QDSprite* puff = layoutSprite("puff");
    eng::Node* particle = sceneJson ? sceneJson->getSubNode("puff_particle") : nullptr;
    stopParticle(particle);
    if (!puff) return;
    puff->setMoveAble(true);
    puff->noClickMoveEffect();
    puff->setOnTouchAble([this, puff, particle](eng::Node*, QDTouchEvent* e) {
        hideStar(puff);
        Common::sound.play("Common:button02");
        QDSprite* copy = touchAbleWithDragItem(puff, e, 1.2f, eng::Vec2(-30, 30));
        if (copy) particleAt(particle, copy->getPositionWorld());
        // Rubbing counts within one drag: letting go and picking the puff up again starts from
        // zero.
        puffAmount = 0;
        return copy != nullptr;
    });
    puff->setOnWillMoveTo([this, puff, particle](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(puff, e);
        if (!copy) return false;
        // The emitter is moved along without being restarted, so the powder leaves an unbroken
        // trail behind the puff.
        if (auto* ps = dynamic_cast<eng::Particles*>(particle))
            if (ps->getParent())
                ps->setPosition(ps->getParent()->convertToNodeSpace(copy->getPositionWorld()));
        // The finger's own place decides whether the baby is being rubbed, not the copy's. With
        // canClick asked last at 200 ms, ten rubs take at least 1.8 s over the baby.
        if (!babyRect || !e || !e->touch || !babyRect->containsTouchLocation(e->touch) ||
            !QDUtils::canClick("pull_move", 200))
            return false;
        Common::sound.play("P001:1003");
        puffAmount += 0.1f;
        // Ten rubs make 1 within the float's rounding.
        if (puffAmount < 1.0f - 1e-4f) return false;
        // No touch-ended follows, so the steps of that handler are repeated in this branch: copy
        // back, tool back, particle stopped, finish checked.
        cancelTouch(puff, e);
        praise(puffPraiseCount);
        if (setTaskDone(TaskPuff)) starLater(TaskPuff, 0.3f, eng::Vec2(puff->getContentSize().width, -10));
        XJUtils::playParticle("particles/pufffinish.plist", sceneJson, eng::Vec2(-1000, -1000), 100);
        Common::sound.play("Common:Effect");
        touchEndedWithDragItem(puff);
        returnTool(puff);
        stopParticle(particle);
        babyAutoAnimation = true;
        animationAutoEnabled();
        checkIsFinishedAll();
        return false;
    });
    puff->setOnTouchEnded([this, puff, particle](eng::Node*, QDTouchEvent*) {
        touchEndedWithDragItem(puff);
        returnTool(puff);
        stopParticle(particle);
        checkIsFinishedAll();
    });
}

// ---- the towel ----

void P001::initTowel() {
    QDSprite* towel = layoutSprite("towel");
    if (!towel) return;
    towel->setMoveAble(true);
    towel->noClickMoveEffect();
    towel->setOnTouchAble([this, towel](eng::Node*, QDTouchEvent* e) {
        // The tool shows the open towel before the copy is made. Both ways a drag can end, the
        // finish in the move handler and touch-ended, must load the closed picture again.
        towel->loadSpriteTexture("game/p001_wash/towel_open.png", false, true);
        hideStar(towel);
        touchAbleWithDragItem(towel, e, 1.0f, eng::Vec2());
        Common::sound.play("Common:button02");
        return true;
    });
    towel->setOnWillMoveTo([this, towel](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(towel, e);
        if (!copy || !milkStain) return false;
        const eng::Vec2 stain = worldOf(milkStain);
        // Five strokes of 50 bring the stain from 255 to 5, below the limit of 21. It is hidden in
        // this branch, so a towel dragged afterwards does not finish the task again.
        if (milkStain->isVisible() && milkStain->getOpacity() < 21) {
            cancelTouch(towel, e);
            babyAutoAnimation = true;
            animationAutoEnabled();
            praise(towelPraiseCount);
            // The flag now, the star later: no touch-ended follows the cancel, so the check below must see
            // the task done when the towel is the last one.
            if (setTaskDone(TaskTowel)) starLater(TaskTowel, 0.3f, eng::Vec2(-1000, -1000));
            if (baby && baby->getParent())
                XJUtils::playParticle("particles/mouth.plist", baby->getParent(),
                                      baby->getParent()->convertToNodeSpace(stain),
                                      baby->getLocalZOrder() + 1);
            milkStain->setVisible(false);
            touchEndedWithDragItem(towel);
            returnTool(towel);
            towel->loadSpriteTexture("game/p001_wash/towel_close.png", false, true);
            checkIsFinishedAll();
            Common::sound.play("Common:Effect");
        } else if (stain.distance(copy->getPositionWorld()) < 100 && QDUtils::canClick("comb_hair", 500)) {
            Common::sound.play("Common:face");
            fadeStep(milkStain, 50);
        }
        return false;
    });
    towel->setOnTouchEnded([this, towel](eng::Node*, QDTouchEvent*) {
        touchEndedWithDragItem(towel);
        returnTool(towel);
        towel->loadSpriteTexture("game/p001_wash/towel_close.png", false, true);
        checkIsFinishedAll();
    });
}
