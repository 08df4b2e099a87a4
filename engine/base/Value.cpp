// Value: storage, conversions and the debug dump.
#include "engine/base/Value.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "engine/base/Numbers.h"
#include "engine/platform/Log.h"

namespace eng {

// Stores one of several types behind a tag and converts between them leniently. Scalars sit
// directly in the union, while strings and containers are heap objects owned by exactly one Value,
// so the tag must always match the member last written. Copying duplicates the owned object;
// moving hands over the pointer and leaves the source as none. Assignments build a temporary
// first, then clear the target and take the temporary over. Reads narrow through the clamping
// helpers, and the dump walks nested containers recursively.
const Value Value::Null;

namespace {

// The const container reads return references, so a type mismatch needs an object that outlives
// the call; these shared empties serve every such read.
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
const ValueMapIntKey kEmptyIntKeyMap;

// Float-to-int casts out of range are undefined; clamp first.
int clampToInt(double v) {
    // NaN fails both range comparisons below and would reach the cast, so it is handled first.
    if (std::isnan(v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
    return int(v);
}

float clampToFloat(double v) { return roundToFloat(v); }

// Parsing stops at the first character that does not fit, so "12px" gives 12 and "1e3" gives 1.
// Numbers too large for long long saturate at its limits, and callers narrow further.
long long leadingInteger(const std::string& s) {
    errno = 0;
    return std::strtoll(s.c_str(), nullptr, 10);  // 0 when there is no leading number
}

// Reads fractions and exponents too: "1.5px" gives 1.5 and "1e3" gives 1000. Text without a
// leading number gives 0.
double leadingReal(const std::string& s) {
    return std::strtod(s.c_str(), nullptr);
}

// Names for the log line in becomeContainer. The switch has no default, so compilers can warn when
// a new Type lacks a name.
const char* typeName(Value::Type t) {
    switch (t) {
        case Value::Type::NONE:
            return "none";
        case Value::Type::INTEGER:
            return "int";
        case Value::Type::FLOAT:
            return "float";
        case Value::Type::DOUBLE:
            return "double";
        case Value::Type::BOOLEAN:
            return "bool";
        case Value::Type::STRING:
            return "string";
        case Value::Type::VECTOR:
            return "vector";
        case Value::Type::MAP:
            return "map";
        case Value::Type::INT_KEY_MAP:
            return "int-key map";
    }
    return "?";
}

// Appends to out rather than returning a string, so nested values share one buffer. A map holding
// a vector prints as {"a": 1, "b": [2, 3]}. The value is const, so the reads here pick the const
// accessors and cannot convert it.
void describe(const Value& v, std::string& out) {
    switch (v.getType()) {
        case Value::Type::NONE:
            out += "none";
            break;
        case Value::Type::STRING:
            out += '"' + v.asString() + '"';
            break;
        case Value::Type::VECTOR: {
            out += '[';
            bool first = true;
            for (const auto& e : v.asValueVector()) {
                if (!first) out += ", ";
                first = false;
                describe(e, out);
            }
            out += ']';
            break;
        }
        case Value::Type::MAP: {
            // Hash map order is unspecified, so entries are sorted by key to keep the dump
            // repeatable. Sorting pointers avoids copying whole nested values.
            std::vector<const ValueMap::value_type*> items;
            for (const auto& kv : v.asValueMap()) items.push_back(&kv);
            std::sort(items.begin(), items.end(), [](auto a, auto b) { return a->first < b->first; });
            out += '{';
            bool first = true;
            for (auto* kv : items) {
                if (!first) out += ", ";
                first = false;
                out += '"' + kv->first + "\": ";
                describe(kv->second, out);
            }
            out += '}';
            break;
        }
        case Value::Type::INT_KEY_MAP: {
            std::vector<const ValueMapIntKey::value_type*> items;
            for (const auto& kv : v.asIntKeyMap()) items.push_back(&kv);
            // Keys compare as numbers, so 2 comes before 10.
            std::sort(items.begin(), items.end(), [](auto a, auto b) { return a->first < b->first; });
            out += '{';
            bool first = true;
            for (auto* kv : items) {
                if (!first) out += ", ";
                first = false;
                out += std::to_string(kv->first) + ": ";
                describe(kv->second, out);
            }
            out += '}';
            break;
        }
        // Numbers and bools print bare; without quotes, the integer 3 and the string "3" can be
        // told apart.
        default:
            out += v.asString();
            break;
    }
}

}  // namespace

// to_chars writes no terminating zero, so the text length comes from r.ptr. The shortest form of a
// float or double is far below 64 characters, so the buffer cannot run out.
std::string formatNumber(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string formatNumber(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

Value::Value(int v) : _type(Type::INTEGER) {
    _u.i = v;
}
Value::Value(float v) : _type(Type::FLOAT) {
    _u.f = v;
}
Value::Value(double v) : _type(Type::DOUBLE) {
    _u.d = v;
}
Value::Value(bool v) : _type(Type::BOOLEAN) {
    _u.b = v;
}
// A null pointer keeps the member defaults, leaving the value none instead of an empty string.
Value::Value(const char* v) {
    if (v) {
        _type = Type::STRING;
        _u.s = new std::string(v);
    }
}
Value::Value(const std::string& v) : _type(Type::STRING) {
    _u.s = new std::string(v);
}
Value::Value(std::string&& v) : _type(Type::STRING) {
    _u.s = new std::string(std::move(v));
}
Value::Value(const ValueVector& v) : _type(Type::VECTOR) {
    _u.vec = new ValueVector(v);
}
Value::Value(ValueVector&& v) : _type(Type::VECTOR) {
    _u.vec = new ValueVector(std::move(v));
}
Value::Value(const ValueMap& v) : _type(Type::MAP) {
    _u.map = new ValueMap(v);
}
Value::Value(ValueMap&& v) : _type(Type::MAP) {
    _u.map = new ValueMap(std::move(v));
}
Value::Value(const ValueMapIntKey& v) : _type(Type::INT_KEY_MAP) {
    _u.imap = new ValueMapIntKey(v);
}
Value::Value(ValueMapIntKey&& v) : _type(Type::INT_KEY_MAP) {
    _u.imap = new ValueMapIntKey(std::move(v));
}

Value::Value(const Value& other) {
    copyFrom(other);
}
// The member initializers have already made this value none, so there is nothing to free before
// taking over.
Value::Value(Value&& other) noexcept {
    moveFrom(other);
}
Value::~Value() {
    clear();
}

// The tag decides which pointer to delete, so it is reset only afterwards. Ending as none makes a
// second clear, or the destructor after it, harmless. Deleting a container destroys its nested
// values in turn.
void Value::clear() {
    switch (_type) {
        case Type::STRING:
            delete _u.s;
            break;
        case Type::VECTOR:
            delete _u.vec;
            break;
        case Type::MAP:
            delete _u.map;
            break;
        case Type::INT_KEY_MAP:
            delete _u.imap;
            break;
        default:
            break;
    }
    _u.d = 0;
    _type = Type::NONE;
}

// Overwrites the tag and storage without freeing anything, so it may run only on a value that owns
// nothing.
void Value::copyFrom(const Value& other) {
    _type = other._type;
    switch (other._type) {
        case Type::STRING:
            _u.s = new std::string(*other._u.s);
            break;
        case Type::VECTOR:
            _u.vec = new ValueVector(*other._u.vec);
            break;
        case Type::MAP:
            _u.map = new ValueMap(*other._u.map);
            break;
        case Type::INT_KEY_MAP:
            _u.imap = new ValueMapIntKey(*other._u.imap);
            break;
        default:
            // Scalars live in the union itself, so copying it whole is enough whichever member is
            // in use.
            _u = other._u;
            break;
    }
}

// Like copyFrom, it expects a target that owns nothing; call clear first on a value in use.
void Value::moveFrom(Value& other) noexcept {
    _type = other._type;
    _u = other._u;
    // The source must give up its claim, or both destructors would delete the same object.
    other._type = Type::NONE;
    other._u.d = 0;
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);  // copy first: other may live inside this value
        clear();
        moveFrom(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // Taking the content out first matters when other is an element of this value's own
        // container: clear would destroy it before it could be moved.
        Value taken(std::move(other));
        clear();
        moveFrom(taken);
    }
    return *this;
}

// The typed assignments all build a complete Value before the old content is freed, so the
// argument may be a reference into this very value.
Value& Value::operator=(int v) {
    return *this = Value(v);
}
Value& Value::operator=(float v) {
    return *this = Value(v);
}
Value& Value::operator=(double v) {
    return *this = Value(v);
}
Value& Value::operator=(bool v) {
    return *this = Value(v);
}
Value& Value::operator=(const char* v) {
    return *this = Value(v);
}
Value& Value::operator=(const std::string& v) {
    return *this = Value(v);
}
Value& Value::operator=(std::string&& v) {
    return *this = Value(std::move(v));
}
Value& Value::operator=(const ValueVector& v) {
    return *this = Value(v);
}
Value& Value::operator=(ValueVector&& v) {
    return *this = Value(std::move(v));
}
Value& Value::operator=(const ValueMap& v) {
    return *this = Value(v);
}
Value& Value::operator=(ValueMap&& v) {
    return *this = Value(std::move(v));
}
Value& Value::operator=(const ValueMapIntKey& v) {
    return *this = Value(v);
}
Value& Value::operator=(ValueMapIntKey&& v) {
    return *this = Value(std::move(v));
}

// Types are not converted: integer 1 and float 1 differ. Floating values follow the language's ==,
// so a NaN is unequal even to itself.
bool Value::operator==(const Value& other) const {
    if (_type != other._type) return false;
    switch (_type) {
        case Type::NONE:
            return true;
        case Type::INTEGER:
            return _u.i == other._u.i;
        case Type::FLOAT:
            return _u.f == other._u.f;
        case Type::DOUBLE:
            return _u.d == other._u.d;
        case Type::BOOLEAN:
            return _u.b == other._u.b;
        case Type::STRING:
            return *_u.s == *other._u.s;
        case Type::VECTOR:
            return *_u.vec == *other._u.vec;
        case Type::MAP:
            return *_u.map == *other._u.map;
        case Type::INT_KEY_MAP:
            return *_u.imap == *other._u.imap;
    }
    return false;
}

int Value::asInt() const {
    switch (_type) {
        case Type::INTEGER:
            return _u.i;
        case Type::FLOAT:
            return clampToInt(_u.f);
        case Type::DOUBLE:
            return clampToInt(_u.d);
        case Type::BOOLEAN:
            return _u.b ? 1 : 0;
        case Type::STRING: {
            long long v = leadingInteger(*_u.s);
            // "3000000000" fits long long but not int, and gives 2147483647.
            return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
        }
        default:
            return 0;
    }
}

// Negative input depends on the stored type: float -1 gives 0, while integer -1 and the string
// "-1" wrap to 4294967295.
unsigned Value::asUnsignedInt() const {
    switch (_type) {
        case Type::FLOAT:
        case Type::DOUBLE: {
            double d = asDouble();
            // Casting a NaN or an out-of-range double to unsigned is undefined, so both ends are
            // settled before the cast.
            if (std::isnan(d) || d <= 0) return 0;
            return d >= double(UINT_MAX) ? UINT_MAX : unsigned(d);
        }
        case Type::STRING: {
            long long v = leadingInteger(*_u.s);
            // Positive text keeps the full unsigned range: "3000000000" stays 3000000000, where
            // asInt would stop at INT_MAX. Negative text is limited to INT_MIN and then wraps,
            // matching the integer path.
            return v < 0          ? unsigned(int(std::max<long long>(v, INT_MIN)))
                   : v > UINT_MAX ? UINT_MAX
                                  : unsigned(v);
        }
        default:
            return unsigned(asInt());
    }
}

float Value::asFloat() const {
    switch (_type) {
        case Type::INTEGER:
            // Above 2^24 not every int has an exact float: 16777217 becomes 16777216.
            return float(_u.i);
        case Type::FLOAT:
            return _u.f;
        case Type::DOUBLE:
            return clampToFloat(_u.d);
        case Type::BOOLEAN:
            return _u.b ? 1.f : 0.f;
        case Type::STRING:
            return clampToFloat(leadingReal(*_u.s));
        default:
            return 0.f;
    }
}

double Value::asDouble() const {
    switch (_type) {
        case Type::INTEGER:
            return double(_u.i);
        case Type::FLOAT:
            return double(_u.f);
        case Type::DOUBLE:
            return _u.d;
        case Type::BOOLEAN:
            return _u.b ? 1.0 : 0.0;
        case Type::STRING:
            return leadingReal(*_u.s);
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::INTEGER:
            return _u.i != 0;
        case Type::FLOAT:
            return _u.f != 0.f;
        case Type::DOUBLE:
            return _u.d != 0.0;
        case Type::BOOLEAN:
            return _u.b;
        case Type::STRING:
            // An exact, case-sensitive comparison: "0.0" and "False" both read as true.
            return !(_u.s->empty() || *_u.s == "0" || *_u.s == "false");
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::INTEGER:
            return std::to_string(_u.i);
        case Type::FLOAT:
            // Formatted as a float on purpose: 0.1f prints "0.1", whereas widening it to double
            // first would print 0.10000000149011612.
            return formatNumber(_u.f);
        case Type::DOUBLE:
            return formatNumber(_u.d);
        case Type::BOOLEAN:
            return _u.b ? "true" : "false";
        case Type::STRING:
            return *_u.s;
        default:
            return std::string();
    }
}

// A matching type keeps its content and returns at once. Otherwise the old content is dropped for
// an empty container, so a string read as a map loses its text.
bool Value::becomeContainer(Type type) {
    if (_type == type) return true;
    if (_type != Type::NONE)
        ENG_LOG("Value: a %s read as a %s; it becomes an empty %s", typeName(_type), typeName(type),
                typeName(type));
    switch (type) {
        case Type::VECTOR:
            *this = ValueVector();
            break;
        case Type::MAP:
            *this = ValueMap();
            break;
        case Type::INT_KEY_MAP:
            *this = ValueMapIntKey();
            break;
        default:
            // Scalar types are not containers; the value stays as it was.
            return false;
    }
    return true;
}

const ValueVector& Value::asValueVector() const {
    return _type == Type::VECTOR ? *_u.vec : kEmptyVector;
}
// On a non-const Value this overload is chosen even for plain reading, and may convert the value;
// read through a const reference to avoid that. The returned reference lasts until this value is
// cleared, reassigned or converted.
ValueVector& Value::asValueVector() {
    becomeContainer(Type::VECTOR);
    return *_u.vec;
}
const ValueMap& Value::asValueMap() const {
    return _type == Type::MAP ? *_u.map : kEmptyMap;
}
// Because none becomes an empty map, nested data can be built in place, as in v.asValueMap()["a"]
// = 1.
ValueMap& Value::asValueMap() {
    becomeContainer(Type::MAP);
    return *_u.map;
}
const ValueMapIntKey& Value::asIntKeyMap() const {
    return _type == Type::INT_KEY_MAP ? *_u.imap : kEmptyIntKeyMap;
}
ValueMapIntKey& Value::asIntKeyMap() {
    becomeContainer(Type::INT_KEY_MAP);
    return *_u.imap;
}

std::ostream& operator<<(std::ostream& os, const Value& v) {
    return os << v.getDescription();
}

std::string Value::getDescription() const {
    std::string out;
    describe(*this, out);
    return out;
}

}  // namespace eng
