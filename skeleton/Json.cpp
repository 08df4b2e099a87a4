// The JSON reader: a recursive-descent parser with a nesting cap and a per-thread error text.
//
// A document is a chain of blocks small enough for the allocator to reuse (no fresh mapping per parse);
// nodes are carved from the bottom of a block and texts from its top. The items of an array or object are
// stored side by side (in place while they are scalars, else through a stack), so an object with many keys
// carries a hash index just after its last item. Every name is stored once per document (names repeat in
// every node of a layout and every key of a skeleton) behind a small header holding its length and a
// case-folded hash: a small object is scanned comparing lengths first, a large one probed by hash.
#include "skeleton/Json.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <type_traits>

#include "engine/base/Codec.h"
#include "engine/base/Numbers.h"
#include "engine/platform/Log.h"

namespace skel {

namespace {

// Deeper documents fail instead of exhausting the stack.
constexpr int kMaxDepth = 512;
// Blocks stay well below the allocator's mmap threshold, so freed ones are reused by the next document.
constexpr size_t kBlockSize = 64 * 1024 - 64;
// Objects with this many items or more get a hash index; smaller ones are scanned.
constexpr int kIndexMin = 12;

thread_local std::string t_error;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return unsigned(c - '0') < 10; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Equal under ASCII case folding; both have n bytes.
bool equalNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i] && lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The first k (1..8) bytes at s as a little-endian word, zero above. Bytes up to readable may be loaded
// whole and masked, which spares a byte loop.
inline uint64_t loadPartial(const char* s, size_t k, const char* readable) {
    uint64_t w = 0;
    if (readable - s >= 8) {
        std::memcpy(&w, s, 8);
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        w = __builtin_bswap64(w);
#endif
        if (k < 8) w &= ~uint64_t(0) >> (64 - 8 * k);
    } else {
        // Assembled in a register: a small memcpy into w would stall the load that follows.
        for (size_t i = 0; i < k; ++i) w |= uint64_t(uint8_t(s[i])) << (8 * i);
    }
    return w;
}

// Hash of a name with ASCII letters folded (setting bit 5 folds 'A'..'Z' onto 'a'..'z'; other bytes may
// collide, which the comparison after a hash match sorts out).
inline uint32_t foldHash(const char* s, size_t n, const char* readable) {
    constexpr uint64_t kFold = 0x2020202020202020ull, kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = n * kMul;
    while (n > 8) {
        h = (h ^ (loadPartial(s, 8, readable) | kFold)) * kMul;
        h ^= h >> 32;
        s += 8;
        n -= 8;
    }
    if (n) h = (h ^ (loadPartial(s, n, readable) | kFold)) * kMul;
    h ^= h >> 29;
    h *= kMul;
    return uint32_t(h >> 32);
}

// Stored just before the characters of every name.
struct NameHeader {
    uint32_t length;
    uint32_t hash;
};

NameHeader headerOf(const char* name) {
    NameHeader h;
    std::memcpy(&h, name - sizeof h, sizeof h);
    return h;
}

struct StaticName {
    NameHeader header;
    char text[8];
};
// The root's name is a distinct "" so that dispose can tell a root from the nodes inside a document.
// foldHash of "" is 0.
const StaticName kEmptyName = {{0, 0}, ""};
const StaticName kRootName = {{0, 0}, ""};

// Index slots hold item number + 1 (0 is free); capacity is the power of two at least twice the items.
size_t indexCapacity(size_t items) {
    size_t c = 16;
    while (c < items * 2) c *= 2;
    return c;
}
size_t indexBytes(size_t items) {
    size_t slot = items < 0xFF ? 1 : items < 0xFFFF ? 2 : 4;
    return (indexCapacity(items) * slot + 7) & ~size_t(7);
}

template <typename Slot>
const Json* indexFind(const Json* items, size_t count, const Slot* slots, uint32_t hash, const char* key,
                      size_t length) {
    size_t mask = indexCapacity(count) - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot s = slots[i];
        if (!s) return nullptr;
        const Json* item = items + (s - 1);
        NameHeader h = headerOf(item->name);
        if (h.hash == hash && h.length == length && equalNoCase(item->name, key, length)) return item;
    }
}

