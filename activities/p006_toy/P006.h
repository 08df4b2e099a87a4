// P006: the toy room: five presents from a gift box, toys that react to the finger (a doll on Box2D), a paper
// toy box, soap bubbles, a happiness bar, the doodle board on the blackboard and the wind-bell workshop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "activities/base/PBase.h"

class b2Body;
class b2MouseJoint;
class b2World;
class QDCanvas;
class WindbellLayer;
class YKModalDialog;
namespace eng {
class ProgressBar;
class RenderTexture;
class Touch;
}  // namespace eng

// The kinds of toy, index of toyeKindNames.
enum _eToyKind { ToyBalloon = 0, ToyDoll, ToyPapaw, ToyPig, ToyBox, ToyCrystal, ToyBell, ToyKindCount };
enum _ePosKind { PosInRoom = 0, PosInBox = 1 };

struct _ToyInfo {
    eng::Node* node = nullptr;
    _eToyKind kind = ToyBalloon;
    int variant = 1;
    _ePosKind posKind = PosInRoom;
    eng::Vec2 position;
};

struct ToyKindName {
    const char* name;
    int variants;
};
extern const ToyKindName toyeKindNames[ToyKindCount];

class P006 : public PBase {
public:
    static constexpr float PTM_RATIO = 32;
    static constexpr int MAX_GIFTS = 5;
    static constexpr int MAX_HAPPINESS = 6;
    // World steps a frame may take at most; a longer frame drops the rest.
    static constexpr int MAX_STEPS_PER_FRAME = 4;
    // The clock rounds each frame to whole nanoseconds: a step is due this close to its time.
    static constexpr int64_t STEP_SLACK_NS = 1000;
    // Action tags: the gift box's arrival, the baby's pending reaction, the bar's progress.
    static constexpr int TAG_REACTION = 600;
    static constexpr int TAG_BUBBLE_SPIN = 601;
    static constexpr const char* kBubbleKey = "P006.createNewBubble";
    static constexpr const char* kTableItemsKey = "P006.animateTableItems";
    static constexpr const char* kBlackboardKey = "P006.animateBlackBoard";

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    ~P006() override;
    GameNumber getGameNumber() override { return P006Toy; }
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void update(float dt) override;
    void onSnapshotBefore() override;
    void onSnapshotClosed() override;
    std::vector<std::string> getLevel2ListItemsFile(QDSprite* level1Item) override;
    bool isDealAsClickWhenList2ItemDragout(QDSprite* item, float* x, float* y) override;
    void list2ItemTouchEnded(eng::Node* node, QDTouchEvent* event) override;

    // ---- set-up, physics, gifts, happiness ----
    void initScene();
    void initBox2d();
    void initProgressTimer();
    void initBoll();
    void onTalkDone();
    void randomGiveGift(float delay);
    _ToyInfo getGift();
    // The toy of a kind and variant at the gift box, scale 0, disabled (the present's making).
    _ToyInfo makeToy(_eToyKind kind, int variant);
    void openGift();
    void releaseToy(const _ToyInfo& info);
    void addSpriteToBox2d(eng::Node* node, const char* shapeName);
    void removeBox2dInSprite(eng::Node* node);
    float getToyGroundY(eng::Node* node, _eToyKind kind);
    void ballonTouchEnded(eng::Node* balloon);
    void makeBabyHappyOrCry(bool happy, float delay);
    void animateTableItems(float dt);
    // The world's fixed steps for the time since the last frame; the number taken.
    int stepWorld();
    // Every body that carries a move-able node puts it at its place.
    void syncBodies();

    // ---- toy touches, the toy box, bubbles ----
    void registerToyTouch(QDBase* toy);
    bool toyTouchAble(eng::Node* node, QDTouchEvent* event);
    bool toyWillMoveTo(eng::Node* node, QDTouchEvent* event);
    void toyTouchEnded(eng::Node* node, QDTouchEvent* event);
    bool tryPutToyInBox(eng::Node* toy);
    void createNewBubble(float dt);
    void setToyPosKind(eng::Node* toy, _ePosKind kind);
    int getToyInfoWithToy(eng::Node* toy) const;
    // The seconds "aniCrystal" loops for one touch: n plays of its length; 0 for a length of 0.
    static int crystalPlays(float length);
    static int getBubbleCounter();

