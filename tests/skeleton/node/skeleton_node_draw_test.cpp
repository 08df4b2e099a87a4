// The skeleton node drawn into real pixels (colours, blending, meshes, orientation), its bounds and bone points.
#include <gtest/gtest.h>

#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "skeleton/Skeleton.h"
#include "skeleton/node/SkeletonNode.h"
#include "tests/skeleton/node/SkelNodeFixture.h"

using namespace eng;
using skeltest::BACKGROUND;
using skeltest::near;
using skeltest::str;

namespace {

// Reads the pixel that holds p. The casts drop fractions instead of rounding, so a point at (39.9,
// 45) reads column 39.
Color4B px(const Vec2& p) { return testgl::readPixel(int(p.x), int(p.y)); }

class SkeletonNodeDrawTest : public skeltest::SkelNodeTest {
protected:
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked
    // about here. Otherwise the files would be written on top of a failed setup.
    void SetUp() override {
        SkelNodeTest::SetUp();
        if (HasFatalFailure()) return;
        writeSkeletonFiles();
    }
    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
    // failed load therefore still returns null, and callers have to stop on it themselves.
    SkeletonNode* load() {
        SkeletonNode* node = SkeletonNode::createWithFile("skel/a.json", "skel/a.atlas");
        EXPECT_NE(node, nullptr);
        return node;
    }
};

// The expected colour is the slot's contribution plus what is left of the background. Body at
// opacity 128 gives red 255 * 128 / 255 = 128 and keeps blue 128 * 127 / 255, about 64. The
// additive glow keeps the whole background: half-alpha red adds 128 and blue stays 128.
struct ColourCase {
    const char* what;
    uint8_t opacity;
    Color3B color;
    const char* slot;  // whose bone's pixel is read
    Color4B expected;  // over BACKGROUND (0, 0, 128)
};

// Opaque red, blue (slot colour) and half-alpha additive red, under node opacity and colour.
const ColourCase kColourCases[] = {
    {"plain region", 255, Color3B::WHITE, "body", Color4B(255, 0, 0, 255)},
    {"slot colour", 255, Color3B::WHITE, "tinted", Color4B(0, 0, 255, 255)},
    {"additive slot adds to what is below", 255, Color3B::WHITE, "glow", Color4B(128, 0, 128, 255)},
    {"node opacity blends over", 128, Color3B::WHITE, "body", Color4B(128, 0, 64, 255)},
    {"node opacity with slot colour", 128, Color3B::WHITE, "tinted", Color4B(0, 0, 192, 255)},
    {"node opacity on an additive slot", 128, Color3B::WHITE, "glow", Color4B(64, 0, 128, 255)},
    {"node colour multiplies", 255, Color3B(128, 255, 255), "body", Color4B(128, 0, 0, 255)},
    {"node colour and slot colour", 255, Color3B(255, 255, 64), "tinted", Color4B(0, 0, 64, 255)},
};

// Premultiplied and straight pages must give the same pixels: vertex colours and blend follow the texture.
class SkeletonNodeColourTest : public SkeletonNodeDrawTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SkeletonNodeColourTest, ColoursAndBlendingPerSlot) {
    const bool premultiplied = GetParam();
    // The setting is static and applies when an image is decoded, so it must be in place before
    // load() brings in the page.
    Image::setPremultiplyOnDecode(premultiplied);
    SkeletonNode* node = load();
    // Put back before the first assertion, since a failing ASSERT leaves the test at once and
    // later tests would then decode their pages in the wrong form.
    Image::setPremultiplyOnDecode(true);
    ASSERT_NE(node, nullptr);
    Texture2D* page = TextureCache::getInstance()->getTextureForKey("skel/page.png");
    ASSERT_NE(page, nullptr);
    // Shows that the setting reached the page. Without this, both runs could pass while testing
    // the same kind of texture.
    ASSERT_EQ(page->hasPremultipliedAlpha(), premultiplied);

    for (const ColourCase& c : kColourCases) {
        SCOPED_TRACE(c.what);
        // One node serves every case, so opacity and colour are both set each time and nothing
        // carries over from the row before.
        node->setOpacity(c.opacity);
        node->setColor(c.color);
        drawNode(node);
        skel::Slot* slot = node->findSlot(c.slot);
        ASSERT_NE(slot, nullptr);
        // Goes through the slot's bone because a slot and its bone may have different names.
        Vec2 at = node->getBoneWorldPosition(slot->bone.data.name);
        // Colour only: straight blending also blends the framebuffer's alpha, which nobody sees.
        Color4B got = px(at);
        got.a = 255;
        EXPECT_TRUE(near(got, c.expected)) << str(got) << " expected " << str(c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, SkeletonNodeColourTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Premultiplied" : "Straight");
                         });

TEST_F(SkeletonNodeDrawTest, RegionsSitOnTheirBonesAtTheNodesPosition) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    node->setPosition(10, 5);
    // getBonePosition is in the node's own space and ignores where the node stands. The world
    // version adds the node's position: (30, 40) + (10, 5) = (40, 45).
    EXPECT_EQ(node->getBonePosition("body"), Vec2(30, 40));
    EXPECT_EQ(node->getBoneWorldPosition("body"), Vec2(40, 45));
    drawNode(node);
    // 16 x 16 centred on (40, 45): x 32..48, y 37..53.
    EXPECT_EQ(px(Vec2(33, 38)), skeltest::RED);
    EXPECT_EQ(px(Vec2(47, 52)), skeltest::RED);
    // These four probes lie two pixels outside one edge each: 30 before 32, 50 past 48, 35 below
    // 37 and 55 above 53.
    EXPECT_EQ(px(Vec2(30, 45)), BACKGROUND);
    EXPECT_EQ(px(Vec2(50, 45)), BACKGROUND);
    EXPECT_EQ(px(Vec2(40, 35)), BACKGROUND);
    EXPECT_EQ(px(Vec2(40, 55)), BACKGROUND);
    // The mesh: x 100..116, y 60..76 in the node.
    EXPECT_EQ(px(Vec2(111, 68)), skeltest::RED);
    // With the node at (10, 5) the mesh covers x 110..126 and y 65..81. This point is inside the
    // mesh's box in node space, so it would catch a mesh drawn without the node's position.
    EXPECT_EQ(px(Vec2(108, 63)), BACKGROUND);
    // The picture is upright: the page's top rows (green) end up on top.
    Vec2 updown = node->getBoneWorldPosition("updown");
    // Four pixels above and below the bone sample the two halves of the picture; y grows upwards.
    EXPECT_EQ(px(updown + Vec2(0, 4)), skeltest::GREEN);
    EXPECT_EQ(px(updown - Vec2(0, 4)), skeltest::RED);
}

