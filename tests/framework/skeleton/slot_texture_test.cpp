// Run-time slot textures: the in-memory atlas text, the attachment's geometry, real pixels (one texture from
// a render texture, stored upside down), and pixels written into an atlas page.
#include <gtest/gtest.h>

#include <string>

#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"
#include "skeleton/node/SkeletonGlue.h"
#include "tests/framework/skeleton/SkeletonFixture.h"

using eng::Color4B;
using testgl::Picture;
using wtest::near;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255);

// The toy at (72, 64) with only the "empty" slot shown (at the arm bone, 40 to the left of the node).
class SlotTextureTest : public skeltest::SkeletonTest {
protected:
    QDSkeletonAnimation* node = nullptr;

    void SetUp() override {
        SkeletonTest::SetUp();
        if (HasFatalFailure()) return;
        node = toy();
        ASSERT_TRUE(node);
        node->setPosition(72, 64);
        for (const char* slot : {"body", "eye", "cloth"}) node->setSlotOpacity(slot, 0);
        node->update(0);
    }

    // 64 x 32, the top half green, the bottom red.
    static Picture halves() {
        Picture p(64, 32, RED);
        p.fill(0, 0, 64, 16, GREEN);
        return p;
    }

    eng::Texture2D* textureOf(const Picture& p) {
        eng::Image* img = eng::Image::create();
        if (!img->initWithRawData(p.rgba.data(), p.rgba.size(), p.w, p.h, 8, false)) return nullptr;
        eng::Texture2D* tex = eng::Texture2D::create();
        return tex->initWithImage(img) ? tex : nullptr;
    }

    void draw() {
        eng::Renderer::getInstance()->setClearColor(eng::Color4F(0, 0, 0, 1));
        drawNode(node);
    }

    skel::RegionAttachment* shown(const char* slot) {
        skel::Attachment* a = node->findSlot(slot)->getAttachment();
        return a && a->getType() == skel::AttachmentType::Region ? static_cast<skel::RegionAttachment*>(a)
                                                                 : nullptr;
    }
};

TEST(SlotAtlasText, WrittenLineByLine) {
    EXPECT_EQ(
        QDSkeletonAnimation::slotAtlasText("pic.png", "RGBA8888", 64, 32, false),
        "\npic.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nqdattachment\n  rotate: false\n"
        "  xy: 0, 0\n  size: 64.000000, 32.000000\n  orig: 64.000000, 32.000000\n  offset: 0, 0\n"
        "  index: -1\n");
    EXPECT_EQ(QDSkeletonAnimation::slotAtlasText("_slotTextureKey_", "RGBA8888", 64, 32, true),
              "\n_slotTextureKey_\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nqdattachment\n"
              "  rotate: false\n  xy: 0, 0\n  size: 64.000000, 32.000000\n  orig: 64.000000, -32.000000\n"
              "  offset: 0, -32.000000\n  index: -1\n");
    // A long name is written whole; control characters would add atlas lines of their own.
    const std::string longName(400, 'n');
    EXPECT_NE(
        QDSkeletonAnimation::slotAtlasText(longName, "RGBA8888", 1, 1, false).find("\n" + longName + "\n"),
        std::string::npos);
    for (const char* bad : {"a\nb.png", "a\rb", "tab\t", ""})
        EXPECT_EQ(QDSkeletonAnimation::slotAtlasText(bad, "RGBA8888", 1, 1, false), "") << bad;
    EXPECT_EQ(QDSkeletonAnimation::slotAtlasText("a", "RGBA8888\nsize: 1, 1", 1, 1, false), "");
}

TEST_F(SlotTextureTest, UprightTextureFromTheCacheFile) {
    ASSERT_EQ(asset("pics/halves.png", halves()), "pics/halves.png");
    node->setSlotTexture("empty", "pics/halves.png", "RGBA8888", false);
    ASSERT_TRUE(shown("empty"));
    draw();
    // No model attachment: the picture stands at the bone (32, 64) with the texture's size.
    EXPECT_PX(32, 72, GREEN);
    EXPECT_PX(32, 56, RED);
    EXPECT_PX(2, 60, RED);
    EXPECT_PX(62, 72, GREEN);
    EXPECT_PX(32, 84, BLACK);
    EXPECT_PX(66, 64, BLACK);
}

