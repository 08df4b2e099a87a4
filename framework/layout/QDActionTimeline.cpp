// QDActionTimeline: reading the export's timeline, binding by action tag, trimming to a range, clones; and
// the inner-action frame that plays a nested layout's timeline.
#include "framework/layout/QDActionTimeline.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "engine/timeline/Timeline.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayoutJsonValues.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDLog.h"
#include "skeleton/Json.h"

using eng::Frame;
using eng::Node;
using eng::Timeline;
using skel::Json;

// ---------------------------------------------------------------- reading

QDActionTimeline* QDActionTimeline::create() {
    // The new object starts with one reference, which autorelease gives up later; a caller that
    // keeps the action must retain it or hand it to an owner such as runAction.
    auto* a = new QDActionTimeline();
    a->autorelease();
    return a;
}

QDActionTimeline* QDActionTimeline::createActionTimeline(const Json* content) {
    const Json* anim = content ? Json::getItem(content, "Animation") : nullptr;
    if (!anim) return nullptr;
    // Duration is counted in frames. Content with no usable length gives null here, before
    // anything is created, so callers must test the result.
    const int duration = qdlayout::readInt(anim, "Duration", 0);
    if (duration < 1) return nullptr;
    float speed = qdlayout::readFloat(anim, "Speed", 1.0f);
    // Written as a negated comparison so that NaN is caught along with 0 and negative speeds;
    // getAnimationDuration later divides by this value.
    if (!(speed > 0)) {
        QD_LOG("QDActionTimeline: animation speed %f is not above 0; 1 is used", static_cast<double>(speed));
        speed = 1;
    }
    QDActionTimeline* t = create();
    t->setTimeSpeed(speed);
    t->setDurationFrames(duration);
    // The named ranges sit beside "Animation" in content, not inside it, and are optional. Without
    // them only the whole duration can be asked for or played by nested frames.
    if (const Json* list = Json::getItem(content, "AnimationList")) {
        for (const Json* r = list->child(); r; r = r->next()) {
            eng::FrameRange range;
            range.name = qdlayout::readString(r, "Name", "");
            range.startIndex = qdlayout::readInt(r, "StartIndex", 0);
            range.endIndex = qdlayout::readInt(r, "EndIndex", 0);
            t->addRange(range);
        }
    }
    if (const Json* lines = Json::getItem(anim, "Timelines"))
        for (const Json* tl = lines->child(); tl; tl = tl->next())
            if (Timeline* timeline = readTimeline(tl)) t->addTimeline(timeline);
    return t;
}

// Turns one exported track into a Timeline: "Property" selects the reader that builds each key
// frame, while the settings common to all frame kinds are applied in the loop below. The action
// tag stored here is what bindToNode later matches against the nodes.
Timeline* QDActionTimeline::readTimeline(const Json* timelineJson) {
    Timeline* timeline = Timeline::create();
    timeline->setActionTag(qdlayout::readInt(timelineJson, "ActionTag", 0));
    const std::string property = qdlayout::readString(timelineJson, "Property", "");
    typedef Frame* (*Reader)(const Json*);
    static const struct {
        const char* property;
        Reader read;
    } kReaders[] = {
        {"VisibleForFrame", readVisibleFrame},
        {"Position", readPositionFrame},
        {"Scale", readScaleFrame},
        {"RotationSkew", readRotationSkewFrame},
        {"CColor", readColorFrame},
        {"FrameEvent", readEventFrame},
        {"FileData", readTextureFrame},
        {"Alpha", readAlphaFrame},
        {"AnchorPoint", readAnchorPointFrame},
        {"ZOrder", readZOrderFrame},
        {"ActionValue", readInnerActionFrame},
    };
    // The comparison is exact and case-sensitive, and the table names are distinct, so at most one
    // reader is chosen. A new property needs a table row and a reader with the same signature.
    Reader read = nullptr;
    for (const auto& r : kReaders)
        if (property == r.property) read = r.read;
    const Json* frames = Json::getItem(timelineJson, "Frames");
    // An unknown property or a missing frame list yields an empty timeline, not null.
    // createActionTimeline still adds it, so code that walks the timelines must cope with one that
    // has no frames.
    if (!read || !frames) return timeline;
    for (const Json* f = frames->child(); f; f = f->next()) {
        Frame* frame = read(f);
        if (!frame) continue;
        // Index, tween flag and easing are common to every frame kind, so they are set once here,
        // before the frame joins the timeline; the individual readers fill in only their own
        // value.
        frame->setFrameIndex(qdlayout::readInt(f, "FrameIndex", 0));
        frame->setTween(QDLayerJson::Json_getBool(f, "Tween", true));
        readFrameEasingData(frame, f);
        timeline->addFrame(frame);
    }
    return timeline;
}

