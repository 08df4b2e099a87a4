// QDSkeletonAnimation: the framework's skeleton node: playing by name, event times, slot fades, nodes that
// follow bones, run-time slot textures and a touch area from the skeleton's bounds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/node/QDBase.h"
#include "framework/node/QDWeakNode.h"
#include "skeleton/node/SkeletonNode.h"

namespace skel {
class Animation;
class Atlas;
class Bone;
class RegionAttachment;
class Slot;
struct EventData;
struct TrackEntry;
}  // namespace skel

namespace eng {
class Image;
class Texture2D;
class Touch;
}  // namespace eng

class QDSkeletonData;

class QDSkeletonAnimation : public eng::SkeletonNode, public QDBase {
public:
    // ---- creation (autoreleased; null when the skeleton cannot be made) ----
    // The cache's shared data for json (loaded when absent); scale is not applied.
    static QDSkeletonAnimation* createWithFile(const char* json, const char* atlas, float scale);
    // name + ".json" with name + ".atlas".
    static QDSkeletonAnimation* createWithFile(const char* name, float scale);
    // The runtime's own loading over an atlas the caller keeps alive; the node owns the data.
    static QDSkeletonAnimation* createWithFile(const char* json, skel::Atlas* atlas, float scale);
    // Over the shared data, which the node retains.
    static QDSkeletonAnimation* createWithData(QDSkeletonData* data);
    // Over raw data, neither owned nor retained.
    static QDSkeletonAnimation* createWithData(skel::SkeletonData* data);

    ~QDSkeletonAnimation() override;

    // ---- QDBase operations ----
    void loadSpriteTexture(bool) override {}
    void unloadSpriteTexture() override {}
    eng::Size getContentScaleSize() override;
    eng::Rect getContentRectInWorld() override;
    eng::Rect getContentRectInNode() override;
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override;
    // Over the same raw data; with copyProperties also the framework properties, opacity and colour.
    virtual QDSkeletonAnimation* cloneWithSkeletonData(bool copyProperties, bool copyTouch);
    void loadSpriteTextureAddSuffix(const char*, const char*, bool) override {}
    void loadSpriteTextureRemoveSuffix(const char*, bool) override {}
    bool containsTouchLocation(eng::Touch* touch) override;

    QDInstanceType getQDInstanceType() const override { return QDInstanceTypeSkeletonAnimation; }
    // The skeleton draws with the node's one program state: gray swaps its program, restore puts it back.
    void applyGrayProgram() override;
    void restoreProgramState() override;

    // ---- stage, frame ----
    void onEnter() override;
    void onExit() override;
    void onEnterTransitionDidFinish() override;
    eng::Rect getBoundingBox() const override;
    void update(float dt) override;
    void onAnimationStateEvent(int trackIndex, skel::EventType type, const skel::Event* event,
                               int loopCount) override;
    void onTrackEntryEvent(skel::TrackEntry* entry, int trackIndex, skel::EventType type,
                           const skel::Event* event, int loopCount) override;

    // ---- files ----
    const std::string& getSkeletonDataFile() const { return skeletonDataFile; }
    void setSkeletonDataFile(const std::string& file) { skeletonDataFile = file; }
    const std::string& getAtlasFile() const { return atlasFile; }
    void setAtlasFile(const std::string& file) { atlasFile = file; }
    bool isOwnsSkeletonData() const { return ownsSkeletonData; }
    QDSkeletonData* getQDSkeletonData() const { return skeletonData; }

    // ---- playing (track 0 unless given) ----
    skel::TrackEntry* playAnimation(const char* name, bool loop = false, int track = 0);
    skel::TrackEntry* addAnimation(const char* name, bool loop = false, int track = 0, float delay = 0);
    using eng::SkeletonNode::addAnimation;
    // From the last pose back to the first; the time scale stays -1 until the next playAnimation.
    skel::TrackEntry* playAnimationReverse(const char* name, bool loop);
    void stopAnimation(int track = 0);
    void stopAllAnimation();
    skel::Animation* getAnimation(const char* name) const;
    skel::EventData* getEvent(const char* name) const;
    bool isSkeletonAniCompleted(int track = 0) const;
    bool isAnimationLoop(int track = 0) const;
    // The current entry's animation, "" when none.
    std::string getPlayingAnimationName(int track = 0) const;
    // The animation last started on the track; kept after it ends; "" when none ever started.
    std::string getAnimationName(int track = 0) const;
    void setAnimationMix(const char* from, const char* to, float duration, int unused = 0);
    // Every ordered pair of different names.
    void setAnimationMix(const char** names, int count, float duration, int unused = 0);
    // The time of the first event frame named event (and with string value text when text is not null); in
    // all timelines for timeline -1, else only that one. -1 when none, the animation is missing or the
    // timeline index is out of range.
    float getAnimationEventTime(const char* animation, const char* event, const char* text = nullptr,
                                int timeline = -1) const;
    void pauseAllAnimation();
    void resumeAllAnimation(float scale = 1);
    void pauseAnimation(skel::TrackEntry* entry);
    void resumeAnimation(skel::TrackEntry* entry, float scale = 1);
    void seekAnimation(skel::TrackEntry* entry, float seconds);

