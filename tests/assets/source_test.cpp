// The source format's parser and range expansion, and the generator's refusals of bad sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"
#include "tools/assetgen/Source.h"

using assetgen::Entry;

namespace {

// A failed parse is recorded with EXPECT, since gtest's ASSERT macros can't be used in a function
// that returns a value. The test then carries on with whatever entries came out, so callers check
// the size with ASSERT before they index.
std::vector<Entry> parseOk(const std::string& text) {
    std::vector<Entry> out;
    std::string err;
    EXPECT_TRUE(assetgen::parseSource(text, "t.assets", out, err)) << err;
    return out;
}

}  // namespace

TEST(SourceParse, NestsByIndentationAndSkipsCommentsAndBlankLines) {
    auto es = parseOk(
        "# head comment\r\n"
        "layout a.json speed=2\r\n"
        "  node layer root\n"
        "\n"
        "    node sprite s1 pos=1,2\n"
        "      # an indented comment\n"
        "    node sprite s2\n"
        "  range r 0 10\n"
        "image b.png size=4x4");
    ASSERT_EQ(es.size(), 2u);
    EXPECT_EQ(es[0].kind, "layout");
    EXPECT_EQ(es[0].line, 2);
    EXPECT_EQ(es[0].optOr("speed", ""), "2");
    ASSERT_EQ(es[0].children.size(), 2u);
    const Entry& root = es[0].children[0];
    ASSERT_EQ(root.children.size(), 2u);
    // The kind is not part of args, and key=value words go to the options, which leaves just the
    // positional words in order.
    EXPECT_EQ(root.children[0].args, (std::vector<std::string>{"sprite", "s1"}));
    EXPECT_EQ(root.children[0].optOr("pos", ""), "1,2");
    EXPECT_EQ(root.children[1].line, 7);
    EXPECT_EQ(es[0].children[1].kind, "range");
    EXPECT_EQ(es[1].kind, "image");
    EXPECT_EQ(es[1].where(), "t.assets:9");
}

TEST(SourceParse, QuotesKeepSpacesAndEqualsSigns) {
    // The place of the quotes decides the meaning. "x=y" is quoted as a whole and stays a
    // positional word, while text="..." has its equals sign outside the quotes and is an option.
    // An unquoted k=v=w splits at the first equals sign.
    auto es = parseOk("copy \"fonts/A B.TTF\" \"x=y\" text=\"Hello \\\"you\\\"\" empty=\"\" k=v=w");
    ASSERT_EQ(es.size(), 1u);
    EXPECT_EQ(es[0].args, (std::vector<std::string>{"fonts/A B.TTF", "x=y"}));
    EXPECT_EQ(es[0].optOr("text", "?"), "Hello \"you\"");
    // An empty value must be told apart from a missing option, which optOr with an empty default
    // could not do. The ASSERT also guards the dereference that follows.
    ASSERT_TRUE(es[0].has("empty"));
    EXPECT_EQ(*es[0].opt("empty"), "");
    EXPECT_EQ(es[0].optOr("k", ""), "v=w");
}

