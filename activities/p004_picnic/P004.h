// P004: the picnic: the bag packed in the prepare scene unpacked onto the mat, the stroller and the mother
// arriving, the baby moved between stroller, chair and swing, her needs and care, the mother's food.
#pragma once

#include <string>
#include <vector>

#include "activities/base/PBase.h"

class QDSkeletonAnimation;

class P004 : public PBase {
public:
    // The remaining pieces of fruit, biscuits and cake; kept for the whole process, so the biscuit and cake
    // counts of one visit carry over to the next.
    static int MotherFoodNum[3];
    static constexpr int kMotherFoodStart[3] = {3, 5, 5};

    // Child tag of the stink particle on the baby; action tag of the baby's place moves.
    static constexpr int TAG_STINK = 1024;
    static constexpr int TAG_PLACE_MOVE = 2525;
    static constexpr int TAG_SHADOW_BLINK = 2526;
    static constexpr int TAG_GOOD_HINT = 2527;
    static constexpr int TAG_MUM_MONOLOGUE = 2528;
    static constexpr int TAG_MOSQUITO = 2529;
    static constexpr int TAG_CRY_AFTER_HAPPY = 2530;
    // Seconds.
    static constexpr float NEEDS_INTERVAL = 20;
    static constexpr float MOSQUITO_INTERVAL = 35;
    static constexpr float SUCCESS_POLL = 2;
    static constexpr float LAYOUT_LOCK = 1;
    static constexpr float MUM_MONOLOGUE = 20;
    static constexpr float IDLE_AFTER_ARRIVAL = 10;
    // Design points of the layout: where the bag stops and where it shrinks away, the mother's stop, the
    // stroller's stop and its place aside once the baby sits in the chair.
    static constexpr float BAG_IN_X = 685, BAG_IN_Y = 560;
    static constexpr float BAG_OUT_X = 567.53f, BAG_OUT_Y = 326;
    static constexpr float MOTHER_X = 1060.03f;
    static constexpr float CAR_X = 405, CAR_Y = 191;
    static constexpr float CAR_ASIDE_X = 487.38f, CAR_ASIDE_Y = 379.79f;

    static constexpr const char* kCarKey = "P003_cardata";
    static constexpr const char* kGoodKey = "P003_gooddata";
    static constexpr const char* kGoodPosKey = "P003_goodPosdata";
    static const char* const kDefaultCarData;
    static const char* const kDefaultGoodData;
    static const char* const kDefaultGoodPosData;

    // The baby's places.
    enum Place { PlaceStroller = 0, PlaceChair = 1, PlaceSwing = 2 };
    // The care action in progress.
    enum Action { ActionNone = 0, ActionPacifier, ActionMilk, ActionRice, ActionDiaper };

    // One good of the bag: its name and picture from the "good" list, its x from the "goodPos" list, both
    // taken at the same place in their lists; refused when either entry there was refused.
    struct BagEntry {
        std::string name;
        std::string picture;
        int x = 0;
        bool refused = false;
    };

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    ~P004() override;
    void onEnterTransitionDidFinish() override;
    void update(float dt) override;
    bool init() override;
    GameNumber getGameNumber() override { return P004Picnic; }

    // ---- readers ----
    // The kind of a good by its name: the number after "good" up to the first "_"; 0 for any other name.
    static int goodKindOfName(const std::string& name);
    // The variant of a packed good's picture: the third "_" piece read as a number up to its first ".".
    static int variantOfPicture(const char* file);
    static int getPrePareGoodGategories(eng::Node* good);
    // The entries of a saved text in their places; a refused entry keeps its place, empty and marked.
    static std::vector<BagEntry> readPlacedEntries(const std::string& text, int* refused);
    // The bag's goods: one per "goodPos" entry, paired with the "good" entry at the same place.
    static std::vector<BagEntry> pairBagEntries(const std::vector<BagEntry>& goods,
                                                const std::vector<BagEntry>& positions);
    static void replaceSpritePic(QDSprite* sprite, const char* file);
    static void changeSlotTexture(QDSkeletonAnimation* skeleton, const char* slot, const char* file);

    // ---- set-up ----
    void initBackground();
    void playWindwillAni(eng::Node* windmill);
    void initGoodAndCarData();
    // Writes the prepare scene's arrangements that are missing; true when something was written.
    bool writeDefaultsWhenMissing();
    void initBalloon();
    void flyBalloonEvent(eng::Node* balloon);
    void fillBag();
    void initSceneGood();
    void initBaby();
    void initMother();

    // ---- unpacking and the arrival ----
    bool carryItemTouchAble(QDSprite* good, QDTouchEvent* event);
    bool carryItemTouchWillMoveTo(QDSprite* good, QDTouchEvent* event);
    void carryItemTouchEnded(QDSprite* good, QDTouchEvent* event);
    void unpackGood(QDSprite* bagGood, QDSprite* matGood);
    void showOpenSceneAnimation();
    void showSenceLayerAnimation();
    void showCarAndMotherInSceneAni();
    // Goods of kind 1 or more still in the bag.
    int goodsLeftInBag() const;

    // ---- the mat goods ----
    bool sceneGoodTouchAble(eng::Node* good, QDTouchEvent* event);
    bool sceneGoodTouchWillMoveTo(eng::Node* good, QDTouchEvent* event);
    void sceneGoodTouchEnded(eng::Node* good, QDTouchEvent* event);
    // The scene layout refuses new touches for a second; enabled flags stay as they are.
    void lockLayout();

