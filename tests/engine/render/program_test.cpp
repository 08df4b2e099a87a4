// Programs: built-ins, compile and link errors, uniforms by name, program state identity.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/Program.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "tests/engine/render/render_test_util.h"
#include "tests/support/gl/GLTestSupport.h"

using eng::Color4B;
using eng::Program;
using eng::ProgramCache;
using eng::ProgramState;

namespace {

// The shader never reads v_color, so the vertex colour handed to drawWith has no effect here: the
// pixel is texture * tint * gain. The gain multiplies the whole vec4, alpha included. There is no
// precision statement, on which FragmentWithoutPrecisionStillCompiles depends.
const char* kTintFrag = R"(
varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec4 u_tint;
uniform float u_gain;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * u_tint * u_gain;
}
)";

// Starts every test with an empty log and silences the echo, since several tests provoke errors on
// purpose; drawWith turns a program state into one pixel that can be compared with a value worked
// out by hand.
class ProgramTest : public testgl::GLTest {
protected:
    void SetUp() override {
        testgl::GLTest::SetUp();
        eng::LogCapture::clear();
        eng::LogCapture::setEchoToStderr(false);
    }
    void TearDown() override {
        // The echo setting outlives the test, so it is put back before the base class finishes.
        eng::LogCapture::setEchoToStderr(true);
        testgl::GLTest::TearDown();
    }
    // A white quad over the whole viewport with the state, then the centre pixel.
    Color4B drawWith(ProgramState* state, Color4B vertexColor = Color4B::WHITE) {
        auto* white = rtest::whiteTexture();
        auto q = rtest::quadAt(0, 0, testgl::kWidth, testgl::kHeight, vertexColor);
        eng::QuadCommand cmd;
        // Blending is off, so the pixel read back is the shader's own output and not a mix with
        // the background. The vertices are already in pixels, hence the identity model-view.
        cmd.initQuads(0, white, state, eng::BlendFunc::DISABLE, &q, 1, eng::Mat4::IDENTITY);
        auto* r = eng::Renderer::getInstance();
        r->addCommand(cmd);
        r->render();
        // Released only after render(), when the draw that samples the texture has been issued.
        white->release();
        return testgl::readPixel(testgl::kWidth / 2, testgl::kHeight / 2);
    }
};

TEST_F(ProgramTest, BuiltinsExistWithTheirUniforms) {
    struct Case {
        const char* name;
        bool usesModelView;
        const char* uniform;
    };
    // The flag says whether the program takes the model-view in the shader. The programs without
    // it expect vertices already transformed on the CPU.
    const Case cases[] = {
        {eng::programs::POS_TEX_COLOR, true, "u_MVPMatrix"},
        {eng::programs::POS_TEX_COLOR_NOMVP, false, "u_PMatrix"},
        {eng::programs::POS_COLOR, true, "u_MVPMatrix"},
        {eng::programs::POS_UCOLOR, true, "u_color"},
        {eng::programs::POS_TEX_COLOR_GRAY, false, "u_texture"},
        {eng::programs::POS_TEX_A8_COLOR, false, "u_texture"},
    };
    for (const auto& c : cases) {
        Program* p = ProgramCache::getInstance()->get(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->usesModelView(), c.usesModelView) << c.name;
        EXPECT_NE(p->getUniformLocation(c.uniform), -1) << c.name << " " << c.uniform;
        // BuiltinMatricesComeFromTheProjectionStack passes index 0 straight to
        // glVertexAttribPointer, so it depends on a_position sitting there.
        EXPECT_EQ(p->getAttribLocation("a_position"), 0) << c.name;
    }
    EXPECT_NE(ProgramCache::getInstance()->get(eng::programs::POS_UCOLOR)->getUniformLocation("u_pointSize"), -1);
    EXPECT_EQ(ProgramCache::getInstance()->get("no_such_program"), nullptr);
    EXPECT_TRUE(eng::LogCapture::contains("no_such_program", "engine"));
}

