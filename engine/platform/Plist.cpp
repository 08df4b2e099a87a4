// XML property lists: a libxml2 tree walk for reading, a small escaping writer.
#include "engine/platform/Plist.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/platform/XmlErrors.h"

namespace eng {
namespace plist {

namespace {

// Converts between XML property lists and Value trees. For reading, libxml2 first builds the whole
// document, then a Reader walks its elements recursively, and the caller gets the result only when
// the whole walk succeeds. For writing, a Writer recurses over the tree, appends indented lines to
// one string and counts the replacements it makes. Both directions pass down a depth that grows by
// one per container, which ends the recursion beyond kMaxDepth.
void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });  // must run once before threads parse
}

bool isElement(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Direct text of an element. Entity references are left unread, so nothing is ever expanded.
std::string textOf(const xmlNode* n) {
    // A comment or a CDATA section can split the text into several nodes, so the pieces are
    // joined: ab<!-- x -->cd gives "abcd".
    std::string s;
    for (const xmlNode* c = n->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            s += reinterpret_cast<const char*>(c->content);
    return s;
}

// A fixed list instead of std::isspace, which depends on the locale and is undefined for negative
// char values.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Returns n itself when it is already an element, so callers pass c->next to move on. This skips
// the whitespace and comments between elements and gives null at the end.
const xmlNode* nextElement(const xmlNode* n) {
    while (n && n->type != XML_ELEMENT_NODE) n = n->next;
    return n;
}

// After a failure, error keeps the reason set where the fault was found: the outer calls return
// false at once and do not overwrite it.
class Reader {
public:
    std::string error;

    // The depth passed in is that of the enclosing container. Only dict and array add one, so a
    // scalar never trips the limit. out is assigned only on success.
    bool read(const xmlNode* n, int depth, Value& out) {
        const char* name = reinterpret_cast<const char*>(n->name);
        if (isElement(n, "dict")) return readDict(n, depth + 1, out);
        if (isElement(n, "array")) return readArray(n, depth + 1, out);
        if (isElement(n, "string")) {
            out = textOf(n);
        } else if (isElement(n, "integer")) {
            // A lenient number: the leading digits count; beyond int range it is kept as a double.
            std::string t = trimmed(textOf(n));
            // Text without leading digits gives 0. 3000000000 is above INT_MAX (2147483647), so it
            // is read again as a double; a number too long even for long long saturates here,
            // which still lands outside the int range.
            long long v = std::strtoll(t.c_str(), nullptr, 10);
            if (v >= INT_MIN && v <= INT_MAX)
                out = int(v);
            else
                out = std::strtod(t.c_str(), nullptr);
        } else if (isElement(n, "real")) {
            out = std::strtod(trimmed(textOf(n)).c_str(), nullptr);
        } else if (isElement(n, "true")) {
            out = true;
        } else if (isElement(n, "false")) {
            out = false;
        } else if (isElement(n, "data")) {
            // Base64 text as a string; the line breaks plists wrap it with mean nothing.
            std::string t = textOf(n);
            t.erase(std::remove_if(t.begin(), t.end(), isSpace), t.end());
            out = std::move(t);
        } else if (isElement(n, "date")) {
            out = trimmed(textOf(n));
        } else {
            return fail(std::string("unknown element <") + name + ">", n);
        }
        return true;
    }

private:
    bool fail(const std::string& what, const xmlNode* n) {
        error = what + " at line " + std::to_string(n ? xmlGetLineNo(n) : 0);
        return false;
    }

    bool readDict(const xmlNode* n, int depth, Value& out) {
        // The outermost container arrives with depth 1, so 128 nested ones pass and the 129th
        // fails. readArray counts the same way.
        if (depth > kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth), n);
        ValueMap map;
        // Entries are taken in pairs: c stands on a key and v on the element after it. Setting c
        // to v at the end makes the loop step past both.
        for (const xmlNode* c = nextElement(n->children); c; c = nextElement(c->next)) {
            if (!isElement(c, "key")) return fail("dict entry without <key>", c);
            const xmlNode* v = nextElement(c->next);
            // Two keys in a row mean that the first has no value. Without this test the second
            // would reach read and be reported as an unknown element.
            if (!v || isElement(v, "key")) return fail("<key> without a value", c);
            Value item;
            if (!read(v, depth, item)) return false;
            map[textOf(c)] = std::move(item);  // a repeated key: the last one wins
            c = v;
        }
        out = std::move(map);
        return true;
    }

    bool readArray(const xmlNode* n, int depth, Value& out) {
        if (depth > kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth), n);
        ValueVector vec;
        for (const xmlNode* c = nextElement(n->children); c; c = nextElement(c->next)) {
            Value item;
            if (!read(c, depth, item)) return false;
            vec.push_back(std::move(item));
        }
        out = std::move(vec);
        return true;
    }
};

