// Fixture for the skeleton node tests: files, pictures, the director over the shared context.
#include "tests/skeleton/node/SkelNodeFixture.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/Mat4.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "skeleton/node/SkeletonGlue.h"

namespace skeltest {

const char* kAtlas =
    "\n"
    "page.png\n"
    "size: 48, 16\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "red\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 16, 16\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "white\n"
    "  rotate: false\n"
    "  xy: 16, 0\n"
    "  size: 16, 16\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "updown\n"
    "  rotate: false\n"
    "  xy: 32, 0\n"
    "  size: 16, 16\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

const char* kSkeleton = R"({
"skeleton": {"hash": "n1", "spine": "2.1.27", "width": 128, "height": 128},
"bones": [
  {"name": "root"},
  {"name": "body", "parent": "root", "x": 30, "y": 40},
  {"name": "mark", "parent": "root", "x": 80, "y": 40},
  {"name": "glow", "parent": "root", "x": 30, "y": 90},
  {"name": "updown", "parent": "root", "x": 80, "y": 90}
],
"slots": [
  {"name": "body", "bone": "body", "attachment": "red"},
  {"name": "tinted", "bone": "mark", "color": "0000ffff", "attachment": "white"},
  {"name": "glow", "bone": "glow", "color": "ff000080", "attachment": "white", "additive": true},
  {"name": "updown", "bone": "updown", "attachment": "updown"},
  {"name": "mesh", "bone": "root", "attachment": "red"}
],
"skins": {
  "default": {
    "body": {"red": {"width": 16, "height": 16}},
    "tinted": {"white": {"width": 16, "height": 16}},
    "glow": {"white": {"width": 16, "height": 16}},
    "updown": {"updown": {"width": 16, "height": 16}},
    "mesh": {"red": {"type": "mesh", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
                     "vertices": [100, 60, 116, 60, 116, 76, 100, 76], "hull": 4, "width": 16, "height": 16}}
  }
},
"events": {"step": {"string": "default"}},
"animations": {
  "walk": {
    "bones": {"body": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 20, "y": 0}]}},
    "events": [{"time": 0.5, "name": "step", "string": "left"}]
  },
  "idle": {
    "bones": {"mark": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}
  }
}
})";

bool near(const eng::Color4B& a, const eng::Color4B& b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

std::string str(const eng::Color4B& c) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return buf;
}

Picture::Picture(int w_, int h_, const eng::Color4B& c) : w(w_), h(h_), rgba(size_t(w_) * h_ * 4) {
    fill(0, 0, w, h, c);
}

void Picture::fill(int x0, int y0, int x1, int y1, const eng::Color4B& c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
}

void SkelNodeTest::SetUp() {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* v = eng::View::createWithContext(testgl::sharedContext(), false);
    v->setDesignResolutionSize(float(W), float(H), eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(v);
    d->reset();
    _files.reset(new testsupport::FileSandbox());
    eng::TextureCache::getInstance()->removeAllTextures();
    eng::clearSlotAttachmentTexture();
    eng::installSkeletonGlue();
    eng::LogCapture::clear();
}

void SkelNodeTest::TearDown() {
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::PoolManager::getInstance()->getMainPool()->clear();
    eng::clearSlotAttachmentTexture();
    eng::TextureCache::getInstance()->removeAllTextures();
    eng::Image::setPremultiplyOnDecode(true);
    _files.reset();
    GLTest::TearDown();
}

void SkelNodeTest::writeSkeletonFiles() {
    Picture page(48, 16, WHITE);
    page.fill(0, 0, 16, 16, RED);
    page.fill(32, 0, 48, 8, GREEN);
    page.fill(32, 8, 48, 16, RED);
    ASSERT_TRUE(writePng("skel/page.png", page));
    ASSERT_TRUE(writeAsset("skel/a.atlas", kAtlas));
    ASSERT_TRUE(writeAsset("skel/a.json", kSkeleton));
}

bool SkelNodeTest::writePng(const std::string& name, const Picture& p) {
    if (!_files->writeAsset(name, "")) return false;  // makes the folders
    eng::Image* img = eng::Image::create();
    return img->initWithRawData(p.rgba.data(), p.rgba.size(), p.w, p.h, 8, false) &&
           img->saveToFile(assetPath(name));
}

void SkelNodeTest::drawNode(eng::Node* node) {
    auto* r = eng::Renderer::getInstance();
    r->setClearColor(eng::Color4F(BACKGROUND.r / 255.f, BACKGROUND.g / 255.f, BACKGROUND.b / 255.f, 1));
    r->clear();
    node->visit(r, eng::Mat4::IDENTITY, 0);
    r->render();
}

eng::Texture2D* SkelNodeTest::makeTexture(const Picture& p) {
    eng::Image* img = eng::Image::create();
    if (!img->initWithRawData(p.rgba.data(), p.rgba.size(), p.w, p.h, 8, false)) return nullptr;
    eng::Texture2D* tex = eng::Texture2D::create();
    return tex->initWithImage(img) ? tex : nullptr;
}

}  // namespace skeltest