    // ---- geometry ----
    // Root plus bone, in node space; (0, 0) for a missing bone.
    eng::Vec2 getBonePosition(const char* bone) const;
    eng::Vec2 getBoneWorldPosition(const char* bone) const;
    eng::Vec2 getSlotPosition(const char* slot) const;
    eng::Vec2 getSlotWorldPosition(const char* slot) const;
    // From the slot's region attachment; (0.5, 0.5) without one.
    eng::Vec2 getSlotAnchorPoint(const char* slot) const;
    // False when the slot or its region attachment is missing.
    bool getSlotInfo(const char* slot, eng::Vec2* anchorOut, eng::Vec2* positionOut, eng::Size* sizeOut,
                     float* rotationOut) const;
    // Touch rectangle (-w x anchor x, -h x anchor y, w, h) in node space.
    void setTouchAbleSize(const eng::Size& size);

    // ---- slots ----
    void setSlotOpacity(const char* slot, uint8_t opacity);
    uint8_t getSlotOpacity(const char* slot) const;
    void slotFadeTo(const char* slot, float duration, uint8_t opacity);
    void slotFadeIn(const char* slot, float duration) { slotFadeTo(slot, duration, 255); }
    void slotFadeOut(const char* slot, float duration) { slotFadeTo(slot, duration, 0); }
    void stopSlotFadeTo(const char* slot);
    void clearSlotFadeTo();
    size_t getSlotFadeCount() const { return slotFades.size(); }

    // ---- bone bindings ----
    // False when the bone is missing. A framework node is held weakly, an engine node retained.
    bool bindNodeToBone(eng::Node* node, const std::string& bone, const eng::Vec2& offset = eng::Vec2(),
                        bool followRotation = false, float rotationOffset = 0, bool followScale = false,
                        float scaleFactor = 1);
    // The first binding of node.
    void removeBindNode(eng::Node* node);
    size_t getBindingCount() const { return boneBindings.size(); }

    // ---- slot textures ----
    // The slot shows texture name (registry, else the texture cache's file) in a run-time region placed where
    // the slot's model attachment sits. Nothing for a missing slot or texture, or a name the atlas cannot
    // carry.
    void setSlotTexture(const char* slot, const char* texture, const char* format, bool flipped);
    void setSlotTexture(const char* slot, eng::Texture2D* texture, bool flipped);
    // Disposes the slot's run-time attachment and empties the slot.
    void clearSlotTexture(const char* slot);
    // Writes the image's pixels (zeros when null) into the page at the attachment's region. False for a
    // missing slot or attachment, a kind without a region, or an image smaller than the region.
    bool setSlotAttachmentTexture(const char* slot, const char* attachment, eng::Image* image);
    bool setSlotAttachmentTexture(const char* slot, const char* attachment, const char* imageFile);
    size_t getSlotAttachmentCount() const { return slotAttachments.size(); }

    // The in-memory atlas text of a run-time slot texture; "" when name or format hold control characters.
    static std::string slotAtlasText(const std::string& name, const std::string& format, float width,
                                     float height, bool flipped);

protected:
    QDSkeletonAnimation();
    bool initWithQDData(QDSkeletonData* data);
    bool initWithRawData(skel::SkeletonData* data);

    struct BoneBinding {
        QDWeakNode node;
        skel::Bone* bone = nullptr;
        eng::Vec2 offset;
        bool followRotation = false;
        float rotationOffset = 0;
        bool followScale = false;
        float scaleFactor = 1;
    };
    struct SlotFade {
        skel::Slot* slot = nullptr;
        float speed = 0;
        float target = 0;
        bool ended = false;
    };
    struct SlotAttachment {
        skel::Slot* slot = nullptr;
        skel::Atlas* atlas = nullptr;
        skel::RegionAttachment* attachment = nullptr;
        bool fromModel = false;  // placed where a region of the slot was, not at the bare bone
    };

    // The bone named "root", or null (then a neutral root is used).
    skel::Bone* rootBone() const;
    eng::Vec2 rootWorldPosition() const;
    void updateBindings();
    void updateFades(float dt);
    // Disposes the run-time attachment this node made for slot, emptying the slot when it shows it.
    bool disposeSlotAttachment(skel::Slot* slot);

    std::string skeletonDataFile;
    std::string atlasFile;
    bool ownsSkeletonData = false;
    QDSkeletonData* skeletonData = nullptr;
    std::vector<SlotAttachment> slotAttachments;
    std::vector<std::unique_ptr<BoneBinding>> boneBindings;
    std::vector<SlotFade> slotFades;
    std::map<int, std::string> startedAnimationNames;
};
