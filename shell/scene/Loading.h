// The loading scene between two scenes: it empties the caches, preloads the next scene and fades to it.
#pragma once

#include <cstdint>

#include "framework/widgets/QDLayer.h"
#include "shell/common/GameNumber.h"

namespace eng {
class CustomListener;
class Node;
class Scene;
}  // namespace eng
class QDLayerJson;

class Loading : public QDLayer {
public:
    enum Phase { PhaseCurtainIn = 0, PhaseLoading = 1, PhaseCurtainOut = 2 };

    // 1 direct fade, 2 loading scene, 3 curtain over the running scene; only 2 is used by the game.
    static int s_loadingType;
    // From a request until the next scene is shown.
    static bool s_isLoading;
    static bool s_isShowAds;
    static bool s_isShowChinaAudit;

    static constexpr float kFadeSeconds = 0.8f;
    static constexpr float kStepDelaySeconds = 0.1f;
    static constexpr int64_t kMinimumMillis = 500;
    static constexpr int kCurtainTag = 36214;
    static constexpr int kCurtainZ = 99999;

    // The one way to change scene: the new loading layer, or null when nothing starts (n not registered).
    static Loading* gotoScene(GameNumber n, void* sceneData, bool showAds);
    static Loading* gotoPhase(GameNumber n, void* sceneData, Phase phase);
    static eng::Node* createNextSceneNode(GameNumber n, void* sceneData);
    static eng::Scene* createNextScene(GameNumber n, void* sceneData);
    static void setVisibleWithChinaAudit(bool visible) { s_isShowChinaAudit = visible; }

    // The number of the scene last shown through a change; -1 before the first.
    static int getShownSceneNumber();
    // The splash shows the title scene without a change.
    static void noteShownScene(int n);

    // Turns the back key of every toolbar on or off: YKToolbar::setBackKeyEnabled unless a test watches it
    // (null puts the toolbar's back).
    typedef void (*BackKeySwitch)(bool enabled);
    static void setBackKeySwitch(BackKeySwitch fn);

    static Loading* create(GameNumber n, void* sceneData, Phase phase);
    bool initWithScene(GameNumber n, void* sceneData, Phase phase);

    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // The steps of a change, in order.
    void loadingStep();
    void releaseResources();
    void loadNextSceneResources();
    void loadNextSceneSound();
    void createAndShowNextScene();
    void showNextScene(eng::Node* node);

    GameNumber getNextGameNumber() const { return _number; }
    Phase getPhase() const { return _phase; }
    int64_t getBeginTime() const { return _beginTime; }
    int getPendingCount() const { return _pending; }
    bool hasPreloadListeners() const { return _startListener || _completeListener; }
    eng::Node* getNextSceneNode() const { return _nextNode; }
    QDLayerJson* getLoadingLayout() const { return _layout; }

protected:
    Loading() = default;
    ~Loading() override;

private:
    void removePreloadListeners();
    // A factory gave no node: one fallback change, to scene 0, or 9 when 0 was the one that failed.
    void fallBackAfterFailedBuild();
    // Type 3: the curtain's way down, and its way up after the next scene is in.
    void curtainDown();
    void curtainUp();

    GameNumber _number = P000Main;
    void* _sceneData = nullptr;
    Phase _phase = PhaseLoading;
    int64_t _beginTime = 0;
    int _pending = 0;
    bool _built = false;
    int _fallbacks = 0;  // fallback changes that led here
    eng::CustomListener* _startListener = nullptr;
    eng::CustomListener* _completeListener = nullptr;
    QDLayerJson* _layout = nullptr;
    eng::Node* _nextNode = nullptr;  // retained from its building until it is shown
};
