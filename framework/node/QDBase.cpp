// QDBase: construction, callbacks, flags, cross-casts, saved properties, geometry, clone support, enable and gray.
#include "framework/node/QDBase.h"

#include <algorithm>

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Shaders.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/platform/QDUtils.h"

using eng::Director;
using eng::Node;
using eng::Vec2;

// Implements what a framework class adds to the engine node it is combined with: touch callbacks
// and flags, saved properties, conversions between node spaces, cloning and a gray look. Methods
// reach the engine side of the same object through nodeInstance, and recursive ones find framework
// children by casting back with convertToQDBase. Callbacks and flags decide whether the node takes
// part in touches, and listeners are asked for on entering the stage or when a flag is turned on
// while the node runs. Graying replaces a program state and keeps a reference to the former one
// until it is put back or the object dies.
QDBase::GrayProgramProvider QDBase::s_grayProvider = nullptr;

namespace {

bool contentRectHook(Node* node, eng::Rect& out) {
    QDBase* base = QDBase::convertToQDBase(node);
    // False leaves out untouched and tells the caller that this is no framework node.
    if (!base) return false;
    out = base->getContentRectInNode();
    return true;
}

// Every framework child of node, in child order.
template <typename Fn>
void forFrameworkChildren(Node* node, Fn fn) {
    if (!node) return;
    // A copy: a callee may change the child list.
    std::vector<Node*> children = node->getChildren();
    // A child that is no QDBase is skipped, and with it whatever hangs below it, so recursive
    // calls do not reach framework nodes under plain engine nodes.
    for (Node* c : children)
        if (QDBase* b = QDBase::convertToQDBase(c)) fn(b);
}

}  // namespace

QDBase::QDBase() {
    // A function-local static runs its initializer once, so the first QDBase built installs the
    // hook and later ones do nothing here. The comma expression just gives the static a value to
    // hold.
    static bool hooked = (QDUtils::setContentRectInNodeHook(&contentRectHook), true);
    (void)hooked;
    effectColor = eng::Color3B::GRAY;
}

QDBase::~QDBase() {
    // Holders of this node forget it: nothing reads it once it is gone.
    for (QDWeakNode* h : weakHolders) {
        h->_node = nullptr;
        h->_base = nullptr;
    }
    weakHolders.clear();

    Director* director = Director::getInstance();
    eng::Scheduler* scheduler = director ? director->getScheduler() : nullptr;
    for (PendingEnd& p : pendingEnds) {
        // A delayed end still scheduled would call into a destroyed object, and its touch was
        // retained for that call, so both are given up here.
        if (scheduler) scheduler->unschedule(p.key, this);
        if (p.touch) p.touch->release();
    }
    pendingEnds.clear();
    if (scheduler && following) scheduler->unscheduleUpdate(this);
    following = false;
    followingNode.reset(nullptr);

    // This id is shared by the framework nodes; left as it is, it would go on naming a touch whose
    // node no longer exists.
    if (touchId != -1 && globalMovingTouchId == touchId) globalMovingTouchId = -1;
    removeTouchEventListener();
    eng::safeRelease(userRef);
    eng::safeRelease(savedProgramState);
    // Drops the references kept for grayed children without touching the children themselves.
    releaseGrayedChildren();
}

// ---------------------------------------------------------------- callbacks

bool QDBase::doEventTouchAble(Node* node, QDTouchEvent* event) { return onTouchAble ? onTouchAble(node, event) : true; }
void QDBase::doEventClick(Node* node, QDTouchEvent* event) {
    if (onClick) onClick(node, event);
}
void QDBase::doEventDblClick(Node* node, QDTouchEvent* event) {
    if (onDoubleClick) onDoubleClick(node, event);
}
bool QDBase::doEventWillMoveTo(Node* node, QDTouchEvent* event) {
    return onWillMoveTo ? onWillMoveTo(node, event) : true;
}
void QDBase::doEventMoving(Node* node, QDTouchEvent* event) {
    if (onMoving) onMoving(node, event);
}
void QDBase::doEventMoveEnded(Node* node, QDTouchEvent* event) {
    if (onMoveEnded) onMoveEnded(node, event);
}
void QDBase::doEventSelected(Node* node, bool sel) {
    if (onSelected) onSelected(node, sel);
}
void QDBase::doEventTouchEnded(Node* node, QDTouchEvent* event) {
    if (onTouchEnded) onTouchEnded(node, event);
}
void QDBase::doEventTouchCancelled(Node* node, QDTouchEvent* event) {
    if (onTouchCancelled) onTouchCancelled(node, event);
}

