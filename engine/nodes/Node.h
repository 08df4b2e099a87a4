// The scene-graph node: transform, child order, colour and opacity, life cycle, scheduling and visiting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/scheduler/Scheduler.h"

namespace eng {

class Action;
class ActionManager;
class Camera;
class EventDispatcher;
class Program;
class ProgramState;
class Renderer;
class Scene;
class Scheduler;
class Touch;

// Visit flags handed from parent to child.
enum : uint32_t {
    FLAGS_TRANSFORM_DIRTY = 1 << 0,
    FLAGS_CONTENT_SIZE_DIRTY = 1 << 1,
    FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
};

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();
    ~Node() override;
    // Nodes alive in the process (leak checks).
    static size_t getLiveCount();

    // ---- transform ----
    // p_parent = position + (ignoreAnchor ? A : 0) + RS(shear(p - A)), A = anchor x content size.
    virtual void setPosition(const Vec2& position);
    virtual void setPosition(float x, float y);
    virtual const Vec2& getPosition() const { return _position; }
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual void setPositionY(float y);
    virtual float getPositionX() const { return _position.x; }
    virtual float getPositionY() const { return _position.y; }

    virtual void setScale(float scale);  // both axes
    virtual void setScale(float scaleX, float scaleY);
    virtual float getScale() const { return _scaleX; }  // X
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    virtual float getScaleX() const { return _scaleX; }
    virtual float getScaleY() const { return _scaleY; }

    // Degrees, clockwise; setRotation sets both rotation skews, getRotation returns X.
    virtual void setRotation(float degrees);
    virtual float getRotation() const { return _rotationSkewX; }
    virtual void setRotationSkewX(float degrees);
    virtual void setRotationSkewY(float degrees);
    virtual float getRotationSkewX() const { return _rotationSkewX; }
    virtual float getRotationSkewY() const { return _rotationSkewY; }
    // Shear skews, degrees.
    virtual void setSkewX(float degrees);
    virtual void setSkewY(float degrees);
    virtual float getSkewX() const { return _skewX; }
    virtual float getSkewY() const { return _skewY; }

