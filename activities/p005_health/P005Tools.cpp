// P005: the examination tools: the thermometer, the stethoscope and the cuff (carried to a target, then a
// result panel slides in), the tape measure with its two stages, the scale, the handkerchief and the cotton.
// What sets the tools apart is the table; one handler serves the tools of a kind.
#include <algorithm>
#include <cmath>

#include "activities/base/PBaseNodes.h"
#include "activities/p005_health/P005.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using pbase::cancelTouch;
using pbase::worldOf;

namespace {
// A repeat count that does not run out in practice; the arrow and finger hints are taken away by a
// call, not by their count.
constexpr unsigned kForever = 4294967294u;

// A sound still playing is left to finish, so quick taps do not make it stutter.
void buttonSound() {
    if (!Common::sound.isPlaying("Common:button02")) Common::sound.play("Common:button02");
}

void removeLastArrow() {
    XJUtils::setArrowTip(false, ArrowLeft, eng::Vec2(), 1);
}

// The tool's user reference holds the copy that is out. Null means that there is none, and the
// handlers use that as their test of whether the tool is in the child's hand.
QDSprite* copyOf(QDSprite* tool) {
    return tool ? dynamic_cast<QDSprite*>(tool->getUserRef()) : nullptr;
}

// Where a panel tool comes to rest on the baby, and where its arrow points.
struct Landing {
    const char* arrowBone;  // the arrow at this bone, else at the target node
    eng::Vec2 arrowOffset;
    const char* bone;      // bound to this bone on arrival
    eng::Vec2 bindOffset;  // the thermometer's is its height times this
    // With it set, a picture 200 high turns the thermometer's {0.1, -0.9} into an offset of (20,
    // -180).
    bool offsetByHeight;
    // An x below -1 leaves the whole anchor as it is. So -2 changes nothing, -1 changes only the
    // y, and 0 or more sets both.
    eng::Vec2 anchorOnArrival;  // x < 0: keeps its x
    bool turns;                 // turns to the target's rotation
};
// Any tool other than the thermometer and the stethoscope gets the cuff's landing, so only the
// three panel tools may ask. The records are static, which keeps the returned reference valid.
const Landing& landingOf(P005::Tool t) {
    static const Landing kThermometer = {"thermometer", {0, -40}, "thermometer", {0.1f, -0.9f},
                                         true,          {-2, -2}, true};
    static const Landing kStethoscope = {nullptr, {0, 40}, "point04", {0, 0}, false, {-1, 0.95f}, false};
    static const Landing kCuff = {"pulse", {0, -30}, "pulse", {-10, -20}, false, {0.22f, 0.92f}, false};
    return t == P005::Thermometer ? kThermometer : t == P005::Stethoscope ? kStethoscope : kCuff;
}
}  // namespace

// tool, node, copy, scale, offset, picture, refuses a second copy, top, target, radius, entries, list delay,
// panel, animation, beats, throttle.
const P005::ToolSpec P005::kTools[ToolCount] = {
    {Thermometer,
     "thermometer",
     DragCopy,
     1.2f,
     {-30, 30},
     nullptr,
     true,
     NoTop,
     "measuring_temperature",
     100,
     0,
     0,
     0,
     "thermometer_skeleton",
     "animation",
     1,
     nullptr,
     0},
    {Tape,
     "tape",
     DragCopy,
     1.2f,
     {-30, 30},
     nullptr,
     true,
     NoTop,
     "hori_tape",
     150,
     1,
     2,
     0.5f,
     nullptr,
     nullptr,
     0,
     nullptr,
     0},
    {Scale,
     "steelyard",
     OwnSprite,
     1,
     {0, 0},
     "game/p005_health/steelyard.png",
     true,
     NoTop,
     "steelyardview",
     0,
     3,
     3,
     1.0f,
     nullptr,
     nullptr,
     0,
     nullptr,
     0},
    {Stethoscope,
     "stethoscope",
     CloneCopy,
     1,
     {0, 0},
     "game/p005_health/stethoscope/stethoscope_open.png",
     true,
     DesignTop,
     "stethoscope_open",
     100,
     5,
     5,
     0,
     "heart_skeleton",
     "aniHeart",
     3,
     nullptr,
     0},
    {Cuff,
     "blood",
     CloneCopy,
     1,
     {0, 0},
     "game/p005_health/blood/armband.png",
     false,
     NodeTop,
     "blood_armband",
     100,
     4,
     4,
     0,
     "blood_skeleton",
     "aniBlood",
     1,
     nullptr,
     0},
    {Handkerchief,
     "handkerchief",
     DragCopy,
     1.0f,
     {0, 0},
     "game/p005_health/snot/handkerchief_open.png",
     true,
     NoTop,
     "nose",
     150,
     6,
     6,
     1.5f,
     nullptr,
     nullptr,
     0,
     "touch_handkerchief",
     11},
    {Cotton,
     "cotton",
     DragCopy,
     1.1f,
     {-10, 30},
     nullptr,
     true,
     NoTop,
     nullptr,
     20,
     7,
     7,
     0.5f,
     nullptr,
     nullptr,
     0,
     "erase_redpoint",
     8},
};

