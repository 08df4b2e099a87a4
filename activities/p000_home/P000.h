// P000: the house from outside: the part of the day, a window and an icon per activity.
#pragma once

#include <vector>

#include "activities/base/PBase.h"
#include "shell/common/DataManager.h"

class P000 : public PBase {
public:
    // No second part of the day.
    static constexpr int NO_SECOND_PART = 7;
    // Entries counted for the interstitial; outlives the scenes.
    static int s_playedGames;

    static eng::Node* createSceneNode(void* userData);
    static void asyncLoadSceneResource();

    GameNumber getGameNumber() override { return P000Main; }
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    void swithToAnotherDay(_eDayType from, int to, float delay);
    void refreshIconAnimation();
    void playAnimation(int window);
    std::vector<QDSprite*> getAniItems(int window);
    void showItemAnimation(QDSprite* item);
    void playWindowLight(float dt);
    void playMeteorMove(eng::Node* meteor);
    void playMotherIdleSound(float dt);
    void addSceneAnimation();
    void onIconClick(eng::Node* icon);

    _eDayType getCurrentPart() const { return currentPart; }
    int getGlintCount() const { return glintCount; }
    const std::vector<QDLayer*>& getClosedWindows() const { return closedWindows; }

protected:
    friend eng::Node* createPBaseSceneNode<P000>(void*);
    P000() = default;

    int dayType = 0;
    _eDayType currentPart = eDayTypeMorning;
    int glintCount = 0;
    std::vector<QDLayer*> closedWindows;
};
