// The text source format of the asset pack: indented lines of "kind args key=value ...".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

// One line of a source with the more-indented lines below it as children.
struct Entry {
    std::string kind;                                        // first word
    std::vector<std::string> args;                           // words without '='
    std::vector<std::pair<std::string, std::string>> opts;  // key=value words, in order
    std::vector<Entry> children;
    std::string file;
    int line = 0;

    // The value of key, or null when absent.
    const std::string* opt(const std::string& key) const;
    std::string optOr(const std::string& key, const std::string& def) const;
    bool has(const std::string& key) const { return opt(key) != nullptr; }
    std::string where() const;  // "file:line"
};

// Parses a whole source. Words are split at spaces; "..." quotes a word (\" and \\ escapes) and a
// value (key="a b"); a line whose first character after indentation is '#' is a comment.
// Indentation must be spaces; a child is indented deeper than its parent, siblings alike.
// On failure returns false with err = "file:line: reason".
bool parseSource(const std::string& text, const std::string& file, std::vector<Entry>& out, std::string& err);

// Expands numeric ranges "{a..b}" (keeping a's zero padding) into every name, in order;
// "x{1..3}" gives x1 x2 x3. Without a range the word comes back alone. False on a bad range.
bool expandRanges(const std::string& word, std::vector<std::string>& out);

}  // namespace assetgen