void QDBase::setOnTouchAble(const QDTouchBoolCallback& fn) { onTouchAble = fn; }
void QDBase::setOnClick(const QDTouchCallback& fn) {
    onClick = fn;
    // Follows from the two callbacks together: clearing onClick while onDoubleClick is set keeps
    // the node clickable, and clearing both turns it off. This also overrides an earlier direct
    // call of setClickAble.
    setClickAble(onClick || onDoubleClick);
}
void QDBase::setOnDoubleClick(const QDTouchCallback& fn) {
    onDoubleClick = fn;
    setClickAble(onClick || onDoubleClick);
}
void QDBase::setOnWillMoveTo(const QDTouchBoolCallback& fn) {
    onWillMoveTo = fn;
    // Movable as long as one of the three move callbacks is set, whichever setter was called last.
    setMoveAble(onMoving || onWillMoveTo || onMoveEnded);
}
void QDBase::setOnMoving(const QDTouchCallback& fn) {
    onMoving = fn;
    setMoveAble(onMoving || onWillMoveTo || onMoveEnded);
}
void QDBase::setOnMoveEnded(const QDTouchCallback& fn) {
    onMoveEnded = fn;
    setMoveAble(onMoving || onWillMoveTo || onMoveEnded);
}
// Unlike the click and move setters, this one and the two after it change no flag: the node
// becomes clickable or movable through other calls.
void QDBase::setOnTouchEnded(const QDTouchCallback& fn) { onTouchEnded = fn; }
void QDBase::setOnTouchCancelled(const QDTouchCallback& fn) { onTouchCancelled = fn; }
void QDBase::setOnSelected(const QDSelectedCallback& fn) { onSelected = fn; }

// ---------------------------------------------------------------- stage

void QDBase::doOnEnter() { autoAddTouchEventListener(); }

void QDBase::doOnExit() {
    // A node that manages its own listeners keeps them, and its touch state, while off the stage.
    if (!autoRegisterTouchEventListener) return;
    resetVariable();
    removeTouchEventListener();
}

// ---------------------------------------------------------------- cross-casts

QDBase* QDBase::convertToQDBase(Node* node) { return node ? dynamic_cast<QDBase*>(node) : nullptr; }

QDInstanceType QDBase::nodeQDInstanceType(Node* node) {
    QDBase* b = convertToQDBase(node);
    return b ? b->getQDInstanceType() : QDInstanceTypeOther;
}

Node* QDBase::nodeInstance() const {
    // Cached: inside the destructor the dynamic type is no longer the node's.
    if (!cachedNode) cachedNode = dynamic_cast<Node*>(const_cast<QDBase*>(this));
    return cachedNode;
}

void QDBase::setGrayProgramProvider(GrayProgramProvider provider) { s_grayProvider = provider; }

eng::Program* QDBase::getGrayProgram() {
    if (s_grayProvider)
        if (eng::Program* p = s_grayProvider()) return p;
    return eng::ProgramCache::getInstance()->get(eng::programs::POS_TEX_COLOR_GRAY);
}

// ---------------------------------------------------------------- flags

namespace {
// Tells the flag setters whether listeners are needed now; for a node not yet on the stage,
// doOnEnter asks for them later.
bool nodeRunning(const QDBase* b) {
    Node* n = b->nodeInstance();
    return n && n->isRunning();
}
}  // namespace

