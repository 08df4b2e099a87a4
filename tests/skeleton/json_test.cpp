// Tests of the small JSON reader: values, lookups, broken input and parsing on two threads at once.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/platform/Log.h"
#include "skeleton/Json.h"

using skel::Json;

namespace {

// Frees a whole document from its root. Only roots may be held this way; the nodes reached through
// getItem(), child() and next() are borrowed and end with it.
struct JsonDeleter {
    void operator()(Json* j) const { Json::dispose(j); }
};
using JsonPtr = std::unique_ptr<Json, JsonDeleter>;

// Gives an empty pointer on broken text, with the reason left in Json::getError(). Tests often
// pass a temporary string and read nodes after it is gone, so the document must not refer back to
// the text.
JsonPtr parse(const std::string& text) { return JsonPtr(Json::create(text.data(), text.size())); }

// Captures log lines silently and starts each test with none, which the broken-input test relies
// on when it expects the reader to log nothing.
class JsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::LogCapture::setEchoToStderr(false);
        eng::LogCapture::clear();
    }
    // The echo is a static setting, so it has to be switched back on for tests outside this
    // fixture.
    void TearDown() override { eng::LogCapture::setEchoToStderr(true); }
};

TEST_F(JsonTest, ReadsEveryValueType) {
    auto root = parse(R"({"n":null,"f":false,"t":true,"i":-12,"d":2.5e2,"s":"hi","a":[1,[2],{}],"o":{"k":"v"}})");
    ASSERT_TRUE(root);
    EXPECT_STREQ(Json::getError(), "");
    EXPECT_EQ(root->type, Json::ObjectType);
    // The size counts direct members only: eight keys here, without the items nested in "a" and
    // "o".
    EXPECT_EQ(root->size, 8);
    EXPECT_EQ(Json::getItem(root.get(), "n")->type, Json::NullType);
    EXPECT_EQ(Json::getItem(root.get(), "f")->type, Json::FalseType);
    EXPECT_EQ(Json::getItem(root.get(), "t")->type, Json::TrueType);
    Json* i = Json::getItem(root.get(), "i");
    EXPECT_EQ(i->type, Json::NumberType);
    EXPECT_EQ(i->valueInt(), -12);
    EXPECT_DOUBLE_EQ(Json::getItem(root.get(), "d")->valueDouble(), 250.0);
    EXPECT_STREQ(Json::getItem(root.get(), "s")->valueString(), "hi");
    Json* a = Json::getItem(root.get(), "a");
    ASSERT_EQ(a->type, Json::ArrayType);
    EXPECT_EQ(a->size, 3);
    EXPECT_EQ(a->child()->valueInt(), 1);
    EXPECT_EQ(a->child()->next()->type, Json::ArrayType);
    EXPECT_EQ(a->child()->next()->child()->valueInt(), 2);
    EXPECT_EQ(a->child()->next()->next()->type, Json::ObjectType);
    // An empty container is still an object or array node, just with size 0 and no child.
    EXPECT_EQ(a->child()->next()->next()->size, 0);
    // The sibling chain ends in null at the last item, which every loop over child() and next()
    // depends on.
    EXPECT_EQ(a->child()->next()->next()->next(), nullptr);
    EXPECT_STREQ(Json::getString(Json::getItem(root.get(), "o"), "k", nullptr), "v");
    EXPECT_STREQ(i->name, "i");
}

TEST_F(JsonTest, OnlyTheRootDisposesTheDocument) {
    auto root = parse(R"({"a":{"b":[1,2,3]},"c":"x"})");
    ASSERT_TRUE(root);
    // A node inside the document belongs to it: disposing it alone must neither free nor break anything.
    Json::dispose(Json::getItem(root.get(), "a"));
    Json::dispose(nullptr);
    // Walks through the node that was just "disposed" and down into its list, then the next line
    // reads a sibling, to show that both are still intact.
    EXPECT_EQ(Json::getItem(Json::getItem(root.get(), "a"), "b")->child()->next()->valueInt(), 2);
    EXPECT_STREQ(Json::getString(root.get(), "c", nullptr), "x");
}