TEST(SourceParse, ReportsTheLineOfBadText) {
    // The place and the reason are substrings of the message, so its remaining wording is free to
    // change. In the last row the open levels are 0, 2 and 4 spaces, and a line at 3 matches none
    // of them.
    struct Case {
        const char* text;
        const char* where;
        const char* why;
    } cases[] = {
        {"image a.png\n\timage b.png", "t.assets:2:", "tab"},
        {"image a.png label=\"open", "t.assets:1:", "unterminated"},
        {"  image a.png", "t.assets:1:", "indentation"},
        {"a\n    b\n  c", "t.assets:3:", "indentation"},   // a level that was never opened
        {"a\n  b\n    c\n   d", "t.assets:4:", "indentation"},
    };
    for (const auto& c : cases) {
        std::vector<Entry> out;
        std::string err;
        EXPECT_FALSE(assetgen::parseSource(c.text, "t.assets", out, err)) << c.text;
        EXPECT_NE(err.find(c.where), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
    }
}

TEST(SourceParse, ExpandsNumericRanges) {
    // The width of the start number is kept, so 008..010 gives 008, 009, 010. With two ranges in a
    // word the left one varies slowest: x1_0, x1_1, then x2_0, x2_1. A word with no range comes
    // back as its own single result.
    struct Case {
        const char* word;
        std::vector<std::string> names;
    } cases[] = {
        {"a{1..3}.png", {"a1.png", "a2.png", "a3.png"}},
        {"P004_{4011..4012}.mp3", {"P004_4011.mp3", "P004_4012.mp3"}},
        {"common{008..010}", {"common008", "common009", "common010"}},
        {"x{1..2}_{0..1}", {"x1_0", "x1_1", "x2_0", "x2_1"}},
        {"plain.png", {"plain.png"}},
        {"{{0,0},{4,4}}", {"{{0,0},{4,4}}"}},  // braces that are not a range stay
    };
    for (const auto& c : cases) {
        std::vector<std::string> out;
        EXPECT_TRUE(assetgen::expandRanges(c.word, out)) << c.word;
        EXPECT_EQ(out, c.names) << c.word;
    }
    // Braces with two dots count as an attempted range, so a descending, non-numeric or open-ended
    // one is refused and not kept as literal text.
    for (const char* bad : {"a{3..1}", "a{x..2}", "a{1..}"}) {
        std::vector<std::string> out;
        EXPECT_FALSE(assetgen::expandRanges(bad, out)) << bad;
    }
}

// Every bad source fails with its file and line and a reason, and never crashes the generator.
TEST(SourceRefusal, BadEntriesFailWithTheirPlace) {
    // The second string is a substring expected in the error. Some rows fail on a single value,
    // others through a conflict between lines: the two images named a.png are each valid alone,
    // but both claim the same output. Likewise, a key at time 2 is refused because the duration is
    // 1.
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"picture a.png size=4x4", "unknown kind"},
        {"image a.png", "size=WxH missing"},
        {"image a.png size=0x4", "bad size"},
        {"image a.png size=4x4 color=red", "bad color"},
        {"image a.png size=4x4 shape=star", "bad shape"},
        {"image ../a.png size=4x4", "bad output path"},
        {"image /abs.png size=4x4", "bad output path"},
        {"image a.png size=4x4\nimage a.png size=8x8", "written twice"},
        {"sound a.mp3", "length="},
        {"sound a.wav length=1", "not an .mp3"},
        {"sheet s.plist", "needs frames"},
        {"sheet a/s.plist texture=b/s.png\n  frame a.png size=4x4", "plist's folder"},
        {"particle a/p.plist texture=b/p.png", "plist's folder"},
        {"layout l.json\n  node layer a\n  node layer b", "exactly one root"},
        {"layout l.json\n  node widget a", "unknown node kind"},
        {"layout l.json\n  timeline 1 Wobble\n    frame 0 1\n  node layer a", "unknown timeline property"},
        {"layout l.json\n  timeline 1 Position\n    frame 0 one\n  node layer a", "X,Y"},
        {"layout l.json\n  range r 10 5\n  node layer a", "range NAME START END"},
        {"oldlayout o.json\n  widget Slider s", "unknown widget class"},
        {"skeleton s.json\n  bone root\n  bone arm parent=leg", "not an earlier bone"},
        {"skeleton s.json\n  bone root\n  bone arm", "only the first bone"},
        {"skeleton s.json\n  bone root\n  skin default\n    region nope r size=4x4", "unknown slot"},
        {"skeleton s.json\n  bone root\n  slot a bone=root\n  skin default\n    region a r size=4x4\n"
         "  skin other\n    region a r size=8x8",
         "two sizes"},
        {"skeleton s.json\n  bone root\n  animation a duration=1\n    rotate root 0:0 2:0", "past the duration"},
        {"skeleton s.json\n  bone root\n  animation a duration=2\n    rotate root 0:0 1:0", "already keyed"},
        {"skeleton s.json\n  bone root\n  animation a\n    rotate root 1:0 0:0", "backwards"},
        {"skeleton s.json\n  bone root\n  animation a", "needs a length"},
        {"skeleton s.json\n  bone root\n  animation a duration=1\n    key 0.5 boom", "unknown event"},
        {"skeleton s.atlas\n  bone root", "ends in .json"},
        {"skeleton s.json\n  bone root\n  slot a bone=root\n  skin default\n    mesh a m size=4x4 rotation=5",
         "no scale or rotation"},
        {"skeleton s.json pagefirst=perhaps\n  bone root", "bad pagefirst"},
        {"physics p.plist\n  body b", "ptm="},
        {"physics p.plist ptm=32\n  body b\n    polygons\n      poly 0,0 1,1", "3 to 8 points"},
        {"physics p.plist ptm=32\n  body b\n    circle", "radius=R"},
        {"bezier b.plist\n  point 0,0\n  curve 0,1", "not there"},
        {"particle p.plist", "texture=PNG"},
        {"particle p.plist texture=x.png maxParticles=many", "integer"},
        {"plist p.plist\n  bool flag maybe", "true or false"},
        {"plist p.plist\n  array list\n    string key value", "inside an array"},
        {"copy a.bin from=/nonexistent/file", "cannot read"},
        {"bmfont f.txt", ".fnt"},
    };
    for (const auto& c : cases) {
        // A new pack for each row keeps errors and claimed output names from carrying over into
        // the next. It is a dry run aimed at a folder that isn't expected to exist.
        assetgen::Pack pack("/nonexistent-out", /*dryRun=*/true);
        // These texts are well formed, so adding them must succeed; the refusal has to come from
        // generate(). A row with a syntax error would stop the test here.
        ASSERT_TRUE(pack.addSourceText(c.text, "bad.assets")) << c.text;
        EXPECT_FALSE(pack.generate()) << c.text;
        ASSERT_FALSE(pack.errors().empty()) << c.text;
        // Just the first error is examined, so a row that causes several must report the expected
        // one first. The ASSERT above is needed because front() on an empty vector is undefined.
        const std::string& err = pack.errors().front();
        EXPECT_NE(err.find("bad.assets:"), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << c.text << "\n -> " << err;
    }
}

