// Model-view and projection matrix stacks, shared by the director, renderer and programs.
#pragma once

#include <vector>

#include "engine/base/Mat4.h"

namespace eng {

enum class MatrixStackType { MODELVIEW, PROJECTION };

// GL thread only. Each stack always holds at least one matrix (identity at start); popping the last one is
// refused with a log line.
class MatrixStack {
public:
    // Inline: every node's visit pushes and pops.
    static MatrixStack* getInstance() {
        static MatrixStack instance;
        return &instance;
    }

    void push(MatrixStackType type);  // duplicates the top
    void push(MatrixStackType type, const Mat4& m) { stack(type).push_back(m); }  // push then load m
    void pop(MatrixStackType type) {
        auto& s = stack(type);
        if (s.size() > 1)
            s.pop_back();
        else
            refuseLastPop(type);
    }
    void load(MatrixStackType type, const Mat4& m);
    void loadIdentity(MatrixStackType type) { load(type, Mat4::IDENTITY); }
    void multiply(MatrixStackType type, const Mat4& m);  // top = top * m
    const Mat4& get(MatrixStackType type) const;
    size_t depth(MatrixStackType type) const;
    // Both stacks back to a single identity.
    void reset();

private:
    void refuseLastPop(MatrixStackType type);
    std::vector<Mat4>& stack(MatrixStackType type) {
        return type == MatrixStackType::MODELVIEW ? _modelView : _projection;
    }
    const std::vector<Mat4>& stack(MatrixStackType type) const {
        return type == MatrixStackType::MODELVIEW ? _modelView : _projection;
    }
    std::vector<Mat4> _modelView{Mat4::IDENTITY};
    std::vector<Mat4> _projection{Mat4::IDENTITY};
};

}  // namespace eng
