// The director: the frame loop, the running scene and scene changes, the projection and the engine
// singletons.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/Mat4.h"
#include "engine/base/Types.h"
#include "engine/render/MatrixStack.h"

namespace eng {

class ActionManager;
class EventDispatcher;
class GLContext;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;
class View;

class Director {
public:
    enum class Projection { _2D, DEFAULT = _2D };

    static Director* getInstance();

    // ---- view and projection ----
    View* getOpenGLView() const { return _view; }
    // Retained; sets the design-size projection and the viewport.
    void setOpenGLView(View* view);
    // Ortho over the design size into the PROJECTION stack; MODELVIEW identity.
    void setProjection(Projection projection);
    Projection getProjection() const { return _projection; }
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return _animationInterval; }
    // The design size (the frame size without a policy; 0 x 0 without a view).
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // The current target's viewport: the policy viewport on screen, the texture's inside a render pass.
    void setViewport();
    // A render-texture pass makes its texture the current target (pixels) for setViewport; passes nest.
    void pushTargetViewport(int x, int y, int width, int height);
    void popTargetViewport();
    void setClearColor(const Color4F& color);

    // ---- scenes ----
    // The first scene: entered at the next frame's scene-change step, that frame's dt 0.
    void runWithScene(Scene* scene);
    // A scene or a transition; applied at the frame's scene-change step (the latest request wins; during a
    // transition it waits for its end).
    void replaceScene(Scene* scene);
    // The running scene, or the transition while one runs.
    Scene* getRunningScene() const { return _runningScene; }
    bool isInTransition() const;

    // ---- matrices (the render layer's stacks) ----
    void pushMatrix(MatrixStackType type);
    void popMatrix(MatrixStackType type);
    void loadIdentityMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& m);
    void multiplyMatrix(MatrixStackType type, const Mat4& m);
    const Mat4& getMatrix(MatrixStackType type) const;

    // ---- the loop ----
    // One frame: dt, queued input, frame-start services, scheduler tick, scene change, drawing, pool drain.
    void mainLoop();
    uint64_t getTotalFrames() const { return _totalFrames; }
    float getDeltaTime() const { return _deltaTime; }
    // No frames (no timers, actions, input or drawing) until startAnimation; the next frame's dt is 0.
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return _animating; }
    // At the next frame boundary the running scene exits and is cleaned up, caches purge and the loop ends.
    // Never leaves the process.
    void end();
    bool isEnded() const { return _ended; }
    // Unused textures and sprite frames, glyph caches and resolved paths.
    void purgeCachedData();
    // Purgers of caches that live above this layer (sprite frames, glyphs); run by purgeCachedData.
    int addPurgeHook(std::function<void()> fn);
    void removePurgeHook(int id);

    // ---- window points ----
    // Window pixels (top-left origin) to design points and back.
    Vec2 convertToGL(const Vec2& viewPoint) const;
    Vec2 convertToUI(const Vec2& glPoint) const;

    // ---- singletons ----
    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    TextureCache* getTextureCache() const;
    Renderer* getRenderer() const;

    // ---- tests and the runner ----
    // Back to the launch state: the scenes exit and go, pending changes, jobs, actions and listeners are
    // dropped, counters restart, the loop runs again; the view is kept.
    void reset();
    // Calls made between frames (the runner's queued window input) are dispatched at step 2 of a frame.
    void queueInput(std::function<void()> fn);
    // Draw calls of the last drawn frame.
    unsigned getLastFrameDrawCalls() const { return _lastDrawCalls; }
    // True when the last frame drew (a view with a GL context was set).
    bool didDrawLastFrame() const { return _drewLastFrame; }

private:
    Director();
    ~Director() = delete;

    void setNextScene();
    void drawScene();
    void finishEnd();
    void exitRunningScenes();
    GLContext* activeContext() const;

    View* _view = nullptr;
    Projection _projection = Projection::_2D;
    bool _displayStats = false;
    double _animationInterval = 1.0 / 60;

    Scene* _runningScene = nullptr;  // retained
    Scene* _nextScene = nullptr;     // retained: the change to apply at the next scene-change step

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;

    uint64_t _totalFrames = 0;
    float _deltaTime = 0;
    // Clock nanoseconds of the last frame: deltas taken in integers stay exact (seconds as a double lose
    // a quarter microsecond at epoch magnitudes).
    int64_t _lastNanos = 0;
    bool _nextDeltaTimeZero = true;
    bool _animating = true;
    bool _endRequested = false;
    bool _ended = false;
    bool _drewLastFrame = false;
    unsigned _lastDrawCalls = 0;

    struct TargetViewport {
        int x, y, w, h;
    };
    std::vector<TargetViewport> _targetViewports;
    std::vector<std::function<void()>> _queuedInput;
    std::vector<std::pair<int, std::function<void()>>> _purgeHooks;
    int _nextPurgeHookId = 1;
};

}  // namespace eng
