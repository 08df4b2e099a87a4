// The baby's outfit: which slots and pictures make each clothing category, and the layer that wears them.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Value.h"
#include "framework/widgets/QDLayer.h"

class QDSkeletonAnimation;

// The clothing configuration, the outfit shown now and the outfit saved. An outfit map goes from category to
// a map from slot name to picture path.
class BabyData : public eng::Ref {
public:
    // The categories in the order they are applied.
    static const char* const kCategories[4];
    static constexpr const char* kConfigFile = "game/json/baby.plist";
    static constexpr const char* kSavedFile = "baby.plist";

    // Reads the configuration and puts on the default outfit (dress03, item 17) in both outfits.
    static BabyData* create();

    void changeSlot(const char* category, int item, bool save);

    // The picture of item for a slot: file_path + "%02i_<slot>.png".
    static std::string itemPicture(const std::string& filePath, int item, const std::string& slot);

    // The saved outfit of the writable folder's file, keeping only pictures the configuration can make;
    // anything else is dropped with one log line. Empty when there is no file.
    eng::ValueMap readSavedFile() const;
    // Whether the configuration makes this picture for this slot of this category.
    bool isConfiguredPicture(const std::string& category, const std::string& slot,
                             const std::string& picture) const;

    eng::ValueMap& getConfig() { return config; }
    eng::ValueMap& getCurrent() { return current; }
    eng::ValueMap& getSaved() { return saved; }

private:
    BabyData() = default;
    void init();

    eng::ValueMap config;
    eng::ValueMap current;
    eng::ValueMap saved;
};

// Adopts the baby's skeleton node, dresses it and plays a happy animation now and then.
class BabyLayer : public QDLayer {
public:
    // Null when init fails (no skeleton).
    static BabyLayer* create(QDSkeletonAnimation* baby, bool dressNow);
    virtual bool init(QDSkeletonAnimation* baby, bool dressNow);
    ~BabyLayer() override;

    void setAutoAnimationEnable(bool on) { autoAnimation = on; }
    bool isAutoAnimationEnable() const { return autoAnimation; }
    void changeDressItem(const char* category, int item, bool save);
    void refresh();
    // False when the file could not be written (the old one is left as it was).
    bool saveDataToFile();

    QDSkeletonAnimation* getBaby() const { return baby; }
    BabyData* getBabyData() const { return data; }

    // Shows one category of map on the skeleton; a picture that cannot be loaded shows "base/none.png".
    static void refreshSlotTexture(QDSkeletonAnimation* skeleton, const char* category,
                                   const eng::ValueMap& map);
    // Dresses any baby skeleton from the saved file; without one only dress03 item 17.
    static void refreshBabyWithSavedData(QDSkeletonAnimation* skeleton);

    static constexpr const char* kRandomAniKey = "baby_random_ani";
    static constexpr long kRandomAniIntervalMs = 20000;

protected:
    BabyLayer() = default;
    void onAnimationComplete(int track);

    QDSkeletonAnimation* baby = nullptr;
    BabyData* data = nullptr;
    bool autoAnimation = false;
};
