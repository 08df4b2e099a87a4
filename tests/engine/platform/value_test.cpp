// Value conversions, copies and container access; Data ownership and shrinking.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/Data.h"
#include "engine/base/Value.h"
#include "engine/platform/Log.h"

using namespace eng;

namespace {

// One source value with the result expected from each reader. There is no column for asFloat,
// because it is compared with d narrowed to float.
struct Conversion {
    const char* name;
    Value value;
    int i;
    double d;
    bool b;
    std::string s;
};

std::vector<Conversion> conversions() {
    // Reals are cut towards zero for int, so 2.5 gives 2 and -0.75 gives 0, and numbers beyond the
    // int range clamp. A real is true if it is not zero, even when its int is 0. For strings only
    // the empty text, 0 and the lower-case word false are false here, which makes "0.0" true
    // although its number is 0. Vectors and maps read as zero, false and empty text.
    return {
        {"none", Value(), 0, 0, false, ""},
        {"int", Value(42), 42, 42, true, "42"},
        {"int zero", Value(0), 0, 0, false, "0"},
        {"negative int", Value(-7), -7, -7, true, "-7"},
        {"float", Value(2.5f), 2, 2.5, true, "2.5"},
        {"negative float truncates", Value(-0.75f), 0, -0.75, true, "-0.75"},
        {"float zero", Value(0.f), 0, 0, false, "0"},
        {"double prints shortest", Value(0.1), 0, 0.1, true, "0.1"},
        {"huge double clamps", Value(1e20), INT_MAX, 1e20, true, "1e+20"},
        {"bool true", Value(true), 1, 1, true, "true"},
        {"bool false", Value(false), 0, 0, false, "false"},
        {"string leading int", Value("12abc"), 12, 12, true, "12abc"},
        {"string leading real", Value("3.75xyz"), 3, 3.75, true, "3.75xyz"},
        {"string with spaces and sign", Value("  -4"), -4, -4, true, "  -4"},
        {"string without number", Value("abc"), 0, 0, true, "abc"},
        {"empty string", Value(""), 0, 0, false, ""},
        {"string 0", Value("0"), 0, 0, false, "0"},
        {"string false", Value("false"), 0, 0, false, "false"},
        {"string FALSE is only text", Value("FALSE"), 0, 0, true, "FALSE"},
        {"string 0.0 is not a false word", Value("0.0"), 0, 0, true, "0.0"},
        {"string beyond int clamps", Value("99999999999"), INT_MAX, 99999999999.0, true, "99999999999"},
        {"vector", Value(ValueVector{Value(1)}), 0, 0, false, ""},
        {"map", Value(ValueMap{{"a", Value(1)}}), 0, 0, false, ""},
    };
}

}  // namespace

TEST(Value, LenientConversions) {
    for (const auto& c : conversions()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.asInt(), c.i);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.d);
        EXPECT_FLOAT_EQ(c.value.asFloat(), float(c.d));
        EXPECT_EQ(c.value.asBool(), c.b);
        EXPECT_EQ(c.value.asString(), c.s);
    }
}

// FLT_MAX is about 3.40282347e38 and the midpoint to 2^128 about 3.40282357e38. The value
// 3.4028235e38 lies between them, so the nearest float is FLT_MAX; a plain comparison with FLT_MAX
// would call it too large and give infinity.
TEST(Value, DoublesJustAboveTheFloatRangeRoundToTheLargestFloat) {
    // Rounded to nearest, as a float read from a file should be ("3.4028235e38" is how Java prints FLT_MAX).
    EXPECT_EQ(Value(3.4028235e38).asFloat(), FLT_MAX);
    EXPECT_EQ(Value(-3.4028235e38).asFloat(), -FLT_MAX);
    EXPECT_EQ(Value("3.4028235e38").asFloat(), FLT_MAX);
    EXPECT_EQ(Value(0x1.ffffffp127).asFloat(), HUGE_VALF);  // the midpoint to 2^128 rounds to even: infinity
    EXPECT_EQ(Value(1e39).asFloat(), HUGE_VALF);
    // NaN is not equal to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(Value(std::nan("")).asFloat()));
}

