// Labels: text block sizes, line breaking, alignment and colour for TTF, system and BMFont text, bad fonts.
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/nodes/FontCache.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Renderer.h"
#include "tests/engine/nodes/NodesFixture.h"

using namespace eng;
using ntest::near;
using ntest::Picture;
using ntest::px;
using ntest::str;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLACK(0, 0, 0, 255), WHITE(255, 255, 255, 255);

// Bounds of the pixels that are not black, in framebuffer pixels; empty when none.
struct Lit {
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1, count = 0;
    bool empty() const { return count == 0; }
    float centreX() const { return (minX + maxX) / 2.f; }
};
Lit litPixels() {
    Lit l;
    for (int y = 0; y < ntest::H; ++y)
        for (int x = 0; x < ntest::W; ++x) {
            Color4B c = px(x, y);
            if (c.r > 40 || c.g > 40 || c.b > 40) {
                l.minX = std::min(l.minX, x);
                l.maxX = std::max(l.maxX, x);
                l.minY = std::min(l.minY, y);
                l.maxY = std::max(l.maxY, y);
                ++l.count;
            }
        }
    return l;
}

class LabelTest : public ntest::NodesTest {
protected:
    // The Debian font copied into the assets, so the TTF path reads through the file utilities.
    std::string ttf() {
        std::ifstream in(FontCache::fallbackFontFile(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        writeAsset("fonts/sans.ttf", ss.str());
        return "fonts/sans.ttf";
    }
    // "A" an 8 x 8 red cell at (0, 0), "B" a green one at (8, 0); advance 10, line height 12, base 10. With
    // cjk, also U+4E2D, the full stop U+3002 and the opening bracket U+300C on the red cell, advance 10.
    std::string bmfont(const std::string& page = "page.png", bool cjk = false) {
        Picture p(16, 8, Color4B(0, 0, 0, 0));
        p.fill(0, 0, 8, 8, RED);
        p.fill(8, 0, 16, 8, GREEN);
        asset("fonts/page.png", p);
        std::string fnt =
            "info face=\"Test\" size=12 bold=0\n"
            "common lineHeight=12 base=10 scaleW=16 scaleH=8 pages=1\n"
            "page id=0 file=\"" +
            page +
            "\"\n"
            "chars count=3\n"
            "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=2 xadvance=10 page=0 chnl=0\n"
            "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=2 xadvance=10 page=0 chnl=0\n"
            "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5 page=0 chnl=0\n" +
            std::string(
                cjk ? "char id=20013 x=0 y=0 width=8 height=8 xoffset=0 yoffset=2 xadvance=10 page=0 chnl=0\n"
                      "char id=12290 x=0 y=0 width=8 height=8 xoffset=0 yoffset=2 xadvance=10 page=0 chnl=0\n"
                      "char id=12300 x=0 y=0 width=8 height=8 xoffset=0 yoffset=2 xadvance=10 page=0 chnl=0\n"
                    : "") +
            "kernings count=1\n"
            "kerning first=65 second=66 amount=-2\n";
        std::string name = cjk ? "fonts/test-cjk.fnt" : "fonts/test.fnt";
        writeAsset(name, fnt);
        return name;
    }
};

TEST_F(LabelTest, SystemFontTextFitsItsBoundingBox) {
    Label* l = Label::createWithSystemFont("Hello", "Consolas", 20);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getFontKind(), Label::FontKind::SYSTEM);
    EXPECT_EQ(dynamic_cast<Sprite*>(static_cast<Node*>(l)), nullptr);
    Size s = l->getContentSize();
    EXPECT_GT(s.width, 30);
    EXPECT_LT(s.width, 80);
    EXPECT_NEAR(s.height, l->getLineHeight(), 0.01);
    EXPECT_GT(l->getLineHeight(), 18);
    l->setPosition(64, 64);
    drawNode(l);
    Rect box = l->getBoundingBox();
    Lit lit = litPixels();
    ASSERT_FALSE(lit.empty());
    EXPECT_GE(lit.minX, int(box.getMinX()) - 1);
    EXPECT_LE(lit.maxX, int(box.getMaxX()) + 1);
    EXPECT_GE(lit.minY, int(box.getMinY()) - 1);
    EXPECT_LE(lit.maxY, int(box.getMaxY()) + 1);
    // The glyphs fill most of the box's width.
    EXPECT_GT(lit.maxX - lit.minX, box.size.width * 0.7f);
}

TEST_F(LabelTest, LineBreaking) {
    // BMFont metrics are exact: "A" advances 10, a space 5, lines are 12 high.
    std::string fnt = bmfont();
    struct Case {
        const char* text;
        float maxLine;
        bool breakWithoutSpace;
        int lines;
        float width;
    } cases[] = {
        {"AA\nAA", 0, false, 2, 20},    {"AA AA AA", 25, false, 3, 20},  // breaks at spaces
        {"AA AA AA", 45, false, 2, 45},                                  // "AA AA" fits exactly
        {"AAAAA AA", 25, false, 2, 50},  // a long word stays whole while the text has a space
        {"AAAAA AA", 25, true, 4, 25},   // broken anywhere when allowed: AA / AA / A A / A
        {"AAAAA", 25, false, 3, 20},     // no space at all: broken anywhere
        {"AA AA AA", 0, false, 1, 70},
    };
    for (const Case& c : cases) {
        Label* l = Label::createWithBMFont(fnt, c.text, TextHAlignment::LEFT, c.maxLine);
        l->setLineBreakWithoutSpace(c.breakWithoutSpace);
        EXPECT_EQ(l->getStringNumLines(), c.lines) << c.text << " / " << c.maxLine;
        EXPECT_EQ(l->getContentSize(), Size(c.width, 12.f * c.lines)) << c.text << " / " << c.maxLine;
    }
    // Non-zero dimensions are the content size, and their width wraps.
    Label* boxed = Label::createWithBMFont(fnt, "AA AA AA");
    boxed->setDimensions(25, 100);
    EXPECT_EQ(boxed->getStringNumLines(), 3);
    EXPECT_EQ(boxed->getContentSize(), Size(25, 100));
    boxed->setDimensions(0, 0);
    EXPECT_EQ(boxed->getContentSize(), Size(70, 12));
}

// CJK text breaks between its characters wherever the text also holds spaces; words elsewhere stay whole.
// X is U+4E2D, stop the full stop U+3002 (never starts a line), open the opening bracket U+300C (never ends
// one); each advances 10, a space 5.
TEST_F(LabelTest, LineBreakingOfCJKText) {
    std::string fnt = bmfont("page.png", true);
    const std::string X = "\u4e2d", stop = "\u3002", open = "\u300c";
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        // A long run after one space wraps between its characters.
        {"AA " + X + X + X + X + X + X, {"AA ", X + X, X + X, X + X}},
        // Back into words after the run.
        {X + X + X + " AA", {X + X, X + " ", "AA"}},
        {X + X + "AA BB", {X + X, "AA ", "BB"}},
        // The full stop stays with the character before it; the bracket with the one after it.
        {"AA " + X + X + stop, {"AA ", X, X + stop}},
        {"AA " + X + open + X, {"AA ", X, open + X}},
        // A Latin word still stays whole.
        {"AAAAA " + X, {"AAAAA ", X}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* l = Label::createWithBMFont(fnt, c.text, TextHAlignment::LEFT, 25);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getStringNumLines(), int(c.lines.size()));
        // Each line by its width: the widest one is the content width.
        float widest = 0;
        for (const std::string& line : c.lines) {
            Label* one = Label::createWithBMFont(fnt, line, TextHAlignment::LEFT, 0);
            widest = std::max(widest, one->getContentSize().width);
        }
        EXPECT_EQ(l->getContentSize().width, widest);
    }
}