// The pointer is stored even when it is null, so later code can test tools[t] to see whether the
// layout has the tool.
QDSprite* P005::initTool(Tool t) {
    QDSprite* tool = tools[t] = layoutSprite(spec(t).node);
    if (!tool) return nullptr;
    tool->setMoveAble(true);
    tool->noClickMoveEffect();
    return tool;
}

// The copy kind decides who does the work: for DragCopy the scene's drag helper does everything,
// while the other two kinds only get a sprite here and the caller still has to pass it to
// holdOwnCopy.
QDSprite* P005::makeCopy(Tool t, QDTouchEvent* e) {
    // The table is indexed by the enum's value, so its rows must stand in the order of Tool.
    const ToolSpec& s = spec(t);
    QDSprite* tool = tools[t];
    if (!tool) return nullptr;
    if (s.copy == DragCopy) return touchAbleWithDragItem(tool, e, s.scale, s.offset);
    if (s.refusesSecondCopy && copyOf(tool)) return nullptr;
    QDSprite* copy = nullptr;
    if (s.copy == OwnSprite) {
        copy = QDSprite::create(s.picture, true);
        if (!copy) return nullptr;
        // Begins on top of the table tool, so that the slide to the finger starts from there.
        copy->setPosition(convertToNodeSpace(worldOf(tool)));
        addChild(copy, 10);
    } else {
        QDBase* cloned = tool->cloneToNode(this, 10, false, true);
        copy = cloned ? dynamic_cast<QDSprite*>(cloned) : nullptr;
        if (!copy) return nullptr;
        // The clone still wears the tool's table picture; it changes to the picture of the tool in
        // use.
        copy->loadSpriteTexture(s.picture, false, true);
    }
    return copy;
}

// The copy of a tool of its own making: recorded on the tool, under the finger (below its top).
static void holdOwnCopy(P005* scene, QDSprite* tool, QDSprite* copy, QDTouchEvent* e, float top) {
    // Saved before the copy moves, so that its saved place is the one on the table.
    copy->saveCurrentProperties();
    tool->setVisible(false);
    // From here on copyOf finds the copy; without it the move and release handlers would act as if
    // nothing were held.
    tool->setUserRef(copy);
    eng::Vec2 to = copy->getPosition();
    if (e && e->touch) {
        const eng::Vec2 touch = scene->convertToNodeSpace(e->touch->getLocation());
        // The finger may go higher than the tool can: with a top of 460, a touch at y 500 puts the
        // copy at 460.
        to = eng::Vec2(touch.x, std::min(touch.y, top));
    }
    copy->runAction(eng::MoveTo::create(0.15f, to));
    scene->setSceneJsonNodeShadowIsVisible(tool, false);
}

void P005::toolReleased(Tool t) {
    touchEndedWithDragItem(tools[t]);
    buttonSound();
}

// ---- the tools that show a panel ----

void P005::initThermometer() {
    initPanelTool(Thermometer);
}
void P005::initStethoscope() {
    initPanelTool(Stethoscope);
}
void P005::initBlood() {
    initPanelTool(Cuff);
}

// Prepares both halves of a panel tool: the tool with its height limit and handlers, and the
// result panel, which is parked off the screen. The panel is parked even if the tool itself is
// missing.
void P005::initPanelTool(Tool t) {
    const ToolSpec& s = spec(t);
    QDSprite* tool = initTool(t);
    // A number far above any screen stands for no limit, so the same min() serves tools with and
    // without one.
    topLimit[t] = 1e9f;
    // The limit is given in design units and goes through the layout, so it still fits when the
    // layout is moved or scaled.
    if (s.top == DesignTop) topLimit[t] = layoutToScene(eng::Vec2(0, STETHOSCOPE_TOP)).y;
    if (s.top == NodeTop)
        if (eng::Node* n = layoutNode(s.target))
            if (n->getParent())
                topLimit[t] = convertToNodeSpace(
                                  n->getParent()->convertToWorldSpace(n->getPosition() + eng::Vec2(0, 30)))
                                  .y;
    if (eng::Node* panel = layoutNode(s.panel)) {
        // Must come before the panel is pushed aside: the saved place is the one it later flies in
        // to.
        if (QDBase* b = QDBase::convertToQDBase(panel)) b->saveCurrentProperties();
        // 300 beyond the right edge of the visible area: an origin of 0 and a width of 1024 give
        // 1324, which is then converted to the parent's space.
        eng::Vec2 off(visibleOrigin.x + visibleSize.width + 300, 0);
        if (panel->getParent()) off = panel->getParent()->convertToNodeSpace(off);
        panel->setPositionX(off.x);
    }
    if (!tool) return;
    tool->setOnTouchAble([this, t](eng::Node*, QDTouchEvent* e) { return panelToolTouched(t, e); });
    tool->setOnWillMoveTo([this, t](eng::Node*, QDTouchEvent* e) {
        panelToolMoved(t, e);
        return false;
    });
    tool->setOnTouchEnded([this, t](eng::Node*, QDTouchEvent*) {
        touchEndedWithDragItem(tools[t]);
        removeLastArrow();
        buttonSound();
    });
}

