// Bone world transforms, IK solving, slot setup, skin switching and the skeleton's bounds.
#include "skeleton/Skeleton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/platform/Log.h"
#include "skeleton/Attachments.h"

namespace skel {

namespace {
// Bone rotations are kept in degrees, so these factors are applied just where sin, cos, acos or
// atan2 come in.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kRadDeg = 180.0f / kPi;

// Brings an angle into -180..180 so that mixing takes the shorter way round: 350 becomes -10, and
// 540 becomes 180. Both ends of the range are left as they are.
float wrap180(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees < -180) degrees += 360;
    return degrees;
}

// The world rotation whose x axis, mirrored by the flips, points along angle; mirroring twice is no change,
// so it also gives the mirrored direction of a rotation.
float unflipped(float angle, bool flipX, bool flipY) {
    // Mirroring on both axes is a half turn, so the result differs by 180 degrees. With flipX
    // alone, a direction of 150 needs the rotation 30, because negating cos 30 points the axis
    // back along 150.
    if (flipX && flipY) return angle - 180;
    if (flipX) return 180 - angle;
    if (flipY) return -angle;
    return angle;
}
}  // namespace

// ---- Bone

Bone::Bone(const BoneData& d, Skeleton& s, Bone* p) : data(d), skeleton(s), parent(p) { setToSetupPose(); }

void Bone::setToSetupPose() {
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    rotationIK = rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
    flipX = data.flipX;
    flipY = data.flipY;
}

// Turns the local pose into the 2x2 matrix m00..m11 plus the origin worldX, worldY. The parent's
// world values are read as they stand, so a parent has to be updated before its children.
void Bone::updateWorldTransform() {
    if (parent) {
        worldX = x * parent->m00 + y * parent->m01 + parent->worldX;
        worldY = x * parent->m10 + y * parent->m11 + parent->worldY;
        // Switching off inheritance affects just this bone's own axes. Its origin above still goes
        // through the parent's full matrix, scale and rotation included.
        if (data.inheritScale) {
            worldScaleX = parent->worldScaleX * scaleX;
            worldScaleY = parent->worldScaleY * scaleY;
        } else {
            worldScaleX = scaleX;
            worldScaleY = scaleY;
        }
        // Uses rotationIK rather than rotation, so a solved constraint shows up here while the
        // posed rotation stays intact. Skeleton::updateWorldTransform resets rotationIK to
        // rotation before each solve.
        worldRotation = data.inheritRotation ? parent->worldRotation + rotationIK : rotationIK;
        // Inequality works as exclusive or: a flip on both the parent and this bone cancels out.
        worldFlipX = parent->worldFlipX != flipX;
        worldFlipY = parent->worldFlipY != flipY;
    } else {
        // The skeleton's flips enter at the root alone; child bones receive them through the
        // parent's matrix and world flips.
        worldX = skeleton.flipX ? -x : x;
        worldY = skeleton.flipY ? -y : y;
        worldScaleX = scaleX;
        worldScaleY = scaleY;
        worldRotation = rotationIK;
        worldFlipX = skeleton.flipX != flipX;
        worldFlipY = skeleton.flipY != flipY;
    }
    float radians = worldRotation * kDegRad;
    float c = std::cos(radians), s = std::sin(radians);
    // A flip negates a whole matrix row, so it mirrors the result along a world axis after
    // rotation and scaling. IK has to undo that mirroring with unflipped().
    if (worldFlipX) {
        m00 = -c * worldScaleX;
        m01 = s * worldScaleY;
    } else {
        m00 = c * worldScaleX;
        m01 = -s * worldScaleY;
    }
    if (worldFlipY) {
        m10 = -s * worldScaleX;
        m11 = -c * worldScaleY;
    } else {
        m10 = s * worldScaleX;
        m11 = c * worldScaleY;
    }
}