void QDBase::setClickAble(bool on) {
    clickAble = on;
    // Turning the flag off leaves registered listeners in place; just the flag changes.
    if (on && nodeRunning(this)) autoAddTouchEventListener();
}

void QDBase::setMoveAble(bool on) {
    moveAble = on;
    if (on && nodeRunning(this)) autoAddTouchEventListener();
}

void QDBase::setZoomAble(bool zoom, bool pivotAtFingers) {
    zoomAble = zoom;
    // One field serves zooming and rotating, so the later call of setZoomAble or setRotateAble
    // decides the pivot for both.
    gesturePivotAtFingers = pivotAtFingers;
    if (zoom) {
        // A zooming node is made clickable as well, and turning zoom off again does not take that
        // back.
        clickAble = true;
        if (nodeRunning(this)) autoAddTouchEventListener();
    }
}

void QDBase::setRotateAble(bool rotate, bool pivotAtFingers) {
    rotateAble = rotate;
    gesturePivotAtFingers = pivotAtFingers;
    if (rotate) {
        // As with zooming, clickAble is switched on here and stays on when rotation is turned off.
        clickAble = true;
        if (nodeRunning(this)) autoAddTouchEventListener();
    }
}

void QDBase::setTouchPriority(int priority) {
    // Listeners registered in scene-graph order keep that order.
    bool anyListener = oneByOneListener || allAtOnceListener;
    // A node whose listeners were registered at priority 0 ignores a later setTouchPriority(5),
    // and touchPriority stays 0. Going from 5 to 3 passes and updates the live listeners below.
    if (touchPriority == 0 && anyListener) return;
    touchPriority = priority;
    // Zero is stored but not sent to the dispatcher, so live listeners keep the fixed priority
    // they have.
    if (priority == 0) return;
    eng::EventDispatcher* d = Director::getInstance()->getEventDispatcher();
    if (!d) return;
    if (oneByOneListener) d->setPriority(oneByOneListener, priority);
    if (allAtOnceListener) d->setPriority(allAtOnceListener, priority);
}

void QDBase::setTouchSwallowsTouches(bool swallow) {
    if (swallow == touchSwallowsTouches) return;
    touchSwallowsTouches = swallow;
    // A live listener has its own copy of the setting and must be told; without a listener the
    // stored flag is enough.
    if (oneByOneListener) oneByOneListener->setSwallowTouches(swallow);
}

void QDBase::setAutoRegisterTouchEventListener(bool on, bool recursive) {
    // Sets the flag alone: listeners are neither added nor removed until something else, such as
    // doOnEnter or doOnExit, looks at it.
    autoRegisterTouchEventListener = on;
    if (recursive) forFrameworkChildren(nodeInstance(), [on](QDBase* c) { c->setAutoRegisterTouchEventListener(on, true); });
}

void QDBase::setCustomizeTouchRect(const eng::Rect& rect, bool inNodeSpace) {
    hasCustomTouchRect = true;
    // The flag travels with the rectangle, because the same numbers mean another area when they
    // are not in node space.
    customTouchRectInNode = inNodeSpace;
    customTouchRect = rect;
}

void QDBase::cancelCustomizeTouchRect() {
    hasCustomTouchRect = false;
    customTouchRectInNode = false;
    customTouchRect = eng::Rect();
}

void QDBase::setSelectedSpriteSuffix(const char* suffix, const char* file, bool async) {
    selectedSpriteSuffix = suffix;
    // Null keeps the file name set earlier, so the suffix can be changed alone; an empty string
    // clears the name.
    if (file) selectedFileName = file;
    selectedLoadAsync = async;
}

// Goes through the suffix setter, so null keeps the earlier name here too and asynchronous loading
// is switched off.
void QDBase::setSelectedFileName(const char* file) { setSelectedSpriteSuffix("|", file, false); }

