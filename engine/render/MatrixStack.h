// Model-view and projection matrix stacks, shared by the director, renderer and programs.
#pragma once

#include <deque>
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

    void push(MatrixStackType type);                 // duplicates the top
    void push(MatrixStackType type, const Mat4& m);  // push then load m
    // Push m itself, not a copy: m must stay alive until the matching pop (a node's model-view during its
    // visit). A later load or multiply on that level writes the level's own matrix, never m.
    void pushRef(MatrixStackType type, const Mat4& m) { stack(type).tops.push_back(&m); }
    void pop(MatrixStackType type) {
        auto& s = stack(type);
        if (s.tops.size() > 1)
            s.tops.pop_back();
        else
            refuseLastPop(type);
    }
    void load(MatrixStackType type, const Mat4& m);
    void loadIdentity(MatrixStackType type) { load(type, Mat4::IDENTITY); }
    void multiply(MatrixStackType type, const Mat4& m);  // top = top * m
    const Mat4& get(MatrixStackType type) const { return *stack(type).tops.back(); }
    size_t depth(MatrixStackType type) const { return stack(type).tops.size(); }
    // Both stacks back to a single identity.
    void reset();

private:
    // Each level reads a matrix: its own (in own, whose elements never move) or one pushed by reference.
    struct Stack {
        std::vector<const Mat4*> tops;
        std::deque<Mat4> own;
        Stack() : own(1, Mat4::IDENTITY) { tops.push_back(&own[0]); }
        Stack(const Stack&) = delete;  // tops point into own
        Stack& operator=(const Stack&) = delete;
        // The top level's own matrix, made the one it reads.
        Mat4& ownTop();
    };
    void refuseLastPop(MatrixStackType type);
    Stack& stack(MatrixStackType type) {
        return type == MatrixStackType::MODELVIEW ? _modelView : _projection;
    }
    const Stack& stack(MatrixStackType type) const {
        return type == MatrixStackType::MODELVIEW ? _modelView : _projection;
    }
    Stack _modelView;
    Stack _projection;
};

}  // namespace eng
