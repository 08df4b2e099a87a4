// Scene transitions: the hand-over state machine, and the fade through a colour.
#pragma once

#include <functional>

#include "engine/base/Types.h"
#include "engine/nodes/Scene.h"

namespace eng {

class Director;

// The director drives it: start() at the scene-change step, advance() at each later one; once finished
// the director hands over to the incoming scene. While it runs getRunningScene() is the transition.
class TransitionScene : public Scene {
public:
    static TransitionScene* create(float duration, Scene* scene);
    ~TransitionScene() override;

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }
    double getElapsed() const { return _elapsed; }
    bool isFinished() const { return _finished; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    TransitionScene() = default;
    bool initWithDuration(float duration, Scene* scene);
    // Time moved on; subclasses update their look.
    virtual void onProgress() {}

private:
    friend class Director;
    // Outgoing onExitTransitionDidStart, incoming onEnter, then the transition itself enters.
    void start(Scene* outgoing);
    void advance(double dt);
    // Outgoing onExit, cleanup, release; incoming onEnterTransitionDidFinish. Returns the incoming scene
    // (retained for the caller).
    Scene* handOver();
    // Tears both scenes down without handing over (director reset or end during a transition).
    void abandon();

    Scene* _inScene = nullptr;   // retained
    Scene* _outScene = nullptr;  // retained while the transition runs
    float _duration = 0;
    double _elapsed = 0;
    bool _started = false;
    bool _finished = false;
};

// First half: the outgoing scene under a full-screen layer of the colour fading in; second half: the
// incoming scene under it fading out.
class FadeTransition : public TransitionScene {
public:
    static FadeTransition* create(float duration, Scene* scene, const Color3B& color = Color3B::BLACK);

    const Color3B& getFadeColor() const { return _fadeColor; }
    // 0 -> 255 over the first half, 255 -> 0 over the second.
    uint8_t getFadeOpacity() const;
    bool isShowingIncoming() const { return getElapsed() >= getDuration() / 2; }
    // The full-screen colour layer drawn over the scenes.
    Node* getFadeLayer() const { return _layer; }

    // The colour layer is a ColorLayer unless a factory made by other code is installed (tests use one).
    using LayerFactory = std::function<Node*(const Color4B& color)>;
    static void setLayerFactory(LayerFactory factory);

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    FadeTransition() = default;
    void onProgress() override;

private:
    Color3B _fadeColor = Color3B::BLACK;
    Node* _layer = nullptr;  // a protected child
};

}  // namespace eng