void QDBase::setDisabledSpriteSuffix(const char* suffix, const char* file) {
    disabledSpriteSuffix = suffix;
    if (file) disabledFileName = file;
}

void QDBase::setDisabledFileName(const char* file) { setDisabledSpriteSuffix("|", file); }

// Null clears the name, unlike in the selected and disabled setters, where it keeps the old one.
void QDBase::setNormalFileName(const char* file) { normalFileName = file ? file : ""; }

void QDBase::noClickMoveEffect() {
    clickEffect = moveEffect = false;
    // White and 255 are the neutral tint and opacity, so the stored values change nothing even
    // where they are applied.
    effectColor = eng::Color3B::WHITE;
    effectOpacity = 255;
    effectColorEnabled = effectOpacityEnabled = false;
}

void QDBase::defaultClickMoveEffect() {
    clickEffect = moveEffect = true;
    effectColor = eng::Color3B::GRAY;
    effectOpacity = 180;
    effectColorEnabled = effectOpacityEnabled = true;
}

void QDBase::setIsSelected(bool sel) {
    selected = sel;
    // The effect is applied before the callback, so a handler sees the node in its new state. Both
    // run on each call, also when the value has not changed.
    setEffect(sel);
    doEventSelected(nodeInstance(), sel);
}

void QDBase::setUserRef(eng::Ref* ref) { eng::safeAssign(userRef, ref); }

// ---------------------------------------------------------------- saved properties

void QDBase::saveCurrentPosition() {
    if (Node* n = nodeInstance()) savedPosition = n->getPosition();
}
void QDBase::saveCurrentScale() {
    if (Node* n = nodeInstance()) {
        savedScaleX = n->getScaleX();
        savedScaleY = n->getScaleY();
    }
}
void QDBase::saveCurrentRotation() {
    // One angle is kept, the X one, so a node with different X and Y rotation is not fully
    // described by it.
    if (Node* n = nodeInstance()) savedRotation = n->getRotationSkewX();
}
void QDBase::saveCurrentZOrder() {
    if (Node* n = nodeInstance()) savedZOrder = n->getLocalZOrder();
}
void QDBase::saveCurrentGlobalZOrder() {
    // Stored as a whole number, so a fraction is dropped: 2.7 comes back from
    // restoreSavedGlobalZOrder as 2.
    if (Node* n = nodeInstance()) savedGlobalZOrder = int32_t(n->getGlobalZOrder());
}
void QDBase::restoreSavedGlobalZOrder() {
    if (Node* n = nodeInstance()) n->setGlobalZOrder(float(savedGlobalZOrder));
}
void QDBase::restoreSavedZOrder() {
    if (Node* n = nodeInstance()) n->setLocalZOrder(savedZOrder);
}
void QDBase::saveCurrentVisible() {
    if (Node* n = nodeInstance()) savedVisible = n->isVisible();
}
void QDBase::restoreSavedVisible() {
    if (Node* n = nodeInstance()) n->setVisible(savedVisible);
}
void QDBase::saveCurrentOpacity() {
    if (Node* n = nodeInstance()) savedOpacity = n->getOpacity();
}

void QDBase::saveCurrentEnabled(bool recursive) {
    savedEnabled = enabled;
    if (recursive) forFrameworkChildren(nodeInstance(), [](QDBase* c) { c->saveCurrentEnabled(true); });
}

void QDBase::restoreSavedEnabled(bool recursive) {
    // Restored without recursion, because passing the value down would overwrite the children;
    // each framework child then brings back its own saved value.
    setEnabled(savedEnabled, false);
    if (recursive) forFrameworkChildren(nodeInstance(), [](QDBase* c) { c->restoreSavedEnabled(true); });
}

void QDBase::setSavedEnabled(bool value, bool children) {
    savedEnabled = value;
    // Reaches the direct framework children and stops there, while saveCurrentEnabled and
    // restoreSavedEnabled go down through the levels.
    if (children) forFrameworkChildren(nodeInstance(), [value](QDBase* c) { c->setSavedEnabled(value, false); });
}

