// The director: the frame loop, the running scene and scene changes, the projection and the engine
// singletons.
#include "engine/director/Director.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/actions/ActionManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodes/Camera.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/FrameThread.h"
#include "engine/platform/Log.h"
#include "engine/render/GLContext.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scheduler/Scheduler.h"

namespace eng {

// Runs the engine frame by frame and owns the running scene, the pending scene and the services a
// frame needs. Callers only record wishes (replaceScene, end, queueInput); mainLoop applies them
// at fixed points, so a scene is not swapped in the middle of an update or a draw. The scene
// change comes after the scheduler tick and before drawing, so a new scene is drawn in the frame
// that enters it. References move with the pointers: what _nextScene holds passes to
// _runningScene. The instance is made on first use and lives until the process ends.
Director* Director::getInstance() {
    static Director* s_director = new Director();
    return s_director;
}

Director::Director() {
    // The thread that makes the director runs the frames; nodes, actions and events stay on it.
    setFrameThread();
    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    _scheduler->setActionManager(_actionManager);
    _eventDispatcher = new EventDispatcher();
    _lastNanos = Clock::nowNanos();
}

TextureCache* Director::getTextureCache() const {
    return TextureCache::getInstance();
}
Renderer* Director::getRenderer() const {
    return Renderer::getInstance();
}

// ---- view and projection ----

GLContext* Director::activeContext() const {
    // Null without a view; setViewport and drawScene rely on this to do nothing in runs that have
    // no window.
    return _view ? _view->getContext() : nullptr;
}

void Director::setOpenGLView(View* view) {
    if (view == _view) return;
    safeAssign(_view, view);
    if (GLContext* ctx = activeContext()) {
        if (!ctx->makeCurrent())
            ENG_LOG("Director::setOpenGLView: the view's context cannot be made current");
    }
    // The projection depends on the view's design size, so it is rebuilt for the new view. This
    // comes after makeCurrent because setViewport skips its GL calls while the context is not
    // current.
    setProjection(_projection);
}

void Director::setProjection(Projection projection) {
    _projection = projection;
    Size s = getWinSize();
    MatrixStack* ms = MatrixStack::getInstance();
    ms->loadIdentity(MatrixStackType::PROJECTION);
    // Without a view the size is 0 x 0 and the projection stays identity, since an orthographic
    // matrix over an empty range would divide by zero.
    if (s.width > 0 && s.height > 0)
        ms->load(MatrixStackType::PROJECTION,
                 Mat4::createOrthographicOffCenter(0, s.width, 0, s.height, -1024, 1024));
    ms->loadIdentity(MatrixStackType::MODELVIEW);
    setViewport();
}

void Director::setAnimationInterval(double seconds) {
    if (seconds <= 0) {
        ENG_LOG("Director::setAnimationInterval: invalid interval %g", seconds);
        return;
    }
    _animationInterval = seconds;
}

Size Director::getWinSize() const {
    return _view ? _view->getDesignResolutionSize() : Size::ZERO;
}
Size Director::getWinSizeInPixels() const {
    return getWinSize();
}
Size Director::getVisibleSize() const {
    return _view ? _view->getVisibleSize() : Size::ZERO;
}
Vec2 Director::getVisibleOrigin() const {
    return _view ? _view->getVisibleOrigin() : Vec2::ZERO;
}

void Director::setViewport() {
    GLContext* ctx = activeContext();
    // GL calls act on whichever context is current, so nothing is set unless that is the view's
    // own.
    if (!ctx || GLContext::current() != ctx) return;
    if (!_targetViewports.empty()) {
        const TargetViewport& t = _targetViewports.back();
        glViewport(t.x, t.y, t.w, t.h);
        return;
    }
    Size s = getWinSize();
    _view->setViewPortInPoints(0, 0, s.width, s.height);
}

void Director::pushTargetViewport(int x, int y, int width, int height) {
    // Only records the target; the GL viewport changes at the next setViewport call. The same
    // holds for popTargetViewport, after which setViewport returns to the enclosing target or the
    // screen.
    _targetViewports.push_back({x, y, width, height});
}

void Director::popTargetViewport() {
    if (_targetViewports.empty()) {
        ENG_LOG("Director::popTargetViewport: no render target pushed");
        return;
    }
    _targetViewports.pop_back();
}

void Director::setClearColor(const Color4F& color) {
    getRenderer()->setClearColor(color);
}

Vec2 Director::convertToGL(const Vec2& viewPoint) const {
    return _view ? _view->pixelsToPoints(viewPoint.x, viewPoint.y) : viewPoint;
}

Vec2 Director::convertToUI(const Vec2& glPoint) const {
    return _view ? _view->pointsToPixels(glPoint) : glPoint;
}

// ---- scenes ----

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        ENG_LOG("Director::runWithScene: null scene");
        return;
    }
    // A scene that is still pending counts as running here, so a second call before the first
    // frame replaces the pending scene.
    if (_runningScene || _nextScene) {
        ENG_LOG("Director::runWithScene: a scene already runs; replacing it");
        replaceScene(scene);
        return;
    }
    safeAssign(_nextScene, scene);
    _nextDeltaTimeZero = true;
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        ENG_LOG("Director::replaceScene: null scene");
        return;
    }
    if (scene == _runningScene) {
        ENG_LOG("Director::replaceScene: the scene is already running");
        return;
    }
    // The latest request wins; during a transition it waits for the end.
    safeAssign(_nextScene, scene);
}

