// Small ordered documents written as JSON or as an XML plist, byte-for-byte stable.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

// A JSON value; objects keep their keys in insertion order.
class Json {
public:
    enum Type { Null, Bool, Number, String, Array, Object };

    Json() = default;
    static Json object() { return Json(Object); }
    static Json array() { return Json(Array); }
    static Json str(const std::string& s);
    static Json num(double v);
    static Json boolean(bool b);

    // Object member (appended; keys are not checked for duplicates). Returns the stored value.
    Json& set(const std::string& key, Json v);
    Json& set(const std::string& key, const std::string& s) { return set(key, str(s)); }
    Json& set(const std::string& key, const char* s) { return set(key, str(s)); }
    Json& set(const std::string& key, double v) { return set(key, num(v)); }
    Json& set(const std::string& key, int v) { return set(key, num(v)); }
    Json& set(const std::string& key, bool b) { return set(key, boolean(b)); }
    Json& push(Json v);  // array item
    bool empty() const { return members_.empty() && items_.empty(); }

    // Two-space indentation, one member per line, LF line ends, final LF.
    std::string dump() const;

private:
    explicit Json(Type t) : type_(t) {}
    void write(std::string& out, int depth) const;

    Type type_ = Null;
    std::string text_;  // number literal or string value
    bool bool_ = false;
    std::vector<std::pair<std::string, Json>> members_;
    std::vector<Json> items_;
};

// A plist value: dict (ordered), array, string, integer, real, true/false.
class Plist {
public:
    enum Type { Dict, Array, String, Integer, Real, Bool };

    static Plist dict() { return Plist(Dict); }
    static Plist array() { return Plist(Array); }
    static Plist str(const std::string& s);
    static Plist integer(long v);
    static Plist real(double v);
    static Plist boolean(bool b);

    Plist& set(const std::string& key, Plist v);
    Plist& set(const std::string& key, const std::string& s) { return set(key, str(s)); }
    Plist& set(const std::string& key, const char* s) { return set(key, str(s)); }
    Plist& push(Plist v);

    // The XML plist text with its header and doctype, tab-indented.
    std::string dump() const;

private:
    explicit Plist(Type t) : type_(t) {}
    void write(std::string& out, int depth) const;

    Type type_;
    std::string text_;
    std::vector<std::pair<std::string, Plist>> members_;
    std::vector<Plist> items_;
};

std::string xmlEscape(const std::string& s);

}  // namespace assetgen