// A landing with a bone follows the baby's present pose; the stethoscope has none and points at
// its layout node. Without the baby only the offset is left.
eng::Vec2 P005::arrowPoint(Tool t) const {
    const Landing& l = landingOf(t);
    if (l.arrowBone) return (baby ? baby->getBoneWorldPosition(l.arrowBone) : eng::Vec2()) + l.arrowOffset;
    return worldOf(layoutNode(spec(t).target)) + l.arrowOffset;
}

// Returns false when no copy could be made, which refuses the drag. The thermometer takes the drag
// helper's copy; the stethoscope and the cuff make their own and are held under their top limit.
bool P005::panelToolTouched(Tool t, QDTouchEvent* e) {
    cancelTip();
    const ToolSpec& s = spec(t);
    if (s.copy == DragCopy) {
        QDSprite* copy = makeCopy(t, e);
        if (!copy) return false;
        // The tape is given up only once a copy is in hand, so a refused touch does not disturb a
        // measurement.
        cancelTape();
        eng::Node* target = layoutNode(s.target);
        // Drops what is still running on the fresh copy, so that the slide to the finger and the
        // turn to the target's angle have it to themselves.
        copy->stopAllActions();
        eng::Vec2 to = copy->getPosition();
        if (e && e->touch) to = convertToNodeSpace(e->touch->getLocation());
        copy->runAction(eng::Spawn::create(eng::MoveTo::create(0.15f, to),
                                           eng::RotateTo::create(0.15f, target ? target->getRotation() : 0),
                                           nullptr));
    } else {
        // makeCopy tests this as well, but it has to be known before the tape is cancelled and the
        // arrow is shown.
        if (s.refusesSecondCopy && copyOf(tools[t])) return false;
        cancelTape();
        XJUtils::setArrowTip(true, ArrowUp, arrowPoint(t), kForever);
        QDSprite* copy = makeCopy(t, e);
        if (!copy) return false;
        // The point of the picture that follows the finger: on one of 100 by 200 it lies at (28,
        // 174), near the top.
        if (t == Stethoscope) copy->setAnchorPoint(eng::Vec2(0.28f, 0.87f));
        // With the anchor of the band in the layout, the same position puts both pictures in the
        // same place.
        if (t == Cuff)
            if (eng::Node* band = layoutNode(s.target)) copy->setAnchorPoint(band->getAnchorPoint());
        holdOwnCopy(this, tools[t], copy, e, topLimit[t]);
        buttonSound();
        return true;
    }
    XJUtils::setArrowTip(true, ArrowUp, arrowPoint(t), kForever);
    buttonSound();
    return true;
}

// Moves the copy and watches for the target. Once the copy is within the radius the finger loses
// it: the touch is cancelled, the copy glides the rest of the way, and panelToolArrived takes
// over.
void P005::panelToolMoved(Tool t, QDTouchEvent* e) {
    const ToolSpec& s = spec(t);
    QDSprite* copy = nullptr;
    if (s.copy == DragCopy) {
        copy = touchMoveWithDragItem(tools[t], e);
    } else if ((copy = copyOf(tools[t])) && e) {
        eng::Vec2 p = copy->getPosition() + eng::Vec2(e->deltaX, e->deltaY);
        // The limit holds during the whole drag, not only at the pick-up.
        copy->setPosition(p.x, std::min(p.y, topLimit[t]));
    }
    eng::Node* target = layoutNode(s.target);
    if (!copy || !target) return;
    const eng::Vec2 goal = worldOf(target);
    if (copy->getPositionWorld().distance(goal) >= s.radius) return;
    removeLastArrow();
    // The drag ends before the glide starts, as further finger moves would pull the copy off its
    // way.
    cancelTouch(tools[t], e);
    copy->stopAllActions();
    const eng::Vec2 to = copy->getParent() ? copy->getParent()->convertToNodeSpace(goal) : goal;
    eng::FiniteTimeAction* move = eng::MoveTo::create(0.5f, to);
    // Only the thermometer's landing asks for the turn; the other two arrive as they are held.
    if (landingOf(t).turns)
        move = eng::Spawn::create(move, eng::RotateTo::create(0.15f, target->getRotation()), nullptr);
    copy->runAction(
        eng::Sequence::create(move, eng::CallFunc::create([this, t] { panelToolArrived(t); }), nullptr));
}

