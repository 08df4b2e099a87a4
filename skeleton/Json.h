// A small reentrant JSON reader: a tree of nodes with case-insensitive, first-match key lookup.
#pragma once

#include <cstddef>
#include <string>

namespace skel {

class Json {
public:
    enum Type { NullType, FalseType, TrueType, NumberType, StringType, ArrayType, ObjectType };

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

    // Nodes and their texts live in the document's blocks until the root is disposed.
    Type type = NullType;
    int size = 0;                // number of items of an array or object
    const char* name;            // key within the parent object, "" otherwise; never null
    const char* valueString;     // string value, "" for other types; never null (ends at a \u0000 escape)
    int valueInt = 0;            // number truncated toward zero (clamped to the int range)
    float valueFloat = 0;        // the double rounded to the nearest float
    double valueDouble = 0;      // correctly rounded
    Json* child = nullptr;       // first item of an array or object
    Json* next = nullptr;        // next sibling

private:
    Json();
    // Copies only inside the reader (items are built on a stack, then moved into the document).
    Json(const Json&) = default;
    Json& operator=(const Json&) = default;
    friend class JsonParser;
    friend struct JsonDocument;
};

}  // namespace skel
