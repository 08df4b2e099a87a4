// Reading framebuffer pixels into an upright image.
#include "engine/render/ScreenCapture.h"

#include <GLES2/gl2.h>

#include <vector>

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"

namespace eng {

// Copies a rectangle of the bound framebuffer into a new RGBA image, turning GL's bottom-up rows
// top-down on the way; the viewport variant just supplies the rectangle and relies on the same
// checks.
Image* readFramebufferToImage(int x, int y, int width, int height) {
    if (!gl::isGLThread()) {
        ENG_LOG("readFramebufferToImage: refused off the GL thread");
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        ENG_LOG("readFramebufferToImage: invalid rectangle %dx%d", width, height);
        return nullptr;
    }
    std::vector<unsigned char> px(size_t(width) * height * 4);
    // Drains errors left by earlier GL calls, so the check after glReadPixels speaks for this
    // read; the cap of 16 ends the loop even if errors keep coming.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Rows are written without padding, which is the layout the width * height * 4 buffer and
    // flipRows count on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    if (glGetError() != GL_NO_ERROR) {
        ENG_LOG("readFramebufferToImage: glReadPixels failed");
        return nullptr;
    }
    Image::flipRows(px.data(), width, height, 4);
    Image* img = Image::create();
    if (!img->initWithRawData(px.data(), px.size(), width, height, 8, false)) return nullptr;
    return img;
}

Image* readViewportToImage() {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    return readFramebufferToImage(vp[0], vp[1], vp[2], vp[3]);
}

}  // namespace eng
