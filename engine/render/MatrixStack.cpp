// The model-view and projection stacks.
#include "engine/render/MatrixStack.h"

#include "engine/platform/Log.h"

namespace eng {

void MatrixStack::push(MatrixStackType type) {
    auto& s = stack(type);
    s.push_back(s.back());
}

void MatrixStack::refuseLastPop(MatrixStackType type) {
    ENG_LOG("MatrixStack: pop of the last %s matrix refused",
            type == MatrixStackType::MODELVIEW ? "model-view" : "projection");
}

void MatrixStack::load(MatrixStackType type, const Mat4& m) { stack(type).back() = m; }

void MatrixStack::multiply(MatrixStackType type, const Mat4& m) {
    auto& top = stack(type).back();
    top = top * m;
}

const Mat4& MatrixStack::get(MatrixStackType type) const { return stack(type).back(); }

size_t MatrixStack::depth(MatrixStackType type) const { return stack(type).size(); }

void MatrixStack::reset() {
    _modelView.assign(1, Mat4::IDENTITY);
    _projection.assign(1, Mat4::IDENTITY);
}

}  // namespace eng
