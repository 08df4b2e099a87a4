// Plists: round trips of every type, the reader's forms, and broken, truncated and hostile input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Plist.h"
#include "tests/support/base/TempDir.h"

using namespace eng;

namespace {

// Turns values into plists and back, partly through FileUtils on sandbox files and partly by
// calling the parser and writer on text in memory. The file tests also count log lines, since a
// failed read must give an empty result and exactly one line. The parser tests check the returned
// flag, the error text and that the output value is left alone on failure. Small helpers wrap a
// body in a valid header and root, so that a test varies only the part it is about.
const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

std::string doc(const std::string& body) {
    return kHeader + body + "\n</plist>\n";
}

// Passes the length explicitly, so text with zero bytes inside reaches the parser whole.
bool parseText(const std::string& text, Value* out, std::string* error = nullptr) {
    return plist::parse(text.data(), text.size(), out, error);
}

// Each dict holds one key, a, whose value is the next dict, and the innermost value is a string. A
// depth of 2 gives dict, key, dict, key, string and then two closing tags; the string adds no
// level of its own.
std::string nestedDicts(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<dict><key>a</key>";
    s += "<string>leaf</string>";
    for (int i = 0; i < depth; ++i) s += "</dict>";
    return doc(s);
}

// Used by the tests that need files on disk; those that only parse text are plain TEST cases
// without a sandbox.
class PlistFiles : public ::testing::Test {
protected:
    testsupport::FileSandbox sandbox;
    FileUtils* fu = FileUtils::getInstance();
};

}  // namespace

TEST_F(PlistFiles, EveryTypeRoundTripsWithNestedMaps) {
    ValueMap outfit{{"dress", Value(ValueMap{{"item", Value("dress03_17")}})},
                    {"hat", Value(ValueMap{{"item", Value("")}})}};
    // Int keys have no plist form, so they are written as text and the map comes back with string
    // keys.
    ValueMapIntKey byNumber{{7, Value("seven")}, {-2, Value(2)}};
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int before
    // the minus applies. 5e-324 is the smallest positive double, so losing digits in the text
    // would turn it into something else.
    ValueMap original{
        {"int", Value(42)},
        {"negative", Value(-2147483647 - 1)},
        {"double", Value(0.1)},
        {"tiny", Value(5e-324)},
        {"float", Value(0.3f)},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"plain", Value("hello")},
        {"empty", Value("")},
        {"markup", Value("a & b < c > d \"q\" 'q' ]]>")},
        {"whitespace", Value("  lead\ttab\nline\r\nend  ")},
        {"unicode", Value("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8D\xBC")},
        {"outfit", Value(outfit)},
        {"list", Value(ValueVector{Value(1), Value("two"), Value(ValueVector{}), Value(ValueMap{}),
                                   Value(ValueVector{Value(3.5)})})},
        {"emptyMap", Value(ValueMap{})},
        {"emptyList", Value(ValueVector{})},
        {"key with <markup> & spaces ", Value(1)},
        {"", Value("empty key")},
        {"byNumber", Value(byNumber)},
    };
    const std::string path = sandbox.data() + "all.plist";
    ASSERT_TRUE(fu->writeToFile(original, path));
    ValueMap back = fu->getValueMapFromFile(path);

    // What a plist cannot carry comes back as its nearest kind: a float as the double of its
    // shortest text, int keys as text.
    ValueMap expected = original;
    // As a double, 0.3f is about 0.3000000119. The text written is the short 0.3, so what is read
    // back is the double 0.3.
    expected["float"] = 0.3;
    expected["byNumber"] = ValueMap{{"7", Value("seven")}, {"-2", Value(2)}};
    // Wrapping both maps in Value compares them in depth, types included, so an int that came back
    // as a double would fail.
    EXPECT_EQ(Value(back), Value(expected));
    // Narrowed to float again, the value matches the original, so the short text loses nothing a
    // float can hold.
    EXPECT_FLOAT_EQ(back["float"].asFloat(), 0.3f);
    EXPECT_EQ(back["outfit"].asValueMap()["dress"].asValueMap()["item"].asString(), "dress03_17");

    // A second write of what was read gives the same bytes: writing keeps types and order.
    const std::string again = sandbox.data() + "again.plist";
    // Writes the map that was read, not the original, so the float and the int keys are already in
    // their plist form and the two files can match byte for byte.
    ASSERT_TRUE(fu->writeValueMapToFile(back, again));
    EXPECT_EQ(fu->getStringFromFile(path), fu->getStringFromFile(again));
}

