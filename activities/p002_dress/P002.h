// P002: the dress activity: the baby dressed from the item drawer, a camera that photographs her onto a
// wall of seven frames, a sliding glass door and clothes on two racks that sway.
#pragma once

#include <string>
#include <vector>

#include "activities/base/PBase.h"
#include "shell/drawer/MenuLayer.h"

class BabyLayer;

class P002 : public PBase, public MenuLayerDelegate {
public:
    static constexpr int kCategoryCount = 4;
    // In drawer order; item counts alike.
    static const char* const c_categories[kCategoryCount];
    static const int c_itemCounts[kCategoryCount];
    static constexpr int kFrameCount = 7;
    static constexpr int kDrawerZ = 20;
    static constexpr int kSparkleZ = 1;
    static constexpr int kPhotoParticleZ = 100;
    // The camera's jumps: every 3 to 5.5 s, the first 10 s after a click.
    static constexpr float CAMERA_INTERVAL = 5;
    static constexpr unsigned CAMERA_REPEATS = 100;
    static constexpr float CAMERA_DELAY = 3;
    static constexpr float CAMERA_DELAY_SPREAD = 2.5f;
    static constexpr float CAMERA_DELAY_AFTER_CLICK = 10;
    static constexpr const char* kCameraKey = "P002.animateCamera";
    static constexpr float DOOR_TIME = 0.5f;

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    GameNumber getGameNumber() override { return P002Dress; }
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onSnapshotBefore() override;
    void onSnapshotClosed() override;

    // ---- the drawer ----
    std::vector<std::string> getSpriteFilesInLevel1List() override;
    std::vector<QDSprite*> getSpritesInLevel2List(int category) override;
    bool isDealAsClickWhenList2ItemDragout(QDSprite* item, float* x, float* y) override;
    // A chosen item: the outfit, the sparkle, praise and the next button.
    void onItemChosen(int category, int index);

    // ---- the room ----
    void onTalkDone();
    void animateCamera(float dt);
    void onWallCameraClick();
    void initGlassDoor();
    void onGlassDoorClick();
    void swayClothes(int userTag);

    // ---- accessors (tests) ----
    BabyLayer* getBabyLayer() const { return babyLayer; }
    MenuLayer* getMenuLayer() const { return menuLayer; }
    int getPhotoWallIndex() const { return photoWallIndex; }
    // The layout's frame "picture_layer_%02i" (1 to 7); null when missing.
    QDLayer* getFrame(int number) const;
    // The photo in a frame; null when it holds none.
    QDSprite* getPhoto(int number) const;
    // The frame of a photo, by the photo's tag.
    QDLayer* frameOfPhoto(QDSprite* photo) const;
    static int getPraiseCount() { return s_praiseCount; }
    static void resetPraiseCountForTests() { s_praiseCount = 0; }
    // Category file names.
    static std::string tabFile(int category);
    static std::string itemFile(int category, int number);

protected:
    friend eng::Node* createPBaseSceneNode<P002>(void*);
    P002() = default;

    QDSprite* sprite(const char* name) const;
    QDLayer* dropArea(int category) const;
    void scheduleCamera(float delay);

    BabyLayer* babyLayer = nullptr;
    MenuLayer* menuLayer = nullptr;
    int photoWallIndex = 0;
    // Praise over all visits: "Common:praise" on odd counts, "P002:2002" on even ones.
    static int s_praiseCount;
};
