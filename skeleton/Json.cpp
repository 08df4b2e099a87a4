// The JSON reader: a recursive-descent parser with a nesting cap and a per-thread error text.
#include "skeleton/Json.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <new>
#include <vector>

#include "engine/base/Codec.h"
#include "engine/platform/Log.h"

namespace skel {

namespace {

// Deeper documents fail instead of exhausting the stack.
constexpr int kMaxDepth = 512;

thread_local std::string t_error;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only for the rare out-of-range case, where from_chars leaves the value unset; the "C" locale keeps
// the decimal point a dot whatever the process locale is.
double parseOutOfRange(const char* begin, const char* end) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string copy(begin, end);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

bool asciiEqualNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (y == '\0') return false;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return b[i] == '\0';
}

}  // namespace

// Nodes are carved from growing blocks: one allocation per block instead of one per node.
struct JsonArena {
    struct Block {
        Json* nodes;
        size_t capacity;
    };
    std::vector<Block> blocks;
    size_t used = 0;

    Json* make() {
        if (blocks.empty() || used == blocks.back().capacity) {
            size_t capacity = blocks.empty() ? 32 : std::min<size_t>(blocks.back().capacity * 2, 4096);
            blocks.push_back(Block{static_cast<Json*>(::operator new(sizeof(Json) * capacity)), capacity});
            used = 0;
        }
        return new (blocks.back().nodes + used++) Json();
    }

    ~JsonArena() {
        for (size_t b = 0; b < blocks.size(); ++b) {
            size_t count = b + 1 == blocks.size() ? used : blocks[b].capacity;
            for (size_t i = 0; i < count; ++i) blocks[b].nodes[i].~Json();
            ::operator delete(blocks[b].nodes);
        }
    }
};

class JsonParser {
public:
    JsonParser(const char* text, size_t length) : begin_(text), p_(text), end_(text + length) {}

    Json* run() {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        skipSpace();
        if (p_ == end_) return fail("empty document");
        auto arena = std::make_unique<JsonArena>();
        arena_ = arena.get();
        Json* root = arena_->make();
        if (!parseValue(root, 0)) return nullptr;
        skipSpace();
        // Trailing NULs are tolerated: some tools pad files with them.
        while (p_ < end_ && *p_ == '\0') ++p_;
        if (p_ != end_) return fail("unexpected text after the document");
        root->arena_ = arena.release();
        return root;
    }

    const std::string& error() const { return error_; }

private:
    std::nullptr_t fail(const char* what) {
        int line = 1, column = 1;
        for (const char* q = begin_; q < p_ && q < end_; ++q) {
            if (*q == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        error_ = std::string(what) + " at line " + std::to_string(line) + ", column " + std::to_string(column);
        return nullptr;
    }

    void skipSpace() {
        while (p_ < end_ && isSpace(*p_)) ++p_;
    }

    bool literal(const char* word, size_t n) {
        if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
            fail("invalid literal");
            return false;
        }
        p_ += n;
        return true;
    }

    bool parseValue(Json* node, int depth) {
        if (p_ == end_) {
            fail("unexpected end of text");
            return false;
        }
        switch (*p_) {
            case '{': return parseObject(node, depth + 1);
            case '[': return parseArray(node, depth + 1);
            case '"':
                node->type = Json::StringType;
                return parseString(node->valueString);
            case 't':
                node->type = Json::TrueType;
                node->valueInt = 1;
                node->valueFloat = 1;
                node->valueDouble = 1;
                return literal("true", 4);
            case 'f': node->type = Json::FalseType; return literal("false", 5);
            case 'n': node->type = Json::NullType; return literal("null", 4);
            default:
                if (*p_ == '-' || isDigit(*p_)) return parseNumber(node);
                fail("unexpected character");
                return false;
        }
    }

    bool parseNumber(Json* node) {
        const char* start = p_;
        const char* q = p_;
        if (q < end_ && *q == '-') ++q;
        if (q == end_ || !isDigit(*q)) {
            p_ = q;
            fail("bad number");
            return false;
        }
        if (*q == '0') {
            ++q;
        } else {
            while (q < end_ && isDigit(*q)) ++q;
        }
        if (q < end_ && *q == '.') {
            ++q;
            if (q == end_ || !isDigit(*q)) {
                p_ = q;
                fail("bad number");
                return false;
            }
            while (q < end_ && isDigit(*q)) ++q;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q < end_ && (*q == '+' || *q == '-')) ++q;
            if (q == end_ || !isDigit(*q)) {
                p_ = q;
                fail("bad number");
                return false;
            }
            while (q < end_ && isDigit(*q)) ++q;
        }
        double value = 0;
        auto result = std::from_chars(start, q, value);
        if (result.ec == std::errc::result_out_of_range) {
            value = parseOutOfRange(start, q);
        } else if (result.ec != std::errc() || result.ptr != q) {
            p_ = start;
            fail("bad number");
            return false;
        }
        p_ = q;
        node->type = Json::NumberType;
        node->valueDouble = value;
        if (value > FLT_MAX) {
            node->valueFloat = std::numeric_limits<float>::infinity();
        } else if (value < -FLT_MAX) {
            node->valueFloat = -std::numeric_limits<float>::infinity();
        } else {
            node->valueFloat = float(value);
        }
        if (value >= double(INT_MAX)) {
            node->valueInt = INT_MAX;
        } else if (value <= double(INT_MIN)) {
            node->valueInt = INT_MIN;
        } else {
            node->valueInt = int(value);
        }
        return true;
    }

