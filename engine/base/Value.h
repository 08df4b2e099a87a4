// Value: a loosely typed variant (number, bool, string, vector, maps) with lenient conversions.
#pragma once

#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

class Value {
public:
    enum class Type { NONE, INTEGER, FLOAT, DOUBLE, BOOLEAN, STRING, VECTOR, MAP, INT_KEY_MAP };

    static const Value Null;

    Value() = default;
    explicit Value(int v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(bool v);
    explicit Value(const char* v);  // null gives none
    explicit Value(const std::string& v);
    explicit Value(std::string&& v);
    explicit Value(const ValueVector& v);
    explicit Value(ValueVector&& v);
    explicit Value(const ValueMap& v);
    explicit Value(ValueMap&& v);
    explicit Value(const ValueMapIntKey& v);
    explicit Value(ValueMapIntKey&& v);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(int v);
    Value& operator=(float v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const char* v);
    Value& operator=(const std::string& v);
    Value& operator=(std::string&& v);
    Value& operator=(const ValueVector& v);
    Value& operator=(ValueVector&& v);
    Value& operator=(const ValueMap& v);
    Value& operator=(ValueMap&& v);
    Value& operator=(const ValueMapIntKey& v);
    Value& operator=(ValueMapIntKey&& v);

    // Same type and same content (containers compared deeply).
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }
    void clear();

    // Lenient scalar reads: a string gives its leading number (else 0), a bool 0 or 1, none 0.
    int asInt() const;
    unsigned asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    // Numbers: non-zero; strings: anything but "", "0" and "false"; none and containers: false.
    bool asBool() const;
    // Numbers and bools printed; none and containers give "".
    std::string asString() const;

    // Containers of another type read as empty. The mutable forms turn this value into an empty
    // container of the asked type first (none silently, another type with a log line).
    const ValueVector& asValueVector() const;
    ValueVector& asValueVector();
    const ValueMap& asValueMap() const;
    ValueMap& asValueMap();
    const ValueMapIntKey& asIntKeyMap() const;
    ValueMapIntKey& asIntKeyMap();

    // A readable dump for logs and test failures; map keys sorted.
    std::string getDescription() const;

private:
    void copyFrom(const Value& other);
    void moveFrom(Value& other) noexcept;
    bool becomeContainer(Type type);

    union Storage {
        int i;
        float f;
        double d;
        bool b;
        std::string* s;
        ValueVector* vec;
        ValueMap* map;
        ValueMapIntKey* imap;
    } _u{0};
    Type _type = Type::NONE;
};

// Writes getDescription() (test failures print values so).
std::ostream& operator<<(std::ostream& os, const Value& v);

// Shortest text that reads back to the same number ("0.1", "3", "1e+20").
std::string formatNumber(float v);
std::string formatNumber(double v);

}  // namespace eng
