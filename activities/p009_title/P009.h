// P009: the title scene: a night nursery; Play turns it to day, wakes the baby and goes to the house.
#pragma once

#include "activities/base/PBase.h"

class YKToolbar;

class P009 : public PBase {
public:
    enum BgSoundState { BgSoundNight = 0, BgSoundDay = 1 };
    static constexpr int TAG_PARENTS = 131;
    static constexpr int TAG_INFO = 126;

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    GameNumber getGameNumber() override { return P009Welcome; }
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    void playBgSound(BgSoundState state);
    void showNightLightAni();
    void initPlayAndLogo();
    void initToolbar();
    void initDayLightThing();
    void showMoreGameButton();
    void playAndLogoAni();
    void onPlayClick();
    void showDayLightThingAniWithPlay();
    void thingFadeInAfter();
    void playToyAni();
    void onToolbarClick(eng::Node* button, QDTouchEvent* event);
    void playSoundWithRandomTime(const char* key, float min, float max);

    int getNightLightFrame() const { return nightLightFrame; }
    YKToolbar* getToolbar() const { return toolbar; }

protected:
    friend eng::Node* createPBaseSceneNode<P009>(void*);
    P009() = default;
    // The day step after Play has sunk.
    void showDay();

    int nightLightFrame = 5;
    YKToolbar* toolbar = nullptr;
};