void QDBase::saveCurrentProperties() {
    saveCurrentPosition();
    saveCurrentRotation();
    saveCurrentScale();
    saveCurrentZOrder();
    saveCurrentGlobalZOrder();
    saveCurrentVisible();
    // Saves this node's flag alone; children keep whatever they saved before.
    saveCurrentEnabled(false);
    saveCurrentOpacity();
}

// ---------------------------------------------------------------- geometry

namespace {
Vec2 worldPositionOf(Node* n) {
    Node* p = n->getParent();
    // A position is given in the parent's space, so without a parent it already counts as the
    // world position.
    return p ? p->convertToWorldSpace(n->getPosition()) : n->getPosition();
}
Vec2 worldToParentOf(Node* n, const Vec2& world) {
    Node* p = n->getParent();
    return p ? p->convertToNodeSpace(world) : world;
}
// A missing node counts as unscaled, so dividing by it changes nothing; the rotation helpers
// return 0 for the same reason.
Vec2 worldScaleOf(Node* n) { return n ? QDUtils::getNodeToWorldScale(n) : Vec2(1, 1); }
Vec2 worldRotationXYOf(Node* n) { return n ? QDUtils::getNodeToWorldRotationXY(n) : Vec2(); }
float worldRotationOf(Node* n) { return n ? QDUtils::getNodeToWorldRotation(n) : 0.f; }
// Works per axis and needs a divisor without a zero, so a node scaled to 0 cannot serve as the
// reference.
Vec2 divide(const Vec2& a, const Vec2& b) { return Vec2(a.x / b.x, a.y / b.y); }
}  // namespace

Vec2 QDBase::getPositionWorld() {
    Node* n = nodeInstance();
    return n ? worldPositionOf(n) : Vec2();
}

void QDBase::setPositionWorld(const Vec2& world) {
    Node* n = nodeInstance();
    // Without a parent there is no space to convert into, so the position stays as it was.
    if (!n || !n->getParent()) return;
    n->setPosition(n->getParent()->convertToNodeSpace(world));
}

void QDBase::setPositionFromNode(Node* other) {
    if (!other || !other->getParent()) return;
    setPositionWorld(worldPositionOf(other));
}

Vec2 QDBase::getPositionInNode(Node* other) {
    Vec2 w = getPositionWorld();
    // A null node stands for the world, so the world position is returned unchanged.
    return other ? other->convertToNodeSpace(w) : w;
}

Vec2 QDBase::getPositionFromNode(Node* other) {
    Node* n = nodeInstance();
    if (!n || !other) return Vec2();
    // Gives the other node's position in the space of this node's parent, which is the value
    // setPosition would need to put this node there.
    return worldToParentOf(n, worldPositionOf(other));
}

// The local scale that a child of other needs to look as large as this node: world scale 3 here
// and 1.5 there give 2.
Vec2 QDBase::getScaleInNode(Node* other) { return divide(worldScaleOf(nodeInstance()), worldScaleOf(other)); }

Vec2 QDBase::getScaleFromNode(Node* other) {
    Node* n = nodeInstance();
    // The reverse question, what this node needs to match other: with other at world scale 2 and
    // this node's parent at 0.5, the answer is 4.
    return divide(worldScaleOf(other), worldScaleOf(n ? n->getParent() : nullptr));
}

// Angles are subtracted where scales are divided: 90 degrees here and 30 in other leave 60.
float QDBase::getRotationInNode(Node* other) { return worldRotationOf(nodeInstance()) - worldRotationOf(other); }

float QDBase::getRotationFromNode(Node* other) {
    Node* n = nodeInstance();
    // Measured against the parent, because this node's own rotation is what the result would
    // replace.
    return worldRotationOf(other) - worldRotationOf(n ? n->getParent() : nullptr);
}

Vec2 QDBase::getRotationInNodeXY(Node* other) {
    return worldRotationXYOf(nodeInstance()) - worldRotationXYOf(other);
}