TEST_F(PlistFiles, VectorRootRoundTrips) {
    // Mixes an int, a dict and a string, since an array root may hold different kinds side by
    // side.
    ValueVector v{Value(1), Value(ValueMap{{"k", Value(true)}}), Value("s")};
    const std::string path = sandbox.data() + "list.plist";
    ASSERT_TRUE(fu->writeValueVectorToFile(v, path));
    EXPECT_EQ(Value(fu->getValueVectorFromFile(path)), Value(v));
}

TEST_F(PlistFiles, NoneValuesAreLeftOutOfDictsAndBlankInArrays) {
    // A dict entry without a value is dropped together with its key. In an array dropping it would
    // move Value(1) from index 1 to 0, so an empty string takes its place.
    ValueMap m{{"gone", Value()}, {"kept", Value(ValueVector{Value(), Value(1)})}};
    const std::string path = sandbox.data() + "none.plist";
    ASSERT_TRUE(fu->writeToFile(m, path));
    ValueMap back = fu->getValueMapFromFile(path);
    EXPECT_EQ(back.count("gone"), 0u);
    ASSERT_EQ(back["kept"].asValueVector().size(), 2u);  // positions are kept
    EXPECT_EQ(back["kept"].asValueVector()[0], Value(""));
}

TEST_F(PlistFiles, WritingLeavesNoTemporaryFilesAndFailsIntoMissingFolders) {
    const std::string path = sandbox.data() + "saved.plist";
    // Saves over the same file three times; the last value, 2, must win and the folder must hold
    // nothing but that file.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(fu->writeToFile(ValueMap{{"n", Value(i)}}, path));
    EXPECT_EQ(sandbox.dir().list("data"), std::vector<std::string>{"saved.plist"});
    EXPECT_EQ(fu->getValueMapFromFile(path)["n"].asInt(), 2);

    LogCapture::clear();
    // Writing does not create missing parent folders; it returns false and logs a single line.
    EXPECT_FALSE(fu->writeToFile(ValueMap{{"n", Value(1)}}, sandbox.data() + "no/such/folder/x.plist"));
    EXPECT_EQ(LogCapture::count("cannot write", "engine"), 1u);
}

TEST_F(PlistFiles, TextThatXmlCannotCarryIsReplacedNotLost) {
    const std::string path = sandbox.data() + "bad-text.plist";
    LogCapture::clear();
    // 0x01 is a control character that XML 1.0 does not allow, 0xFF never occurs in UTF-8, and
    // 0xC3 starts a two-byte sequence that y cannot complete.
    ASSERT_TRUE(fu->writeToFile(ValueMap{{"ctl", Value("a\x01z")}, {"utf", Value("b\xFF\xC3y")}}, path));
    // Three bytes in two values are replaced, yet the whole write logs one line.
    EXPECT_EQ(LogCapture::count("U+FFFD", "engine"), 1u);
    ValueMap back = fu->getValueMapFromFile(path);  // the file stays readable
    EXPECT_EQ(back["ctl"].asString(), "a\xEF\xBF\xBDz");
    // EF BF BD is U+FFFD in UTF-8. Each bad byte gets its own replacement, and the y after the
    // broken sequence is kept.
    EXPECT_EQ(back["utf"].asString(), "b\xEF\xBF\xBD\xEF\xBF\xBDy");
}