    // Normalised (0..1 of the content size).
    virtual void setAnchorPoint(const Vec2& anchor);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& size);
    virtual const Size& getContentSize() const { return _contentSize; }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    void ignoreAnchorPointForPosition(bool ignore) { setIgnoreAnchorPointForPosition(ignore); }
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // ---- children and order ----
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    // The first direct child in current order, or null.
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Current order: insertion order until the next visit, dispatch ordering or sortAllChildren.
    virtual const std::vector<Node*>& getChildren() const { return _children; }
    virtual size_t getChildrenCount() const { return _children.size(); }
    virtual Node* getParent() const { return _parent; }
    // The bare link; addChild sets it, and a kind links its protected nodes with it alone.
    virtual void setParent(Node* parent);

    virtual void setLocalZOrder(int z);
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual void reorderChild(Node* child, int localZOrder);
    // Stable by (z, arrival); a no-op when already sorted.
    virtual void sortAllChildren();
    uint64_t getOrderOfArrival() const { return _orderOfArrival; }
    void updateOrderOfArrival();
    // Non-zero global z draws in global-z order over the whole frame; zero keeps scene-graph order.
    virtual void setGlobalZOrder(float z);
    virtual float getGlobalZOrder() const { return _globalZOrder; }

    // ---- removal ----
    virtual void removeFromParent();  // with cleanup
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);

    // ---- nodes drawn outside the child list ----
    // A protected node is owned (retained) and drawn by this node among its children by (z, arrival), linked
    // by setParent only: transforms, displayed colour and opacity, the life cycle and touch order follow.
    void addProtectedChild(Node* child, int localZOrder = 0, int tag = INVALID_TAG);
    void removeProtectedChild(Node* child, bool cleanup = true);
    void removeAllProtectedChildren(bool cleanup = true);
    const std::vector<Node*>& getProtectedChildren() const { return _protectedChildren; }
    Node* getProtectedChildByTag(int tag) const;
    // Appends this subtree's nodes in draw order (before global z), invisible subtrees left out unless
    // includeHidden. A kind that draws other nodes outside both lists overrides it to put them at their
    // place, so the dispatcher's order matches what is seen.
    virtual void collectDrawOrder(std::vector<Node*>& out, bool includeHidden = false);
    // Changes whenever a change may alter that order anywhere (children added, removed or reordered,
    // visibility, global z); the dispatcher reuses its ordering while it stays. A kind that reorders what it
    // draws by other means calls markGraphChanged.
    static uint64_t graphVersion();
    static void markGraphChanged();

    // ---- tags, names, user data ----
    virtual void setTag(int tag) { _tag = tag; }
    virtual int getTag() const { return _tag; }
    virtual void setName(const std::string& name) { _name = name; }
    virtual const std::string& getName() const { return _name; }
    // Not retained.
    virtual void setUserData(void* data) { _userData = data; }
    virtual void* getUserData() const { return _userData; }
    // Retained.
    virtual void setUserObject(Ref* object);
    virtual Ref* getUserObject() const { return _userObject; }

    // ---- visibility, colour, opacity ----
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    virtual void setOpacity(uint8_t opacity);
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setColor(const Color3B& color);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    // Called for every change reaching this node: displayed = own x parentOpacity / 255, then children when
    // this node cascades.
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    // Run when a cascade switch turns off: the children go back to their own values.
    virtual void disableCascadeOpacity();
    virtual void disableCascadeColor();
    virtual void setOpacityModifyRGB(bool modify) { _opacityModifyRGB = modify; }
    virtual bool isOpacityModifyRGB() const { return _opacityModifyRGB; }

    // ---- life cycle ----
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    virtual void cleanup();
    virtual bool isRunning() const { return _running; }
    bool isTransitionFinished() const { return _transitionFinished; }
    // The scene at the root of this node's ancestors, or null.
    virtual Scene* getScene() const;

    // Resumes / pauses this node's timers, updates, actions and listeners.
    virtual void resume();
    virtual void pause();

    // ---- per-frame update and timers (scheduler semantics) ----
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);

    using ScheduleFn = std::function<void(float)>;
    void schedule(const ScheduleFn& fn, const std::string& key);  // every tick
    void schedule(const ScheduleFn& fn, float interval, const std::string& key);
    void schedule(const ScheduleFn& fn, float interval, unsigned repeat, float delay, const std::string& key);
    void scheduleOnce(const ScheduleFn& fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    // Member timers (ENG_SCHEDULE_SELECTOR), keyed by the member.
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector, float interval, unsigned repeat, float delay);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void unschedule(SEL_SCHEDULE selector);
    bool isScheduled(SEL_SCHEDULE selector) const;
    void unscheduleAllCallbacks();

    // ---- actions ----
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);  // the first with the tag
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag);
    int getNumberOfRunningActions() const;

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    EventDispatcher* getEventDispatcher() const;

    // ---- transforms and spaces ----
    // Not virtual: a visit computes the same entries inline (localAffine).
    const Mat4& getNodeToParentTransform() const;
    virtual const Mat4& getParentToNodeTransform() const;
    // Through every ancestor, the scene included.
    virtual Mat4 getNodeToWorldTransform() const;
    virtual Mat4 getWorldToNodeTransform() const;
    AffineTransform getNodeToParentAffineTransform() const;
    AffineTransform getParentToNodeAffineTransform() const;
    AffineTransform getNodeToWorldAffineTransform() const;
    AffineTransform getWorldToNodeAffineTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point in points.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // rectApply((0, 0, content size), nodeToParent).
    virtual Rect getBoundingBox() const;

    // ---- visiting and drawing ----
    // Nothing when invisible; else pushes the model-view, sorts, visits z < 0 children, draws (when the
    // visiting camera sees the node), visits the rest, pops.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    // Visits relative to the current model-view top (a render-texture pass loads identity there).
    virtual void visit();
    // Queues this node's commands; flags bit 0 transform changed, bit 1 content size changed.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    // Bit 1 is the default camera's.
    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    virtual unsigned short getCameraMask() const { return _cameraMask; }
    // The model-view of the last visit.
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }

    // ---- program state (drawable kinds) ----
    // A state of its own over the program.
    virtual void setGLProgram(Program* program);
    virtual Program* getGLProgram() const;
    // Retained.
    virtual void setGLProgramState(ProgramState* state);
    virtual ProgramState* getGLProgramState() const { return _programState; }

