// Timeline evaluation: frame search, curves, and blending each keyed property over the current pose.
#include "skeleton/Animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"

namespace skel {

namespace {

float wrap180(float degrees) {
    if (degrees >= -180 && degrees <= 180) return degrees;  // the common case, without the division
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees < -180) degrees += 360;
    return degrees;
}

// Index of the last frame at or before time; -1 when time is before the first frame. Halving without
// branches: skeletons at other phases take other ways through the keys, which a branch predictor cannot
// learn.
int frameAt(const std::vector<float>& times, float time) {
    size_t count = times.size();
    if (count == 0) return -1;
    const float* base = times.data();
    if (count <= 8) {
        // Few keys: counting the keys at or before time leaves no load waiting on another.
        int at = -1;
        for (size_t j = 0; j < count; ++j) at += !(time < base[j]);
        return at;
    }
    for (size_t n = times.size(); n > 1;) {
        size_t half = n / 2;
        base = time < base[half] ? base : base + half;
        n -= half;
    }
    return time < *base ? -1 : int(base - times.data());
}

bool isBoneType(TimelineType t) {
    return t == TimelineType::Rotate || t == TimelineType::Translate || t == TimelineType::Scale;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float bezier(float s, float c1, float c2) {
    float inv = 1 - s;
    return 3 * inv * inv * s * c1 + 3 * inv * s * s * c2 + s * s * s;
}

float bezierSlope(float s, float c1, float c2) {
    float inv = 1 - s;
    return 3 * inv * inv * c1 + 6 * inv * s * (c2 - c1) + 3 * s * s * (1 - c2);
}

// One coordinate of the curve in double as a polynomial in its parameter, for making the tables.
struct Cubic {
    Cubic(double c1, double c2) : a(1 + 3 * (c1 - c2)), b(3 * (c2 - 2 * c1)), c(3 * c1) {}
    double value(double s) const { return ((a * s + b) * s + c) * s; }
    double slope(double s) const { return (3 * a * s + 2 * b) * s + c; }
    double curvature(double s) const { return 6 * a * s + 2 * b; }
    double a, b, c;
};

}  // namespace

float solveBezierCurve(float cx1, float cy1, float cx2, float cy2, float percent) {
    cx1 = clamp01(cx1);
    cx2 = clamp01(cx2);
    percent = clamp01(percent);
    // Newton from a good start, bisection when it strays.
    float s = percent;
    for (int i = 0; i < 8; ++i) {
        float err = bezier(s, cx1, cx2) - percent;
        if (std::fabs(err) < 1e-7f) return bezier(s, cy1, cy2);
        float slope = bezierSlope(s, cx1, cx2);
        if (std::fabs(slope) < 1e-6f) break;
        s -= err / slope;
        if (s < 0 || s > 1) break;
    }
    float lo = 0, hi = 1;
    s = percent;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezier(s, cx1, cx2) < percent)
            lo = s;
        else
            hi = s;
    }
    return bezier(s, cy1, cy2);
}

void CurveTimeline::setLinear(int frameIndex) {
    if (frameIndex >= 0 && size_t(frameIndex) < curves_.size()) curves_[size_t(frameIndex)].kind = 0;
}

void CurveTimeline::setStepped(int frameIndex) {
    if (frameIndex >= 0 && size_t(frameIndex) < curves_.size()) curves_[size_t(frameIndex)].kind = 1;
}

void CurveTimeline::setCurve(int frameIndex, float cx1, float cy1, float cx2, float cy2) {
    if (frameIndex < 0 || size_t(frameIndex) >= curves_.size()) return;
    Curve& c = curves_[size_t(frameIndex)];
    // x must stay within the interval for the curve to be a function of time.
    cx1 = clamp01(cx1);
    cx2 = clamp01(cx2);
    const BezierTable* before = c.table;
    std::shared_ptr<const BezierTable> table = tableFor(cx1, cy1, cx2, cy2);
    c.kind = 2;
    c.table = table.get();
    if (before == c.table) return;
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end())
        tables_.push_back(std::move(table));
    // The table the key read before is let go when no other key reads it.
    if (before &&
        std::none_of(curves_.begin(), curves_.end(), [&](const Curve& k) { return k.table == before; }))
        tables_.erase(
            std::find_if(tables_.begin(), tables_.end(), [&](const auto& t) { return t.get() == before; }));
}