Vec2 QDBase::getRotationFromNodeXY(Node* other) {
    Node* n = nodeInstance();
    return worldRotationXYOf(other) - worldRotationXYOf(n ? n->getParent() : nullptr);
}

// ---------------------------------------------------------------- clone support

void QDBase::copyProperties(QDBase* source, QDBase* target, bool copyTouch) {
    if (!source || !target) return;
    Node* s = source->nodeInstance();
    Node* t = target->nodeInstance();
    // The callbacks go first because their setters change clickAble and moveAble. The flags copied
    // further down then win: a source with onClick but clicks switched off gives a target that is
    // switched off too.
    if (copyTouch) {
        target->setOnTouchAble(source->onTouchAble);
        target->setOnClick(source->onClick);
        target->setOnDoubleClick(source->onDoubleClick);
        target->setOnMoveEnded(source->onMoveEnded);
        target->setOnTouchEnded(source->onTouchEnded);
        target->setOnMoving(source->onMoving);
        target->setOnWillMoveTo(source->onWillMoveTo);
    }
    if (s && t) {
        t->setScaleX(s->getScaleX());
        t->setScaleY(s->getScaleY());
        t->setRotationSkewX(s->getRotationSkewX());
        t->setRotationSkewY(s->getRotationSkewY());
        t->setAnchorPoint(s->getAnchorPoint());
        t->setPosition(s->getPosition());
        t->setVisible(s->isVisible());
        t->setName(s->getName());
    }
    if (copyTouch) {
        target->setMoveAble(source->moveAble);
        target->horizontalMove = source->horizontalMove;
        target->verticalMove = source->verticalMove;
        target->setClickAble(source->clickAble);
        target->setTouchPriority(source->touchPriority);
        target->setTouchSwallowsTouches(source->touchSwallowsTouches);
        target->moveEffect = source->moveEffect;
        target->clickEffect = source->clickEffect;
        target->effectColor = source->effectColor;
        target->effectOpacity = source->effectOpacity;
        target->effectColorEnabled = source->effectColorEnabled;
        target->effectOpacityEnabled = source->effectOpacityEnabled;
    }
    // Copied even without copyTouch; when the source has no custom rectangle, the target keeps its
    // own.
    if (source->hasCustomTouchRect) target->setCustomizeTouchRect(source->customTouchRect, source->customTouchRectInNode);
    target->setSelectedSpriteSuffix(source->selectedSpriteSuffix, source->selectedFileName.c_str(), false);
    // Runs the target's onSelected callback. The source's callback is copied after this, so making
    // a copy does not report a selection to it.
    target->setIsSelected(source->isSelected());
    if (copyTouch) {
        // Assigned directly, since setZoomAble and setRotateAble would switch clickAble on and
        // undo the value copied above.
        target->zoomAble = source->zoomAble;
        target->zoomMinScale = source->zoomMinScale;
        target->zoomMaxScale = source->zoomMaxScale;
        target->rotateAble = source->rotateAble;
        target->setOnSelected(source->onSelected);
    }
    // Set on the field, so the children of target keep their own state.
    target->enabled = source->enabled;
    target->setInvisibleTouchAble(source->invisibleTouchAble);
    target->relativeMove = source->relativeMove;
    target->userTag = source->userTag;
}