    // ---- the baby's places ----
    bool babyTouchAble(QDTouchEvent* event);
    bool babyTouchWillMoveTo(QDTouchEvent* event);
    void babyTouchEnded(QDTouchEvent* event);
    // The place areas ("bg_babychair", "bg_swing_chair") in their parent's space.
    static eng::Rect placeArea(eng::Node* place);
    void sitInChair(bool fromStroller);
    void sitOnSwing();

    // ---- care ----
    void startNeedsTimer(float interval);
    void updateBabyBody(float dt);
    void playMumIdelSound();
    void cryLoop();
    void happy();
    void touchDiaper(QDSprite* good, QDSprite* copy, QDTouchEvent* event);
    void touchWipe(QDSprite* good, QDSprite* copy, bool wetWipe);
    void touchNipple(QDSprite* good, QDSprite* copy, QDTouchEvent* event);
    void touchLiquid(QDSprite* copy);
    void touchMilk(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent* event);
    void touchRicePaste(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent* event);
    void ricePasterStepOne(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent* event);
    void ricePasterStepTwo(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent* event);
    void touchMotherFood(QDSprite* good, QDSprite* copy, QDTouchEvent* event, int food);
    void motherFoodEaten(QDSprite* good, int food);
    void touchDrink(QDSprite* good, QDSprite* copy, QDTouchEvent* event);
    void playNotEatMotherFoodSound(eng::Node* copy);
    // A wipe of one mark: false when it does not lie under the point or the throttle holds it back; gone
    // tells whether the mark is gone after it.
    bool wipeMark(eng::Node* mark, const eng::Vec2& world, int loss, const char* key, bool* gone);
    // The opacity after a wipe: never below 0; a mark below 100 is gone.
    static int wipedOpacity(int opacity, int loss) { return opacity > loss ? opacity - loss : 0; }
    static eng::Vec2 sprayOffset(const std::string& picture);
    void startRide();
    void playMumMonologueSound();
    void startMosquitoTimer();
    void startMosquitoMove();
    void dropMosquitoAni();
    void updateIsSuccessPass(float dt);
    // The released clone of the bottle or a scoop flies back and the mat good takes its place.
    void restoreClone(QDSkeletonAnimation* good, QDSkeletonAnimation* clone,
                      const std::function<void()>& after);

    // ---- accessors (tests) ----
    QDSkeletonAnimation* getBaby() const { return baby; }
    QDSkeletonAnimation* getMother() const { return mother; }
    QDLayer* getBabyTouchLayer() const { return babyTouchLayer; }
    QDSprite* getMilkStain() const { return milkStain; }
    eng::Node* getBagInside() const { return bagInside; }
    eng::Node* getCarLayer() const { return carLayer; }
    const std::vector<eng::Node*>& getMatGoods() const { return matGoods; }
    const std::vector<QDSprite*>& getSweatDrops() const { return sweatDrops; }
    const std::vector<std::string>& getDiaperPictures() const { return diaperPictures; }
    const std::string& getDiaperSlotPicture() const { return diaperSlotPicture; }
    int getPlace() const { return place; }
    int getActionInProgress() const { return actionInProgress; }
    int getMotherEating() const { return motherEating; }
    bool isSwinging() const { return swinging; }
    int getRiceStep() const { return riceStep; }
    int getCondition() const { return condition; }
    int getNeedsStage() const { return needsStage; }
    int getFruitCount() const { return fruitCount; }
    int getPraiseCount() const { return praiseCount; }
    int getArrivals() const { return arrivals; }
    bool isBabyFed() const { return babyFed; }
    bool isMotherAte() const { return motherAte; }
    bool isNotEat() const { return notEat; }
    bool isWheelsTurning() const { return wheelsTurning; }
    bool isSuccessPolling() const;
    bool isNeedsTimerOn() const;
    int getNeedsTimerStarts() const { return needsTimerStarts; }
    eng::Node* getBalloon() const { return balloon; }
    QDSprite* sprite(const char* name) const;
    QDSkeletonAnimation* skeleton(const char* name) const;

protected:
    friend eng::Node* createPBaseSceneNode<P004>(void*);
    P004() = default;

    float babyDuration(const char* name) const;
    // The world point of a node inside layer's rectangle (0, 0, width, height).
    bool insideLayer(const eng::Vec2& world, const char* layer) const;
    void enableBabyTouch(bool on);
    void stopGoodHints();

    QDSkeletonAnimation* baby = nullptr;
    QDSkeletonAnimation* mother = nullptr;
    eng::Node* bg = nullptr;
    eng::Node* carLayer = nullptr;
    eng::Node* bagInside = nullptr;
    eng::Node* goodLayer = nullptr;
    eng::Node* balloon = nullptr;
    QDLayer* babyTouchLayer = nullptr;
    QDSprite* milkStain = nullptr;
    int place = PlaceStroller;
    int actionInProgress = ActionNone;
    int motherEating = 0;
    bool swinging = false;
    int riceStep = 0;
    int condition = 0;
    int needsStage = 0;
    int sprayCount = 0;
    int praiseCount = 0;
    std::vector<QDSprite*> sweatDrops;
    std::vector<std::string> diaperPictures;
    std::string diaperSlotPicture;
    bool scoopHeld = false;
    bool babyFed = false;
    bool motherAte = false;
    bool notEat = true;
    bool wheelsTurning = false;
    bool carMovedAside = false;
    std::vector<eng::Node*> matGoods;
    int fruitCount = 0;
    int arrivals = 0;
    int needsTimerStarts = 0;
    // The baby's saved z in the stroller.
    int babyStrollerZ = 0;
    // The handkerchief's finger tip is on.
    bool wipeTipShown = false;
};