TEST_F(JsonTest, NumbersAreCorrectlyRoundedAndTruncatedTowardZero) {
    struct Case {
        const char* text;
        double value;
        // The fraction is dropped toward zero, so -2.9 gives -2 rather than -3. Values outside the
        // int range stick to INT_MAX or INT_MIN instead of wrapping.
        int asInt;
    };
    // The row 9007199254740993 is 2^53 + 1, which a double cannot hold. It lies halfway between
    // two doubles and rounds to the even one, 9007199254740992; as an int it is clamped to
    // INT_MAX. The exponents 999 and -999 must give infinity and zero, not an error.
    const Case cases[] = {
        {"64.000000", 64.0, 64},
        {"-32.000000", -32.0, -32},
        {"0.1", 0.1, 0},
        {"-0.9", -0.9, 0},
        {"2.9", 2.9, 2},
        {"-2.9", -2.9, -2},
        {"1e3", 1000.0, 1000},
        {"1E-2", 0.01, 0},
        {"12.5e+1", 125.0, 125},
        {"0", 0.0, 0},
        {"-0", -0.0, 0},
        // Needs exact decimal-to-binary conversion: a naive digit loop gets the last bit wrong.
        {"2.2250738585072011e-308", 2.2250738585072011e-308, 0},
        {"0.30000000000000004", 0.30000000000000004, 0},
        {"9007199254740993", 9007199254740992.0, INT_MAX},
        {"-3000000000", -3000000000.0, INT_MIN},
        {"1e999", HUGE_VAL, INT_MAX},
        {"1e-999", 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto root = parse(std::string("[") + c.text + "]");
        ASSERT_TRUE(root);
        const Json* n = root->child();
        ASSERT_EQ(n->type, Json::NumberType);
        // Compared exactly, with no tolerance, because an error in the last bit is what the table
        // looks for. The sign of zero goes unnoticed by this comparison; the bitwise test below
        // covers it.
        EXPECT_EQ(n->valueDouble(), c.value);
        EXPECT_EQ(n->valueInt(), c.asInt);
        EXPECT_EQ(n->valueFloat(), float(c.value));
    }
}

// Every decimal of a large table of random and edge shapes reads exactly as the C library's conversion
// does (the short-decimal shortcut must never differ from it by a bit).
TEST_F(JsonTest, NumbersMatchTheGeneralConversionBitForBit) {
    // Hand-picked edges: 1e22 is the largest power of ten a double holds exactly, and 1e23 is the
    // first it does not. Others sit around 2^53, at the largest and smallest doubles, and just on
    // either side of half the smallest one, where the result tips between zero and 4.9e-324.
    std::vector<std::string> numbers = {
        "0", "-0", "0.0", "-0.0", "1", "-1", "0.1", "0.2", "0.3", "0.7", "1.1", "2.675", "1e22", "1e23",
        "9e22", "1e-22", "1e-23", "4.35e-22", "123456789", "9007199254740991", "9007199254740992",
        "9007199254740993", "9007199254740991.5", "900719925474099.3", "1234567890123456789",
        "12345678901234567890", "0.1234567890123456789", "0.12345678901234567891", "1.7976931348623157e308",
        "1.7976931348623159e308", "4.9e-324", "5e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
        "2.2250738585072011e-308", "2.2250738585072014e-308", "0.0000000000000000000000000001",
        "1.0000000000000000000001", "3.0517578125e-05", "7.2057594037927933e16", "8.98846567431158e307",
        "0e999", "0.000e-999", "123.456e-7", "64.000000", "-32.000000", "0.5000", "255", "2147483647",
        "2147483648", "-2147483648", "-2147483649", "4294967296.5", "1E+2", "1e+0", "1e-0", "3.4028235e38"};
    // A fixed seed makes every run build the same numbers, so a reported mismatch can be
    // reproduced.
    std::mt19937_64 rng(20261227);
    // Builds n random digits. A first digit of 1 to 9 is asked for in whole parts, because JSON
    // forbids a leading zero such as "01" and one bad number would fail the whole document.
    // Fractions may start with any digit.
    auto digits = [&](int n, bool leadingNonZero) {
        std::string d;
        for (int i = 0; i < n; ++i) d += char('0' + ((i == 0 && leadingNonZero) ? 1 + rng() % 9 : rng() % 10));
        return d;
    };
    for (int i = 0; i < 60000; ++i) {
        std::string n = rng() % 4 == 0 ? "-" : "";
        // Whole parts have up to 20 digits, and so do fractions. Twenty digits can exceed the
        // largest 64-bit integer, so digit sums that would overflow are covered as well.
        int whole = int(rng() % 21);
        n += whole == 0 ? "0" : digits(whole, true);
        if (rng() % 4 != 0) n += "." + digits(1 + int(rng() % 20), false);
        if (rng() % 3 == 0) {
            n += rng() % 2 ? "e" : "E";
            // Exponents run from -30 to 30, which covers both sides of the limit at 22 where
            // powers of ten stop being exact. A plus sign is added to about half of those that are
            // not negative.
            int e = int(rng() % 61) - 30;
            if (e >= 0 && rng() % 2) n += "+";
            n += std::to_string(e);
        }
        numbers.push_back(n);
    }
    // All numbers go into one array, so a single parse covers them and the nodes can be walked in
    // step with the list.
    std::string text = "[";
    for (size_t i = 0; i < numbers.size(); ++i) text += (i ? "," : "") + numbers[i];
    text += "]";
    auto root = parse(text);
    ASSERT_TRUE(root) << Json::getError();
    // Must hold before the walk below, which moves to the next node once for each number without
    // checking for null.
    ASSERT_EQ(root->size, int(numbers.size()));
    int mismatches = 0;
    const Json* n = root->child();
    for (const std::string& t : numbers) {
        // strtod follows the process locale, so this relies on the decimal point being in force.
        // The locale test restores the previous setting for that reason.
        const double expected = std::strtod(t.c_str(), nullptr);
        // The limits are checked before the cast, because converting a double outside the int
        // range is undefined in C++.
        int asInt = expected >= double(INT_MAX) ? INT_MAX : expected <= double(INT_MIN) ? INT_MIN : int(expected);
        const double value = n->valueDouble();
        // Comparing bytes tells -0 from 0, which == would treat as equal.
        bool same = std::memcmp(&value, &expected, sizeof expected) == 0 && n->valueInt() == asInt;
        // The float is checked only up to FLT_MAX, since a plain cast of a larger finite double is
        // not defined in C++. The next test covers that range with written-out expectations.
        if (std::fabs(expected) <= double(FLT_MAX)) same = same && n->valueFloat() == float(expected);
        // Every mismatch is counted but only the first ten are printed, so a general failure does
        // not flood the output.
        if (!same && ++mismatches <= 10) {
            ADD_FAILURE() << t << " read as " << n->valueDouble() << " / " << n->valueInt() << ", expected "
                          << expected;
        }
        n = n->next();
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(JsonTest, FloatsJustAboveTheLargestFloatRoundToIt) {
    // Rounded to nearest: up to the midpoint between FLT_MAX and 2^128 a value gives FLT_MAX, from it on
    // (a tie goes to the even side, 2^128) infinity.
    struct Case {
        const char* text;
        float expected;
    };
    // The midpoint is 2^128 - 2^103, as neighbouring floats near FLT_MAX are 2^104 apart.
    // 3.4028235e38 is a little above FLT_MAX but below that midpoint, so it still rounds down to
    // FLT_MAX, while 3.5e38 is past it.
    const Case cases[] = {
        {"3.4028235e38", FLT_MAX},  // how Java prints the largest float
        {"3.40282346638528859811704183484516925440e+38", FLT_MAX},
        {"3.402823567e38", FLT_MAX},
        {"340282356779733623858607532500980858880", FLT_MAX},  // the double just below the midpoint
        {"340282356779733661637539395458142568448", HUGE_VALF},  // the midpoint
        {"3.5e38", HUGE_VALF},
        {"1e39", HUGE_VALF},
        {"1e999", HUGE_VALF},
        {"3.4028234e38", 3.4028234e38f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text is read twice, plain and with a minus sign, because rounding must be the same
        // on both sides of zero.
        auto root = parse(std::string("[") + c.text + ",-" + c.text + "]");
        ASSERT_TRUE(root) << Json::getError();
        EXPECT_EQ(root->child()->valueFloat(), c.expected);
        EXPECT_EQ(root->child()->next()->valueFloat(), -c.expected);
    }
}

TEST_F(JsonTest, NumbersIgnoreTheProcessLocale) {
    // A locale with a decimal comma must not change how "1.5" reads.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale() call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    // The second locale is tried only if the first is not installed. When neither is, setlocale()
    // has changed nothing, so the skip leaves no locale to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no decimal-comma locale installed";
    }
    auto root = parse("[1.5, 1e999]");
    // Restored before the first assertion. A failed ASSERT returns from the test and would
    // otherwise leave the comma locale on for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->child()->valueDouble(), 1.5);
    EXPECT_EQ(root->child()->next()->valueDouble(), HUGE_VAL);
}

TEST_F(JsonTest, StringEscapesBecomeUtf8) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"(["a\"b\\c\/d"])", "a\"b\\c/d"},
        {R"(["\b\f\n\r\t"])", "\b\f\n\r\t"},
        {R"(["\u0041\u00e9\u20AC"])", "A\xC3\xA9\xE2\x82\xAC"},
        {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
        // Lone surrogates cannot be encoded: each becomes U+FFFD.
        {R"(["\ud83dx"])", "\xEF\xBF\xBDx"},
        {R"(["\ude00"])", "\xEF\xBF\xBD"},
        {R"(["\ud83d\u0041"])", "\xEF\xBF\xBD" "A"},
        {"[\"raw \xC3\xA9 bytes\"]", "raw \xC3\xA9 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto root = parse(c.json);
        ASSERT_TRUE(root) << Json::getError();
        EXPECT_STREQ(root->child()->valueString(), c.expected);
    }
}