TEST(Plist, ReaderForms) {
    // Collects forms that are accepted on reading, such as comments, padded numbers, CDATA,
    // character references and repeated keys.
    const std::string text = doc(R"(<dict>
  <!-- a comment -->
  <key>data</key>
  <data>
    SGVs
    bG8=
  </data>
  <key>date</key><date> 2014-05-01T10:00:00Z </date>
  <key>big</key><integer>4294967296</integer>
  <key>spaced</key><integer> 12 </integer>
  <key>junk</key><integer>7px</integer>
  <key>exp</key><real>1e3</real>
  <key>cdata</key><string><![CDATA[<raw> & text]]></string>
  <key>entity</key><string>&amp;&lt;&#x4E2D;</string>
  <key>dup</key><integer>1</integer>
  <key>dup</key><integer>2</integer>
</dict>)");
    Value v;
    std::string error;
    ASSERT_TRUE(parseText(text, &v, &error)) << error;
    // Refers into v, so v has to stay alive and unchanged while m is used.
    const ValueMap& m = v.asValueMap();
    // The line breaks and indents inside the element are removed and the two pieces joined; the
    // base64 text itself is kept as a string, not decoded.
    EXPECT_EQ(m.at("data"), Value("SGVsbG8="));
    EXPECT_EQ(m.at("date"), Value("2014-05-01T10:00:00Z"));
    // 4294967296 is 2 to the 32nd, which would become 0 if cut to 32 bits.
    EXPECT_EQ(m.at("big"), Value(4294967296.0));  // beyond int: kept as a number, not wrapped
    EXPECT_EQ(m.at("spaced"), Value(12));
    // Leading digits are taken and the rest is ignored, so 7px reads as 7.
    EXPECT_EQ(m.at("junk"), Value(7));
    EXPECT_EQ(m.at("exp"), Value(1000.0));
    EXPECT_EQ(m.at("cdata"), Value("<raw> & text"));
    EXPECT_EQ(m.at("entity"), Value("&<\xE4\xB8\xAD"));
    // With a repeated key the later value replaces the earlier one.
    EXPECT_EQ(m.at("dup"), Value(2));

    Value bare;
    // Neither the XML declaration nor the plist element is required: a dict may be the root.
    ASSERT_TRUE(parseText("<dict><key>a</key><true/></dict>", &bare));
    EXPECT_EQ(bare, Value(ValueMap{{"a", Value(true)}}));
}

