// Animations: keyed timelines of bones, slots, events, draw order, IK mix and mesh deformation.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace skel {

class Bone;
class Skeleton;
class Attachment;
struct EventData;

// A key of an event timeline: its data, with the key's own values.
struct Event {
    explicit Event(const EventData* d) : data(d) {}
    const EventData* data;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;  // the key's string, else the event's default, else ""
};

enum class TimelineType { Rotate, Translate, Scale, FlipX, FlipY, Color, Attachment, Event, DrawOrder, Ffd, IkMix };

class Timeline {
public:
    explicit Timeline(TimelineType t) : type(t) {}
    virtual ~Timeline() = default;
    // Poses the skeleton at time, blended by alpha over the current pose. lastTime < 0 means the animation
    // has just begun; lastTime > time a jump back (a loop or a seek).
    virtual void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const = 0;
    virtual int getFrameCount() const = 0;
    virtual float getLastTime() const = 0;
    // Once the keys are set: caches what posing reads. Keys changed later are still posed right.
    virtual void prepare() {}
    const TimelineType type;
};

// y at x of the cubic Bezier from (0,0) over (cx1,cy1), (cx2,cy2) to (1,1), x clamped to 0..1: the curve's
// parameter solved exactly. The curve timelines read tables made from it instead.
float solveBezierCurve(float cx1, float cy1, float cx2, float cy2, float x);

// Per-frame interpolation to the next frame: linear, stepped or a cubic Bezier from (0,0) to (1,1).
class CurveTimeline : public Timeline {
public:
    CurveTimeline(TimelineType t, int frameCount) : Timeline(t), curves_(size_t(frameCount > 0 ? frameCount : 0)) {}
    void setLinear(int frameIndex);
    void setStepped(int frameIndex);
    // Samples the curve once, so that posing needs no root solve.
    void setCurve(int frameIndex, float cx1, float cy1, float cx2, float cy2);
    // The eased fraction for linear progress percent (0..1) between frameIndex and the next frame.
    float getCurvePercent(int frameIndex, float percent) const {
        percent = percent > 0 ? (percent < 1 ? percent : 1) : 0;  // NaN too becomes 0
        if (frameIndex < 0 || size_t(frameIndex) >= curves_.size()) return percent;
        return curveAt(curves_[size_t(frameIndex)], percent * kCurveSegments);
    }
    // Keeps each key's span to the next and its reciprocal, so that posing needs no division. Posing checks
    // the span against the times it reads and divides where they have changed since.
    void prepareSpans(const std::vector<float>& times);

    static constexpr int kCurveSegments = 32;

protected:
    // Where time lies from key k to the next, in segments (0..kCurveSegments); both keys within times.
    float positionAt(const std::vector<float>& times, size_t k, float time) const {
        float start = times[k], span = times[k + 1] - start;
        bool prepared = k < curves_.size() && curves_[k].span == span;
        float position = prepared ? (time - start) * curves_[k].scale
                                  : (span > 0 ? (time - start) / span : 1) * float(kCurveSegments);
        return position > 0 ? (position < float(kCurveSegments) ? position : float(kCurveSegments)) : 0;
    }
    // The eased fraction of key k at position (from positionAt).
    float percentAt(size_t k, float position) const {
        return k < curves_.size() ? curveAt(curves_[k], position) : position * (1.0f / float(kCurveSegments));
    }
    float percentAt(const std::vector<float>& times, size_t k, float time) const {
        return percentAt(k, positionAt(times, k, time));
    }
    // Whether key k eases the same way here as in other.
    bool sameCurve(size_t k, const CurveTimeline& other) const;

private:
    // Per segment of x between kCurveSegments + 1 evenly spaced points, the cubic Hermite interpolation of y
    // from its value and slope at both ends, as a polynomial in the position within the segment (checked
    // within 2.5e-5 of the exact curve when made). A segment next to a vertical tangent, which no polynomial
    // in x follows, holds NaN and is solved exactly instead.
    struct BezierTable {
        float cx1, cy1, cx2, cy2;
        float segments[kCurveSegments][4];  // c0 + u (c1 + u (c2 + u c3))
    };
    struct Curve {
        int kind = 0;  // 0 linear, 1 stepped, 2 bezier
        float span =
            std::numeric_limits<float>::quiet_NaN();  // to the next key when prepared; NaN matches none
        float scale = 0;                              // kCurveSegments / span
        const BezierTable* table = nullptr;           // one of tables_; kept when the key turns linear
    };
    // The one table of these control points, made when no timeline holds it.
    static std::shared_ptr<const BezierTable> tableFor(float cx1, float cy1, float cx2, float cy2);
    static void fillTable(BezierTable& b);
    // The eased fraction at position (0..kCurveSegments) along the linear progress.
    float curveAt(const Curve& c, float position) const {
        if (c.kind == 0) return position * (1.0f / float(kCurveSegments));
        if (c.kind == 1) return 0;
        const BezierTable& b = *c.table;
        int k = int(position) < kCurveSegments - 1 ? int(position) : kCurveSegments - 1;
        const float* p = b.segments[k];
        if (p[0] != p[0])  // NaN: solved exactly
            return solveBezierCurve(b.cx1, b.cy1, b.cx2, b.cy2, position * (1.0f / float(kCurveSegments)));
        float u = position - float(k);
        return p[0] + u * p[1] + u * u * (p[2] + u * p[3]);
    }