// Only the first of items with equal names (ignoring case) enters the index, so a lookup finds the first.
template <typename Slot>
void indexBuild(const Json* items, size_t count, Slot* slots) {
    size_t capacity = indexCapacity(count), mask = capacity - 1;
    std::memset(slots, 0, capacity * sizeof(Slot));
    for (size_t n = 0; n < count; ++n) {
        NameHeader h = headerOf(items[n].name);
        size_t i = h.hash & mask;
        bool duplicate = false;
        for (; slots[i]; i = (i + 1) & mask) {
            const Json* other = items + (slots[i] - 1);
            NameHeader o = headerOf(other->name);
            if (o.hash == h.hash && o.length == h.length &&
                equalNoCase(other->name, items[n].name, h.length)) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate) slots[i] = Slot(n + 1);
    }
}

// Powers of ten exact in a double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Only for the rare out-of-range case, where from_chars leaves the value unset; the "C" locale keeps
// the decimal point a dot whatever the process locale is.
double parseOutOfRange(const char* begin, const char* end) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string copy(begin, end);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

}  // namespace

Json::Json() : name(kEmptyName.text) {}

static_assert(std::is_trivially_destructible<Json>::value, "documents are freed block by block");
static_assert(std::is_trivially_copyable<Json>::value, "items are moved from the stack with memcpy");
static_assert(sizeof(void*) != 8 || sizeof(Json) == 24, "a node is three words");

// The blocks of one document; it lives at the start of its first block.
struct JsonDocument {
    struct Block {
        Block* next;
    };
    Json root;  // first, so the document is found from its root
    Block* blocks = nullptr;

    static void freeBlocks(Block* b) {
        while (b) {
            Block* next = b->next;
            std::free(b);
            b = next;
        }
    }
};

class JsonParser {
public:
    JsonParser(const char* text, size_t length) : begin_(text), p_(text), end_(text + length) {}

    ~JsonParser() {
        JsonDocument::freeBlocks(blocks_);
        std::free(stack_);
        std::free(names_);
    }

    Json* run() {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        skipSpace();
        if (p_ == end_) return fail("empty document");
        char* place = takeNodes(sizeof(JsonDocument), 0);
        if (!place) return fail("out of memory");
        auto* doc = new (place) JsonDocument;
        if (push() == SIZE_MAX) return fail("out of memory");
        if (!parseValue(0, 0)) return nullptr;
        skipSpace();
        // Trailing NULs are tolerated: some tools pad files with them.
        while (p_ < end_ && *p_ == '\0') ++p_;
        if (p_ != end_) return fail("unexpected text after the document");
        doc->root = stack_[0];
        doc->root.name = kRootName.text;
        doc->blocks = blocks_;
        blocks_ = nullptr;
        return &doc->root;
    }