TEST_F(JsonTest, BrokenInputFailsWithAnErrorAndOneLogLine) {
    // 600 levels of otherwise correct nesting, so only the depth limit can reject it. The string
    // has to outlive the table below, which keeps a pointer into it.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // Each row breaks one rule: text that ends early, missing or extra commas, unquoted names,
    // incomplete or unknown escapes, numbers that C accepts but JSON does not (01, .5, +1, 0x10),
    // misspelt words, or a second value after the first.
    const char* cases[] = {
        "",
        "   ",
        "{",
        "{\"a\":",
        "{\"a\":1",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\":1,}",
        "[1,2",
        "[1 2]",
        "[1,]",
        "\"abc",
        "[\"a\\",
        "[\"\\x\"]",
        "[\"\\u12\"]",
        "[\"\\u12G4\"]",
        "[\"\\ud83d\\u12\"]",
        "[-]",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[1e+]",
        "[+1]",
        "[0x10]",
        "[NaN]",
        "[Infinity]",
        "[tru]",
        "[nul]",
        "[falsey]",
        "{} x",
        "[] []",
        deep.c_str(),
    };
    for (const char* text : cases) {
        SCOPED_TRACE(std::string(text).substr(0, 40));
        eng::LogCapture::clear();
        Json* root = Json::create(text, std::strlen(text));
        EXPECT_EQ(root, nullptr);
        // The pointer is expected to be null, which dispose() must accept.
        Json::dispose(root);
        EXPECT_STRNE(Json::getError(), "");
        // The reader only records the error: its caller reports it once, naming the file.
        EXPECT_EQ(eng::LogCapture::lines().size(), 0u);
    }
    // A null text counts as broken input and gives a null document.
    EXPECT_EQ(Json::create(nullptr), nullptr);
}

