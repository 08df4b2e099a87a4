// The sprite shaders: the program cache, gray mode, the blur programs and the other effects, drawn and read
// back.
#include <GLES2/gl2.h>

#include "engine/platform/Log.h"
#include "engine/render/Program.h"
#include "engine/render/TextureCache.h"
#include "framework/shaders/QDSpriteShader.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "tests/framework/widgets/WidgetsFixture.h"

using eng::Color4B;
using eng::Vec2;

namespace {

// Draws small pictures of known colours through the effect sprites and compares single pixels with
// values worked out by hand. SetUp writes the pictures, and at0() puts a sprite's corner on the
// origin so that pixel and texel columns line up. The pixel checks read what was drawn last, so
// each drawing has to come right before its checks. Programs are kept by name and shared, which
// the first test checks without drawing.
const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), WHITE(255, 255, 255, 255), BLACK(0, 0, 0, 255);

class ShaderTest : public wtest::WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        if (HasFatalFailure()) return;
        asset("red.png", 16, 16, RED);
        // Left half white, right half black: an edge for the blurs.
        wtest::Picture edge(32, 32, WHITE);
        edge.fill(16, 0, 32, 32, BLACK);
        asset("edge.png", edge);
        asset("mask.png", 16, 16, Color4B(128, 64, 255, 255));
        asset("clear.png", 16, 16, Color4B(0, 0, 0, 0));
    }
    template <class T>
    T* at0(T* s) {
        s->setAnchorPoint(Vec2(0, 0));
        return s;
    }
    eng::Texture2D* tex(const char* f) { return eng::TextureCache::getInstance()->addImage(f); }
};

TEST_F(ShaderTest, ProgramsAreBuiltOncePerName) {
    eng::Program* gray = QDSpriteShaderGray::getShader();
    ASSERT_NE(gray, nullptr);
    // A second request by the name gets the cached program, whatever source comes with it.
    EXPECT_EQ(QDSpriteShader::addShader("gray", "void main() { gl_FragColor = vec4(1.0); }"), gray);
    EXPECT_EQ(QDSpriteShader::getShader("gray"), gray);
    EXPECT_EQ(QDSpriteShader::getShader("never-added"), nullptr);
    // The log is emptied first so that a line found afterwards comes from this failed build. A
    // failed program must not be cached either, so the name still yields null.
    eng::LogCapture::clear();
    EXPECT_EQ(QDSpriteShader::addShader("broken", "void main() { this is not glsl }"), nullptr);
    EXPECT_FALSE(eng::LogCapture::lines().empty());
    EXPECT_EQ(QDSpriteShader::getShader("broken"), nullptr);
}

TEST_F(ShaderTest, GrayModeDrawsLuminanceAndComesBack) {
    QDLayer* layer = QDLayer::create();
    QDSprite* s = at0(QDSprite::create("red.png"));
    layer->addChild(s);
    // Set on the layer, the mode has to reach its child sprite. Pure red gives 255 x 0.299, about
    // 76, in each colour channel.
    layer->setGrayEnabled(true, true);
    EXPECT_TRUE(s->isGrayEnabled());
    EXPECT_EQ(s->getGLProgram(), QDSpriteShaderGray::getShader());
    drawNode(layer);
    EXPECT_PX(4, 4, Color4B(76, 76, 76, 255));
    layer->setGrayEnabled(false, true);
    drawNode(layer);
    EXPECT_PX(4, 4, RED);

    QDSpriteShaderGray* g = QDSpriteShaderGray::create("red.png");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isGrayEnabled());
    drawNode(at0(g));
    EXPECT_PX(4, 4, Color4B(76, 76, 76, 255));
    EXPECT_EQ(QDSpriteShaderGray::create("missing.png"), nullptr);
}

TEST_F(ShaderTest, BlursSoftenTheEdgeOnly) {
    struct Case {
        const char* name;
        QDSprite* sprite;
    };
    QDSpriteShaderBlur* blur = QDSpriteShaderBlur::create("edge.png");
    ASSERT_NE(blur, nullptr);
    EXPECT_FLOAT_EQ(blur->getBlurRadius(), 5);
    EXPECT_FLOAT_EQ(blur->getBlurSampleNum(), 3);
    // Both setters refuse these values, so the defaults of 5 and 3 stand.
    blur->setBlurRadius(0);
    blur->setBlurSampleNum(1);
    EXPECT_FLOAT_EQ(blur->getBlurRadius(), 5);
    EXPECT_FLOAT_EQ(blur->getBlurSampleNum(), 3);
    eng::Program* quick = QDSpriteShaderBlurQuick::getShader();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(QDSpriteShader::getShader("blurQuick"), quick);
    const Case cases[] = {{"blur", blur}, {"blurQuick", QDSpriteShaderBlurQuick::create("edge.png")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.sprite, nullptr);
        drawNode(at0(c.sprite));
        // Columns 15 and 16 are the last white and the first black one. Each must be mixed with
        // the other side yet stay on its own half of 128, while columns 4 and 28, about 12 away
        // from the edge, are out of the blur's reach.
        Color4B nearEdgeWhite = wtest::px(15, 16), nearEdgeBlack = wtest::px(16, 16);
        EXPECT_LT(nearEdgeWhite.r, 250);
        EXPECT_GT(nearEdgeWhite.r, 128);
        EXPECT_GT(nearEdgeBlack.r, 5);
        EXPECT_LT(nearEdgeBlack.r, 128);
        EXPECT_PX(4, 16, WHITE);
        EXPECT_PX(28, 16, BLACK);
    }
}

