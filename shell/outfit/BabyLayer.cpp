// The baby's outfit: configuration, current and saved outfits, dressing the skeleton, the random idle.
#include "shell/outfit/BabyLayer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/TextureCache.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "skeleton/Animation.h"

// Turns a category and an item number into slot pictures through the configuration, and puts those
// pictures on a skeleton. BabyData holds the configuration and two outfits: current is what gets
// shown, saved is what gets written to the file. BabyLayer takes the skeleton node under itself,
// replaces the default outfit with the filtered file when there is one, and handles a change by
// updating the data, then the slots, then the file if asked. The configuration has to be loaded
// first, since both the default outfit and the file check look categories up in it.
#define OUTFIT_LOG(...) ::eng::logPrint(::eng::LOG_WARN, "BabyLayer", __VA_ARGS__)

using eng::Value;
using eng::ValueMap;
using eng::ValueVector;

namespace {

constexpr const char* kNoPicture = "base/none.png";
constexpr const char* kDefaultCategory = "dress03";
constexpr int kDefaultItem = 17;
constexpr const char* kDefaultPicture = "game/skeleton/baby/dress03/clothes17_dress03.png";
const char* const kSideSlots[4] = {"dress06", "dress07", "dress08", "dress09"};
const char* const kHappyAnimations[3] = {"aniBabyhappy01", "aniBabyhappy02", "aniBabyhand01"};
constexpr const char* kIdleAnimation = "aniIdlebaby";

bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    // The size test comes first because the unsigned subtraction would wrap for a string shorter
    // than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string savedFilePath() {
    return eng::FileUtils::getInstance()->getWritablePath() + BabyData::kSavedFile;
}

// The texture of file, else the empty picture; null only when neither loads.
eng::Texture2D* loadOrEmpty(const std::string& file) {
    eng::TextureCache* cache = eng::Director::getInstance()->getTextureCache();
    eng::Texture2D* t = file.empty() ? nullptr : cache->addImage(file);
    return t ? t : cache->addImage(kNoPicture);
}

void showInSlot(QDSkeletonAnimation* skeleton, const char* slot, const std::string& file) {
    // If not even the empty picture loads, the slot keeps the texture it had.
    if (eng::Texture2D* t = loadOrEmpty(file)) skeleton->setSlotTexture(slot, t, false);
}

}  // namespace

// ---------------------------------------------------------------- BabyData

const char* const BabyData::kCategories[4] = {"dress10", "dress03", "dress01", "dress02"};

BabyData* BabyData::create() {
    BabyData* d = new BabyData();
    d->init();
    d->autorelease();
    return d;
}

void BabyData::init() {
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    if (fu->isFileExist(kConfigFile))
        config = fu->getValueMapFromFile(kConfigFile);
    else
        OUTFIT_LOG("BabyLayer: no clothing configuration %s", kConfigFile);
    // Has to follow the loading of config: without the category there, both outfits stay empty.
    // Saving the default as well means that a later write includes this top even if only another
    // category was changed.
    changeSlot(kDefaultCategory, kDefaultItem, true);
}

std::string BabyData::itemPicture(const std::string& filePath, int item, const std::string& slot) {
    char tail[64];
    // Pads to two digits, so item 5 gives "05_" and item 17 with slot dress03 gives
    // "17_dress03.png" after the path. isConfiguredPicture takes this same pattern apart, so the
    // two must change together.
    std::snprintf(tail, sizeof tail, "%02i_", item);
    return filePath + tail + slot + ".png";
}

void BabyData::changeSlot(const char* category, int item, bool save) {
    if (!category) return;
    // The old entry goes first, so a category the configuration lacks ends up absent from current,
    // while saved keeps what it had. refreshSlotTexture then finds nothing to show and leaves the
    // skeleton alone.
    current.erase(category);
    auto it = config.find(category);
    if (it == config.end()) return;
    ValueMap slots;
    for (const Value& entry : it->second.asValueVector()) {
        const ValueMap& e = entry.asValueMap();
        auto name = e.find("slot_name"), path = e.find("file_path");
        if (name == e.end() || path == e.end() || name->second.getType() != Value::Type::STRING ||
            path->second.getType() != Value::Type::STRING)
            continue;
        slots[name->second.asString()] =
            Value(itemPicture(path->second.asString(), item, name->second.asString()));
    }
    current[category] = Value(slots);
    // Without save the item is only tried on: current changes, and saved still holds the earlier
    // choice.
    if (save) saved[category] = Value(slots);
}

