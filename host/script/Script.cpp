// Play scripts: the line format and its parser (one command a line, errors name the line).
#include "host/script/Script.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host {
namespace script {

namespace {

// Turns the text of a play script into a list of Command values. Text flows from parseFile to
// parse, which cuts it into trimmed, numbered lines; parseLine then splits a line with tokenize
// and checks its words against the shape its first word calls for. The small number, target and
// name parsers below do the checking and write a reason when they refuse. Parsing stops at the
// first bad line: the reason travels back up while parse adds the line number and parseFile the
// path. Nothing is played here and no state is kept between calls.
struct Token {
    std::string text;
    // Parsers need this after the quotes are gone: "12,5" in quotes is a node name, bare 12,5 is a
    // point, and a quoted keyword such as "to" does not count as the keyword.
    bool quoted = false;
    size_t end = 0;  // offset just past the token in its line
};

// Newline is absent because parse has already split on it. trim and tokenize share this set, so a
// line that is not empty after trim yields at least one token.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a])) ++a;
    while (b > a && isSpace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Whitespace-separated words; "double quotes" keep spaces (no escapes inside).
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) break;
        Token t;
        // A quote opens a quoted token only at the start of a word; inside a bare word, as in
        // ab"c, it is an ordinary character.
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                error = "unterminated quote";
                return false;
            }
            t.text = line.substr(i + 1, close - i - 1);
            t.quoted = true;
            i = close + 1;
            // Without this check "a"b would silently become two words, a and b.
            if (i < line.size() && !isSpace(line[i])) {
                error = "text right after a closing quote";
                return false;
            }
        } else {
            size_t start = i;
            while (i < line.size() && !isSpace(line[i])) ++i;
            t.text = line.substr(start, i - start);
        }
        // For a quoted token this lies past the closing quote, so the java command can cut its raw
        // text from here.
        t.end = i;
        out.push_back(std::move(t));
    }
    return true;
}

