// QDSkeletonAnimation: creation, clone, playing, geometry, slot opacity and fades, bone bindings.
#include "framework/skeleton/QDSkeletonAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Mat4.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Shaders.h"
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "skeleton/Animation.h"
#include "skeleton/Atlas.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"

using eng::Rect;
using eng::Size;
using eng::Vec2;

namespace {

// Adds name-based playing, geometry queries, slot fades and bone-following nodes to the engine's
// skeleton node. Each frame the runtime moves the pose first, then bound nodes are placed from the
// new bone values, then fades step slot alphas on top of what the runtime left. Fades and bindings
// keep raw slot and bone pointers, so they are valid only as long as the skeleton. The skeleton
// data may be a shared object the node retains, data marked as its own, or a raw pointer from the
// caller, and clone picks its route by that.
const char* orEmpty(const char* s) { return s ? s : ""; }

// Root values when the skeleton has no bone named "root": nothing added, nothing turned or scaled.
struct RootValues {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

// Accepts null and then returns the neutral defaults, so callers can add and multiply without a
// check of their own.
RootValues rootValues(const skel::Bone* root) {
    RootValues v;
    if (root) {
        v.x = root->worldX;
        v.y = root->worldY;
        v.rotation = root->worldRotation;
        v.scaleX = root->worldScaleX;
        v.scaleY = root->worldScaleY;
    }
    return v;
}

// Rotation and scales summed or multiplied over a node and its ancestors.
struct ChainValues {
    float rotation = 0, scaleX = 1, scaleY = 1;
};

// The node itself is included. A node turned by 10 degrees and scaled by 2, inside a parent turned
// by 20 and scaled by 3, gives a rotation of 30 and a scale of 6.
ChainValues chainOf(const eng::Node* node) {
    ChainValues c;
    for (; node; node = node->getParent()) {
        c.rotation += node->getRotation();
        c.scaleX *= node->getScaleX();
        c.scaleY *= node->getScaleY();
    }
    return c;
}

}  // namespace

QDSkeletonAnimation::QDSkeletonAnimation() {
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
}

QDSkeletonAnimation::~QDSkeletonAnimation() {
    for (SlotAttachment& a : slotAttachments) {
        // The slot may have been given another attachment since, and that one is left in place.
        // The test has to come before the delete, or the slot would keep a pointer to freed
        // memory.
        if (a.slot && a.slot->getAttachment() == a.attachment) a.slot->setAttachment(nullptr);
        delete a.attachment;
        skel::Atlas::dispose(a.atlas);
    }
    slotAttachments.clear();
    boneBindings.clear();
    slotFades.clear();
    // The skeleton and its state refer to the shared data: they go before the data may.
    if (_state) _state->listener = nullptr;
    delete _state;
    // The pointers are nulled because the base class destructor still runs after this body and
    // must not meet a dangling one.
    _state = nullptr;
    delete _stateData;
    _stateData = nullptr;
    delete _skeleton;
    _skeleton = nullptr;
    if (skeletonData) skeletonData->release();
}

// ---------------------------------------------------------------- creation

QDSkeletonAnimation* QDSkeletonAnimation::createWithFile(const char* json, const char* atlas, float) {
    QDSkeletonData* data = QDSkeletonDataCache::getInstance()->addSkeletonData(json, atlas);
    if (!data) return nullptr;
    QDSkeletonAnimation* node = createWithData(data);
    if (node) {
        node->skeletonDataFile = orEmpty(json);
        node->atlasFile = orEmpty(atlas);
    }
    return node;
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithFile(const char* name, float scale) {
    const std::string base = orEmpty(name);
    // The name "hero" leads to hero.json and hero.atlas. The temporary strings live until the call
    // returns, and by then the node has its own copies of both names.
    return createWithFile((base + ".json").c_str(), (base + ".atlas").c_str(), scale);
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithFile(const char* json, skel::Atlas* atlas, float scale) {
    auto* node = new QDSkeletonAnimation();
    if (node->initWithFile(orEmpty(json), atlas, scale)) {
        node->skeletonDataFile = orEmpty(json);
        node->ownsSkeletonData = true;
        return static_cast<QDSkeletonAnimation*>(node->autorelease());
    }
    delete node;
    return nullptr;
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithData(QDSkeletonData* data) {
    auto* node = new QDSkeletonAnimation();
    if (node->initWithQDData(data)) return static_cast<QDSkeletonAnimation*>(node->autorelease());
    delete node;
    return nullptr;
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithData(skel::SkeletonData* data) {
    auto* node = new QDSkeletonAnimation();
    if (node->initWithRawData(data)) return static_cast<QDSkeletonAnimation*>(node->autorelease());
    delete node;
    return nullptr;
}

// skeletonData is set only after initialisation has worked, so the destructor releases exactly the
// reference taken here and a failed node releases nothing.
bool QDSkeletonAnimation::initWithQDData(QDSkeletonData* data) {
    if (!data || !initWithData(data->getSkeletonData(), false)) return false;
    skeletonData = data;
    data->retain();
    return true;
}

bool QDSkeletonAnimation::initWithRawData(skel::SkeletonData* data) { return initWithData(data, false); }

QDBase* QDSkeletonAnimation::clone(bool copyTouch, bool cloneOtherChildren) {
    QDSkeletonAnimation* c = nullptr;
    if (skeletonData) {
        c = createWithData(skeletonData);
    } else if (ownsSkeletonData) {
        c = createWithFile(skeletonDataFile.c_str(), atlasFile.c_str(), 1);
    } else {
        c = createWithData(_data);
    }
    if (!c) return nullptr;
    c->skeletonDataFile = skeletonDataFile;
    c->atlasFile = atlasFile;
    copyProperties(this, c, copyTouch);
    c->setOpacity(getOpacity());
    c->setColor(getColor());
    cloneSubNodes(this, c, copyTouch, cloneOtherChildren);
    return c;
}

// Unlike clone, this hands over the raw data pointer, takes no reference on the shared object and
// copies no child nodes. Something else has to keep the data alive as long as the copy.
QDSkeletonAnimation* QDSkeletonAnimation::cloneWithSkeletonData(bool withProperties, bool copyTouch) {
    QDSkeletonAnimation* c = createWithData(_data);
    if (!c) return nullptr;
    c->skeletonDataFile = skeletonDataFile;
    c->atlasFile = atlasFile;
    if (withProperties) {
        copyProperties(this, c, copyTouch);
        c->setOpacity(getOpacity());
        c->setColor(getColor());
    }
    return c;
}

// ---------------------------------------------------------------- kind hooks, stage

void QDSkeletonAnimation::applyGrayProgram() {
    // The state is saved once only. A second call while gray would otherwise store the gray state
    // as the one to give back.
    if (!programStateSaved) {
        // The skeleton makes its default state on first use; keep that one to give back.
        eng::safeAssign(savedProgramState, getGLProgramState());
        programStateSaved = true;
    }
    if (eng::Program* p = getGrayProgram()) setGLProgramState(eng::ProgramState::create(p));
}

void QDSkeletonAnimation::restoreProgramState() {
    if (!programStateSaved) return;
    setGLProgramState(savedProgramState
                          ? savedProgramState
                          : eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR_NOMVP));
    // Our reference goes only after the state has been set on the node, since releasing it first
    // could free it. With the flag cleared, the next applyGrayProgram saves afresh.
    eng::safeRelease(savedProgramState);
    programStateSaved = false;
}

void QDSkeletonAnimation::onEnter() {
    doOnEnter();
    eng::SkeletonNode::onEnter();
}

void QDSkeletonAnimation::onExit() {
    doOnExit();
    eng::SkeletonNode::onExit();
}

void QDSkeletonAnimation::onEnterTransitionDidFinish() { eng::SkeletonNode::onEnterTransitionDidFinish(); }

// ---------------------------------------------------------------- frame

void QDSkeletonAnimation::update(float dt) {
    eng::SkeletonNode::update(dt);
    updateBindings();
    updateFades(dt);
}

// Puts each bound node on its bone by way of world space, because the node may hang under a parent
// unrelated to this skeleton.
void QDSkeletonAnimation::updateBindings() {
    if (boneBindings.empty()) return;
    // Bindings whose node went elsewhere are dropped: nothing reads a freed node.
    boneBindings.erase(std::remove_if(boneBindings.begin(), boneBindings.end(),
                                      [](const std::unique_ptr<BoneBinding>& b) { return !b->node; }),
                       boneBindings.end());
    // The root and this node's own chain are the same for every binding and are worked out once;
    // the chain above a bound node depends on its parent and is worked out per binding.
    const RootValues root = rootValues(rootBone());
    const ChainValues self = chainOf(this);
    for (const std::unique_ptr<BoneBinding>& held : boneBindings) {
        BoneBinding& b = *held;
        eng::Node* node = b.node.get();
        // A node without a parent has no space to be placed in. Its binding stays and takes effect
        // once the node is added somewhere.
        if (!node || !node->getParent()) continue;
        eng::Node* parent = node->getParent();
        // The offset is added along this node's axes, so it does not turn with the bone.
        Vec2 local(root.x + b.bone->worldX + b.offset.x, root.y + b.bone->worldY + b.offset.y);
        node->setPosition(parent->convertToNodeSpace(convertToWorldSpace(local)));
        if (b.followRotation || b.followScale) {
            const ChainValues above = chainOf(parent);
            // Bone angles run the opposite way to node angles, hence the minus. The parent's chain
            // is subtracted because the node inherits it: with the bone at 30, the root at 0, no
            // offset, this chain at 10 and the parent's at 25, the node gets -30 + 10 - 25 = -45,
            // which shows as -20 under that parent.
            if (b.followRotation)
                node->setRotation(-(b.bone->worldRotation + root.rotation) + b.rotationOffset +
                                  self.rotation - above.rotation);
            // Dividing by the parent's chain cancels what the node inherits, so that chain must
            // not have a zero scale. With a bone scale of 1.5, this chain at 2, the parent's at 3
            // and the other factors 1, the node gets 1 and shows at 3, which is 1.5 times 2.
            if (b.followScale) {
                node->setScaleX(b.bone->worldScaleX * root.scaleX * self.scaleX / above.scaleX *
                                b.scaleFactor);
                node->setScaleY(b.bone->worldScaleY * root.scaleY * self.scaleY / above.scaleY *
                                b.scaleFactor);
            }
        }
    }
}

void QDSkeletonAnimation::updateFades(float dt) {
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones.
    if (slotFades.empty() || !(dt > 0)) return;
    for (SlotFade& f : slotFades) {
        float alpha = f.slot->a + f.speed * dt;
        // The sign of the speed tells on which side the target counts as reached, and the last
        // step is clamped to it. At speed -0.4, an alpha of 0.21 and a step of 0.1 seconds would
        // give 0.17, so 0.2 is used if that is the target.
        if ((f.speed > 0 && alpha >= f.target) || (f.speed < 0 && alpha <= f.target)) {
            alpha = f.target;
            f.ended = true;
        }
        f.slot->a = alpha;
    }
    // Ended fades are erased after the loop, as erasing inside it would invalidate its iterators.
    slotFades.erase(
        std::remove_if(slotFades.begin(), slotFades.end(), [](const SlotFade& f) { return f.ended; }),
        slotFades.end());
}

void QDSkeletonAnimation::onAnimationStateEvent(int trackIndex, skel::EventType type,
                                                const skel::Event* event, int loopCount) {
    eng::SkeletonNode::onAnimationStateEvent(trackIndex, type, event, loopCount);
    // Only starts are recorded, so getAnimationName still knows the last started animation when
    // the track is already empty, while getPlayingAnimationName asks the live track.
    if (type != skel::EventType::Start) return;
    const skel::TrackEntry* entry = getCurrent(trackIndex);
    if (entry && entry->animation) startedAnimationNames[trackIndex] = entry->animation->name;
}

void QDSkeletonAnimation::onTrackEntryEvent(skel::TrackEntry* entry, int trackIndex, skel::EventType type,
                                            const skel::Event* event, int loopCount) {
    eng::SkeletonNode::onTrackEntryEvent(entry, trackIndex, type, event, loopCount);
}

// ---------------------------------------------------------------- playing

skel::TrackEntry* QDSkeletonAnimation::playAnimation(const char* name, bool loop, int track) {
    // Undoes the negative scale that playAnimationReverse leaves behind. A scale of 0 is kept, so
    // a node stopped by pauseAllAnimation stays stopped.
    if (getTimeScale() < 0) setTimeScale(-getTimeScale());
    return setAnimation(track, orEmpty(name), loop);
}

skel::TrackEntry* QDSkeletonAnimation::addAnimation(const char* name, bool loop, int track, float delay) {
    return eng::SkeletonNode::addAnimation(track, orEmpty(name), loop, delay);
}

skel::TrackEntry* QDSkeletonAnimation::playAnimationReverse(const char* name, bool loop) {
    // Reverse play starts the animation normally, jumps close to its end and then lets the time
    // scale of -1 run it back. That scale belongs to the whole node, so other tracks jump and run
    // backwards as well.
    skel::TrackEntry* entry = playAnimation(name, loop, 0);
    if (!entry || !entry->animation) return entry;
    // The jump stops 0.01 seconds short of the end. A 2 second animation goes to 1.99, or to about
    // 19999.99 when looping, which leaves ten thousand passes to play backwards.
    const float duration = entry->animation->duration;
    // The jump has to cover its full length whatever scale was set before, even 0.
    setTimeScale(1);
    // The runtime's advance only: running fades and bindings keep their own clock.
    eng::SkeletonNode::update((loop ? duration * 10000 : duration) - 0.01f);
    // The pose has changed outside update, so bound nodes are placed again now and do not trail
    // until the next frame.
    updateBindings();
    setTimeScale(-1);
    return entry;
}

void QDSkeletonAnimation::stopAnimation(int track) { clearTrack(track); }

void QDSkeletonAnimation::stopAllAnimation() { clearTracks(); }

skel::Animation* QDSkeletonAnimation::getAnimation(const char* name) const {
    return _data->findAnimation(orEmpty(name));
}

skel::EventData* QDSkeletonAnimation::getEvent(const char* name) const {
    return _data->findEvent(orEmpty(name));
}

bool QDSkeletonAnimation::isSkeletonAniCompleted(int track) const {
    const skel::TrackEntry* entry = getCurrent(track);
    // An empty track counts as completed, so a caller waiting for the end is not kept waiting.
    if (!entry || !entry->animation) return true;
    // Entry time is never wrapped: a looping entry counts as completed after its first pass.
    return entry->time >= entry->animation->duration;
}

bool QDSkeletonAnimation::isAnimationLoop(int track) const {
    if (track < 0 || track >= _state->getTrackCount()) return false;
    const skel::TrackEntry* entry = getCurrent(track);
    return entry && entry->loop;
}

std::string QDSkeletonAnimation::getPlayingAnimationName(int track) const {
    const skel::TrackEntry* entry = getCurrent(track);
    return entry && entry->animation ? entry->animation->name : std::string();
}

std::string QDSkeletonAnimation::getAnimationName(int track) const {
    auto it = startedAnimationNames.find(track);
    return it == startedAnimationNames.end() ? std::string() : it->second;
}

void QDSkeletonAnimation::setAnimationMix(const char* from, const char* to, float duration, int) {
    setMix(orEmpty(from), orEmpty(to), duration);
}

void QDSkeletonAnimation::setAnimationMix(const char** names, int count, float duration, int) {
    if (!names) return;
    // Mixes have a direction, so each ordered pair is set: three names make six calls.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            if (i != j) setMix(orEmpty(names[i]), orEmpty(names[j]), duration);
}

float QDSkeletonAnimation::getAnimationEventTime(const char* animation, const char* event, const char* text,
                                                 int timeline) const {
    // Gives the time of the first match, or -1 when the animation, timeline or event is not found.
    // A null text accepts any string value, and timeline -1 searches them all. Timelines are
    // walked in index order, so with several event timelines the match need not be the earliest in
    // time.
    const skel::Animation* a = getAnimation(animation);
    if (!a) return -1;
    const std::string eventName = orEmpty(event);
    size_t first = 0, last = a->timelines.size();
    if (timeline != -1) {
        if (timeline < 0 || size_t(timeline) >= a->timelines.size()) return -1;
        first = size_t(timeline);
        last = first + 1;
    }
    for (size_t i = first; i < last; ++i) {
        // The index counts timelines of every kind; those that hold no events give null here and
        // are passed over.
        const auto* events = dynamic_cast<const skel::EventTimeline*>(a->timelines[i]);
        if (!events) continue;
        for (const skel::Event* e : events->events) {
            if (!e->data || e->data->name != eventName) continue;
            if (text && e->stringValue != text) continue;
            return e->time;
        }
    }
    return -1;
}

// The previous scale is overwritten and not remembered, so resumeAllAnimation has to be told the
// speed and direction again.
void QDSkeletonAnimation::pauseAllAnimation() { setTimeScale(0); }

void QDSkeletonAnimation::resumeAllAnimation(float scale) { setTimeScale(scale); }

// Stops this entry alone while other tracks go on. Only null is filtered, so the entry must still
// be alive.
void QDSkeletonAnimation::pauseAnimation(skel::TrackEntry* entry) {
    if (entry) entry->timeScale = 0;
}

void QDSkeletonAnimation::resumeAnimation(skel::TrackEntry* entry, float scale) {
    if (entry) entry->timeScale = scale;
}

// Moves the entry's clock only; the pose follows when the runtime next applies the animation.
void QDSkeletonAnimation::seekAnimation(skel::TrackEntry* entry, float seconds) {
    if (entry) entry->time = seconds;
}

// ---------------------------------------------------------------- geometry

skel::Bone* QDSkeletonAnimation::rootBone() const { return _skeleton->findBone("root"); }

Vec2 QDSkeletonAnimation::rootWorldPosition() const {
    const RootValues r = rootValues(rootBone());
    return Vec2(r.x, r.y);
}

// Uses the same sum as updateBindings, so a node bound without an offset sits at this point. An
// unknown name gives (0, 0), which looks the same as a bone lying there.
Vec2 QDSkeletonAnimation::getBonePosition(const char* bone) const {
    const skel::Bone* b = findBone(orEmpty(bone));
    if (!b) return Vec2(0, 0);
    return rootWorldPosition() + Vec2(b->worldX, b->worldY);
}

Vec2 QDSkeletonAnimation::getBoneWorldPosition(const char* bone) const {
    // Without this check an unknown bone would give the world position of this node's origin
    // instead of (0, 0).
    if (!findBone(orEmpty(bone))) return Vec2(0, 0);
    return convertToWorldSpace(getBonePosition(bone));
}

Vec2 QDSkeletonAnimation::getSlotPosition(const char* slot) const {
    const skel::Slot* s = findSlot(orEmpty(slot));
    if (!s) return Vec2(0, 0);
    return rootWorldPosition() + Vec2(s->bone.worldX, s->bone.worldY);
}

Vec2 QDSkeletonAnimation::getSlotWorldPosition(const char* slot) const {
    if (!findSlot(orEmpty(slot))) return Vec2(0, 0);
    return convertToWorldSpace(getSlotPosition(slot));
}

bool QDSkeletonAnimation::getSlotInfo(const char* slot, Vec2* anchorOut, Vec2* positionOut, Size* sizeOut,
                                      float* rotationOut) const {
    const skel::Slot* s = findSlot(orEmpty(slot));
    const skel::Attachment* att = s ? s->getAttachment() : nullptr;
    // Only region attachments carry the values read below. On failure the outputs are left
    // untouched, and getSlotAnchorPoint relies on that.
    if (!att || att->getType() != skel::AttachmentType::Region) return false;
    const auto* r = static_cast<const skel::RegionAttachment*>(att);
    const float rad = r->rotation * float(M_PI) / 180;
    const float c = std::cos(rad), sn = std::sin(rad);
    const float w = r->width * r->scaleX, h = r->height * r->scaleY;
    if (anchorOut) {
        // The anchor is the point of the region that lies on the bone: the region's offset is
        // reversed, turned back by its rotation and divided by the scaled size. An offset of (10,
        // 0) without rotation and a width of 100 gives -10 / 100 + 0.5 = 0.4. A zero size falls
        // back to the centre.
        anchorOut->x = w != 0 ? (-r->x * c - r->y * sn) / w + 0.5f : 0.5f;
        anchorOut->y = h != 0 ? (r->x * sn - r->y * c) / h + 0.5f : 0.5f;
    }
    if (positionOut)
        *positionOut = getPosition() + rootWorldPosition() + Vec2(s->bone.worldX, s->bone.worldY);
    // This is the region's own size, without the scale that went into the anchor.
    if (sizeOut) *sizeOut = Size(r->width, r->height);
    if (rotationOut) *rotationOut = s->bone.rotation;
    return true;
}

Vec2 QDSkeletonAnimation::getSlotAnchorPoint(const char* slot) const {
    // The centre is the answer for a slot that is unknown, empty or holds no region.
    Vec2 anchor(0.5f, 0.5f);
    getSlotInfo(slot, &anchor, nullptr, nullptr, nullptr);
    return anchor;
}

void QDSkeletonAnimation::setTouchAbleSize(const Size& size) {
    const Vec2& a = getAnchorPoint();
    // The rectangle is laid around the anchor point as origin: 200 by 100 with anchor (0.5, 0)
    // becomes x -100, y 0, width 200, height 100.
    setCustomizeTouchRect(Rect(-size.width * a.x, -size.height * a.y, size.width, size.height), true);
}

Rect QDSkeletonAnimation::getContentRectInNode() {
    Rect box = eng::SkeletonNode::getBoundingBox();
    const float sx = getScaleX(), sy = getScaleY();
    // The runtime's box is in the parent's space with position and scale in it: undo both, mirrors included.
    if (sx < 0) box.origin.x += box.size.width;
    if (sy < 0) box.origin.y += box.size.height;
    // Traced on x with scale -2 and position 100, a box from 40 to 80 starts from its right edge
    // 80, becomes -20 here, 20 after the sign change and 10 after the division, with width 20.
    // Back again, 10 to 30 maps to 80 to 40.
    box.origin -= getPosition();
    if (sx < 0) box.origin.x = -box.origin.x;
    if (sy < 0) box.origin.y = -box.origin.y;
    const float ax = std::fabs(sx), ay = std::fabs(sy);
    // A zero scale cannot be undone, so the result is an empty rectangle and not a division by
    // zero.
    if (ax == 0 || ay == 0) return Rect(0, 0, 0, 0);
    return Rect(box.origin.x / ax, box.origin.y / ay, box.size.width / ax, box.size.height / ay);
}

// A turned node's box is taken back to node space and sent through the full transform, which gives
// the upright box around it. getContentRectInNode asks the base class for its box, not this
// override, so the two do not call each other endlessly.
Rect QDSkeletonAnimation::getBoundingBox() const {
    if (getRotation() != 0) {
        Rect inNode = const_cast<QDSkeletonAnimation*>(this)->getContentRectInNode();
        return eng::rectApply(inNode, getNodeToParentTransform());
    }
    return eng::SkeletonNode::getBoundingBox();
}

Rect QDSkeletonAnimation::getContentRectInWorld() {
    Rect box = getBoundingBox();
    // The box is already in the parent's space, so the parent's transform is the one to apply;
    // this node's own would count twice.
    if (eng::Node* parent = getParent()) return eng::rectApply(box, parent->getNodeToWorldTransform());
    return box;
}

Size QDSkeletonAnimation::getContentScaleSize() { return getBoundingBox().size; }

bool QDSkeletonAnimation::containsTouchLocation(eng::Touch* touch) {
    return QDBase::containsTouchLocation(touch);
}

// ---------------------------------------------------------------- slot opacity and fades

void QDSkeletonAnimation::setSlotOpacity(const char* slot, uint8_t opacity) {
    // A running fade is not stopped; it goes on from this value at its old speed.
    if (skel::Slot* s = findSlot(orEmpty(slot))) s->a = opacity / 255.f;
}

uint8_t QDSkeletonAnimation::getSlotOpacity(const char* slot) const {
    const skel::Slot* s = findSlot(orEmpty(slot));
    // The product is cut off, not rounded, so an alpha of 0.5 reads as 127. An unknown slot reads
    // as fully opaque.
    return s ? uint8_t(s->a * 255) : 255;
}

void QDSkeletonAnimation::slotFadeTo(const char* slot, float duration, uint8_t opacity) {
    skel::Slot* s = findSlot(orEmpty(slot));
    // The duration divides below, so zero, negative and NaN are refused, and a fade already
    // running on the slot goes on.
    if (!s || !(duration > 0)) return;
    // The running fade stops first, so a fade-in just after a fade-out is compared with where it stands.
    stopSlotFadeTo(slot);
    if (opacity == uint8_t(s->a * 255)) return;
    SlotFade f;
    f.slot = s;
    f.target = opacity / 255.f;
    // Speed is alpha per second with a sign: from 1 to opacity 51 in 2 seconds, the target is 0.2
    // and the speed -0.4.
    f.speed = (f.target - s->a) / duration;
    slotFades.push_back(f);
}

void QDSkeletonAnimation::stopSlotFadeTo(const char* slot) {
    const skel::Slot* s = findSlot(orEmpty(slot));
    if (!s) return;
    auto it =
        std::find_if(slotFades.begin(), slotFades.end(), [s](const SlotFade& f) { return f.slot == s; });
    // slotFadeTo stops the old fade before adding one, so a slot has at most one entry and the
    // first match is enough. The alpha stays where the fade had brought it.
    if (it != slotFades.end()) slotFades.erase(it);
}

void QDSkeletonAnimation::clearSlotFadeTo() { slotFades.clear(); }

// ---------------------------------------------------------------- bone bindings

bool QDSkeletonAnimation::bindNodeToBone(eng::Node* node, const std::string& bone, const Vec2& offset,
                                         bool followRotation, float rotationOffset, bool followScale,
                                         float scaleFactor) {
    skel::Bone* b = findBone(bone);
    if (!b || !node) return false;
    auto binding = std::make_unique<BoneBinding>();
    binding->node.reset(node);
    binding->bone = b;
    binding->offset = offset;
    binding->followRotation = followRotation;
    binding->rotationOffset = rotationOffset;
    binding->followScale = followScale;
    binding->scaleFactor = scaleFactor;
    // The node is not moved until bindings are next updated. Binding it twice makes two entries,
    // applied in this order, so the later one decides the position.
    boneBindings.push_back(std::move(binding));
    return true;
}

void QDSkeletonAnimation::removeBindNode(eng::Node* node) {
    auto it = std::find_if(boneBindings.begin(), boneBindings.end(),
                           [node](const std::unique_ptr<BoneBinding>& b) { return b->node.get() == node; });
    // Takes out the earliest binding of this node only; a second one would go on moving it.
    if (it != boneBindings.end()) boneBindings.erase(it);
}