bool BabyData::isConfiguredPicture(const std::string& category, const std::string& slot,
                                   const std::string& picture) const {
    auto it = config.find(category);
    if (it == config.end()) return false;
    for (const Value& entry : it->second.asValueVector()) {
        const ValueMap& e = entry.asValueMap();
        auto name = e.find("slot_name"), path = e.find("file_path");
        if (name == e.end() || path == e.end() || name->second.asString() != slot) continue;
        const std::string prefix = path->second.asString();
        const std::string tail = "_" + slot + ".png";
        // The length test makes sure that prefix and tail cannot overlap and that at least two
        // characters lie between them, so the subtraction for number below cannot wrap. A mismatch
        // moves on to the next entry, as another one may name the same slot.
        if (picture.size() < prefix.size() + 2 + tail.size() ||
            picture.compare(0, prefix.size(), prefix) != 0 || !endsWith(picture, tail.c_str()))
            continue;
        // Between the two: the item number, at least two digits, nothing else.
        std::string number = picture.substr(prefix.size(), picture.size() - prefix.size() - tail.size());
        // For a prefix ending in "clothes", "clothes17_dress03.png" leaves "17" and passes, while
        // "clothes7_dress03.png" fails because itemPicture would have written "07". Nine digits at
        // most keep the number within a 32-bit int.
        bool digits = number.size() >= 2 && number.size() <= 9;
        for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (digits) return true;
    }
    return false;
}

ValueMap BabyData::readSavedFile() const {
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    std::string path = savedFilePath();
    if (!fu->isFileExist(path)) return ValueMap();
    bool failed = false;
    ValueMap file = fu->getValueMapFromFile(path, &failed);
    if (failed) return ValueMap();  // the reader has logged it
    // The file is outside input: keep only what the configuration itself could have written.
    ValueMap kept;
    int dropped = 0;
    for (const auto& category : file) {
        // The type is tested before asValueMap() is used below. A category rejected here counts as
        // one dropped entry, however many slots it holds.
        if (!config.count(category.first) || category.second.getType() != Value::Type::MAP) {
            ++dropped;
            continue;
        }
        ValueMap slots;
        for (const auto& slot : category.second.asValueMap()) {
            if (slot.second.getType() == Value::Type::STRING &&
                isConfiguredPicture(category.first, slot.first, slot.second.asString()))
                slots[slot.first] = slot.second;
            else
                ++dropped;
        }
        // A category that lost all its slots is left out, so an empty result tells the callers
        // that there is no usable saved outfit.
        if (!slots.empty()) kept[category.first] = Value(std::move(slots));
    }
    if (dropped)
        OUTFIT_LOG("BabyLayer: %s: %d entries left out, not pictures of the outfit", path.c_str(), dropped);
    return kept;
}

// ---------------------------------------------------------------- BabyLayer