TEST_F(LabelTest, TTFLinesAreOneLineHeightEach) {
    Label* one = Label::createWithTTF("ab", ttf(), 16);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getFontKind(), Label::FontKind::TTF);
    EXPECT_EQ(one->getTTFConfig().fontFilePath, "fonts/sans.ttf");
    float lh = one->getLineHeight();
    EXPECT_GT(lh, 16);
    EXPECT_EQ(one->getContentSize().height, lh);
    one->setString("ab\ncd\nef");
    EXPECT_EQ(one->getContentSize().height, 3 * lh);
    float w = one->getContentSize().width;
    one->setString("abab");
    EXPECT_GT(one->getContentSize().width, 1.8f * w);
}

TEST_F(LabelTest, HorizontalAndVerticalAlignmentMoveTheGlyphs) {
    ttf();
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        bool left, bottom;  // where the glyphs end up in the 128 x 128 block
    } cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, true, false},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, false, true},
    };
    for (const Case& c : cases) {
        Label* l = Label::createWithTTF("ii", "fonts/sans.ttf", 16, Size(128, 128), c.h, c.v);
        EXPECT_EQ(l->getHorizontalAlignment(), c.h);
        EXPECT_EQ(l->getVerticalAlignment(), c.v);
        l->setAnchorPoint(Vec2(0, 0));
        drawNode(l);
        Lit lit = litPixels();
        ASSERT_FALSE(lit.empty());
        EXPECT_EQ(lit.centreX() < 64, c.left) << lit.centreX();
        EXPECT_EQ(lit.minY < 64, c.bottom) << lit.minY;
    }
    Label* centred = Label::createWithTTF("ii", "fonts/sans.ttf", 16, Size(128, 128), TextHAlignment::CENTER,
                                          TextVAlignment::CENTER);
    centred->setAnchorPoint(Vec2(0, 0));
    drawNode(centred);
    Lit lit = litPixels();
    EXPECT_NEAR(lit.centreX(), 64, 3);
    EXPECT_NEAR((lit.minY + lit.maxY) / 2.f, 64, 6);
}

