// PBase: the base of every scene: set-up, layout, chrome, music, photo, next button, info dialog, ad
// backdrop, drag helpers, baby animations, saved arrangements and the two-level item list.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "framework/node/QDBase.h"
#include "framework/widgets/QDLayer.h"
#include "shell/common/GameNumber.h"
#include "shell/helpers/XJTipHost.h"

namespace eng {
class Image;
class Node;
}
class QDButton;
class QDCanvas;
class QDLayerJson;
class QDScrollLayer;
class QDSkeletonAnimation;
class QDSprite;
class YKModalDialog;
class YKPopupMenu;
class YKSnapshotLayer;

// The record of a canvas's clean measure: the canvas and its read-back image (both retained), the cells still
// dirty, their count at the start, and whether a measure ran.
class CanvasCleanInfo {
public:
    virtual ~CanvasCleanInfo();
    virtual QDCanvas* getCanvas() const { return canvas; }
    virtual void setCanvas(QDCanvas* c);
    virtual eng::Image* getCanvasImage() const { return canvasImage; }
    virtual void setCanvasImage(eng::Image* image);
    virtual std::vector<eng::Rect>& getCells() { return cells; }
    virtual int getInitialCellCount() const { return initialCellCount; }
    virtual void setInitialCellCount(int n) { initialCellCount = n; }
    virtual bool isMeasured() const { return measured; }
    virtual void setMeasured(bool m) { measured = m; }

private:
    QDCanvas* canvas = nullptr;
    eng::Image* canvasImage = nullptr;
    std::vector<eng::Rect> cells;
    int initialCellCount = 0;
    bool measured = false;
};

// The scene helpers put their tips on the last scene base of the running scene (the mark).
class PBase : public QDLayer, public XJTipHost {
public:
    // Tags of the chrome.
    static constexpr int TAG_MENU_MAIN = 3101;
    static constexpr int TAG_MENU_MUSIC = 3102;
    static constexpr int TAG_HOME = 3103;
    static constexpr int TAG_SNAPSHOT_CLOSE = 3104;
    static constexpr int TAG_BACK_SECOND = 3105;
    static constexpr int TAG_MENU_CAMERA = 109;
    static constexpr int TAG_MENU_RATE = 111;
    static constexpr int TAG_MENU_MOREGAME = 125;
    static constexpr int TAG_SNAPSHOT_EMAIL = 102;
    static constexpr int TAG_SNAPSHOT_FACEBOOK = 104;
    static constexpr int TAG_SNAPSHOT_PHOTOS = 110;
    static constexpr int TAG_BABY_ACTION = 1001;
    static constexpr int UI_LAYER_Z = 1000;
    static constexpr int SNAPSHOT_Z = 9000;
    static constexpr int AD_BACKDROP_Z = 8000;
    // The bridge's exit request.
    static constexpr int ACTION_EXIT = 16;
    static constexpr int ACTION_EMAIL = 2;
    static constexpr int ACTION_DEVICE_TEXT = 18;
    // A baby animation sequence never waits less than this (an animation the skeleton lacks lasts 0).
    static constexpr float MIN_BABY_STEP = 0.1f;
    // A cloud leg of length 0 waits this long before planning the next.
    static constexpr float CLOUD_IDLE_WAIT = 0.5f;

    ~PBase() override;

    // ---- own virtuals, in slot order ----
    virtual GameNumber getGameNumber() = 0;
    virtual void initPopupMenu();
    virtual void onSnapshotBefore();
    virtual void onSnapshotClosed();
    virtual std::vector<std::string> getLevel2ListItemsFile(QDSprite* level1Item);
    // Same signature as the item drawer delegate's: one override in a scene answers both.
    virtual bool isDealAsClickWhenList2ItemDragout(QDSprite* item, float* x, float* y);
    virtual void level1ListItemClicked(QDSprite* item);
    virtual void loadSecondaryMenuContents();
    virtual bool list2ItemTouchAble(eng::Node* node, QDTouchEvent* event);
    virtual bool list2ItemTouchWillMoveTo(eng::Node* node, QDTouchEvent* event);
    virtual void list2ItemTouchEnded(eng::Node* node, QDTouchEvent* event);