TEST(SourceRefusal, AFailedEntryDoesNotStopTheOthers) {
    assetgen::Pack pack("/nonexistent-out", true);
    // The first image lacks its size, and the two entries after it are valid.
    ASSERT_TRUE(pack.addSourceText("image bad.png\nimage good.png size=8x8\nsound s.mp3 length=0.1", "x.assets"));
    EXPECT_FALSE(pack.generate());
    // The exact count shows that one bad entry yields one error, with no follow-up errors from its
    // neighbours. The outputs keep source order and leave out the failed name, even though
    // generate() returns false as a whole.
    EXPECT_EQ(pack.errors().size(), 1u);
    EXPECT_EQ(pack.outputs(), (std::vector<std::string>{"good.png", "s.mp3"}));
}

TEST(SourceRefusal, AParseErrorFailsTheRunButKeepsOtherSources) {
    assetgen::Pack pack("/nonexistent-out", true);
    // The unterminated quote is caught while adding, before anything is generated.
    EXPECT_FALSE(pack.addSourceText("image a.png size=\"4x4", "broken.assets"));
    EXPECT_TRUE(pack.addSourceText("image b.png size=4x4", "fine.assets"));
    // The one source that was accepted has no fault, so this false result comes from the earlier
    // failed add, which the pack must remember.
    EXPECT_FALSE(pack.generate());
    EXPECT_EQ(pack.outputs(), (std::vector<std::string>{"b.png"}));
    EXPECT_FALSE(pack.addSourceDir("/nonexistent-source-dir"));
}
