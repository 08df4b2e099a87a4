// Render textures: passes in queued and immediate mode, upright read-back, nesting, texture replacement.
#include <GLES2/gl2.h>

#include "engine/director/Director.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "tests/engine/nodes/NodesFixture.h"

using namespace eng;
using ntest::near;
using ntest::Picture;
using ntest::px;
using ntest::str;

namespace {

// Channels are only 0 or 255, which the float clear colours 0 and 1 reach exactly, so pixels can
// be compared with == and no tolerance.
const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255),
    WHITE(255, 255, 255, 255);

// Pixel of a read-back image, y from its first row.
constexpr auto at = testgl::imagePixel;

// Fixture for drawing into a texture and reading it back. newImage() and at() show what the
// texture holds, while px() reads the screen with y going up, so a test can check both that a pass
// landed in its texture and that it left the screen alone.
class RenderTextureTest : public ntest::NodesTest {
protected:
    // 16 x 16 quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
    Sprite* quadrants() {
        return Sprite::create(asset("quadrants.png", testgl::quadrants()));
    }
    Renderer* r() { return Renderer::getInstance(); }
};

// The 16 x 16 sprite at scale 2, centred on (16, 16), fills the 32 x 32 texture. Each quadrant is
// then 16 wide, and probes at 4 and 28 fall well inside.
TEST_F(RenderTextureTest, DrawnIntoAndReadBackUpright) {
    RenderTexture* rt = RenderTexture::create(32, 32);
    ASSERT_NE(rt, nullptr);
    Sprite* s = quadrants();
    s->setPosition(16, 16);
    s->setScale(2);
    // A parent elsewhere is ignored: the sprite draws with its own transform relative to the texture.
    Node* parent = Node::create();
    // Were this offset applied, the sprite would land outside the 32 x 32 texture and the reads
    // would show only the clear colour.
    parent->setPosition(100, 100);
    parent->addChild(s);
    rt->beginWithClear(0, 0, 0, 1);
    s->visit();
    rt->end();
    // The pass is only queued so far; this draws it.
    r()->render();

    Image* up = rt->newImage();
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->getWidth(), 32);
    EXPECT_EQ(at(up, 4, 4), RED) << "upright: the first row is the top";
    EXPECT_EQ(at(up, 28, 4), GREEN);
    EXPECT_EQ(at(up, 4, 28), BLUE);
    Image* stored = rt->newImage(false);
    EXPECT_EQ(at(stored, 4, 4), BLUE) << "as stored: the bottom row first";
    Image* filled = Image::create();
    ASSERT_TRUE(rt->readToImage(filled));
    EXPECT_EQ(at(filled, 28, 28), WHITE);
    // newImage() hands its caller a reference to give back. The image from Image::create() is not
    // released here.
    up->release();
    stored->release();
    // Nothing reached the screen.
    EXPECT_EQ(px(16, 16), BLACK);
}

TEST_F(RenderTextureTest, ItsSpriteShowsThePictureUprightCentredOnThePosition) {
    RenderTexture* rt = RenderTexture::create(32, 32);
    Sprite* s = quadrants();
    s->setPosition(16, 16);
    s->setScale(2);
    rt->beginWithClear(0, 0, 0, 1);
    s->visit();
    rt->end();
    rt->setPosition(64, 64);
    EXPECT_EQ(rt->getContentSize(), Size(0, 0));
    // The texture stores its bottom row first, so the sprite has to flip vertically to show the
    // picture upright.
    EXPECT_TRUE(rt->getSprite()->isFlippedY());
    drawNode(rt);
    // Centred on (64, 64), the picture covers 48 to 80 on both axes. The probes at 52 and 76 fall
    // in the four quadrants, and 46 is just outside.
    EXPECT_EQ(px(52, 76), RED);
    EXPECT_EQ(px(76, 76), GREEN);
    EXPECT_EQ(px(52, 52), BLUE);
    EXPECT_EQ(px(76, 52), WHITE);
    EXPECT_EQ(px(46, 64), BLACK);
}