    bool readHex4(unsigned& out) {
        if (end_ - p_ < 4) {
            p_ = end_;
            fail("truncated \\u escape");
            return false;
        }
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hexValue(p_[i]);
            if (h < 0) {
                fail("bad \\u escape");
                return false;
            }
            v = v * 16 + unsigned(h);
        }
        p_ += 4;
        out = v;
        return true;
    }

    // Raw control characters inside strings are accepted as they are: exporters are not always strict.
    bool parseString(std::string& out) {
        ++p_;  // opening quote
        const char* run = p_;
        while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
        out.assign(run, p_);
        while (p_ < end_) {
            char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c != '\\') {
                run = p_;
                while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
                out.append(run, p_);
                continue;
            }
            ++p_;
            if (p_ == end_) break;
            char e = *p_++;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp;
                    if (!readHex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // A high surrogate must be followed by an escaped low one; alone it becomes U+FFFD.
                        unsigned low = 0;
                        if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
                            const char* save = p_;
                            p_ += 2;
                            if (!readHex4(low)) return false;
                            if (low >= 0xDC00 && low <= 0xDFFF) {
                                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            } else {
                                p_ = save;
                                cp = 0xFFFD;
                            }
                        } else {
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        cp = 0xFFFD;
                    }
                    eng::appendUtf8(out, cp);
                    break;
                }
                default:
                    p_ -= 2;
                    fail("bad escape");
                    return false;
            }
        }
        fail("unterminated string");
        return false;
    }

    bool parseArray(Json* node, int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep");
            return false;
        }
        node->type = Json::ArrayType;
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        Json* tail = nullptr;
        while (true) {
            Json* item = arena_->make();
            if (tail) {
                tail->next = item;
            } else {
                node->child = item;
            }
            tail = item;
            ++node->size;
            skipSpace();
            if (!parseValue(item, depth)) return false;
            skipSpace();
            if (p_ == end_) {
                fail("unterminated array");
                return false;
            }
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            fail("expected ',' or ']'");
            return false;
        }
    }

    bool parseObject(Json* node, int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep");
            return false;
        }
        node->type = Json::ObjectType;
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        Json* tail = nullptr;
        while (true) {
            skipSpace();
            if (p_ == end_) {
                fail("unterminated object");
                return false;
            }
            if (*p_ != '"') {
                fail("expected a key");
                return false;
            }
            Json* item = arena_->make();
            if (tail) {
                tail->next = item;
            } else {
                node->child = item;
            }
            tail = item;
            ++node->size;
            if (!parseString(item->name)) return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':') {
                fail("expected ':'");
                return false;
            }
            ++p_;
            skipSpace();
            if (!parseValue(item, depth)) return false;
            skipSpace();
            if (p_ == end_) {
                fail("unterminated object");
                return false;
            }
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            fail("expected ',' or '}'");
            return false;
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    JsonArena* arena_ = nullptr;
    std::string error_;
};

Json* Json::create(const char* text, size_t length) {
    if (!text) {
        t_error = "no text";
        ENG_LOG("Json: no text");
        return nullptr;
    }
    JsonParser parser(text, length);
    Json* root = parser.run();
    if (!root) {
        t_error = parser.error();
        ENG_LOG("Json: %s", t_error.c_str());
        return nullptr;
    }
    t_error.clear();
    return root;
}

Json* Json::create(const char* text) { return create(text, text ? std::strlen(text) : 0); }

void Json::dispose(Json* root) {
    if (root) delete root->arena_;
}

const char* Json::getError() { return t_error.c_str(); }

Json* Json::getItem(const Json* object, const char* key) {
    if (!object || !key || object->type != ObjectType) return nullptr;
    for (Json* c = object->child; c; c = c->next) {
        if (asciiEqualNoCase(c->name, key)) return c;
    }
    return nullptr;
}

const char* Json::getString(const Json* object, const char* key, const char* def) {
    const Json* item = getItem(object, key);
    if (!item || item->type != StringType) return def;
    return item->valueString.c_str();
}

float Json::getFloat(const Json* object, const char* key, float def) {
    const Json* item = getItem(object, key);
    if (!item) return def;
    return item->type == NumberType || item->type == TrueType ? item->valueFloat : 0.0f;
}

int Json::getInt(const Json* object, const char* key, int def) {
    const Json* item = getItem(object, key);
    if (!item) return def;
    return item->type == NumberType || item->type == TrueType ? item->valueInt : 0;
}

}  // namespace skel
