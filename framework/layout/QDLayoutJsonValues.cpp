// Value objects of the newer layout export.
#include "framework/layout/QDLayoutJsonValues.h"

#include <cmath>
#include <cstdint>

#include "skeleton/Json.h"

using skel::Json;

namespace qdlayout {

namespace {

// Far below a hundredth, far above the error of a decimal read into binary at layout magnitudes.
constexpr double kHundredthSlack = 1e-6;

// Lets a boolean stand where a number is expected: true counts as 1, while false, strings, null
// and containers count as 0.
double numberOf(const Json* item) {
    if (item->type == Json::NumberType) return item->valueDouble();
    return item->type == Json::TrueType ? 1 : 0;
}

}  // namespace

float hundredths(double v) {
    // For 0.29 the product is 28.999999999999996; the slack of about 0.00003 lifts it past 29, so
    // trunc gives 29 and not 28. A real fraction is still cut: 0.289 becomes 28.9 and then 0.28.
    // Negative values get the slack downwards, so -0.29 keeps its hundredth as well.
    double scaled = v * 100;
    scaled += scaled < 0 ? -kHundredthSlack * std::fabs(scaled) - kHundredthSlack
                         : kHundredthSlack * scaled + kHundredthSlack;
    return static_cast<float>(std::trunc(scaled) / 100);
}

bool hasItem(const Json* object, const char* key) {
    return object && Json::getItem(object, key);
}

float readHundredths(const Json* object, const char* key, float def) {
    const Json* item = object ? Json::getItem(object, key) : nullptr;
    // The default is returned as given, without being cut to hundredths.
    return item ? hundredths(numberOf(item)) : def;
}

float readFloat(const Json* object, const char* key, float def) {
    return object ? Json::getFloat(object, key, def) : def;
}

int readInt(const Json* object, const char* key, int def) {
    return object ? Json::getInt(object, key, def) : def;
}

std::string readString(const Json* object, const char* key, const char* def) {
    const char* s = object ? Json::getString(object, key, def) : def;
    // A null default ends up as an empty string, since std::string must not be built from a null
    // pointer.
    return s ? std::string(s) : std::string();
}

eng::Vec2 readPoint(const Json* object, const char* key) {
    const Json* p = object ? Json::getItem(object, key) : nullptr;
    if (!p) return eng::Vec2();
    // A point with one coordinate missing keeps the other: X alone gives (X, 0).
    return eng::Vec2(readHundredths(p, "X", 0), readHundredths(p, "Y", 0));
}

bool readSize(const Json* object, const char* key, eng::Size& size) {
    const Json* p = object ? Json::getItem(object, key) : nullptr;
    if (!p) return false;
    size = eng::Size(readHundredths(p, "X", 0), readHundredths(p, "Y", 0));
    return true;
}

eng::Vec2 readScalePair(const Json* object, const char* key, float def) {
    const Json* p = object ? Json::getItem(object, key) : nullptr;
    if (!p) return eng::Vec2(def, def);
    return eng::Vec2(readHundredths(p, "ScaleX", def), readHundredths(p, "ScaleY", def));
}

eng::Color3B readColor(const Json* object, const char* key) {
    const Json* c = object ? Json::getItem(object, key) : nullptr;
    if (!c) return eng::Color3B::WHITE;
    // Masking wraps values outside the byte range instead of clamping them: 256 gives 0, 300 gives
    // 44 and -1 gives 255.
    auto byte = [&](const char* k) { return static_cast<uint8_t>(Json::getInt(c, k, 255) & 0xff); };
    return eng::Color3B(byte("R"), byte("G"), byte("B"));
}

std::string readFilePath(const Json* object, const char* key) {
    const Json* f = object ? Json::getItem(object, key) : nullptr;
    return f ? readString(f, "Path", "") : std::string();
}

eng::BlendFunc readBlendFunc(const Json* object, const char* key) {
    const Json* b = object ? Json::getItem(object, key) : nullptr;
    if (!b) return eng::BlendFunc{1, 771};
    // Each factor falls back separately, so an object holding just Src still gets 771 for Dst.
    return eng::BlendFunc{static_cast<unsigned>(Json::getInt(b, "Src", 1)),
                          static_cast<unsigned>(Json::getInt(b, "Dst", 771))};
}

}  // namespace qdlayout
