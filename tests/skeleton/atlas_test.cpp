// Tests of atlas parsing, page loading and the region attachments made from atlas regions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "fixtures.h"
#include "skeleton/AttachmentLoader.h"
#include "skeleton/FileReader.h"

using namespace skel;
using fixtures::AtlasPtr;
using fixtures::FakePageLoader;

namespace {

// Common setup for these tests. Log lines are captured instead of echoed, and the capture starts
// empty, so a test that counts lines or searches them sees only its own.
class AtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::LogCapture::setEchoToStderr(false);
        eng::LogCapture::clear();
    }
    // The echo switch is a static setting that outlives the fixture, so it goes back on here for
    // whatever test runs next.
    void TearDown() override { eng::LogCapture::setEchoToStderr(true); }
    // Atlases created in a test body are locals of that body and are destroyed before this member.
    // That order matters because disposing an atlas calls unload() on the loader that made it.
    FakePageLoader loader;
};

// The text the game writes for a run-time slot texture.
std::string slotTextureAtlas(const char* name, float w, float h, bool flipped) {
    // snprintf cuts the text at 511 characters plus the terminator, so the name passed in has to
    // stay short.
    char buffer[512];
    if (flipped) {
        // The flip is written into the region's numbers: for 64 x 32 the size stays positive,
        // while orig becomes "64.000000, -32.000000" and the offset's second value -32.000000. The
        // page block has no size line, so the page has to take its size from the loader.
        std::snprintf(buffer, sizeof buffer,
                      "\n%s\nformat: %s\nfilter: Linear,Linear\nrepeat: none\nqdattachment\n  rotate: false\n"
                      "  xy: 0, 0\n  size: %f, %f\n  orig: %f, %f\n  offset: 0, %f\n  index: -1\n",
                      name, "RGBA8888", w, h, w, -h, -h);
    } else {
        std::snprintf(buffer, sizeof buffer,
                      "\n%s\nformat: %s\nfilter: Linear,Linear\nrepeat: none\nqdattachment\n  rotate: false\n"
                      "  xy: 0, 0\n  size: %f, %f\n  orig: %f, %f\n  offset: 0, 0\n  index: -1\n",
                      name, "RGBA8888", w, h, w, h);
    }
    return buffer;
}

// One atlas text and what must come out of it: the page's size, the region's integers as written,
// and the texture coordinates derived from both.
struct RegionCase {
    const char* label;
    std::string text;
    // Mostly 128 x 128 against a size line of 64, 32, so a parser that let the texture's size win
    // over the written one would fail on both the page size and the coordinates.
    int textureW, textureH;  // what the loader reports
    int pageW, pageH;
    int x, y, width, height, origW, origH, offX, offY;
    bool rotate;
    // Fractions of the page. With a 64 x 32 page, xy 16, 8 and size 32, 16: u = 16/64 = 0.25, v =
    // 8/32 = 0.25, u2 = (16+32)/64 = 0.75, v2 = (8+16)/32 = 0.75.
    float u, v, u2, v2;
};