namespace {

// Tables by their control points' bits, so that every timeline easing alike reads one table: a pose then
// reads few cache lines. A table goes when its last timeline does.
struct TableRegistry {
    using Key = std::array<uint32_t, 4>;
    static Key keyOf(float cx1, float cy1, float cx2, float cy2) {
        Key key;
        const float points[4] = {cx1, cy1, cx2, cy2};
        std::memcpy(key.data(), points, sizeof points);
        return key;
    }
    std::mutex mutex;
    std::map<Key, std::weak_ptr<const void>> tables;
};

TableRegistry& tableRegistry() {
    static TableRegistry* registry = new TableRegistry;  // never destroyed: tables may outlive static objects
    return *registry;
}

}  // namespace

std::shared_ptr<const CurveTimeline::BezierTable> CurveTimeline::tableFor(float cx1, float cy1, float cx2,
                                                                          float cy2) {
    TableRegistry& registry = tableRegistry();
    const TableRegistry::Key key = TableRegistry::keyOf(cx1, cy1, cx2, cy2);
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.tables.find(key);
        if (found != registry.tables.end()) {
            if (auto table = std::static_pointer_cast<const BezierTable>(found->second.lock())) return table;
        }
    }
    auto* made = new BezierTable;
    made->cx1 = cx1;
    made->cy1 = cy1;
    made->cx2 = cx2;
    made->cy2 = cy2;
    fillTable(*made);
    std::shared_ptr<const BezierTable> table(made, [key](const BezierTable* t) {
        TableRegistry& r = tableRegistry();
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            auto found = r.tables.find(key);
            if (found != r.tables.end() && found->second.expired()) r.tables.erase(found);
        }
        delete t;
    });
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::weak_ptr<const void>& slot = registry.tables[key];
    // Another thread may have made the same table meanwhile: its table is the one kept.
    if (auto other = std::static_pointer_cast<const BezierTable>(slot.lock())) return other;
    slot = table;
    return table;
}

void CurveTimeline::fillTable(BezierTable& b) {
    constexpr int n = kCurveSegments;
    const Cubic cx(b.cx1, b.cx2), cy(b.cy1, b.cy2);
    // The knots are the parameters where x is k / n: x at evenly spaced parameters brackets each, a straight
    // line through the bracket starts it and a Newton step held within the bracket finishes it. A knot left
    // inexact (beside a vertical tangent) only makes the check below solve its segments exactly.
    double sampleX[n + 1];
    for (int j = 0; j <= n; ++j) sampleX[j] = cx.value(double(j) / n);
    double knots[n + 1], y[n + 1], slope[n + 1];
    knots[0] = 0;
    knots[n] = 1;
    for (int k = 1, j = 0; k < n; ++k) {
        double x = double(k) / n;
        while (j < n - 1 && sampleX[j + 1] < x) ++j;
        double lo = double(j) / n, hi = double(j + 1) / n, width = sampleX[j + 1] - sampleX[j];
        double s = width > 0 ? lo + (x - sampleX[j]) / width / n : lo;
        double dx = cx.slope(s);
        if (dx > 0) s -= (cx.value(s) - x) / dx;
        knots[k] = s < lo ? lo : (s > hi ? hi : s);
    }
    bool vertical[n + 1];
    for (int k = 0; k <= n; ++k) {
        double s = knots[k];
        y[k] = cy.value(s);
        double dx = cx.slope(s), dy = cy.slope(s);
        vertical[k] = false;
        slope[k] = 0;
        if (dx > 1e-6) {
            slope[k] = dy / dx / n;
        } else if (std::fabs(dy) < 1e-6 && std::fabs(cx.curvature(s)) > 1e-6) {
            // Both at rest at this point: the tangent is the ratio of the second derivatives.
            slope[k] = cy.curvature(s) / cx.curvature(s) / n;
        } else {
            vertical[k] = true;
        }
    }
    for (int k = 0; k < n; ++k) {
        float* p = b.segments[k];
        double d = y[k + 1] - y[k], m0 = slope[k], m1 = slope[k + 1];
        p[0] = float(y[k]);
        p[1] = float(m0);
        p[2] = float(3 * d - 2 * m0 - m1);
        p[3] = float(m0 + m1 - 2 * d);
        bool exact = vertical[k] || vertical[k + 1];
        // Checked against points of the curve itself, a third and two thirds through (x and y at a parameter
        // need no solve).
        for (int j = 1; j < 3 && !exact; ++j) {
            double s = knots[k] + (knots[k + 1] - knots[k]) * j / 3;
            double u = cx.value(s) * n - k;
            double v = p[0] + u * (p[1] + u * (double(p[2]) + u * p[3]));
            exact = std::fabs(v - cy.value(s)) > 2.5e-5;
        }
        if (exact) p[0] = std::numeric_limits<float>::quiet_NaN();
    }
}