void P005::panelToolArrived(Tool t) {
    QDSprite* copy = copyOf(tools[t]);
    // The copy is looked up again, because half a second has gone by since the glide began.
    if (!copy) return;
    const Landing& l = landingOf(t);
    // The thermometer keeps its anchor, the stethoscope keeps x 0.28 and takes y 0.95, and the
    // cuff takes (0.22, 0.92).
    if (l.anchorOnArrival.x >= -1)
        copy->setAnchorPoint(eng::Vec2(
            l.anchorOnArrival.x < 0 ? copy->getAnchorPoint().x : l.anchorOnArrival.x, l.anchorOnArrival.y));
    eng::Vec2 offset = l.bindOffset;
    if (l.offsetByHeight) offset = offset * copy->getContentSize().height;
    // Bound to the bone, the tool moves along with the baby while the panel shows its result.
    if (baby) baby->bindNodeToBone(copy, l.bone, offset, false, 0, false, 1);
    showHealthSkeletonAnimation(spec(t).panel, spec(t).animation);
}

// The panel flies in for 1 s, plays, rests half a second and flies out for 1 s; then panelLeft
// ticks the entry and puts the tool back. The animation's name chooses the sounds and the number
// of plays.
void P005::showHealthSkeletonAnimation(const char* panelName, const char* animation) {
    QDSkeletonAnimation* panel = layoutSkeleton(panelName);
    if (!panel) return;
    // A string of its own, both to compare the text and not the pointers, and so that the
    // callbacks hold a copy.
    const std::string name = animation;
    // The heart beats three times and the others play once. The same count sets the time before
    // the panel leaves and the length of the input lock.
    const int n = name == "aniHeart" ? 3 : 1;
    const float d = animationDuration(panel, animation);
    eng::Vec2 off(visibleOrigin.x + visibleSize.width + 300, 0);
    if (panel->getParent()) off = panel->getParent()->convertToNodeSpace(off);
    panel->stopAllActions();
    panel->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::EaseBackOut::create(eng::MoveTo::create(1, panel->getSavedPosition())),
                           eng::CallFunc::create([] { Common::sound.play("Common:flyinto"); }), nullptr),
        eng::CallFunc::create([panel, name, d] {
            panel->playAnimation(name.c_str(), false, 0);
            if (name == "aniHeart") {
                // The two further beats are queued behind the first, while the repeat below plays
                // the sound once for each beat.
                panel->addAnimation(name.c_str(), false, 0, d);
                panel->addAnimation(name.c_str(), false, 0, d);
                // The lower bound gives each round a length even if the animation's duration comes
                // back as 0; otherwise the three sounds would fall together.
                panel->runAction(eng::Repeat::create(
                    eng::Sequence::create(eng::CallFunc::create([] { Common::sound.play("P005:5004"); }),
                                          eng::DelayTime::create(std::max(d, MIN_BABY_STEP)), nullptr),
                    3));
            } else if (name == "aniBlood") {
                Common::sound.play("P005:5005");
            } else {
                Common::sound.play("P005:5014", 0, 0, true, nullptr, 1);
                // The sounds are placed by shares of the duration, so they keep step if its length
                // changes. For 2.3 s the first stops at 1.02 s and the second plays 0.6 s later,
                // at 1.62 s.
                panel->runAction(eng::Sequence::create(
                    eng::DelayTime::create(d * 51 / 115),
                    eng::CallFunc::create([] { Common::sound.stop("P005:5014"); }),
                    eng::DelayTime::create(d * 30 / 115),
                    eng::CallFunc::create([] { Common::sound.play("P005:5003"); }), nullptr));
            }
        }),
        eng::DelayTime::create(n * d + 0.5f),
        eng::Spawn::create(
            eng::EaseBackIn::create(eng::MoveTo::create(1, eng::Vec2(off.x, panel->getPositionY()))),
            eng::CallFunc::create([] { Common::sound.play("P005:5015"); }), nullptr),
        eng::CallFunc::create([this, name] { panelLeft(name.c_str()); }), nullptr));
    // The lock outlasts the panel by one second. Three beats of 0.8 s keep the panel busy for 2.4
    // + 2.5 = 4.9 s and the input locked for 2.4 + 3.5 = 5.9 s.
    disableGameEnable(0, panelLock(n, d));
}