TEST_F(ShaderTest, MaskEffectsCompute) {
    // texel t = (1, 0, 0), mask m = (0.5, 0.25, 1).
    struct Case {
        const char* name;
        QDSpriteShader* sprite;
        Color4B expected;
    };
    // The product is 1 x 0.5 = 0.5 in red, or 128. The screen formula 1 - (1 - t)(1 - m) gives
    // 0.25 in green, or 64, and 1 in the other two. The mask's saturation is 1 like the texel's,
    // so the saturation case stays red. The color case takes the mask's hue and saturation at
    // lightness 0.5, where hue 260 has a red part of 20 / 60, or 85.
    const Case cases[] = {
        {"screen holds the product", QDSpriteShaderScreen::create("red.png"), Color4B(128, 0, 0, 255)},
        {"multiply holds the screen formula", QDSpriteShaderMultiply::create("red.png"), Color4B(255, 64, 255, 255)},
        {"overlay", QDSpriteShaderOverlay::create("red.png"), Color4B(255, 0, 0, 255)},
        // Hue of the mask (about 260 degrees) at the texel's full saturation and lightness 0.5.
        {"hue", QDSpriteShaderHue::create("red.png"), Color4B(85, 0, 255, 255)},
        // Lightness of the mask (0.625) with the texel's hue and saturation.
        {"luminosity", QDSpriteShaderLuminosity::create("red.png"), Color4B(255, 64, 64, 255)},
        {"saturation", QDSpriteShaderSaturation::create("red.png"), Color4B(255, 0, 0, 255)},
        {"color", QDSpriteShaderColor::create("red.png"), Color4B(85, 0, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.sprite, nullptr);
        ASSERT_NE(c.sprite->getShaderProgram(), nullptr);
        c.sprite->setMaskTexture(tex("mask.png"));
        drawNode(at0(c.sprite));
        // A margin of 4 per channel allows for rounding on the way to hue and back.
        EXPECT_TRUE(wtest::near(wtest::px(4, 4), c.expected, 4)) << wtest::str(wtest::px(4, 4));
    }
    // A transparent mask texel leaves the sprite's texel as it is.
    QDSpriteShaderHue* hue = QDSpriteShaderHue::create("red.png");
    hue->setMaskTexture(tex("clear.png"));
    drawNode(at0(hue));
    EXPECT_PX(4, 4, RED);
}

TEST_F(ShaderTest, ColorHslAndMosaicDraw) {
    QDSpriteShaderColorHSL* hsl = QDSpriteShaderColorHSL::create("red.png");
    ASSERT_NE(hsl, nullptr);
    hsl->setMaskColor(eng::Color3B(0, 255, 0));
    // The mask colour is kept as hue, saturation and lightness, so y is the saturation, 1 for pure
    // green.
    EXPECT_FLOAT_EQ(hsl->getMaskColor().y, 1.f);
    // Hue of green, saturation 1 x 1, lightness 0.5 x 0.5: dark green.
    drawNode(at0(hsl));
    EXPECT_PX(4, 4, Color4B(0, 128, 0, 255));
    // Doubling brings the lightness from 0.25 back to 0.5, which is full green.
    hsl->setLuminosityScale(2);
    drawNode(hsl);
    EXPECT_PX(4, 4, GREEN);

    QDSpriteShaderMosaic* mosaic = QDSpriteShaderMosaic::create("edge.png");
    ASSERT_NE(mosaic, nullptr);
    EXPECT_FLOAT_EQ(mosaic->getMosaic(), 12);
    mosaic->setMosaic(-1);
    EXPECT_FLOAT_EQ(mosaic->getMosaic(), 12);
    mosaic->setMosaic(4);
    drawNode(at0(mosaic));
    // A cell across the edge is one grey: every pixel of the cell at (16..19, 4..7) matches its first.
    Color4B first = wtest::px(16, 4);
    // These bounds show that the cell mixes both halves; the comparison below would also hold for
    // a cell of plain white or black.
    EXPECT_GT(first.r, 5);
    EXPECT_LT(first.r, 250);
    for (int y = 4; y < 8; ++y)
        for (int x = 16; x < 20; ++x) EXPECT_PX(x, y, first);
}

TEST_F(ShaderTest, BlendEquationAppliesToOneSpriteOnly) {
    asset("half.png", 16, 16, Color4B(100, 100, 100, 255));
    QDLayer* root = QDLayer::create();
    QDSprite* base = at0(QDSprite::create("red.png"));
    QDSpriteBlendEquation* sub = at0(QDSpriteBlendEquation::create("half.png"));
    ASSERT_NE(sub, nullptr);
    sub->setBlendGlFuncSubtract();
    // With both factors at one, the equation works on the plain colours and the result is their
    // bare difference.
    sub->setBlendFunc(eng::BlendFunc{GL_ONE, GL_ONE});
    QDSprite* after = at0(QDSprite::create("half.png"));
    // At x = 20 it is clear of the two 16-point sprites, so it is drawn onto black alone.
    after->setPosition(20, 0);
    after->setBlendFunc(eng::BlendFunc{GL_ONE, GL_ONE});
    root->addChild(base);
    root->addChild(sub);
    root->addChild(after);
    drawNode(root);
    // Subtract: src - dst = (100 - 255) clamps to 0 in red, 100 in green and blue (alpha 255 - 255).
    EXPECT_PX(4, 4, Color4B(0, 100, 100, 0));
    // The sprite after it adds again onto black.
    EXPECT_PX(24, 4, Color4B(100, 100, 100, 255));
    // The blend equation is context state that outlasts the draw call, so a subtract left on would
    // change whatever is drawn next.
    GLint eq = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
    EXPECT_EQ(eq, GL_FUNC_ADD);
}

}  // namespace