bool Director::isInTransition() const {
    return dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
}

// The scene-change step of a frame. It first moves a running transition on and returns while that
// is unfinished, which is what makes a pending request wait. When the transition ends, control
// falls through, so the waiting request is applied in the same frame.
void Director::setNextScene() {
    const Scene* before = _runningScene;
    // The destructor runs on every return path below. Since now is a reference to _runningScene,
    // it compares the final pointer with the one at entry and marks the graph only after a real
    // change.
    struct MarkOnChange {
        const Scene* before;
        Scene* const& now;
        ~MarkOnChange() {
            if (now != before) Node::markGraphChanged();
        }
    } mark{before, _runningScene};
    // A running transition moves on; at its end the incoming scene takes over.
    if (auto* trans = dynamic_cast<TransitionScene*>(_runningScene)) {
        if (trans->_started) trans->advance(_deltaTime);
        if (!trans->isFinished()) return;
        Scene* in = trans->handOver();
        Scene* old = _runningScene;
        _runningScene = in;  // handOver retained it for us
        old->release();
    }
    if (!_nextScene) return;
    Scene* next = _nextScene;
    // Cleared before any scene callback runs, so a replaceScene call made from onExit or onEnter
    // is kept for the next frame. The local next now carries the reference.
    _nextScene = nullptr;
    if (next == _runningScene) {
        // Asked for during a fade into it: it runs already, and exiting it would clean it up.
        ENG_LOG("Director: the scene asked for is already running; the change is dropped");
        next->release();
        return;
    }

    auto* trans = dynamic_cast<TransitionScene*>(next);
    if (trans && trans->getDuration() <= 0) {
        // Zero length: a plain replacement by its scene.
        Scene* in = trans->getInScene();
        // Retain before release: dropping the transition may destroy it, and its destructor
        // releases the incoming scene.
        in->retain();
        trans->release();
        next = in;
        trans = nullptr;
    }
    // Otherwise the same scene would be both outgoing and incoming, and the hand-over would exit
    // and clean up the scene it is about to return.
    if (trans && trans->getInScene() == _runningScene) {
        ENG_LOG("Director: a transition to the running scene is ignored");
        trans->release();
        return;
    }

    Scene* old = _runningScene;
    if (trans) {
        // Set before start, so callbacks that ask for the running scene get the transition. start
        // takes its own reference to the old scene, so the director's can go right after. The old
        // scene is null when the first scene is a transition.
        _runningScene = trans;
        trans->start(old);
        if (old) old->release();
        return;
    }
    // In a plain change the old scene is fully torn down before the new one enters; in a
    // transition the incoming scene enters while the outgoing one is still alive.
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    _runningScene = next;
    if (old) old->release();
    next->onEnter();
    next->onEnterTransitionDidFinish();
}

// Shared by finishEnd and reset. A running transition has two scenes to tear down, so it does that
// itself in abandon. A pending scene is only released, with no exit calls.
void Director::exitRunningScenes() {
    Node::markGraphChanged();
    if (auto* trans = dynamic_cast<TransitionScene*>(_runningScene)) {
        trans->abandon();
    } else if (_runningScene) {
        if (_runningScene->isRunning()) {
            _runningScene->onExitTransitionDidStart();
            _runningScene->onExit();
        }
        _runningScene->cleanup();
    }
    safeRelease(_runningScene);
    safeRelease(_nextScene);
}

// ---- matrices ----

void Director::pushMatrix(MatrixStackType type) {
    MatrixStack::getInstance()->push(type);
}
void Director::popMatrix(MatrixStackType type) {
    MatrixStack::getInstance()->pop(type);
}
void Director::loadIdentityMatrix(MatrixStackType type) {
    MatrixStack::getInstance()->loadIdentity(type);
}
void Director::loadMatrix(MatrixStackType type, const Mat4& m) {
    MatrixStack::getInstance()->load(type, m);
}
void Director::multiplyMatrix(MatrixStackType type, const Mat4& m) {
    MatrixStack::getInstance()->multiply(type, m);
}
const Mat4& Director::getMatrix(MatrixStackType type) const {
    return MatrixStack::getInstance()->get(type);
}

// ---- the loop ----