Frame* QDActionTimeline::readVisibleFrame(const Json* f) {
    auto* frame = eng::VisibleFrame::create();
    frame->setVisible(QDLayerJson::Json_getBool(f, "Value", true));
    return frame;
}

Frame* QDActionTimeline::readPositionFrame(const Json* f) {
    auto* frame = eng::PositionFrame::create();
    frame->setPosition(eng::Vec2(qdlayout::readHundredths(f, "X", 0), qdlayout::readHundredths(f, "Y", 0)));
    return frame;
}

Frame* QDActionTimeline::readScaleFrame(const Json* f) {
    auto* frame = eng::ScaleFrame::create();
    frame->setScaleX(qdlayout::readHundredths(f, "X", 0));
    frame->setScaleY(qdlayout::readHundredths(f, "Y", 0));
    return frame;
}

Frame* QDActionTimeline::readRotationSkewFrame(const Json* f) {
    auto* frame = eng::RotationSkewFrame::create();
    frame->setSkewX(qdlayout::readHundredths(f, "X", 0));
    frame->setSkewY(qdlayout::readHundredths(f, "Y", 0));
    return frame;
}

Frame* QDActionTimeline::readColorFrame(const Json* f) {
    auto* frame = eng::ColorFrame::create();
    frame->setColor(qdlayout::readColor(f, "Color"));
    return frame;
}

Frame* QDActionTimeline::readTextureFrame(const Json* f) {
    auto* frame = eng::TextureFrame::create();
    const Json* tex = Json::getItem(f, "TextureFile");
    if (tex) {
        // "Normal" means a texture file of its own, whose path is resolved through the search
        // paths now, at load time. Every other type stores the "Plist" string unresolved. With no
        // "TextureFile" the frame keeps the name it was created with.
        if (qdlayout::readString(tex, "Type", "") == "Normal")
            frame->setTextureName(
                eng::FileUtils::getInstance()->fullPathForFilename(qdlayout::readString(tex, "Path", "")));
        else
            frame->setTextureName(qdlayout::readString(tex, "Plist", ""));
    }
    return frame;
}

Frame* QDActionTimeline::readEventFrame(const Json* f) {
    auto* frame = eng::EventFrame::create();
    frame->setEvent(qdlayout::readString(f, "Value", ""));
    return frame;
}

Frame* QDActionTimeline::readAlphaFrame(const Json* f) {
    auto* frame = eng::AlphaFrame::create();
    // Only the low byte is kept, so values outside 0 to 255 wrap instead of being clamped: 300
    // becomes 44 and 256 becomes 0.
    frame->setAlpha(static_cast<uint8_t>(qdlayout::readInt(f, "Value", 255) & 0xff));
    return frame;
}

Frame* QDActionTimeline::readAnchorPointFrame(const Json* f) {
    auto* frame = eng::AnchorPointFrame::create();
    frame->setAnchorPoint(
        eng::Vec2(qdlayout::readHundredths(f, "X", 0), qdlayout::readHundredths(f, "Y", 0)));
    return frame;
}

Frame* QDActionTimeline::readZOrderFrame(const Json* f) {
    auto* frame = eng::ZOrderFrame::create();
    frame->setZOrder(qdlayout::readInt(f, "Value", 0));
    return frame;
}

