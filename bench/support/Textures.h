// Benchmark textures: RGBA pictures of a repeating byte pattern, autoreleased.
#pragma once

#include <vector>

#include "engine/render/Texture2D.h"

namespace benchsupport {

inline eng::Texture2D* makeTexture(int w, int h, int seed) {
    std::vector<unsigned char> px(size_t(w) * h * 4);
    for (size_t k = 0; k < px.size(); ++k) px[k] = (unsigned char)(k * 7 + seed * 31);
    auto* t = new eng::Texture2D();
    t->initWithData(px.data(), px.size(), eng::Texture2D::PixelFormat::RGBA8888, w, h);
    t->autorelease();
    return t;
}

}  // namespace benchsupport
