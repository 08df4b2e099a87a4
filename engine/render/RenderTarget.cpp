// Offscreen framebuffers for render textures: colour texture, optional depth-stencil, read-back.
#include "engine/render/RenderTarget.h"

#include <GLES2/gl2ext.h>

#include <cstring>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

namespace eng {

namespace {
// Renders into a texture through a framebuffer of its own, with optional depth and stencil
// storage. Creation builds and checks the framebuffer, then puts back the bindings it found.
// Drawing happens between begin and end, which save and restore the caller's framebuffer and
// viewport on a stack, so passes may nest if they are closed in reverse order. Pixels can be
// copied back into an image at other times too, as read-back binds the framebuffer itself.
bool hasExtension(const char* name) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return ext && std::strstr(ext, name) != nullptr;
}
}  // namespace

RenderTarget* RenderTarget::create(int width, int height, bool depthStencil) {
    auto* rt = new RenderTarget();
    if (!rt->init(width, height, depthStencil)) {
        // init may stop halfway; the destructor tests each handle, so a partly built target can be
        // deleted.
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

RenderTarget::~RenderTarget() {
    if (gl::isGLThread()) {
        if (_fbo) glDeleteFramebuffers(1, &_fbo);
        if (_depthStencil) glDeleteRenderbuffers(1, &_depthStencil);
        if (_stencil) glDeleteRenderbuffers(1, &_stencil);
    } else if (_fbo) {
        ENG_LOG("RenderTarget: released off the GL thread; GL objects leaked");
    }
    safeRelease(_texture);
}

bool RenderTarget::init(int width, int height, bool depthStencil) {
    if (!gl::isGLThread()) {
        ENG_LOG("RenderTarget: creation refused off the GL thread");
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // The size must fit the renderbuffer limit even without depth-stencil, as the check comes
    // before that choice is looked at.
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        ENG_LOG("RenderTarget: invalid size %dx%d", width, height);
        return false;
    }
    _width = width;
    _height = height;
    _texture = new Texture2D();
    if (!_texture->initWithData(nullptr, 0, Texture2D::PixelFormat::RGBA8888, width, height)) return false;
    // newImage later passes this flag on to the image it makes.
    _texture->setPremultipliedAlpha(true);

    // Remembered so that creating a target in the middle of another pass doesn't redirect that
    // pass's drawing.
    GLint oldFbo = 0, oldRb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFbo);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRb);
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
    if (depthStencil) {
        glGenRenderbuffers(1, &_depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthStencil);
        // With the extension, one renderbuffer holds both depth and stencil and is attached at two
        // points, because ES 2.0 has no combined attachment point.
        if (hasExtension("GL_OES_packed_depth_stencil")) {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
        } else {
            // Otherwise depth and stencil get separate renderbuffers, and _stencil is used only in
            // this case.
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
            glGenRenderbuffers(1, &_stencil);
            glBindRenderbuffer(GL_RENDERBUFFER, _stencil);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _stencil);
        }
    }
    // The status is that of the bound framebuffer, so it is read before the old one is restored.
    // Restoring ahead of the test covers the failure path too.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFbo));
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(oldRb));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        ENG_LOG("RenderTarget: framebuffer %dx%d incomplete (0x%x)", width, height, status);
        return false;
    }
    return true;
}

void RenderTarget::begin() {
    Saved s;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.fbo);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    // Entering a 256x256 target from framebuffer 0 with an 800x600 viewport saves those values and
    // sets 0, 0, 256, 256; the matching end brings 800x600 back.
    _saved.push_back(s);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glViewport(0, 0, _width, _height);
}

void RenderTarget::end() {
    // An unmatched end is logged and leaves the framebuffer and viewport alone.
    if (_saved.empty()) {
        ENG_LOG("RenderTarget: end without begin");
        return;
    }
    Saved s = _saved.back();
    _saved.pop_back();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(s.fbo));
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
}

// Clears whichever framebuffer is bound, so it belongs between begin and end. The clear values and
// write masks set here stay in effect afterwards.
void RenderTarget::clear(const Color4F& c, bool depth, bool stencil) {
    glClearColor(c.r, c.g, c.b, c.a);
    GLbitfield bits = GL_COLOR_BUFFER_BIT;
    if (depth) {
        // glClear obeys the write masks, so with depth writes off the depth buffer would keep its
        // old contents. The stencil mask below is opened for the same reason.
        glDepthMask(GL_TRUE);
        glClearDepthf(1.f);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        glStencilMask(0xFF);
        glClearStencil(0);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
}

Image* RenderTarget::newImage(bool upright) {
    if (!_fbo || !gl::isGLThread()) return nullptr;
    // Widening to size_t first keeps the product out of int arithmetic; a 256x256 target needs
    // 262144 bytes.
    std::vector<unsigned char> px(size_t(_width) * _height * 4);
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    // Rows must be packed tightly to fit px. An alignment of 8 would pad a 3-pixel row from 12 to
    // 16 bytes and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(old));
    // glReadPixels returns the bottom row first, so an upright image needs its rows reversed;
    // otherwise GL's order is kept.
    if (upright) Image::flipRows(px.data(), _width, _height, 4);
    Image* img = Image::create();
    if (!img->initWithRawData(px.data(), px.size(), _width, _height, 8, _texture->hasPremultipliedAlpha()))
        return nullptr;
    return img;
}

}  // namespace eng