Frame* QDActionTimeline::readInnerActionFrame(const Json* f) {
    QDInnerActionFrame* frame = QDInnerActionFrame::create();
    const std::string type = qdlayout::readString(f, "InnerActionType", "");
    // A missing or unrecognised type falls back to SingleFrame, which shows one still frame of the
    // nested layout and plays nothing.
    frame->setInnerActionType(type == "LoopAction"     ? eng::InnerActionFrame::LoopAction
                              : type == "NoLoopAction" ? eng::InnerActionFrame::NoLoopAction
                                                       : eng::InnerActionFrame::SingleFrame);
    frame->setSingleFrameIndex(qdlayout::readInt(f, "SingleFrameIndex", 0));
    // The key's odd spelling must stay as it is, since it has to match the export. When it is
    // absent, the nested layout's whole timeline is used.
    frame->setAnimationName(
        qdlayout::readString(f, "CurrentAniamtionName", eng::TimelineAction::kAllAnimations));
    // The range is looked up by name only in onEnter, because the nested timeline that defines it
    // is not known while the JSON is read.
    frame->setEnterWithName(true);
    return frame;
}

void QDActionTimeline::readFrameEasingData(Frame* frame, const Json* f) {
    const Json* easing = Json::getItem(f, "EasingData");
    // A frame without easing data keeps the tween type and parameters it was created with.
    if (!easing) return;
    frame->setTweenType(qdlayout::readInt(easing, "Type", 0));
    std::vector<float> params;
    if (const Json* points = Json::getItem(f, "Points")) {
        for (const Json* p = points->child(); p; p = p->next()) {
            params.push_back(qdlayout::readFloat(p, "X", 0));
            params.push_back(qdlayout::readFloat(p, "Y", 0));
        }
    }
    frame->setEasingParams(params);
}

// ---------------------------------------------------------------- binding

int QDActionTimeline::nodeActionTag(Node* node) {
    // A framework node carries its tag in a field. For a plain engine node the user data pointer
    // itself is the integer, not an address to follow, so such a node must not use its user data
    // for anything else when it is to be animated.
    if (QDBase* b = QDBase::convertToQDBase(node)) return b->getAnimationActionTag();
    return static_cast<int>(reinterpret_cast<intptr_t>(node->getUserData()));
}

// The starting node itself is never passed to fn. fn runs while the child list is being iterated,
// so it must not add or remove children.
void QDActionTimeline::foreachNodeDescendant(Node* node, const std::function<void(Node*)>& fn) {
    if (!node) return;
    for (Node* child : node->getChildren()) {
        fn(child);
        // Nested layouts are not entered because their inner nodes belong to their own timeline;
        // an equal tag inside one would otherwise be driven by the outer animation as well.
        if (!dynamic_cast<QDLayerJson*>(child)) foreachNodeDescendant(child, fn);
    }
}

void QDActionTimeline::bindToNode(Node* node) {
    // A set target takes every timeline whatever its action tag, and the node argument is then
    // ignored.
    if (animationTarget) {
        for (Timeline* t : getTimelines()) t->setNode(animationTarget);
        return;
    }
    foreachNodeDescendant(node, [this](Node* n) {
        const int tag = nodeActionTag(n);
        // Tag 0 stands for "no tag", so untagged nodes never pick up the timelines whose
        // "ActionTag" was missing and read as 0.
        if (tag != 0) bindTimelines(tag, n);
    });
}

void QDActionTimeline::startWithTarget(Node* target) {
    // The engine's own binding (by user data alone) is replaced.
    eng::ActionInterval::startWithTarget(target);
    // Binding happens at every start, so a clone is bound to the nodes under its own target, not
    // to those of the action it was copied from.
    bindToNode(target);
}

void QDActionTimeline::gotoFrame(Node* node) {
    // Binding has to come first: showing frame 0 writes to the bound nodes.
    bindToNode(node);
    gotoFrameAndPause(0);
}

void QDActionTimeline::stopAllNodeAction(Node* node) {
    // The nodes are gathered first and stopped afterwards, so no action is stopped while the tree
    // is being walked. Every action on such a node ends, not only those started by this timeline.
    std::vector<Node*> animated;
    foreachNodeDescendant(node, [&](Node* n) {
        const int tag = nodeActionTag(n);
        if (tag != 0 && !getTimelines(tag).empty()) animated.push_back(n);
    });
    for (Node* n : animated) n->stopAllActions();
}

bool QDActionTimeline::isDone() const {
    // A looping or still playing action is never done. The margin of one ten-thousandth of a frame
    // absorbs rounding in the accumulated time, which could otherwise stay just below the end.
    return !_loop && !_playing && _time + 1e-4 * kFrameInterval >= _endFrame * kFrameInterval;
}

