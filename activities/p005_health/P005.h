// P005: the health check-up: the mother's hands bring the baby in, a check list of nine entries pops up, and
// eight tools (thermometer, tape, scale, stethoscope, cuff, handkerchief, cotton, syringe) tick its entries;
// hints and the mother's line while the child does nothing.
#pragma once

#include <vector>

#include "activities/base/PBase.h"

class QDSkeletonAnimation;
class QDSprite;
class YKModalDialog;

class P005 : public PBase {
public:
    static constexpr int ENTRY_COUNT = 9;
    // The baby's idle loop and the call that starts it again after a happy animation.
    static constexpr int TAG_BABY_LOOP = 2355;
    // The curtain's user tags: open (after "aniOpen") and down (after "aniDown").
    static constexpr int CURTAIN_OPEN = 102;
    static constexpr int CURTAIN_DOWN = 101;
    static constexpr float HINT_INTERVAL = 10;
    static constexpr float MOTHER_INTERVAL = 15;
    static constexpr const char* kShowTipKey = "P005.showTip";
    static constexpr const char* kMotherSayKey = "P005.motherSayTip";
    // The syringe's design points: over the vial, in the vial, and the stethoscope's highest y.
    static constexpr float VIAL_X = 473.0f;
    static constexpr float VIAL_ABOVE_Y = 268.4f;
    static constexpr float VIAL_IN_Y = 286.4f;
    static constexpr float STETHOSCOPE_TOP = 460;

    // The seven tools of the table; the syringe has its own steps.
    enum Tool { Thermometer = 0, Tape, Scale, Stethoscope, Cuff, Handkerchief, Cotton, ToolCount };
    // How a dragged tool's copy is made: the scene base's drag copy, a clone with its own picture, or a new
    // sprite of its own.
    enum CopyKind { DragCopy, CloneCopy, OwnSprite };
    // Where a tool's highest point comes from: none, a design y of the layout, a layout node's y + 30.
    enum TopLimit { NoTop, DesignTop, NodeTop };
    struct ToolSpec {
        Tool tool;
        const char* node;
        CopyKind copy;
        float scale;          // drag copy
        eng::Vec2 offset;     // drag copy
        const char* picture;  // the copy's picture, or null
        bool refusesSecondCopy;
        TopLimit top;
        const char* target;  // layout node, or the baby's bone for a rub
        float radius;
        int firstEntry, lastEntry;
        float listDelay;
        const char* panel;  // result panel, or null
        const char* animation;
        int beats;
        const char* throttle;  // rubs: the key and its milliseconds
        int throttleMs;
    };
    static const ToolSpec kTools[ToolCount];
    static const ToolSpec& spec(Tool t) { return kTools[t]; }
    // The input lock of a panel: 1 s in, its beats, 0.5 s, 1 s out and 1 s more.
    static float panelLock(int beats, float duration) { return beats * duration + 0.5f + 3.0f; }

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    GameNumber getGameNumber() override { return P005Health; }
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // ---- set-up ----
    void initScene();
    void initBaby();
    void initCheckList();
    void initHealthTools();
    using QDBase::addTouchEventListener;
    void addTouchEventListener();

    // ---- the baby, the curtain, the list ----
    void handEnterWithBaby(float delay);
    void babyAnimation();
    void successTobabyAni();
    void setCurtainIsOpen(bool down);
    void showCheckList(int entry, float delay);
    bool checkIsAllFinish();
    // Ticks the entry (tag 1).
    void tick(int entry);
    bool isTicked(int entry) const;

    // ---- hints, the mother's line, the lock ----
    void showTip(float dt);
    void cancelTip();
    void motherSayTip(float dt);
    void stopMotherSayTip();
    void disableGameEnable(float delay, float duration);
    void setJustInjectionEnable(bool onlyInjection);

    // ---- the tools ----
    void initTape();
    void initSteelYard();
    void initStethoscope();
    void initBlood();
    void initHandkerchief();
    void initThermometer();
    void initCotton();
    void cancelTape();
    void showHeadSizeTip();
    void showHeightTip();
    void showHealthSkeletonAnimation(const char* panel, const char* animation);
    void initInjection();

