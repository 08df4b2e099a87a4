// A posable instance of skeleton data: bones with world transforms, slots, IK constraints, skin, draw order.
#pragma once

#include <string>
#include <vector>

#include "skeleton/SkeletonData.h"

namespace skel {

class Attachment;
class Skeleton;

class Bone {
public:
    Bone(const BoneData& data, Skeleton& skeleton, Bone* parent);
    void setToSetupPose();
    // The standard parent-child composition; a bone without parent has world = local (skeleton flips applied).
    void updateWorldTransform();
    void worldToLocal(float worldX, float worldY, float& localX, float& localY) const;
    void localToWorld(float localX, float localY, float& worldX, float& worldY) const;

    const BoneData& data;
    Skeleton& skeleton;
    Bone* const parent;
    float x = 0, y = 0, rotation = 0, rotationIK = 0, scaleX = 1, scaleY = 1;
    bool flipX = false, flipY = false;
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
    bool worldFlipX = false, worldFlipY = false;
};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone, int index);
    void setToSetupPose();
    // Clears the deformed vertices: they belong to the previous attachment.
    void setAttachment(Attachment* attachment);
    Attachment* getAttachment() const { return attachment_; }
    float getAttachmentTime() const;
    void setAttachmentTime(float time);

    const SlotData& data;
    Bone& bone;
    const int index;  // in the skeleton's slots (setup order)
    float r = 1, g = 1, b = 1, a = 1;
    std::vector<float> attachmentVertices;  // FFD result for the current mesh; empty when undeformed

private:
    Attachment* attachment_ = nullptr;
    float attachmentTime_ = 0;
};

class IkConstraint {
public:
    IkConstraint(const IkConstraintData& data, Skeleton& skeleton);
    void apply();
    static void apply(Bone& bone, float targetX, float targetY, float alpha);
    static void apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, float alpha);

    const IkConstraintData& data;
    std::vector<Bone*> bones;
    Bone* target = nullptr;
    int bendDirection;
    float mix;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData& data);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // Bones parent first, then each IK constraint followed by the bones it moves.
    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    // Also restores the setup draw order.
    void setSlotsToSetupPose();

    Bone* getRootBone() const { return bones.empty() ? nullptr : bones[0]; }
    Bone* findBone(const std::string& name) const;
    int findBoneIndex(const std::string& name) const;
    Slot* findSlot(const std::string& name) const;
    int findSlotIndex(const std::string& name) const;
    IkConstraint* findIkConstraint(const std::string& name) const;

    // Switches skin: slots showing the old skin's attachments get the new skin's of the same name; with no
    // old skin, slots with a setup attachment get the new skin's of that name. Null removes the skin.
    void setSkin(Skin* skin);
    // False (skin unchanged) when the data has no such skin; null removes the skin.
    bool setSkinByName(const char* name);
    Skin* getSkin() const { return skin_; }

    // The skin's attachment, else the default skin's; null when neither has it.
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
    Attachment* getAttachment(const std::string& slotName, const std::string& name) const;
    // Shows the named attachment in the slot ("" or null empties it). False when the slot or attachment
    // is missing.
    bool setAttachment(const std::string& slotName, const char* attachmentName);

    // Min and max of every region and mesh vertex in skeleton coordinates; false (zeros) with none.
    bool getBounds(float& minX, float& minY, float& maxX, float& maxY) const;

    void update(float delta) { time += delta; }

    const SkeletonData& data;
    std::vector<Bone*> bones;
    std::vector<Slot*> slots;
    std::vector<Slot*> drawOrder;
    std::vector<IkConstraint*> ikConstraints;
    float r = 1, g = 1, b = 1, a = 1;
    float time = 0;
    bool flipX = false, flipY = false;
    float x = 0, y = 0;

private:
    Skin* skin_ = nullptr;
    // For each IK constraint, the bones to recompute after it (its bones and their descendants).
    std::vector<std::vector<Bone*>> ikAffected_;
};

}  // namespace skel
