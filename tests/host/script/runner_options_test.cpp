// The cradle program's options: every option's value, and bad ones refused with a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Runner.h"

namespace {

// Checks how host::parseRunnerArgs turns a command line into RunnerOptions, or into a false return
// with a message. The tests hand their arguments to parseArgs, which puts a program name in front,
// where argv[0] belongs, and passes on plain C string pointers. Those pointers borrow from the
// by-value args vector, so the name has to go in before they are taken: inserting it later would
// move the strings. Accepted command lines are then judged by the option fields, refused ones by
// the message.
bool parseArgs(std::vector<std::string> args, host::RunnerOptions& out, std::string& message) {
    args.insert(args.begin(), "cradle");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return host::parseRunnerArgs(int(argv.size()), argv.data(), out, message);
}

TEST(RunnerOptions, DefaultsWithoutArguments) {
    host::RunnerOptions o;
    std::string message;
    ASSERT_TRUE(parseArgs({}, o, message)) << message;
    EXPECT_EQ(o.width, 1363);
    EXPECT_EQ(o.height, 768);
    EXPECT_FALSE(o.headless);
    // A separate flag tells whether a seed was given, because 0 is itself a seed that can be asked
    // for.
    EXPECT_FALSE(o.hasSeed);
    EXPECT_EQ(o.frames, -1);
    EXPECT_TRUE(o.script.empty());
    EXPECT_TRUE(o.shots.empty());
}

TEST(RunnerOptions, EveryOptionTakesItsValue) {
    host::RunnerOptions o;
    std::string message;
    ASSERT_TRUE(parseArgs({"--assets", "/a", "--data", "/d", "--size", "2160x1080", "--headless", "--seed",
                           "42", "--script", "day.play", "--shots", "/s", "--frames", "90", "--quiet",
                           "--delay-jobs", "40", "--repeat", "20"},
                          o, message))
        << message;
    EXPECT_EQ(o.assets, "/a");
    EXPECT_EQ(o.data, "/d");
    EXPECT_EQ(o.width, 2160);
    EXPECT_EQ(o.height, 1080);
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.hasSeed);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.script, "day.play");
    EXPECT_EQ(o.shots, "/s");
    EXPECT_EQ(o.frames, 90);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.delayJobsMillis, 40);
    EXPECT_EQ(o.repeat, 20);

    // Upper-case X and the seed 0 are fine.
    ASSERT_TRUE(parseArgs({"--size", "1024X768", "--seed", "0"}, o, message)) << message;
    // The second parse goes into the same o, so these values must replace 2160, 1080 and 42 from
    // the first one.
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 768);
    EXPECT_EQ(o.seed, 0u);
}

TEST(RunnerOptions, BadArgumentsAreRefusedWithAMessage) {
    // The long numbers sit at type limits: 4294967296 is 2^32, one more than the largest seed
    // taken in the next test, and 99999999999999999999 does not fit 64 bits either, so the
    // conversion itself overflows.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--script"}, "--script needs a value"},    {{"--headless", "--size"}, "--size needs a value"},
        {{"--size", "0x768"}, "bad --size '0x768'"}, {{"--size", "1363"}, "bad --size"},
        {{"--size", "1363x768x2"}, "bad --size"},    {{"--size", "99999x10"}, "bad --size"},
        {{"--size", "-4x4"}, "bad --size"},          {{"--seed", "-1"}, "bad --seed '-1'"},
        {{"--seed", "12ab"}, "bad --seed"},          {{"--frames", ""}, "bad --frames"},
        {{"--frames", "-3"}, "bad --frames"},        {{"--scrpit", "x"}, "unknown option '--scrpit'"},
        {{"day.play"}, "unknown option 'day.play'"},
        {{"--seed", "4294967296"}, "bad --seed '4294967296'"},
        {{"--seed", "99999999999999999999"}, "bad --seed"},
        {{"--frames", "99999999999999999999"}, "bad --frames"},
        {{"--java", "stroe=YunOS"}, "unknown --java key 'stroe'; known keys: adsReallyVisible, adsVisible"},
        {{"--java", "adsize.=1"}, "unknown --java key 'adsize.'"},
        {{"--delay-jobs", "-1"}, "bad --delay-jobs '-1'"},
        {{"--delay-jobs", "60001"}, "bad --delay-jobs"},
        {{"--repeat", "0"}, "bad --repeat '0'"},
        {{"--repeat", "x"}, "bad --repeat"},
    };
    for (const Case& c : cases) {
        // Reads args[0] unconditionally, so a row needs at least one argument.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
        host::RunnerOptions o;
        std::string message;
        EXPECT_FALSE(parseArgs(c.args, o, message));
        // A substring search: a short entry such as "bad --size" leaves the quoted value
        // unchecked.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(RunnerOptions, KnownJavaKeysAndSeedLimitsAreTaken) {
    host::RunnerOptions o;
    std::string message;
    EXPECT_TRUE(parseArgs({"--java", "store=YunOS", "--java", "33=iPhone", "--java", "adsize.B={1,2}", "--java",
                           "localized.hello=Hi", "--seed", "4294967295", "--seed", "0"},
                          o, message))
        << message;
    // Repeated --java options add up, one entry for each of the four different keys.
    EXPECT_EQ(o.java.size(), 4u);
}

TEST(RunnerOptions, HelpGivesTheUsageThatNamesTheScript) {
    host::RunnerOptions o;
    std::string message;
    // Help returns false too, with the usage text as the message, so false alone does not mean a
    // bad option.
    EXPECT_FALSE(parseArgs({"--help"}, o, message));
    EXPECT_EQ(message, host::runnerUsage());
    EXPECT_NE(message.find("--script FILE"), std::string::npos);
}

}  // namespace