TEST_F(AtlasTest, LineFormsAndNumberVariants) {
    // Three rows need their own arithmetic. Without a size line the page is the 128 x 32 texture,
    // so u = 16/128 = 0.125 and u2 = 48/128 = 0.375. The rotated row is 8 x 32 but covers 32 x 8
    // in the page, so u2 = (16+32)/64 = 0.75 and v2 = (8+8)/32 = 0.5. The negative row keeps a
    // positive size, so its coordinates are those of an ordinary region. Where orig is left out,
    // it is expected to equal the size.
    const RegionCase cases[] = {
        {"plain with size line", "\npage.png\nsize: 64, 32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                 "r\n  rotate: false\n  xy: 16, 8\n  size: 32, 16\n  orig: 40, 20\n  offset: 2, 3\n  index: -1\n",
         128, 128, 64, 32, 16, 8, 32, 16, 40, 20, 2, 3, false, 0.25f, 0.25f, 0.75f, 0.75f},
        {"page on line 1, CRLF", "page.png\r\nsize: 64, 32\r\nformat: RGBA8888\r\nfilter: Nearest,Nearest\r\n"
                                 "repeat: none\r\nr\r\n  rotate: false\r\n  xy: 16, 8\r\n  size: 32, 16\r\n"
                                 "  orig: 32, 16\r\n  offset: 0, 0\r\n  index: 2\r\n",
         128, 128, 64, 32, 16, 8, 32, 16, 32, 16, 0, 0, false, 0.25f, 0.25f, 0.75f, 0.75f},
        {"printed with %f", "\npage.png\nsize: 64.000000, 32.000000\nformat: RGBA8888\nfilter: Linear,Linear\n"
                            "repeat: none\nr\n  rotate: false\n  xy: 16.000000, 8.000000\n  size: 32.000000, 16.000000\n"
                            "  orig: 32.000000, 16.000000\n  offset: 0.000000, 0.000000\n  index: -1\n",
         128, 128, 64, 32, 16, 8, 32, 16, 32, 16, 0, 0, false, 0.25f, 0.25f, 0.75f, 0.75f},
        {"no size line: the texture's size", "\npage.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                             "r\n  rotate: false\n  xy: 16, 8\n  size: 32, 16\n  orig: 32, 16\n"
                                             "  offset: 0, 0\n  index: -1\n",
         128, 32, 128, 32, 16, 8, 32, 16, 32, 16, 0, 0, false, 0.125f, 0.25f, 0.375f, 0.75f},
        {"last line without LF, no orig", "\npage.png\nsize: 64, 32\nr\n  rotate: false\n  xy: 16, 8\n  size: 32, 16",
         128, 128, 64, 32, 16, 8, 32, 16, 32, 16, 0, 0, false, 0.25f, 0.25f, 0.75f, 0.75f},
        {"rotated: width and height swap in UVs", "\npage.png\nsize: 64, 32\nr\n  rotate: true\n  xy: 16, 8\n"
                                                  "  size: 8, 32\n  orig: 8, 32\n  offset: 0, 0\n  index: -1\n",
         128, 128, 64, 32, 16, 8, 8, 32, 8, 32, 0, 0, true, 0.25f, 0.25f, 0.75f, 0.5f},
        {"negative orig and offset", "\npage.png\nsize: 64, 32\nr\n  rotate: false\n  xy: 0, 0\n"
                                     "  size: 32.000000, 16.000000\n  orig: 32.000000, -16.000000\n"
                                     "  offset: -4.000000, -16.000000\n  index: -1\n",
         128, 128, 64, 32, 0, 0, 32, 16, 32, -16, -4, -16, false, 0, 0, 0.5f, 0.5f},
        {"spaces around everything", "  \n  page.png  \n  size:64,32  \n r \n rotate:false\n xy : 16 , 8 \n size: 32 ,16\n",
         128, 128, 64, 32, 16, 8, 32, 16, 32, 16, 0, 0, false, 0.25f, 0.25f, 0.75f, 0.75f},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Set before the atlas is made, because load() copies these numbers into the page while
        // createFromText() runs.
        loader.width = c.textureW;
        loader.height = c.textureH;
        auto atlas = fixtures::makeAtlas(loader, c.text);
        ASSERT_TRUE(atlas);
        ASSERT_EQ(atlas->getPages().size(), 1u);
        const AtlasPage& page = *atlas->getPages()[0];
        EXPECT_EQ(page.name, "page.png");
        EXPECT_EQ(page.width, c.pageW);
        EXPECT_EQ(page.height, c.pageH);
        // The loader's pointer must survive on the page even in the rows where the size it
        // reported is replaced by the size line.
        EXPECT_EQ(page.rendererObject, &loader.token);
        const AtlasRegion* r = atlas->findRegion("r");
        ASSERT_NE(r, nullptr);
        // The region must point at the very page object the atlas holds, not at an equal copy.
        EXPECT_EQ(r->page, &page);
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->y, c.y);
        EXPECT_EQ(r->width, c.width);
        EXPECT_EQ(r->height, c.height);
        EXPECT_EQ(r->originalWidth, c.origW);
        EXPECT_EQ(r->originalHeight, c.origH);
        EXPECT_EQ(r->offsetX, c.offX);
        EXPECT_EQ(r->offsetY, c.offY);
        EXPECT_EQ(r->rotate, c.rotate);
        EXPECT_FLOAT_EQ(r->u, c.u);
        EXPECT_FLOAT_EQ(r->v, c.v);
        EXPECT_FLOAT_EQ(r->u2, c.u2);
        EXPECT_FLOAT_EQ(r->v2, c.v2);
        loader.loaded.clear();
    }
}