BabyLayer* BabyLayer::create(QDSkeletonAnimation* baby, bool dressNow) {
    BabyLayer* l = new BabyLayer();
    if (!l->init(baby, dressNow)) {
        // Dropping the only reference runs the destructor, which copes with a half-finished init
        // because it tests baby and data for null.
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool BabyLayer::init(QDSkeletonAnimation* skeleton, bool dressNow) {
    if (!QDLayer::init() || !skeleton) return false;
    baby = skeleton;
    // Held for the layer's whole life and given back in the destructor, so the skeleton stays
    // alive while it changes parents.
    baby->retain();
    // The layer takes the baby's place with the same z order and tag. This must come before the
    // re-parenting below, while getParent() still gives the old parent. A baby without a parent
    // leaves the layer unattached.
    if (eng::Node* parent = baby->getParent()) parent->addChild(this, baby->getLocalZOrder(), baby->getTag());
    XJUtils::reorderNodeToOtherParent(baby, this, true, -1);
    data = BabyData::create();
    // create() hands over an autoreleased object; this reference keeps it until the destructor
    // releases it.
    data->retain();

    ValueMap file = data->readSavedFile();
    if (!file.empty()) {
        // The file replaces the whole map, the default top included: if it holds only dress01,
        // saved has no dress03 afterwards. Without dressNow, current keeps the default and the
        // skeleton is not touched.
        data->getSaved() = file;
        if (dressNow) {
            data->getCurrent() = file;
            refresh();
        }
    } else if (dressNow) {
        refresh();
    }
    autoAnimation = false;
    baby->setCompleteListener([this](int track, int) { onAnimationComplete(track); });
    return true;
}

BabyLayer::~BabyLayer() {
    // The skeleton may outlive the layer: it must not call back into it.
    if (baby) {
        baby->setCompleteListener(nullptr);
        baby->release();
    }
    if (data) data->release();
}

void BabyLayer::onAnimationComplete(int track) {
    // canClick comes last, so the interval of 20000 ms is consulted only when track 0 has finished
    // and the automatic animation is on.
    if (track != 0 || !autoAnimation || !QDUtils::canClick(kRandomAniKey, kRandomAniIntervalMs)) return;
    if (hasSoundTemplate("Common:usually")) Common::sound.play("Common:usually");
    const char* name = kHappyAnimations[QDUtils::randomInt(3)];
    baby->playAnimation(name, false, 0);
    skel::Animation* a = baby->getAnimation(name);
    // The looping idle is queued behind the happy animation, with that animation's length as its
    // delay, or 0 when it cannot be found.
    baby->addAnimation(kIdleAnimation, true, 0, a ? a->duration : 0);
}

void BabyLayer::changeDressItem(const char* category, int item, bool save) {
    if (!category) return;
    data->changeSlot(category, item, save);
    // Reads current, so it has to follow changeSlot.
    refreshSlotTexture(baby, category, data->getCurrent());
    if (save) saveDataToFile();
    // Comes after the slots have their new textures, so that the replaced pictures can leave the
    // cache.
    eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
}

void BabyLayer::refresh() {
    // A category missing from current is skipped, and its slots keep what they show.
    for (const char* c : BabyData::kCategories) refreshSlotTexture(baby, c, data->getCurrent());
}

bool BabyLayer::saveDataToFile() {
    // An atomic write: on failure the old file stays as it was (the writer logs it).
    return eng::FileUtils::getInstance()->writeValueMapToFile(data->getSaved(), savedFilePath());
}

void BabyLayer::refreshSlotTexture(QDSkeletonAnimation* skeleton, const char* category, const ValueMap& map) {
    if (!skeleton || !category) return;
    auto it = map.find(category);
    if (it == map.end()) return;
    const bool top = std::strcmp(category, "dress03") == 0;
    for (const auto& slot : it->second.asValueMap()) {
        const std::string picture = slot.second.asString();
        showInSlot(skeleton, slot.first.c_str(), picture);
        if (!top) continue;
        // The side pieces that belong to some tops.
        for (const char* side : kSideSlots) showInSlot(skeleton, side, kNoPicture);
        if (endsWith(picture, "clothes01_dress03.png")) {
            showInSlot(skeleton, "dress06", "game/skeleton/baby/dress06/clothes01_dress06.png");
            showInSlot(skeleton, "dress07", "game/skeleton/baby/dress07/clothes01_dress07.png");
            showInSlot(skeleton, "dress08", "game/skeleton/baby/dress08/clothes01_dress08.png");
        } else if (endsWith(picture, "clothes14_dress03.png")) {
            showInSlot(skeleton, "dress09", "game/skeleton/baby/dress09/clothes14_dress09.png");
        } else if (endsWith(picture, "clothes15_dress03.png")) {
            showInSlot(skeleton, "dress06", "game/skeleton/baby/dress06/clothes15_dress06.png");
            showInSlot(skeleton, "dress07", "game/skeleton/baby/dress07/clothes15_dress07.png");
        }
    }
}

void BabyLayer::refreshBabyWithSavedData(QDSkeletonAnimation* skeleton) {
    if (!skeleton) return;
    // Needed only for its configuration, against which readSavedFile checks the file; its default
    // outfit is not used here. The object is autoreleased, so nothing has to be freed.
    BabyData* d = BabyData::create();
    ValueMap file = d->readSavedFile();
    if (!file.empty()) {
        for (const char* c : BabyData::kCategories) refreshSlotTexture(skeleton, c, file);
        return;
    }
    // No saved outfit: only the default top, without the side-piece rules.
    if (eng::Texture2D* t = eng::Director::getInstance()->getTextureCache()->addImage(kDefaultPicture))
        skeleton->setSlotTexture("dress03", t, false);
}