TEST(Value, TypesAndEquality) {
    EXPECT_EQ(Value().getType(), Value::Type::NONE);
    EXPECT_EQ(Value(1).getType(), Value::Type::INTEGER);
    // The suffix of the literal picks the constructor: 1.f is stored as FLOAT and 1.0 as DOUBLE,
    // and the two stay different types.
    EXPECT_EQ(Value(1.f).getType(), Value::Type::FLOAT);
    EXPECT_EQ(Value(1.0).getType(), Value::Type::DOUBLE);
    EXPECT_EQ(Value(true).getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(Value(std::string("x")).getType(), Value::Type::STRING);
    EXPECT_EQ(Value(ValueVector()).getType(), Value::Type::VECTOR);
    EXPECT_EQ(Value(ValueMap()).getType(), Value::Type::MAP);
    EXPECT_EQ(Value(ValueMapIntKey()).getType(), Value::Type::INT_KEY_MAP);
    // A null text pointer gives a value of type NONE, not an empty string.
    EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).isNull());

    // Equality is by type first: the same number of another type is another value.
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value("1"));
    // Both sides are built separately, so containers have to compare by their contents, down
    // through the nested levels.
    EXPECT_EQ(Value(ValueMap{{"k", Value(ValueVector{Value(1), Value("a")})}}),
              Value(ValueMap{{"k", Value(ValueVector{Value(1), Value("a")})}}));
    EXPECT_NE(Value(ValueMap{{"k", Value(1)}}), Value(ValueMap{{"k", Value(2)}}));
}

TEST(Value, MissingKeyReadsNone) {
    ValueMap m;
    EXPECT_TRUE(m["absent"].isNull());
    EXPECT_EQ(m["absent"].asInt(), 0);
    EXPECT_FALSE(m["absent"].asBool());
    EXPECT_EQ(m["absent"].asString(), "");
    // This read comes last because m is not const: container access on a NONE value turns it into
    // that container, as ContainerAccessOfOtherTypes shows for a vector, and the entry would then
    // no longer be null.
    EXPECT_TRUE(m["absent"].asValueMap().empty());
}

TEST(Value, CopiesAreDeepAndAliasingIsSafe) {
    Value outer(ValueMap{{"child", Value(ValueMap{{"name", Value("dress")}})}});
    Value copy = outer;
    // The change is made two levels down, where a copy that shared its inner maps with the
    // original would turn the name in outer into "hat" as well.
    copy.asValueMap()["child"].asValueMap()["name"] = "hat";
    EXPECT_EQ(outer.asValueMap().at("child").asValueMap().at("name").asString(), "dress");

    // Assigning a value its own child: the child must be copied before the parent is freed.
    outer = outer.asValueMap()["child"];
    EXPECT_EQ(outer.asValueMap().at("name").asString(), "dress");
    // Here the source sits inside the map that the assignment destroys. The text must be moved out
    // before that map is freed, or the target would read released memory.
    outer = std::move(outer.asValueMap()["name"]);
    EXPECT_EQ(outer.asString(), "dress");

    Value self("same");
    // An assignment that cleared its target before reading the source would lose the text here.
    self = self;
    EXPECT_EQ(self.asString(), "same");

    Value moved(std::move(copy));
    EXPECT_TRUE(copy.isNull());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    EXPECT_EQ(moved.getType(), Value::Type::MAP);
}

TEST(Value, ContainerAccessOfOtherTypes) {
    // Being const, this value uses the const readers, which give an empty container for another
    // type and leave the integer alone.
    const Value number(5);
    EXPECT_TRUE(number.asValueMap().empty());
    EXPECT_TRUE(number.asValueVector().empty());
    EXPECT_TRUE(number.asIntKeyMap().empty());
    EXPECT_EQ(number.getType(), Value::Type::INTEGER);  // const reads change nothing

    Value none;
    // On a value that is not const, the access itself makes a NONE value a vector and returns a
    // reference into it. The pushed element would be lost if a temporary came back.
    none.asValueVector().push_back(Value(1));
    EXPECT_EQ(none.getType(), Value::Type::VECTOR);
    EXPECT_EQ(none.asValueVector().size(), 1u);

    LogCapture::clear();
    Value text("x");
    // The text is replaced by a new map, so its content is gone. That loss is what the single log
    // line reports.
    text.asValueMap()["k"] = 1;
    EXPECT_EQ(text.getType(), Value::Type::MAP);
    EXPECT_EQ(LogCapture::count("read as a map", "engine"), 1u);

    Value ik;
    ik.asIntKeyMap()[3] = "three";
    EXPECT_EQ(ik.asIntKeyMap().at(3).asString(), "three");
}