// Appends s as XML character data; returns the number of replaced bytes or sequences.
size_t appendEscaped(std::string& out, const std::string& s) {
    // The UTF-8 bytes of U+FFFD.
    static const char kReplacement[] = "\xEF\xBF\xBD";
    size_t replaced = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '\r':
                    out += "&#13;";
                    break;  // a raw CR would read back as LF
                case '\t':
                case '\n':
                    out += char(c);
                    break;
                default:
                    if (c < 0x20) {
                        out += kReplacement;  // XML 1.0 has no way to carry it
                        ++replaced;
                    } else {
                        out += char(c);
                    }
            }
            ++i;
            continue;
        }
        // A multi-byte UTF-8 sequence: shortest form, no surrogates, no U+FFFE/U+FFFF, at most U+10FFFF.
        size_t len = 0;
        // lo and hi bound the second byte only, the one place where the lead byte narrows the
        // range. After 0xE0 it must be at least 0xA0, which refuses the overlong E0 80 80; after
        // 0xED at most 0x9F, which refuses surrogates such as ED A0 80.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // A len of 0 marks a byte that cannot start a sequence. The length test must come before
        // the look at p[i + 1], so that a sequence cut off at the end is not read past the string.
        bool ok = len > 0 && i + len <= n && p[i + 1] >= lo && p[i + 1] <= hi;
        for (size_t k = 2; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        // EF BF BE and EF BF BF are well-formed UTF-8, but XML 1.0 excludes both code points.
        if (ok && len == 3 && c == 0xEF && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF))
            ok = false;
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            // Only one byte is consumed, so the following ones are judged afresh: E2 82 41 gives
            // two replacements and then "A".
            out += kReplacement;
            ++replaced;
            ++i;  // resynchronise on the next byte
        }
    }
    return replaced;
}

// When write returns false, out holds a half-written document, so it may be used only after
// success.
class Writer {
public:
    std::string out;
    size_t replaced = 0;

    // depth is the indentation of the value itself. Containers get depth + 1 for their contents
    // and therefore print their own tags at depth - 1.
    bool write(const Value& v, int depth) {
        switch (v.getType()) {
            case Value::Type::MAP:
            case Value::Type::INT_KEY_MAP:
                return writeDict(v, depth + 1);
            case Value::Type::VECTOR:
                return writeArray(v, depth + 1);
            case Value::Type::INTEGER:
                line(depth, "<integer>" + v.asString() + "</integer>");
                return true;
            case Value::Type::FLOAT:
            case Value::Type::DOUBLE:
                line(depth, "<real>" + v.asString() + "</real>");
                return true;
            case Value::Type::BOOLEAN:
                line(depth, v.asBool() ? "<true/>" : "<false/>");
                return true;
            case Value::Type::STRING:
                tagged(depth, "string", v.asString());
                return true;
            case Value::Type::NONE:
                // Reached for array elements and a root value, as writeDict leaves such entries
                // out. The empty element keeps later array elements at their index, but it reads
                // back as an empty string.
                line(depth, "<string/>");
                return true;
        }
        return true;
    }

private:
    void indent(int depth) { out.append(size_t(std::max(depth, 0)), '\t'); }
    void line(int depth, const std::string& text) {
        indent(depth);
        out += text;
        out += '\n';
    }
    void tagged(int depth, const char* tag, const std::string& text) {
        indent(depth);
        out += '<';
        out += tag;
        out += '>';
        replaced += appendEscaped(out, text);
        out += "</";
        out += tag;
        out += ">\n";
    }

