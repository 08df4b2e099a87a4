// Helpers for the render tests: temporary folders, solid images and textures, quads at pixel rectangles.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/render/Vertex.h"

namespace eng {
class Image;
class Texture2D;
}  // namespace eng

namespace rtest {

// A fresh folder under the system temp dir, removed with everything in it by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool fileExists(const std::string& path);
size_t filesIn(const std::string& dir);

// w x h of one colour (owned by the caller: release it).
eng::Image* solidImage(int w, int h, eng::Color4B c);
// A 1x1 white texture (owned: release it).
eng::Texture2D* whiteTexture();
// A quad covering [x0, x1] x [y0, y1] in one colour, full texture.
eng::V3F_C4B_T2F_Quad quadAt(float x0, float y0, float x1, float y1, eng::Color4B c);

// Channel-wise |a - b| <= tol.
bool near(eng::Color4B a, eng::Color4B b, int tol = 1);
std::string str(eng::Color4B c);

}  // namespace rtest