TEST_F(SkeletonNodeDrawTest, MovedBoneIsDrawnWhereItsPositionSays) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->setAnimation(0, "walk", false), nullptr);
    // The node is in no scene, so the test advances it by hand. Half a second of the walk takes
    // body from x 30 to 40.
    node->update(0.5f);
    Vec2 body = node->getBoneWorldPosition("body");
    EXPECT_NEAR(body.x, 40, 1e-3);
    drawNode(node);
    // The quad is 16 wide, so unmoved it would span x 22..38. Red at 40 shows that the vertices
    // followed the bone.
    EXPECT_EQ(px(body), skeltest::RED);
    EXPECT_EQ(px(body + Vec2(10, 0)), BACKGROUND);
    EXPECT_EQ(px(body - Vec2(6, 0)), skeltest::RED);
}

TEST_F(SkeletonNodeDrawTest, HiddenSlotAndSkeletonOffsetFollowTheRuntime) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->setAttachment("body", nullptr));
    // The skeleton's own offset moves what is drawn and the bone points alike.
    node->getSkeleton()->x = 20;
    node->updateWorldTransform();
    EXPECT_EQ(node->getBonePosition("mark"), Vec2(100, 40));
    drawNode(node);
    EXPECT_EQ(px(Vec2(30, 40)), BACKGROUND);
    EXPECT_EQ(px(Vec2(100, 40)), Color4B(0, 0, 255, 255));
    // This is where mark stands without the offset: 100 - 20 = 80.
    EXPECT_EQ(px(Vec2(80, 40)), BACKGROUND);
    // An unknown bone name gives the zero point, so a caller cannot tell it from a bone at the
    // origin.
    EXPECT_EQ(node->getBonePosition("nobody"), Vec2(0, 0));
    EXPECT_EQ(node->getBoneWorldPosition("nobody"), Vec2(0, 0));
}

// The slots share one page, so only a change of blending splits the batch. The additive glow sits
// between normal slots, which makes three runs out of five slots.
TEST_F(SkeletonNodeDrawTest, ConsecutiveSlotsOfOnePageAndBlendShareADrawCall) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    auto* r = Renderer::getInstance();
    // Clears the count so that only the draw below is measured.
    r->resetStats();
    drawNode(node);
    // body, tinted | glow (additive) | updown, mesh.
    EXPECT_EQ(r->getDrawCalls(), 3u);
}

struct BoxCase {
    const char* what;
    float scaleX, scaleY, rotation;
    Rect expected;
};

// Vertices span x 22..116 (mesh at the right) and y 32..98; the node stands at (10, 20).
const BoxCase kBoxCases[] = {
    {"unscaled", 1, 1, 0, Rect(32, 52, 94, 66)},
    {"mirrored in x", -1, 1, 0, Rect(-106, 52, 94, 66)},
    {"scaled, mirrored in y", 2, -0.5f, 0, Rect(54, -29, 188, 33)},
    {"rotation ignored", 1, 1, 30, Rect(32, 52, 94, 66)},
};

TEST_F(SkeletonNodeDrawTest, BoundingBoxOverEveryVertexScaledAndOffset) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    node->setPosition(10, 20);
    node->setAnchorPoint(Vec2(0.5f, 0.5f));  // ignored
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.what);
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        Rect box = node->getBoundingBox();
        EXPECT_NEAR(box.origin.x, c.expected.origin.x, 1e-3);
        EXPECT_NEAR(box.origin.y, c.expected.origin.y, 1e-3);
        EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-3);
        EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-3);
    }
    for (const char* slot : {"body", "tinted", "glow", "updown", "mesh"}) ASSERT_TRUE(node->setAttachment(slot, ""));
    // With nothing left to measure, the box shrinks to a point at the node's position, even though
    // the node still has the last case's rotation of 30.
    Rect empty = node->getBoundingBox();
    EXPECT_EQ(empty.origin, Vec2(10, 20));
    EXPECT_EQ(empty.size, Size(0, 0));
}

}  // namespace