    // ---- the doodle board ----
    void initDoodleLayer();
    void initBlackboard();
    void setDoodlePartLayer(int which, bool animated);
    void choosePicture(int n);
    void doodleBegin(QDTouchEvent* event);
    void doodleMoving(QDTouchEvent* event);
    void doodleEnd(QDTouchEvent* event);
    void closeDoodle();
    void saveDoodle();
    void deleteDoodle();
    void deleteDoodleContents();
    void animateBlackBoard(float dt);
    // The stroke's pass: the canvas through the fill mask into the doodle texture.
    void renderMaskedDoodle();
    void scheduleBlackboard();

    // ---- the wind-bell workshop ----
    void initWindbell();
    void openWorkshop();
    void workshopOk();
    // The part a level-2 item changes on both bells (tap or drop).
    void changeBellPart(int index, int tag, int part);

    // ---- accessors (tests) ----
    b2World* getWorld() const { return world; }
    b2Body* getGroundBody() const { return groundBody; }
    b2MouseJoint* getMouseJoint() const { return mouseJoint; }
    eng::Node* getBubbleToy() const { return bubbleToy; }
    eng::Touch* getJointTouch() const { return jointTouch; }
    eng::Touch* getBubbleTouch() const { return bubbleTouch; }
    const std::vector<_ToyInfo>& getToys() const { return toys; }
    int getGiftCount() const { return giftCount; }
    bool isKindGiven(int kind) const { return givenKinds[kind]; }
    int getHappiness() const { return happiness; }
    eng::ProgressBar* getHappinessBar() const { return happinessBar; }
    QDSprite* getToyBox() const { return toyBox; }
    float getFloorY() const { return floorY; }
    YKModalDialog* getDoodleDialog() const { return doodleDialog; }
    YKModalDialog* getWorkshopDialog() const { return workshopDialog; }
    QDCanvas* getCanvas() const { return canvas; }
    eng::RenderTexture* getDoodleTexture() const { return doodleTexture; }
    eng::RenderTexture* getBlackboardTexture() const { return blackboardTexture; }
    QDSprite* getCurrentPen() const { return currentPen; }
    int getPictureIndex() const { return pictureIndex; }
    bool isBlackboardSaved() const { return blackboardSaved; }
    bool isMasking() const { return maskingFill != nullptr; }
    WindbellLayer* getRoomWindbell() const { return roomWindbell; }
    WindbellLayer* getWorkshopWindbell() const { return workshopWindbell; }
    bool isWindbellChanged() const { return windbellChanged; }
    eng::Node* findToy(_eToyKind kind) const;

protected:
    friend eng::Node* createPBaseSceneNode<P006>(void*);
    P006() = default;

    void applyReaction(bool happy);
    void takeOutOfBox(eng::Node* toy, QDBase* copy);
    void grab(eng::Node* toy, eng::Touch* touch);
    void endBubbles();
    void destroyMouseJoint();
    void playWindbellParticle();

    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    b2MouseJoint* mouseJoint = nullptr;
    // The touches that hold the doll's joint and the bubble toy; their ends alone let go.
    eng::Touch* jointTouch = nullptr;
    eng::Touch* bubbleTouch = nullptr;
    eng::Vec2 touchStart;
    int64_t stepClock = -1;
    int64_t stepBacklog = 0;
    float floorY = 0;
    QDSkeletonAnimation* babySkeleton = nullptr;
    QDLayer* babyLayer = nullptr;
    QDSprite* toyBox = nullptr;
    bool givenKinds[ToyKindCount] = {};
    int giftCount = 0;
    std::vector<_ToyInfo> toys;
    eng::Node* bubbleToy = nullptr;
    int happiness = 0;
    eng::ProgressBar* happinessBar = nullptr;

    // The doodle board.
    YKModalDialog* doodleDialog = nullptr;
    QDLayer* pictureChooser = nullptr;
    QDLayer* drawingPanel = nullptr;
    int pictureIndex = -1;
    QDSprite* currentPen = nullptr;
    eng::RenderTexture* doodleTexture = nullptr;
    eng::RenderTexture* blackboardTexture = nullptr;
    QDCanvas* canvas = nullptr;
    QDSprite* maskingFill = nullptr;
    bool blackboardSaved = false;
    // A save closes the board itself: its close callback plays no close sound then.
    bool savingDoodle = false;

    // The workshop.
    WindbellLayer* roomWindbell = nullptr;
    WindbellLayer* workshopWindbell = nullptr;
    YKModalDialog* workshopDialog = nullptr;
    bool windbellChanged = false;
};