void CurveTimeline::prepareSpans(const std::vector<float>& times) {
    for (size_t k = 0; k < curves_.size(); ++k) {
        Curve& c = curves_[k];
        float span = k + 1 < times.size() ? times[k + 1] - times[k] : 0;
        // A key at the same time as the next (or a last key) keeps dividing: its progress is whole at once.
        c.span = span > 0 ? span : std::numeric_limits<float>::quiet_NaN();
        c.scale = span > 0 ? float(kCurveSegments) / span : 0;
    }
}

__attribute__((always_inline)) inline bool CurveTimeline::sameCurve(size_t k,
                                                                    const CurveTimeline& other) const {
    if (k >= curves_.size() || k >= other.curves_.size()) return false;
    const Curve &a = curves_[k], &b = other.curves_[k];
    return a.kind == b.kind && (a.kind != 2 || a.table == b.table);
}

BoneTimeline::BoneTimeline(TimelineType t, int frameCount, int bone)
    : CurveTimeline(t, frameCount),
      boneIndex(bone),
      times(size_t(frameCount)),
      values1(size_t(frameCount)),
      values2(size_t(frameCount)) {}

void BoneTimeline::setFrame(int frameIndex, float time, float v1, float v2) {
    times[size_t(frameIndex)] = time;
    values1[size_t(frameIndex)] = v1;
    values2[size_t(frameIndex)] = v2;
}

void BoneTimeline::apply(Skeleton& skeleton, float, float time, float alpha) const {
    int i = frameAt(times, time);
    if (i < 0 || size_t(boneIndex) >= skeleton.bones.size()) return;
    size_t k = size_t(i);
    blend(*skeleton.bones[size_t(boneIndex)], k, k + 1 < times.size() ? percentAt(times, k, time) : 0, alpha);
}

void BoneTimeline::applyTogether(Skeleton& skeleton, float time, float alpha, const BoneTimeline* const* run,
                                 size_t count) {
    const BoneTimeline& first = *run[0];
    int i = frameAt(first.times, time);
    if (size_t(first.boneIndex) >= skeleton.bones.size()) return;
    Bone& bone = *skeleton.bones[size_t(first.boneIndex)];
    size_t k = size_t(i), size = first.times.size();
    bool between = i >= 0 && k + 1 < size;
    size_t at = i < 0 ? 0 : k;  // the key that places time (the first when before it)
    float position = between ? first.positionAt(first.times, k, time) : 0;
    float percent = 0;
    const BoneTimeline* eased = nullptr;  // whose curve gave percent
    for (size_t j = 0; j < count; ++j) {
        const BoneTimeline& t = *run[j];
        // Keys in time order: the same key times around time make it the same frame here.
        bool keyedAlike = j == 0 || (t.times.size() == size &&
                                     (size == 0 || (t.times[at] == first.times[at] &&
                                                    (!between || t.times[k + 1] == first.times[k + 1]))));
        if (!keyedAlike) {
            t.apply(skeleton, -1, time, alpha);
            continue;
        }
        if (i < 0) continue;
        if (between && (!eased || !t.sameCurve(k, *eased))) {
            percent = t.percentAt(k, position);
            eased = &t;
        }
        t.blend(bone, k, percent, alpha);
    }
}

// Inlined into both ways of posing, which keeps the values in registers.
__attribute__((always_inline)) inline void BoneTimeline::blend(Bone& bone, size_t k, float percent,
                                                               float alpha) const {
    float v1 = values1[k], v2 = values2[k];
    if (k + 1 < times.size()) {
        if (type == TimelineType::Rotate) {
            v1 += wrap180(values1[k + 1] - values1[k]) * percent;
        } else {
            v1 += (values1[k + 1] - values1[k]) * percent;
            v2 += (values2[k + 1] - values2[k]) * percent;
        }
    }
    switch (type) {
        case TimelineType::Rotate:
            bone.rotation += wrap180(bone.data.rotation + v1 - bone.rotation) * alpha;
            break;
        case TimelineType::Translate:
            bone.x += (bone.data.x + v1 - bone.x) * alpha;
            bone.y += (bone.data.y + v2 - bone.y) * alpha;
            break;
        default:
            bone.scaleX += (bone.data.scaleX * v1 - bone.scaleX) * alpha;
            bone.scaleY += (bone.data.scaleY * v2 - bone.scaleY) * alpha;
            break;
    }
}

