// A small reentrant JSON reader: a tree of nodes with case-insensitive, first-match key lookup.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

#include "engine/base/Numbers.h"

namespace skel {

class Json {
public:
    enum Type : unsigned char { NullType, FalseType, TrueType, NumberType, StringType, ArrayType, ObjectType };

    // Parses text of the given length (no NUL needed; a UTF-8 byte-order mark is skipped).
    // Returns the root, or null with getError() set (nothing is logged: the caller reports it, naming its file).
    static Json* create(const char* text, size_t length);
    static Json* create(const char* text);
    static Json* create(const std::string& text) { return create(text.data(), text.size()); }
    // Frees a whole document; only the root can be disposed (other nodes belong to it, so the call is ignored).
    static void dispose(Json* root);
    // The last parse error of the calling thread; "" after a successful parse.
    static const char* getError();

    // The first item of an object whose name equals key, ignoring ASCII case; null when none.
    static Json* getItem(const Json* object, const char* key);
    // def when absent or not a string.
    static const char* getString(const Json* object, const char* key, const char* def);
    // def when absent; a number gives its value, true 1, anything else 0.
    static float getFloat(const Json* object, const char* key, float def);
    static int getInt(const Json* object, const char* key, int def);

    // Nodes and their texts live in the document's blocks until the root is disposed. A node is three words:
    // a number, a string's text and a list's first item share one slot (the type says which), and the items
    // of a list lie side by side, so next() is the node after it unless it is the last.
    Type type = NullType;

private:
    bool last_ = true;  // beside type, so the node stays three words

public:
    int size = 0;         // number of items of an array or object
    const char* name;     // key within the parent object, "" otherwise; never null

    // String value, "" for other types; never null (ends at a \u0000 escape).
    const char* valueString() const { return type == StringType ? value_.string : ""; }
    // Correctly rounded; true gives 1, other non-numbers 0.
    double valueDouble() const { return type <= NumberType ? value_.number : 0.0; }
    // The double rounded to the nearest float.
    float valueFloat() const { return eng::roundToFloat(valueDouble()); }
    // The double truncated toward zero, clamped to the int range.
    int valueInt() const {
        double v = valueDouble();
        return v >= double(INT_MAX) ? INT_MAX : v <= double(INT_MIN) ? INT_MIN : int(v);
    }
    // First item of an array or object; null for other types and empty lists.
    Json* child() const { return type >= ArrayType ? value_.child : nullptr; }
    // Next sibling; null for the last item and the root.
    Json* next() const { return last_ ? nullptr : const_cast<Json*>(this + 1); }

private:
    // Null and false hold the number 0, true 1; an empty list a null child.
    union Value {
        double number;
        const char* string;
        Json* child;
    };

    Value value_ = {0.0};

    Json();
    // Copies only inside the reader (items are built on a stack, then moved into the document).
    Json(const Json&) = default;
    Json& operator=(const Json&) = default;
    friend class JsonParser;
    friend struct JsonDocument;
};

}  // namespace skel