// Inverts the 2x2 matrix by its determinant, undoing localToWorld. If a world scale is zero the
// matrix has no inverse, and the bone's own origin (0, 0) is returned instead of dividing by
// almost nothing.
void Bone::worldToLocal(float wx, float wy, float& lx, float& ly) const {
    float dx = wx - worldX, dy = wy - worldY;
    float det = m00 * m11 - m01 * m10;
    if (std::fabs(det) < 1e-12f) {
        lx = ly = 0;
        return;
    }
    lx = (m11 * dx - m01 * dy) / det;
    ly = (m00 * dy - m10 * dx) / det;
}

void Bone::localToWorld(float lx, float ly, float& wx, float& wy) const {
    wx = lx * m00 + ly * m01 + worldX;
    wy = lx * m10 + ly * m11 + worldY;
}

// ---- Slot

Slot::Slot(const SlotData& d, Bone& b, int i) : data(d), bone(b), index(i) {}

// The attachment is looked up through the skeleton, so the current skin takes part in the choice.
// An empty setup name, or one that isn't found, leaves the slot empty.
void Slot::setToSetupPose() {
    r = data.r;
    g = data.g;
    b = data.b;
    a = data.a;
    setAttachment(data.attachmentName.empty() ? nullptr : bone.skeleton.getAttachment(index, data.attachmentName));
}

// Even setting the same attachment again restarts its time and drops attachmentVertices, so
// vertices stored for the former attachment are not applied to the new one.
void Slot::setAttachment(Attachment* attachment) {
    attachment_ = attachment;
    attachmentTime_ = bone.skeleton.time;
    attachmentVertices.clear();
}

float Slot::getAttachmentTime() const { return bone.skeleton.time - attachmentTime_; }
// Stores a start time, not an age: with skeleton time 10 and t = 3 it keeps 7, and
// getAttachmentTime then returns 10 - 7 = 3.
void Slot::setAttachmentTime(float t) { attachmentTime_ = bone.skeleton.time - t; }

// ---- IK

IkConstraint::IkConstraint(const IkConstraintData& d, Skeleton& skeleton)
    : data(d), bendDirection(d.bendDirection), mix(d.mix) {
    // Constraint data points at shared bone data, so this skeleton's own bones are found by name;
    // they must exist before the constraint is built. A name without a match is left out, which
    // changes the count apply() chooses its solver by.
    for (const BoneData* bd : d.bones)
        if (Bone* b = skeleton.findBone(bd->name)) bones.push_back(b);
    if (d.target) target = skeleton.findBone(d.target->name);
}

// Reads the target's current world position, so world transforms must be up to date. A missing
// target, or a count other than one or two bones, leaves the pose unchanged.
void IkConstraint::apply() {
    if (!target) return;
    if (bones.size() == 1) apply(*bones[0], target->worldX, target->worldY, mix);
    else if (bones.size() == 2) apply(*bones[0], *bones[1], target->worldX, target->worldY, bendDirection, mix);
}

// Turns one bone so its x axis points at the target. Just rotationIK is written; the matrix stays
// old until the caller updates the bone's world transform.
void IkConstraint::apply(Bone& bone, float targetX, float targetY, float alpha) {
    float parentRotation = bone.data.inheritRotation && bone.parent ? bone.parent->worldRotation : 0;
    float aim = std::atan2(targetY - bone.worldY, targetX - bone.worldX) * kRadDeg;
    float local = unflipped(aim, bone.worldFlipX, bone.worldFlipY) - parentRotation;
    // Wrapping the difference, not the angle, avoids a long detour: from 170 to -170 the raw
    // difference is -340, wrapped 20, so alpha 0.5 gives 180.
    bone.rotationIK = bone.rotation + wrap180(local - bone.rotation) * alpha;
}