QDActionTimeline* QDActionTimeline::clone() const {
    QDActionTimeline* a = create();
    // animationTarget belongs to this class and starts null in the copy, so the clone binds by
    // action tag unless a target is set on it before it runs.
    copyInto(a);
    return a;
}

// ---------------------------------------------------------------- ranges

float QDActionTimeline::getAnimationDuration(const char* name) const {
    int frames = _durationFrames;
    if (name && *name) {
        const eng::FrameRange* r = getRange(name);
        frames = r ? r->endIndex - r->startIndex : 0;
    }
    if (!(_timeSpeed > 0)) return 0;
    // At speed 1 there are 60 frames to a second. A range from 10 to 40 at speed 0.5 gives 30 /
    // (0.5 * 60) = 1 second.
    return static_cast<float>(frames / (_timeSpeed * 60.0));
}

void QDActionTimeline::removeOtherAnimationTimeline(const char* name, bool trim) {
    const eng::FrameRange* r = name ? getRange(name) : nullptr;
    // An unknown or null name leaves all timelines in place.
    if (!r) return;
    const int start = r->startIndex, end = r->endIndex;
    const std::vector<Timeline*> lines = getTimelines();  // a copy: removal changes the list
    for (Timeline* t : lines) {
        const auto& frames = t->getFrames();
        if (frames.empty()) continue;
        // Both range ends count as inside, and the test relies on the frames being in index order.
        // For a range of 20 to 40, a timeline with keys at 0 and 100 is kept because it spans the
        // range, though trimming then leaves it without frames.
        if (frames.back()->getFrameIndex() < start || frames.front()->getFrameIndex() > end) {
            removeTimeline(t);
            continue;
        }
        if (!trim) continue;
        // removeFrame changes the timeline's own list, so the loop runs over a copy.
        const std::vector<Frame*> copy = frames;
        for (Frame* f : copy)
            if (f->getFrameIndex() < start || f->getFrameIndex() > end) t->removeFrame(f);
    }
}

// ---------------------------------------------------------------- position key frames

namespace {

// Visits every position key in timeline order. fn may change a frame's values but must not add or
// remove frames, as the live lists are being iterated.
template <class Fn>
void eachPositionFrame(const std::vector<Timeline*>& lines, Fn fn) {
    for (Timeline* t : lines)
        for (Frame* f : t->getFrames())
            if (auto* p = dynamic_cast<eng::PositionFrame*>(f)) fn(t, p);
}

}  // namespace

void QDActionTimeline::setPositionFrameRelative(Node* node) {
    // The node's position is added to the keys, so repeated calls accumulate: with the node at
    // (100, 50), a key at (10, 0) becomes (110, 50), then (210, 100).
    if (node) setPositionFrameOffset(node->getPosition());
}

void QDActionTimeline::setPositionFrameOffset(const eng::Vec2& offset) {
    eachPositionFrame(getTimelines(),
                      [&](Timeline*, eng::PositionFrame* p) { p->setPosition(p->getPosition() + offset); });
}

void QDActionTimeline::setPositionFrameOffset(const char* name, const eng::Vec2& offset) {
    if (!name) return;
    eachPositionFrame(getTimelines(), [&](Timeline* t, eng::PositionFrame* p) {
        // Timelines find their node only through binding, so this has no effect before bindToNode
        // or a start; unbound timelines are skipped.
        if (t->getNode() && t->getNode()->getName() == name) p->setPosition(p->getPosition() + offset);
    });
}

void QDActionTimeline::setFirstKeyframePosition() {
    for (Timeline* t : getTimelines()) {
        if (!t->getNode()) continue;
        for (Frame* f : t->getFrames()) {
            if (auto* p = dynamic_cast<eng::PositionFrame*>(f)) {
                // Takes where the bound node stands now, so the movement begins from its present
                // place. The timelines must be bound already, and each one has only its first
                // position key changed.
                p->setPosition(t->getNode()->getPosition());
                break;
            }
        }
    }
}

