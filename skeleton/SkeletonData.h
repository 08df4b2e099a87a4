// Setup-pose data shared by every skeleton made from one file: bones, slots, skins, events, IK, animations.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skel {

class Attachment;
class Animation;
class Skeleton;

struct BoneData {
    std::string name;
    BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    bool flipX = false, flipY = false;
    bool inheritScale = true, inheritRotation = true;
};

struct SlotData {
    std::string name;
    BoneData* boneData = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachmentName;  // "" for none
    bool additiveBlending = false;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct IkConstraintData {
    std::string name;
    std::vector<BoneData*> bones;  // one or two, parent first
    BoneData* target = nullptr;
    int bendDirection = 1;
    float mix = 1;
};

// Attachments by (slot index, name); owns them. Insertion order is kept for skin switching.
class Skin {
public:
    explicit Skin(const std::string& n) : name(n) {}
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Takes ownership; a second attachment under the same key replaces the first.
    void addAttachment(int slotIndex, const std::string& name, Attachment* attachment);
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
    // The attachment's name within this skin for a slot, or null.
    const std::string* getAttachmentName(int slotIndex, const Attachment* attachment) const;
    // For each slot of the skeleton showing one of oldSkin's attachments, shows this skin's attachment of the
    // same name instead, when this skin has one.
    void attachAll(Skeleton& skeleton, const Skin& oldSkin) const;

    struct Entry {
        int slotIndex;
        std::string name;
        Attachment* attachment;
    };
    const std::vector<Entry>& getEntries() const { return entries_; }

    const std::string name;

private:
    std::vector<Entry> entries_;
    std::map<std::pair<int, std::string>, size_t> index_;
};

class SkeletonData {
public:
    SkeletonData() = default;
    ~SkeletonData();
    SkeletonData(const SkeletonData&) = delete;
    SkeletonData& operator=(const SkeletonData&) = delete;

    BoneData* findBone(const std::string& name) const;
    int findBoneIndex(const std::string& name) const;
    SlotData* findSlot(const std::string& name) const;
    int findSlotIndex(const std::string& name) const;
    Skin* findSkin(const std::string& name) const;
    EventData* findEvent(const std::string& name) const;
    Animation* findAnimation(const std::string& name) const;
    IkConstraintData* findIkConstraint(const std::string& name) const;

    std::vector<BoneData*> bones;  // parents before children; the root first
    std::vector<SlotData*> slots;  // setup draw order
    std::vector<Skin*> skins;
    Skin* defaultSkin = nullptr;  // also in skins
    std::vector<EventData*> events;
    std::vector<Animation*> animations;
    std::vector<IkConstraintData*> ikConstraints;
    std::string hash, version;
    float width = 0, height = 0;
};

}  // namespace skel