    // ---- engine callbacks ----
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // ---- layout, chrome, clouds ----
    void initSceneJson(const char* file);
    void onPopupMenuClick(eng::Node* button, QDTouchEvent* event);
    void playCloudMove(eng::Node* cloud);
    // The music key of a scene number; empty for the title scene.
    static std::string musicKeyForGame(int game);
    // The leg of a cloud drift at x: its signed length (0: the cloud waits).
    float planCloudLeg(float x);
    // The layout takes no new touch for seconds; its nodes' enabled flags stay as they are, so a node
    // enabled or disabled meanwhile keeps that state. Overlapping locks end at the latest end.
    void lockLayoutTouches(float seconds);
    // One log line naming those of the nodes the scene needs that its layout lacks (none: no line).
    void logMissingNodes(std::initializer_list<const char*> names);

    // ---- camera and photo, next button, info dialog, ad backdrop ----
    void showCameraButton();
    void initSnapshot();
    void showSnapshot();
    void onSnapshotClick(eng::Node* button, QDTouchEvent* event);
    void setNextButton(bool show, const std::function<void()>& onNext);
    void showInfoDialog();
    void initAdsBanner();
    void refreshAdBanner(float dt);
    void showGameAds();
    // The e-mail text of a photo: the format's one "%s" replaced by the link, then the path appended.
    static std::string photoEmailText(const std::string& format, const std::string& link,
                                      const std::string& path);

    // ---- drag helpers ----
    QDSprite* touchAbleWithDragItem(QDSprite* item, QDTouchEvent* event, float scale,
                                    const eng::Vec2& offset);
    QDSprite* touchMoveWithDragItem(QDSprite* item, QDTouchEvent* event);
    QDSprite* touchEndedWithDragItem(QDSprite* item);
    void setSceneJsonNodeShadowIsVisible(eng::Node* node, bool visible);

    // ---- the two-level item list ----
    void initLevel1List(const char* scrollLayerName, const std::vector<std::string>& itemNames);
    void initLevel2List(const char* scrollLayerName, const QDTouchCallback& onItem, bool flag);
    void setSecondaryMenuIsVisible(eng::Node* panel, bool show, bool animated);
    // Once per key in the process; later calls only put the list at its start.
    void showScrollMenuDemo(QDScrollLayer* list, float delay, const char* key);
    static bool isScrollMenuDemoed(const std::string& key);
    // index out of the open list's range: no marker, -1 stored.
    void setMenuSelectedEffect(int category, int index);
    // The selection key "game_category".
    std::string selectionKey(int category);
    QDScrollLayer* getLevel1List() const { return level1List; }
    QDScrollLayer* getLevel2List() const { return level2List; }
    QDSprite* getSelectedLevel1Item() const { return selectedLevel1Item; }
    const std::map<std::string, eng::Node*>& getSelectionMarkers() const { return selectionMarkers; }

    // ---- the clean measure of a canvas over a dirt node ----
    CanvasCleanInfo* getCanvasInfo(QDCanvas* canvas);
    // A canvas holding the node's picture, wiped by an eraser pen; its cells measure how much is left.
    QDCanvas* createCanvas(eng::Node* dirt, float penScale, const eng::Vec2& cellSize);
    // True when no more than (1 - ratio) of the first count of dirty cells is still dirty.
    bool isCanvasCleanedAll(QDCanvas* canvas, float ratio);
    void clearCanvas(QDCanvas* canvas);
    void showScrollMenuLayer(float delay);
    const std::vector<CanvasCleanInfo*>& getCanvasCleanInfos() const { return canvasCleanInfos; }

    // ---- baby animations and saved arrangements ----
    void playBabyAnimation(QDSkeletonAnimation* baby, const char* name, bool loop, int track);
    void addBabyRandomIdle(QDSkeletonAnimation* baby);
    // False (nothing stored, one log line) when a key or value holds ":" or "#".
    bool saveSceneDate(eng::Node* node, GameNumber game, const std::string& name, bool byPosition);
    // key, value, key, value ... of the entries that are well formed and safe to load.
    std::vector<std::string> readSceneData(GameNumber game, const std::string& name);
    // The pairs of a saved text; refused counts the entries skipped.
    static std::vector<std::string> parseSceneData(const std::string& text, int* refused);
    // The sound of an animation by its prefix; empty for none.
    static std::string babySoundForAnimation(const std::string& name);
    // A value read back is a bounded integer or a relative asset path without "..", a leading "/" or a
    // scheme.
    static bool isSafeSavedValue(const std::string& value);

