// Skins and the skeleton data's finders and ownership.
#include "skeleton/SkeletonData.h"

#include "skeleton/Animation.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"

namespace skel {

// Stores attachments by slot index and name, moves a posed skeleton from one skin to another, and
// holds and finds the shared setup data. A skin's index_ maps each key to a position in entries_;
// entries are replaced in place and never removed, so those positions stay valid. Keyed lookups
// use the map, while skin switching and the reverse name lookup walk the list.
Skin::~Skin() {
    for (Entry& e : entries_) delete e.attachment;
}

void Skin::addAttachment(int slotIndex, const std::string& attachmentName, Attachment* attachment) {
    auto key = std::make_pair(slotIndex, attachmentName);
    auto it = index_.find(key);
    if (it != index_.end()) {
        Entry& e = entries_[it->second];
        // Adding the same pointer again must not delete the attachment that is about to be stored.
        if (e.attachment != attachment) delete e.attachment;
        e.attachment = attachment;
        return;
    }
    index_[key] = entries_.size();
    entries_.push_back(Entry{slotIndex, attachmentName, attachment});
}

Attachment* Skin::getAttachment(int slotIndex, const std::string& attachmentName) const {
    auto it = index_.find(std::make_pair(slotIndex, attachmentName));
    return it == index_.end() ? nullptr : entries_[it->second].attachment;
}

// The map is keyed by name, so this reverse lookup scans. The result points into entries_, and a
// later addAttachment may move it.
const std::string* Skin::getAttachmentName(int slotIndex, const Attachment* attachment) const {
    for (const Entry& e : entries_)
        if (e.slotIndex == slotIndex && e.attachment == attachment) return &e.name;
    return nullptr;
}

void Skin::attachAll(Skeleton& skeleton, const Skin& oldSkin) const {
    for (const Entry& e : oldSkin.entries_) {
        if (e.slotIndex < 0 || size_t(e.slotIndex) >= skeleton.slots.size()) continue;
        Slot* slot = skeleton.slots[size_t(e.slotIndex)];
        // A slot that has since been given another attachment keeps it, as does one for which this
        // skin has no replacement.
        if (slot->getAttachment() != e.attachment) continue;
        if (Attachment* replacement = getAttachment(e.slotIndex, e.name)) slot->setAttachment(replacement);
    }
}

// defaultSkin is not deleted by itself because it is also in skins.
SkeletonData::~SkeletonData() {
    for (BoneData* b : bones) delete b;
    for (SlotData* s : slots) delete s;
    for (Skin* s : skins) delete s;
    for (EventData* e : events) delete e;
    for (Animation* a : animations) delete a;
    for (IkConstraintData* i : ikConstraints) delete i;
}

namespace {
// With duplicate names the first item wins, here and in findIndexByName.
template <typename T>
T* findByName(const std::vector<T*>& items, const std::string& name) {
    for (T* item : items)
        if (item->name == name) return item;
    return nullptr;
}
template <typename T>
int findIndexByName(const std::vector<T*>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->name == name) return int(i);
    return -1;
}
}  // namespace

BoneData* SkeletonData::findBone(const std::string& name) const { return findByName(bones, name); }
int SkeletonData::findBoneIndex(const std::string& name) const { return findIndexByName(bones, name); }
SlotData* SkeletonData::findSlot(const std::string& name) const { return findByName(slots, name); }
int SkeletonData::findSlotIndex(const std::string& name) const { return findIndexByName(slots, name); }
Skin* SkeletonData::findSkin(const std::string& name) const { return findByName(skins, name); }
EventData* SkeletonData::findEvent(const std::string& name) const { return findByName(events, name); }
Animation* SkeletonData::findAnimation(const std::string& name) const { return findByName(animations, name); }
IkConstraintData* SkeletonData::findIkConstraint(const std::string& name) const {
    return findByName(ikConstraints, name);
}

}  // namespace skel
