// Helpers for the render tests.
#include "tests/engine/render/render_test_util.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

namespace rtest {

// mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy of the
// template. If it fails, _path stays empty and the destructor does nothing.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/render_test_XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) _path = buf.data();
}

TempDir::~TempDir() {
    if (_path.empty()) return;
    if (DIR* d = opendir(_path.c_str())) {
        while (dirent* e = readdir(d)) {
            // Skips the folder's entries for itself and its parent, which must not be removed.
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            std::remove((_path + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    // rmdir only removes an empty folder, so the files have to go first.
    rmdir(_path.c_str());
}

// Reads in 4096-byte pieces. A missing file and an empty one both give an empty vector; fileExists
// tells them apart.
std::vector<unsigned char> readBytes(const std::string& path) {
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Replaces existing content; empty input still creates a file of length zero.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Counts hidden entries and subfolders too, and returns 0 when the folder can't be opened.
size_t filesIn(const std::string& dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
        closedir(d);
    }
    return n;
}

eng::Image* solidImage(int w, int h, eng::Color4B c) {
    // Widening w first keeps the whole product in size_t.
    std::vector<unsigned char> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
        px[i + 3] = c.a;
    }
    auto* img = new eng::Image();
    img->initWithRawData(px.data(), px.size(), w, h);
    return img;
}

eng::Texture2D* whiteTexture() {
    const unsigned char px[4] = {255, 255, 255, 255};
    auto* t = new eng::Texture2D();
    t->initWithData(px, 4, eng::Texture2D::PixelFormat::RGBA8888, 1, 1);
    return t;
}

// Positions have y going up while v goes down the texture, so the top corners (y1) take v = 0 and
// the bottom ones v = 1.
eng::V3F_C4B_T2F_Quad quadAt(float x0, float y0, float x1, float y1, eng::Color4B c) {
    eng::V3F_C4B_T2F_Quad q;
    q.tl = {eng::Vec3(x0, y1, 0), c, eng::Tex2F(0, 0)};
    q.bl = {eng::Vec3(x0, y0, 0), c, eng::Tex2F(0, 1)};
    q.tr = {eng::Vec3(x1, y1, 0), c, eng::Tex2F(1, 0)};
    q.br = {eng::Vec3(x1, y0, 0), c, eng::Tex2F(1, 1)};
    return q;
}

// The channels are promoted to int before subtracting, so 0 - 1 is -1 and doesn't wrap to 255.
bool near(eng::Color4B a, eng::Color4B b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

std::string str(eng::Color4B c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return buf;
}

}  // namespace rtest
