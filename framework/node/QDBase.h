// QDBase: the behaviour every framework node carries beside its engine node (touch model, effects, saved state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/node/QDWeakNode.h"

namespace eng {
class Action;
class CustomListener;
class Event;
class MultiTouchListener;
class Node;
class Program;
class ProgramState;
class Ref;
class Touch;
class TouchListener;
}  // namespace eng

// The answer of QDBase::nodeQDInstanceType.
enum QDInstanceType {
    QDInstanceTypeOther = 0,
    QDInstanceTypeSprite = 1,
    QDInstanceTypeLayer = 2,
    QDInstanceTypeSkeletonAnimation = 3,
    QDInstanceTypeSprite3D = 4,
};

// The custom event posted when a full-screen advertisement starts; tracked touches end on it.
constexpr const char* QDBASE_FULL_SCREEN_STARTED_EVENT = "_ykFullScreenStartedQDBase";

typedef std::function<bool(eng::Node*, QDTouchEvent*)> QDTouchBoolCallback;
typedef std::function<void(eng::Node*, QDTouchEvent*)> QDTouchCallback;
typedef std::function<void(eng::Node*, bool)> QDSelectedCallback;

// Second base of every framework node kind (QDLayer, QDSprite, QDSkeletonAnimation, QDSprite3D). A kind
// forwards its onEnter/onExit to doOnEnter/doOnExit before the engine's own handling and implements the
// operations without a body. GL thread only.
class QDBase {
public:
    // The touch some framework node is tracking, -1 = none.
    static int globalMovingTouchId;

    QDBase();

    // ---- callbacks, reached through these so a kind may override them ----
    virtual bool doEventTouchAble(eng::Node* node, QDTouchEvent* event);
    virtual void doEventClick(eng::Node* node, QDTouchEvent* event);
    virtual void doEventDblClick(eng::Node* node, QDTouchEvent* event);
    virtual bool doEventWillMoveTo(eng::Node* node, QDTouchEvent* event);
    virtual void doEventMoving(eng::Node* node, QDTouchEvent* event);
    virtual void doEventMoveEnded(eng::Node* node, QDTouchEvent* event);
    virtual void doEventSelected(eng::Node* node, bool selected);
    virtual void doEventTouchEnded(eng::Node* node, QDTouchEvent* event);
    virtual void doEventTouchCancelled(eng::Node* node, QDTouchEvent* event);

    // ---- stage ----
    virtual void doOnEnter();
    // With auto-registration: clears the touch state and removes the listeners.
    virtual void doOnExit();

    // Drops a pending end, the listeners, following and the user object: nothing runs on a freed node.
    virtual ~QDBase();

    // ---- plain settings ----
    virtual int64_t getDoubleClickSpeed() const { return doubleClickSpeed; }
    virtual void setDoubleClickSpeed(int64_t ms) { doubleClickSpeed = ms; }
    virtual bool getClickEffect() const { return clickEffect; }
    virtual void setClickEffect(bool on) { clickEffect = on; }
    virtual bool getHorizontalMove() const { return horizontalMove; }
    virtual void setHorizontalMove(bool on) { horizontalMove = on; }
    virtual bool getVerticalMove() const { return verticalMove; }
    virtual void setVerticalMove(bool on) { verticalMove = on; }
    virtual bool getMoveEffect() const { return moveEffect; }
    virtual void setMoveEffect(bool on) { moveEffect = on; }
    virtual const eng::Rect& getMoveAbleRect() const { return moveAbleRect; }
    virtual void setMoveAbleRect(const eng::Rect& rect) { moveAbleRect = rect; }
    virtual float getZoomMinScale() const { return zoomMinScale; }
    virtual void setZoomMinScale(float s) { zoomMinScale = s; }
    virtual float getZoomMaxScale() const { return zoomMaxScale; }
    virtual void setZoomMaxScale(float s) { zoomMaxScale = s; }
    virtual bool getEffectOpacityEnabled() const { return effectOpacityEnabled; }
    virtual void setEffectOpacityEnabled(bool on) { effectOpacityEnabled = on; }
    virtual uint8_t getEffectOpacity() const { return effectOpacity; }
    virtual void setEffectOpacity(uint8_t o) { effectOpacity = o; }
    virtual bool getEffectColorEnabled() const { return effectColorEnabled; }
    virtual void setEffectColorEnabled(bool on) { effectColorEnabled = on; }
    virtual const eng::Color3B& getEffectColor() const { return effectColor; }
    virtual void setEffectColor(const eng::Color3B& c) { effectColor = c; }
    virtual bool getTouchOneNodeOnce() const { return touchOneNodeOnce; }
    virtual void setTouchOneNodeOnce(bool on) { touchOneNodeOnce = on; }

