// An offscreen framebuffer with a colour texture (and optional depth-stencil) for render textures.
#pragma once

#include <GLES2/gl2.h>

#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Texture2D;
class Image;

class RenderTarget : public Ref {
public:
    // Autoreleased; null (and a log line) when GL refuses the framebuffer. GL thread only.
    static RenderTarget* create(int width, int height, bool depthStencil = false);
    ~RenderTarget() override;

    // RGBA8888, rows bottom-up as GL stores them; marked premultiplied (what premultiplied blending draws).
    Texture2D* getTexture() const { return _texture; }
    GLuint getFramebuffer() const { return _fbo; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    bool hasDepthStencil() const { return _depthStencil != 0; }

    // Binds the framebuffer and sets a viewport of its size, saving the previous binding and viewport;
    // end restores them. Begin/end pairs nest.
    void begin();
    void end();
    bool isActive() const { return !_saved.empty(); }
    // Clears the bound target (call between begin and end).
    static void clear(const Color4F& color, bool depth = true, bool stencil = true);

    // The pixels as an autoreleased image: upright (top row first) or as stored (bottom row first).
    Image* newImage(bool upright = true);

private:
    RenderTarget() = default;
    bool init(int width, int height, bool depthStencil);

    struct Saved {
        GLint fbo;
        GLint viewport[4];
    };
    Texture2D* _texture = nullptr;
    GLuint _fbo = 0;
    GLuint _depthStencil = 0;  // packed depth-stencil, or depth only beside _stencil
    GLuint _stencil = 0;
    int _width = 0, _height = 0;
    std::vector<Saved> _saved;
};

}  // namespace eng
