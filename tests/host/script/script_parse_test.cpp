// The play-script parser: every command form, and bad lines refused with their line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/script/Script.h"
#include "tests/support/base/TempDir.h"

using namespace host::script;

namespace {

// Runs the script parser over single commands, over whole sources and over files in a temporary
// directory. A row of kGood pairs a line with the expected Op and a check of the Command fields
// which that form fills in; a row of kBad pairs a line with a fragment of the error. The tests
// after the tables cover line counting, odd bytes and the way parseFile puts the path in front of
// an error. Line numbers start at 1 and count comments and blank lines as well.
struct GoodCase {
    const char* line;
    Op op;
    // Checked against the parsed command.
    void (*check)(const Command&);
};

// For rows where only the Op matters. GoodLines calls check without testing it for null, so a row
// cannot leave it out.
void noCheck(const Command&) {}

// The lambdas capture nothing, which lets them convert to the plain function pointer in GoodCase.
// Their failures show up under the trace of the row's line.
const GoodCase kGood[] = {
    {"wait 1.5", Op::WAIT, [](const Command& c) { EXPECT_DOUBLE_EQ(c.seconds, 1.5); }},
    {"wait 0", Op::WAIT, [](const Command& c) { EXPECT_EQ(c.seconds, 0); }},
    {"  wait\t2  ", Op::WAIT, [](const Command& c) { EXPECT_EQ(c.seconds, 2); }},
    {"tap ok_button", Op::TAP,
     [](const Command& c) {
         EXPECT_EQ(c.from.kind, Target::Kind::NODE);
         EXPECT_EQ(c.from.node, "ok_button");
     }},
    {"tap \"big, red button\"", Op::TAP,
     [](const Command& c) {
         EXPECT_EQ(c.from.kind, Target::Kind::NODE);
         // The quotes keep the comma and the spaces in the name; without quotes a comma makes the
         // word a point, as in the next row.
         EXPECT_EQ(c.from.node, "big, red button");
     }},
    {"tap 100,-20.5", Op::TAP,
     [](const Command& c) {
         EXPECT_EQ(c.from.kind, Target::Kind::POINTS);
         EXPECT_FLOAT_EQ(c.from.x, 100);
         EXPECT_FLOAT_EQ(c.from.y, -20.5f);
     }},
    {"tap 640,360px", Op::TAP,
     [](const Command& c) {
         // The px suffix alone separates window pixels from points; the numbers are read the same
         // way.
         EXPECT_EQ(c.from.kind, Target::Kind::PIXELS);
         EXPECT_FLOAT_EQ(c.from.x, 640);
         EXPECT_FLOAT_EQ(c.from.y, 360);
     }},
    {"drag sponge to 10,20 in 0.5", Op::DRAG,
     [](const Command& c) {
         EXPECT_EQ(c.from.kind, Target::Kind::NODE);
         EXPECT_EQ(c.from.node, "sponge");
         EXPECT_EQ(c.to.kind, Target::Kind::POINTS);
         EXPECT_FLOAT_EQ(c.to.y, 20);
         EXPECT_DOUBLE_EQ(c.seconds, 0.5);
     }},
    // A rub: through further points.
    {"drag soap to 10,20 to 30,40 to tub in 2", Op::DRAG,
     [](const Command& c) {
         EXPECT_EQ(c.from.node, "soap");
         // The first target after FROM lands in to and later ones in further, in order: 10,20 is
         // to, 30,40 is further[0] and tub is further[1].
         EXPECT_FLOAT_EQ(c.to.x, 10);
         // Guards the indexing below. It returns from this lambda only, so the loop in GoodLines
         // still goes on to the next row.
         ASSERT_EQ(c.further.size(), 2u);
         EXPECT_FLOAT_EQ(c.further[0].y, 40);
         EXPECT_EQ(c.further[1].node, "tub");
         EXPECT_DOUBLE_EQ(c.seconds, 2);
     }},
    // A node may be called "to" when quoted.
    {"drag \"to\" to \"in\" in 1", Op::DRAG,
     [](const Command& c) {
         EXPECT_EQ(c.from.node, "to");
         EXPECT_EQ(c.to.node, "in");
     }},
    {"key back", Op::KEY, [](const Command& c) { EXPECT_EQ(c.key, eng::KeyCode::KEY_BACK); }},
    {"key menu", Op::KEY, [](const Command& c) { EXPECT_EQ(c.key, eng::KeyCode::KEY_MENU); }},
    {"java 1 -3 the ad  was # closed", Op::JAVA,
     [](const Command& c) {
         EXPECT_EQ(c.result, 1);
         EXPECT_EQ(c.action, -3);
         // The text is the rest of the line as written: the double space stays and the # does not
         // start a comment. Quotes, as two rows further on, keep padding at the ends and are
         // themselves removed.
         EXPECT_EQ(c.text, "the ad  was # closed");
     }},
    {"java 0 2", Op::JAVA, [](const Command& c) { EXPECT_EQ(c.text, ""); }},
    {"java 0 2 \"  padded  \"", Op::JAVA, [](const Command& c) { EXPECT_EQ(c.text, "  padded  "); }},
    {"shot title-01.v2", Op::SHOT, [](const Command& c) { EXPECT_EQ(c.text, "title-01.v2"); }},
    {"expect scene 7", Op::EXPECT_SCENE, [](const Command& c) { EXPECT_EQ(c.scene, 7); }},
    {"expect node bath visible", Op::EXPECT_NODE,
     [](const Command& c) {
         // The expect forms put the node's name in text, not in from.node as tap and drag do.
         EXPECT_EQ(c.text, "bath");
         EXPECT_TRUE(c.visible);
     }},
    {"expect node \"tool bar\" hidden", Op::EXPECT_NODE,
     [](const Command& c) {
         EXPECT_EQ(c.text, "tool bar");
         EXPECT_FALSE(c.visible);
     }},
    {"expect node 1,2 visible", Op::EXPECT_NODE, noCheck},
    {"expect node carbody picture game/p003_prepare/car/pram01.png", Op::EXPECT_NODE,
     [](const Command& c) {
         EXPECT_EQ(c.text, "carbody");
         // A picture check is told from a visibility check by this field, which stays empty for
         // the visible form.
         EXPECT_EQ(c.picture, "game/p003_prepare/car/pram01.png");
     }},
    {"expect node bath visible", Op::EXPECT_NODE, [](const Command& c) { EXPECT_EQ(c.picture, ""); }},
    {"seed 42", Op::SEED, [](const Command& c) { EXPECT_EQ(c.seed, 42u); }},
    {"seed 4294967295", Op::SEED, [](const Command& c) { EXPECT_EQ(c.seed, 4294967295u); }},
    {"round", Op::ROUND, noCheck},
};

TEST(ScriptParse, GoodLines) {
    for (const GoodCase& g : kGood) {
        SCOPED_TRACE(g.line);
        std::vector<Command> out;
        std::string error;
        ASSERT_TRUE(parse(g.line, out, error)) << error;
        // Stops before out[0] is read from an empty vector. Being an ASSERT in the test body, it
        // also ends the remaining rows.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].op, g.op);
        EXPECT_EQ(out[0].line, 1);
        g.check(out[0]);
    }
}

struct BadCase {
    const char* line;
    const char* reason;  // a fragment of the error
};

// Several rows sit on an edge: 1e400 is too large for a double, nan is a number only in form, and
// 4294967296 is one past the largest 32-bit seed. WAIT shows that commands are case-sensitive.
// With no file name after it, picture is taken for the visibility word, hence the message about
// 'visible' or 'hidden'.
const BadCase kBad[] = {
    {"jump 3", "unknown command 'jump'"},
    {"WAIT 1", "unknown command"},
    {"\"wait\" 1", "cannot be quoted"},
    {"wait", "expected 'wait S'"},
    {"wait 1 2", "expected 'wait S'"},
    {"wait -1", "bad seconds"},
    {"wait soon", "bad seconds"},
    {"wait 1e400", "bad seconds"},
    {"wait nan", "bad seconds"},
    {"wait 3601", "bad seconds"},
    {"tap", "expected 'tap"},
    {"tap 1,2,3", "bad point"},
    {"tap 1,", "bad point"},
    {"tap ,5", "bad point"},
    {"tap 1,xpx", "bad point"},
    {"tap 1e9,1", "bad point"},
    {"tap \"\"", "empty node name"},
    {"tap \"open", "unterminated quote"},
    {"tap \"a\"b", "closing quote"},
    {"drag a b in 1", "expected 'drag FROM to TO in S'"},
    {"drag a to b", "expected 'drag FROM to TO in S'"},
    {"drag a to b for 1", "expected 'drag FROM to TO in S'"},
    {"drag a to b to in 1", "expected 'drag FROM to TO in S'"},
    {"drag a to b to c by 1", "expected 'drag FROM to TO in S'"},
    {"drag a to b to 1,2,3 in 1", "bad point"},
    {"drag a to b in -2", "bad seconds"},
    {"drag 1,2,3 to b in 1", "bad point"},
    {"key home", "unknown key 'home'"},
    {"key", "expected 'key back|menu'"},
    {"java 1", "expected 'java RESULT ACTION TEXT'"},
    {"java one 2 x", "whole numbers"},
    {"java 1 99999999999 x", "whole numbers"},
    {"shot", "expected 'shot NAME'"},
    {"shot ../up", "bad shot name"},
    {"shot a/b", "bad shot name"},
    {"shot .hidden", "bad shot name"},
    {"shot \"with space\"", "bad shot name"},
    {"expect", "expected 'expect scene N'"},
    {"expect scene", "expected 'expect scene N'"},
    {"expect scene -1", "bad scene number"},
    {"expect scene 2.5", "bad scene number"},
    {"expect node bath", "expected 'expect node NAME visible|hidden'"},
    {"expect node bath shown", "expected 'visible' or 'hidden'"},
    {"expect node \"\" visible", "empty node name"},
    {"expect node \"\" picture a.png", "empty node name"},
    {"expect node bath picture \"\"", "empty picture name"},
    {"expect node bath picture", "expected 'visible' or 'hidden'"},
    {"expect node bath picture a.png b.png", "expected 'expect node NAME visible|hidden'"},
    {"expect title 3", "expected 'expect scene N'"},
    {"seed", "expected 'seed N'"},
    {"seed 1 2", "expected 'seed N'"},
    {"seed -1", "bad seed"},
    {"seed +1", "bad seed"},
    {"seed 1.5", "bad seed"},
    {"seed 4294967296", "bad seed"},
    {"seed 99999999999999999999999", "bad seed"},
    {"seed soon", "bad seed"},
    {"round 2", "expected 'round'"},
};

TEST(ScriptParse, BadLinesNameTheLineAndTheReason) {
    for (const BadCase& b : kBad) {
        SCOPED_TRACE(b.line);
        std::vector<Command> out;
        std::string error;
        // Behind a comment and a good line, so the number must count both.
        std::string source = std::string("# first\nwait 1\n") + b.line + "\nwait 2\n";
        EXPECT_FALSE(parse(source, out, error));
        // A prefix test: rfind with position 0 can only match at the very start, so the error must
        // begin with this text.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    }
}

TEST(ScriptParse, CommentsBlankLinesAndCrlfKeepLineNumbers) {
    std::vector<Command> out;
    std::string error;
    // Traced by line: 1 is a comment, 2 is blank, 3 is the wait, 4 is an indented comment, 5 is
    // the key and 6 is the tap, which has no line end after it.
    ASSERT_TRUE(parse("# intro\r\n\r\n   \twait 1\r\n  # indented comment\r\nkey back\r\ntap a", out, error))
        << error;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].line, 3);
    // The kept source is trimmed: neither the leading blanks and tab nor the carriage return is
    // left.
    EXPECT_EQ(out[0].source, "wait 1");
    EXPECT_EQ(out[1].line, 5);
    EXPECT_EQ(out[1].source, "key back");
    EXPECT_EQ(out[2].line, 6);
    EXPECT_EQ(out[2].from.node, "a");

