// P001: the wash activity: the baby on the changing table, six tasks with the tools around her, a dialog
// with three panels (diaper, teeth, milk), hints and the mother's idle line while the child does nothing.
#pragma once

#include <string>

#include "activities/base/PBase.h"

class YKModalDialog;

class P001 : public PBase {
public:
    // Task indexes of taskDone.
    enum Task { TaskTeeth = 0, TaskDiaper, TaskPuff, TaskHair, TaskMilk, TaskTowel, TaskCount };
    // Action tags: on the baby, her loops; on the scene, the pending diaper hint, the soiling of a clean
    // diaper and the happy routine allowed again.
    static constexpr int TAG_CRY_LOOP = 500;
    static constexpr int TAG_MOOD_LOOP = 501;
    static constexpr int TAG_DIAPER_HINT = 1001;
    static constexpr int TAG_SOIL = 1002;
    static constexpr int TAG_AUTO_AGAIN = 1003;
    // Seconds: a clean diaper soils again; the hint clock; the idle-voice clock; the hint after a release.
    static constexpr float SOIL_TIME = 50;
    static constexpr float HINT_INTERVAL = 7;
    static constexpr float HINT_AFTER_TOUCH = 5;
    static constexpr float IDLE_VOICE_INTERVAL = 20;
    // The hint voices play at most once in this many milliseconds.
    static constexpr int64_t HINT_VOICE_GAP_MS = 20000;
    static constexpr const char* kIdleVoice = "P001:1011";
    // Keys of the hint and idle-voice clocks.
    static constexpr const char* kShowTipKey = "P001.showTip";
    static constexpr const char* kStandbyKey = "P001.playStandbySound";
    // Points: a drawer opens this far down; its handle strip (from its bottom) takes the clicks.
    static constexpr float DRAWER_TRAVEL = 90;
    static constexpr float DRAWER_HANDLE = 80;

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    GameNumber getGameNumber() override { return P001Wash; }
    bool init() override;
    void onEnterTransitionDidFinish() override;

    // ---- set-up ----
    void initScene();
    void initBaby();
    void initProductionLayer();
    void addTouchEventListener();
    // What the mother's talk starts when it ends.
    void onTalkDone();

    // ---- tasks and moods ----
    void checkIsFinishedAll();
    void setDiaperIsClean(bool clean);
    void animationAutoEnabled();
    void disableBabyAutoAnimation(float seconds);
    // A success of one kind: counted and praised on the 1st, 3rd, 5th ... unless the idle line plays.
    void praise(int& counter);
    // Sets the flag of a task the first time; true when it was open.
    bool setTaskDone(Task task);

    // ---- hints and the idle voice ----
    void showTip(float dt);
    void cancelTip();
    void playStandbySound(float dt);
    void stopStandbySound();
    void showToothTip();
    void showDiaperTip();
    void showPuffTip();
    void showHairTip();
    void showMilkTip();
    void showTowelTip();
    // The hint and idle-voice clocks, the first hint after firstHint seconds.
    void startHintClocks(float firstHint);

    // ---- the tools ----
    void initDiaper();
    void productionDiaper();
    void showDiaperLayerPopUp();
    void showDiaperArrowTip();
    void finishProductionDiaper(QDTouchEvent* event);
    // The tab a swipe on an area fastens (direction 1 right, 0 left); -1 for none.
    static int tabForSwipe(int area, int direction);
    void initToothbrush();
    void showBrushTeethLayer();
    void initComb();
    void initPuff();
    void initTowel();

    // ---- the milk ----
    void initBottle();
    void initProductionMilk();
    void showProductionMilk();

    // ---- the dialog ----
    void closeDialog();
    void initCabinet();
    void cabinetClicked(QDSprite* drawer, const eng::Vec2& target);
    void cancelDiaperArrowTip();

    // ---- accessors (tests) ----
    bool isTaskDone(int task) const { return taskDone[task]; }
    bool isDiaperClean() const { return diaperIsClean; }
    bool isBabyHappy() const { return babyHappy; }
    bool isBabyAutoAnimation() const { return babyAutoAnimation; }
    bool isBottleFull() const { return bottleHasMilk; }
    bool getCanCloseDialog() const { return canCloseDialog; }
    YKModalDialog* getProductionDialog() const { return productionDialog; }
    QDSkeletonAnimation* getBaby() const { return baby; }
    QDSprite* getMilkStain() const { return milkStain; }
    QDSprite* getBabyHair(int i) const { return babyHairs[i]; }
    int getDiaperPraiseCount() const { return diaperPraiseCount; }
    QDLayer* getTouchWatcher() const { return touchWatcher; }

protected:
    friend eng::Node* createPBaseSceneNode<P001>(void*);
    P001() = default;

    void cry();
    void startMoodLoop();
    // The tool's return after a drag: its star shown again 0.4 s later, with a click.
    void returnTool(QDSprite* tool);
    // The task's star on its tool after delay seconds (position (-1000, -1000): bottom-right corner).
    void starLater(Task task, float delay, const eng::Vec2& position);
    void enableLayout(bool on);
    void swipeTab(int area, QDTouchEvent* event);
    void diaperOn(QDSprite* newDiaper);
    void brushStroke(QDSprite* panelBrush, QDTouchEvent* event);
    void feed(QDSprite* bottle, QDSprite* copy, QDTouchEvent* event);
    void pour(QDSkeletonAnimation* cup, QDSkeletonAnimation* scoop, QDTouchEvent* event);
    void scoopRun(QDSkeletonAnimation* scoop, QDTouchEvent* event);
    // Where the arrow that leads to the scoop stands.
    eng::Vec2 scoopArrowPoint() const;
    // A node's place in the tips' host, through world space.
    eng::Vec2 tipPosition(eng::Node* node) const;

    QDSprite* diaper = nullptr;
    QDSprite* diaperCloseTabs[4] = {};
    QDSprite* diaperOpenTabs[4] = {};
    int diaperPraiseCount = 0;
    int puffPraiseCount = 0;
    int milkPraiseCount = 0;
    int towelPraiseCount = 0;
    YKModalDialog* productionDialog = nullptr;
    eng::Node* brushTeethLayer = nullptr;
    eng::Node* diaperLayer = nullptr;
    eng::Node* productionMilkLayer = nullptr;
    QDSprite* babyHairs[3] = {};
    QDSprite* milkStain = nullptr;
    eng::Node* tartar = nullptr;
    bool diaperIsClean = false;
    bool taskDone[TaskCount] = {};
    bool babyAutoAnimation = false;
    bool bottleHasMilk = false;
    bool keepFingerDragTip = false;
    bool canCloseDialog = true;
    QDSkeletonAnimation* baby = nullptr;
    eng::Node* babyShadow = nullptr;
    QDSkeletonAnimation* bottleSkeleton = nullptr;
    QDLayer* babyRect = nullptr;
    float puffAmount = 0;
    std::string happyAnimation = "aniBabyhappy01";
    int tabDragDirection = -1;
    bool babyHappy = true;
    // The whole-scene touch watcher.
    QDLayer* touchWatcher = nullptr;
    // The last milk and towel voices (QDUtils::millisecond).
    int64_t lastMilkVoice = 0;
    int64_t lastTowelVoice = 0;
    // The world position of the baby's bone "dress04", taken at set-up.
    eng::Vec2 diaperTarget;
    // The scoop's place in the panel (the scoop run takes it behind the jar's front) and the jar mark.
    eng::Node* scoopParent = nullptr;
    int scoopZ = 0;
    eng::Vec2 jarMark;
};