    // ---- listeners ----
    virtual void autoAddTouchEventListener();
    // Creates only the listeners that do not exist yet.
    virtual void addTouchEventListener(bool oneByOne, bool allAtOnce);
    virtual void removeTouchEventListener();

    virtual bool containsTouchLocation(eng::Touch* touch);

    // ---- the touch model ----
    virtual bool touchBegan(eng::Touch* touch, eng::Event* event);
    virtual void touchMoved(eng::Touch* touch, eng::Event* event);
    virtual void touchEnded(eng::Touch* touch, eng::Event* event);
    virtual void touchCancelled(eng::Touch* touch, eng::Event* event);
    virtual void touchesBegan(const std::vector<eng::Touch*>& touches, eng::Event* event);
    virtual void touchesMoved(const std::vector<eng::Touch*>& touches, eng::Event* event);
    virtual void touchesEnded(const std::vector<eng::Touch*>& touches, eng::Event* event);
    virtual void touchesCancelled(const std::vector<eng::Touch*>& touches, eng::Event* event);

    virtual int getAnimationActionTag() const { return animationActionTag; }
    virtual void setAnimationActionTag(int tag) { animationActionTag = tag; }

    // ---- implemented by each node kind ----
    virtual void loadSpriteTexture(bool async) = 0;
    virtual void unloadSpriteTexture() = 0;
    virtual eng::Size getContentScaleSize() = 0;
    virtual eng::Rect getContentRectInWorld() = 0;
    virtual eng::Rect getContentRectInNode() = 0;

    // ---- effects and small animations ----
    virtual void setOpacityAndChildren(uint8_t opacity);
    virtual void setColorAndChildren(const eng::Color3B& color);
    virtual void runActionFadeIn(float duration, float delay = 0, bool show = true, int depth = 1,
                                 bool stopActions = false);
    virtual void runActionFadeInCurrentOpacity(float duration, float delay = 0, bool show = true, int depth = 1,
                                               bool stopActions = false);
    virtual void runActionFadeInSavedOpacity(float duration, float delay = 0, bool show = true, int depth = 1,
                                             bool stopActions = false);
    virtual void runActionFadeOut(float duration, float delay = 0, bool hide = true, int depth = 1,
                                  bool stopActions = false);
    // opacity -1: each node's current opacity; -2: the saved one; other negatives: the low byte.
    virtual void runActionFadeTo(float duration, int opacity, float delay = 0, bool show = true, int depth = 1,
                                 bool stopActions = false);
    virtual eng::Action* runActionMoveIn(float duration, const eng::Vec2& offset, float delay = 0);
    virtual eng::Action* runActionMoveOut(float duration, const eng::Vec2& offset, float delay = 0);
    virtual eng::Action* runActionMoveTo(float duration, const eng::Vec2& point, float delay = 0);
    virtual eng::Action* runActionDelayRemoveSelf(float delay);
    virtual eng::Action* runActionDelay(float delay, const std::function<void()>& fn);
    virtual eng::Action* runActionRepeat(float interval, unsigned times, const std::function<void()>& fn);
    virtual eng::Action* runActionRepeatForever(float interval, const std::function<void()>& fn);

    // ---- clone (each kind) ----
    // The QDBase of a new autoreleased node of the kind, or null.
    virtual QDBase* clone(bool copyTouch, bool cloneOtherChildren) = 0;

    // ---- enable and gray ----
    virtual void setEnabled(bool enabled, bool recursive);
    virtual bool isEnabled() const { return enabled; }
    virtual void setGrayEnabled(bool gray, bool recursive);
    virtual bool isGrayEnabled() const { return grayEnabled; }

    // ---- touch lock ----
    // Refuses new touches (and the click of a touch already running) on this node and every node inside it
    // for seconds of the clock. The enabled flags stay as they are, so what is enabled or disabled meanwhile
    // keeps its state when the lock ends; a lock already running longer is kept.
    void lockTouches(float seconds);
    bool isTouchLocked() const;
    // True while the node or one of its ancestors holds a running lock.
    static bool isTouchLockedInTree(eng::Node* node);