TEST_F(JsonTest, NestingUpToTheCapParses) {
    // Exactly 512 levels, the deepest nesting that is still accepted.
    const std::string ok = std::string(512, '[') + std::string(512, ']');
    auto root = parse(ok);
    EXPECT_TRUE(root) << Json::getError();
    // One level too many, this time made of objects, to show that the limit applies to them as
    // well as to arrays. The innermost value is a plain number, so 513 objects are the whole
    // depth.
    const std::string objects = [] {
        std::string s;
        for (int i = 0; i < 513; ++i) s += "{\"a\":";
        s += "1";
        for (int i = 0; i < 513; ++i) s += "}";
        return s;
    }();
    EXPECT_FALSE(parse(objects));
    // The message must mention depth, so a rejection for another reason does not pass. It is read
    // after the failed parse has returned, so the error cannot belong to a document.
    EXPECT_NE(std::string(Json::getError()).find("deep"), std::string::npos);
}

TEST_F(JsonTest, LengthBoundsTheTextAndNoNulIsNeeded) {
    // The buffer continues past the given length; only the first bytes are the document.
    const char buffer[] = {'[', '7', ']', 'x', 'x'};
    auto root = JsonPtr(Json::create(buffer, 3));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->child()->valueInt(), 7);
    // Truncated by the length, the same bytes are broken.
    EXPECT_EQ(Json::create(buffer, 2), nullptr);
}

