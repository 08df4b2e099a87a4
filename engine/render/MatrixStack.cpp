// The model-view and projection stacks.
#include "engine/render/MatrixStack.h"

#include "engine/platform/Log.h"

namespace eng {

// Keeps the two matrix stacks by giving each level a pointer to the matrix it reads. A push adds
// an empty entry, and ownTop then points it at storage belonging to that depth, which later pushes
// reuse. Writers go through ownTop, so a matrix pushed by reference is left unchanged.
Mat4& MatrixStack::Stack::ownTop() {
    const size_t level = tops.size() - 1;
    while (own.size() <= level) own.emplace_back();
    tops[level] = &own[level];
    return own[level];
}

void MatrixStack::push(MatrixStackType type) {
    auto& s = stack(type);
    // A copy, so the new level keeps the value even if the matrix it came from changes.
    Mat4 top = *s.tops.back();
    s.tops.push_back(nullptr);
    s.ownTop() = top;
}

void MatrixStack::push(MatrixStackType type, const Mat4& m) {
    auto& s = stack(type);
    Mat4 copy = m;
    s.tops.push_back(nullptr);
    s.ownTop() = copy;
}

void MatrixStack::refuseLastPop(MatrixStackType type) {
    ENG_LOG("MatrixStack: pop of the last %s matrix refused",
            type == MatrixStackType::MODELVIEW ? "model-view" : "projection");
}

void MatrixStack::load(MatrixStackType type, const Mat4& m) {
    Mat4 copy = m;
    stack(type).ownTop() = copy;
}

void MatrixStack::multiply(MatrixStackType type, const Mat4& m) {
    auto& s = stack(type);
    // The product is taken before ownTop, which redirects a level pushed by reference to storage
    // that may hold an older value.
    Mat4 r = *s.tops.back() * m;
    s.ownTop() = r;
}

void MatrixStack::reset() {
    for (Stack* s : {&_modelView, &_projection}) {
        s->tops.assign(1, &s->own[0]);
        s->own[0] = Mat4::IDENTITY;
    }
}

}  // namespace eng