// Solves the triangle formed by the parent's origin, the child's origin and the target, then
// writes both rotationIK values. World transforms must still hold the pose from before this solve.
void IkConstraint::apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, float alpha) {
    if (alpha == 0) {
        parent.rotationIK = parent.rotation;
        child.rotationIK = child.rotation;
        return;
    }
    // The child's origin in the parent's scaled local frame fixes the first segment's length and angle.
    float cx = child.x, cy = child.y;
    // child.x and child.y are relative to the child's direct parent. With bones in between, the
    // point goes through world space to reach the frame of the constrained parent.
    if (child.parent != &parent && child.parent) {
        float wx, wy;
        child.parent->localToWorld(child.x, child.y, wx, wy);
        parent.worldToLocal(wx, wy, cx, cy);
    }
    float sx = parent.worldScaleX, sy = parent.worldScaleY;
    float ox = cx * sx, oy = cy * sy;
    float len1 = std::sqrt(ox * ox + oy * oy);
    float len2 = std::fabs(child.data.length * child.worldScaleX);
    // The first segment runs to the child's origin, which need not lie on the parent's x axis.
    // This angle between the two is taken off again when parentWorld is computed.
    float offset = std::atan2(oy, ox);
    // Seen without the parent's flips the pair is two plain rotating segments: the target is mirrored into
    // that view, and the child's own flips (those the parent lacks) mirror its segment once more.
    float dx = targetX - parent.worldX, dy = targetY - parent.worldY;
    if (parent.worldFlipX) dx = -dx;
    if (parent.worldFlipY) dy = -dy;
    float grandRotation = parent.data.inheritRotation && parent.parent ? parent.parent->worldRotation : 0;
    // A segment of almost no length would make the division below blow up, so the parent alone
    // aims at the target and the child keeps its posed rotation.
    if (len1 < 1e-4f || len2 < 1e-4f) {
        apply(parent, targetX, targetY, alpha);
        child.rotationIK = child.rotation;
        return;
    }
    float distanceSq = dx * dx + dy * dy;
    // Law of cosines for the angle by which the second segment turns away from the first. Lengths
    // 3 and 4 with the target at distance 5 give (25 - 9 - 16) / 24 = 0, a bend of 90 degrees.
    float cosBend = (distanceSq - len1 * len1 - len2 * len2) / (2 * len1 * len2);
    // Outside this range acos gives NaN. A target beyond reach clamps to 1, a straight limb; one
    // too close clamps to -1, a fully folded limb.
    cosBend = std::max(-1.0f, std::min(1.0f, cosBend));
    float bend = std::acos(cosBend) * (bendDirection < 0 ? -1.0f : 1.0f);
    // Turns the first segment back from the target line so the second ends on it. In the 3, 4, 5
    // case with the target at angle 0, the first points to about -53.1 and the second to 36.9
    // degrees.
    float firstAngle = std::atan2(dy, dx) - std::atan2(len2 * std::sin(bend), len1 + len2 * cosBend);
    float parentWorld = (firstAngle - offset) * kRadDeg;
    float childWorld = unflipped((firstAngle + bend) * kRadDeg, child.worldFlipX != parent.worldFlipX,
                                 child.worldFlipY != parent.worldFlipY);
    // Both bones are solved against the unmixed pose; only then is each local rotation mixed.
    float childParentWorld = 0;
    // The child's local rotation must be measured against where its parent will be after the
    // solve. A bone in between is taken to turn by the same amount as the constrained parent.
    if (child.data.inheritRotation && child.parent) {
        childParentWorld = child.parent == &parent
                               ? parentWorld
                               : child.parent->worldRotation + (parentWorld - parent.worldRotation);
    }
    float parentLocal = parentWorld - grandRotation;
    float childLocal = childWorld - childParentWorld;
    parent.rotationIK = parent.rotation + wrap180(parentLocal - parent.rotation) * alpha;
    child.rotationIK = child.rotation + wrap180(childLocal - child.rotation) * alpha;
}

// ---- Skeleton

