// QDSpriteShader and its effects: initialisation with the effect's program, mask and uniforms at each draw.
#include "framework/shaders/QDSpriteShader.h"

#include "engine/base/Ref.h"
#include "engine/render/Program.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "framework/shaders/QDSpriteShaderSources.h"

// Ties a sprite to one fragment effect. Initialisation obtains the program for the source that a
// subclass returns and looks up uniform locations; each draw then queues a command that uploads
// the mask and the subclass's parameters ahead of the sprite's own drawing. Uploads go through the
// node's current program state and are skipped while that state belongs to another program, as it
// can in gray mode. The mask is reference counted, taken in the setter and given back in the
// destructor.
QDSpriteShader::~QDSpriteShader() { eng::safeRelease(maskTexture); }

void QDSpriteShader::setMaskTexture(eng::Texture2D* texture) { eng::safeAssign(maskTexture, texture); }

bool QDSpriteShader::initWithTexture(eng::Texture2D* texture, const eng::Rect& rect, bool rotated) {
    if (!QDSprite::initWithTexture(texture, rect, rotated)) return false;
    shaderProgram = addShader(getShaderName(), getShaderFrag());
    maskLocation = shaderProgram ? shaderProgram->getUniformLocation("u_mask") : -1;
    // Gray mode keeps its program over a new picture.
    if (shaderProgram && !isGrayEnabled()) setGLProgram(shaderProgram);
    // Runs even when no program could be made, so an override has to cope with a null
    // getShaderProgram(), as the HSL one does.
    onInitShaderEnded();
    return true;
}

// Gives the node's state only if it was made for this effect's program, because a uniform location
// found in one program means nothing in another.
eng::ProgramState* QDSpriteShader::effectState() const {
    eng::ProgramState* state = _programState;
    return state && shaderProgram && state->getProgram() == shaderProgram ? state : nullptr;
}

eng::Vec2 QDSpriteShader::texturePixels() const {
    // Without a texture the size is 1 by 1, which keeps the blur effects from dividing by zero.
    if (!_texture) return eng::Vec2(1, 1);
    return eng::Vec2(float(_texture->getPixelsWide()), float(_texture->getPixelsHigh()));
}

void QDSpriteShader::onDraw(const eng::Mat4& transform, uint32_t flags) {
    (void)flags;
    eng::ProgramState* state = effectState();
    if (!state) return;
    if (maskTexture && maskLocation != -1) state->setUniformTexture(maskLocation, maskTexture);
    onDrawBindParameters(state);
    state->apply(transform);
}

void QDSpriteShader::draw(eng::Renderer* renderer, const eng::Mat4& transform, uint32_t flags) {
    // Queued before the base draw at the same global Z order, so the uniforms are in place when
    // the picture is drawn. The callback reads the members when it runs: a parameter changed after
    // this call but before rendering still counts for this frame.
    drawCommand.init(getGlobalZOrder(), transform, [this, flags](const eng::Mat4& mv) { onDraw(mv, flags); }, this);
    renderer->addCommand(drawCommand);
    QDSprite::draw(renderer, transform, flags);
}

const char* QDSpriteShaderHue::getShaderFrag() { return qdshader_sprite_hue_frag; }
const char* QDSpriteShaderSaturation::getShaderFrag() { return qdshader_sprite_saturation_frag; }
const char* QDSpriteShaderLuminosity::getShaderFrag() { return qdshader_sprite_luminosity_frag; }
const char* QDSpriteShaderColor::getShaderFrag() { return qdshader_sprite_color_frag; }
const char* QDSpriteShaderScreen::getShaderFrag() { return qdshader_sprite_screen_frag; }
const char* QDSpriteShaderMultiply::getShaderFrag() { return qdshader_sprite_multiply_frag; }
const char* QDSpriteShaderOverlay::getShaderFrag() { return qdshader_sprite_overlay_frag; }

// ---------------------------------------------------------------- colorhsl

const char* QDSpriteShaderColorHSL::getShaderFrag() { return qdshader_sprite_color_hsl_frag; }

void QDSpriteShaderColorHSL::onInitShaderEnded() {
    eng::Program* p = getShaderProgram();
    sScaleLocation = p ? p->getUniformLocation("s_scale") : -1;
    lScaleLocation = p ? p->getUniformLocation("l_scale") : -1;
    cMaskLocation = p ? p->getUniformLocation("c_mask") : -1;
}

void QDSpriteShaderColorHSL::setMaskColor(const eng::Color3B& color) {
    // Bytes become the range 0 to 1, so a component of 51 turns into 0.2.
    maskColor = eng::Vec3(color.r / 255.f, color.g / 255.f, color.b / 255.f);
}

void QDSpriteShaderColorHSL::onDrawBindParameters(eng::ProgramState* state) {
    state->setUniformFloat(sScaleLocation, saturationScale);
    state->setUniformFloat(lScaleLocation, luminosityScale);
    state->setUniformVec3(cMaskLocation, maskColor);
}

// ---------------------------------------------------------------- blur

const char* QDSpriteShaderBlur::getShaderFrag() { return qdshader_sprite_blur_frag; }

void QDSpriteShaderBlur::onDrawBindParameters(eng::ProgramState* state) {
    eng::Vec2 px = texturePixels();
    // The shader gets the size of one texel: a 200 by 100 pixel texture gives (0.005, 0.01).
    state->setUniformVec2("resolution", eng::Vec2(1.f / px.x, 1.f / px.y));
    state->setUniformFloat("blurRadius", blurRadius);
    state->setUniformFloat("sampleNum", sampleNum);
    // A radius of 10 with 5 samples gives a step of 2. sampleNum is the divisor, so it must not be
    // zero.
    state->setUniformFloat("sampleStep", blurRadius / sampleNum);
}

const char* QDSpriteShaderBlurQuick::getShaderFrag() { return qdshader_sprite_blur_quick_frag; }

void QDSpriteShaderBlurQuick::onDrawBindParameters(eng::ProgramState* state) {
    eng::Vec2 px = texturePixels();
    state->setUniformVec2("resolution", eng::Vec2(1.f / px.x, 1.f / px.y));
}

// ---------------------------------------------------------------- mosaic

const char* QDSpriteShaderMosaic::getShaderFrag() { return qdshader_sprite_mosaic_frag; }

void QDSpriteShaderMosaic::onDrawBindParameters(eng::ProgramState* state) {
    // Here the shader gets the full pixel size, not the reciprocal that the blurs pass under the
    // same uniform name.
    state->setUniformVec2("resolution", texturePixels());
    state->setUniformFloat("mosaic", mosaic);
}

// ---------------------------------------------------------------- gray

QDSpriteShaderGray* QDSpriteShaderGray::create(const char* file) {
    QDSpriteShaderGray* s = new QDSpriteShaderGray();
    if (!s->initWithFile(file, true)) {
        s->release();
        return nullptr;
    }
    // Gray mode goes on only after the picture has loaded, so a failed load never gets this far.
    s->onInit();
    s->autorelease();
    return s;
}

void QDSpriteShaderGray::onInit() { setGrayEnabled(true, true); }