namespace {
// The copy of a plain engine child, or null for kinds that are not copied.
Node* copyEngineNode(Node* child) {
    if (auto* sp = dynamic_cast<eng::Sprite*>(child)) {
        // A sprite without a texture is copied as an empty one, so the children that follow still
        // find their places.
        eng::Sprite* c = sp->getTexture() ? eng::Sprite::createWithTexture(sp->getTexture(), sp->getTextureRect())
                                          : eng::Sprite::create();
        if (c) c->setBlendFunc(sp->getBlendFunc());
        return c;
    }
    // Tested before ColorLayer: a gradient that is also a ColorLayer would otherwise be copied as
    // a single flat colour.
    if (auto* g = dynamic_cast<eng::GradientLayer*>(child)) {
        eng::GradientLayer* c = eng::GradientLayer::create(eng::Color4B(g->getStartColor(), g->getStartOpacity()),
                                                           eng::Color4B(g->getEndColor(), g->getEndOpacity()),
                                                           g->getVector());
        if (c) c->setContentSize(g->getContentSize());
        return c;
    }
    if (auto* l = dynamic_cast<eng::ColorLayer*>(child)) {
        eng::ColorLayer* c = eng::ColorLayer::create(eng::Color4B(l->getColor(), l->getOpacity()),
                                                     l->getContentSize().width, l->getContentSize().height);
        return c;
    }
    if (auto* n = dynamic_cast<eng::NineSlice*>(child)) {
        // Over a new sprite of the same texture region, so the copy shares no sprite with the original.
        eng::Sprite* picture = n->getSprite();
        eng::NineSlice* c = eng::NineSlice::create();
        if (!c) return nullptr;
        // A slice without a picture is still copied, with its insets, scaling switch and size.
        if (picture && picture->getTexture()) {
            eng::Sprite* sp = eng::Sprite::createWithTexture(picture->getTexture(), picture->getTextureRect(),
                                                             picture->isTextureRectRotated());
            if (sp) c->init(sp, picture->getTextureRect(), picture->isTextureRectRotated(), n->getCapInsets());
        }
        c->setCapInsets(n->getCapInsets());
        c->setScale9Enabled(n->isScale9Enabled());
        c->setContentSize(n->getContentSize());
        return c;
    }
    return nullptr;
}
}  // namespace

void QDBase::cloneSubNodes(Node* from, Node* to, bool copyTouch, bool cloneOtherChildren) {
    if (!from || !to) return;
    std::vector<Node*> children = from->getChildren();
    for (Node* child : children) {
        if (QDBase* b = convertToQDBase(child)) {
            // Each framework child makes its own copy through clone; null, or a copy without a
            // node side, is left out.
            QDBase* c = b->clone(copyTouch, cloneOtherChildren);
            if (Node* cn = c ? c->nodeInstance() : nullptr) to->addChild(cn, child->getLocalZOrder(), child->getTag());
            continue;
        }
        // Plain engine children are copied on request, and their own children are not followed.
        if (!cloneOtherChildren) continue;
        Node* c = copyEngineNode(child);
        if (!c) continue;
        // copyEngineNode carries over the picture, colours and size; placement, visibility and
        // anchor are the same for the kinds it knows and are set here once.
        c->setPosition(child->getPosition());
        c->setScaleX(child->getScaleX());
        c->setScaleY(child->getScaleY());
        c->setRotationSkewX(child->getRotationSkewX());
        c->setRotationSkewY(child->getRotationSkewY());
        c->setVisible(child->isVisible());
        c->setAnchorPoint(child->getAnchorPoint());
        to->addChild(c, child->getLocalZOrder(), child->getTag());
    }
}

QDBase* QDBase::cloneToNode(Node* parent, int z, bool copyTouch, bool cloneOtherChildren) {
    Node* self = nodeInstance();
    if (!parent || !self) return nullptr;
    QDBase* c = clone(copyTouch, cloneOtherChildren);
    Node* cn = c ? c->nodeInstance() : nullptr;
    if (!cn) return nullptr;
    // Position, rotation and scale are recomputed relative to the new parent, replacing the local
    // values from clone, so the copy appears where the original stands. Copying the local values
    // would be right just for a shared parent.
    cn->setPosition(getPositionInNode(parent));
    cn->setRotation(getRotationInNode(parent));
    Vec2 s = getScaleInNode(parent);
    cn->setScaleX(s.x);
    cn->setScaleY(s.y);
    // The value -99999 means that no order was given, and the copy takes the original's local
    // order.
    parent->addChild(cn, z == -99999 ? self->getLocalZOrder() : z);
    return c;
}