    bool writeDict(const Value& v, int depth) {
        if (depth > kMaxDepth) return false;
        // Holds pointers to the values instead of copies, so the map must stay unchanged until the
        // dict is written.
        std::vector<std::pair<std::string, const Value*>> items;
        if (v.getType() == Value::Type::MAP) {
            for (const auto& kv : v.asValueMap())
                if (!kv.second.isNull()) items.emplace_back(kv.first, &kv.second);
        } else {
            for (const auto& kv : v.asIntKeyMap())
                if (!kv.second.isNull()) items.emplace_back(std::to_string(kv.first), &kv.second);
        }
        // The same contents give the same text, whatever order the map iterates in. Int keys are
        // compared as text too, so 10 comes before 2.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // A dict whose values are all none ends up here as well.
        if (items.empty()) {
            line(depth - 1, "<dict/>");
            return true;
        }
        line(depth - 1, "<dict>");
        for (const auto& kv : items) {
            tagged(depth, "key", kv.first);
            if (!write(*kv.second, depth)) return false;
        }
        line(depth - 1, "</dict>");
        return true;
    }

    bool writeArray(const Value& v, int depth) {
        if (depth > kMaxDepth) return false;
        const ValueVector& vec = v.asValueVector();
        if (vec.empty()) {
            line(depth - 1, "<array/>");
            return true;
        }
        line(depth - 1, "<array>");
        for (const Value& e : vec)
            if (!write(e, depth)) return false;
        line(depth - 1, "</array>");
        return true;
    }
};

}  // namespace

bool parse(const char* bytes, size_t size, Value* out, std::string* error) {
    // Returns false so that a failure can store its reason and leave in one statement.
    auto setError = [&](const std::string& e) {
        if (error) *error = e;
        return false;
    };
    if (!bytes || size == 0) return setError("empty input");
    // xmlCtxtReadMemory takes the size as an int, so a larger one would not survive the cast
    // below.
    if (size > size_t(INT_MAX)) return setError("input too large");
    initLibxml();
    // Encoding and I/O errors bypass the parser context and would go straight to standard error.
    XmlErrorScope errors;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return setError("out of memory");
    // NONET: no fetching; no NOENT, DTDLOAD or HUGE: no entity expansion, libxml2's own depth limit.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes, int(size), "plist.xml", nullptr, options);
    if (!doc) {
        // The first report is where the fault was found; later ones are its consequences.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        std::string msg = !errors.firstError().empty() ? errors.firstError()
                          : e && e->message            ? trimmed(e->message) + " at line " + std::to_string(e->line)
                                                       : "not well-formed XML";
        // e points into the context, so its message had to be copied into msg before this.
        xmlFreeParserCtxt(ctxt);
        return setError("malformed XML: " + msg);
    }
    // The document outlives its parser context and is freed separately at the end.
    xmlFreeParserCtxt(ctxt);

    bool ok = false;
    std::string why;
    const xmlNode* root = xmlDocGetRootElement(doc);
    const xmlNode* top = nullptr;
    if (root && isElement(root, "plist")) {
        top = nextElement(root->children);
        if (!top)
            why = "empty <plist>";
        else if (nextElement(top->next))
            why = "more than one value in <plist>";
    } else if (root && (isElement(root, "dict") || isElement(root, "array"))) {
        top = root;  // a bare dict or array is accepted as the document's value
    } else {
        why = "root element is not <plist>";
    }
    // With two values in <plist>, top is set although why holds an error, so both are tested.
    if (top && why.empty()) {
        Reader reader;
        // Read into a local, so that out keeps its old value when the walk fails halfway.
        Value v;
        ok = reader.read(top, 0, v);
        if (ok && out) *out = std::move(v);
        if (!ok) why = reader.error;
    }
    xmlFreeDoc(doc);
    return ok ? true : setError(why);
}

bool serialize(const Value& value, std::string* out, size_t* replaced) {
    Writer w;
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // A failure leaves here before out or replaced is touched.
    if (!w.write(value, 0)) return false;
    w.out += "</plist>\n";
    if (out) *out = std::move(w.out);
    if (replaced) *replaced = w.replaced;
    return true;
}

}  // namespace plist
}  // namespace eng