TEST_F(JsonTest, ByteOrderMarkAndTrailingNulsAreSkipped) {
    auto bom = parse("\xEF\xBB\xBF{\"a\":1}");
    ASSERT_TRUE(bom) << Json::getError();
    EXPECT_EQ(Json::getInt(bom.get(), "a", 0), 1);
    const char padded[] = "{\"a\":2}\n\0\0";
    // Subtracting one drops the literal's own terminator. The two written NULs and the line feed
    // stay inside the given length and have to be skipped.
    auto nul = JsonPtr(Json::create(padded, sizeof(padded) - 1));
    ASSERT_TRUE(nul) << Json::getError();
    EXPECT_EQ(Json::getInt(nul.get(), "a", 0), 2);
    // A mark anywhere but the start is not skipped.
    EXPECT_FALSE(parse(" \xEF\xBB\xBF{}"));
}

TEST_F(JsonTest, LookupIsCaseInsensitiveAndTakesTheFirstMatch) {
    auto root = parse(R"({"Name":"first","NAME":"second","name":"third","other":1,"a_b":2})");
    ASSERT_TRUE(root);
    // Names that differ only in case are all kept and counted, although the lookup reaches only
    // the first of them.
    EXPECT_EQ(root->size, 5);
    for (const char* key : {"name", "NAME", "nAmE", "Name"}) {
        EXPECT_STREQ(Json::getString(root.get(), key, nullptr), "first") << key;
    }
    // Case folding is ASCII letters only: '_' and '\x7f' are not letters.
    EXPECT_EQ(Json::getItem(root.get(), "A_B")->valueInt(), 2);
    // '_' and '\x7f' differ only in the bit that separates upper from lower case, so folding that
    // sets this bit on every character would match them. The literal is split because a following
    // 'b' would be read as another hex digit.
    EXPECT_EQ(Json::getItem(root.get(), "a\x7f" "b"), nullptr);
    // Neither a shorter nor a longer key matches "name": the whole name has to agree.
    EXPECT_EQ(Json::getItem(root.get(), "nam"), nullptr);
    EXPECT_EQ(Json::getItem(root.get(), "names"), nullptr);
    // A null key or a null node finds nothing instead of crashing, so lookups can be chained
    // without a check at each step.
    EXPECT_EQ(Json::getItem(root.get(), nullptr), nullptr);
    EXPECT_EQ(Json::getItem(nullptr, "name"), nullptr);
    // Duplicates are kept in document order.
    const Json* second = root->child()->next();
    EXPECT_STREQ(second->name, "NAME");
    EXPECT_STREQ(second->valueString(), "second");
}

