// The view: frame size in pixels, the design resolution and its no-border policy, touch and key input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/events/Event.h"

namespace eng {

class GLContext;
class Touch;

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH, UNKNOWN };

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

// GL thread only. Touches arrive in window pixels (top-left origin) and are handed to the director's event
// dispatcher in design points: x = (px - vpX) / s, y = (frameH - py - vpY) / s.
class View : public Ref {
public:
    // Makes the context of a window view (the host's window); null when it cannot.
    using WindowFactory = std::function<GLContext*(const std::string& title, int width, int height)>;

    // A window through the installed factory at the default frame size; without a factory (or when it
    // fails) a headless view of that size with no context, and a log line.
    static View* create(const std::string& title);
    // No context: nothing is drawn, the policy and the input paths work the same.
    static View* createHeadless(int width, int height);
    // Frame size from the context; the view owns the context when owns is true.
    static View* createWithContext(GLContext* context, bool owns = true);
    ~View() override;

    static void setWindowFactory(WindowFactory factory);
    static void setDefaultFrameSize(int width, int height);
    static Size getDefaultFrameSize();
    // The attributes the delegate asks for (RGBA 8888, depth 24, stencil 8 by default).
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    GLContext* getContext() const { return _context; }
    // True when a context is there to draw into.
    bool isOpenGLReady() const { return _context != nullptr; }
    void swapBuffers();

    void setFrameSize(float width, float height);
    Size getFrameSize() const { return _frameSize; }
    // The policy is applied at once (the GL viewport too when a context exists).
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Pixels; negative origin on the cropped axis.
    const Rect& getViewPortRect() const { return _viewport; }
    // glViewport of a rectangle in design points (through the policy); only with a context.
    void setViewPortInPoints(float x, float y, float w, float h);

    // Window pixels (top-left origin) to design points and back.
    Vec2 pixelsToPoints(float px, float py) const;
    Vec2 pointsToPixels(const Vec2& point) const;

    enum class TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };
    // Touches by platform id in window pixels. Ids not down (move, end, cancel) and a began for an id already
    // down are ignored.
    void handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]);
    // One finger in one phase: the call injected input (play scripts, tests) makes.
    void handleTouch(TouchPhase phase, intptr_t id, float px, float py);
    // Fingers down, in the order they went down.
    std::vector<Touch*> getAllTouches() const;
    // A cancel for every finger down.
    void cancelAllTouches();
    // Android key codes (6 back, 18 menu).
    void handleKey(KeyCode code, bool pressed);

private:
    View() = default;
    void updatePolicy();
    void applyViewport();
    void handleTouches(TouchPhase phase, int num, const intptr_t ids[], const float xs[], const float ys[]);

    GLContext* _context = nullptr;
    bool _ownsContext = false;
    Size _frameSize;
    Size _designSize;
    ResolutionPolicy _policy = ResolutionPolicy::UNKNOWN;
    float _scaleX = 1, _scaleY = 1;
    Rect _viewport;
    std::vector<Touch*> _touches;  // retained, begin order
};

}  // namespace eng
