// Scene transitions: the hand-over state machine, and the fade through a colour.
#include "engine/director/Transition.h"

#include <algorithm>

#include "engine/nodes/ColorLayer.h"
#include "engine/platform/Log.h"

namespace eng {

namespace {
// Runs the change from one scene to another over time and draws it. The director calls start once,
// then advance each frame, and handOver once the transition is finished; abandon replaces handOver
// when the loop ends or resets midway. Both scenes are retained here but are not children, so this
// node's own enter, exit and cleanup calls do not reach them and each is driven explicitly.
// FadeTransition adds a colour layer whose opacity follows the elapsed time.
FadeTransition::LayerFactory s_layerFactory;
// A duration reached within a rounding error of summed frame steps counts as reached.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

TransitionScene* TransitionScene::create(float duration, Scene* scene) {
    auto* t = new TransitionScene();
    if (!t->initWithDuration(duration, scene)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

TransitionScene::~TransitionScene() {
    safeRelease(_inScene);
    safeRelease(_outScene);
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (!scene) {
        ENG_LOG("TransitionScene: null incoming scene");
        return false;
    }
    // A nested transition would never be started or advanced, since the director does that only
    // for the scene it runs itself.
    if (dynamic_cast<TransitionScene*>(scene)) {
        ENG_LOG("TransitionScene: the incoming scene cannot be a transition");
        return false;
    }
    if (!Scene::init()) return false;
    _duration = std::max(0.f, duration);
    safeAssign(_inScene, scene);
    return true;
}

void TransitionScene::start(Scene* outgoing) {
    safeAssign(_outScene, outgoing);
    _started = true;
    _elapsed = 0;
    if (_outScene) _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
    onEnter();
    // Sets the look for time 0 before the first draw; the first advance comes a frame later.
    onProgress();
}

void TransitionScene::advance(double dt) {
    if (!_started || _finished) return;
    _elapsed = std::min(double(_duration), _elapsed + std::max(0.0, dt));
    // With a duration of 1, an elapsed time of 0.9999995 plus 0.000001 passes 1, so the transition
    // finishes now rather than one frame later. Elapsed is then set to the exact duration, so the
    // last onProgress sees the end state.
    if (_elapsed + kTimeEpsilon >= _duration) {
        _elapsed = _duration;
        _finished = true;
    }
    onProgress();
}

Scene* TransitionScene::handOver() {
    // Keeps this object alive through the callbacks below, which may drop other references to it.
    retain();
    if (_outScene) {
        _outScene->onExit();
        _outScene->cleanup();
        safeRelease(_outScene);
    }
    Scene* in = _inScene;
    // This reference is for the caller; the transition's own goes in its destructor. The director
    // still reports the transition as running during the next callback.
    in->retain();
    in->onEnterTransitionDidFinish();
    onExit();
    cleanup();
    release();
    return in;
}

void TransitionScene::abandon() {
    retain();
    if (_outScene) {
        // The outgoing scene already had onExitTransitionDidStart in start, so only onExit is due;
        // the incoming scene below needs both.
        if (_outScene->isRunning()) _outScene->onExit();
        _outScene->cleanup();
        safeRelease(_outScene);
    }
    if (_inScene->isRunning()) {
        _inScene->onExitTransitionDidStart();
        _inScene->onExit();
    }
    _inScene->cleanup();
    if (isRunning()) onExit();
    cleanup();
    release();
}

void TransitionScene::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (_inScene) _inScene->visit(renderer, parentTransform, parentFlags);
}

// ---- fade ----

void FadeTransition::setLayerFactory(LayerFactory factory) {
    s_layerFactory = std::move(factory);
}

FadeTransition* FadeTransition::create(float duration, Scene* scene, const Color3B& color) {
    auto* t = new FadeTransition();
    if (!t->initWithDuration(duration, scene)) {
        delete t;
        return nullptr;
    }
    t->_fadeColor = color;
    // A full-screen colour layer unless another factory was installed.
    Node* layer = s_layerFactory ? s_layerFactory(Color4B(color, 0)) : ColorLayer::create(Color4B(color, 0));
    if (layer) {
        // Not retained separately: the protected child list keeps the layer alive. A factory may
        // return null, and then the scenes switch without a colour.
        t->_layer = layer;
        t->addProtectedChild(layer, 0);
    }
    t->autorelease();
    return t;
}

uint8_t FadeTransition::getFadeOpacity() const {
    double d = getDuration(), e = getElapsed();
    if (d <= 0) return 0;
    double half = d / 2;
    // With a duration of 2, elapsed 0.5 gives 0.5 and opacity 128, elapsed 1 gives 255, and
    // elapsed 1.5 gives 128 again.
    double f = e < half ? e / half : (d - e) / half;
    f = std::min(1.0, std::max(0.0, f));
    return uint8_t(f * 255 + 0.5);
}

void FadeTransition::onProgress() {
    if (_layer) _layer->setOpacity(getFadeOpacity());
}

void FadeTransition::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // The switch comes at the half-way point, where the opacity peaks. Without an outgoing scene
    // the first half draws only the layer.
    Scene* shown = isShowingIncoming() ? getInScene() : getOutScene();
    if (shown) shown->visit(renderer, parentTransform, parentFlags);
    // The colour layer over it, through this node's own visit (it is a protected child).
    if (_layer) Scene::visit(renderer, parentTransform, parentFlags);
}

}  // namespace eng