protected:
    Node();

    // Hook for kinds whose vertices carry the displayed colour.
    virtual void updateColor() {}
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    // The body of processParentFlags, inlined into this file's visit.
    inline uint32_t updateModelView(const Mat4& parentTransform, uint32_t parentFlags);
    bool isVisitableByVisitingCamera() const;
    void updateCascadeOpacity();
    void updateCascadeColor();
    void markTransformDirty();
    // The node-to-parent transform's entries that are not the identity's: a, b, c, d, tx, ty (the other ten
    // are always the identity's).
    inline void localAffine(float out[6]) const;
    void updateRotationScale() const;
    inline bool modelViewFrom(const Mat4& p, bool pRestIdentity, Mat4& out, bool outRestIdentity) const;
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void detachChild(Node* child, size_t index, bool cleanup, bool protectedList);
    // Children and protected nodes merged by (z, arrival), both sorted first.
    void mergedOrder(std::vector<Node*>& out);

    // What a visit reads of every node, first and together (a few cache lines per node).
    bool _visible = true;
    bool _transformUpdated = true;  // for the next visit's flags
    bool _contentSizeDirty = true;
    bool _reorderChildDirty = false;
    bool _reorderProtectedDirty = false;
    bool _visiting = false;
    unsigned short _cameraMask = 1;
    int _localZOrder = 0;
    float _globalZOrder = 0;
    // The model-view's entries outside the 2D affine six are the identity's, as the 2D product writes them.
    bool _modelViewRestIdentity = false;
    Node* _parent = nullptr;
    std::vector<Node*> _children;
    std::vector<Node*> _protectedChildren;
    ProgramState* _programState = nullptr;
    // What the model-view was last computed from: a stamp unique to each computation, the parent's stamp and
    // the parent transform's address. Equal again (and nothing of the node changed), the product is reused.
    uint64_t _modelViewStamp = 0;
    uint64_t _modelViewParentStamp = 0;
    const Mat4* _modelViewSource = nullptr;
    Mat4 _modelViewTransform;

    // What a moved node's visit reads to compute its model-view, right after it.
    Vec2 _position;
    Vec2 _anchorPointInPoints;
    // The rotation-scale-shear part of the node-to-parent transform, kept while only the position or anchor
    // changes.
    mutable double _rotationScale[4] = {1, 0, 0, 1};
    bool _ignoreAnchorPointForPosition = false;
    mutable bool _rotationScaleDirty = true;
    mutable bool _transformDirty = true;
    mutable bool _inverseDirty = true;

    float _scaleX = 1, _scaleY = 1;
    float _rotationSkewX = 0, _rotationSkewY = 0;
    float _skewX = 0, _skewY = 0;
    Vec2 _anchorPoint;
    Size _contentSize;

    mutable Mat4 _transform;
    mutable Mat4 _inverse;

    uint64_t _orderOfArrival = 0;

    int _tag = INVALID_TAG;
    std::string _name;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;

    uint8_t _realOpacity = 255, _displayedOpacity = 255;
    Color3B _realColor = Color3B::WHITE, _displayedColor = Color3B::WHITE;
    bool _cascadeOpacityEnabled = false, _cascadeColorEnabled = false;
    bool _opacityModifyRGB = false;

    bool _running = false;
    bool _transitionFinished = false;
};

}  // namespace eng
