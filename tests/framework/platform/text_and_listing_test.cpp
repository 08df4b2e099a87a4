// QDUtils: replaceAll repeats until no occurrence is left; private-storage folders are never asked of Java.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/platform/QDUtils.h"
#include "tests/framework/platform/QDTestSupport.h"

using qdtest::QDUtilsTest;

namespace {

struct ReplaceAllCase {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
};

TEST(QDUtilsReplaceAll, RepeatsUntilNoOccurrenceIsLeft) {
    const ReplaceAllCase cases[] = {
        // A replacement that joins with its neighbours forms a new occurrence, which goes too.
        {"a///b", "//", "/", "a/b"},
        {"game//ui////menu.png", "//", "/", "game/ui/menu.png"},
        {"aaa", "aa", "a", "a"},
        {"xabcbc", "abc", "a", "xa"},
        // Plain cases keep working.
        {"a-b-c", "-", "", "abc"},
        {"nothing", "x", "y", "nothing"},
        {"", "a", "b", ""},
        // A replacement holding the pattern still ends: each original occurrence replaced once.
        {"aa", "a", "aa", "aaaa"},
    };
    for (const ReplaceAllCase& c : cases) {
        EXPECT_EQ(QDUtils::replaceAll(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
        std::string inPlace = c.text;
        QDUtils::replaceAll(inPlace, c.from, c.to);
        EXPECT_EQ(inPlace, c.expected) << c.text << " " << c.from;
    }
}

TEST_F(QDUtilsTest, FolderUnderTheDevicesPrivateStorageIsReadHereNotAskedOfJava) {
    cradle::jvm::setSetting("28", "a.png|");
    std::vector<std::string> out = {"kept"};
    // Not readable on this machine: the listing ends without asking the Java side.
    QDUtils::getFolderFiles("/data/data/no.such.app/files/shots", out, ".png", 1);
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
    EXPECT_TRUE(requests().empty());
}

}  // namespace
