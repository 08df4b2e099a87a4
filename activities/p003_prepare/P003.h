// P003: the prepare activity: the stroller dressed in the room from the item drawer, then the carry scene
// where the bag is packed against a random list, with the rice and drink dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "activities/base/PBase.h"
#include "shell/drawer/MenuLayer.h"

class MenuLayer;
class YKModalDialog;

class P003 : public PBase, public MenuLayerDelegate {
public:
    enum JuicerColor { JuicerRed = 0, JuicerGreen = 1, JuicerYellow = 2 };

    // The stroller categories: index = drawer tab = category.
    static const char* const cCategories[4];
    // Each category's part sprite and drop layer.
    static const char* const cPartSprites[4];
    static const char* const cDropLayers[4];
    // Variants per kind of good (kinds 1..12).
    static const int cGoodVariants[12];
    static constexpr int kKinds = 12;
    static constexpr const char* kLayout = "game/json/p003_prepare.json";
    static constexpr const char* kStandbyKey = "P003.playStandbySound";
    static constexpr float STANDBY_INTERVAL = 15;
    // Degrees a wheel turns each frame while the stroller drives.
    static constexpr float WHEEL_STEP = 8;
    static constexpr int DIALOG_Z = 8001;

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();
    // Draws (rejection sampling) from a Mersenne Twister seeded from the engine's seed source.
    static std::vector<std::string> shuffleWithStringVector(const std::vector<std::string>& list);
    // The process-wide praise counter of the stroller dressing.
    static int getDressPraiseCount() { return s_dressPraiseCount; }
    static void setDressPraiseCount(int n) { s_dressPraiseCount = n; }
    // Rice paste colour name and blender skin by the last vegetable's user tag; empty for other tags.
    static const char* riceColorName(int tag);
    static const char* riceSkin(int tag);
    // The drink colour of the last fruit's user tag.
    static JuicerColor juicerColorForFruit(int tag);
    static const char* juicerSkin(JuicerColor color);
    static const char* juicerPicture(JuicerColor color);

    ~P003() override;
    void onEnterTransitionDidFinish() override;
    void update(float dt) override;
    bool init() override;
    GameNumber getGameNumber() override { return P003Prepare; }
    void onSnapshotBefore() override;
    void onSnapshotClosed() override;
    bool isDealAsClickWhenList2ItemDragout(QDSprite* item, float* x, float* y) override;
    std::vector<std::string> getSpriteFilesInLevel1List() override;
    std::vector<QDSprite*> getSpritesInLevel2List(int category) override;

    // ---- room and stroller ----
    static void replaceSpritePic(QDSprite* sprite, const char* file);
    void initBackGround();
    void initMenuLayer();
    void addTouchEventListener();
    void onTalkDone();
    void beginSenceAni(float delay);
    void onDrawerItem(eng::Node* item, QDTouchEvent* event);
    void dressItemChange(QDSprite* item);
    void firstSceneNextButtonOnClickEvent();
    void changeCarryLayerAni();
    void windowLightAni();
    void thingsOnClickWithAni();
    void flyBirdAni();
    void stopBirdFlyAni();
    void stopStandSound();
    void startStandSound();
    void playStandbySound(float dt);
    // Applies a saved "car" list: pairs (part sprite, picture); bad entries keep the layout's picture.
    void applyCarData(const std::vector<std::string>& pairs);

    // ---- packing ----
    void initGoods();
    bool carryItemTouchAble(eng::Node* node, QDTouchEvent* event);
    bool carryItemTouchWillMoveTo(eng::Node* node, QDTouchEvent* event);
    void carryItemTouchEnded(eng::Node* node, QDTouchEvent* event);
    void carrySuccess(QDSprite* good);
    bool isSelectThingSameWithDutyThing(int kind, QDSprite* good);
    QDSprite* getBagGoodByUserTag(int kind);
    int getNoFinishGoodInt();
    eng::Vec2 randomPosGoodInBag();
    void showGoodList();
    void goodlistShowSuccessAni();
    void showGoodTrueOrFalseAni(bool success);
    void showGoodListPromptPic();
    void hideGoodListPromptPic();
    void backageAni();
    void addFinishIntToVector(int kind);
    bool isFinishedThisInt(int kind) const;
    void removeFinishIntWithVector(int kind);
    // The empty bowl or bottle, which opens its dialog instead of moving.
    static bool isUnmadeFood(QDSprite* good);