Skeleton::Skeleton(const SkeletonData& d) : data(d) {
    bones.reserve(d.bones.size());
    for (const BoneData* bd : d.bones) {
        Bone* parent = nullptr;
        if (bd->parent) {
            // Matches parents by data address among the bones built so far, so a parent must come
            // before its children in d.bones. The update loops rely on the same order.
            for (size_t i = 0; i < bones.size(); ++i)
                if (&bones[i]->data == bd->parent) parent = bones[i];
        }
        bones.push_back(new Bone(*bd, *this, parent));
    }
    for (size_t i = 0; i < d.slots.size(); ++i) {
        const SlotData* sd = d.slots[i];
        Bone* bone = nullptr;
        for (Bone* b : bones)
            if (&b->data == sd->boneData) bone = b;
        if (!bone) bone = bones.empty() ? nullptr : bones[0];
        slots.push_back(new Slot(*sd, *bone, int(i)));
    }
    // Copies pointers only: slots owns the objects and keeps index order, while drawOrder can be
    // rearranged freely.
    drawOrder = slots;
    for (const IkConstraintData* ikd : d.ikConstraints) ikConstraints.push_back(new IkConstraint(*ikd, *this));
    // Collects the constrained bones and their descendants, so a solve need not update the whole
    // skeleton. One pass is enough because parents come first: in a chain A, B, C, constraining B
    // gives B and C. Entries share their index with ikConstraints.
    for (IkConstraint* ik : ikConstraints) {
        std::vector<Bone*> affected;
        for (Bone* b : bones) {
            bool moved = std::find(ik->bones.begin(), ik->bones.end(), b) != ik->bones.end() ||
                         (b->parent && std::find(affected.begin(), affected.end(), b->parent) != affected.end());
            if (moved) affected.push_back(b);
        }
        ikAffected_.push_back(affected);
    }
    setToSetupPose();
    updateWorldTransform();
}

// Frees what the constructor created; drawOrder and ikAffected_ hold further pointers to the same
// objects and must not be freed as well. The skeleton data is left alone.
Skeleton::~Skeleton() {
    for (Bone* b : bones) delete b;
    for (Slot* s : slots) delete s;
    for (IkConstraint* ik : ikConstraints) delete ik;
}

// Call after changing the pose and before reading world values. All bones are first placed without
// IK, since the solvers need valid world positions.
void Skeleton::updateWorldTransform() {
    for (Bone* b : bones) b->rotationIK = b->rotation;
    for (Bone* b : bones) b->updateWorldTransform();
    for (size_t i = 0; i < ikConstraints.size(); ++i) {
        ikConstraints[i]->apply();
        // Updating right after each solve lets later constraints see the moved bones, so the order
        // of the constraints matters.
        for (Bone* b : ikAffected_[i]) b->updateWorldTransform();
    }
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (Bone* b : bones) b->setToSetupPose();
    for (IkConstraint* ik : ikConstraints) {
        ik->bendDirection = ik->data.bendDirection;
        ik->mix = ik->data.mix;
    }
}

// Restores the draw order along with each slot's colour and attachment; bones and constraints are
// left to setBonesToSetupPose.
void Skeleton::setSlotsToSetupPose() {
    drawOrder = slots;
    for (Slot* s : slots) s->setToSetupPose();
}

Bone* Skeleton::findBone(const std::string& name) const {
    for (Bone* b : bones)
        if (b->data.name == name) return b;
    return nullptr;
}

int Skeleton::findBoneIndex(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i]->data.name == name) return int(i);
    return -1;
}

Slot* Skeleton::findSlot(const std::string& name) const {
    for (Slot* s : slots)
        if (s->data.name == name) return s;
    return nullptr;
}

int Skeleton::findSlotIndex(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->data.name == name) return int(i);
    return -1;
}

IkConstraint* Skeleton::findIkConstraint(const std::string& name) const {
    for (IkConstraint* ik : ikConstraints)
        if (ik->data.name == name) return ik;
    return nullptr;
}