    // ---- accessors (tests) ----
    QDSkeletonAnimation* getBaby() const { return baby; }
    QDSkeletonAnimation* getCurtain() const { return curtain; }
    YKModalDialog* getCheckListDialog() const { return checkListDialog; }
    QDSprite* getCheckListButton() const { return checkListButton; }
    QDLayer* getMaskLayer() const { return maskLayer; }
    QDLayer* getTouchWatcher() const { return touchWatcher; }
    QDSprite* getSnot() const { return snot; }
    QDSprite* getTool(Tool t) const { return tools[t]; }
    QDLayer* getInjectionTouchLayer() const { return injectionTouchLayer; }
    eng::Node* getInjectionShowLayer() const { return injectionShowLayer; }
    eng::Node* getHandLayer() const { return handLayer; }
    eng::Node* getTick(int entry) const {
        return entry >= 0 && entry < int(checkTicks.size()) ? checkTicks[entry] : nullptr;
    }
    const std::vector<QDSprite*>& getPustules() const { return pustules; }
    int getInjectionState() const { return injectionState; }
    bool isFirstCheckList() const { return firstCheckList; }
    // The y no copy of the tool goes above (scene space); a large number for none.
    float getTopLimit(Tool t) const { return topLimit[t]; }
    // A design point of the layout in the scene's space.
    eng::Vec2 layoutToScene(const eng::Vec2& design) const;

protected:
    friend eng::Node* createPBaseSceneNode<P005>(void*);
    P005() = default;
    ~P005() override;

    void popCheckList();
    void restartClocks();
    // The tools that go to a target and show a panel: thermometer, stethoscope, cuff.
    void initPanelTool(Tool t);
    bool panelToolTouched(Tool t, QDTouchEvent* e);
    void panelToolMoved(Tool t, QDTouchEvent* e);
    void panelToolArrived(Tool t);
    void panelLeft(const char* animation);
    // The tool's layout sprite, made movable; null when the layout lacks it.
    QDSprite* initTool(Tool t);
    void initRubTool(Tool t);
    // A copy of the tool's kind under the finger; null when refused.
    QDSprite* makeCopy(Tool t, QDTouchEvent* e);
    // The arrow of a tool's drag, and where it points.
    eng::Vec2 arrowPoint(Tool t) const;
    void toolReleased(Tool t);
    void slideTape(bool horizontal, QDTouchEvent* e);
    void tapeSlideReleased(bool horizontal);
    void rubNose(QDSprite* copy, QDTouchEvent* e);
    void rubSpots(QDSprite* copy);
    void injectionTouched(QDTouchEvent* e);
    void injectionMoved(QDTouchEvent* e);
    void injectionReleased();
    eng::Vec2 vialPoint() const;
    // The saved place of the table syringe in the show layer's parent.
    eng::Vec2 tableSyringePlace() const;

    eng::Node* handLayer = nullptr;
    std::vector<eng::Node*> checkTicks;
    std::vector<QDSprite*> pustules;
    QDSprite* checkListButton = nullptr;
    QDSprite* tools[ToolCount] = {};
    QDSprite* snot = nullptr;
    QDLayer* injectionTouchLayer = nullptr;
    eng::Node* injectionShowLayer = nullptr;
    QDSprite* pushArrow = nullptr;
    QDSkeletonAnimation* baby = nullptr;
    QDSkeletonAnimation* curtain = nullptr;
    YKModalDialog* checkListDialog = nullptr;
    // Runs the list's pop-up and its own close, apart from the dialog's actions.
    eng::Node* checkListCarrier = nullptr;
    eng::Node* checkBg = nullptr;
    int injectionState = 0;
    QDLayer* maskLayer = nullptr;
    QDLayer* touchWatcher = nullptr;
    bool firstCheckList = true;
    float topLimit[ToolCount] = {};
};
