// Frame animations: the Animation data (frames with delay units) and the Animate action that plays it.
#pragma once

#include <vector>

#include "engine/actions/Action.h"

namespace eng {

// One picture of an animation: the frame object (a sprite frame, retained) and its length in delay units.
class AnimationFrame : public Ref {
public:
    static AnimationFrame* create(Ref* frame, float delayUnits);
    ~AnimationFrame() override;
    Ref* getFrame() const { return _frame; }
    void setFrame(Ref* frame);
    float getDelayUnits() const { return _delayUnits; }
    void setDelayUnits(float units) { _delayUnits = units; }
    AnimationFrame* clone() const;

private:
    Ref* _frame = nullptr;
    float _delayUnits = 1;
};

class Animation : public Ref {
public:
    static Animation* create();
    // Each frame one delay unit long.
    static Animation* createWithFrames(const std::vector<Ref*>& frames, float delayPerUnit,
                                       unsigned loops = 1);
    static Animation* create(const std::vector<AnimationFrame*>& frames, float delayPerUnit,
                             unsigned loops = 1);
    ~Animation() override;

    void addFrame(Ref* frame, float delayUnits = 1);
    void addAnimationFrame(AnimationFrame* frame);
    const std::vector<AnimationFrame*>& getFrames() const { return _frames; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setDelayPerUnit(float d) { _delayPerUnit = d; }
    unsigned getLoops() const { return _loops; }
    void setLoops(unsigned loops) { _loops = loops; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    void setRestoreOriginalFrame(bool on) { _restoreOriginalFrame = on; }
    float getTotalDelayUnits() const;
    // One loop, in seconds.
    float getDuration() const { return getTotalDelayUnits() * _delayPerUnit; }
    Animation* clone() const;

private:
    std::vector<AnimationFrame*> _frames;
    float _delayPerUnit = 0;
    unsigned _loops = 1;
    bool _restoreOriginalFrame = false;
};

// Plays an animation on a target implementing FrameDisplayTarget (other targets are left alone): duration =
// one loop x loops; restores the frame shown at start when the animation asks for it.
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    ~Animate() override;
    bool initWithAnimation(Animation* animation);
    Animation* getAnimation() const { return _animation; }

    Animate* clone() const override;
    Animate* reverse() const override;  // frames in reverse order
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    // Index of the frame shown last, -1 before any.
    int getCurrentFrameIndex() const { return _currentFrame; }

private:
    Animation* _animation = nullptr;
    std::vector<float> _splitTimes;  // start of each frame within one loop, normalised
    int _currentFrame = -1;
    unsigned _executedLoops = 0;
    Ref* _origFrame = nullptr;  // retained while running
};

}  // namespace eng