    const std::string& error() const { return error_; }

private:
    std::nullptr_t fail(const char* what) {
        if (!error_.empty()) return nullptr;
        int line = 1, column = 1;
        for (const char* q = begin_; q < p_ && q < end_; ++q) {
            if (*q == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        error_ =
            std::string(what) + " at line " + std::to_string(line) + ", column " + std::to_string(column);
        return nullptr;
    }

    // --- memory ---

    // A fresh block would take a page fault per page as the parse fills it; one call maps its pages at once.
    static void prefault(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
        const uintptr_t page = 4096;
        uintptr_t lo = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
        uintptr_t hi = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
        if (hi <= lo) return;
        // Only where the last page is not mapped yet (a block reused from the allocator is); errors are
        // ignored.
        unsigned char resident = 0;
        if (mincore(reinterpret_cast<void*>(hi - page), page, &resident) == 0 && (resident & 1)) return;
        madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
        (void)block;
        (void)bytes;
#endif
    }

    char* newBlock(size_t bytes) {
        auto* b = static_cast<JsonDocument::Block*>(std::malloc(sizeof(JsonDocument::Block) + bytes));
        if (!b) return nullptr;
        b->next = blocks_;
        blocks_ = b;
        prefault(b, sizeof(JsonDocument::Block) + bytes);
        return reinterpret_cast<char*>(b + 1);
    }

    // Starts a new current block. The first is sized from the text (a document takes about 2 to 3 times
    // its text), so a small document neither holds nor maps a large block.
    bool nextBlock() {
        size_t size = kBlockSize;
        if (!blocks_) size = std::min(kBlockSize, std::max<size_t>(4096 - 64, size_t(end_ - begin_) * 4));
        char* b = newBlock(size);
        if (!b) return false;
        low_ = b;
        high_ = b + size;
        return true;
    }

    // bytes for nodes (8-aligned) and extra bytes after them from the bottom of the current block.
    char* takeNodes(size_t bytes, size_t extra) {
        size_t need = bytes + extra;
        if (size_t(high_ - low_) < need) {
            if (need > kBlockSize / 4) return newBlock(need);  // a large item list gets a block of its own
            if (!nextBlock() || size_t(high_ - low_) < need) return nullptr;
        }
        char* out = low_;
        low_ += need;
        return out;
    }

    // Text bytes from the top of the current block, aligned to a.
    char* takeChars(size_t bytes, size_t a = 1) {
        uintptr_t top = (reinterpret_cast<uintptr_t>(high_) - bytes) & ~uintptr_t(a - 1);
        if (!high_ || bytes > size_t(high_ - low_) || top < reinterpret_cast<uintptr_t>(low_)) {
            if (bytes > kBlockSize / 4) return newBlock(bytes);
            if (!nextBlock()) return nullptr;
            top = (reinterpret_cast<uintptr_t>(high_) - bytes) & ~uintptr_t(a - 1);
            if (top < reinterpret_cast<uintptr_t>(low_)) return nullptr;
        }
        high_ = reinterpret_cast<char*>(top);
        return high_;
    }

    // A fresh node on top of the stack; SIZE_MAX when out of memory.
    size_t push() {
        if (top_ == stackCapacity_) {
            size_t capacity = stackCapacity_ ? stackCapacity_ * 2 : 32;
            void* grown = std::realloc(static_cast<void*>(stack_), capacity * sizeof(Json));
            if (!grown) return SIZE_MAX;
            stack_ = static_cast<Json*>(grown);
            stackCapacity_ = capacity;
        }
        std::memcpy(static_cast<void*>(stack_ + top_), &blank_, sizeof(Json));
        return top_++;
    }

    // The items of one array or object while it is read: in place at the bottom of the current block while
    // they are scalars that follow each other there (no copy), else on the stack.
    struct List {
        size_t base;           // stack position of the first item, once stacked
        Json* direct = nullptr;
        size_t count = 0;      // items in place
        bool stacked = false;
    };

    // The next item in place, or null when it cannot follow the previous one (the block is full or a text
    // took a new block).
    Json* nextDirect(List& list) {
        char* want = list.count ? reinterpret_cast<char*>(list.direct + list.count) : low_;
        if (low_ != want || size_t(high_ - low_) < sizeof(Json)) return nullptr;
        auto* node = reinterpret_cast<Json*>(low_);
        low_ += sizeof(Json);
        std::memcpy(static_cast<void*>(node), &blank_, sizeof(Json));
        if (!list.count) list.direct = node;
        ++list.count;
        return node;
    }

    // Moves the items in place onto the stack, giving their space back when nothing was taken after them.
    bool toStack(List& list) {
        list.stacked = true;
        for (size_t i = 0; i < list.count; ++i) {
            size_t slot = push();
            if (slot == SIZE_MAX) return false;
            stack_[slot] = list.direct[i];
        }
        if (list.count && low_ == reinterpret_cast<char*>(list.direct + list.count)) {
            low_ = reinterpret_cast<char*>(list.direct);
        }
        list.count = 0;
        return true;
    }

    static void link(Json* items, size_t count) {
        for (size_t i = 0; i + 1 < count; ++i) items[i].last_ = false;
        items[count - 1].last_ = true;
    }

    // Stores the items of list as those of the node at slot, followed by the index of a large object.
    bool finish(size_t slot, List& list, bool object) {
        size_t count = list.stacked ? top_ - list.base : list.count;
        if (count > size_t(INT_MAX)) return fail("too many items"), false;
        bool indexed = object && count >= size_t(kIndexMin);
        size_t extra = indexed ? indexBytes(count) : 0;
        Json* items = list.direct;
        char* index = nullptr;
        if (!list.stacked && (!extra || (low_ == reinterpret_cast<char*>(items + count) &&
                                         size_t(high_ - low_) >= extra))) {
            index = low_;
            low_ += extra;
        } else {
            char* place = takeNodes(count * sizeof(Json), extra);
            if (!place) return fail("out of memory"), false;
            const Json* from = list.stacked ? stack_ + list.base : list.direct;
            std::memcpy(static_cast<void*>(place), static_cast<const void*>(from), count * sizeof(Json));
            items = reinterpret_cast<Json*>(place);
            index = place + count * sizeof(Json);
        }
        link(items, count);
        if (indexed) {
            if (count < 0xFF) {
                indexBuild(items, count, reinterpret_cast<uint8_t*>(index));
            } else if (count < 0xFFFF) {
                indexBuild(items, count, reinterpret_cast<uint16_t*>(index));
            } else {
                indexBuild(items, count, reinterpret_cast<uint32_t*>(index));
            }
        }
        stack_[slot].value_.child = items;
        stack_[slot].size = int(count);
        if (list.stacked) top_ = list.base;
        return true;
    }

    // --- names ---

    struct NameEntry {
        const char* text;  // null: free
        uint32_t hash;
        uint32_t length;
    };

    // The document's copy of a name, shared by every item with the same bytes. Stored names are padded with
    // zeros to whole words, so short ones compare a word or two at a time.
    const char* storeName(const char* s, size_t n) {
        if (n == 0) return kEmptyName.text;
        if (n > UINT32_MAX) return nullptr;
        const char* readable = s == scratch_.data() ? s + n : end_;
        uint32_t hash = foldHash(s, n, readable);
        NameEntry* slot = nullptr;
        if (nameCapacity_ == 0 || nameCount_ * 2 >= nameCapacity_) growNames();
        if (nameCapacity_) {
            size_t mask = nameCapacity_ - 1;
            for (size_t i = hash & mask;; i = (i + 1) & mask) {
                NameEntry& e = names_[i];
                if (!e.text) {
                    slot = &e;
                    break;
                }
                if (e.hash == hash && e.length == n && sameBytes(e.text, s, n, readable)) return e.text;
            }
        }
        size_t padded = (n + 8) & ~size_t(7);
        char* place = takeChars(sizeof(NameHeader) + padded, 8);
        if (!place) return nullptr;
        NameHeader header{uint32_t(n), hash};
        std::memcpy(place, &header, sizeof header);
        char* text = place + sizeof header;
        std::memset(text + padded - 8, 0, 8);
        std::memcpy(text, s, n);
        // Past the table's cap (a document of unique keys) names are stored without sharing.
        if (slot && nameCount_ * 2 < nameCapacity_) {
            *slot = NameEntry{text, hash, uint32_t(n)};
            ++nameCount_;
        }
        return text;
    }

    // stored (padded to whole words) against n bytes at s.
    static bool sameBytes(const char* stored, const char* s, size_t n, const char* readable) {
        if (n > 16) return std::memcmp(stored, s, n) == 0;
        uint64_t a, b;
        std::memcpy(&a, stored, 8);
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        a = __builtin_bswap64(a);
#endif
        if (a != loadPartial(s, n < 8 ? n : 8, readable)) return false;
        if (n <= 8) return true;
        std::memcpy(&b, stored + 8, 8);
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        b = __builtin_bswap64(b);
#endif
        return b == loadPartial(s + 8, n - 8, readable);
    }

    void growNames() {
        constexpr size_t kMaxNames = 1 << 15;
        if (nameCapacity_ >= kMaxNames) return;
        size_t capacity = nameCapacity_ ? nameCapacity_ * 2 : 64;
        auto* grown = static_cast<NameEntry*>(std::calloc(capacity, sizeof(NameEntry)));
        if (!grown) return;
        for (size_t j = 0; j < nameCapacity_; ++j) {
            const NameEntry& e = names_[j];
            if (!e.text) continue;
            size_t i = e.hash & (capacity - 1);
            while (grown[i].text) i = (i + 1) & (capacity - 1);
            grown[i] = e;
        }
        std::free(names_);
        names_ = grown;
        nameCapacity_ = capacity;
    }

    // --- parsing ---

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

    bool parseValue(size_t slot, int depth) {
        if (p_ < end_ && *p_ == '{') return parseObject(slot, depth + 1);
        if (p_ < end_ && *p_ == '[') return parseArray(slot, depth + 1);
        return parseScalar(stack_[slot]);
    }

    // A value that is no array or object; node stays where it is meanwhile (nothing is pushed).
    bool parseScalar(Json& node) {
        if (p_ == end_) {
            fail("unexpected end of text");
            return false;
        }
        switch (*p_) {
            case '"': {
                node.type = Json::StringType;
                const char* s;
                size_t n;
                if (!parseString(s, n)) return false;
                if (n == 0) {
                    node.value_.string = kEmptyName.text;
                    return true;
                }
                char* copy = takeChars(n + 1);
                if (!copy) return fail("out of memory"), false;
                std::memcpy(copy, s, n);
                copy[n] = '\0';
                node.value_.string = copy;
                return true;
            }
            case 't':
                node.type = Json::TrueType;
                node.value_.number = 1;
                return literal("true", 4);
            case 'f': node.type = Json::FalseType; return literal("false", 5);
            case 'n': node.type = Json::NullType; return literal("null", 4);
            default:
                if (*p_ == '-' || isDigit(*p_)) return parseNumber(node);
                fail("unexpected character");
                return false;
        }
    }

    bool isListStart() const { return p_ < end_ && (*p_ == '{' || *p_ == '['); }

    bool badNumber(const char* at) {
        p_ = at;
        fail("bad number");
        return false;
    }

    bool parseNumber(Json& node) {
        const char* start = p_;
        const char* q = p_;
        bool negative = *q == '-';
        q += negative;
        if (q == end_ || !isDigit(*q)) return badNumber(q);
        // The digits gathered into one integer; exact while there are at most 19 of them (a leading "0."
        // aside), else the general conversion takes over.
        uint64_t mantissa = 0;
        size_t digits = 0;
        int exponent = 0;
        if (*q == '0') {
            ++q;
        } else {
            const char* first = q;
            while (q < end_ && isDigit(*q)) mantissa = mantissa * 10 + uint64_t(*q++ - '0');
            digits = size_t(q - first);
        }
        if (q < end_ && *q == '.') {
            ++q;
            const char* first = q;
            while (q < end_ && isDigit(*q)) mantissa = mantissa * 10 + uint64_t(*q++ - '0');
            if (q == first) return badNumber(q);
            size_t fraction = size_t(q - first);
            digits += fraction;
            exponent = fraction < 1000000 ? -int(fraction) : -1000000;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            bool down = false;
            if (q < end_ && (*q == '+' || *q == '-')) down = *q++ == '-';
            if (q == end_ || !isDigit(*q)) return badNumber(q);
            int e = 0;
            while (q < end_ && isDigit(*q)) {
                if (e < 100000) e = e * 10 + (*q - '0');
                ++q;
            }
            exponent += down ? -e : e;
        }
        const bool exact = digits <= 19;
        double value;
        // Both operands exact in a double: one correctly rounded operation gives the correctly rounded value.
        if (exact && FLT_EVAL_METHOD == 0 && mantissa <= (uint64_t(1) << 53) && exponent >= -22 &&
            exponent <= 22) {
            value = double(mantissa);
            value = exponent < 0 ? value / kPow10[-exponent] : value * kPow10[exponent];
            if (negative) value = -value;
        } else if (exact && mantissa == 0) {
            value = negative ? -0.0 : 0.0;
        } else {
            auto result = std::from_chars(start, q, value);
            if (result.ec == std::errc::result_out_of_range) {
                value = parseOutOfRange(start, q);
            } else if (result.ec != std::errc() || result.ptr != q) {
                return badNumber(start);
            }
        }
        p_ = q;
        node.type = Json::NumberType;
        node.value_.number = value;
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

    // Moves p_ to the first '"' or '\\' at or after it (or the end), eight bytes at a time where it can.
    void scanString() {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        while (end_ - p_ >= 8) {
            uint64_t w;
            std::memcpy(&w, p_, 8);
            uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
            uint64_t hit = ((quote - kOnes) & ~quote & kHigh) | ((slash - kOnes) & ~slash & kHigh);
            if (hit) {
                p_ += __builtin_ctzll(hit) / 8;
                return;
            }
            p_ += 8;
        }
#endif
        while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
    }

    // The string at p_ (which is its opening quote): s and n are its bytes, in the text when it has no
    // escapes, else in a scratch buffer valid until the next string.
    // Raw control characters inside strings are accepted as they are: exporters are not always strict.
    bool parseString(const char*& s, size_t& n) {
        ++p_;  // opening quote
        const char* run = p_;
        scanString();
        if (p_ < end_ && *p_ == '"') {
            s = run;
            n = size_t(p_ - run);
            ++p_;
            return true;
        }
        std::string& out = scratch_;
        out.assign(run, p_);
        while (p_ < end_) {
            char c = *p_;
            if (c == '"') {
                ++p_;
                s = out.data();
                n = out.size();
                return true;
            }
            if (c != '\\') {
                run = p_;
                scanString();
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

    bool parseArray(size_t slot, int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep");
            return false;
        }
        stack_[slot].type = Json::ArrayType;
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        List list;
        list.base = top_;
        while (true) {
            skipSpace();
            Json* node = nullptr;
            if (!isListStart() && !list.stacked) node = nextDirect(list);
            if (node) {
                if (!parseScalar(*node)) return false;
            } else {
                if (!list.stacked && !toStack(list)) return fail("out of memory"), false;
                size_t item = push();
                if (item == SIZE_MAX) return fail("out of memory"), false;
                if (!parseValue(item, depth)) return false;
            }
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
                return finish(slot, list, false);
            }
            fail("expected ',' or ']'");
            return false;
        }
    }

    bool parseObject(size_t slot, int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep");
            return false;
        }
        stack_[slot].type = Json::ObjectType;
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        List list;
        list.base = top_;
        size_t position = 0;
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
            Json* node = list.stacked ? nullptr : nextDirect(list);
            size_t item = SIZE_MAX;
            if (!node) {
                if (!list.stacked && !toStack(list)) return fail("out of memory"), false;
                item = push();
                if (item == SIZE_MAX) return fail("out of memory"), false;
            }
            const char* s;
            size_t n;
            if (!parseString(s, n)) return false;
            // Sibling objects mostly repeat their keys in order: try the name this position had last time.
            const char*& guess = guesses_[(size_t(depth) * 31 + position++) & (kGuesses - 1)];
            const char* name;
            if (n && guess && headerOf(guess).length == n &&
                sameBytes(guess, s, n, s == scratch_.data() ? s + n : end_)) {
                name = guess;
            } else {
                name = storeName(s, n);
                if (!name) return fail("out of memory"), false;
                guess = name;
            }
            (node ? *node : stack_[item]).name = name;
            skipSpace();
            if (p_ == end_ || *p_ != ':') {
                fail("expected ':'");
                return false;
            }
            ++p_;
            skipSpace();
            if (node && isListStart()) {
                // The item holds a list: this object's items go onto the stack, this one too.
                if (!toStack(list)) return fail("out of memory"), false;
                item = top_ - 1;
                node = nullptr;
            }
            if (node) {
                if (!parseScalar(*node)) return false;
            } else if (!parseValue(item, depth)) {
                return false;
            }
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
                return finish(slot, list, true);
            }
            fail("expected ',' or '}'");
            return false;
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string error_;
    std::string scratch_;
    // The document under construction.
    JsonDocument::Block* blocks_ = nullptr;
    char* low_ = nullptr;
    char* high_ = nullptr;
    // Items whose lists are not closed yet.
    const Json blank_;
    Json* stack_ = nullptr;
    size_t top_ = 0;
    size_t stackCapacity_ = 0;
    // Names seen so far.
    static constexpr size_t kGuesses = 1024;
    const char* guesses_[kGuesses] = {};
    NameEntry* names_ = nullptr;
    size_t nameCount_ = 0;
    size_t nameCapacity_ = 0;
};

Json* Json::create(const char* text, size_t length) {
    if (!text) {
        t_error = "no text";
        return nullptr;
    }
    JsonParser parser(text, length);
    Json* root = parser.run();
    if (!root) {
        // Not logged here: the caller names the file in its one line, with getError().
        t_error = parser.error();
        return nullptr;
    }
    t_error.clear();
    return root;
}

Json* Json::create(const char* text) { return create(text, text ? std::strlen(text) : 0); }

void Json::dispose(Json* root) {
    if (!root || root->name != kRootName.text) return;
    auto* doc = reinterpret_cast<JsonDocument*>(root);
    JsonDocument::freeBlocks(doc->blocks);
}

const char* Json::getError() { return t_error.c_str(); }

Json* Json::getItem(const Json* object, const char* key) {
    if (!object || !key || object->type != ObjectType) return nullptr;
    size_t length = 0;
    while (key[length]) ++length;  // keys are short: no library call
    const Json* items = object->value_.child;
    size_t count = size_t(object->size);
    if (object->size >= kIndexMin) {
        uint32_t hash = foldHash(key, length, key + length);
        const char* index = reinterpret_cast<const char*>(items + count);
        const Json* found;
        if (count < 0xFF) {
            found = indexFind(items, count, reinterpret_cast<const uint8_t*>(index), hash, key, length);
        } else if (count < 0xFFFF) {
            found = indexFind(items, count, reinterpret_cast<const uint16_t*>(index), hash, key, length);
        } else {
            found = indexFind(items, count, reinterpret_cast<const uint32_t*>(index), hash, key, length);
        }
        return const_cast<Json*>(found);
    }
    // A few items: comparing lengths first is cheaper than hashing the key.
    for (const Json *c = items, *end = items + count; c != end; ++c) {
        if (headerOf(c->name).length == length && equalNoCase(c->name, key, length))
            return const_cast<Json*>(c);
    }
    return nullptr;
}

const char* Json::getString(const Json* object, const char* key, const char* def) {
    const Json* item = getItem(object, key);
    if (!item || item->type != StringType) return def;
    return item->value_.string;
}

float Json::getFloat(const Json* object, const char* key, float def) {
    const Json* item = getItem(object, key);
    if (!item) return def;
    return item->valueFloat();
}

int Json::getInt(const Json* object, const char* key, int def) {
    const Json* item = getItem(object, key);
    if (!item) return def;
    return item->valueInt();
}

}  // namespace skel