    // An empty source is a valid script. out still holds the three commands from above, so parse
    // has to clear it.
    EXPECT_TRUE(parse("", out, error));
    EXPECT_TRUE(out.empty());
}

TEST(ScriptParse, HostileBytesAreRefusedWithoutACrash) {
    // The first string needs its length, 15, because the constructor from a plain literal would
    // stop at the NUL byte. The others are long runs of quotes and commas, bytes that are not
    // valid UTF-8, and a mark in front of a good command.
    const std::string inputs[] = {
        std::string("wait 1\nwa\0it 2\n", 15),
        std::string("tap \"\xff\xfe\"\n"),
        std::string(100000, '"'),
        std::string("drag ") + std::string(5000, ',') + " to a in 1",
        std::string("\xef\xbb\xbfwait 1"),  // a byte-order mark is not a command
    };
    for (const std::string& in : inputs) {
        std::vector<Command> out;
        std::string error;
        bool ok = parse(in, out, error);
        // Either outcome is accepted here; what counts is that a refusal names a line. The two
        // inputs with a fixed outcome are checked again below.
        if (!ok) {
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
    std::vector<Command> out;
    std::string error;
    EXPECT_FALSE(parse(std::string("wait 1\nwa\0it 2\n", 15), out, error));
    EXPECT_NE(error.find("line 2: a NUL byte"), std::string::npos) << error;
    EXPECT_FALSE(parse("\xef\xbb\xbfwait 1", out, error));
}

TEST(ScriptParse, FileErrorsCarryThePath) {
    testsupport::TempDir dir;
    std::vector<Command> out;
    std::string error;

    EXPECT_FALSE(parseFile(dir.file("missing.play"), out, error));
    // A file that cannot be read has no line to name, so only the path stands in front of the
    // reason.
    EXPECT_EQ(error, dir.file("missing.play") + ": cannot read");

    ASSERT_TRUE(dir.write("bad.play", "wait 1\n\nkey home\n"));
    EXPECT_FALSE(parseFile(dir.file("bad.play"), out, error));
    EXPECT_EQ(error, dir.file("bad.play") + ":3: unknown key 'home' (back or menu)");

    ASSERT_TRUE(dir.write("good.play", "wait 1\nshot a\n"));
    // The same out and error are used again after two failures, so the count of 2 also shows that
    // nothing was left over.
    EXPECT_TRUE(parseFile(dir.file("good.play"), out, error)) << error;
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
