// Screen captures through a render texture (scene or node) or a read of the default framebuffer.
#include "engine/nodes/NodeCapture.h"

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/GLContext.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenCapture.h"

namespace eng {

namespace {

// Produces images in two ways. captureFrame reads the default framebuffer as it stands, while
// captureScreen and captureNode share drawIntoImage, which visits a node again into a temporary
// RenderTexture and reads that back. glReady guards both paths, so without a ready GL view the
// result is null. saveFrameToFile builds on captureFrame and adds the folder creation and the
// write.
bool glReady() {
    View* v = Director::getInstance()->getOpenGLView();
    return v && v->isOpenGLReady();
}

Image* drawIntoImage(Node* node, CaptureSize size) {
    if (!node || !glReady()) {
        ENG_LOG("capture: nothing to draw or no GL view");
        return nullptr;
    }
    Director* d = Director::getInstance();
    Size design = d->getWinSize();
    Size px = size == CaptureSize::FRAME ? d->getOpenGLView()->getFrameSize() : design;
    // Both sizes must be positive: px sizes the texture, and design is the divisor of the scale
    // below.
    if (design.width <= 0 || design.height <= 0 || px.width <= 0 || px.height <= 0) return nullptr;
    RenderTexture* rt =
        RenderTexture::create(int(px.width + 0.5f), int(px.height + 0.5f), Texture2D::PixelFormat::RGBA8888,
                              RenderTexture::DepthStencil::D24S8);
    if (!rt) return nullptr;
    Renderer* r = d->getRenderer();
    // What is already queued belongs to the frame, not to the capture.
    if (!r->isRendering()) r->render();
    // Design points onto the texture's pixels; the node keeps its place in the world.
    Mat4 scale = Mat4::createScale(px.width / design.width, px.height / design.height, 1);
    // visit expects the parent's transform, so the parent's world matrix is supplied here, as the
    // walk does not start at the root. With a design of 960x640 and a frame of 1920x1280 the scale
    // is 2, and a node at (100, 50) lands on pixel (200, 100).
    Node* parent = node->getParent();
    Mat4 parentWorld = parent ? parent->getNodeToWorldTransform() : Mat4::IDENTITY;
    rt->beginWithClear(0, 0, 0, 0, 1, 0);
    node->visit(r, scale * parentWorld, FLAGS_TRANSFORM_DIRTY);
    rt->end();
    // The visit only queues commands; they have to run before newImage reads the texture.
    r->render();
    Image* img = rt->newImage(true);
    if (img) img->autorelease();
    return img;
}

}  // namespace

Image* captureFrame() {
    if (!glReady()) {
        ENG_LOG("captureFrame: no GL view");
        return nullptr;
    }
    Size f = Director::getInstance()->getOpenGLView()->getFrameSize();
    GLContext* ctx = Director::getInstance()->getOpenGLView()->getContext();
    if (GLContext::current() != ctx) ctx->makeCurrent();
    GLint fbo = 0;
    // The bound framebuffer is remembered and bound again after the read, so a caller in the
    // middle of a render-to-texture pass keeps its target.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Image* img = readFramebufferToImage(0, 0, int(f.width), int(f.height));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
    return img;
}

Image* captureScreen(CaptureSize size) {
    Scene* s = Director::getInstance()->getRunningScene();
    if (!s) {
        ENG_LOG("captureScreen: no running scene");
        return nullptr;
    }
    return drawIntoImage(s, size);
}

Image* captureNode(Node* node, CaptureSize size) {
    return drawIntoImage(node, size);
}

bool saveFrameToFile(const std::string& path) {
    Image* img = captureFrame();
    if (!img) return false;
    // A path without a slash names a file with no folder to create.
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) FileUtils::getInstance()->createDirectory(path.substr(0, slash));
    return img->saveToFile(path, true);
}

}  // namespace eng