    // ---- image variants (each kind) ----
    virtual void loadSpriteTextureAddSuffix(const char* suffix, const char* file, bool async) = 0;
    virtual void loadSpriteTextureRemoveSuffix(const char* suffix, bool async) = 0;

    // ---- kind hooks with a default ----
    // 0 here; each kind answers its own value (a subclass inherits its kind's).
    virtual QDInstanceType getQDInstanceType() const { return QDInstanceTypeOther; }
    // Gray mode on: the default keeps the node's own program state and puts the gray program on it.
    virtual void applyGrayProgram();
    // Gray mode off: the default gives back the state kept by applyGrayProgram. Kinds that draw with more
    // than one program (skeletons, shader sprites) override both.
    virtual void restoreProgramState();

    // ---- cross-casts ----
    // Null for null and for nodes that are no framework nodes.
    static QDBase* convertToQDBase(eng::Node* node);
    static QDInstanceType nodeQDInstanceType(eng::Node* node);
    // The engine node of this QDBase; not usable inside the constructor of the node.
    eng::Node* nodeInstance() const;

    // The gray program: a provider installed by the shader module, else "gray" from the engine's program
    // cache, else the engine's built-in gray program.
    typedef eng::Program* (*GrayProgramProvider)();
    static void setGrayProgramProvider(GrayProgramProvider provider);
    static eng::Program* getGrayProgram();