TEST_F(RenderTextureTest, QueuedPassIsDrawnWhenTheQueueRenders) {
    RenderTexture* rt = RenderTexture::create(16, 16);
    EXPECT_TRUE(rt->isQueueRenderMode());
    ColorLayer* green = ColorLayer::create(GREEN, 8, 8);
    // A red clear with a green 8 x 8 layer at the origin, so (2, 2) must read green and (12, 12)
    // red.
    rt->beginWithClear(1, 0, 0, 1);
    green->visit();
    rt->end();
    EXPECT_GT(r()->queuedCommandCount(), 0u);
    GLint vp[4];
    // With begin and end only queued, the viewport is still as wide as the window.
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], ntest::W) << "nothing bound yet";
    r()->render();
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], ntest::W) << "viewport restored after the pass";
    // Starts at -1 so that a query that writes nothing cannot pass for 0, the default framebuffer.
    GLint fbo = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_EQ(fbo, 0);
    Image* img = rt->newImage(false);
    EXPECT_EQ(at(img, 2, 2), GREEN);
    EXPECT_EQ(at(img, 12, 12), RED);
    img->release();
}

TEST_F(RenderTextureTest, NewImageRendersAPassStillQueued) {
    RenderTexture* rt = RenderTexture::create(8, 8);
    rt->beginWithClear(0, 0, 1, 1);
    rt->end();
    // There is no render() before this on purpose: newImage() has to draw the queued pass itself,
    // or the blue clear would be missing.
    Image* img = rt->newImage();
    EXPECT_EQ(at(img, 3, 3), BLUE);
    img->release();
}

TEST_F(RenderTextureTest, ImmediateModeBindsAtOnceSoRawGLLandsInTheTexture) {
    RenderTexture* rt = RenderTexture::create(16, 16);
    rt->setQueueRenderMode(false);
    // In immediate mode begin() binds the texture right away, so the viewport is 16 wide before
    // anything renders, and the raw glClear below fills the texture.
    rt->begin();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 16);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A queued command needs render() before end() to land here.
    ColorLayer* red = ColorLayer::create(RED, 4, 4);
    red->visit();
    r()->render();
    rt->end();
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], ntest::W);
    Image* img = rt->newImage(false);
    EXPECT_EQ(at(img, 1, 1), RED);
    EXPECT_EQ(at(img, 10, 10), GREEN);
    img->release();
    // The raw green clear must not have touched the screen.
    EXPECT_EQ(px(10, 10), BLACK);
}

TEST_F(RenderTextureTest, ClearOutsideAPassAndInsideOne) {
    // Both modes must give the same result for a clear on its own and for one between begin() and
    // end().
    for (bool queued : {true, false}) {
        RenderTexture* rt = RenderTexture::create(8, 8);
        rt->setQueueRenderMode(queued);
        rt->clear(1, 0, 0, 1);
        r()->render();
        Image* img = rt->newImage();
        EXPECT_EQ(at(img, 4, 4), RED) << queued;
        img->release();
        rt->begin();
        // Blue over the earlier red, so a clear that did nothing inside the pass would show.
        rt->clear(0, 0, 1, 1);
        rt->end();
        r()->render();
        img = rt->newImage();
        EXPECT_EQ(at(img, 4, 4), BLUE) << queued;
        img->release();
    }
}

TEST_F(RenderTextureTest, PassesNestAndViewportFollowsTheTarget) {
    RenderTexture* outer = RenderTexture::create(32, 32);
    RenderTexture* inner = RenderTexture::create(8, 8);
    GLint seen[4] = {0, 0, 0, 0};
    outer->beginWithClear(0, 0, 0, 1);
    // The inner pass opens and closes while the outer one is open; its end() must return drawing
    // to the outer texture, not to the screen.
    inner->beginWithClear(0, 1, 0, 1);
    inner->end();
    // The inner picture drawn into the outer one through its sprite, at the centre.
    inner->setPosition(16, 16);
    inner->visit();
    // The probe runs during render(), at its place in the queue before the outer pass ends. It
    // writes to seen by reference, so seen must outlive the render() below.
    CustomCommand probe;
    probe.init(0, Mat4::IDENTITY, [&](const Mat4&) {
        Director::getInstance()->setViewport();
        glGetIntegerv(GL_VIEWPORT, seen);
    });
    r()->addCommand(probe);
    outer->end();
    r()->render();
    EXPECT_EQ(seen[2], 32) << "setViewport inside a pass gives the texture's viewport";
    Image* img = outer->newImage();
    // The 8 x 8 inner picture centred on (16, 16) covers 12 to 20. At (2, 2) the outer texture
    // keeps its black clear, so the inner green clear stayed in its own target.
    EXPECT_EQ(at(img, 16, 16), GREEN);
    EXPECT_EQ(at(img, 2, 2), BLACK);
    img->release();
}