TEST_F(ProgramTest, CompileAndLinkErrorsGiveNullWithGLsInfoLog) {
    struct Case {
        const char* name;
        std::string vs, fs;
        const char* logFragment;
    };
    // The first two cases fail in one compile stage each: an expression is missing, and an int is
    // assigned to a vec4, which GLSL ES does not convert. In the third both shaders are valid
    // alone, and only linking finds that the fragment shader reads a varying the vertex shader
    // does not declare.
    const Case cases[] = {
        {"vertex syntax", "void main() { gl_Position = ; }", eng::shaders::positionColorFrag, "vertex shader"},
        {"fragment type", eng::shaders::positionColorVert, "void main() { gl_FragColor = 1; }", "fragment shader"},
        {"link: varying never written", "attribute vec4 a_position; void main() { gl_Position = a_position; }",
         "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }", "link"},
    };
    for (const auto& c : cases) {
        // Without this a line left by the previous case could satisfy the checks of the next one.
        eng::LogCapture::clear();
        EXPECT_EQ(Program::create(c.vs, c.fs), nullptr) << c.name;
        EXPECT_TRUE(eng::LogCapture::contains(c.logFragment, "engine")) << c.name;
        // GL's own text is in the line, not just our prefix.
        bool hasInfo = false;
        // The stage name and the length must be found in the same line; over 40 characters counts
        // as carrying more than a bare prefix.
        for (const auto& l : eng::LogCapture::lines())
            if (l.text.find(c.logFragment) != std::string::npos && l.text.size() > 40) hasInfo = true;
        EXPECT_TRUE(hasInfo) << c.name;
    }
}

// GLSL ES fragment shaders have no default float precision, so one must be supplied for this
// source. The source also opens with an #extension directive, which has to stand before any
// ordinary declaration, so a precision statement cannot simply go in front of the text.
TEST_F(ProgramTest, FragmentWithoutPrecisionStillCompiles) {
    // The game writes effect fragments without a precision statement.
    Program* p = Program::create(eng::shaders::positionTextureColorNoMvpVert,
                                 "#extension GL_OES_standard_derivatives : enable\n" + std::string(kTintFrag));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->getUniformLocation("u_tint"), -1);
}

TEST_F(ProgramTest, UniformsByNameReachTheShader) {
    Program* p = Program::create(eng::shaders::positionTextureColorNoMvpVert, kTintFrag);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getUniformLocation("u_absent"), -1);
    ProgramState* s = ProgramState::create(p);
    s->setUniformVec4("u_tint", eng::Vec4(1.f, 0.5f, 0.f, 1.f));
    s->setUniformFloat("u_gain", 1.f);
    // White times the tint gives 255, 0.5 * 255 = 127.5 and 0; the tolerance of 1 in near() covers
    // rounding either way.
    EXPECT_TRUE(rtest::near(drawWith(s), Color4B(255, 128, 0, 255)));
    // Changed values are uploaded on the next draw; by location as well.
    s->setUniformFloat(p->getUniformLocation("u_gain"), 0.5f);
    // Gain 0.5 halves the previous result, and alpha drops to 128 as well because the shader
    // scales all four channels.
    EXPECT_TRUE(rtest::near(drawWith(s), Color4B(128, 64, 0, 128)));

    // An absent name is ignored, with one log line however often it is set.
    eng::LogCapture::clear();
    for (int i = 0; i < 3; ++i) s->setUniformFloat("u_absent", 1.f);
    EXPECT_EQ(eng::LogCapture::count("u_absent", "engine"), 1u);
    // Two entries remain, u_tint and u_gain: setting the gain by location replaced the value set
    // by name, and u_absent was not stored.
    EXPECT_EQ(s->uniformCount(), 2u);
}

TEST_F(ProgramTest, ExtraTexturesBindFromUnitOne) {
    const char* fs = R"(
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform sampler2D u_mask;
void main() { gl_FragColor = texture2D(u_texture, v_texCoord) * texture2D(u_mask, v_texCoord).a; }
)";
    Program* p = Program::create(eng::shaders::positionTextureColorNoMvpVert, fs);
    ASSERT_NE(p, nullptr);
    ProgramState* s = ProgramState::create(p);
    // Black with alpha 64 tells the channels apart: reading the mask's colour would give 0, while
    // reading its alpha gives 255 * 64 / 255 = 64 in all four channels.
    eng::Image* maskImg = rtest::solidImage(1, 1, Color4B(0, 0, 0, 64));
    auto* mask = new eng::Texture2D();
    ASSERT_TRUE(mask->initWithImage(maskImg));
    s->setUniformTexture("u_mask", mask);
    EXPECT_TRUE(rtest::near(drawWith(s), Color4B(64, 64, 64, 64)));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0) << "unit 0 stays active for raw texture calls";
    mask->release();
    maskImg->release();
}