    // ---- flags ----
    void setClickAble(bool on);
    bool isClickAble() const { return clickAble; }
    void setMoveAble(bool on);
    bool isMoveAble() const { return moveAble; }
    void setZoomAble(bool zoom, bool pivotAtFingers = false);
    bool isZoomAble() const { return zoomAble; }
    void setRotateAble(bool rotate, bool pivotAtFingers = false);
    bool isRotateAble() const { return rotateAble; }
    // Ignored once listeners exist with scene-graph priority.
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority; }
    void setTouchSwallowsTouches(bool swallow);
    bool getTouchSwallowsTouches() const { return touchSwallowsTouches; }
    void setInvisibleTouchAble(bool on);
    bool isInvisibleTouchAble() const { return invisibleTouchAble; }
    void setRelativeMove(bool on) { relativeMove = on; }
    bool isRelativeMove() const { return relativeMove; }
    // recursive: every framework node below, through framework children only.
    void setAutoRegisterTouchEventListener(bool on, bool recursive = false);
    bool isAutoRegisterTouchEventListener() const { return autoRegisterTouchEventListener; }
    void setCustomizeTouchRect(const eng::Rect& rect, bool inNodeSpace);
    const eng::Rect& getCustomizeTouchRect() const { return customTouchRect; }
    bool hasCustomizeTouchRect() const { return hasCustomTouchRect; }
    bool isCustomizeTouchRectInNode() const { return customTouchRectInNode; }
    void cancelCustomizeTouchRect();

    // The suffix pointer is kept, not copied (string literals); file is copied.
    void setSelectedSpriteSuffix(const char* suffix, const char* file = nullptr, bool async = false);
    void setSelectedFileName(const char* file);
    const char* getSelectedSpriteSuffix() const { return selectedSpriteSuffix; }
    const std::string& getSelectedFileName() const { return selectedFileName; }
    bool getSelectedLoadAsync() const { return selectedLoadAsync; }
    void setDisabledSpriteSuffix(const char* suffix, const char* file = nullptr);
    void setDisabledFileName(const char* file);
    const char* getDisabledSpriteSuffix() const { return disabledSpriteSuffix; }
    const std::string& getDisabledFileName() const { return disabledFileName; }
    void setNormalFileName(const char* file);
    const std::string& getNormalFileName() const { return normalFileName; }

    void noClickMoveEffect();
    void defaultClickMoveEffect();

    bool isSelected() const { return selected; }
    void setIsSelected(bool selected);
    // The current touch still counts as a click.
    bool isClick() const { return clickPending; }
    void setIsClick(bool click) { clickPending = click; }

    // ---- callbacks ----
    void setOnTouchAble(const QDTouchBoolCallback& fn);
    void setOnClick(const QDTouchCallback& fn);
    void setOnDoubleClick(const QDTouchCallback& fn);
    void setOnWillMoveTo(const QDTouchBoolCallback& fn);
    void setOnMoving(const QDTouchCallback& fn);
    void setOnMoveEnded(const QDTouchCallback& fn);
    void setOnTouchEnded(const QDTouchCallback& fn);
    void setOnTouchCancelled(const QDTouchCallback& fn);
    void setOnSelected(const QDSelectedCallback& fn);
    const QDTouchBoolCallback& getOnTouchAble() const { return onTouchAble; }
    const QDTouchCallback& getOnClick() const { return onClick; }
    const QDTouchCallback& getOnDoubleClick() const { return onDoubleClick; }
    const QDTouchBoolCallback& getOnWillMoveTo() const { return onWillMoveTo; }
    const QDTouchCallback& getOnMoving() const { return onMoving; }
    const QDTouchCallback& getOnMoveEnded() const { return onMoveEnded; }
    const QDTouchCallback& getOnTouchEnded() const { return onTouchEnded; }
    const QDTouchCallback& getOnTouchCancelled() const { return onTouchCancelled; }
    const QDSelectedCallback& getOnSelected() const { return onSelected; }

    // ---- ending a touch from code ----
    // Back to the selected look; no further callback for this touch.
    void cancelThisTouch(eng::Touch* touch);
    // As if the finger lifted, one scheduler tick later.
    void endThisTouch(eng::Touch* touch);
    void resetVariable();

    // ---- touch state (read-only) ----
    bool isTouching() const { return touching; }
    bool isTouchCancelled() const { return touchWasCancelled; }
    bool isGestureActive() const { return gestureActive; }
    bool isSecondFingerUsed() const { return secondFingerUsed; }
    int getTouchId() const { return touchId; }
    int getFirstTouchId() const { return firstTouchId; }
    int getSecondTouchId() const { return secondTouchId; }
    int64_t getLastClickTime() const { return lastClickTime; }
    const eng::Vec2& getTouchStartPoint() const { return touchStartPoint; }
    const eng::Vec2& getTouchStartWorldPoint() const { return touchStartWorldPoint; }
    const eng::Vec2& getTouchStartNodePosition() const { return touchStartNodePosition; }
    eng::TouchListener* getOneByOneListener() const { return oneByOneListener; }
    eng::MultiTouchListener* getAllAtOnceListener() const { return allAtOnceListener; }
    eng::CustomListener* getTouchEndListener() const { return touchEndListener; }
    // The record of the touch for the node's current state.
    QDTouchEvent newTouchEvent(eng::Touch* touch);

    // ---- pressed look ----
    void setEffect(bool pressed);

    // The look a suffix call made now applies: the pressed or selected look (setEffect), the disabled look
    // (a sprite's setEnabled), or another caller. Kinds that remember their variants keep one per look, so
    // two "|" files do not share one record; a layer forwarding the calls passes the look on.
    enum class SuffixLook { Other, Selected, Disabled };
    static SuffixLook currentSuffixLook() { return s_suffixLook; }
    // Sets the look for the suffix calls made while it lives; the outer look comes back after it.
    class SuffixLookScope {
    public:
        explicit SuffixLookScope(SuffixLook look) : _outer(s_suffixLook) { s_suffixLook = look; }
        ~SuffixLookScope() { s_suffixLook = _outer; }
        SuffixLookScope(const SuffixLookScope&) = delete;
        SuffixLookScope& operator=(const SuffixLookScope&) = delete;

    private:
        SuffixLook _outer;
    };

    // ---- user data ----
    void setUserTag(float tag) { userTag = tag; }
    float getUserTag() const { return userTag; }
    void setUserString(const std::string& s) { userString = s; }
    std::string& getUserString() { return userString; }
    // Retained; the new object is retained before the old one is released.
    void setUserRef(eng::Ref* ref);
    eng::Ref* getUserRef() const { return userRef; }

    // ---- saved properties ----
    void saveCurrentPosition();
    void restoreSavedPosition(float duration = 0);
    // One sequence: enable(during), wait delay, move in duration, enable(after), fn.
    void restoreSavedPosition(float duration, bool enabledDuring, bool enabledAfter, bool recursive, float delay,
                              const std::function<void()>& fn);
    void saveCurrentScale();
    void restoreSavedScale(float duration = 0);
    void saveCurrentRotation();
    void restoreSavedRotation(float duration = 0);
    void saveCurrentZOrder();
    void restoreSavedZOrder();
    // Stored as an integer (fraction dropped).
    void saveCurrentGlobalZOrder();
    void restoreSavedGlobalZOrder();
    void saveCurrentVisible();
    void restoreSavedVisible();
    void saveCurrentOpacity();
    void restoreSavedOpacity(float duration = 0);
    void saveCurrentEnabled(bool recursive);
    void restoreSavedEnabled(bool recursive);
    void saveCurrentProperties();

    const eng::Vec2& getSavedPosition() const { return savedPosition; }
    void setSavedPosition(const eng::Vec2& p) { savedPosition = p; }
    float getSavedScale() const { return savedScaleX; }
    float getSavedScaleX() const { return savedScaleX; }
    float getSavedScaleY() const { return savedScaleY; }
    void setSavedScaleX(float s) { savedScaleX = s; }
    void setSavedScaleY(float s) { savedScaleY = s; }
    int getSavedZOrder() const { return savedZOrder; }
    void setSavedZOrder(int z) { savedZOrder = z; }
    int getSavedGlobalZOrder() const { return savedGlobalZOrder; }
    void setSavedGlobalZOrder(int z) { savedGlobalZOrder = z; }
    float getSavedRotation() const { return savedRotation; }
    void setSavedRotation(float r) { savedRotation = r; }
    bool getSavedVisible() const { return savedVisible; }
    void setSavedVisible(bool v) { savedVisible = v; }
    uint8_t getSavedOpacity() const { return savedOpacity; }
    void setSavedOpacity(uint8_t o) { savedOpacity = o; }
    bool getSavedEnabled() const { return savedEnabled; }
    // children: the direct framework children too (one level).
    void setSavedEnabled(bool value, bool children);

    // ---- geometry ----
    eng::Vec2 getPositionWorld();
    void setPositionWorld(const eng::Vec2& world);
    void setPositionFromNode(eng::Node* other);
    eng::Vec2 getPositionInNode(eng::Node* other);
    eng::Vec2 getPositionFromNode(eng::Node* other);
    eng::Vec2 getScaleInNode(eng::Node* other);
    eng::Vec2 getScaleFromNode(eng::Node* other);
    float getRotationInNode(eng::Node* other);
    float getRotationFromNode(eng::Node* other);
    eng::Vec2 getRotationInNodeXY(eng::Node* other);
    eng::Vec2 getRotationFromNodeXY(eng::Node* other);

    // ---- following ----
    // Per-frame follow of target (null stops). A framework target is held weakly, an engine one retained.
    void followNode(eng::Node* target, const eng::Vec2& offset = eng::Vec2(), bool followScale = false,
                    bool followRotation = false);
    eng::Node* getFollowingNode() const { return followingNode.get(); }

    // ---- clone support ----
    static void copyProperties(QDBase* source, QDBase* target, bool copyTouch);
    static void cloneSubNodes(eng::Node* from, eng::Node* to, bool copyTouch, bool cloneOtherChildren);
    // z -99999: this node's local z order. Null (nothing added) when the clone fails.
    QDBase* cloneToNode(eng::Node* parent, int z, bool copyTouch, bool cloneOtherChildren);

    // The running number of "EndTouchId" keys (tests).
    static int getEndTouchCounter() { return s_endTouchCounter; }