TEST(Value, DescriptionIsSorted) {
    // The keys are given as b, a, c and come out as a, b, c, so the text does not depend on the
    // map's own order. Strings are quoted, which tells an empty value, printed as none, from the
    // word.
    Value v(ValueMap{{"b", Value(ValueVector{Value(1), Value(true)})}, {"a", Value("x")}, {"c", Value()}});
    EXPECT_EQ(v.getDescription(), "{\"a\": \"x\", \"b\": [1, true], \"c\": none}");
}

TEST(Data, CopyOwnsItsBytes) {
    unsigned char src[] = {1, 2, 3, 4};
    Data a(src, 4);
    // Changing the source after the copy shows whether the Data object still points at it; the
    // first byte has to stay 1.
    src[0] = 9;
    ASSERT_EQ(a.getSize(), 4);
    EXPECT_EQ(a.getBytes()[0], 1);

    Data b = a;
    EXPECT_NE(b.getBytes(), a.getBytes());
    EXPECT_EQ(std::memcmp(a.getBytes(), b.getBytes(), 4), 0);

    // Copying from inside its own buffer must read before freeing.
    a.copy(a.getBytes() + 1, 3);
    // The buffer held 1, 2, 3, 4 and was copied from its second byte, which leaves 2, 3, 4.
    ASSERT_EQ(a.getSize(), 3);
    EXPECT_EQ(a.getBytes()[0], 2);
    EXPECT_EQ(a.getBytes()[2], 4);

    // With a null source the length of 5 is ignored and the object ends up empty.
    a.copy(nullptr, 5);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(Data().isNull());
    EXPECT_TRUE(Data::Null.isNull());
}

TEST(Data, SetSizeShrinksInPlaceOnly) {
    // The buffer comes from malloc because fastSet takes it over as it is, and it is given back to
    // free at the end of the test.
    auto* buf = static_cast<unsigned char*>(std::malloc(6));
    std::memcpy(buf, "abcYK!", 6);
    Data d;
    d.fastSet(buf, 6);
    EXPECT_EQ(d.getBytes(), buf);

    LogCapture::clear();
    EXPECT_TRUE(d.setSize(3));
    EXPECT_EQ(d.getBytes(), buf);  // same buffer
    EXPECT_EQ(d.getSize(), 3);
    // The buffer really has 6 bytes, but after the shrink only the size of 3 counts, so even 4 is
    // refused. Each refusal logs one line and leaves the size alone.
    EXPECT_FALSE(d.setSize(4));  // growing would expose bytes that are no longer the data's
    EXPECT_FALSE(d.setSize(-1));
    EXPECT_EQ(d.getSize(), 3);
    EXPECT_EQ(LogCapture::count("setSize", "engine"), 2u);

    EXPECT_TRUE(d.setSize(0));
    // An object of size 0 counts as null while it still holds its buffer, as the move below shows.
    // The null test therefore does not tell whether there is memory to free.
    EXPECT_TRUE(d.isNull());

    Data e(std::move(d));
    EXPECT_EQ(e.getBytes(), buf);
    EXPECT_EQ(d.getBytes(), nullptr);  // NOLINT(bugprone-use-after-move)
    // Starting from -1 shows that takeBuffer really writes the size, as the expected result is 0.
    ssize_t size = -1;
    // The caller owns the buffer from here on and must free it; e is left empty.
    unsigned char* taken = e.takeBuffer(&size);
    EXPECT_EQ(taken, buf);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(e.isNull());
    std::free(taken);
}

TEST(Data, FastSetTakesOwnership) {
    Data d;
    d.fastSet(static_cast<unsigned char*>(std::malloc(8)), 8);
    d.fastSet(static_cast<unsigned char*>(std::malloc(4)), 4);  // the first buffer is freed (ASan: no leak)
    EXPECT_EQ(d.getSize(), 4);
    // A length of 0 does not hand the pointer back. The object owns it from the call on, so the
    // caller must not free it.
    d.fastSet(static_cast<unsigned char*>(std::malloc(4)), 0);  // taken and freed, data empty
    EXPECT_TRUE(d.isNull());
    // Clearing an object that is already empty is allowed and leaves a null pointer.
    d.clear();
    EXPECT_EQ(d.getBytes(), nullptr);
}