// A picture drawn into a render texture is stored bottom row first: "flipped" puts it upright.
TEST_F(SlotTextureTest, FlippedTextureFromARenderTexture) {
    eng::RenderTexture* rt = eng::RenderTexture::create(64, 32);
    ASSERT_TRUE(rt);
    eng::Texture2D* pic = textureOf(halves());
    ASSERT_TRUE(pic);
    eng::Sprite* s = eng::Sprite::createWithTexture(pic);
    s->setPosition(32, 16);
    rt->beginWithClear(0, 0, 0, 1);
    s->visit();
    rt->end();
    eng::Renderer::getInstance()->render();

    struct Case {
        bool flipped;
        Color4B top, bottom;
    };
    for (const Case& c : {Case{true, GREEN, RED}, Case{false, RED, GREEN}}) {
        node->setSlotTexture("empty", rt->getTexture(), c.flipped);
        EXPECT_FALSE(eng::getSlotAttachmentTexture("_slotTextureKey_"));
        draw();
        EXPECT_PX(32, 72, c.top) << (c.flipped ? "flipped" : "as stored");
        EXPECT_PX(32, 56, c.bottom) << (c.flipped ? "flipped" : "as stored");
        EXPECT_PX(32, 84, BLACK);
    }
    EXPECT_EQ(node->getSlotAttachmentCount(), 1u);
}

TEST_F(SlotTextureTest, GeometryFollowsTheSlotsRegion) {
    eng::Texture2D* tex = textureOf(halves());
    ASSERT_TRUE(tex);
    struct Case {
        const char* slot;
        float x, y, width, height;
    };
    // The eye's region is 16 x 16 at its bone; the empty slot has none and the cloth shows a mesh: both take
    // the texture's own size, unturned, at the bone.
    const Case cases[] = {{"eye", 0, 0, 16, 16}, {"empty", 0, 0, 64, 32}, {"cloth", 0, 0, 64, 32}};
    for (const Case& c : cases) {
        node->setSlotTexture(c.slot, tex, false);
        skel::RegionAttachment* r = shown(c.slot);
        ASSERT_TRUE(r) << c.slot;
        EXPECT_EQ(r->name, "qdattachment");
        EXPECT_FLOAT_EQ(r->x, c.x) << c.slot;
        EXPECT_FLOAT_EQ(r->y, c.y) << c.slot;
        EXPECT_FLOAT_EQ(r->width, c.width) << c.slot;
        EXPECT_FLOAT_EQ(r->height, c.height) << c.slot;
        EXPECT_FLOAT_EQ(r->rotation, 0) << c.slot;
    }
    EXPECT_EQ(node->getSlotAttachmentCount(), 3u);

    // A slot without a setup attachment takes its place from the region it shows; a second picture keeps
    // that place, though the region it came from is no longer shown.
    skel::Slot* empty = node->findSlot("empty");
    node->clearSlotTexture("empty");
    empty->setAttachment(node->getAttachment("eye", "eye"));
    for (int i = 0; i < 2; ++i) {
        node->setSlotTexture("empty", tex, false);
        skel::RegionAttachment* r = shown("empty");
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->width, 16) << "picture " << i;
        EXPECT_FLOAT_EQ(r->height, 16) << "picture " << i;
    }
}

TEST_F(SlotTextureTest, ReplacingAndClearing) {
    eng::Texture2D* tex = textureOf(halves());
    ASSERT_TRUE(tex);
    const unsigned before = tex->getReferenceCount();
    node->setSlotTexture("eye", tex, false);
    node->setSlotTexture("eye", tex, true);
    EXPECT_EQ(node->getSlotAttachmentCount(), 1u);
    EXPECT_EQ(tex->getReferenceCount(), before + 1);  // the one page
    EXPECT_FALSE(eng::getSlotAttachmentTexture("_slotTextureKey_"));
    node->clearSlotTexture("eye");
    EXPECT_EQ(node->getSlotAttachmentCount(), 0u);
    EXPECT_FALSE(node->findSlot("eye")->getAttachment());
    EXPECT_EQ(tex->getReferenceCount(), before);

    // Missing slots and textures change nothing.
    node->setSlotTexture("nose", tex, false);
    node->setSlotTexture("body", "pics/none.png", "RGBA8888", false);
    node->clearSlotTexture("nose");
    EXPECT_EQ(node->getSlotAttachmentCount(), 0u);
    EXPECT_TRUE(node->findSlot("body")->getAttachment());
}