TEST_F(ProgramTest, GrayProgramUsesLuminanceAndKeepsAlpha) {
    ProgramState* s = ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR_GRAY);
    ASSERT_NE(s, nullptr);
    // Compares pointers: the same name must return the same object, not merely an equal one.
    EXPECT_EQ(ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR_GRAY), s) << "shared per name";
    // 0.299 * 255 = 76
    Color4B got = drawWith(s, Color4B(255, 0, 0, 255));
    EXPECT_TRUE(rtest::near(got, Color4B(76, 76, 76, 255), 2)) << rtest::str(got);
    // Blue gives 0.114 * 255 = 29. With alpha at 200 the grey must stay 29; scaled by alpha it
    // would be about 23, outside the tolerance of 2.
    got = drawWith(s, Color4B(0, 0, 255, 200));
    EXPECT_TRUE(rtest::near(got, Color4B(29, 29, 29, 200), 2)) << rtest::str(got);
}

TEST_F(ProgramTest, StatesCompareByProgramAndUniformValues) {
    Program* p = Program::create(eng::shaders::positionTextureColorNoMvpVert, kTintFrag);
    // Built from the same sources as p, so only the identity of the program object can tell the
    // two apart.
    Program* q = Program::create(eng::shaders::positionTextureColorNoMvpVert, kTintFrag);
    ASSERT_TRUE(p && q);
    auto make = [](Program* prog, float gain) {
        ProgramState* s = ProgramState::create(prog);
        s->setUniformFloat("u_gain", gain);
        return s;
    };
    ProgramState* a = make(p, 1.f);
    EXPECT_TRUE(a->equals(*a));
    EXPECT_TRUE(a->equals(*make(p, 1.f)));
    EXPECT_FALSE(a->equals(*make(p, 2.f)));
    EXPECT_FALSE(a->equals(*make(q, 1.f))) << "another program";
    ProgramState* more = make(p, 1.f);
    more->setUniformVec4("u_tint", eng::Vec4(1, 1, 1, 1));
    EXPECT_FALSE(a->equals(*more)) << "an extra uniform";
    // Here the state with fewer uniforms is on the left and in the check above too, so a
    // comparison that walked only its own uniforms would wrongly report both pairs as equal.
    EXPECT_FALSE(ProgramState::create(p)->equals(*a)) << "nothing set vs a value";
}

TEST_F(ProgramTest, BuiltinMatricesComeFromTheProjectionStack) {
    // pos_ucolor: u_MVPMatrix = projection * mv; a unit square scaled by mv fills the left half.
    ProgramState* s = ProgramState::create(ProgramCache::getInstance()->get(eng::programs::POS_UCOLOR));
    s->setUniformVec4("u_color", eng::Vec4(0, 1, 0, 1));
    eng::Mat4 mv = eng::Mat4::createScale(testgl::kWidth / 2.f, float(testgl::kHeight), 1);
    // Makes the program current and uploads its matrices and uniforms, since this test draws with
    // raw GL calls and not through the renderer.
    s->apply(mv);
    // Four xyz corners in strip order: (0,0), (1,0), (0,1), (1,1). The scale stretches them to
    // half the viewport's width and its full height.
    const float square[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    eng::gl::enableVertexAttribs(eng::gl::VERTEX_ATTRIB_FLAG_POSITION);
    // The last argument is a pointer to client memory, which GL reads as such only while no buffer
    // is bound to GL_ARRAY_BUFFER.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, square);
    // One and zero replace the destination, so the colour arrives unblended.
    eng::gl::blendFunc(GL_ONE, GL_ZERO);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(testgl::readPixel(10, 64), Color4B(0, 255, 0, 255));
    EXPECT_EQ(testgl::readPixel(100, 64), Color4B(0, 0, 0, 255));
}

}  // namespace