TEST_F(LabelTest, TextColourAndNodeColourBothTint) {
    Label* l = Label::createWithTTF("MMMM", ttf(), 24);
    l->setTextColor(Color4B(255, 0, 0, 255));
    l->setPosition(64, 64);
    drawNode(l);
    Lit lit = litPixels();
    ASSERT_FALSE(lit.empty());
    // Pixels are red only.
    int reddish = 0, other = 0;
    for (int y = lit.minY; y <= lit.maxY; ++y)
        for (int x = lit.minX; x <= lit.maxX; ++x) {
            Color4B c = px(x, y);
            if (c.r > 200) ++reddish;
            if (c.g > 40 || c.b > 40) ++other;
        }
    EXPECT_GT(reddish, 20);
    EXPECT_EQ(other, 0);
    l->setTextColor(WHITE);
    l->setColor(Color3B(0, 255, 0));
    drawNode(l);
    lit = litPixels();
    bool greenOnly = true;
    for (int y = lit.minY; y <= lit.maxY; ++y)
        for (int x = lit.minX; x <= lit.maxX; ++x) greenOnly = greenOnly && px(x, y).r < 40;
    EXPECT_TRUE(greenOnly);
}

TEST_F(LabelTest, OutlineAndShadowDrawAroundTheGlyphs) {
    Label* plain = Label::createWithTTF("I", ttf(), 24);
    plain->setPosition(64, 64);
    drawNode(plain);
    int plainCount = litPixels().count;
    Label* outlined = Label::createWithTTF("I", "fonts/sans.ttf", 24);
    outlined->enableOutline(Color4B(0, 0, 255, 255), 2);
    outlined->setPosition(64, 64);
    drawNode(outlined);
    Lit o = litPixels();
    EXPECT_GT(o.count, plainCount);
    EXPECT_EQ(outlined->getContentSize(), plain->getContentSize());
    Label* shadowed = Label::createWithTTF("I", "fonts/sans.ttf", 24);
    shadowed->enableShadow(Color4B(0, 255, 0, 255), Size(4, -4), 0);
    shadowed->setPosition(64, 64);
    drawNode(shadowed);
    Lit s = litPixels();
    EXPECT_EQ(s.maxX, litPixels().maxX);
    EXPECT_GT(s.count, plainCount);
}

TEST_F(LabelTest, StringLengthCountsCodePoints) {
    Label* l = Label::createWithSystemFont("h\xC3\xA9llo \xE4\xBD\xA0", "", 12);
    EXPECT_EQ(l->getStringLength(), 7);
    l->setString("");
    EXPECT_EQ(l->getStringLength(), 0);
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
    Renderer::getInstance()->resetStats();
    drawNode(l);
    EXPECT_EQ(Renderer::getInstance()->getDrawCalls(), 0u);
}

