// Fixture for the skeleton node tests: files, pictures, the director over the shared context.
#include "tests/skeleton/node/SkelNodeFixture.h"

#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "skeleton/node/SkeletonGlue.h"

namespace skeltest {

// Supplies the skeleton node tests with a small atlas and skeleton as text, and with helpers that
// write them beside a painted page, draw a node and build textures in memory. The three assets
// must stay in step: the skeleton's attachments are found by region name in the atlas, whose
// 16-pixel columns match the fills in writeSkeletonFiles. SetUp does not write the files, so a
// test that loads them calls writeSkeletonFiles first.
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

// The second idle key repeats angle 0 and only stretches the animation to 0.5 s. In walk, body's x
// at 0.5 s is 30 + 10 = 40.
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

void SkelNodeTest::SetUp() {
    SceneGLTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so stop here before
    // using the engine.
    if (HasFatalFailure()) return;
    eng::clearSlotAttachmentTexture();
    eng::installSkeletonGlue();
    // Cleared last, so messages logged during setup don't enter a test's counts.
    eng::LogCapture::clear();
}

void SkelNodeTest::TearDown() {
    // The flag is global, so a test that changed it must not affect the next one.
    eng::Image::setPremultiplyOnDecode(true);
    SceneGLTest::TearDown();
}

void SkelNodeTest::releaseCaches() {
    // The registry holds a reference to each texture, which would keep it alive past the test.
    eng::clearSlotAttachmentTexture();
}

void SkelNodeTest::writeSkeletonFiles() {
    Picture page(48, 16, WHITE);
    page.fill(0, 0, 16, 16, RED);
    // Two colours in one region let a test see a vertical flip.
    page.fill(32, 0, 48, 8, GREEN);
    page.fill(32, 8, 48, 16, RED);
    // A failure returns from this helper only; the calling test carries on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(writePng("skel/page.png", page));
    ASSERT_TRUE(writeAsset("skel/a.atlas", kAtlas));
    ASSERT_TRUE(writeAsset("skel/a.json", kSkeleton));
}

void SkelNodeTest::drawNode(eng::Node* node) {
    auto* r = eng::Renderer::getInstance();
    r->setClearColor(eng::Color4F(BACKGROUND.r / 255.f, BACKGROUND.g / 255.f, BACKGROUND.b / 255.f, 1));
    SceneGLTest::drawNode(node);
}

// Returns null if either step fails. The autorelease pool owns the result, so retain it to keep it
// past a pool clear.
eng::Texture2D* SkelNodeTest::makeTexture(const Picture& p) {
    eng::Image* img = eng::Image::create();
    if (!img->initWithRawData(p.rgba.data(), p.rgba.size(), p.w, p.h, 8, false)) return nullptr;
    eng::Texture2D* tex = eng::Texture2D::create();
    return tex->initWithImage(img) ? tex : nullptr;
}

}  // namespace skeltest
