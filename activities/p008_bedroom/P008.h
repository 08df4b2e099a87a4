// P008: the bedroom, the last activity of the day: the hand brings mattress, pillow and quilt, the child
// makes the bed, the baby is laid down and wants five things in turn until her sleep bar is full and the
// light goes off.
#pragma once

#include <string>
#include <vector>

#include "activities/base/PBase.h"

namespace eng {
class ProgressBar;
class Particles;
}  // namespace eng
class QDTouchEvent;
class WindbellLayer;

class P008 : public PBase {
public:
    // Needs, in the order they are asked.
    enum Need { NeedQuilt = 0, NeedBell, NeedMilk, NeedStory, NeedLullaby, NeedCount };
    // Node tags: the bed sparkle (in "bed_layer"), the lullaby particle (in the layout), the light finger
    // (on the scene). Action tags: the sleep lines' loop (scene), the pendulum's swing, the cry loop (baby).
    static constexpr int TAG_SPARKLE = 100;
    static constexpr int TAG_LULLABY = 101;
    static constexpr int TAG_LIGHT_FINGER = 500;
    static constexpr int TAG_SLEEP_LINES = 500;
    static constexpr int TAG_SWING = 200;
    static constexpr int TAG_CRY_LOOP = 501;
    static constexpr int TAG_PULSE = 502;
    // The reminder clock's key, its period, and the points each need adds.
    static constexpr const char* kShowTipKey = "P008.showTip";
    static constexpr float TIP_INTERVAL = 10;
    static constexpr int NEED_POINTS = 20;
    static constexpr int FULL_SLEEP = 100;
    // The hand waits this far below its place; a folded quilt lies this far below its own.
    static constexpr float HAND_AWAY = -680;
    static constexpr float QUILT_FOLD = 100;
    // Points: the bottle's reach to the mouth, the moving toy's reach to the bed head and to the table.
    static constexpr float MOUTH_REACH = 50;
    static constexpr float BED_HEAD_REACH = 180;
    static constexpr float TABLE_REACH = 250;
    // Below this the baby still answers with her happy reaction; from it she is drowsy.
    static constexpr int DROWSY_FROM = 75;

    static const char* replaceObjKey[4];
    static const char* babyBookIdeaStr[3];
    static const char* babyQuiltIdeaStr[3];
    static const char* babyAllIdeaStr[5];

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    ~P008() override;
    void onEnterTransitionDidFinish() override;
    bool init() override;
    GameNumber getGameNumber() override { return P008Bedroom; }

    // ---- bed making ----
    void initReplaceObjSprites();
    void initBaby();
    void showDecorateRoomTip();
    void showBaby();
    void replaceDecoration(QDSprite* item);
    bool dressUpItemTouchAble(eng::Node* node, QDTouchEvent* event);
    bool dressUpItemTouchWillMoveTo(eng::Node* node, QDTouchEvent* event);
    void dressUpItemTouchEnded(eng::Node* node, QDTouchEvent* event);
    // The design shown after a tap: the drawn one, or the next (3 wraps to 1) when it is the current one.
    static int nextDesign(int current, int drawn);

    // ---- needs and sleep ----
    void spBindEvent();
    void quiltCover();
    void playLullaby();
    void playDrop();
    void closeLight();
    void initProgress();
    void showTip(float dt);
    void cancelTip();
    void monitorSleepProgress();
    void closeLightTip(bool show);
    // The baby's happy reaction to the bell and the moving toy.
    void babyHappyReaction();
    // The bedtime start once the baby lies in bed.
    void startBedtime();
    // The first unmet need; NeedCount when all are met.
    int lowestUnmetNeed() const;
    // The sleep lines' scale for a draw of randomInt(20) (0..19): 0.62 to 1.0.
    static float sleepLineScale(int draw);

    // ---- milk, story books and toys ----
    void initToyLayer();
    void feedMilk();
    void tellStory();
    void pendulumAction(QDSprite* toy, QDSprite* shadow);
    void toyAction(QDSprite* copy, QDSprite* toy, QDSprite* shadow);

