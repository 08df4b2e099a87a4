// JSON and plist writers of the asset generator.
#include "tools/assetgen/Doc.h"

#include "tools/assetgen/Values.h"

namespace assetgen {

// Builds JSON and plist documents as trees of values and prints them as indented text. The
// factories fix a value's type and turn numbers into text at once; set and push then attach
// children, and dump walks the tree recursively through write. Members and items come out in the
// order they were added, so the same calls give the same text. The two formats differ in who
// indents: a JSON value continues its parent's line, while a plist value writes whole lines of its
// own.
Json Json::str(const std::string& s) {
    Json j(String);
    j.text_ = s;
    return j;
}

Json Json::num(double v) {
    Json j(Number);
    j.text_ = fmtNum(v);
    return j;
}

Json Json::boolean(bool b) {
    Json j(Bool);
    j.bool_ = b;
    return j;
}

// Appends without looking for the key, so setting a key twice prints it twice. The type is left
// alone, and write prints members only for an Object. v is the tree's own copy: to go on filling a
// child after adding it, use the returned reference.
Json& Json::set(const std::string& key, Json v) {
    members_.emplace_back(key, std::move(v));
    return members_.back().second;
}

Json& Json::push(Json v) {
    items_.push_back(std::move(v));
    return items_.back();
}

static void jsonString(std::string& out, const std::string& s) {
    out += '"';
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and pass
    // for control characters below.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex2(c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void Json::write(std::string& out, int depth) const {
    // Indentation for the children, one level deeper than this value: two spaces at depth 0. The
    // closing bracket uses 2 * depth to line up with the line that opened it.
    std::string pad(2 * (depth + 1), ' ');
    switch (type_) {
        case Null: out += "null"; break;
        case Bool: out += bool_ ? "true" : "false"; break;
        case Number: out += text_; break;
        case String: jsonString(out, text_); break;
        case Array:
            if (items_.empty()) {
                out += "[]";
                break;
            }
            out += "[\n";
            for (size_t i = 0; i < items_.size(); ++i) {
                out += pad;
                items_[i].write(out, depth + 1);
                // JSON allows no comma after the last element, so that one gets only the line
                // break.
                out += i + 1 < items_.size() ? ",\n" : "\n";
            }
            out += std::string(2 * depth, ' ') + "]";
            break;
        case Object:
            if (members_.empty()) {
                out += "{}";
                break;
            }
            out += "{\n";
            for (size_t i = 0; i < members_.size(); ++i) {
                out += pad;
                jsonString(out, members_[i].first);
                out += ": ";
                members_[i].second.write(out, depth + 1);
                out += i + 1 < members_.size() ? ",\n" : "\n";
            }
            out += std::string(2 * depth, ' ') + "}";
            break;
    }
}

std::string Json::dump() const {
    std::string out;
    write(out, 0);
    out += '\n';
    return out;
}

std::string xmlEscape(const std::string& s) {
    std::string out;
    // One pass over the input, so the ampersands it produces are not escaped again: a<b&c becomes
    // a&lt;b&amp;c.
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

Plist Plist::str(const std::string& s) {
    Plist p(String);
    p.text_ = s;
    return p;
}

Plist Plist::integer(long v) {
    Plist p(Integer);
    p.text_ = std::to_string(v);
    return p;
}

Plist Plist::real(double v) {
    Plist p(Real);
    p.text_ = fmtNum(v);
    return p;
}

Plist Plist::boolean(bool b) {
    Plist p(Bool);
    // The text doubles as the element name, since a plist boolean is the empty element <true/> or
    // <false/>.
    p.text_ = b ? "true" : "false";
    return p;
}

// Appends like Json::set: repeated keys are kept, and only a Dict prints its members.
Plist& Plist::set(const std::string& key, Plist v) {
    members_.emplace_back(key, std::move(v));
    return members_.back().second;
}

Plist& Plist::push(Plist v) {
    items_.push_back(std::move(v));
    return items_.back();
}

void Plist::write(std::string& out, int depth) const {
    // Indents this value itself, where Json::write indents the children; each case therefore
    // starts with pad and ends its own line.
    std::string pad(depth, '\t');
    switch (type_) {
        case String: out += pad + "<string>" + xmlEscape(text_) + "</string>\n"; break;
        case Integer: out += pad + "<integer>" + text_ + "</integer>\n"; break;
        case Real: out += pad + "<real>" + text_ + "</real>\n"; break;
        case Bool: out += pad + "<" + text_ + "/>\n"; break;
        case Array:
            if (items_.empty()) {
                out += pad + "<array/>\n";
                break;
            }
            out += pad + "<array>\n";
            for (const auto& it : items_) it.write(out, depth + 1);
            out += pad + "</array>\n";
            break;
        case Dict:
            if (members_.empty()) {
                out += pad + "<dict/>\n";
                break;
            }
            out += pad + "<dict>\n";
            for (const auto& kv : members_) {
                // The extra tab puts the key level with its value, which is written next at depth
                // + 1. A plist dictionary pairs them by this order alone.
                out += pad + "\t<key>" + xmlEscape(kv.first) + "</key>\n";
                kv.second.write(out, depth + 1);
            }
            out += pad + "</dict>\n";
            break;
    }
}

std::string Plist::dump() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    // The root value starts at depth 0, so it is not indented inside the plist element.
    write(out, 0);
    out += "</plist>\n";
    return out;
}

}  // namespace assetgen