    std::vector<Curve> curves_;
    std::vector<std::shared_ptr<const BezierTable>> tables_;  // the tables the keys read
};

// Frames of [time, values...]: rotate (angle), translate and scale (x, y). The timelines of these types.
class BoneTimeline final : public CurveTimeline {
public:
    BoneTimeline(TimelineType t, int frameCount, int boneIndex);
    void setFrame(int frameIndex, float time, float v1, float v2 = 0);
    void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const override;
    // Poses timelines of one bone in their order, as apply would. Where they are keyed alike around time, the
    // key and the progress to the next are found once, and a curve equal to the one before is not solved
    // again.
    static void applyTogether(Skeleton& skeleton, float time, float alpha, const BoneTimeline* const* run,
                              size_t count);
    int getFrameCount() const override { return int(times.size()); }
    float getLastTime() const override { return times.empty() ? 0 : times.back(); }
    void prepare() override { prepareSpans(times); }

    int boneIndex;
    std::vector<float> times, values1, values2;

private:
    // Blends key k, eased by percent towards the next key, over the bone's pose.
    void blend(Bone& bone, size_t k, float percent, float alpha) const;
};

class FlipTimeline : public Timeline {
public:
    FlipTimeline(bool xAxis, int frameCount, int boneIndex);
    void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const override;
    int getFrameCount() const override { return int(times.size()); }
    float getLastTime() const override { return times.empty() ? 0 : times.back(); }

    int boneIndex;
    std::vector<float> times;
    std::vector<bool> flips;
};

class ColorTimeline : public CurveTimeline {
public:
    ColorTimeline(int frameCount, int slotIndex);
    void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const override;
    int getFrameCount() const override { return int(times.size()); }
    float getLastTime() const override { return times.empty() ? 0 : times.back(); }
    void prepare() override { prepareSpans(times); }

    int slotIndex;
    std::vector<float> times;
    std::vector<float> colors;  // r, g, b, a per frame
};

// Keys are applied when crossed (or on a jump), so an attachment set by hand between keys stays.
class AttachmentTimeline : public Timeline {
public:
    AttachmentTimeline(int frameCount, int slotIndex);
    void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const override;
    int getFrameCount() const override { return int(times.size()); }
    float getLastTime() const override { return times.empty() ? 0 : times.back(); }

    int slotIndex;
    std::vector<float> times;
    std::vector<std::string> names;  // "" hides the attachment
};

// Events fire through the animation state; the timeline only lists them.
class EventTimeline : public Timeline {
public:
    explicit EventTimeline(int frameCount);
    ~EventTimeline() override;
    void apply(Skeleton&, float, float, float) const override {}
    int getFrameCount() const override { return int(events.size()); }
    float getLastTime() const override { return events.empty() ? 0 : events.back()->time; }
    // Appends the events with from < time <= to (from < 0 includes a key at 0).
    void collect(float from, float to, std::vector<const Event*>& out) const;
    std::vector<float> getFrames() const;

    std::vector<Event*> events;  // owned, sorted by time
};

class DrawOrderTimeline : public Timeline {
public:
    explicit DrawOrderTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const override;
    int getFrameCount() const override { return int(times.size()); }
    float getLastTime() const override { return times.empty() ? 0 : times.back(); }

    std::vector<float> times;
    std::vector<std::vector<int>> orders;  // slot indices in draw order; empty = setup order
};

class FfdTimeline : public CurveTimeline {
public:
    FfdTimeline(int frameCount, int slotIndex, const Attachment* attachment);
    void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const override;
    int getFrameCount() const override { return int(times.size()); }
    float getLastTime() const override { return times.empty() ? 0 : times.back(); }
    void prepare() override { prepareSpans(times); }

    int slotIndex;
    const Attachment* attachment;
    std::vector<float> times;
    std::vector<std::vector<float>> frameVertices;
};

class IkConstraintTimeline : public CurveTimeline {
public:
    IkConstraintTimeline(int frameCount, int ikIndex);
    void apply(Skeleton& skeleton, float lastTime, float time, float alpha) const override;
    int getFrameCount() const override { return int(times.size()); }
    float getLastTime() const override { return times.empty() ? 0 : times.back(); }
    void prepare() override { prepareSpans(times); }

    int ikIndex;
    std::vector<float> times, mixes;
    std::vector<int> bendDirections;
};

class Animation {
public:
    Animation(const std::string& n, float d) : name(n), duration(d) {}
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Poses the skeleton at time (looping wraps it by the duration, else it is held within [0, duration]).
    void apply(Skeleton& skeleton, float lastTime, float time, bool loop) const { mix(skeleton, lastTime, time, loop, 1); }
    void mix(Skeleton& skeleton, float lastTime, float time, bool loop, float alpha) const;
    // Events of this animation with from < time <= to, in time order across the event timelines.
    void collectEvents(float from, float to, std::vector<const Event*>& out) const;

    std::string name;
    float duration;
    std::vector<Timeline*> timelines;  // owned
};

}  // namespace skel