// When a skin is already set, the new one gets the old one to work out the swap. Otherwise slots
// are filled by setup attachment name, and those the skin has nothing for keep what they show.
// Passing null forgets the skin without emptying any slot.
void Skeleton::setSkin(Skin* newSkin) {
    if (newSkin) {
        if (skin_) {
            newSkin->attachAll(*this, *skin_);
        } else {
            for (Slot* slot : slots) {
                if (slot->data.attachmentName.empty()) continue;
                if (Attachment* a = newSkin->getAttachment(slot->index, slot->data.attachmentName)) slot->setAttachment(a);
            }
        }
    }
    // Assigned last, because attachAll above still needs the old skin.
    skin_ = newSkin;
}

bool Skeleton::setSkinByName(const char* name) {
    if (!name) {
        setSkin(nullptr);
        return true;
    }
    // An unknown name returns false and leaves the current skin in place.
    Skin* s = data.findSkin(name);
    if (!s) {
        ENG_LOG("Skeleton: skin not found: %s", name);
        return false;
    }
    setSkin(s);
    return true;
}

// The current skin wins; the default skin fills in whatever it lacks.
Attachment* Skeleton::getAttachment(int slotIndex, const std::string& name) const {
    if (skin_) {
        if (Attachment* a = skin_->getAttachment(slotIndex, name)) return a;
    }
    if (data.defaultSkin) return data.defaultSkin->getAttachment(slotIndex, name);
    return nullptr;
}

Attachment* Skeleton::getAttachment(const std::string& slotName, const std::string& name) const {
    // An index from the data is valid here too, since the constructor makes one slot per entry in
    // the same order.
    int index = data.findSlotIndex(slotName);
    return index < 0 ? nullptr : getAttachment(index, name);
}

bool Skeleton::setAttachment(const std::string& slotName, const char* attachmentName) {
    Slot* slot = findSlot(slotName);
    if (!slot) {
        ENG_LOG("Skeleton: slot not found: %s", slotName.c_str());
        return false;
    }
    // Null and "" both empty the slot and count as success. A name that isn't found returns false
    // and leaves the slot as it was.
    if (!attachmentName || !*attachmentName) {
        slot->setAttachment(nullptr);
        return true;
    }
    Attachment* a = getAttachment(slot->index, attachmentName);
    if (!a) {
        ENG_LOG("Skeleton: attachment not found: %s, %s", slotName.c_str(), attachmentName);
        return false;
    }
    slot->setAttachment(a);
    return true;
}

// Measures the world vertices of the attached regions and meshes, so updateWorldTransform must
// have run for the current pose.
bool Skeleton::getBounds(float& minX, float& minY, float& maxX, float& maxY) const {
    // Starts with an inverted box, so the first vertex replaces both the minimum and the maximum.
    minX = minY = FLT_MAX;
    maxX = maxY = -FLT_MAX;
    std::vector<float> v;
    bool any = false;
    for (const Slot* slot : drawOrder) {
        const Attachment* att = slot->getAttachment();
        if (!att) continue;
        switch (att->type) {
            case AttachmentType::Region:
                // Four corners with x and y each. Resizing the shared buffer to the exact count in
                // each case keeps a larger earlier attachment's leftovers out of the loop below.
                v.resize(8);
                static_cast<const RegionAttachment*>(att)->computeWorldVertices(slot->bone, v.data());
                break;
            case AttachmentType::Mesh: {
                auto m = static_cast<const MeshAttachment*>(att);
                v.resize(size_t(m->getWorldVerticesLength()));
                m->computeWorldVertices(*slot, v.data());
                break;
            }
            case AttachmentType::SkinnedMesh: {
                auto m = static_cast<const SkinnedMeshAttachment*>(att);
                v.resize(size_t(m->getWorldVerticesLength()));
                m->computeWorldVertices(*slot, v.data());
                break;
            }
            default:
                // Moves on to the next slot, so the buffer still filled by an earlier one isn't
                // measured again.
                continue;
        }
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
            any = true;
        }
    }
    // Without a single vertex the inverted start values would leak out, so the box becomes zeros
    // and the result false.
    if (!any) minX = minY = maxX = maxY = 0;
    return any;
}

}  // namespace skel