// A region's name may hold a colon: only keys of the block a line is in, while it is open, are keys.
TEST_F(AtlasTest, RegionNamesWithAColonAreRegions) {
    // The numbers a region must end up with. They differ between the regions of one text, so lines
    // credited to the wrong region show up.
    struct Region {
        const char* name;
        int x, y, width, height;
    };
    struct Case {
        const char* label;
        std::string text;
        std::vector<Region> regions;
    };
    const std::string header =
        "\npage.png\nsize: 64, 32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    // In the second row "size: big" follows the index line of "r". Read as a key it would be a
    // malformed tuple, so it has to start a region. In the third row no index line comes before
    // "a:b", which still starts a region because it is not a region key.
    const Case cases[] = {
        {"first region after the page keys",
         header + "eye:left\n  rotate: false\n  xy: 16, 8\n  size: 32, 16\n"
                  "  orig: 32, 16\n  offset: 0, 0\n  index: -1\n",
         {{"eye:left", 16, 8, 32, 16}}},
        {"named like a key, after a closed region",
         header + "r\n  rotate: false\n  xy: 16, 8\n  size: 32, 16\n"
                  "  orig: 32, 16\n  offset: 0, 0\n  index: -1\nsize: big\n"
                  "  rotate: false\n  xy: 1, 2\n  size: 3, 4\n  orig: 3, 4\n"
                  "  offset: 0, 0\n  index: -1\n",
         {{"r", 16, 8, 32, 16}, {"size: big", 1, 2, 3, 4}}},
        {"after a region without index",
         "\npage.png\nsize: 64, 32\nr\n  xy: 16, 8\n  size: 32, 16\na:b\n  xy: 1, 2\n"
         "  size: 3, 4\n",
         {{"r", 16, 8, 32, 16}, {"a:b", 1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto atlas = fixtures::makeAtlas(loader, c.text);
        ASSERT_TRUE(atlas);
        ASSERT_EQ(atlas->getPages().size(), 1u);
        // The page must keep 64 x 32. A region's own size line, such as "size: 3, 4", taken for
        // the page's key would change it.
        EXPECT_EQ(atlas->getPages()[0]->width, 64);
        EXPECT_EQ(atlas->getPages()[0]->height, 32);
        for (const Region& want : c.regions) {
            SCOPED_TRACE(want.name);
            // The lookup uses the whole line as the name, so "size: big" includes its colon and
            // the space after it.
            const AtlasRegion* r = atlas->findRegion(want.name);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->x, want.x);
            EXPECT_EQ(r->y, want.y);
            EXPECT_EQ(r->width, want.width);
            EXPECT_EQ(r->height, want.height);
        }
    }
}

TEST_F(AtlasTest, PageKeysSplitsPadsAndSeveralPages) {
    const std::string text =
        "a.png\nsize: 32, 32\nformat: RGB565\nfilter: MipMapLinearLinear,Linear\nrepeat: xy\n"
        "nine\n  rotate: false\n  xy: 0, 0\n  size: 30, 30\n  split: 10, 10, 5, 5\n  pad: 1, 2, 3, 4\n"
        "  orig: 30, 30\n  offset: 0, 0\n  index: 3\n"
        "\nb.png\nsize: 16, 16\nformat: Alpha\nfilter: Nearest,Nearest\nrepeat: x\n"
        "dot\n  rotate: false\n  xy: 8, 8\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";
    // The folder is passed without a trailing slash; the paths checked below show that one is put
    // between the folder and the page name.
    auto atlas = AtlasPtr(Atlas::createFromText(text.data(), text.size(), "dir/sub", nullptr, &loader));
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), 2u);
    EXPECT_EQ(loader.loaded, (std::vector<std::string>{"dir/sub/a.png", "dir/sub/b.png"}));
    const AtlasPage& a = *atlas->getPages()[0];
    EXPECT_EQ(a.format, AtlasFormat::RGB565);
    // The filter line gives the minifying filter first and the magnifying one second. Page "a"
    // uses two different values so that a swap is noticed.
    EXPECT_EQ(a.minFilter, AtlasFilter::MipMapLinearLinear);
    EXPECT_EQ(a.magFilter, AtlasFilter::Linear);
    // "repeat: xy" wraps both axes. "repeat: x" on page "b" wraps only u and leaves v clamped.
    EXPECT_EQ(a.uWrap, AtlasWrap::Repeat);
    EXPECT_EQ(a.vWrap, AtlasWrap::Repeat);
    const AtlasPage& b = *atlas->getPages()[1];
    EXPECT_EQ(b.format, AtlasFormat::Alpha);
    EXPECT_EQ(b.uWrap, AtlasWrap::Repeat);
    EXPECT_EQ(b.vWrap, AtlasWrap::ClampToEdge);
    const AtlasRegion* nine = atlas->findRegion("nine");
    ASSERT_NE(nine, nullptr);
    // Split and pad hold different numbers, so storing one list in the other's place fails. Both
    // stand between size and orig, which must not upset the keys that follow.
    EXPECT_EQ(nine->splits, (std::vector<int>{10, 10, 5, 5}));
    EXPECT_EQ(nine->pads, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(nine->index, 3);
    const AtlasRegion* dot = atlas->findRegion("dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->page, &b);
    // The region at 8, 8 sized 8 x 8 on the 16 x 16 page gives u = 8/16 = 0.5 and v2 = (8+8)/16 =
    // 1.
    EXPECT_FLOAT_EQ(dot->u, 0.5f);
    EXPECT_FLOAT_EQ(dot->v2, 1.0f);
    EXPECT_EQ(atlas->findRegion("missing"), nullptr);
    // The atlas has to be disposed before the next check, since that is when the pages are
    // unloaded. The references a and b and the region pointers dangle from here on.
    atlas.reset();
    // The fake loader records page names on unload but full paths on load, so the folder is
    // missing here.
    EXPECT_EQ(loader.unloaded, (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(AtlasTest, TheGamesSlotTextureAtlasFlipsInPlace) {
    struct Case {
        bool flipped;
        // Heights are for the attachment resized to 50 below, so the edges lie at -25 and 25.
        // Flipped, the vertical scale is 50 / -32 = -1.5625: the bottom edge becomes -25 + (-32 *
        // -1.5625) = 25 and the top edge 25 + 32 * -1.5625 = -25.
        float localY, localY2;  // bottom (v2) edge, top (v) edge of the quad
    };
    for (const Case& c : {Case{false, -25, 25}, Case{true, 25, -25}}) {
        SCOPED_TRACE(c.flipped ? "flipped" : "upright");
        loader.width = 64;
        loader.height = 32;
        const std::string text = slotTextureAtlas("_slotTextureKey_", 64, 32, c.flipped);
        auto atlas = AtlasPtr(Atlas::createFromText(text.data(), text.size(), "", nullptr, &loader));
        ASSERT_TRUE(atlas);
        // With an empty folder the path is the bare name, with no slash in front. back() is used
        // because both cases share the loader and its list keeps growing.
        EXPECT_EQ(loader.loaded.back(), "_slotTextureKey_");
        const AtlasRegion* region = atlas->findRegion("qdattachment");
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->width, 64);
        EXPECT_EQ(region->height, 32);
        // The minus sign must survive parsing, since it alone carries the flip; width and height
        // stay positive in both cases.
        EXPECT_EQ(region->originalHeight, c.flipped ? -32 : 32);
        EXPECT_EQ(region->offsetY, c.flipped ? -32 : 0);
        EXPECT_FLOAT_EQ(region->u2, 1.0f);
        EXPECT_FLOAT_EQ(region->v2, 1.0f);

        // This helper is given the raw atlas pointer, so it is declared after the atlas and
        // destroyed before it.
        AtlasAttachmentLoader attachments(atlas.get());
        // The caller owns the returned attachment. The first argument may be null here.
        std::unique_ptr<RegionAttachment> a(attachments.newRegionAttachment(nullptr, "qdattachment", "qdattachment"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->rendererObject, &loader.token);
        // The game copies the old attachment's size and placement, then places the corners again.
        a->width = 100;
        a->height = 50;
        a->x = 3;
        // The corners in offset are stored results, so changes to size or position show only after
        // this call. With width 100 and x = 3 the left edge is 3 - 50 = -47 and the right edge 3 +
        // 50 = 53.
        a->updateOffset();
        EXPECT_FLOAT_EQ(a->offset[VERTEX_BL], -47);
        EXPECT_FLOAT_EQ(a->offset[VERTEX_BL + 1], c.localY);
        EXPECT_FLOAT_EQ(a->offset[VERTEX_UR], 53);
        EXPECT_FLOAT_EQ(a->offset[VERTEX_UR + 1], c.localY2);
        // The bottom-left corner always carries the bottom of the picture.
        EXPECT_FLOAT_EQ(a->uvs[VERTEX_BL + 1], 1.0f);
    }
}

TEST_F(AtlasTest, RegionAttachmentPlacesTrimmedRotatedRegions) {
    auto atlas = fixtures::makeAtlas(loader);
    ASSERT_TRUE(atlas);
    AtlasAttachmentLoader attachments(atlas.get());
    std::unique_ptr<RegionAttachment> head(attachments.newRegionAttachment(nullptr, "head", "head"));
    ASSERT_TRUE(head);
    // Region 8 x 16 trimmed from 10 x 18 at offset (1, 1), stored turned.
    EXPECT_FLOAT_EQ(head->width, 10);
    EXPECT_FLOAT_EQ(head->height, 18);
    // The untrimmed 10 x 18 box is centred on the origin, so its corner is at -5, -9. Adding the
    // trim offset 1, 1 gives -4, -8, and adding the region's 8 x 16 gives the far corner 4, 8.
    EXPECT_FLOAT_EQ(head->offset[VERTEX_BL], -4);
    EXPECT_FLOAT_EQ(head->offset[VERTEX_BL + 1], -8);
    EXPECT_FLOAT_EQ(head->offset[VERTEX_UR], 4);
    EXPECT_FLOAT_EQ(head->offset[VERTEX_UR + 1], 8);
    // Turned in the page: the quad's bottom left takes the region's (u2, v2) corner.
    const AtlasRegion* r = atlas->findRegion("head");
    EXPECT_FLOAT_EQ(head->uvs[VERTEX_BL], r->u2);
    EXPECT_FLOAT_EQ(head->uvs[VERTEX_BL + 1], r->v2);
    EXPECT_FLOAT_EQ(head->uvs[VERTEX_UR], r->u);
    EXPECT_FLOAT_EQ(head->uvs[VERTEX_UR + 1], r->v);
    // Rotation and scale of the attachment turn and stretch the quad about its position.
    head->rotation = 90;
    head->scaleX = 2;
    // Doubling x first moves the bottom left corner from (-4, -8) to (-8, -8). Turning by 90
    // degrees maps (x, y) to (-y, x), which gives (8, -8). The checks allow a small tolerance
    // because the turn goes through floating-point sine and cosine.
    head->updateOffset();
    EXPECT_NEAR(head->offset[VERTEX_BL], 8, 1e-4);
    EXPECT_NEAR(head->offset[VERTEX_BL + 1], -8, 1e-4);

    eng::LogCapture::clear();
    // The attachment name "x" and the path "nowhere" differ, and the message names the path, so
    // the region is looked up by the third argument.
    EXPECT_EQ(attachments.newRegionAttachment(nullptr, "x", "nowhere"), nullptr);
    EXPECT_EQ(attachments.getError(), "Region not found: nowhere");
    EXPECT_TRUE(eng::LogCapture::contains("Region not found: nowhere", "engine"));
}

TEST_F(AtlasTest, BadTextAndFailedPagesGiveNullAndOneLogLine) {
    struct Case {
        const char* label;
        std::string text;
        // Compared with the whole path. Empty means that no load fails, because every page name in
        // the table is non-empty.
        std::string failOn;
        // How many pages must be given back when creation fails. Malformed text expects none, even
        // after a page header. A page that loaded but has no size counts as one, and so does page
        // a.png when b.png then fails.
        size_t unloadedAfter;
    };
    const Case cases[] = {
        {"empty", "", "", 0},
        {"only blank lines", "\n\n  \n", "", 0},
        {"key before any page", "size: 1, 1\n", "", 0},
        {"short tuple", "p.png\nsize: 8, 8\nr\n  xy: 1\n", "", 0},
        {"not a number", "p.png\nsize: 8, 8\nr\n  xy: a, b\n", "", 0},
        {"short split", "p.png\nsize: 8, 8\nr\n  split: 1, 2, 3\n", "", 0},
        {"no size and no texture size", "p.png\nr\n  xy: 0, 0\n", "", 1},
        {"second page fails to load", "a.png\nsize: 8, 8\n\nb.png\nsize: 8, 8\n", "b.png", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh loader for each row, so the unload count starts at zero and failOn does not
        // carry over.
        FakePageLoader l;
        l.failOn = c.failOn;
        // Matched by label, so renaming that row means changing this line too. With the default 64
        // x 64 the page would get a size from its texture and the row would no longer fail.
        if (std::string(c.label) == "no size and no texture size") l.width = l.height = 0;
        eng::LogCapture::clear();
        Atlas* atlas = Atlas::createFromText(c.text.data(), c.text.size(), "", nullptr, &l);
        EXPECT_EQ(atlas, nullptr);
        // The pointer is expected to be null, so this also checks that dispose() accepts null.
        Atlas::dispose(atlas);
        EXPECT_EQ(eng::LogCapture::count("Atlas:", "engine"), 1u);
        EXPECT_EQ(l.unloaded.size(), c.unloadedAfter);  // pages loaded before the failure are released
    }
}

TEST_F(AtlasTest, FilesGoThroughTheReadHookAndPagesAreRelativeToTheFolder) {
    std::vector<std::string> asked;
    // The hook is global and the lambda holds references to locals of this test, so it must be
    // removed before the test returns. Returning false reports that a file cannot be read.
    setFileReader([&](const std::string& path, std::string& out) {
        asked.push_back(path);
        if (path != "game/skeleton/x.atlas") return false;
        out = "\nx.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 8, 8\n";
        return true;
    });
    // The address of the list serves only as a recognisable pointer, to see that the atlas hands
    // back the renderer object it was given.
    auto atlas = AtlasPtr(Atlas::createFromFile("game/skeleton/x.atlas", &asked, &loader));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->getRendererObject(), &asked);
    // No folder is passed here: it is taken from the atlas file's own path.
    EXPECT_EQ(loader.loaded, (std::vector<std::string>{"game/skeleton/x.png"}));
    EXPECT_FALSE(Atlas::createFromFile("game/skeleton/missing.atlas", nullptr, &loader));
    EXPECT_TRUE(eng::LogCapture::contains("cannot read game/skeleton/missing.atlas", "engine"));
    // One request for each file, the missing one included, so nothing bypassed the hook or asked
    // twice.
    EXPECT_EQ(asked.size(), 2u);

    // The default reader reads from disk.
    setFileReader(nullptr);
    const std::string path = testing::TempDir() + "skel_atlas_test.atlas";
    {
        // The inner block closes the stream, which flushes the text to disk before the atlas is
        // read.
        std::ofstream f(path, std::ios::binary);
        f << "y.png\nsize: 4, 4\n";
    }
    auto fromDisk = AtlasPtr(Atlas::createFromFile(path, nullptr, &loader));
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(fromDisk->getPages()[0]->name, "y.png");
    std::remove(path.c_str());
}

TEST_F(AtlasTest, TheInstalledLoaderIsUsedWhenNoneIsPassed) {
    // The installed loader is shared by the whole program and is removed right after the atlas is
    // made, so later tests do not pick up a pointer to a dead fixture.
    setAtlasPageLoader(&loader);
    const std::string text = "p.png\nsize: 8, 8\n";
    auto atlas = AtlasPtr(Atlas::createFromText(text.data(), text.size()));
    setAtlasPageLoader(nullptr);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->getPages()[0]->rendererObject, &loader.token);
    // The installed loader is already gone by now. The unload still has to reach it, so the atlas
    // must remember the loader that made it.
    atlas.reset();
    EXPECT_EQ(loader.unloaded.size(), 1u);
    // Without any loader a page needs its size line and has no texture.
    auto bare = AtlasPtr(Atlas::createFromText(text.data(), text.size()));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getPages()[0]->rendererObject, nullptr);
}

}  // namespace
