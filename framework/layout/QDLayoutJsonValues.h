// Value objects of the newer layout export (points, sizes, scale pairs, colours, file references, blend
// functions) read from the runtime's JSON reader; shared by the layout reader, its timelines and the
// preloader.
#pragma once

#include <string>

#include "engine/base/Types.h"

namespace skel {
class Json;
}  // namespace skel

namespace qdlayout {

// Truncated toward zero to two decimals. A value a hair under its hundredth in binary (0.29 is 0.28999...)
// keeps that hundredth.
float hundredths(double v);
// A number item truncated to hundredths; def when absent (true reads 1, other kinds 0).
float readHundredths(const skel::Json* object, const char* key, float def);
// The object's number ("X", "Y" and the like) as it stands; def when absent.
float readFloat(const skel::Json* object, const char* key, float def);
int readInt(const skel::Json* object, const char* key, int def);
// def when absent or not a string.
std::string readString(const skel::Json* object, const char* key, const char* def);
bool hasItem(const skel::Json* object, const char* key);

// {"X", "Y"} in hundredths, (0, 0) when absent.
eng::Vec2 readPoint(const skel::Json* object, const char* key);
// {"X", "Y"} in hundredths; false (size untouched) when absent.
bool readSize(const skel::Json* object, const char* key, eng::Size& size);
// {"ScaleX", "ScaleY"} in hundredths, each def when absent (the object absent: (def, def)).
eng::Vec2 readScalePair(const skel::Json* object, const char* key, float def);
// {"R", "G", "B"} low 8 bits, 255 each; white when absent.
eng::Color3B readColor(const skel::Json* object, const char* key);
// The "Path" of a file reference; "" when absent.
std::string readFilePath(const skel::Json* object, const char* key);
// {"Src", "Dst"}, (1, 771) when absent.
eng::BlendFunc readBlendFunc(const skel::Json* object, const char* key);

}  // namespace qdlayout