// Finds the tool again from the animation's name, the reverse of the table's column. A name that
// is neither the cuff's nor the thermometer's counts as the stethoscope's, so a new panel tool
// needs its own case here.
void P005::panelLeft(const char* animation) {
    const std::string name = animation;
    Tool t = name == "aniBlood" ? Cuff : name == "animation" ? Thermometer : Stethoscope;
    // Puts the panel's skeleton back to its starting pose for the next time it is shown.
    if (QDSkeletonAnimation* panel = layoutSkeleton(spec(t).panel)) panel->setToSetupPose();
    // The copy has to come off the bone before the last call takes it back to the table; otherwise
    // the baby would still be steering it.
    if (QDSprite* copy = copyOf(tools[t]))
        if (baby) baby->removeBindNode(copy);
    tick(spec(t).firstEntry);
    showCheckList(spec(t).firstEntry, 0);
    successTobabyAni();
    touchEndedWithDragItem(tools[t]);
}

// ---- the tape measure ----

void P005::initTape() {
    QDSprite* tape = initTool(Tape);
    QDSprite* hori = layoutSprite("hori_tape");
    QDSprite* ver = layoutSprite("ver_tape");
    // Hides the whole layer around the slider, so that its end pieces go with it.
    if (hori && hori->getParent()) hori->getParent()->setVisible(false);
    if (ver && ver->getParent()) ver->getParent()->setVisible(false);
    if (tape) {
        tape->setOnTouchAble([this](eng::Node*, QDTouchEvent* e) {
            cancelTip();
            QDSprite* copy = makeCopy(Tape, e);
            if (copy) XJUtils::setArrowTip(true, ArrowLeft, worldOf(layoutNode("hori_tape")), kForever);
            Common::sound.play("Common:button02");
            return copy != nullptr;
        });
        tape->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
            QDSprite* copy = touchMoveWithDragItem(tools[Tape], e);
            QDSprite* slider = layoutSprite("hori_tape");
            if (!copy || !slider) return false;
            const eng::Vec2 goal = worldOf(slider);
            if (copy->getPositionWorld().distance(goal) >= spec(Tape).radius) return false;
            XJUtils::setArrowTip(false, ArrowLeft, goal, 1);
            cancelTouch(tools[Tape], e);
            copy->stopAllActions();
            const eng::Vec2 to = copy->getParent() ? copy->getParent()->convertToNodeSpace(goal) : goal;
            // The copy fades out but stays recorded on the tool during both stages. The tape
            // therefore still counts as taken until the height is measured or cancelTape runs.
            copy->runAction(eng::Sequence::create(eng::MoveTo::create(0.3f, to), eng::FadeOut::create(0.3f),
                                                  eng::CallFunc::create([this, slider] {
                                                      if (slider->getParent())
                                                          slider->getParent()->setVisible(true);
                                                      showHeadSizeTip();
                                                  }),
                                                  nullptr));
            return false;
        });
        tape->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) {
            XJUtils::setArrowTip(false, ArrowLeft, worldOf(layoutNode("hori_tape")), 1);
            toolReleased(Tape);
        });
    }
    // One set of handlers serves both sliders; the captured flag tells them which axis and which
    // pieces are meant.
    for (bool horizontal : {true, false}) {
        QDSprite* slider = horizontal ? hori : ver;
        if (!slider) continue;
        slider->setMoveAble(true);
        slider->noClickMoveEffect();
        slider->setOnTouchAble([this](eng::Node*, QDTouchEvent*) {
            cancelTip();
            if (!Common::sound.isPlaying("P005:5001")) Common::sound.play("P005:5001");
            return true;
        });
        slider->setOnWillMoveTo([this, horizontal](eng::Node*, QDTouchEvent* e) {
            slideTape(horizontal, e);
            return false;
        });
        slider->setOnTouchEnded(
            [this, horizontal](eng::Node*, QDTouchEvent*) { tapeSlideReleased(horizontal); });
    }
}