// Small objects are scanned, large ones (and very large ones) looked up through their index: the same rules
// hold for every size.
TEST_F(JsonTest, LookupRulesHoldForObjectsOfEverySize) {
    static_assert(std::is_trivially_destructible<Json>::value, "documents are freed without visiting nodes");
    // The sizes run from a handful to 70000, which is more than a 16-bit number can count. The
    // expectations are the same for all of them, so scanning and the index cannot drift apart.
    for (int size : {3, 11, 12, 40, 300, 70000}) {
        SCOPED_TRACE(size);
        std::string text = "{";
        // Three fixed members are appended below, so only size - 3 numbered keys are written. Size
        // 3 has none.
        for (int i = 0; i < size - 3; ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        // A case variant after the first spelling, a name that differs from "a`" only in a non-letter, and a
        // long escaped name.
        text += "\"Key1\":-1,\"a@\":-2,\"\\u0041_very_long_name_beyond_sixteen_bytes\":-3}";
        auto root = parse(text);
        ASSERT_TRUE(root) << Json::getError();
        ASSERT_EQ(root->size, size);
        const Json* r = root.get();
        // "key1" is written only when there are at least two numbered keys, that is from size 5
        // on. For size 3 the later "Key1" is the only spelling and gives -1.
        if (size > 4) {
            EXPECT_EQ(Json::getInt(r, "KEY1", 0), 1);  // the first of the two spellings
            // The value of key0 is 0, so the fallback is 99 to tell a found 0 from a missing key.
            EXPECT_EQ(Json::getInt(r, "key0", 99), 0);
        } else {
            EXPECT_EQ(Json::getInt(r, "key1", 0), -1);
        }
        EXPECT_EQ(Json::getInt(r, "A@", 0), -2);
        // '@' is 0x40 and '`' is 0x60, apart by the same bit as upper and lower case letters.
        // Neither is a letter, so they must stay different.
        EXPECT_EQ(Json::getItem(r, "a`"), nullptr);
        EXPECT_EQ(Json::getInt(r, "a_VERY_long_name_beyond_sixteen_bytes", 0), -3);
        EXPECT_EQ(Json::getItem(r, "a_very_long_name_beyond_sixteen_byte"), nullptr);
        EXPECT_EQ(Json::getItem(r, ""), nullptr);
        EXPECT_EQ(Json::getItem(r, "key"), nullptr);
        int found = 0;
        for (int i = 0; i < size - 3; ++i) {
            std::string key = "KEY" + std::to_string(i);
            const Json* item = Json::getItem(r, key.c_str());
            // Also compares the stored spelling. The lookup uses upper case, but the node has to
            // keep the name as written, and for key1 that tells it from the later "Key1".
            if (item && item->valueInt() == i && std::strcmp(item->name, ("key" + std::to_string(i)).c_str()) == 0)
                ++found;
        }
        EXPECT_EQ(found, size - 3);
    }
    // The empty string is a proper name when the document has it, while the loop above found
    // nothing for it where it was absent.
    auto empty = parse(R"({"":1,"a":2})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(Json::getInt(empty.get(), "", 0), 1);
}

TEST_F(JsonTest, NamesAndStringsAreNeverNull) {
    auto root = parse(R"({"n":null,"t":true,"x":1.5,"s":"","e":"\u0000tail","a":[null,"v",{}],"o":{"k":"v"}})");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->name, "");
    EXPECT_STREQ(root->valueString(), "");
    // Visits the whole document with a list of nodes still to do. The order does not matter, since
    // each node is checked on its own.
    std::vector<const Json*> pending = {root.get()};
    int nodes = 0;
    while (!pending.empty()) {
        const Json* n = pending.back();
        pending.pop_back();
        ++nodes;
        ASSERT_NE(n->name, nullptr);
        ASSERT_NE(n->valueString(), nullptr);
        // Only string nodes have text. Numbers, words and containers read as an empty string
        // rather than null, so callers can compare without a check.
        if (n->type != Json::StringType) {
            EXPECT_STREQ(n->valueString(), "") << n->name;
        }
        for (const Json* c = n->child(); c; c = c->next()) pending.push_back(c);
    }
    // The root, its seven members, the three items of "a" and the one in "o" make 12, which shows
    // that the walk missed nothing.
    EXPECT_EQ(nodes, 12);
    EXPECT_STREQ(Json::getItem(root.get(), "a")->child()->name, "");
    EXPECT_STREQ(Json::getString(root.get(), "s", nullptr), "");
    // A C string ends at an escaped NUL.
    EXPECT_STREQ(Json::getString(root.get(), "e", nullptr), "");
}

// A number, a string and a list's first item share the node's storage: each accessor still reads its
// value only for its own type and the documented default for every other, wherever the node sits (the
// root, an item written in place, an item moved from the stack).
TEST_F(JsonTest, EachAccessorReadsItsDefaultForOtherTypes) {
    struct Case {
        const char* value;
        Json::Type type;
        const char* string;
        double number;
        int size;
        bool hasChild;
    };
    // The word true reads as 1, yet the string "3" reads as 0: text is not turned into a number.
    // Containers read as 0 too, whatever they hold.
    const Case cases[] = {
        {"null", Json::NullType, "", 0, 0, false},
        {"false", Json::FalseType, "", 0, 0, false},
        {"true", Json::TrueType, "", 1, 0, false},
        {"-2.75", Json::NumberType, "", -2.75, 0, false},
        {"0", Json::NumberType, "", 0, 0, false},
        {"\"\"", Json::StringType, "", 0, 0, false},
        {"\"3\"", Json::StringType, "3", 0, 0, false},
        {"[]", Json::ArrayType, "", 0, 0, false},
        {"[7]", Json::ArrayType, "", 0, 1, true},
        {"{}", Json::ObjectType, "", 0, 0, false},
        {"{\"k\":7}", Json::ObjectType, "", 0, 1, true},
    };
    // The where text tells the placements apart in a failure. A failed ASSERT leaves only this
    // lambda, so the caller goes on with the next placement.
    auto check = [](const Json* n, const Case& c, const char* where) {
        ASSERT_NE(n, nullptr) << c.value << " " << where;
        EXPECT_EQ(n->type, c.type) << c.value << " " << where;
        EXPECT_STREQ(n->valueString(), c.string) << c.value << " " << where;
        EXPECT_EQ(n->valueDouble(), c.number) << c.value << " " << where;
        EXPECT_EQ(n->valueFloat(), float(c.number)) << c.value << " " << where;
        EXPECT_EQ(n->valueInt(), int(c.number)) << c.value << " " << where;
        EXPECT_EQ(n->size, c.size) << c.value << " " << where;
        EXPECT_EQ(n->child() != nullptr, c.hasChild) << c.value << " " << where;
        if (c.hasChild) {
            EXPECT_EQ(n->child()->valueInt(), 7) << c.value << " " << where;
        }
    };
    for (const Case& c : cases) {
        // A document may be a single value with no array or object around it.
        auto alone = parse(c.value);
        ASSERT_TRUE(alone) << c.value;
        check(alone.get(), c, "as the root");
        EXPECT_EQ(alone->next(), nullptr) << c.value;
        // Between two strings, then last: the neighbours' texts must not leak into it.
        const std::string list = std::string("[\"before\",") + c.value + ",\"after\"," + c.value + "]";
        auto array = parse(list);
        ASSERT_TRUE(array) << list;
        // Two copies of the value and two strings. The size is checked first because the following
        // lines step through the chain without checking for null.
        ASSERT_EQ(array->size, 4) << list;
        check(array->child()->next(), c, "inside an array");
        check(array->child()->next()->next()->next(), c, "last in an array");
        EXPECT_EQ(array->child()->next()->next()->next()->next(), nullptr) << list;
        // After a list item, so the object's items went through the stack.
        const std::string object = std::string("{\"l\":[1],\"v\":") + c.value + "}";
        auto holder = parse(object);
        ASSERT_TRUE(holder) << object;
        check(Json::getItem(holder.get(), "v"), c, "inside an object");
        EXPECT_EQ(Json::getItem(holder.get(), "v")->next(), nullptr) << object;
    }
}

TEST_F(JsonTest, LongListsAndStringsReadWhole) {
    // Item lists and strings larger than a block take blocks of their own.
    std::string longText(300000, 'x');
    // One different letter deep inside the text, so a piece that was lost, repeated or moved is
    // noticed and not hidden by identical letters.
    longText[123456] = 'y';
    std::string text = "{\"long\":\"" + longText + "\",\"list\":[";
    for (int i = 0; i < 50000; ++i) text += (i ? "," : "") + std::to_string(i);
    text += "],\"after\":\"end\"}";
    auto root = parse(text);
    ASSERT_TRUE(root) << Json::getError();
    EXPECT_EQ(std::string(Json::getString(root.get(), "long", "")), longText);
    const Json* list = Json::getItem(root.get(), "list");
    ASSERT_EQ(list->size, 50000);
    long long sum = 0;
    int count = 0;
    for (const Json* c = list->child(); c; c = c->next(), ++count) sum += c->valueInt();
    EXPECT_EQ(count, 50000);
    // The LL is needed: the sum 1249975000 would fit in an int, but the product 2499950000
    // computed before the halving would not.
    EXPECT_EQ(sum, 50000LL * 49999 / 2);
    EXPECT_STREQ(Json::getString(root.get(), "after", nullptr), "end");

    // Texts that fill block after block while the items holding them are read.
    auto textOf = [](int i) { return std::string(1500 + i % 7, char('a' + i % 26)) + std::to_string(i); };
    std::string many = "{\"array\":[";
    for (int i = 0; i < 300; ++i) many += (i ? ",\"" : "\"") + textOf(i) + "\"";
    many += "],\"object\":{";
    for (int i = 0; i < 300; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"" + textOf(i) + "\"";
    many += "}}";
    auto texts = parse(many);
    ASSERT_TRUE(texts) << Json::getError();
    const Json* array = Json::getItem(texts.get(), "array");
    const Json* object = Json::getItem(texts.get(), "object");
    ASSERT_EQ(array->size, 300);
    ASSERT_EQ(object->size, 300);
    int right = 0;
    const Json* a = array->child();
    for (int i = 0; i < 300; ++i, a = a->next()) {
        // Upper case against the stored lower case, so reading from the large object also goes
        // through the case-insensitive lookup.
        std::string key = "K" + std::to_string(i);
        if (a->valueString() == textOf(i) && Json::getString(object, key.c_str(), "") == textOf(i)) ++right;
    }
    EXPECT_EQ(right, 300);
}

TEST_F(JsonTest, TypedGettersFallBackAsDocumented) {
    auto root = parse(R"({"num":3.75,"neg":-3.75,"t":true,"f":false,"n":null,"s":"12","a":[1],"o":{}})");
    ASSERT_TRUE(root);
    const Json* r = root.get();
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
    };
    // The fallback is only for a missing key. A member that exists but is not a number gives 0, or
    // 1 for true, and not 99.
    const Case cases[] = {
        {"num", 3, 3.75f}, {"neg", -3, -3.75f}, {"t", 1, 1.0f}, {"f", 0, 0.0f},
        {"n", 0, 0.0f},    {"s", 0, 0.0f},      {"a", 0, 0.0f}, {"o", 0, 0.0f},
        {"missing", 99, 9.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Json::getInt(r, c.key, 99), c.asInt);
        EXPECT_EQ(Json::getFloat(r, c.key, 9.5f), c.asFloat);
    }
    EXPECT_STREQ(Json::getString(r, "s", "def"), "12");
    // getString() is different: a member of another type gives the fallback, just like a missing
    // one.
    EXPECT_STREQ(Json::getString(r, "num", "def"), "def");
    EXPECT_STREQ(Json::getString(r, "missing", "def"), "def");
    // A null fallback comes back as null, so a caller can tell a missing string from an empty one.
    EXPECT_EQ(Json::getString(r, "missing", nullptr), nullptr);
}

TEST_F(JsonTest, ErrorIsPerThreadAndParsesRunConcurrently) {
    std::string big = "[";
    for (int i = 0; i < 2000; ++i) {
        if (i) big += ",";
        big += "{\"id\":" + std::to_string(i) + ",\"name\":\"n\\u00e9" + std::to_string(i) + "\",\"x\":" +
               std::to_string(i) + ".25}";
    }
    big += "]";
    ASSERT_FALSE(parse("[1,"));  // this thread's error stays set while the others parse
    std::string mainError = Json::getError();
    ASSERT_FALSE(mainError.empty());

    // One counter for each thread, so no lock is needed. The threads only count, and the checks
    // run on the main thread after both have ended.
    std::vector<int> failures(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads start. The shared text is captured by reference and only read.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                auto root = parse(big);
                // From the second round on, the previous round ended with a failed parse, so this
                // also checks that a successful one clears the thread's error.
                if (!root || root->size != 2000 || std::strcmp(Json::getError(), "") != 0) {
                    ++failures[t];
                    continue;
                }
                double sum = 0;
                for (Json* e = root->child(); e; e = e->next()) sum += Json::getFloat(e, "X", 0);
                // The sum is 1999000 + 500 = 1999500. Quarters of this size are exact in a double,
                // so the comparison needs no tolerance.
                if (sum != 2000.0 * 1999.0 / 2.0 + 2000 * 0.25) ++failures[t];
                // The second item has id 1. Its expected text is split into two literals because
                // the digit would otherwise be read as part of the \xA9 escape.
                if (std::strcmp(Json::getItem(root->child()->next(), "name")->valueString(),
                                "n\xC3\xA9"
                                "1") != 0)
                    ++failures[t];
                // Breaks on purpose, leaving an error in this thread while the other thread and
                // the main one hold their own.
                if (parse("{\"a\":tru}")) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    // The main thread's message from before the threads started must be unchanged after forty
    // successful and forty failed parses elsewhere.
    EXPECT_EQ(Json::getError(), mainError);
}

}  // namespace