FlipTimeline::FlipTimeline(bool xAxis, int frameCount, int bone)
    : Timeline(xAxis ? TimelineType::FlipX : TimelineType::FlipY),
      boneIndex(bone),
      times(size_t(frameCount)),
      flips(size_t(frameCount)) {}

void FlipTimeline::apply(Skeleton& skeleton, float, float time, float) const {
    int i = frameAt(times, time);
    if (i < 0 || size_t(boneIndex) >= skeleton.bones.size()) return;
    Bone& bone = *skeleton.bones[size_t(boneIndex)];
    if (type == TimelineType::FlipX) bone.flipX = flips[size_t(i)];
    else bone.flipY = flips[size_t(i)];
}

ColorTimeline::ColorTimeline(int frameCount, int slot)
    : CurveTimeline(TimelineType::Color, frameCount), slotIndex(slot), times(size_t(frameCount)),
      colors(size_t(frameCount) * 4) {}

void ColorTimeline::apply(Skeleton& skeleton, float, float time, float alpha) const {
    int i = frameAt(times, time);
    if (i < 0 || size_t(slotIndex) >= skeleton.slots.size()) return;
    size_t k = size_t(i);
    float c[4] = {colors[k * 4], colors[k * 4 + 1], colors[k * 4 + 2], colors[k * 4 + 3]};
    if (k + 1 < times.size()) {
        float percent = percentAt(times, k, time);
        for (int j = 0; j < 4; ++j) c[j] += (colors[(k + 1) * 4 + size_t(j)] - c[j]) * percent;
    }
    Slot& slot = *skeleton.slots[size_t(slotIndex)];
    if (alpha < 1) {
        slot.r += (c[0] - slot.r) * alpha;
        slot.g += (c[1] - slot.g) * alpha;
        slot.b += (c[2] - slot.b) * alpha;
        slot.a += (c[3] - slot.a) * alpha;
    } else {
        slot.r = c[0];
        slot.g = c[1];
        slot.b = c[2];
        slot.a = c[3];
    }
}

AttachmentTimeline::AttachmentTimeline(int frameCount, int slot)
    : Timeline(TimelineType::Attachment), slotIndex(slot), times(size_t(frameCount)), names(size_t(frameCount)) {}

void AttachmentTimeline::apply(Skeleton& skeleton, float lastTime, float time, float) const {
    int i = frameAt(times, time);
    if (i < 0 || size_t(slotIndex) >= skeleton.slots.size()) return;
    // Moving forward past no key leaves the slot alone.
    bool jumped = lastTime < 0 || lastTime > time;
    if (!jumped && times[size_t(i)] <= lastTime) return;
    const std::string& name = names[size_t(i)];
    skeleton.slots[size_t(slotIndex)]->setAttachment(name.empty() ? nullptr : skeleton.getAttachment(slotIndex, name));
}

EventTimeline::EventTimeline(int frameCount) : Timeline(TimelineType::Event) { events.reserve(size_t(frameCount)); }

EventTimeline::~EventTimeline() {
    for (Event* e : events) delete e;
}

void EventTimeline::collect(float from, float to, std::vector<const Event*>& out) const {
    for (const Event* e : events) {
        if (e->time > to) break;
        if (e->time > from) out.push_back(e);
    }
}

std::vector<float> EventTimeline::getFrames() const {
    std::vector<float> frames;
    frames.reserve(events.size());
    for (const Event* e : events) frames.push_back(e->time);
    return frames;
}

DrawOrderTimeline::DrawOrderTimeline(int frameCount)
    : Timeline(TimelineType::DrawOrder), times(size_t(frameCount)), orders(size_t(frameCount)) {}

void DrawOrderTimeline::apply(Skeleton& skeleton, float, float time, float) const {
    int i = frameAt(times, time);
    if (i < 0) return;
    const std::vector<int>& order = orders[size_t(i)];
    if (order.empty() || order.size() != skeleton.slots.size()) {
        skeleton.drawOrder = skeleton.slots;
        return;
    }
    for (size_t k = 0; k < order.size(); ++k) skeleton.drawOrder[k] = skeleton.slots[size_t(order[k])];
}