    // ---- dialogs ----
    void showRiceMade();
    void showDrinkMade();
    void touchRiceAndFood();
    void touchWater();
    void touchBeater();
    void foodInRiceDialogAni(YKModalDialog* dialog);
    void fruitInDrinkDialogAni(YKModalDialog* dialog);
    void foodInRiceDialogCloseCallBack(YKModalDialog* dialog);
    void drinkDialogCloseCallBack(YKModalDialog* dialog);
    void playFruitAndBubbleAni(int fruit);
    void stopFruitAndBubbleAni(int fruit);
    void fruitOrBubbleActionAni(QDSprite* node, int direction);
    void changeJuicerAndBottleSkip(JuicerColor color);
    void playJuicerAndBottleAni(JuicerColor color);

    // ---- accessors (tests) ----
    QDLayer* getCarLayer() const { return carLayer; }
    QDButton* getStrollerNextButton() const { return strollerNext; }
    QDSprite* getGoodListButton() const { return goodListButton; }
    QDLayer* getStandbyLayer() const { return standbyLayer; }
    MenuLayer* getDrawer() const { return drawer; }
    YKModalDialog* getGoodListDialog() const { return goodListDialog; }
    YKModalDialog* getRiceDialog() const { return riceDialog; }
    YKModalDialog* getDrinkDialog() const { return drinkDialog; }
    const std::vector<QDSprite*>& getGoods() const { return goods; }
    const std::vector<QDSprite*>& getBagGoods() const { return bagGoods; }
    const std::vector<QDSprite*>& getBowlList() const { return bowlList; }
    const std::vector<QDSprite*>& getDrinkList() const { return drinkList; }
    const std::vector<int>& getFinishedKinds() const { return finishedKinds; }
    const std::vector<int>& getFreePlaces() const { return freePlaces; }
    int getKindCount(int kind) const { return kind >= 1 && kind <= kKinds ? kindCount[kind] : 0; }
    int getKindRight(int kind) const { return kind >= 1 && kind <= kKinds ? kindRight[kind] : 0; }
    void setKindState(int kind, int count, int right);
    int getFinishedCount() const { return finishedCount; }
    void setFinishedCount(int n) { finishedCount = n; }
    bool isAllDonePlayed() const { return allDonePlayed; }
    bool isRicePoured() const { return ricePoured; }
    bool isRoomLeft() const { return roomLeft; }
    // The list's variant of a kind (1..6, 8); 0 for the fixed kinds.
    int getDutyVariant(int kind) const { return kind >= 1 && kind <= kKinds ? dutyVariant[kind] : 0; }
    QDSprite* good(const char* name) const;

protected:
    friend eng::Node* createPBaseSceneNode<P003>(void*);
    P003() = default;

    QDSprite* sprite(const char* name) const;
    QDLayer* layer(const char* name) const;
    QDSkeletonAnimation* skeleton(const char* name) const;
    float duration(QDSkeletonAnimation* s, const char* animation) const;
    // The offer of the stroller's next button, once.
    void offerStrollerNext();
    YKModalDialog* makeDialog(const char* contentName, const char* closeName, YKModalDialog** slot,
                              const std::function<void()>& wire);
    void wireDrink(QDSkeletonAnimation* juicer);
    bool inBag(QDSprite* g) const;
    bool insideBag(QDSprite* g) const;
    void removeFromBagList(QDSprite* g);
    void riceItemReleased(QDSprite* item);
    void waterPour(QDSkeletonAnimation* jug);
    void blend(QDSprite* beater);
    void juice();
    void fruitReleased(QDSprite* fruit);
    // A finger tip above the dialogs.
    static void liftTip(QDSprite* tip);

    static int s_dressPraiseCount;

    QDLayer* carLayer = nullptr;
    QDButton* strollerNext = nullptr;
    QDSprite* goodListButton = nullptr;
    QDLayer* standbyLayer = nullptr;
    MenuLayer* drawer = nullptr;
    YKModalDialog* goodListDialog = nullptr;
    YKModalDialog* riceDialog = nullptr;
    YKModalDialog* drinkDialog = nullptr;
    QDLayer* goodLayer = nullptr;
    QDLayer* bagInside = nullptr;
    bool roomLeft = false;

    std::vector<QDSprite*> goods;
    std::vector<QDSprite*> bagGoods;
    int kindCount[kKinds + 1] = {};
    int kindRight[kKinds + 1] = {};
    int dutyVariant[kKinds + 1] = {};
    int finishedCount = 0;
    std::vector<int> finishedKinds;
    std::vector<int> freePlaces{1, 2, 3, 4};
    bool allDonePlayed = false;

    std::vector<QDSprite*> bowlList;
    bool ricePoured = false;
    std::vector<QDSprite*> drinkList;
};
