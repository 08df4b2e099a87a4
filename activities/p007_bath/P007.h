// P007: the bath activity: two taps fill the tub, the thermometer finds the right heat, the mother's hand
// brings the baby; gel, soap and the shower wash her; then the washcloth, the perfume and the bedgown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "activities/base/PBase.h"

namespace eng {
class Particles;
class ProgressBar;
}  // namespace eng

// The water in the tub, in parts of a full tub, and its temperature.
struct BathWater {
    static constexpr float COLD = 25;
    static constexpr float HOT = 50;
    static constexpr float LOW = 37;
    static constexpr float HIGH = 42;

    float fillTime = 0;
    float coldAmount = 0;
    float hotAmount = 0;
    float temperature = 0;

    // dt seconds of the tap (1 cold, 2 hot). Without a fill time nothing runs.
    void run(int tap, float dt);
    float sum() const { return coldAmount + hotAmount; }
    bool isFull() const { return sum() >= 1; }
    bool isInRange() const { return temperature >= LOW && temperature <= HIGH; }
    // The bars' percentage.
    float percentage() const { return temperature * 100 / 60; }
};

class P007 : public PBase {
public:
    // Action tags: the hint sequence on the scene, the thermometer's wave, the shower head's pulse, a toy's
    // float.
    static constexpr int TAG_TIP = 8388;
    static constexpr int TAG_WAVE = 101;
    static constexpr int TAG_PULSE = 102;
    static constexpr int TAG_FLOAT = 103;
    static constexpr float UPDATE_INTERVAL = 0.05f;
    // Points: the baby's drag to the right that lays her in; the soap's and the shower's reach round a
    // stain; the bedgown's reach round the dressing target.
    static constexpr float LAY_IN_DRAG = 60;
    static constexpr float STAIN_REACH = 40;
    static constexpr float BEDGOWN_REACH = 200;
    static constexpr int MAX_FOAMS = 200;
    static constexpr const char* kUpdateKey = "P007.updateThermometer";
    static constexpr const char* kBubblesKey = "P007.createBubbles";
    static constexpr const char* kRinseKey = "P007.rinseBubbles";
    static constexpr const char* kMotherKey = "P007.motherTalkWithSelf";

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();
    // Twice the water skeleton's "aniBath1"; 0 (one log line) without it.
    static float fillTimeOf(QDSkeletonAnimation* water);

    ~P007() override;
    GameNumber getGameNumber() override { return P007Bath; }
    bool init() override;
    void onEnterTransitionDidFinish() override;

    // ---- set-up, water and temperature ----
    void initScene();
    void initBaby();
    void initBathSupplies();
    void initStopcock();
    void initThermometer();
    void setHandIsVisible(bool show, bool animated);
    void updateThermometer(float dt);
    void makeThermeterWave();
    void showTip(float delay);
    void cancelTip();
    void onTalkDone();
    // A tap opened (1 cold, 2 hot) or closed.
    void openTap(int tap);
    void closeTap(int tap);
    // The water skeleton's end: the still water in the tub.
    void tubFull();
    void layBabyIn(QDTouchEvent* event);

    // ---- washing, drying and dressing ----
    void initSoap();
    void initShowergel();
    void initShower();
    void initToy();
    bool isSoapEnable(const eng::Vec2& worldPoint);
    void createBubbles(float dt);
    void setIsRinse(bool on);
    void rinseBubbles(float dt);
    void initScent();
    void initWashcloth();
    void initBedgown();
    void checkIsAllFinish();
    void motherTalkWithSelf(float dt);
    // A foam at the world point, when the rules allow one; true when added.
    bool rubSoap(const eng::Vec2& world);
    // The foam itself: placed, the stains within reach covered, kept highest first.
    bool addFoam(const eng::Vec2& world);

    // ---- accessors (tests) ----
    const BathWater& getWater() const { return water; }
    BathWater& editWater() { return water; }
    int getRunningTap() const { return runningTap; }
    int getTipState() const { return tipState; }
    int getSprayCount() const { return sprayCount; }
    bool isFinished() const { return finished; }
    bool isShowering() const { return showering; }
    bool isTalkDone() const { return talkDone; }
    bool isTubFull() const { return tubFullShown; }
    QDSkeletonAnimation* getBaby() const { return baby; }
    QDSprite* getThermometer() const { return thermometer; }
    QDSprite* getSoap() const { return soap; }
    eng::Node* getBathLayer() const { return bathLayer; }
    eng::Node* getDressLayer() const { return dressLayer; }
    eng::Node* getFoamLayer() const { return foamLayer; }
    eng::ProgressBar* getSmallProgress() const { return smallProgress; }
    eng::ProgressBar* getMagnifyProgress() const { return magnifyProgress; }
    const std::vector<QDSprite*>& getStains() const { return stains; }
    const std::vector<eng::Node*>& getFoams() const { return foams; }
    const std::vector<QDSprite*>& getBeads() const { return beads; }
    bool isBabyOnHand() const;
    bool isThermometerPlaced() const;

protected:
    friend eng::Node* createPBaseSceneNode<P007>(void*);
    P007() = default;

    QDSprite* sprite(const char* name) const;
    QDSkeletonAnimation* skeleton(const char* name) const;
    eng::Particles* particle(const char* name) const;
    // The hint chosen by the state of the bath.
    void runTip();
    void showShowerTip();
    void babyComplains(const char* voice);
    void washingDone();
    void wireDressing();
    void dropToy(QDSprite* toy, QDSprite* copy);
    // A tool: movable, picked up as a drag copy (onPick sees the copy), with its move and release.
    void initTool(QDSprite* tool, float scale, const std::function<void(QDSprite*)>& onPick,
                  const QDTouchBoolCallback& onMove, const QDTouchCallback& onEnd);
    // The copy back to the tool, with the drop sound and a hint 1.5 s later.
    void returnTool(QDSprite* tool);

    QDSkeletonAnimation* baby = nullptr;
    int runningTap = 0;
    int tipState = 0;
    QDSprite* coldTap = nullptr;
    QDSprite* hotTap = nullptr;
    BathWater water;
    QDSprite* thermometer = nullptr;
    eng::Node* bathLayer = nullptr;
    int sprayCount = 0;
    eng::ProgressBar* smallProgress = nullptr;
    eng::ProgressBar* magnifyProgress = nullptr;
    QDSprite* soap = nullptr;
    eng::Node* foamLayer = nullptr;
    std::vector<QDSprite*> stains;
    std::vector<eng::Node*> foams;
    eng::Node* dressLayer = nullptr;
    std::vector<QDSprite*> beads;
    bool finished = false;
    bool showering = false;
    bool talkDone = false;
    bool tubFullShown = false;
};