FfdTimeline::FfdTimeline(int frameCount, int slot, const Attachment* att)
    : CurveTimeline(TimelineType::Ffd, frameCount), slotIndex(slot), attachment(att), times(size_t(frameCount)),
      frameVertices(size_t(frameCount)) {}

void FfdTimeline::apply(Skeleton& skeleton, float, float time, float alpha) const {
    if (size_t(slotIndex) >= skeleton.slots.size()) return;
    Slot& slot = *skeleton.slots[size_t(slotIndex)];
    if (slot.getAttachment() != attachment) return;
    int i = frameAt(times, time);
    if (i < 0) return;
    size_t k = size_t(i);
    const std::vector<float>& from = frameVertices[k];
    std::vector<float>& out = slot.attachmentVertices;
    if (out.size() != from.size()) {
        // Nothing to blend from yet.
        out.assign(from.size(), 0);
        alpha = 1;
    }
    const std::vector<float>* to = nullptr;
    float percent = 0;
    if (k + 1 < times.size()) {
        to = &frameVertices[k + 1];
        percent = percentAt(times, k, time);
    }
    for (size_t v = 0; v < from.size(); ++v) {
        float value = from[v];
        if (to && v < to->size()) value += ((*to)[v] - value) * percent;
        out[v] = alpha < 1 ? out[v] + (value - out[v]) * alpha : value;
    }
}

IkConstraintTimeline::IkConstraintTimeline(int frameCount, int ik)
    : CurveTimeline(TimelineType::IkMix, frameCount), ikIndex(ik), times(size_t(frameCount)), mixes(size_t(frameCount)),
      bendDirections(size_t(frameCount), 1) {}

void IkConstraintTimeline::apply(Skeleton& skeleton, float, float time, float alpha) const {
    int i = frameAt(times, time);
    if (i < 0 || size_t(ikIndex) >= skeleton.ikConstraints.size()) return;
    IkConstraint& ik = *skeleton.ikConstraints[size_t(ikIndex)];
    size_t k = size_t(i);
    float mix = mixes[k];
    if (k + 1 < times.size()) {
        float percent = percentAt(times, k, time);
        mix += (mixes[k + 1] - mix) * percent;
    }
    ik.mix += (mix - ik.mix) * alpha;
    ik.bendDirection = bendDirections[k];
}

Animation::~Animation() {
    for (Timeline* t : timelines) delete t;
}

void Animation::mix(Skeleton& skeleton, float lastTime, float time, bool loop, float alpha) const {
    if (loop && duration > 0) {
        time = std::fmod(time, duration);
        if (time < 0) time += duration;
        // A negative lastTime means "just begun" and stays so.
        if (lastTime >= 0) lastTime = std::fmod(lastTime, duration);
    } else if (time < 0) {
        time = 0;  // held at the first pose
    }
    // A file lists a bone's rotate, translate and scale one after another, often keyed at the same times.
    constexpr size_t kMostTogether = 4;
    const BoneTimeline* run[kMostTogether];
    for (size_t j = 0, n = timelines.size(); j < n;) {
        const Timeline* t = timelines[j];
        size_t count = 1;
        if (isBoneType(t->type)) {
            run[0] = static_cast<const BoneTimeline*>(t);
            while (count < kMostTogether && j + count < n && isBoneType(timelines[j + count]->type)) {
                auto* next = static_cast<const BoneTimeline*>(timelines[j + count]);
                if (next->boneIndex != run[0]->boneIndex) break;
                run[count++] = next;
            }
        }
        if (count > 1)
            BoneTimeline::applyTogether(skeleton, time, alpha, run, count);
        else
            t->apply(skeleton, lastTime, time, alpha);
        j += count;
    }
}

void Animation::collectEvents(float from, float to, std::vector<const Event*>& out) const {
    size_t before = out.size();
    int eventTimelines = 0;
    for (const Timeline* t : timelines) {
        if (t->type != TimelineType::Event) continue;
        static_cast<const EventTimeline*>(t)->collect(from, to, out);
        ++eventTimelines;
    }
    if (eventTimelines > 1) {
        std::stable_sort(out.begin() + long(before), out.end(),
                         [](const Event* a, const Event* b) { return a->time < b->time; });
    }
}

}  // namespace skel