bool parseDouble(const std::string& s, double& out) {
    // strtod skips leading white space by itself, so a quoted " 5" would pass without this test.
    if (s.empty() || isSpace(s[0])) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The whole word must be used up: "5s" leaves end at the s and is refused. Overflow, "inf" and
    // "nan" are refused too, and out keeps its old value on failure.
    if (!end || *end || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseInt(const std::string& s, int& out) {
    if (s.empty() || isSpace(s[0])) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // long can be wider than int, so a value may fit strtol and still be cut by the cast below;
    // the explicit limits catch that.
    if (!end || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = int(v);
    return true;
}

bool parseSeconds(const std::string& s, double& out, std::string& error) {
    // An out-of-range value has already been written to out by the time it is refused, so callers
    // must drop the result on false, as parse does with the whole command.
    if (!parseDouble(s, out) || out < 0 || out > kMaxSeconds) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", kMaxSeconds);
        error = "bad seconds '" + s + "' (a number from 0 to " + buf + ")";
        return false;
    }
    return true;
}

// Unquoted words with a comma are points ("X,Y" design points, "X,Ypx" window pixels); other words and
// anything quoted are node names.
bool parseTarget(const Token& t, Target& out, std::string& error) {
    // The comma alone decides: a bare 120 is a node name, not half a point.
    if (t.quoted || t.text.find(',') == std::string::npos) {
        if (t.text.empty()) {
            error = "empty node name";
            return false;
        }
        out.kind = Target::Kind::NODE;
        out.node = t.text;
        return true;
    }
    std::string s = t.text;
    out.kind = Target::Kind::POINTS;
    // The suffix belongs to the pair, not to one number: 120,80px gives pixels x 120, y 80, while
    // 120px,80 fails because "120px" is no number.
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "px") == 0) {
        out.kind = Target::Kind::PIXELS;
        s.resize(s.size() - 2);
    }
    size_t comma = s.find(',');
    double x = 0, y = 0;
    // Exactly one comma is allowed, so 1,2,3 is refused instead of losing a part. The limit of a
    // million either way is checked before the values are narrowed to float.
    if (s.find(',', comma + 1) != std::string::npos || !parseDouble(s.substr(0, comma), x) ||
        !parseDouble(s.substr(comma + 1), y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) {
        error = "bad point '" + t.text +
                "' (X,Y in design points or X,Ypx in window pixels; quote node names "
                "with commas)";
        return false;
    }
    out.x = float(x);
    out.y = float(y);
    return true;
}

// The name becomes a file name, so there is no slash, and no leading dot, which also rules out "."
// and "..". The length limit applies before the player adds its extension.
bool validShotName(const std::string& s) {
    if (s.empty() || s[0] == '.' || s.size() > 200) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Returns true when the count is wrong, the reverse of the parsers around it. n includes the
// command word, so "wait 2" counts as 2.
bool wrongCount(const std::vector<Token>& t, size_t n, const char* usage, std::string& error) {
    if (t.size() == n) return false;
    error = std::string("expected '") + usage + "'";
    return true;
}

bool parseLine(const std::string& line, Command& cmd, std::string& error) {
    std::vector<Token> t;
    if (!tokenize(line, t, error)) return false;
    // Safe to index: parse passes trimmed, non-empty lines, which give at least one token. The
    // reference stays valid because t is not changed after this.
    const std::string& op = t[0].text;
    if (t[0].quoted) {
        error = "a command cannot be quoted";
        return false;
    }
    if (op == "wait") {
        cmd.op = Op::WAIT;
        if (wrongCount(t, 2, "wait S", error)) return false;
        return parseSeconds(t[1].text, cmd.seconds, error);
    }
    if (op == "tap") {
        cmd.op = Op::TAP;
        if (wrongCount(t, 2, "tap NODE or tap X,Y", error)) return false;
        return parseTarget(t[1], cmd.from, error);
    }
    if (op == "drag") {
        // Keywords are recognised by position, so a node may itself be called to or in. "drag A to
        // B in 1" has 6 words, and each further point adds two, which keeps the count even with
        // "in" second from last.
        cmd.op = Op::DRAG;
        // drag FROM to TO [to NEXT ...] in S
        bool shaped = t.size() >= 6 && t.size() % 2 == 0 && !t[t.size() - 2].quoted && t[t.size() - 2].text == "in";
        for (size_t i = 2; shaped && i + 2 < t.size(); i += 2) shaped = !t[i].quoted && t[i].text == "to";
        if (!shaped) {
            error = "expected 'drag FROM to TO in S'";
            return false;
        }
        if (!parseTarget(t[1], cmd.from, error) || !parseTarget(t[3], cmd.to, error)) return false;
        // In "drag A to B to C in 2" there are 8 words: index 5 is C and is taken, then index 7,
        // the seconds, ends the loop. With 6 words the loop does not run.
        for (size_t i = 5; i + 2 < t.size(); i += 2) {
            cmd.further.emplace_back();
            if (!parseTarget(t[i], cmd.further.back(), error)) return false;
        }
        return parseSeconds(t.back().text, cmd.seconds, error);
    }
    if (op == "key") {
        cmd.op = Op::KEY;
        if (wrongCount(t, 2, "key back|menu", error)) return false;
        if (t[1].text == "back") {
            cmd.key = eng::KeyCode::KEY_BACK;
        } else if (t[1].text == "menu") {
            cmd.key = eng::KeyCode::KEY_MENU;
        } else {
            error = "unknown key '" + t[1].text + "' (back or menu)";
            return false;
        }
        return true;
    }
    if (op == "java") {
        cmd.op = Op::JAVA;
        // TEXT may be missing, in which case it becomes an empty string. It still goes through
        // tokenize, so a word in it that opens a quote must close it.
        if (t.size() < 3) {
            error = "expected 'java RESULT ACTION TEXT'";
            return false;
        }
        if (!parseInt(t[1].text, cmd.result) || !parseInt(t[2].text, cmd.action)) {
            error = "RESULT and ACTION must be whole numbers";
            return false;
        }
        // TEXT is the rest of the line as written; quotes around all of it keep outer spaces.
        std::string rest = trim(line.substr(t[2].end));
        // Quotes are dropped only when one quoted token is the whole text: java 1 2 " hi " keeps
        // both spaces, while java 1 2 "a" b keeps its quote marks.
        if (t.size() == 4 && t[3].quoted) rest = t[3].text;
        cmd.text = rest;
        return true;
    }
    if (op == "shot") {
        cmd.op = Op::SHOT;
        if (wrongCount(t, 2, "shot NAME", error)) return false;
        if (!validShotName(t[1].text)) {
            error = "bad shot name '" + t[1].text + "' (letters, digits, '_', '-', '.'; no folders)";
            return false;
        }
        cmd.text = t[1].text;
        return true;
    }
    if (op == "expect") {
        if (t.size() >= 2 && t[1].text == "scene" && !t[1].quoted) {
            cmd.op = Op::EXPECT_SCENE;
            if (wrongCount(t, 3, "expect scene N", error)) return false;
            if (!parseInt(t[2].text, cmd.scene) || cmd.scene < 0) {
                error = "bad scene number '" + t[2].text + "'";
                return false;
            }
            return true;
        }
        if (t.size() >= 2 && t[1].text == "node" && !t[1].quoted) {
            cmd.op = Op::EXPECT_NODE;
            if (t.size() == 5 && t[3].text == "picture" && !t[3].quoted) {
                // An empty picture name must be refused because an empty picture field marks the
                // command as a visibility check.
                if (t[2].text.empty() || t[4].text.empty()) {
                    error = t[2].text.empty() ? "empty node name" : "empty picture name";
                    return false;
                }
                cmd.text = t[2].text;
                cmd.picture = t[4].text;
                return true;
            }
            if (wrongCount(t, 4, "expect node NAME visible|hidden", error)) return false;
            if (t[2].text.empty()) {
                error = "empty node name";
                return false;
            }
            cmd.text = t[2].text;
            if (t[3].text == "visible") {
                cmd.visible = true;
            } else if (t[3].text == "hidden") {
                cmd.visible = false;
            } else {
                error = "expected 'visible' or 'hidden', not '" + t[3].text + "'";
                return false;
            }
            return true;
        }
        error = "expected 'expect scene N' or 'expect node NAME visible|hidden'";
        return false;
    }
    if (op == "seed") {
        cmd.op = Op::SEED;
        if (wrongCount(t, 2, "seed N", error)) return false;
        // The runner's --seed range: srand48 keeps 32 bits, a larger seed would alias a smaller one.
        errno = 0;
        char* end = nullptr;
        const std::string& s = t[1].text;
        // strtoull would take "-1" and wrap it to a huge value, and would skip leading spaces, so
        // the first character must be a digit. Otherwise end stays null and the test below refuses
        // the word.
        unsigned long long v = s.empty() || s[0] < '0' || s[0] > '9' ? 0 : std::strtoull(s.c_str(), &end, 10);
        if (!end || *end || errno == ERANGE || v > 4294967295ULL) {
            error = "bad seed '" + s + "' (0 to 4294967295)";
            return false;
        }
        cmd.seed = uint64_t(v);
        return true;
    }
    if (op == "round") {
        cmd.op = Op::ROUND;
        return !wrongCount(t, 1, "round", error);
    }
    error = "unknown command '" + op + "' (wait, tap, drag, key, java, shot, expect, seed, round)";
    return false;
}

}  // namespace

bool parse(const std::string& source, std::vector<Command>& out, std::string& error) {
    out.clear();
    error.clear();
    size_t pos = 0;
    int lineNo = 0;
    // The <= lets an empty source or the empty piece after a final newline pass once as a blank
    // line. A last line without a newline ends the loop because pos then becomes size + 1.
    while (pos <= source.size()) {
        size_t nl = source.find('\n', pos);
        if (nl == std::string::npos) nl = source.size();
        std::string line = trim(source.substr(pos, nl - pos));
        ++lineNo;
        pos = nl + 1;
        // The test follows the trim, so indented comments are skipped as well. A # later in a line
        // is no comment: its words count as arguments.
        if (line.empty() || line[0] == '#') continue;
        // The number parsers work on C strings and would stop at a NUL, so "5", NUL, "junk" would
        // read as 5.
        if (line.find('\0') != std::string::npos) {
            error = "line " + std::to_string(lineNo) + ": a NUL byte";
            return false;
        }
        Command cmd;
        cmd.line = lineNo;
        cmd.source = line;
        std::string why;
        if (!parseLine(line, cmd, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
        out.push_back(std::move(cmd));
    }
    return true;
}

bool parseFile(const std::string& path, std::vector<Command>& out, std::string& error) {
    out.clear();
    struct stat st;
    // A failing stat is not reported here; the open below then fails with "cannot read".
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder opens as a stream on Linux and reads as nothing: an empty script that "passes".
        error = path + ": is a folder, not a script";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        error = path + ": cannot read";
        return false;
    }
    if (!parse(ss.str(), out, error)) {
        // "line N: why" becomes "path:N: why", the usual compiler shape.
        if (error.compare(0, 5, "line ") == 0)
            error = path + ":" + error.substr(5);
        else
            error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace script
}  // namespace host
