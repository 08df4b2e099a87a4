// The first scene's layer: it builds the title scene and shows it once at least 3000 ms have passed.
#pragma once

#include <cstdint>

#include "engine/nodes/Layer.h"

namespace eng {
class Node;
class Scene;
}  // namespace eng

class Splash : public eng::Layer {
public:
    // Builds the title scene's node from its scene data (none here): made, initialised, autoreleased.
    typedef eng::Node* (*SceneNodeFactory)(void* sceneData);

    static eng::Scene* createScene();
    static Splash* create();

    // The title scene's source file fills this; until then the splash stays on screen.
    static void setTitleSceneFactory(SceneNodeFactory factory);
    static SceneNodeFactory getTitleSceneFactory();

    bool init() override;
    void onEnterTransitionDidFinish() override;

    void onCreateNextScene(float dt);
    void onGotoNextScene(float dt);

    int64_t getStartTime() const { return _startTime; }
    eng::Scene* getNextScene() const { return _nextScene; }

    // The least time the splash stays, in milliseconds.
    static constexpr int64_t kMinimumMillis = 3000;

protected:
    Splash() = default;
    ~Splash() override;

private:
    int64_t _startTime = 0;
    eng::Scene* _nextScene = nullptr;  // retained from its building until it is shown
};
