// Parser of the indented source format and its range expansion.
#include "tools/assetgen/Source.h"

#include <cstdlib>

namespace assetgen {

// Turns indented source text into a tree of entries and expands numeric ranges in single words.
// parseSource goes line by line, has splitWords cut each line into words, sorts them into
// arguments and key=value options, and finds the parent through a stack of open entries. The
// lookups answer from those options; when a key is repeated, the first one wins. expandRanges
// stands apart: parseSource does not call it, so words keep their braces until a caller expands
// them.
const std::string* Entry::opt(const std::string& key) const {
    for (const auto& kv : opts)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

// The default stands in only for a missing key; "key=" is present with an empty value and gives
// "".
std::string Entry::optOr(const std::string& key, const std::string& def) const {
    const std::string* v = opt(key);
    return v ? *v : def;
}

std::string Entry::where() const { return file + ":" + std::to_string(line); }

namespace {

// Splits one line into words; quotes may start a word or follow "key=".
bool splitWords(const std::string& s, std::vector<std::string>& words, std::vector<bool>& quotedKey,
                std::string& why) {
    size_t i = 0, n = s.size();
    while (i < n) {
        while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= n) break;
        std::string w;
        bool quotedWhole = false;
        while (i < n && s[i] != ' ' && s[i] != '\t') {
            // A quote may open in mid-word, and the word goes on after it closes, so key="a b"
            // stays one word.
            if (s[i] == '"') {
                if (w.empty()) quotedWhole = true;
                ++i;
                bool closed = false;
                while (i < n) {
                    // The backslash takes the next character literally, whatever it is: \n gives
                    // the letter n, not a line break.
                    if (s[i] == '\\' && i + 1 < n) {
                        w += s[i + 1];
                        i += 2;
                    } else if (s[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        w += s[i++];
                    }
                }
                if (!closed) {
                    why = "unterminated quote";
                    return false;
                }
            } else {
                w += s[i++];
            }
        }
        words.push_back(w);
        // A word quoted from its first character is never split at '=' (a quoted argument).
        quotedKey.push_back(quotedWhole);
    }
    return true;
}

}  // namespace

// Appends to out, so after a failure the entries read before the bad line are still in it.
bool parseSource(const std::string& text, const std::string& file, std::vector<Entry>& out, std::string& err) {
    struct Open {
        int indent;
        Entry* entry;
        int childIndent;  // -1 until the first child fixes it
    };
    // Pointers stay valid: a vector only grows while everything above its owner has been popped.
    std::vector<Open> stack;
    size_t pos = 0;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        err = file + ":" + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t ind = 0;
        while (ind < line.size() && line[ind] == ' ') ++ind;
        if (ind < line.size() && line[ind] == '\t') return fail("tab in indentation");
        // Skipped before the stack is touched, so the depth of blank and comment lines does not
        // matter.
        if (ind >= line.size() || line[ind] == '#') continue;
        std::vector<std::string> words;
        std::vector<bool> quoted;
        std::string why;
        if (!splitWords(line, words, quoted, why)) return fail(why);
        Entry e;
        e.file = file;
        e.line = lineNo;
        // words[0] exists because the line has a character that is neither space nor tab at ind.
        e.kind = words[0];
        for (size_t k = 1; k < words.size(); ++k) {
            // Only the first '=' splits: a=b=c gives key a and value b=c. A word starting with '='
            // stays an argument.
            size_t eq = quoted[k] ? std::string::npos : words[k].find('=');
            if (eq != std::string::npos && eq > 0)
                e.opts.emplace_back(words[k].substr(0, eq), words[k].substr(eq + 1));
            else
                e.args.push_back(words[k]);
        }
        // Popping everything as deep or deeper leaves the parent on top. After indents 0, 2, 4, a
        // line at 2 belongs to the line at 0, while a line at 3 lands under the 2, whose children
        // sit at 4, and is refused.
        int indent = static_cast<int>(ind);
        while (!stack.empty() && stack.back().indent >= indent) stack.pop_back();
        std::vector<Entry>* into = &out;
        if (stack.empty()) {
            if (indent != 0) return fail("inconsistent indentation");
        } else {
            Open& parent = stack.back();
            if (parent.childIndent < 0) parent.childIndent = indent;
            if (parent.childIndent != indent) return fail("inconsistent indentation");
            into = &parent.entry->children;
        }
        into->push_back(std::move(e));
        stack.push_back({indent, &into->back(), -1});
    }
    return true;
}

// The first brace decides; text after its range is expanded by recursion, so the leftmost range
// changes slowest: a{1..2}b{1..2} gives a1b1 a1b2 a2b1 a2b2.
bool expandRanges(const std::string& word, std::vector<std::string>& out) {
    size_t open = word.find('{');
    if (open == std::string::npos) {
        out.push_back(word);
        return true;
    }
    size_t dots = word.find("..", open);
    size_t close = word.find('}', open);
    if (dots == std::string::npos || close == std::string::npos || dots > close) {
        // not a range: braces are kept as they are (sheet frame rectangles use them)
        out.push_back(word);
        return true;
    }
    std::string a = word.substr(open + 1, dots - open - 1);
    std::string b = word.substr(dots + 2, close - dots - 2);
    auto digits = [](const std::string& s) {
        // Nine digits at most keep the value within a 32-bit long.
        if (s.empty() || s.size() > 9) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!digits(a) || !digits(b)) return false;
    long from = std::strtol(a.c_str(), nullptr, 10), to = std::strtol(b.c_str(), nullptr, 10);
    if (to < from || to - from > 100000) return false;
    // Padding follows the lower bound alone: {08..10} gives 08 09 10, {8..10} gives 8 9 10.
    size_t width = a.size() > 1 && a[0] == '0' ? a.size() : 0;
    std::string head = word.substr(0, open), tail = word.substr(close + 1);
    for (long v = from; v <= to; ++v) {
        std::string num = std::to_string(v);
        while (num.size() < width) num = "0" + num;
        std::vector<std::string> rest;
        if (!expandRanges(tail, rest)) return false;
        for (const auto& r : rest) out.push_back(head + num + r);
    }
    return true;
}

}  // namespace assetgen
