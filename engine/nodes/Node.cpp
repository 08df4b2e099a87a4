// The scene-graph node: transform, child order, colour and opacity, life cycle, scheduling and visiting.
#include "engine/nodes/Node.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Camera.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FrameThread.h"
#include "engine/platform/Log.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/ProgramState.h"

namespace eng {

namespace {

// Keeps the scene tree: parents retain their children in two lists, ordinary and protected, which
// are drawn as one sequence. Setters mostly store a value and raise dirty flags; sorting waits for
// the next walk, and matrices for a getter or a visit. A visit goes down from the root, reusing
// each model-view matrix whose inputs have not changed. Entering and leaving a running scene
// resumes and pauses the timers, actions and listeners, which live in the director's managers
// under the node's address. This counter numbers arrivals to break ties in order.
uint64_t s_orderOfArrival = 0;
// Moves on whenever the draw order may have changed: children added, removed or reordered,
// visibility or global order altered. A reader keeping an older value can tell that its order is
// stale.
uint64_t s_graphVersion = 1;

constexpr float kDegToRad = 0.017453292519943295f;
// Last stamp given to a model-view matrix, shared by all nodes. It is incremented before use, so 0
// can mean never computed.
uint64_t s_modelViewStamp = 0;
// Every visit pushes and pops: the stack's address once, not its guarded first-use check per node.
MatrixStack* const s_matrixStack = MatrixStack::getInstance();

bool drawsBefore(const Node* a, const Node* b) {
    // Lower local order draws first, and among equals the earlier arrival: with both at 0, arrival
    // 7 goes under arrival 9.
    if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

// Calls fn on each node of a copy of the list, each kept alive for its call.
template <typename Fn>
void forEachRetained(const std::vector<Node*>& list, Fn fn) {
    if (list.empty()) return;
    std::vector<Node*> copy(list);
    for (Node* n : copy) n->retain();
    // The copy is not checked again, so a node that an earlier call removed from the tree still
    // gets its own call.
    for (Node* n : copy) fn(n);
    for (Node* n : copy) n->release();
}

}  // namespace

namespace {
// Atomic, so the count stays right when nodes are made or destroyed on several threads.
std::atomic<size_t> s_liveNodes{0};
}  // namespace

Node::Node() {
    ++s_liveNodes;
    updateOrderOfArrival();
}

size_t Node::getLiveCount() {
    return s_liveNodes;
}

Node* Node::create() {
    Node* n = new Node();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

bool Node::init() {
    return true;
}

Node::~Node() {
    --s_liveNodes;
    Director* d = Director::getInstance();
    // The managers hold this node's address without keeping it alive, so their entries must go
    // before the memory does. Each is tested for null, which lets a node be destroyed when a
    // manager is absent.
    if (d->getActionManager()) d->getActionManager()->removeAllActionsFromTarget(this);
    if (d->getScheduler()) d->getScheduler()->unscheduleAllForTarget(this);
    if (d->getEventDispatcher()) d->getEventDispatcher()->removeListenersForTarget(this, false);
    std::vector<Node*> children;
    // The lists are emptied before any child is released, so code run by a child's destruction
    // finds no half-released list here.
    children.swap(_children);
    std::vector<Node*> prot;
    prot.swap(_protectedChildren);
    if (!children.empty() || !prot.empty()) markGraphChanged();
    for (Node* c : children) {
        // A child somebody else retains lives on, and must not point to a dead parent.
        c->_parent = nullptr;
        c->release();
    }
    for (Node* c : prot) {
        c->_parent = nullptr;
        c->release();
    }
    safeRelease(_userObject);
    safeRelease(_programState);
}

// ---- transform ----

void Node::markTransformDirty() {
    // Three flags because three readers clear them separately: the local matrix getter, the
    // inverse getter and the visit. Clearing one must not hide the change from the others.
    _transformDirty = true;
    _inverseDirty = true;
    _transformUpdated = true;
}

void Node::setPosition(const Vec2& position) {
    // An unchanged position raises no flag, so the next visit can still reuse the model-view
    // matrix.
    if (_position == position) return;
    _position = position;
    markTransformDirty();
}

void Node::setPosition(float x, float y) {
    setPosition(Vec2(x, y));
}

void Node::getPosition(float* x, float* y) const {
    if (x) *x = _position.x;
    if (y) *y = _position.y;
}

void Node::setPositionX(float x) {
    setPosition(Vec2(x, _position.y));
}
void Node::setPositionY(float y) {
    setPosition(Vec2(_position.x, y));
}

void Node::setScale(float scale) {
    setScale(scale, scale);
}

void Node::setScale(float scaleX, float scaleY) {
    if (_scaleX == scaleX && _scaleY == scaleY) return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    // Kept apart from the transform flag so that a mere move does not repeat the sines and
    // cosines.
    _rotationScaleDirty = true;
    markTransformDirty();
}

void Node::setScaleX(float scaleX) {
    setScale(scaleX, _scaleY);
}
void Node::setScaleY(float scaleY) {
    setScale(_scaleX, scaleY);
}

void Node::setRotation(float degrees) {
    if (_rotationSkewX == degrees && _rotationSkewY == degrees) return;
    // Equal angles on both axes make a plain rotation; different ones, set through the single-axis
    // setters, slant the node.
    _rotationSkewX = _rotationSkewY = degrees;
    _rotationScaleDirty = true;
    markTransformDirty();
}

void Node::setRotationSkewX(float degrees) {
    if (_rotationSkewX == degrees) return;
    _rotationSkewX = degrees;
    _rotationScaleDirty = true;
    markTransformDirty();
}

void Node::setRotationSkewY(float degrees) {
    if (_rotationSkewY == degrees) return;
    _rotationSkewY = degrees;
    _rotationScaleDirty = true;
    markTransformDirty();
}

void Node::setSkewX(float degrees) {
    if (_skewX == degrees) return;
    _skewX = degrees;
    _rotationScaleDirty = true;
    markTransformDirty();
}

void Node::setSkewY(float degrees) {
    if (_skewY == degrees) return;
    _skewY = degrees;
    _rotationScaleDirty = true;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (_anchorPoint == anchor) return;
    _anchorPoint = anchor;
    // The anchor in points is derived from anchor and size, so both setters refresh it. Anchor
    // (0.5, 0.5) on 200 by 100 gives (100, 50).
    _anchorPointInPoints = Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (_contentSize == size) return;
    _contentSize = size;
    _anchorPointInPoints = Vec2(size.width * _anchorPoint.x, size.height * _anchorPoint.y);
    markTransformDirty();
    // Reported to draw as a flag by the next visit, which then clears it.
    _contentSizeDirty = true;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (_ignoreAnchorPointForPosition == ignore) return;
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::updateRotationScale() const {
    // Rotation-scale: x axis to (cos ry sx, -sin ry sx), y axis to (sin rx sy, cos rx sy).
    double rx = double(_rotationSkewX) * kDegToRad, ry = double(_rotationSkewY) * kDegToRad;
    // With a rotation of 90 and scale 1 this gives a = 0, b = -1, c = 1, d = 0: the x axis turns
    // to point down, so positive angles are clockwise.
    double a = std::cos(ry) * _scaleX, b = -std::sin(ry) * _scaleX;
    double c = std::sin(rx) * _scaleY, d = std::cos(rx) * _scaleY;
    // The shear applies first: x' = x + tan(skewX) y, y' = tan(skewY) x + y.
    if (_skewX != 0 || _skewY != 0) {
        // A skewX of 45 gives kx = 1, so on an unrotated node the point (0, 1) moves to (1, 1).
        double kx = std::tan(double(_skewX) * kDegToRad), ky = std::tan(double(_skewY) * kDegToRad);
        // All four results need the old values, so they go through temporaries before being
        // assigned.
        double a2 = a + c * ky, b2 = b + d * ky;
        double c2 = a * kx + c, d2 = b * kx + d;
        a = a2, b = b2, c = c2, d = d2;
    }
    _rotationScale[0] = a, _rotationScale[1] = b, _rotationScale[2] = c, _rotationScale[3] = d;
    _rotationScaleDirty = false;
}

// Writes the local transform as six floats: the images of the x and y axes, then the translation.
// It leaves the cached matrix and its dirty flag alone, so a visit can use it without storing the
// matrix.
__attribute__((always_inline)) inline void Node::localAffine(float out[6]) const {
    if (_rotationScaleDirty) updateRotationScale();
    const double a = _rotationScale[0], b = _rotationScale[1], c = _rotationScale[2], d = _rotationScale[3];
    double ax = _anchorPointInPoints.x, ay = _anchorPointInPoints.y;
    // Chosen so that the anchor lands on the position: anchor (50, 25) at position (200, 100),
    // unrotated and unscaled, gives a translation of (150, 75).
    double tx = _position.x - (a * ax + c * ay);
    double ty = _position.y - (b * ax + d * ay);
    if (_ignoreAnchorPointForPosition) {
        // Adding the anchor back puts the corner at the position in that example, while rotation
        // and scale still turn about the anchor.
        tx += ax;
        ty += ay;
    }
    out[0] = float(a);
    out[1] = float(b);
    out[2] = float(c);
    out[3] = float(d);
    out[4] = float(tx);
    out[5] = float(ty);
}

const Mat4& Node::getNodeToParentTransform() const {
    // Computed on demand, so several setters in a row cost one calculation.
    if (_transformDirty) {
        float l[6];
        localAffine(l);
        // The other entries stay those of the identity: nothing else writes them.
        float* m = _transform.m;
        m[0] = l[0];
        m[1] = l[1];
        m[4] = l[2];
        m[5] = l[3];
        m[12] = l[4];
        m[13] = l[5];
        _transformDirty = false;
    }
    return _transform;
}

const Mat4& Node::getParentToNodeTransform() const {
    // The inverse has its own flag because a call to the forward getter clears _transformDirty
    // while the inverse is still old.
    if (_inverseDirty || _transformDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 t = getNodeToParentTransform();
    // Each ancestor multiplies from the left, up to the root. Nothing is cached, so the result is
    // current even between visits, at a cost that grows with depth.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

Mat4 Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    return getNodeToParentTransform().toAffine();
}
AffineTransform Node::getParentToNodeAffineTransform() const {
    return getParentToNodeTransform().toAffine();
}
AffineTransform Node::getNodeToWorldAffineTransform() const {
    return getNodeToWorldTransform().toAffine();
}
AffineTransform Node::getWorldToNodeAffineTransform() const {
    return getWorldToNodeTransform().toAffine();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().transformPoint(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().transformPoint(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // The AR forms measure from the anchor: on a 100 by 50 node with a centred anchor, the node
    // point (50, 25) becomes (0, 0).
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return touch ? convertToNodeSpaceAR(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
    // The content rectangle taken through this node's own transform, hence in the parent's space.
    // Children reaching outside it do not count.
    return rectApply(Rect(0, 0, _contentSize.width, _contentSize.height), getNodeToParentTransform());
}

// ---- children and order ----

void Node::updateOrderOfArrival() {
    _orderOfArrival = ++s_orderOfArrival;
}

uint64_t Node::graphVersion() {
    return s_graphVersion;
}
void Node::markGraphChanged() {
    ++s_graphVersion;
}

void Node::setParent(Node* parent) {
    if (_parent == parent) return;
    // A bare link without a reference; the retain and release belong to the code that edits the
    // child lists.
    _parent = parent;
    // World transforms are computed through the links, so only the visit flags need a nudge.
    _transformUpdated = true;
}

void Node::addChild(Node* child) {
    if (!child) {
        ENG_LOG("Node::addChild: null child");
        return;
    }
    // Passing the child's own order and name back in leaves both unchanged.
    addChildHelper(child, child->_localZOrder, INVALID_TAG, child->_name, false);
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) {
        ENG_LOG("Node::addChild: null child");
        return;
    }
    addChildHelper(child, localZOrder, INVALID_TAG, child->_name, false);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // The only form that writes the tag, and it leaves the name alone.
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
    // All the refusals come before the first change, so a refused call leaves both nodes as they
    // were.
    if (refusedOffFrameThread("Node::addChild")) return;
    if (!child) {
        ENG_LOG("Node::addChild: null child");
        return;
    }
    if (child == this) {
        ENG_LOG("Node::addChild: a node cannot be its own child");
        return;
    }
    if (child->_parent) {
        ENG_LOG("Node::addChild: child already has a parent");
        return;
    }
    // A cycle would make every walk up the parent links endless, and the nodes would retain each
    // other for good.
    for (const Node* p = _parent; p; p = p->_parent) {
        if (p == child) {
            ENG_LOG("Node::addChild: child is an ancestor");
            return;
        }
    }
    // This reference belongs to the list; detachChild or the destructor gives it back.
    child->retain();
    _children.push_back(child);
    _reorderChildDirty = true;
    markGraphChanged();
    child->_localZOrder = localZOrder;
    // Only one of the two is written, so adding by name keeps an earlier tag and adding by tag
    // keeps an earlier name.
    if (setTag)
        child->_tag = tag;
    else
        child->_name = name;
    // A fresh number puts the newest child above its siblings of the same local order.
    child->updateOrderOfArrival();
    child->setParent(this);
    // The child may have been coloured while alone, so it takes on the parent's displayed values
    // at once.
    if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(_displayedOpacity);
    if (_cascadeColorEnabled) child->updateDisplayedColor(_displayedColor);
    // Under a running parent the child must enter now; otherwise it enters when the parent does.
    // If the transition is already over, its second callback would never come, so it is sent here
    // too.
    if (_running) {
        child->onEnter();
        if (_transitionFinished) child->onEnterTransitionDidFinish();
    }
}

Node* Node::getChildByTag(int tag) const {
    // Direct ordinary children only, first match in list order. With duplicate tags, sorting can
    // change which one is found.
    for (Node* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // Otherwise an empty name would match the first unnamed child.
    if (name.empty()) return nullptr;
    for (Node* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    if (_localZOrder == z) return;
    // The parent has to know, because its list is then out of order.
    if (_parent)
        _parent->reorderChild(this, z);
    else
        _localZOrder = z;
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->_parent != this) {
        ENG_LOG("Node::reorderChild: not a child of this node");
        return;
    }
    // The parent link was checked above, so a child missing here is taken to be in the protected
    // list.
    if (std::find(_children.begin(), _children.end(), child) != _children.end())
        _reorderChildDirty = true;
    else
        _reorderProtectedDirty = true;
    // Renewed even if the order number stays the same, so a reordered child moves above its
    // equals.
    child->updateOrderOfArrival();
    child->_localZOrder = localZOrder;
    markGraphChanged();
}

void Node::sortAllChildren() {
    // Several changes cost one sort, done when the order is next needed. Until then the list is in
    // no guaranteed order.
    if (_reorderChildDirty) {
        std::stable_sort(_children.begin(), _children.end(), drawsBefore);
        _reorderChildDirty = false;
    }
    if (_reorderProtectedDirty) {
        std::stable_sort(_protectedChildren.begin(), _protectedChildren.end(), drawsBefore);
        _reorderProtectedDirty = false;
    }
}

void Node::setGlobalZOrder(float z) {
    if (_globalZOrder == z) return;
    _globalZOrder = z;
    // No list is marked for sorting, since drawsBefore looks only at the local order.
    markGraphChanged();
}

void Node::mergedOrder(std::vector<Node*>& out) {
    sortAllChildren();
    out.clear();
    out.reserve(_children.size() + _protectedChildren.size());
    // Merging needs both inputs sorted, hence the call above. Protected and ordinary children thus
    // interleave by order and arrival, as if in one list.
    std::merge(_children.begin(), _children.end(), _protectedChildren.begin(), _protectedChildren.end(),
               std::back_inserter(out), drawsBefore);
}

// Appends the subtree in the order visit draws it: children below zero, the node, then the rest.
// Children at -1, 0 and 2 give -1, the node, 0, 2. A hidden node drops its whole subtree unless
// includeHidden is set.
void Node::collectDrawOrder(std::vector<Node*>& out, bool includeHidden) {
    if (!_visible && !includeHidden) return;
    sortAllChildren();
    if (_protectedChildren.empty()) {
        size_t i = 0, n = _children.size();
        for (; i < n && _children[i]->_localZOrder < 0; ++i)
            _children[i]->collectDrawOrder(out, includeHidden);
        out.push_back(this);
        for (; i < n; ++i) _children[i]->collectDrawOrder(out, includeHidden);
        return;
    }
    // A local list for each level, because the recursion would overwrite a shared one.
    std::vector<Node*> list;
    mergedOrder(list);
    size_t i = 0, n = list.size();
    for (; i < n && list[i]->_localZOrder < 0; ++i) list[i]->collectDrawOrder(out, includeHidden);
    out.push_back(this);
    for (; i < n; ++i) list[i]->collectDrawOrder(out, includeHidden);
}

// ---- removal ----

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    Node* p = _parent;
    if (!p) return;
    // The parent link does not say which list holds the node, so both are searched. The parent's
    // reference goes with the removal, so the node may be gone when this returns.
    if (std::find(p->_children.begin(), p->_children.end(), this) != p->_children.end())
        p->removeChild(this, cleanup);
    else if (std::find(p->_protectedChildren.begin(), p->_protectedChildren.end(), this) !=
             p->_protectedChildren.end())
        p->removeProtectedChild(this, cleanup);
    else
        ENG_LOG("Node::removeFromParent: the parent link is not an ownership; left to the owner");
}

// Common path of the removals: exit callbacks, optional cleanup, then the unlinking. The callbacks
// come first so that they can still reach the parent and the scene.
void Node::detachChild(Node* child, size_t index, bool cleanup, bool protectedList) {
    (void)index;
    std::vector<Node*>& list = protectedList ? _protectedChildren : _children;
    // Keeps the child alive through its callbacks, even if one of them removes it.
    child->retain();
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // The callbacks may have changed the list: find the child again.
    auto it = std::find(list.begin(), list.end(), child);
    // If a callback has already removed the child, that removal gave back the list's reference,
    // and only the one taken above remains.
    if (it != list.end() && child->_parent == this) {
        child->setParent(nullptr);
        list.erase(it);
        markGraphChanged();
        // Without a parent nothing dims or tints the child, so its displayed values return to its
        // own.
        if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(255);
        if (_cascadeColorEnabled) child->updateDisplayedColor(Color3B::WHITE);
        child->release();
    }
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    if (refusedOffFrameThread("Node::removeChild")) return;
    // visit steps through this list by index, and a removal would shift the children still to
    // come, so one would be skipped.
    if (_visiting) {
        ENG_LOG("Node::removeChild: refused while the parent visits its children");
        return;
    }
    auto it = std::find(_children.begin(), _children.end(), child);
    // Somebody else's child, or a protected one, is ignored without a log line.
    if (it == _children.end()) return;
    detachChild(child, size_t(it - _children.begin()), cleanup, false);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    Node* c = getChildByTag(tag);
    if (!c) {
        ENG_LOG("Node::removeChildByTag: no child with tag %d", tag);
        return;
    }
    removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    Node* c = getChildByName(name);
    if (!c) {
        ENG_LOG("Node::removeChildByName: no child named '%s'", name.c_str());
        return;
    }
    removeChild(c, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    if (_visiting) {
        ENG_LOG("Node::removeAllChildren: refused while the node visits its children");
        return;
    }
    // Works from a copy, since exit callbacks may change the list. Children they add stay, and
    // those they remove are skipped by the search below.
    std::vector<Node*> copy(_children);
    for (Node* c : copy) c->retain();
    for (Node* c : copy) {
        auto it = std::find(_children.begin(), _children.end(), c);
        if (it != _children.end()) detachChild(c, size_t(it - _children.begin()), cleanup, false);
    }
    for (Node* c : copy) c->release();
}

void Node::addProtectedChild(Node* child, int localZOrder, int tag) {
    if (!child || child == this) {
        ENG_LOG("Node::addProtectedChild: invalid child");
        return;
    }
    if (child->_parent) {
        ENG_LOG("Node::addProtectedChild: child already has a parent");
        return;
    }
    child->retain();
    // A separate list, so the lookups by tag or name and removeAllChildren do not touch these
    // nodes. Visits, colours and life-cycle calls do reach them.
    _protectedChildren.push_back(child);
    _reorderProtectedDirty = true;
    markGraphChanged();
    child->_localZOrder = localZOrder;
    child->_tag = tag;
    child->updateOrderOfArrival();
    child->setParent(this);
    if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(_displayedOpacity);
    if (_cascadeColorEnabled) child->updateDisplayedColor(_displayedColor);
    if (_running) {
        child->onEnter();
        if (_transitionFinished) child->onEnterTransitionDidFinish();
    }
}

void Node::removeProtectedChild(Node* child, bool cleanup) {
    if (!child) return;
    if (_visiting) {
        ENG_LOG("Node::removeProtectedChild: refused while the node visits its children");
        return;
    }
    auto it = std::find(_protectedChildren.begin(), _protectedChildren.end(), child);
    if (it == _protectedChildren.end()) return;
    detachChild(child, size_t(it - _protectedChildren.begin()), cleanup, true);
}

void Node::removeAllProtectedChildren(bool cleanup) {
    std::vector<Node*> copy(_protectedChildren);
    for (Node* c : copy) c->retain();
    // Each call makes its own check for a running visit and ignores a child that is already gone.
    for (Node* c : copy) removeProtectedChild(c, cleanup);
    for (Node* c : copy) c->release();
}

Node* Node::getProtectedChildByTag(int tag) const {
    for (Node* c : _protectedChildren)
        if (c->_tag == tag) return c;
    return nullptr;
}

// ---- user object ----

void Node::setUserObject(Ref* object) {
    safeAssign(_userObject, object);
}

// ---- visibility, colour, opacity ----

void Node::setVisible(bool visible) {
    if (_visible == visible) return;
    _visible = visible;
    markGraphChanged();
    // A hidden node is not visited and misses its ancestors' moves, so its first visit after
    // showing must recompute and report a change to its descendants.
    if (visible) _transformUpdated = true;
}

void Node::setOpacity(uint8_t opacity) {
    // The node's own opacity is kept apart from the displayed one, so a change in the parent can
    // be applied again without loss.
    _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::setColor(const Color3B& color) {
    _realColor = color;
    updateCascadeColor();
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    // A parent that does not cascade counts as fully opaque.
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateCascadeColor() {
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // A product scaled back to a byte: 128 under a parent at 128 shows as 64, and a parent at 255
    // changes nothing.
    _displayedOpacity = uint8_t(unsigned(_realOpacity) * parentOpacity / 255);
    // Lets a subclass refresh its vertex colours, before the children take their values.
    updateColor();
    // The recursion stops at a node that does not cascade, so its descendants keep what they show.
    if (_cascadeOpacityEnabled) {
        for (Node* c : _children) c->updateDisplayedOpacity(_displayedOpacity);
        for (Node* c : _protectedChildren) c->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    // Each channel is multiplied separately: red 200 under a parent's 128 gives 100, and a white
    // parent leaves the colour as it is.
    _displayedColor.r = uint8_t(unsigned(_realColor.r) * parentColor.r / 255);
    _displayedColor.g = uint8_t(unsigned(_realColor.g) * parentColor.g / 255);
    _displayedColor.b = uint8_t(unsigned(_realColor.b) * parentColor.b / 255);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* c : _children) c->updateDisplayedColor(_displayedColor);
        for (Node* c : _protectedChildren) c->updateDisplayedColor(_displayedColor);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    // Enabling pushes the displayed value down; disabling recomputes the children as if under an
    // opaque parent.
    if (enabled)
        updateCascadeOpacity();
    else
        disableCascadeOpacity();
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    if (enabled)
        updateCascadeColor();
    else
        disableCascadeColor();
}

void Node::disableCascadeOpacity() {
    // Only the children change; this node's displayed opacity stays.
    for (Node* c : _children) c->updateDisplayedOpacity(255);
    for (Node* c : _protectedChildren) c->updateDisplayedOpacity(255);
}

void Node::disableCascadeColor() {
    for (Node* c : _children) c->updateDisplayedColor(Color3B::WHITE);
    for (Node* c : _protectedChildren) c->updateDisplayedColor(Color3B::WHITE);
}

// ---- life cycle ----

void Node::onEnter() {
    // While this is false, a child added to the running node gets only onEnter at once, and the
    // finish call later with its siblings, not twice.
    _transitionFinished = false;
    forEachRetained(_children, [](Node* c) { c->onEnter(); });
    forEachRetained(_protectedChildren, [](Node* c) { c->onEnter(); });
    // Timers and actions added before entering were registered as paused, and start here.
    resume();
    _running = true;
}

void Node::onEnterTransitionDidFinish() {
    // Set before the children are told, so a child added by one of these callbacks gets its finish
    // call from addChild.
    _transitionFinished = true;
    forEachRetained(_children, [](Node* c) { c->onEnterTransitionDidFinish(); });
    forEachRetained(_protectedChildren, [](Node* c) { c->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachRetained(_children, [](Node* c) { c->onExitTransitionDidStart(); });
    forEachRetained(_protectedChildren, [](Node* c) { c->onExitTransitionDidStart(); });
}

void Node::onExit() {
    // Only pauses, so a node that is taken out without cleanup and added again carries on where it
    // stopped.
    pause();
    _running = false;
    forEachRetained(_children, [](Node* c) { c->onExit(); });
    forEachRetained(_protectedChildren, [](Node* c) { c->onExit(); });
}

void Node::cleanup() {
    // Final, unlike onExit: actions and timers are removed through the whole subtree and do not
    // come back on re-entry.
    stopAllActions();
    unscheduleAllCallbacks();
    forEachRetained(_children, [](Node* c) { c->cleanup(); });
    forEachRetained(_protectedChildren, [](Node* c) { c->cleanup(); });
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    // Null when the topmost ancestor is not a scene, as in a detached branch.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::resume() {
    // Acts on this node; each child does the same in its own onEnter.
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
    getEventDispatcher()->resumeEventListenersForTarget(this, false);
}

void Node::pause() {
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
    getEventDispatcher()->pauseEventListenersForTarget(this, false);
}

// ---- scheduling ----

Scheduler* Node::getScheduler() const {
    return Director::getInstance()->getScheduler();
}
ActionManager* Node::getActionManager() const {
    return Director::getInstance()->getActionManager();
}
EventDispatcher* Node::getEventDispatcher() const {
    return Director::getInstance()->getEventDispatcher();
}

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    // The paused argument is true until the node runs, so nothing fires before onEnter. The lambda
    // holds a bare pointer, which is why the destructor unschedules everything.
    getScheduler()->scheduleUpdate(this, priority, !_running, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() {
    getScheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(const ScheduleFn& fn, const std::string& key) {
    schedule(fn, 0.f, key);
}

void Node::schedule(const ScheduleFn& fn, float interval, const std::string& key) {
    schedule(fn, interval, REPEAT_FOREVER, 0.f, key);
}

void Node::schedule(const ScheduleFn& fn, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    // The key is the timer's identity for unschedule and isScheduled, so an empty one is refused.
    if (!fn || key.empty()) {
        ENG_LOG("Node::schedule: a timer needs a function and a key");
        return;
    }
    getScheduler()->schedule(fn, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const ScheduleFn& fn, float delay, const std::string& key) {
    // A repeat count of 0 means no run after the first.
    schedule(fn, 0.f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    getScheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return getScheduler()->isScheduled(key, this);
}

void Node::schedule(SEL_SCHEDULE selector) {
    schedule(selector, 0.f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval) {
    schedule(selector, interval, REPEAT_FOREVER, 0.f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned repeat, float delay) {
    // Here the selector itself takes the place of the key.
    if (!selector) {
        ENG_LOG("Node::schedule: null selector");
        return;
    }
    getScheduler()->schedule(selector, this, interval, repeat, delay, !_running);
}

void Node::scheduleOnce(SEL_SCHEDULE selector, float delay) {
    schedule(selector, 0.f, 0, delay);
}

void Node::unschedule(SEL_SCHEDULE selector) {
    getScheduler()->unschedule(selector, this);
}

bool Node::isScheduled(SEL_SCHEDULE selector) const {
    return getScheduler()->isScheduled(selector, this);
}

void Node::unscheduleAllCallbacks() {
    getScheduler()->unscheduleAllForTarget(this);
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    if (!action) {
        ENG_LOG("Node::runAction: null action");
        return nullptr;
    }
    // On a node that is not running the action is added paused, and resume starts it on entering.
    getActionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (action) getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    getActionManager()->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    getActionManager()->removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) {
    return getActionManager()->getActionByTag(tag, this);
}

int Node::getNumberOfRunningActions() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- visiting ----

// out = p * (node to parent). Both 2D affine (no 3D part; the node's own always is): the six terms that are
// not zero, in the order the full product adds them, so the result is the same to the bit; the other ten
// entries are the identity's. Returns whether it took that path. pRestIdentity: p's other ten entries are
// known to be the identity's (p is 2D affine); outRestIdentity: out's are, so they need no writing again.
// The node's transform is computed into registers, not stored: a moved node's visit writes only out.
__attribute__((always_inline)) inline bool Node::modelViewFrom(const Mat4& p, bool pRestIdentity, Mat4& out,
                                                               bool outRestIdentity) const {
    // A parent with a 3D part, such as a perspective, needs the full product. The false result
    // then warns that the other ten entries cannot be assumed.
    if (!(pRestIdentity || p.is2DAffine())) {
        out = p * getNodeToParentTransform();
        return false;
    }
    float b[6];
    localAffine(b);
    const float* a = p.m;
    // A parent with scale 2 and translation (100, 50) puts an unrotated child translated by (10,
    // 5) at r12 = 2 * 10 + 100 = 120 and r13 = 2 * 5 + 50 = 60.
    float r0 = a[0] * b[0] + a[4] * b[1], r1 = a[1] * b[0] + a[5] * b[1];
    float r4 = a[0] * b[2] + a[4] * b[3], r5 = a[1] * b[2] + a[5] * b[3];
    float r12 = a[0] * b[4] + a[4] * b[5] + a[12], r13 = a[1] * b[4] + a[5] * b[5] + a[13];
    // Skipped when the ten entries are already right, which saves most of the writes for a node
    // that keeps moving.
    if (!outRestIdentity) out = Mat4::IDENTITY;
    out.m[0] = r0;
    out.m[1] = r1;
    out.m[4] = r4;
    out.m[5] = r5;
    out.m[12] = r12;
    out.m[13] = r13;
    return true;
}

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    return updateModelView(parentTransform, parentFlags);
}

__attribute__((always_inline)) inline uint32_t Node::updateModelView(const Mat4& parentTransform,
                                                                     uint32_t parentFlags) {
    // The parent's flags are passed on, so a change high in the tree is reported to every node
    // visited below it.
    uint32_t flags = parentFlags;
    if (_transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
    if (_contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    // Reused only when it came from the parent's model-view as it still is; a direct visit (render-texture
    // pass) brings another parent transform and recomputes. A recomputed product equal to the last one keeps
    // its stamp, so the children below a root (always recomputed) still reuse theirs.
    bool fromParent = _parent && &parentTransform == &_parent->_modelViewTransform;
    // (A source is set only together with a stamp, so a node never computed fails the source test.)
    if (_transformUpdated || !fromParent || _modelViewSource != &parentTransform ||
        _modelViewParentStamp != _parent->_modelViewStamp) {
        const bool parentRest = fromParent && _parent->_modelViewRestIdentity;
        // A moved node gets a new stamp without comparing, and its matrix is written in place. Its
        // children see the stamp differ and recompute.
        if (_transformUpdated || _modelViewStamp == 0) {
            _modelViewRestIdentity =
                modelViewFrom(parentTransform, parentRest, _modelViewTransform, _modelViewRestIdentity);
            _modelViewStamp = ++s_modelViewStamp;
        } else {
            // The node itself did not move, so the product may well equal the old one; it is built
            // aside to compare first.
            Mat4 mv;
            bool rest = modelViewFrom(parentTransform, parentRest, mv, false);
            // Compared bit by bit, so 0 and -0 count as different. That costs a needless
            // recomputation but cannot miss a change.
            if (std::memcmp(mv.m, _modelViewTransform.m, sizeof mv.m) != 0) {
                _modelViewTransform = mv;
                _modelViewRestIdentity = rest;
                _modelViewStamp = ++s_modelViewStamp;
            }
        }
        // Source and stamp together say what the matrix was made from: the address alone would
        // miss a parent whose matrix changed in place.
        _modelViewSource = &parentTransform;
        _modelViewParentStamp = fromParent ? _parent->_modelViewStamp : 0;
    }
    // Reported once: a second visit without a further change, for another camera say, no longer
    // flags this node.
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

// Inline for this file's visit; the exported form below is for the kinds with visits of their own.
static inline bool seenByVisitingCamera(unsigned short cameraMask) {
    Camera* cam = Camera::getVisitingCamera();
    // Without a visiting camera the flag is 1. A mask of 6 is seen by cameras flagged 2 or 4, but
    // not by one flagged 1 or when there is none.
    unsigned short flag = cam ? cam->getCameraFlag() : 1;
    return (cameraMask & flag) != 0;
}

bool Node::isVisitableByVisitingCamera() const {
    return seenByVisitingCamera(_cameraMask);
}

void Node::visit() {
    Director* d = Director::getInstance();
    // Entry point without a parent visit: it starts from the current model-view matrix and
    // declares the transform changed for the whole subtree.
    visit(d->getRenderer(), d->getMatrix(MatrixStackType::MODELVIEW), FLAGS_TRANSFORM_DIRTY);
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Hides the subtree too, and leaves the dirty flags standing for the next visible visit.
    if (!_visible) return;
    uint32_t flags = updateModelView(parentTransform, parentFlags);
    MatrixStack* ms = s_matrixStack;
    // Has its pop after the last child; nothing between may return, or the stack is left one too
    // deep.
    ms->pushRef(MatrixStackType::MODELVIEW, _modelViewTransform);
    // Decides only this node's own draw. The children are visited anyway and checked against their
    // own masks.
    bool seen = seenByVisitingCamera(_cameraMask);
    // Saved and put back, so a nested visit of the same node does not lift the ban on removals for
    // the outer one.
    bool wasVisiting = _visiting;
    _visiting = true;
    retain();
    if (_children.empty() && _protectedChildren.empty()) {
        // A leaf (most sprites): nothing to sort or visit around the draw.
        if (seen) draw(renderer, _modelViewTransform, flags);
    } else if (_protectedChildren.empty()) {
        sortAllChildren();
        // Index-based with the size at entry: children added while visiting wait for the next frame.
        size_t i = 0, n = _children.size();
        // The current size is checked besides the one at entry, so a list that got shorter is not
        // read past its end.
        for (; i < n && i < _children.size() && _children[i]->_localZOrder < 0; ++i)
            _children[i]->visit(renderer, _modelViewTransform, flags);
        if (seen) draw(renderer, _modelViewTransform, flags);
        for (; i < n && i < _children.size(); ++i) {
            // Siblings lie apart on the heap: ask for a later one ahead of its visit (the node's visit fields
            // and what a moved node's model-view is computed from at its start, a drawing kind's own fields
            // after the node's: a sprite's from 512).
            if (i + 2 < _children.size()) {
                const char* next = reinterpret_cast<const char*>(_children[i + 2]);
                // Only a hint to the processor. The offsets follow the object layout, so after a
                // layout change they may lose their benefit but not affect the result.
                for (size_t at : {0, 64, 128, 192, 512, 576}) __builtin_prefetch(next + at);
            }
            _children[i]->visit(renderer, _modelViewTransform, flags);
        }
    } else {
        std::vector<Node*> list;
        // A merged copy, so children added meanwhile wait here as well.
        mergedOrder(list);
        size_t i = 0, n = list.size();
        for (; i < n && list[i]->_localZOrder < 0; ++i) list[i]->visit(renderer, _modelViewTransform, flags);
        if (seen) draw(renderer, _modelViewTransform, flags);
        for (; i < n; ++i) list[i]->visit(renderer, _modelViewTransform, flags);
    }
    _visiting = wasVisiting;
    ms->pop(MatrixStackType::MODELVIEW);
    // Must come last: it may drop the final reference and destroy the node.
    release();
}

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

void Node::setCameraMask(unsigned short mask, bool applyChildren) {
    _cameraMask = mask;
    if (applyChildren) {
        // Copies the mask once to the present descendants; children added later keep their own.
        for (Node* c : _children) c->setCameraMask(mask, true);
        for (Node* c : _protectedChildren) c->setCameraMask(mask, true);
    }
}

// ---- program state ----

void Node::setGLProgram(Program* program) {
    if (!program) {
        ENG_LOG("Node::setGLProgram: null program");
        return;
    }
    // The same program keeps its existing state object, which a new one would replace.
    if (_programState && _programState->getProgram() == program) return;
    setGLProgramState(ProgramState::create(program));
}

Program* Node::getGLProgram() const {
    return _programState ? _programState->getProgram() : nullptr;
}

void Node::setGLProgramState(ProgramState* state) {
    // Null clears the state; a kind such as NineSlice then chooses its default at the next draw.
    safeAssign(_programState, state);
}

}  // namespace eng