protected:
    // A pressed look applies to this node (click or move effect, or a selected suffix).
    bool pressedEffectApplies() const;
    // The end handling shared by the finger's end, a system cancel and endThisTouch.
    void handleTouchEnd(eng::Touch* touch);
    void followUpdate(float dt);
    // The gray program change for a plain engine child; gray off gives back the state the child had.
    void applyGrayToEngineNode(eng::Node* node, bool gray);
    // Drops what is kept for plain children (after a gray-off walk, and at destruction).
    void releaseGrayedChildren();
    void fadeNodeTo(eng::Node* node, float duration, int opacity, float delay, bool show, bool stopActions,
                    bool savedIsFull);
    void fadeNodeOut(eng::Node* node, float duration, float delay, bool hide, bool stopActions);

    int64_t lastClickTime = 0;
    double pinchDistance = 0;
    double pinchAngle = 0;
    bool hasPinchDistance = false;
    bool hasPinchAngle = false;
    bool clickAble = false;
    bool moveAble = false;
    bool zoomAble = false;
    bool rotateAble = false;
    bool gesturePivotAtFingers = false;
    bool touchSwallowsTouches = true;
    int32_t touchPriority = 0;
    bool touchWasCancelled = false;
    eng::Vec2 touchStartNodePosition;
    eng::Vec2 touchStartPoint;
    eng::Vec2 touchStartWorldPoint;
    eng::Vec2 lastPoint;
    eng::Vec2 lastWorldPoint;
    eng::Vec2 turnWorldPoint;
    eng::Vec2 maxWorldOffset;
    bool relativeMove = true;
    int64_t touchStartTime = 0;
    bool movingRight = false, movingUp = false;
    bool firstMove = false;
    int32_t touchId = -1;
    int32_t firstTouchId = -1;
    int32_t secondTouchId = -1;
    bool touching = false;
    bool gestureActive = false;
    bool secondFingerUsed = false;
    bool clickPending = false;
    bool selected = false;
    bool hasCustomTouchRect = false, customTouchRectInNode = false;
    eng::Rect customTouchRect;
    bool enabled = true;
    int64_t touchLockUntil = 0;  // clock milliseconds
    bool invisibleTouchAble = false;
    bool grayEnabled = false;
    const char* selectedSpriteSuffix = nullptr;
    std::string selectedFileName;
    bool selectedLoadAsync = false;
    std::string normalFileName;
    const char* disabledSpriteSuffix = nullptr;
    std::string disabledFileName;
    float userTag = -1.0f;
    std::string userString;
    eng::Ref* userRef = nullptr;
    eng::Vec2 savedPosition;
    float savedScaleX = 1.0f, savedScaleY = 1.0f;
    int32_t savedZOrder = 0;
    int32_t savedGlobalZOrder = 0;
    float savedRotation = 0;
    bool savedEnabled = true, savedVisible = true;
    uint8_t savedOpacity = 255;
    QDWeakNode followingNode;
    eng::Vec2 followOffset;
    bool followScale = false, followRotation = false;
    bool following = false;
    eng::TouchListener* oneByOneListener = nullptr;
    eng::MultiTouchListener* allAtOnceListener = nullptr;
    eng::CustomListener* touchEndListener = nullptr;
    bool autoRegisterTouchEventListener = true;
    QDTouchBoolCallback onTouchAble;
    QDTouchCallback onClick;
    QDTouchCallback onDoubleClick;
    QDTouchCallback onMoveEnded;
    QDTouchCallback onMoving;
    QDTouchBoolCallback onWillMoveTo;
    QDSelectedCallback onSelected;
    QDTouchCallback onTouchEnded;
    QDTouchCallback onTouchCancelled;
    int64_t doubleClickSpeed = 250;
    bool clickEffect = true;
    bool horizontalMove = true, verticalMove = true;
    bool moveEffect = true;
    eng::Rect moveAbleRect;
    float zoomMinScale = 0.5f, zoomMaxScale = 2.0f;
    bool effectOpacityEnabled = true;
    uint8_t effectOpacity = 200;
    bool effectColorEnabled = true;
    eng::Color3B effectColor;
    bool touchOneNodeOnce = true;
    int32_t animationActionTag = 0;

    // The node's own program state while gray (retained; may be null when the node had none).
    eng::ProgramState* savedProgramState = nullptr;
    bool programStateSaved = false;
    // Plain engine children that gray mode changed: the gray state given (retained, so a child that still
    // has it is the same child) and the child's own state before (retained). The node pointer is compared
    // only against the current children, never followed.
    struct GrayedChild {
        eng::Node* node;
        eng::ProgramState* gray;
        eng::ProgramState* own;
    };
    std::vector<GrayedChild> grayedChildren;

private:
    friend class QDWeakNode;
    mutable eng::Node* cachedNode = nullptr;
    // "EndTouchId" jobs still scheduled for this node, with their touch copies (owned; null when none was given).
    struct PendingEnd {
        std::string key;
        eng::Touch* touch;
    };
    std::vector<PendingEnd> pendingEnds;
    // Weak holders pointing at this node, cleared when it goes.
    std::vector<QDWeakNode*> weakHolders;
    static int s_endTouchCounter;
    static GrayProgramProvider s_grayProvider;
    static SuffixLook s_suffixLook;
};