// The finger is on the slider, but the piece that moves is the "from" end; the "to" piece only
// marks where the measuring is complete.
void P005::slideTape(bool horizontal, QDTouchEvent* e) {
    QDSprite* slider = layoutSprite(horizontal ? "hori_tape" : "ver_tape");
    QDSprite* from = layoutSprite(horizontal ? "hori_tape_slide_from" : "ver_tape_slide_from");
    QDSprite* to = layoutSprite(horizontal ? "hori_tape_slide_to" : "ver_tape_slide_to");
    if (!slider || !from || !to || !e) return;
    auto along = [horizontal](const eng::Vec2& p) { return horizontal ? p.x : p.y; };
    // Only the part of the drag along the tape counts, so a slanted finger does not pull the piece
    // off its line.
    float v = along(from->getPosition()) + (horizontal ? e->deltaX : e->deltaY);
    // The measured end lies at the smaller coordinate, to the left or below. With from saved at
    // 300 and to at 50, a piece at 60 dragged by -20 would reach 40 and is held at 50, which
    // finishes the stage.
    v = std::max(along(to->getSavedPosition()), std::min(along(from->getSavedPosition()), v));
    if (v <= along(to->getSavedPosition())) {
        // Two seconds cover the 1.8 s of the closing sequence, at the end of which the entries are
        // ticked. The first stage has no such lock, and there cancelTape can break in.
        if (!horizontal) disableGameEnable(0, 2.0f);
        cancelTouch(slider, e);
        // Keeps the ending from running twice, and also tells tapeSlideReleased that there is
        // nothing to slide back.
        slider->setEnabled(false, true);
        from->stopAllActions();
        eng::Node* layer = slider->getParent();
        eng::CallFunc* done = horizontal
                                  ? eng::CallFunc::create([this, slider, layer] {
                                        slider->setEnabled(true, true);
                                        if (layer) layer->setVisible(false);
                                        if (eng::Node* ver = layoutNode("ver_tape"))
                                            if (ver->getParent()) ver->getParent()->setVisible(true);
                                        showHeightTip();
                                    })
                                  : eng::CallFunc::create([this, slider, layer] {
                                        slider->setEnabled(true, true);
                                        if (layer) layer->setVisible(false);
                                        // Head and height are ticked together, only after the
                                        // second stage. A measurement given up halfway ticks
                                        // neither.
                                        for (int k = spec(Tape).firstEntry; k <= spec(Tape).lastEntry; ++k)
                                            tick(k);
                                        showCheckList(spec(Tape).firstEntry, spec(Tape).listDelay);
                                        successTobabyAni();
                                        // The tool has been off the table since the first carry;
                                        // now its faded copy is handed back and the tool can be
                                        // used again.
                                        if (tools[Tape]) tools[Tape]->setVisible(true);
                                        touchEndedWithDragItem(tools[Tape]);
                                    });
        from->runAction(eng::Sequence::create(eng::DelayTime::create(1),
                                              eng::CallFunc::create([] { Common::sound.play("P005:5002"); }),
                                              eng::MoveTo::create(0.3f, from->getSavedPosition()),
                                              eng::DelayTime::create(0.5f), done, nullptr));
    }
    // Also runs on the finishing step, so the tape rests at its end mark for the second before it
    // rolls in.
    if (horizontal)
        from->setPositionX(v);
    else
        from->setPositionY(v);
}

void P005::tapeSlideReleased(bool horizontal) {
    QDSprite* slider = layoutSprite(horizontal ? "hori_tape" : "ver_tape");
    QDSprite* from = layoutSprite(horizontal ? "hori_tape_slide_from" : "ver_tape_slide_from");
    // A slider that has finished is disabled and one given up has a hidden layer. In both cases
    // something else resets the pieces, so only an unfinished pull slides back here and shows its
    // hint again.
    if (slider && from && slider->isEnabled() && slider->isVisible() && slider->getParent() &&
        slider->getParent()->isVisible()) {
        from->runAction(eng::Sequence::create(eng::MoveTo::create(0.5f, from->getSavedPosition()),
                                              eng::CallFunc::create([this, horizontal] {
                                                  if (horizontal)
                                                      showHeadSizeTip();
                                                  else
                                                      showHeightTip();
                                              }),
                                              nullptr));
    }
    if (!Common::sound.isPlaying("P005:5002")) Common::sound.play("P005:5002");
}

// The finger hint runs 300 to the left, the way in which slideTape lets the piece travel.
void P005::showHeadSizeTip() {
    const eng::Vec2 p = worldOf(layoutNode("hori_tape")) + eng::Vec2(0, -50);
    XJUtils::setFingerDragTip(true, p, p + eng::Vec2(-300, 0), kForever, 3);
}

// Here the hint runs down by 550, since the height is measured towards the smaller y.
void P005::showHeightTip() {
    const eng::Vec2 p = worldOf(layoutNode("ver_tape")) + eng::Vec2(50, 0);
    XJUtils::setFingerDragTip(true, p, p + eng::Vec2(0, -550), kForever, 3);
}