    // ---- accessors (tests) ----
    QDSkeletonAnimation* getBaby() const { return baby; }
    QDSprite* getHand() const { return hand; }
    QDSprite* getBedPart(int i) const { return bedParts[i]; }
    eng::Node* getDarkness() const { return darkness; }
    QDSprite* getBroughtPiece() const { return broughtPiece; }
    int getBringStep() const { return bringStep; }
    int getPartIndex() const { return partIndex; }
    int getBroughtVariant() const { return broughtVariant; }
    bool isDragAllowed() const { return dragAllowed; }
    int getQuiltVariantIndex() const { return quiltVariantIndex; }
    bool isBabyInBed() const { return babyInBed; }
    bool isNeedMet(int need) const { return needMet[need]; }
    void setNeedMet(int need, bool met) { needMet[need] = met; }
    int getCurrentNeed() const { return currentNeed; }
    void setCurrentNeed(int need) { currentNeed = need; }
    int getWishedBook() const { return wishedBook; }
    void setWishedBook(int book) { wishedBook = book; }
    int getSleepProgress() const { return sleepProgress; }
    void setSleepProgress(int p) { sleepProgress = p; }
    bool areTipsEnabled() const { return tipsEnabled; }
    bool getVoiceToggle() const { return voiceToggle; }
    void setVoiceToggle(bool on) { voiceToggle = on; }
    const std::string& getIdleAnimation() const { return idleAnimation; }
    eng::ProgressBar* getSleepBar() const { return sleepBar; }
    bool isStoryBusy() const { return storyBusy; }
    bool getToySide() const { return toySide; }
    QDSkeletonAnimation* getBell() const { return bell; }
    WindbellLayer* getWindbell() const { return windbell; }
    const std::vector<QDSprite*>& getItems() const { return items; }
    QDLayer* getSkipLayer() const { return skipLayer; }
    // The story's length of book i (1..3).
    static float storyDuration(int book);

protected:
    friend eng::Node* createPBaseSceneNode<P008>(void*);
    P008() = default;

    // Layout nodes by name; null, with one log line, when the layout lacks one.
    eng::Node* node(const char* name) const;
    QDSprite* sprite(const char* name) const;
    QDSkeletonAnimation* skeleton(const char* name) const;
    float durationOf(QDSkeletonAnimation* s, const char* animation) const;
    // A room object that flies in when the baby is laid (its fly-in delay is tag / 5 s), with its shadow.
    QDSprite* addFlyingItem(const char* name, int tag, bool withShadow);
    // The quilt moved up over the baby or folded down; false when it is there already.
    bool moveQuilt(QDSprite* quilt, const eng::Vec2& to);
    // A point of from's parent space in to's parent space (through world space).
    static eng::Vec2 pointIn(eng::Node* to, eng::Node* from, const eng::Vec2& point);
    // A point of node's parent space in the tips' host (the scene).
    eng::Vec2 tipPoint(eng::Node* node, const eng::Vec2& point) const;
    void scheduleTips(float first);
    void spokenReminder(const char* key);
    void lightClicked();
    void startSleepLines();
    void startCryLoop();
    void quiltTouchEnded(QDSprite* quilt, QDTouchEvent* event);
    void bellClicked();
    void recorderClicked();
    void bedPartClicked(int i);
    void placeByDrag(QDSprite* piece, QDSprite* copy);
    // Milk: the copy reached the mouth.
    void feedAtMouth(QDSprite* bottle, QDSprite* copy, QDTouchEvent* event);
    void moveToyDrag(QDSprite* toy, QDSprite* shadow, QDTouchEvent* event);
    void storyTouchEnded(QDSprite* book, int i);
    void storyReturn(QDSprite* flyer, QDSprite* book);
    void skipStory(QDSprite* flyer, QDSprite* book, int i);
    void sparkle(QDSprite* part);

    // Bed making.
    QDSkeletonAnimation* baby = nullptr;
    QDSprite* hand = nullptr;
    QDSprite* bedParts[3] = {};
    eng::Node* darkness = nullptr;
    QDSprite* broughtPiece = nullptr;
    int bringStep = -1;
    int partIndex = -1;
    int broughtVariant = 1;
    bool dragAllowed = true;
    int quiltVariantIndex = -1;
    bool babyInBed = false;
    // Needs and sleep.
    bool needMet[NeedCount] = {};
    int currentNeed = -1;
    int wishedBook = -1;
    bool voiceToggle = true;
    bool tipsEnabled = true;
    int sleepProgress = 0;
    eng::ProgressBar* sleepBar = nullptr;
    std::string idleAnimation = "aniIdlebaby";
    int quiltSwipe = -1;
    std::vector<QDSprite*> items;
    std::vector<QDSprite*> shadows;
    QDSkeletonAnimation* bell = nullptr;
    WindbellLayer* windbell = nullptr;
    // Milk, story books and toys.
    bool storyBusy = false;
    bool toySide = false;
    bool toyMoved = false;
    QDLayer* skipLayer = nullptr;
};
