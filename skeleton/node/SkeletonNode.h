// The engine node that shows a skeleton: updates its animation state each frame, draws its attachments, and
// gives its bounds and bone positions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"
#include "skeleton/AnimationState.h"

namespace skel {
class Atlas;
class Attachment;
class Bone;
class Skeleton;
class SkeletonData;
class Slot;
struct Event;
}  // namespace skel

namespace eng {

class Texture2D;

// Skeleton coordinates are the node's own space (content size 0, anchor (0, 0)). Every instance has its own
// skeleton and animation state, so many nodes over one shared data are independent.
class SkeletonNode : public Node {
public:
    using StartListener = std::function<void(int trackIndex)>;
    using EndListener = std::function<void(int trackIndex)>;
    using CompleteListener = std::function<void(int trackIndex, int loopCount)>;
    using EventListener = std::function<void(int trackIndex, const skel::Event* event)>;

    // Over shared data; the node disposes it only when ownsData. Null for null data.
    static SkeletonNode* createWithData(skel::SkeletonData* data, bool ownsData = false);
    // Reads both files through the file utilities; the node owns data and atlas. Null with a log line when
    // either cannot be made.
    static SkeletonNode* createWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale = 1);
    // The atlas stays the caller's (it must outlive the node); the node owns the data.
    static SkeletonNode* createWithFile(const std::string& jsonFile, skel::Atlas* atlas, float scale = 1);

    ~SkeletonNode() override;

    // ---- frame ----
    // state.update(dt x timeScale), apply, updateWorldTransform. Scheduled on entering the stage; may be
    // called directly (reverse play advances a node so).
    void update(float dt) override;
    void onEnter() override;
    // Negative runs the animations back, 0 pauses them.
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    // ---- animations ----
    skel::TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    skel::TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    skel::TrackEntry* getCurrent(int trackIndex = 0) const;
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    // False with a log line when either animation is missing.
    bool setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);

    // ---- listeners: one of each kind, setting replaces ----
    void setStartListener(const StartListener& listener) { _startListener = listener; }
    void setEndListener(const EndListener& listener) { _endListener = listener; }
    void setCompleteListener(const CompleteListener& listener) { _completeListener = listener; }
    void setEventListener(const EventListener& listener) { _eventListener = listener; }
    // Per entry; the node takes over the entry's listener for these.
    void setTrackStartListener(skel::TrackEntry* entry, const StartListener& listener);
    void setTrackEndListener(skel::TrackEntry* entry, const EndListener& listener);
    void setTrackCompleteListener(skel::TrackEntry* entry, const CompleteListener& listener);
    void setTrackEventListener(skel::TrackEntry* entry, const EventListener& listener);

    // News of the animation state: calls the node's listener of that kind. Kinds that override call the base.
    virtual void onAnimationStateEvent(int trackIndex, skel::EventType type, const skel::Event* event,
                                       int loopCount);
    // News of one entry with per-entry listeners (sent before the state's): calls that entry's listener.
    virtual void onTrackEntryEvent(skel::TrackEntry* entry, int trackIndex, skel::EventType type,
                                   const skel::Event* event, int loopCount);

    // ---- skeleton ----
    skel::Bone* findBone(const std::string& name) const;
    skel::Slot* findSlot(const std::string& name) const;
    // False (skin unchanged) when the data has no such skin; null or "" removes the skin.
    bool setSkin(const char* skinName);
    bool setSkin(const std::string& skinName) { return setSkin(skinName.c_str()); }
    skel::Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    // "" or null empties the slot; false when the slot or attachment is missing.
    bool setAttachment(const std::string& slotName, const char* attachmentName);
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    void updateWorldTransform();

    skel::Skeleton* getSkeleton() const { return _skeleton; }
    skel::AnimationState* getState() const { return _state; }
    skel::AnimationStateData* getStateData() const { return _stateData; }
    skel::SkeletonData* getSkeletonData() const { return _data; }
    bool ownsSkeletonData() const { return _ownsData; }

    // The bone's point in node space (its world values plus the skeleton's x, y), and in world space;
    // (0, 0) for a missing bone.
    Vec2 getBonePosition(const std::string& boneName) const;
    Vec2 getBoneWorldPosition(const std::string& boneName) const;

    // Min and max over every region and mesh vertex (skeleton space) times the node's X and Y scale, offset
    // by the position; rotation, skew and anchor ignored. No attachment: (position, 0 x 0).
    Rect getBoundingBox() const override;

    // ---- drawing ----
    // Slots in draw order; regions and meshes as textured triangles, colour = node displayed colour and
    // opacity x skeleton x slot x attachment; additive slots blend additively; premultiplication follows
    // each page's texture.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    ProgramState* getGLProgramState() const override;

protected:
    SkeletonNode();
    bool initWithData(skel::SkeletonData* data, bool ownsData);
    bool initWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale);
    bool initWithFile(const std::string& jsonFile, skel::Atlas* atlas, float scale);

    struct TrackListeners {
        StartListener start;
        EndListener end;
        CompleteListener complete;
        EventListener event;
    };
    // The entry's per-entry listeners, made (and the entry's listener taken over) when make is set.
    TrackListeners* trackListeners(skel::TrackEntry* entry, bool make);

    skel::SkeletonData* _data = nullptr;
    bool _ownsData = false;
    skel::Atlas* _atlas = nullptr;  // owned when set
    skel::Skeleton* _skeleton = nullptr;
    skel::AnimationStateData* _stateData = nullptr;
    skel::AnimationState* _state = nullptr;
    float _timeScale = 1;

    StartListener _startListener;
    EndListener _endListener;
    CompleteListener _completeListener;
    EventListener _eventListener;

private:
    struct Trampoline;
    void flushBatch(Renderer* renderer, const Mat4& transform);

    // The batch being built during draw: one command per run of equal texture and blend.
    std::vector<V3F_C4B_T2F> _verts;
    std::vector<unsigned short> _indices;
    std::vector<float> _world;
    Texture2D* _batchTexture = nullptr;
    BlendFunc _batchBlend;
};

}  // namespace eng