// A name of any length goes into the atlas; a name with a line feed is refused with a log line.
TEST_F(SlotTextureTest, LongNamesWorkAndLineFeedsAreRefused) {
    eng::Texture2D* tex = textureOf(halves());
    ASSERT_TRUE(tex);
    const std::string longName = "pics/" + std::string(420, 'x') + ".png";
    ASSERT_TRUE(eng::addSlotAttachmentTexture(longName, tex));
    node->setSlotTexture("empty", longName.c_str(), "RGBA8888", false);
    ASSERT_TRUE(shown("empty"));
    draw();
    EXPECT_PX(32, 72, GREEN);

    // Its first line names a texture too, so only the refusal keeps the slot as it was.
    const std::string injected = "pics/a.png\nsize: 64, 32";
    ASSERT_TRUE(eng::addSlotAttachmentTexture(injected, tex));
    ASSERT_TRUE(eng::addSlotAttachmentTexture("pics/a.png", tex));
    eng::LogCapture::clear();
    skel::Attachment* eye = node->findSlot("eye")->getAttachment();
    node->setSlotTexture("eye", injected.c_str(), "RGBA8888", false);
    EXPECT_EQ(node->findSlot("eye")->getAttachment(), eye);
    EXPECT_EQ(eng::LogCapture::count("setSlotTexture", "QDUtils"), 1u);
    EXPECT_EQ(node->getSlotAttachmentCount(), 1u);
}

TEST_F(SlotTextureTest, PixelsIntoTheAtlasPage) {
    node->setPosition(40, 40);
    node->setSlotOpacity("eye", 255);
    auto eyeColor = [this] {
        draw();
        return testgl::readPixel(40 + 50 + 1, 40 + 20 + 1);  // the eye's middle
    };
    const Color4B before = eyeColor();
    EXPECT_FALSE(near(before, BLUE)) << wtest::str(before);

    eng::Image* small = eng::Image::create();
    Picture p8(8, 8, BLUE);
    ASSERT_TRUE(small->initWithRawData(p8.rgba.data(), p8.rgba.size(), 8, 8));
    // Smaller than the 16 x 16 region: refused, the page unchanged.
    EXPECT_FALSE(node->setSlotAttachmentTexture("eye", nullptr, small));
    EXPECT_TRUE(near(eyeColor(), before));

    // Larger than every region here: its top-left part is written.
    eng::Image* blue = eng::Image::create();
    Picture p64(64, 64, BLUE);
    ASSERT_TRUE(blue->initWithRawData(p64.rgba.data(), p64.rgba.size(), 64, 64));
    EXPECT_TRUE(node->setSlotAttachmentTexture("eye", "eye", blue));
    EXPECT_TRUE(near(eyeColor(), BLUE)) << wtest::str(eyeColor());
    // No image: transparent.
    EXPECT_TRUE(node->setSlotAttachmentTexture("eye", nullptr, static_cast<eng::Image*>(nullptr)));
    EXPECT_TRUE(near(eyeColor(), BLACK)) << wtest::str(eyeColor());

    struct Case {
        const char* slot;
        const char* attachment;
        bool ok;
    };
    const Case cases[] = {{"nose", nullptr, false},
                          {"empty", nullptr, false},
                          {"cloth", nullptr, true},
                          {"eye", "body", true},
                          {"body", "missing", true}};
    for (const Case& c : cases)
        EXPECT_EQ(node->setSlotAttachmentTexture(c.slot, c.attachment, blue), c.ok)
            << c.slot << " " << (c.attachment ? c.attachment : "(null)");
    EXPECT_FALSE(node->setSlotAttachmentTexture("eye", nullptr, "pics/missing.png"));
}

}  // namespace
