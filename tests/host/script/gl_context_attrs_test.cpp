// The offscreen GL context is made with the context attributes the app answers, today's values by default.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "engine/director/View.h"
#include "host/gl/EglContext.h"

namespace {

// Creates a small offscreen context for each set of attributes, makes it current and asks GL for
// the depth, stencil and alpha bits it really has. The match is exact, so a context with more bits
// than requested fails too.
TEST(GLContextAttrs, TheOffscreenContextHasTheBitsAskedFor) {
    struct Case {
        const char* name;
        eng::GLContextAttrs attrs;
        int depth, stencil, alpha;
    };
    const Case cases[] = {
        {"today's values", eng::GLContextAttrs{}, 24, 8, 8},
        {"depth 16, no stencil", eng::GLContextAttrs{8, 8, 8, 8, 16, 0}, 16, 0, 8},
        {"no depth, no stencil", eng::GLContextAttrs{8, 8, 8, 8, 0, 0}, 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<host::EglContext> ctx = host::EglContext::create(16, 16, c.attrs);
        ASSERT_TRUE(ctx);
        ASSERT_TRUE(ctx->makeCurrent());
        // GL leaves the variable untouched when a query fails, so -1 keeps such a failure from
        // passing as an expected 0.
        GLint depth = -1, stencil = -1, alpha = -1;
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(stencil, c.stencil);
        EXPECT_EQ(alpha, c.alpha);
    }
}

}  // namespace