// Gives up a measurement when another tool is taken. The stages are hidden, the horizontal pieces
// go home and the tape returns to the table, with no entry ticked.
void P005::cancelTape() {
    for (const char* layer : {"tape_width_layer", "tape_height_layer"})
        setVisibleWithNode(layoutNode(layer), false);
    // Stopping the pieces below also drops the callback that would have enabled this slider again,
    // so it is done here.
    if (QDSprite* hori = layoutSprite("hori_tape")) hori->setEnabled(true, true);
    for (const char* end : {"hori_tape_slide_from", "hori_tape_slide_to"})
        if (QDSprite* s = layoutSprite(end)) {
            s->stopAllActions();
            s->setPosition(s->getSavedPosition());
        }
    if (QDSprite* copy = copyOf(tools[Tape])) {
        // Ends the glide and fade as well, and with them the callback that would open the first
        // stage after the tape was given up.
        copy->stopAllActions();
        copy->setVisible(true);
        // A copy that had reached the baby has faded to 0 and would otherwise go back unseen.
        copy->setOpacity(255);
        touchEndedWithDragItem(tools[Tape]);
    }
}

// ---- the scale ----

void P005::initSteelYard() {
    QDSprite* yard = initTool(Scale);
    if (!yard) return;
    yard->setOnTouchAble([this](eng::Node*, QDTouchEvent* e) {
        cancelTip();
        // Refused before anything else is touched, so a second finger does not cancel the tape for
        // nothing.
        if (copyOf(tools[Scale])) return false;
        cancelTape();
        QDSprite* copy = makeCopy(Scale, e);
        if (!copy) return false;
        holdOwnCopy(this, tools[Scale], copy, e, 1e9f);
        Common::sound.play("Common:button02");
        return true;
    });
    yard->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(tools[Scale], e);
        eng::Node* view = layoutNode("steelyardview");
        QDBase* viewBase = QDBase::convertToQDBase(view);
        if (!copy || !viewBase || !e || !e->touch || !viewBase->containsTouchLocation(e->touch)) return false;
        cancelTouch(tools[Scale], e);
        // Fading and weighing take 3 s and the list comes 1 s after that, so 5 s of lock cover
        // both.
        disableGameEnable(0, 5);
        copy->stopAllActions();
        copy->runAction(eng::Sequence::create(
            eng::FadeOut::create(0.5f), eng::CallFunc::create([view] {
                view->setVisible(true);
                if (!view->getChildren().empty()) {
                    eng::Node* display = view->getChildren().front();
                    display->stopAllActions();
                    // Three blinks in 1.5 s, within the 2.5 s for which the view stays up.
                    display->runAction(eng::Blink::create(1.5f, 3));
                }
                Common::sound.play("P005:5013");
            }),
            eng::DelayTime::create(2.5f), eng::CallFunc::create([this, copy, view] {
                // The copy moves into the view's parent at the view's depth, so the position
                // copied from the view just below means the same point for both.
                if (view->getParent())
                    XJUtils::reorderNodeToOtherParent(copy, view->getParent(), true, view->getLocalZOrder());
                view->setVisible(false);
                copy->setOpacity(255);
                copy->setPosition(view->getPosition());
                // The earlier saved place belonged to the scene's space. Under the new parent it
                // has to be worked out again, or the way home would end in the wrong spot.
                if (copy->getParent())
                    copy->setSavedPosition(copy->getParent()->convertToNodeSpace(worldOf(tools[Scale])));
                tick(spec(Scale).firstEntry);
                showCheckList(spec(Scale).firstEntry, spec(Scale).listDelay);
                successTobabyAni();
                touchEndedWithDragItem(tools[Scale]);
            }),
            nullptr));
        return false;
    });
    yard->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) { toolReleased(Scale); });
}

// ---- the handkerchief and the cotton ----

void P005::initHandkerchief() {
    initRubTool(Handkerchief);
    if (QDSprite* cloth = tools[Handkerchief])
        cloth->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) { toolReleased(Handkerchief); });
}

// The handkerchief and the cotton: a drag copy that rubs wherever it goes.
void P005::initRubTool(Tool t) {
    // The two tools share touch and move handlers, while each sets its own release handler: the
    // cloth finishes its job during the drag, the cotton when it is let go.
    QDSprite* tool = initTool(t);
    if (!tool) return;
    tool->setOnTouchAble([this, t](eng::Node*, QDTouchEvent* e) {
        cancelTip();
        QDSprite* copy = makeCopy(t, e);
        if (!copy) return false;
        cancelTape();
        if (t == Handkerchief) copy->loadSpriteTexture(spec(t).picture, false, true);
        if (t == Cotton) copy->runAction(eng::RotateTo::create(0.15f, -90));
        Common::sound.play("Common:button02");
        // Points at one spot picked at random; the test for an empty list comes first, as there
        // must be something to pick from.
        if (t == Cotton && !pustules.empty()) {
            QDSprite* spot = pustules[QDUtils::randomInt(int(pustules.size()))];
            XJUtils::setFingerTouchTip(true, worldOf(spot) + eng::Vec2(10, -50), 0, 1, 0);
        }
        return true;
    });
    tool->setOnWillMoveTo([this, t](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(tools[t], e);
        if (copy && t == Handkerchief) rubNose(copy, e);
        if (copy && t == Cotton) rubSpots(copy);
        return false;
    });
}