TEST(Plist, BrokenDocumentsAreRefused) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Most rows go through doc(), so the header and root are good and only the body is at fault.
    // The binary row gives its length, 8 + 1 + 2 = 11, because the zero byte would otherwise end
    // the string early.
    const Case cases[] = {
        {"not XML", "this is not a plist"},
        {"binary", std::string("bplist00\0\x01\x02", 11)},
        {"unclosed", doc("<dict><key>a</key><string>x</string>")},
        {"mismatched tags", doc("<dict><key>a</key><string>x</integer></dict>")},
        {"wrong root", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"key without value", doc("<dict><key>a</key></dict>")},
        {"two keys in a row", doc("<dict><key>a</key><key>b</key><true/></dict>")},
        {"value without key", doc("<dict><string>x</string></dict>")},
        {"unknown element", doc("<dict><key>a</key><color>red</color></dict>")},
        {"unknown element in array", doc("<array><integer>1</integer><float>2</float></array>")},
        {"two values in plist", doc("<dict/><dict/>")},
        {"empty plist", doc("")},
        {"invalid UTF-8", doc("<dict><key>a</key><string>\xFF\xFE</string></dict>")},
        {"empty input", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a recognisable value, so the last check can tell an untouched output from
        // one that was reset.
        Value v(7);
        std::string error;
        EXPECT_FALSE(parseText(c.text, &v, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(v, Value(7));  // the output is untouched on failure
    }
}

TEST(Plist, EveryTruncationIsRefusedCleanly) {
    std::string whole;
    ASSERT_TRUE(plist::serialize(
        Value(ValueMap{{"a", Value(ValueMap{{"b", Value(ValueVector{Value(1), Value("x"), Value(2.5)})}})},
                       {"c", Value(true)}}),
        &whole));
    Value v;
    // The whole text must parse first; otherwise the refusals below would prove nothing about
    // cutting it.
    ASSERT_TRUE(parseText(whole, &v));
    // Cutting before the closing tag's last byte can never leave a well-formed document.
    const size_t end = whole.rfind("</plist>") + std::string("</plist>").size() - 1;
    for (size_t n = 0; n < end; ++n) {
        Value out;
        // The buffer goes on past n bytes, so the prefix is refused only if the parser keeps to
        // the length it is given.
        EXPECT_FALSE(plist::parse(whole.data(), n, &out)) << "prefix of " << n << " bytes";
    }
}

TEST(Plist, NestingIsCapped) {
    Value v;
    std::string error;
    // Exactly kMaxDepth nested dicts still pass and one more is refused, which pins the cap on
    // both sides.
    EXPECT_TRUE(parseText(nestedDicts(plist::kMaxDepth), &v, &error)) << error;
    EXPECT_FALSE(parseText(nestedDicts(plist::kMaxDepth + 1), &v, &error));
    EXPECT_NE(error.find("nesting"), std::string::npos) << error;

    // Far beyond any cap: refused without exhausting the stack.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<array>";
    // These arrays are never closed, so the text is broken as well as deep. Only the refusal is
    // checked, not which of the two reasons is reported.
    EXPECT_FALSE(parseText(doc(deep), &v));

    // The writer refuses what the reader would refuse.
    Value tree("leaf");
    // Each pass wraps the tree in one more array, ending with kMaxDepth + 1 levels around the
    // leaf, one more than the reader takes.
    for (int i = 0; i < plist::kMaxDepth + 1; ++i) tree = Value(ValueVector{tree});
    std::string out = "untouched";
    EXPECT_FALSE(plist::serialize(tree, &out));
    // As with parse, a failed call leaves the caller's output alone.
    EXPECT_EQ(out, "untouched");
}

TEST(Plist, EntitiesAreNeverExpandedNorFetched) {
    // An external entity must not pull in a local file.
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<plist><dict><key>a</key><string>[&x;]</string></dict></plist>";
    Value v;
    // Both outcomes are accepted: the document may be refused, or it may parse with the reference
    // dropped, leaving just the brackets.
    if (parseText(external, &v)) {
        EXPECT_EQ(v.asValueMap().at("a"), Value("[]"));
    }

    // Exponential entities: done quickly, and nothing large is built.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY l0 \"lol\">";
    // Each entity stands for ten of the one before, so l10 would expand to 10 to the 10th copies
    // of lol, about 30 billion bytes.
    for (int i = 1; i <= 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><plist><dict><key>a</key><string>&l10;</string></dict></plist>";
    auto start = std::chrono::steady_clock::now();
    Value w;
    if (parseText(laughs, &w)) {
        // If the text is accepted, the string must be short, which shows that the references were
        // not expanded.
        EXPECT_LT(w.asValueMap().at("a").asString().size(), 100u);
    }
    // Measured on the steady clock, so a change of the system time during the parse cannot upset
    // the result.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(PlistFiles, BadFilesGiveEmptyResultsAndOneLogLine) {
    sandbox.writeAsset("broken.plist", doc("<dict><key>a</key>"));
    sandbox.writeAsset("array.plist", doc("<array><integer>1</integer></array>"));
    sandbox.writeAsset("dict.plist", doc("<dict><key>a</key><integer>1</integer></dict>"));
    sandbox.writeAsset("empty.plist", "");

    struct Case {
        const char* file;
        bool asMap;
        const char* logged;
    };
    // Each row names a file, the reader to call on it and the text its log line must contain.
    // array.plist and dict.plist are valid plists, but their root is the wrong kind for the reader
    // chosen.
    const Case cases[] = {
        {"missing.plist", true, "cannot find missing.plist"},
        {"broken.plist", true, "broken.plist is not a valid plist"},
        {"array.plist", true, "does not hold a dict"},
        {"empty.plist", true, "empty.plist is empty"},
        {"missing.plist", false, "cannot find missing.plist"},
        {"dict.plist", false, "does not hold an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture::clear();
        if (c.asMap)
            EXPECT_TRUE(fu->getValueMapFromFile(c.file).empty());
        else
            EXPECT_TRUE(fu->getValueVectorFromFile(c.file).empty());
        // Exactly one line, so a failure noticed in a lower step must not be reported again by the
        // step above it.
        EXPECT_EQ(LogCapture::count("", "engine"), 1u);
        EXPECT_TRUE(LogCapture::contains(c.logged, "engine"));
    }

    LogCapture::clear();
    const std::string text = doc("<dict><key>k</key><string>v</string></dict>");
    EXPECT_EQ(fu->getValueMapFromData(text.data(), int(text.size()))["k"].asString(), "v");
    // Ten bytes end inside the XML declaration, so this fails, as does the null input below. Each
    // logs one line and the good parse none, which makes the 2 at the end.
    EXPECT_TRUE(fu->getValueMapFromData(text.data(), 10).empty());
    EXPECT_TRUE(fu->getValueMapFromData(nullptr, 0).empty());
    EXPECT_EQ(LogCapture::count("", "engine"), 2u);
}

namespace {

// Everything written to standard error (file descriptor 2) while it lives.
class StderrCapture {
public:
    // Flushing first sends text already buffered to the real standard error, not into the capture.
    // Swapping the descriptor itself also catches output from libraries that write to it without
    // going through the engine log.
    StderrCapture() {
        std::fflush(stderr);
        _saved = ::dup(2);
        _file = std::tmpfile();
        ::dup2(::fileno(_file), 2);
    }
    // Call exactly once per capture: this is where descriptor 2 is put back and where the saved
    // descriptor and the temporary file are closed.
    std::string finish() {
        // Has to come before the descriptor is restored, or buffered text would go to the real
        // standard error and be missing from the result.
        std::fflush(stderr);
        ::dup2(_saved, 2);
        ::close(_saved);
        std::string out;
        // The duplicated descriptor shares its file position, which stands after the captured
        // output, so reading must start again from the beginning.
        std::rewind(_file);
        char buf[1024];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, _file)) > 0) out.append(buf, n);
        std::fclose(_file);
        return out;
    }

private:
    int _saved = -1;
    FILE* _file = nullptr;
};

}  // namespace

// libxml2's own reports of a bad encoding go through the engine log, as the one line of the failure.
TEST_F(PlistFiles, EncodingErrorsAreOneLogLineAndNothingOnStandardError) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"bytes the declared encoding cannot carry",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><plist><string>\x81\xff</string></plist>",
         "input conversion failed"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"nope-enc\"?><plist><string>x</string></plist>",
         "Unsupported encoding nope-enc"},
        {"not UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><string>\xff\xfe</string></plist>",
         "not proper UTF-8"},
    };
    // The captured log would otherwise echo its lines to standard error, where they would land in
    // StderrCapture and break the comparison with an empty string.
    LogCapture::setEchoToStderr(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sandbox.writeAsset("enc.plist", c.bytes));
        LogCapture::clear();
        // Starts after the asset is written and the log cleared, so only the read below falls
        // between it and finish().
        StderrCapture err;
        EXPECT_TRUE(fu->getValueMapFromFile("enc.plist").empty());
        EXPECT_EQ(err.finish(), "");
        EXPECT_EQ(LogCapture::count("", "engine"), 1u);
        EXPECT_TRUE(LogCapture::contains(c.logged, "engine"));
    }
    // The switch is static and outlives this test, so it is turned back on for the ones that
    // follow.
    LogCapture::setEchoToStderr(true);
}