// ---------------------------------------------------------------- enable and gray

void QDBase::setEnabled(bool on, bool recursive) {
    enabled = on;
    if (recursive) forFrameworkChildren(nodeInstance(), [on](QDBase* c) { c->setEnabled(on, true); });
}

void QDBase::applyGrayProgram() {
    Node* n = nodeInstance();
    if (!n) return;
    // Saved once: a second call would otherwise store the gray state as the node's own. A separate
    // flag is needed because the saved pointer may itself be null.
    if (!programStateSaved) {
        eng::safeAssign(savedProgramState, n->getGLProgramState());
        programStateSaved = true;
    }
    if (eng::Program* p = getGrayProgram()) n->setGLProgramState(eng::ProgramState::create(p));
}

void QDBase::restoreProgramState() {
    Node* n = nodeInstance();
    if (!n || !programStateSaved) return;
    // Handed to the node before the reference kept here is released, so the state is still alive
    // when the node takes it.
    n->setGLProgramState(savedProgramState);
    eng::safeRelease(savedProgramState);
    programStateSaved = false;
}

void QDBase::applyGrayToEngineNode(Node* node, bool gray) {
    if (!node) return;
    eng::ProgramState* current = node->getGLProgramState();
    // A record counts while the node still shows the gray state set here; if its program was
    // changed since, it does not match. The record retains that state, so another object cannot
    // turn up at the same address.
    auto kept = std::find_if(grayedChildren.begin(), grayedChildren.end(),
                             [&](const GrayedChild& g) { return g.node == node && g.gray == current; });
    if (gray) {
        eng::Program* p = getGrayProgram();
        if (!p) return;
        eng::ProgramState* state = eng::ProgramState::create(p);
        if (kept != grayedChildren.end()) {
            // Already gray from an earlier walk: what it had before that walk stays kept.
            eng::safeAssign(kept->gray, state);
        } else {
            // Both are retained before the node is switched, since the node may hold the last
            // reference to its current state. A null current is kept as null.
            if (current) current->retain();
            state->retain();
            grayedChildren.push_back(GrayedChild{node, state, current});
        }
        node->setGLProgramState(state);
    } else if (kept != grayedChildren.end()) {
        // The node gets its former state first; then both kept references go, and the record is
        // erased last because that invalidates kept.
        node->setGLProgramState(kept->own);
        eng::safeRelease(kept->gray);
        eng::safeRelease(kept->own);
        grayedChildren.erase(kept);
    } else {
        // Nothing kept for it (grayed elsewhere, or its program changed meanwhile): the sprite default.
        node->setGLProgramState(eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR_NOMVP));
    }
}

void QDBase::releaseGrayedChildren() {
    // Leaves g.node alone: a child that has left may be gone, and the pointer is kept just for
    // comparing.
    for (GrayedChild& g : grayedChildren) {
        eng::safeRelease(g.gray);
        eng::safeRelease(g.own);
    }
    grayedChildren.clear();
}

void QDBase::setGrayEnabled(bool gray, bool recursive) {
    // The node's own program changes on a real switch, but the walk below runs each time, so a
    // repeated recursive call also grays children added since.
    if (gray != grayEnabled) {
        grayEnabled = gray;
        if (gray)
            applyGrayProgram();
        else
            restoreProgramState();
    }
    if (!recursive) return;
    Node* n = nodeInstance();
    if (!n) return;
    std::vector<Node*> children = n->getChildren();
    for (Node* c : children) {
        // Framework children keep their former state themselves. A plain sprite has no place for
        // it, so this node keeps the record. Other engine nodes are passed over with their
        // subtrees.
        if (QDBase* b = convertToQDBase(c))
            b->setGrayEnabled(gray, true);
        else if (dynamic_cast<eng::Sprite*>(c))
            applyGrayToEngineNode(c, gray);
    }
    // Children that left while gray keep their look; nothing more is kept for them.
    if (!gray) releaseGrayedChildren();
}