void QDActionTimeline::setLastKeyframePosition(const eng::Vec2& position) {
    for (Timeline* t : getTimelines()) {
        const auto& frames = t->getFrames();
        // Walks backwards so that the first match is the last position key. No bound node is
        // needed, and every timeline with position keys gets the same position.
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (auto* p = dynamic_cast<eng::PositionFrame*>(*it)) {
                p->setPosition(position);
                break;
            }
        }
    }
}

void QDActionTimeline::setKeyframePosition(int index, const eng::Vec2& position) {
    for (Timeline* t : getTimelines()) {
        int i = 0;
        for (Frame* f : t->getFrames()) {
            auto* p = dynamic_cast<eng::PositionFrame*>(f);
            if (!p) continue;
            // index counts position keys from 0 within each timeline and is not a frame index:
            // with keys at frames 0, 15 and 30, index 1 changes the one at 15. Timelines with
            // fewer keys stay unchanged, and a negative index matches nothing.
            if (i++ == index) {
                p->setPosition(position);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- inner action frame

QDInnerActionFrame* QDInnerActionFrame::create() {
    auto* f = new QDInnerActionFrame();
    f->autorelease();
    return f;
}

QDInnerActionFrame::~QDInnerActionFrame() {
    // Only this frame's reference is dropped; the clone is not stopped here.
    if (running) running->release();
}

void QDInnerActionFrame::onEnter(Frame* nextFrame, int currentFrameIndex) {
    eng::InnerActionFrame::onEnter(nextFrame, currentFrameIndex);
    auto* nested = dynamic_cast<QDLayerJson*>(_node);
    // The engine may enter a key frame at a later index, for instance after a jump; only arrival
    // exactly on this frame's index starts the nested animation.
    if (!nested || currentFrameIndex != _frameIndex) return;
    QDActionTimeline* timeline = nested->getActionTimeline();
    if (!timeline) return;
    // Entered again (a looping outer timeline): the earlier clone stops, so clones do not pile up.
    if (running) {
        // The clone may have finished or been stopped meanwhile, so it is stopped only if it still
        // targets this layout. The reference held here keeps the pointer valid for that check.
        if (running->getTarget() == nested) nested->stopAction(running);
        running->release();
        running = nullptr;
    }
    // The layout's own timeline serves as a template and is never run here, so its playing state
    // and bindings stay untouched.
    QDActionTimeline* clone = timeline->clone();
    // Running comes before the jump below because startWithTarget binds the clone to the nested
    // nodes; until then it has none to drive.
    nested->runAction(clone);
    running = clone;
    running->retain();
    if (_innerActionType == SingleFrame) {
        clone->gotoFrameAndPause(_singleFrameIndex);
        return;
    }
    int start = _startFrameIndex, end = _endFrameIndex;
    // A name that the nested timeline does not know leaves the frame's own start and end indices
    // in force.
    if (_enterWithName) {
        if (_animationName == eng::TimelineAction::kAllAnimations) {
            start = 0;
            end = clone->getDurationFrames();
        } else if (const eng::FrameRange* r = clone->getRange(_animationName)) {
            start = r->startIndex;
            end = r->endIndex;
        }
    }
    eng::TimelineAction* outer = _timeline ? _timeline->getActionTimeline() : nullptr;
    if (outer) {
        // The nested range is cut to what remains of the outer timeline. With an outer duration of
        // 100 and this key at 70, 30 frames remain, so a nested range of 10 to 60 becomes 10 to
        // 40; a loop then repeats the shortened range.
        const int rest = outer->getDurationFrames() - _frameIndex;
        if (rest < end - start) end = start + rest;
    }
    clone->gotoFrameAndPlay(start, end, _innerActionType == LoopAction);
}

Frame* QDInnerActionFrame::clone() const {
    QDInnerActionFrame* f = create();
    f->setInnerActionType(_innerActionType);
    f->setSingleFrameIndex(_singleFrameIndex);
    // Only the way of choosing the range that is in use gets copied. running is left null, so each
    // copy of the frame manages its own nested clone.
    if (_enterWithName) {
        f->setAnimationName(_animationName);
        f->setEnterWithName(true);
    } else {
        f->setStartFrameIndex(_startFrameIndex);
        f->setEndFrameIndex(_endFrameIndex);
    }
    f->cloneProperties(this);
    return f;
}