void Director::mainLoop() {
    if (_ended) return;
    // Checked before _animating, so a stopped loop can still end. An end asked for between frames
    // is carried out here without running another frame; one asked for during a frame is carried
    // out at its bottom.
    if (_endRequested) {
        finishEnd();
        return;
    }
    if (!_animating) return;

    // 1. dt
    const int64_t now = Clock::nowNanos();
    if (_nextDeltaTimeZero) {
        _deltaTime = 0;
        _nextDeltaTimeZero = false;
    } else {
        // The difference is taken in integers and clamped at 0, so a clock that steps back cannot
        // give a negative dt. For example, 16,000,000 ns becomes 0.016 s.
        _deltaTime = float(double(std::max<int64_t>(0, now - _lastNanos)) / 1e9);
    }
    _lastNanos = now;

    // 2. queued window input
    if (!_queuedInput.empty()) {
        std::vector<std::function<void()>> input;
        // Swapped out first, because a handler may queue more input; that lands in the empty
        // member vector and runs next frame, and the loop's iterators stay valid.
        input.swap(_queuedInput);
        for (auto& fn : input) fn();
    }

    // Frame-start services: finished texture loads (textures are made on the GL thread only, so a run
    // without a context has none to deliver), audio states.
    if (gl::isGLThread()) TextureCache::getInstance()->processAsyncResults();
    AudioEngine::update();

    // 3. scheduler tick: posted functions, actions, updates, timers
    _scheduler->update(_deltaTime);

    // 4. scene change
    setNextScene();

    // 5. drawing
    drawScene();

    // 6. pool drain, frame count
    PoolManager::getInstance()->getMainPool()->clear();
    ++_totalFrames;

    if (_endRequested) finishEnd();
}

void Director::drawScene() {
    // Cleared first so that each early return reports a frame that was not drawn. _lastDrawCalls
    // is left alone then and keeps the count of the last drawn frame.
    _drewLastFrame = false;
    GLContext* ctx = activeContext();
    if (!ctx) return;
    if (GLContext::current() != ctx && !ctx->makeCurrent()) return;
    Renderer* renderer = getRenderer();
    renderer->resetStats();
    setViewport();
    renderer->clear();
    MatrixStack* ms = MatrixStack::getInstance();
    ms->push(MatrixStackType::MODELVIEW);
    ms->loadIdentity(MatrixStackType::MODELVIEW);
    if (_runningScene) _runningScene->visit(renderer, Mat4::IDENTITY, 0);
    // The visit hands the renderer to the scene tree and render follows it, so the draw-call count
    // is read only after this call.
    renderer->render();
    ms->pop(MatrixStackType::MODELVIEW);
    _lastDrawCalls = renderer->getDrawCalls();
    _view->swapBuffers();
    _drewLastFrame = true;
}

void Director::stopAnimation() {
    _animating = false;
}

void Director::startAnimation() {
    _animating = true;
    // _lastNanos stands still while the loop is stopped; without this a 10 s pause would reach
    // timers and actions as one 10 s step.
    _nextDeltaTimeZero = true;
}

void Director::end() {
    _endRequested = true;
}

// The order matters: scenes exit and are released, the pool drain drops autoreleased objects, and
// only then are caches purged, so textures those objects held can count as unused.
void Director::finishEnd() {
    _endRequested = false;
    exitRunningScenes();
    PoolManager::getInstance()->getMainPool()->clear();
    purgeCachedData();
    _animating = false;
    _ended = true;
}

void Director::purgeCachedData() {
    TextureCache::getInstance()->removeUnusedTextures();
    // Iterates over a copy, so a hook may add or remove hooks while it runs. A hook removed during
    // the pass still runs in that pass.
    for (auto& hook : std::vector<std::pair<int, std::function<void()>>>(_purgeHooks))
        if (hook.second) hook.second();
    FileUtils::getInstance()->purgeCachedEntries();
}

int Director::addPurgeHook(std::function<void()> fn) {
    // Ids count up from 1 and are not reused, so an old id cannot remove a newer hook.
    int id = _nextPurgeHookId++;
    _purgeHooks.emplace_back(id, std::move(fn));
    return id;
}

void Director::removePurgeHook(int id) {
    _purgeHooks.erase(
        std::remove_if(_purgeHooks.begin(), _purgeHooks.end(),
                       [id](const std::pair<int, std::function<void()>>& h) { return h.first == id; }),
        _purgeHooks.end());
}

void Director::queueInput(std::function<void()> fn) {
    // Empty functions are dropped here because calling one in mainLoop would throw.
    if (fn) _queuedInput.push_back(std::move(fn));
}

// Scenes exit first, while the scheduler, actions and listeners they may use are still in place.
// Purge hooks and the animation interval survive, and the projection is loaded again at the end
// because the matrix stacks were reset.
void Director::reset() {
    exitRunningScenes();
    _queuedInput.clear();
    _scheduler->unscheduleAll();
    _actionManager->removeAllActions();
    _eventDispatcher->removeAllListeners();
    _eventDispatcher->setEnabled(true);
    PoolManager::getInstance()->getMainPool()->clear();
    _totalFrames = 0;
    _deltaTime = 0;
    _lastNanos = Clock::nowNanos();
    _nextDeltaTimeZero = true;
    _animating = true;
    _endRequested = false;
    _ended = false;
    _drewLastFrame = false;
    _lastDrawCalls = 0;
    _targetViewports.clear();
    Camera::setVisitingCamera(nullptr);
    MatrixStack::getInstance()->reset();
    setProjection(_projection);
}

}  // namespace eng