TEST_F(LabelTest, BMFontGlyphsComeFromThePage) {
    Label* l = Label::createWithBMFont(bmfont(), "AB");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getFontKind(), Label::FontKind::BMFONT);
    // A advances 10, kerning A-B -2, B advances 10.
    EXPECT_EQ(l->getContentSize(), Size(18, 12));
    l->setAnchorPoint(Vec2(0, 0));
    l->setPosition(10, 10);
    drawNode(l);
    // Glyph tops 2 below the line top (y 22): cells y 12..20.
    EXPECT_EQ(px(14, 16), RED);
    EXPECT_EQ(px(22, 16), GREEN);  // B starts at x 10 + 8
    EXPECT_EQ(px(14, 21), BLACK);
    l->setString("A\nA");
    EXPECT_EQ(l->getContentSize(), Size(10, 24));
    l->setColor(Color3B(0, 0, 0));
    drawNode(l);
    EXPECT_EQ(px(14, 16), BLACK);
}

TEST_F(LabelTest, BadFontsGiveNullWithALogLine) {
    writeAsset("fonts/notafont.ttf", "definitely not a font");
    bmfont();
    writeAsset(
        "fonts/nopage.fnt",
        "common lineHeight=12 base=10 pages=1\npage id=0 file=\"absent.png\"\nchar id=65 x=0 y=0 width=8 "
        "height=8 xoffset=0 yoffset=0 xadvance=10 page=0\n");
    writeAsset("fonts/garbage.fnt", "\x01\x02 binary junk");
    struct Case {
        const char* what;
        std::function<Label*()> make;
        const char* logged;
    } cases[] = {
        {"missing ttf", [] { return Label::createWithTTF("x", "fonts/missing.ttf", 12); }, "missing.ttf"},
        {"not a font", [] { return Label::createWithTTF("x", "fonts/notafont.ttf", 12); }, "notafont.ttf"},
        {"ttf config", [] { return Label::createWithTTF(TTFConfig("fonts/missing2.ttf", 12), "x"); },
         "missing2.ttf"},
        {"missing fnt", [] { return Label::createWithBMFont("fonts/none.fnt", "x"); }, "none.fnt"},
        {"missing page", [] { return Label::createWithBMFont("fonts/nopage.fnt", "x"); }, "absent.png"},
        {"garbage fnt", [] { return Label::createWithBMFont("fonts/garbage.fnt", "x"); }, "garbage.fnt"},
    };
    for (const Case& c : cases) {
        LogCapture::clear();
        EXPECT_EQ(c.make(), nullptr) << c.what;
        EXPECT_TRUE(LogCapture::contains(c.logged, "engine")) << c.what;
        EXPECT_EQ(LogCapture::count("", "engine"), 1u) << c.what;  // one failure, one line
    }
    // Numbers no font holds fail the file, before any conversion to an integer.
    struct BadNumber {
        const char* what;
        const char* from;
        const char* to;
    };
    const BadNumber numbers[] = {
        {"char id beyond int", "char id=65 ", "char id=1e39 "},
        {"negative char id", "char id=65 ", "char id=-1 "},
        {"page beyond int", "xadvance=10 page=0", "xadvance=10 page=3e9"},
        {"kerning beyond int", "first=65", "first=1e39"},
        {"page id beyond int", "page id=0", "page id=1e39"},
        {"width not finite", "width=8 height=8 xoffset=0 yoffset=2", "width=inf height=8 xoffset=0 yoffset=2"},
    };
    const std::string good = [&] {
        bmfont();
        return FileUtils::getInstance()->getStringFromFile("fonts/test.fnt");
    }();
    for (const BadNumber& n : numbers) {
        SCOPED_TRACE(n.what);
        std::string text = good;
        ASSERT_NE(text.find(n.from), std::string::npos);
        text.replace(text.find(n.from), std::strlen(n.from), n.to);
        writeAsset("fonts/badnumber.fnt", text);
        LogCapture::clear();
        EXPECT_EQ(Label::createWithBMFont("fonts/badnumber.fnt", "A"), nullptr);
        EXPECT_EQ(LogCapture::count("", "engine"), 1u);
        EXPECT_TRUE(LogCapture::contains("holds a number out of range", "engine"));
    }
    // A label that exists keeps its font when a new one fails.
    Label* l = Label::createWithBMFont("fonts/test.fnt", "A");
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->setBMFontFilePath("fonts/none.fnt"));
    EXPECT_EQ(l->getBMFontFilePath(), "fonts/test.fnt");
    EXPECT_EQ(l->getContentSize(), Size(10, 12));
    // An unknown system name still gives text through the fallback face.
    Label* sys = Label::createWithSystemFont("x", "No Such Font Family", 12);
    ASSERT_NE(sys, nullptr);
    EXPECT_GT(sys->getContentSize().width, 0);
}

}  // namespace
