// The render texture: an offscreen picture that nodes are visited into, shown through its (flipped) sprite.
#pragma once

#include <GLES2/gl2.h>

#include <string>

#include "engine/nodes/Node.h"
#include "engine/render/Texture2D.h"

namespace eng {

class Image;
class RenderTarget;
class Sprite;

// Between begin and end, nodes visited directly draw relative to the texture's bottom-left with their own
// node-to-parent transform (orthographic 0..w x 0..h, viewport = texture); passes nest. Queued mode (the
// default) turns begin / clear / end into a render group drawn when the queue renders; immediate mode binds
// and restores at once, so raw GL between begin and end lands in the texture.
class RenderTexture : public Node {
public:
    enum class DepthStencil { NONE, D24S8 };

    // Null (and a log line) when the framebuffer cannot be made. Only RGBA8888 storage exists; other formats
    // are stored as RGBA8888.
    static RenderTexture* create(int width, int height,
                                 Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888,
                                 DepthStencil depthStencil = DepthStencil::NONE);
    // The GL depth-stencil format form (0 none; GL_DEPTH24_STENCIL8 for depth and stencil).
    static RenderTexture* create(int width, int height, Texture2D::PixelFormat format,
                                 GLenum depthStencilFormat);
    ~RenderTexture() override;

    // Anchor (0.5, 0.5) at (0, 0), flipped vertically: the picture shows centred on the node's position.
    Sprite* getSprite() const { return _sprite; }
    void setSprite(Sprite* sprite);
    Texture2D* getTexture() const;
    int getPixelsWide() const;
    int getPixelsHigh() const;
    bool hasDepthStencil() const;

    virtual void begin();
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClear(float r, float g, float b, float a, float depth);
    void beginWithClear(float r, float g, float b, float a, float depth, int stencil);
    // Inside a pass it clears there; outside it runs a pass of its own.
    void clear(float r, float g, float b, float a);
    void clearDepth(float depth);
    void clearStencil(int stencil);
    virtual void end();
    bool isInPass() const { return _passDepth > 0; }

    void setQueueRenderMode(bool queued) { _queued = queued; }
    bool isQueueRenderMode() const { return _queued; }

    // An image of the pixels the caller releases: upright (rows top-down) when flipped, else rows as stored
    // (bottom row first). Queued passes not yet drawn are rendered first. Null on failure.
    Image* newImage(bool flipped = true);
    // Fills an existing image (re-sized to the texture); false on failure.
    bool readToImage(Image* image, bool flipped = true);
    // Writes an upright PNG or JPEG; false when nothing was written.
    bool saveToFile(const std::string& path, bool toRGB = false);

    // Replaces a texture's pixels (sub-image upload at alignment 1; re-created when the size differs).
    static bool replaceTextureFromImage(Texture2D* texture, Image* image);
    // Re-attaches the texture to the framebuffer, so later draws and reads see its current storage.
    static void renderTextureChanged(RenderTexture* rt);

    RenderTarget* getRenderTarget() const { return _target; }

protected:
    RenderTexture() = default;
    bool init(int width, int height, bool depthStencil);

    struct ClearSpec {
        bool color = false, depth = false, stencil = false;
        Color4F colorValue;
        float depthValue = 1;
        int stencilValue = 0;
        ClearSpec& withColor(const Color4F& c) {
            color = true;
            colorValue = c;
            return *this;
        }
        ClearSpec& withDepth(float d) {
            depth = true;
            depthValue = d;
            return *this;
        }
        ClearSpec& withStencil(int s) {
            stencil = true;
            stencilValue = s;
            return *this;
        }
    };
    void beginPass(const ClearSpec& clear);
    // A clear inside the open pass: queued in the pass's group, or at once in immediate mode.
    void clearInPass(const ClearSpec& clear);
    // A clear in a pass of its own when none is open.
    void clearInOwnPass(const ClearSpec& clear);
    static void applyClear(const ClearSpec& clear);
    void bindTarget();
    void unbindTarget();

    RenderTarget* _target = nullptr;  // retained
    Sprite* _sprite = nullptr;        // protected child
    bool _queued = true;
    int _passDepth = 0;
    int _pendingQueued = 0;  // queued passes not drawn yet
};

}  // namespace eng
