// Play scripts: the line format and its parser (one command a line, errors name the line).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/events/Event.h"

namespace host {
namespace script {

// Where a touch goes: a node by name (the centre of its bounding box), design points, or window pixels.
struct Target {
    enum class Kind { NODE, POINTS, PIXELS };
    Kind kind = Kind::POINTS;
    std::string node;
    float x = 0, y = 0;
};

enum class Op { WAIT, TAP, DRAG, KEY, JAVA, SHOT, EXPECT_SCENE, EXPECT_NODE, SEED, ROUND };

struct Command {
    Op op = Op::WAIT;
    int line = 0;        // 1-based line in the source
    std::string source;  // the line as written, trimmed
    double seconds = 0;  // wait S, drag … in S
    Target from, to;     // tap: from; drag: from and to
    std::vector<Target> further;  // drag: the points after TO, in order (a rub through several points)
    eng::KeyCode key = eng::KeyCode::KEY_NONE;
    int result = 0, action = 0;  // java RESULT ACTION TEXT
    std::string text;            // java TEXT, shot NAME, expect node NAME
    int scene = 0;               // expect scene N
    bool visible = true;         // expect node NAME visible (false: hidden)
    std::string picture;         // expect node NAME picture FILE (empty: a visibility check)
    uint64_t seed = 0;           // seed N
};

// Longest single wait or drag; a longer one is almost surely a typo and would pump for hours.
constexpr double kMaxSeconds = 3600;

// Parses a whole script. Blank lines and lines starting with '#' are skipped; CRLF is accepted.
// False on the first bad line, with "line N: reason" in error (out then holds the lines before it).
bool parse(const std::string& source, std::vector<Command>& out, std::string& error);

// Reads and parses a file; error is prefixed with the path ("day.play:3: …" or "day.play: cannot read").
bool parseFile(const std::string& path, std::vector<Command>& out, std::string& error);

}  // namespace script
}  // namespace host
