// QDLayer: the framework's layer, with content rectangles, scissor clipping and a protected node.
#pragma once

#include "engine/nodes/Layer.h"
#include "engine/render/RenderCommand.h"
#include "framework/node/QDBase.h"
#include "framework/widgets/QDProtectedHost.h"

// The engine layer with QDBase. Clipping queues two render commands around the layer's drawing that set and
// restore the GL scissor box, so nested clipped layers clip to the intersection of their areas.
class QDLayer : public QDProtectedHost<eng::Layer>, public QDBase {
public:
    static QDLayer* create();
    bool init() override;
    ~QDLayer() override;

    // Seeds the bounds of getContentRectInWorld (nothing here).
    virtual void initContentRectInWorldEdge(float* minX, float* minY, float* maxX, float* maxY);
    // Shows the layer, then its direct framework children load.
    void loadSpriteTexture(bool async) override;
    // Hides the layer, then its direct framework children unload.
    void unloadSpriteTexture() override;
    eng::Size getContentScaleSize() override;
    // The union of the framework children's world content rectangles; the self rectangle when none.
    eng::Rect getContentRectInWorld() override;
    eng::Rect getContentRectInNode() override;
    virtual eng::Rect getSelfRectInWorld();
    virtual eng::Rect getSelfRectInNode();
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override;
    // Forwarded unchanged to the direct framework children.
    void loadSpriteTextureAddSuffix(const char* suffix, const char* file, bool async) override;
    void loadSpriteTextureRemoveSuffix(const char* suffix, bool async) override;

    // ---- clipping ----
    // Stores the rectangle (node space, or the parent's) and turns clipping on.
    void setClipArea(const eng::Rect& rect, bool inParentSpace = false);
    void setClipEnabled(bool enabled) { clipEnabled = enabled; }
    bool isClipAreaEnabled() const { return clipEnabled; }
    const eng::Rect& getClipArea() const { return clipRect; }
    bool isClipInParentSpace() const { return clipInParentSpace; }
    // The box last computed for the screen, in pixels.
    const eng::Rect& getScissorBox() const { return scissorBox; }

    QDInstanceType getQDInstanceType() const override { return QDInstanceTypeLayer; }

    void visit(eng::Renderer* renderer, const eng::Mat4& parentTransform, uint32_t parentFlags) override;
    void onEnter() override;
    void onExit() override;

protected:
    QDLayer();
    // The scissor set-up and its undoing, run by the two render commands. clipDrawn is the transform the
    // clip area's space was drawn with (the parent's when the area is in the parent's space).
    void onBeforeVisitScissor(const eng::Mat4& clipDrawn);
    void onAfterVisitScissor();
    // clipRect in pixels of the screen for the current transforms.
    eng::Rect clipBoxOnScreen();

    eng::Rect clipRect;
    bool clipInParentSpace = false;
    eng::Rect scissorBox;
    bool scissorWasEnabled = false;
    eng::Rect previousScissorBox;
    eng::CustomCommand beforeVisitCommand;
    eng::CustomCommand afterVisitCommand;
    bool clipEnabled = false;
};