    // ---- what the activity scenes build alike ----
    // Layout nodes by name; null when the layout lacks them.
    QDSprite* layoutSprite(const char* name) const;
    QDSkeletonAnimation* layoutSkeleton(const char* name) const;
    eng::Node* layoutNode(const char* name) const;
    // Seconds of a skeleton's animation; 0 when it lacks it.
    static float animationDuration(QDSkeletonAnimation* skeleton, const char* name);
    // A layer over the whole scene that sees every touch first and passes it on (priority -10, not
    // swallowing); it never moves.
    QDLayer* addSceneTouchWatcher(const QDTouchBoolCallback& touchAble, const QDTouchCallback& touchEnded);
    // The node taken out of the layout into a dialog of its own, added to the scene at z; null (one log
    // line) without the node.
    YKModalDialog* dialogFromLayoutNode(eng::Node* content, int z);

    static void setVisibleWithNode(eng::Node* node, bool visible);
    // A row of the common table; empty when missing.
    static std::string commonTableValue(const char* key);
    // The maker's store search, handed to the more-games dialog and button.
    static constexpr const char* MAKER_STORE_SEARCH = "https://apps.example.com/developer/cradle-games";

    // ---- accessors (tests and scenes) ----
    QDLayerJson* getSceneJson() const { return sceneJson; }
    QDLayer* getUILayer() const { return uiLayer; }
    QDButton* getCameraButton() const { return cameraButton; }
    QDButton* getNextButton() const { return nextButton; }
    YKPopupMenu* getPopupMenu() const { return popupMenu; }
    YKSnapshotLayer* getSnapshotLayer() const { return snapshotLayer; }
    eng::Node* getAdBackdrop() const { return adBackdrop; }
    bool isAdBackdropShown() const { return adBackdropShown; }
    bool isBabyRandomIdle() const { return babyRandomIdle; }
    void setBabyRandomIdle(bool on) { babyRandomIdle = on; }
    const std::string& getLastBabyAnimation() const { return lastBabyAnimation; }
    eng::Node* getBabyActionNode() const { return babyActionNode; }
    const std::map<std::string, int>& getSelectedIndices() const { return selectedIndices; }
    void* getSceneUserData() const { return userData; }
    void setSceneUserData(void* data) { userData = data; }

protected:
    PBase();
    // The finish step of the next button.
    void onNextButtonClick();
    // The info dialog's entries.
    void onInfoDialogClick(eng::Node* node, QDTouchEvent* event);
    // The end of a level-2 drag: the copy goes, the list scrolls again.
    void finishLevel2Drop(QDSprite* item, eng::Node* copy);

    eng::Size winSize;
    eng::Size visibleSize;
    eng::Rect visibleRect;
    eng::Vec2 visibleOrigin;
    void* userData = nullptr;
    QDLayerJson* sceneJson = nullptr;
    QDButton* cameraButton = nullptr;
    QDButton* nextButton = nullptr;
    QDLayer* uiLayer = nullptr;
    QDScrollLayer* level1List = nullptr;
    QDScrollLayer* level2List = nullptr;
    QDSprite* selectedLevel1Item = nullptr;
    QDTouchCallback onLevel2Item;
    bool level2ListFlag = false;
    bool adBackdropShown = false;
    YKPopupMenu* popupMenu = nullptr;
    YKSnapshotLayer* snapshotLayer = nullptr;
    eng::Node* adBackdrop = nullptr;
    std::vector<CanvasCleanInfo*> canvasCleanInfos;
    std::function<void()> onNext;
    std::map<std::string, eng::Node*> selectionMarkers;
    std::map<std::string, int> selectedIndices;
    std::string lastBabyAnimation;
    bool babyRandomIdle = false;
    eng::Node* babyActionNode = nullptr;
};

// Logs the refusal of a scene whose set-up failed.
void logPBaseSetUpFailed(int game);

// The factory pattern of every scene: made, scene data kept, autoreleased, set up. A scene whose set-up
// fails is not shown: null, and the loading scene stays where it is.
template <typename T>
eng::Node* createPBaseSceneNode(void* sceneData) {
    T* scene = new T();
    scene->setSceneUserData(sceneData);
    scene->autorelease();
    if (!scene->init()) {
        logPBaseSetUpFailed(scene->getGameNumber());
        return nullptr;
    }
    return scene;
}