// Each accepted rub near the nose makes the snot a little clearer. The rub that brings it to 0
// ends the drag, ticks the entry and shows the list, without waiting for the finger to lift.
void P005::rubNose(QDSprite* copy, QDTouchEvent* e) {
    const ToolSpec& s = spec(Handkerchief);
    if (!snot || !baby || isTicked(s.firstEntry)) return;
    if (baby->getBoneWorldPosition(s.target).distance(copy->getPositionWorld()) >= s.radius) return;
    // Asked last, so that a move out of reach does not use up the interval. The limit keeps a
    // burst of move events from wiping the nose in an instant.
    if (!QDUtils::canClick(s.throttle, s.throttleMs)) return;
    Common::sound.play("Common:face");
    const int o = snot->getOpacity();
    // Four less each time, stopping at 0 because a byte would wrap round to a high value. From 255
    // it takes 64 rubs: 63 bring it to 3, and the next one to 0.
    snot->setOpacity(uint8_t(o > 4 ? o - 4 : 0));
    if (snot->getOpacity() != 0 || getTick(s.firstEntry)->getTag() != 0) return;
    cancelTouch(tools[Handkerchief], e);
    touchEndedWithDragItem(tools[Handkerchief]);
    XJUtils::playParticle("particles/mouth.plist", snot, eng::Vec2(-1000, -1000), 100);
    Common::sound.play("Common:Effect_1");
    tick(s.firstEntry);
    showCheckList(s.firstEntry, s.listDelay);
    successTobabyAni();
}

void P005::initCotton() {
    initRubTool(Cotton);
    QDSprite* cotton = tools[Cotton];
    if (!cotton) return;
    cotton->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) {
        XJUtils::setFingerTouchTip(false, eng::Vec2(), 0, 1, 0);
        touchEndedWithDragItem(tools[Cotton]);
        const int entry = spec(Cotton).firstEntry;
        // The entry is ticked on release, once no spots are left. The tag shows whether that has
        // been done, so taking the cotton again later does not repeat it.
        if (pustules.empty() && getTick(entry) && getTick(entry)->getTag() == 0) {
            tick(entry);
            showCheckList(entry, spec(Cotton).listDelay);
            successTobabyAni();
        }
        buttonSound();
    });
}

// Works on at most one spot per move and takes it off the list when it has faded. The tick itself
// is left to the cotton's release handler, which looks at whether the list is empty.
void P005::rubSpots(QDSprite* copy) {
    if (pustules.empty()) return;
    const ToolSpec& s = spec(Cotton);
    const eng::Size size = copy->getContentSize();
    // The rubbing point is near one corner of the picture, not at its middle: for 100 by 40 it is
    // (85, 34). Being converted from the copy's own space, it follows the copy's turn.
    const eng::Vec2 rub = copy->convertToWorldSpace(eng::Vec2(0.85f * size.width, 0.85f * size.height));
    for (size_t i = 0; i < pustules.size(); ++i) {
        QDSprite* spot = pustules[i];
        // The distance is tested first, so spots out of reach do not spend the shared interval.
        if (worldOf(spot).distance(rub) >= s.radius || !QDUtils::canClick(s.throttle, s.throttleMs)) continue;
        Common::sound.play("P005:5012");
        const int o = spot->getOpacity();
        // Ten less per rub, and straight to 0 from below 40, so that no faint trace lingers. From
        // 255, 22 rubs lead to 35 and the 23rd clears the spot.
        spot->setOpacity(uint8_t(o < 40 ? 0 : o - 10));
        if (spot->getOpacity() == 0) {
            // The last spot gets no burst of its own, because the finishing one below plays in the
            // same call.
            if (pustules.size() > 1) {
                XJUtils::playParticle("particles/cayao.plist", this, convertToNodeSpace(worldOf(spot)), 100);
                Common::sound.play("Common:Effect_2");
            }
            // Erasing shifts the spots behind this one, which does no harm because the break ends
            // the loop. The burst above had to read the spot's place before the release that
            // follows.
            pustules.erase(pustules.begin() + long(i));
            spot->release();
        }
        break;
    }
    // True only in the call that removed the last spot, as an already empty list returns at the
    // top; so the finish plays once.
    if (pustules.empty()) {
        XJUtils::playParticle("particles/pufffinish.plist", this,
                              convertToNodeSpace(worldOf(baby) + eng::Vec2(0, 100)), 100);
        Common::sound.play("Common:Effect_2");
    }
}