TEST_F(RenderTextureTest, ReplacedTexturePixelsShowInLaterDrawsAndReads) {
    RenderTexture* rt = RenderTexture::create(16, 16);
    rt->clear(1, 0, 0, 1);
    Image* undo = rt->newImage(false);  // the canvas keeps its undo images as stored
    rt->clear(0, 0, 1, 1);
    // The blue clear has to be carried out before the pixels are replaced; left in the queue, it
    // would run later and paint over the restored red.
    r()->render();
    ASSERT_TRUE(RenderTexture::replaceTextureFromImage(rt->getTexture(), undo));
    RenderTexture::renderTextureChanged(rt);
    Image* back = rt->newImage();
    EXPECT_EQ(at(back, 8, 8), RED);
    back->release();
    // Draws into the texture land on the replaced pixels.
    ColorLayer* g = ColorLayer::create(GREEN, 4, 4);
    rt->begin();
    g->visit();
    rt->end();
    // The layer covers only 4 x 4 at the origin, so (8, 8) still shows the replaced red.
    // newImage() draws the queued pass first.
    back = rt->newImage(false);
    EXPECT_EQ(at(back, 1, 1), GREEN);
    EXPECT_EQ(at(back, 8, 8), RED);
    back->release();
    // A picture of another size re-creates the storage; the pass and the sprite follow it.
    Image* big = Image::create();
    Picture p(32, 32, BLUE);
    // 32 x 32 does not fit the 16 x 16 storage, so this takes the path that re-creates it.
    big->initWithRawData(p.rgba.data(), p.rgba.size(), 32, 32);
    ASSERT_TRUE(RenderTexture::replaceTextureFromImage(rt->getTexture(), big));
    RenderTexture::renderTextureChanged(rt);
    EXPECT_EQ(rt->getSprite()->getContentSize(), Size(32, 32));
    back = rt->newImage();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(at(back, 4, 4), BLUE);
    back->release();
    undo->release();
    // A null texture is refused with false.
    EXPECT_FALSE(RenderTexture::replaceTextureFromImage(nullptr, big));
}

TEST_F(RenderTextureTest, DepthStencilAndBadSizes) {
    RenderTexture* ds =
        RenderTexture::create(16, 16, Texture2D::PixelFormat::RGBA8888, RenderTexture::DepthStencil::D24S8);
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(ds->hasDepthStencil());
    ds->beginWithClear(0, 0, 0, 0, 1.f, 0);
    ds->end();
    r()->render();
    EXPECT_FALSE(RenderTexture::create(16, 16)->hasDepthStencil());
    // A zero or negative size gives null rather than an empty render texture.
    EXPECT_EQ(RenderTexture::create(0, 16), nullptr);
    EXPECT_EQ(RenderTexture::create(-4, -4), nullptr);
}

TEST_F(RenderTextureTest, SavesAnUprightPng) {
    RenderTexture* rt = RenderTexture::create(32, 32);
    Sprite* s = quadrants();
    s->setPosition(16, 16);
    s->setScale(2);
    // No clear is needed, since the scaled sprite covers the whole texture.
    rt->begin();
    s->visit();
    rt->end();
    std::string path = assetPath("out.png");
    // Called with the pass still queued, so saving has to draw it first. Decoding the file again
    // then proves the row order: red must be at the top left.
    ASSERT_TRUE(rt->saveToFile(path));
    Image* img = Image::create();
    ASSERT_TRUE(img->initWithImageFile(path));
    EXPECT_EQ(at(img, 4, 4), RED);
    // A folder that does not exist makes the save return false.
    EXPECT_FALSE(rt->saveToFile(assetPath("no/such/dir/out.png")));
}

}  // namespace
