// The JNI helper: tolerant UTF-8 / UTF-16 conversion, null texts, and method look-up failures, in the real VM.
#include <gtest/gtest.h>

#include <thread>

#include "engine/platform/Jni.h"
#include "engine/platform/Log.h"
#include "tests/framework/platform/QDTestSupport.h"

namespace {

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct Utf8Case {
    const char* name;
    std::string in;
    std::u16string out;
};

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, DecodesOrReplaces) {
    const Utf8Case& c = GetParam();
    // The length is passed along, which lets a NUL in the middle of the text come through.
    EXPECT_EQ(eng::Jni::utf8ToUtf16(c.in.data(), c.in.size()), c.out);
}

// In the malformed rows each bad byte gets its own U+FFFD and decoding goes on with the next byte.
// The overlong C0 AF therefore gives two, the encoded surrogate ED A0 80 three, and the value
// beyond U+10FFFF four.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16,
    ::testing::Values(Utf8Case{"ascii", "abc", u"abc"}, Utf8Case{"two_bytes", "\xC3\xA9", u"\u00E9"},
                      Utf8Case{"three_bytes", "\xE4\xB8\xAD", u"\u4E2D"},
                      Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      Utf8Case{"embedded_nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      Utf8Case{"bad_lead", "a\xFF" "b", u"a\uFFFDb"},
                      Utf8Case{"truncated_at_end", "a\xE4\xB8", u"a\uFFFD\uFFFD"},
                      Utf8Case{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      Utf8Case{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"past_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"continuation_alone", "\x80x", u"\uFFFDx"}),
    [](const ::testing::TestParamInfo<Utf8Case>& i) { return std::string(i.param.name); });

TEST(Utf16ToUtf8, PairsJoinAndLoneSurrogatesAreReplaced) {
    std::u16string pair = u"\U0001F600";
    EXPECT_EQ(eng::Jni::utf16ToUtf8(pair.data(), pair.size()), "\xF0\x9F\x98\x80");
    // A high half followed by an ordinary letter and a low half at the very end are both unpaired.
    // Each turns into EF BF BD, the UTF-8 form of U+FFFD, and the letters around them are kept.
    std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    EXPECT_EQ(eng::Jni::utf16ToUtf8(lone.data(), lone.size()), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

class JniInVm : public ::testing::Test {
protected:
    JNIEnv* env = nullptr;
    void SetUp() override {
        // A JNIEnv belongs to one thread, so it is fetched for the thread that runs the test.
        env = eng::Jni::getEnv();
        ASSERT_NE(env, nullptr);
    }
};

TEST_F(JniInVm, StringsRoundTripAndBadBytesNeverReachTheVm) {
    jstring s = eng::Jni::newString(env, "caf\xC3\xA9 \xF0\x9F\x98\x80");
    ASSERT_NE(s, nullptr);
    // Four letters, the space and two halves make 7 UTF-16 units.
    EXPECT_EQ(env->GetStringLength(s), 7);  // the emoji is a surrogate pair
    EXPECT_EQ(eng::Jni::toString(env, s), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    eng::Jni::deleteLocalRef(env, s);

    jstring bad = eng::Jni::newString(env, "x\xC0\xFFy");
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(eng::Jni::toString(env, bad), "x\xEF\xBF\xBD\xEF\xBF\xBDy");
    eng::Jni::deleteLocalRef(env, bad);

    // Null is mapped to empty in both directions: a null C string gives an empty Java string, and
    // a null jstring gives an empty std::string.
    jstring fromNull = eng::Jni::newString(env, static_cast<const char*>(nullptr));
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(env->GetStringLength(fromNull), 0);
    eng::Jni::deleteLocalRef(env, fromNull);
    EXPECT_EQ(eng::Jni::toString(env, nullptr), "");
}

TEST_F(JniInVm, MissingClassOrMethodIsFalseWithTheExceptionCleared) {
    eng::LogCapture::clear();
    eng::JniMethodInfo info;
    EXPECT_FALSE(eng::Jni::getStaticMethodInfo(info, "qd/utils/NoSuchClass", "m", "()V"));
    // An exception left pending would make most later JNI calls invalid, so the failed look-up has
    // to clear it.
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_FALSE(eng::Jni::getStaticMethodInfo(info, "qd/utils/QDUtils", "cpp_actionvoid", "(I)V"));
    EXPECT_FALSE(env->ExceptionCheck());
    // Here the class exists and only the signature is wrong. The class reference must not be
    // handed out, as callers do not release anything after a false result.
    EXPECT_EQ(info.classID, nullptr);
    EXPECT_TRUE(eng::LogCapture::contains("not found", "engine"));

    ASSERT_TRUE(eng::Jni::getStaticMethodInfo(info, "qd/utils/QDUtils", "cpp_actionvoid", "(ILjava/lang/String;)V"));
    EXPECT_NE(info.methodID, nullptr);
    // After a successful look-up the caller owns the local class reference and has to delete it.
    eng::Jni::deleteLocalRef(info.env, info.classID);
}

TEST_F(JniInVm, AnotherThreadIsAttachedAndDetachedOnItsOwn) {
    JNIEnv* other = nullptr;
    std::thread t([&] {
        other = eng::Jni::getEnv();
        if (other) {
            jstring s = eng::Jni::newString(other, "t");
            eng::Jni::deleteLocalRef(other, s);
        }
    });
    t.join();
    EXPECT_NE(other, nullptr);
    // The thread has ended, so the two pointers are only compared and not used.
    EXPECT_NE(other, env);
}

}  // namespace
