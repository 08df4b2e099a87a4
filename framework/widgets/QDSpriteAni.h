// QDSpriteAni: a sprite that plays one frame animation made from numbered files; QDSpriteTile: a sprite
// whose texture repeats over its rectangle.
#pragma once

#include "framework/widgets/QDSprite.h"

namespace eng {
class Action;
class Animation;
}  // namespace eng

class QDSpriteAni : public QDSprite {
public:
    // The action tag the animation runs under.
    static constexpr int ANI_ACTION_TAG = 1331;

    static QDSpriteAni* create(const char* file);
    ~QDSpriteAni() override;

    // Frames prefix + number (zero-padded to digits) + ".png" from firstNumber, each over its whole texture.
    // False (and no animation) when a frame cannot be loaded.
    bool initAni(const char* prefix, int count, float delayPerFrame, unsigned loops, bool restoreOriginalFrame,
                 int firstNumber, int digits);
    void playAni(bool loop, bool restoreFirst, bool reverse);
    void playAni(eng::Action* action, bool restoreFirst);
    void stopAni(bool restore);
    // The sprite's own file shown again.
    void restoreToOriginalFrame();
    eng::Animation* getAnimation() const { return _animation; }

protected:
    QDSpriteAni() = default;
    eng::Animation* _animation = nullptr;  // retained
};

class QDSpriteTile : public QDSprite {
public:
    // The image repeats over rect (its sizes must be ones the GPU repeats: powers of two).
    static QDSpriteTile* create(const char* file, const eng::Rect& rect);

protected:
    QDSpriteTile() = default;
};
