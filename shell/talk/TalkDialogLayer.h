// TalkDialogLayer: the mother's opening line of an activity over a blurred copy of the scene.
#pragma once

#include <functional>
#include <string>

#include "framework/widgets/QDLayer.h"
#include "shell/common/GameNumber.h"

namespace eng {
class Label;
class Sprite;
}  // namespace eng

class QDLayerJson;
class QDSkeletonAnimation;
class QDSprite;

class TalkDialogLayer : public QDLayer {
public:
    typedef std::function<void()> DoneCallback;

    static constexpr const char* kSpeakAnimation = "aniMumspeak";
    // Seconds: the voice and the mouth start after kSpeakDelay; the talk ends kTailTime after the mouth.
    static constexpr float kSpeakDelay = 0.3f;
    static constexpr float kTailTime = 1.5f;
    static constexpr float kFadeTime = 0.2f;

    static TalkDialogLayer* create();
    // Adds a new dialog above the layout (z 50 in its parent) and shows it. Null, with a log line, for a
    // null layout or one without a parent.
    static TalkDialogLayer* showAboveSceneJson(QDLayerJson* sceneJson, GameNumber n,
                                               const DoneCallback& done);

    void show(QDLayerJson* sceneJson, GameNumber n, const DoneCallback& done);
    // Ends the talk once: the voice stops, everything fades, then done runs and the dialog goes.
    void finishTalk();
    void addFuzzyEffect();

    // How often the mouth moves for a line of duration seconds with an animation of speak seconds.
    static int speakTimes(float duration, float speak);

    void onExit() override;
    ~TalkDialogLayer() override;

    eng::Sprite* getBackdrop() const { return backdrop; }
    QDSprite* getSkipButton() const { return skipButton; }
    QDSprite* getPanel() const { return panel; }
    eng::Label* getLabel() const { return label; }
    QDSkeletonAnimation* getMother() const { return mother; }
    const std::string& getVoiceKey() const { return voiceKey; }
    // Seconds from show to the end of the talk.
    float getTalkTime() const { return talkTime; }
    int getSpeakTimes() const { return speakCount; }
    bool isFinished() const { return finished; }

protected:
    TalkDialogLayer() = default;

    DoneCallback done;
    QDLayerJson* sceneJson = nullptr;
    eng::Sprite* backdrop = nullptr;
    QDSprite* skipButton = nullptr;
    QDSprite* panel = nullptr;
    eng::Label* label = nullptr;
    GameNumber gameNumber = static_cast<GameNumber>(0);
    QDSkeletonAnimation* mother = nullptr;
    std::string voiceKey;
    float talkTime = 0;
    int speakCount = 0;
    bool finished = false;
};
