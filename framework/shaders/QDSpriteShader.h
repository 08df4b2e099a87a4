// QDSpriteShader and its effects: sprites drawn with a fragment program from a process-wide cache, optionally
// reading a second "mask" texture; QDSpriteShaderGray, the gray program of the framework's gray mode.
#pragma once

#include <string>
#include <unordered_map>

#include <GLES2/gl2.h>

#include "engine/render/RenderCommand.h"
#include "engine/render/Texture2D.h"
#include "framework/shaders/QDSpriteBlendEquation.h"

namespace eng {
class Program;
class ProgramState;
}  // namespace eng

// Abstract: a subclass names its program and gives its fragment source. GL thread only.
class QDSpriteShader : public QDSpriteBlendEquation {
public:
    // Program name -> program, made on the first addShader; entries retained and never removed.
    static std::unordered_map<std::string, eng::Program*>* s_glProgramCache;

    // The cached program of that name, or a new one from the engine's no-MVP vertex source and the given
    // fragment source (null with a log line when it does not build).
    static eng::Program* addShader(const std::string& name, const char* fragmentSource);
    // The cached program or null.
    static eng::Program* getShader(const std::string& name);

    ~QDSpriteShader() override;

    // Retained; the previous one released.
    void setMaskTexture(eng::Texture2D* texture);
    eng::Texture2D* getMaskTexture() const { return maskTexture; }

    virtual const char* getShaderFrag() = 0;
    virtual const char* getShaderName() = 0;
    // Once, after the first successful initialisation by a create function.
    virtual void onInit() {}
    // The subclass's uniforms, at every draw.
    virtual void onDrawBindParameters(eng::ProgramState* state) { (void)state; }
    // After each initialisation with a texture (uniform locations).
    virtual void onInitShaderEnded() {}
    virtual void onDraw(const eng::Mat4& transform, uint32_t flags);

    void onBeforeVisitScissor() override { QDSpriteBlendEquation::onBeforeVisitScissor(); }
    void onAfterVisitScissor() override { QDSpriteBlendEquation::onAfterVisitScissor(); }

    using QDSprite::initWithTexture;
    bool initWithTexture(eng::Texture2D* texture, const eng::Rect& rect, bool rotated = false) override;
    void draw(eng::Renderer* renderer, const eng::Mat4& transform, uint32_t flags) override;

    // The effect's program (null before initialisation or when it failed to build).
    eng::Program* getShaderProgram() const { return shaderProgram; }

protected:
    QDSpriteShader() = default;
    // new T, initialised from the file, onInit; null (and deleted) on failure.
    template <class T>
    static T* createFromFile(const char* file) {
        T* s = new T();
        if (!s->initWithFile(file, true)) {
            s->release();
            return nullptr;
        }
        s->onInit();
        s->autorelease();
        return s;
    }
    template <class T>
    static T* createFromTexture(eng::Texture2D* texture) {
        if (!texture) return nullptr;
        T* s = new T();
        if (!s->initWithTexture(texture, eng::Rect(eng::Vec2(), texture->getContentSize()), false)) {
            s->release();
            return nullptr;
        }
        s->onInit();
        s->autorelease();
        return s;
    }
    // The state the effect uniforms go to: the sprite's own while it draws with the effect's program.
    eng::ProgramState* effectState() const;
    // (width, height) of the texture in pixels, (1, 1) without one.
    eng::Vec2 texturePixels() const;

    eng::Texture2D* maskTexture = nullptr;
    GLint maskLocation = -1;
    eng::Program* shaderProgram = nullptr;
    eng::CustomCommand drawCommand;
};

// The effects whose only parameter is the mask.
#define QD_DECLARE_MASK_SHADER(Class, Name)                                                            \
    class Class : public QDSpriteShader {                                                              \
    public:                                                                                            \
        static Class* create(const char* file) { return createFromFile<Class>(file); }                 \
        static Class* createWithTexture(eng::Texture2D* texture) { return createFromTexture<Class>(texture); } \
        const char* getShaderFrag() override;                                                          \
        const char* getShaderName() override { return Name; }                                          \
    }

QD_DECLARE_MASK_SHADER(QDSpriteShaderHue, "hue");
QD_DECLARE_MASK_SHADER(QDSpriteShaderSaturation, "saturation");
QD_DECLARE_MASK_SHADER(QDSpriteShaderLuminosity, "luminosity");
QD_DECLARE_MASK_SHADER(QDSpriteShaderColor, "color");
QD_DECLARE_MASK_SHADER(QDSpriteShaderScreen, "screen");
QD_DECLARE_MASK_SHADER(QDSpriteShaderMultiply, "multiply");
QD_DECLARE_MASK_SHADER(QDSpriteShaderOverlay, "overlay");

#undef QD_DECLARE_MASK_SHADER

class QDSpriteShaderColorHSL : public QDSpriteShader {
public:
    static QDSpriteShaderColorHSL* create(const char* file) { return createFromFile<QDSpriteShaderColorHSL>(file); }
    static QDSpriteShaderColorHSL* createWithTexture(eng::Texture2D* texture) {
        return createFromTexture<QDSpriteShaderColorHSL>(texture);
    }
    const char* getShaderFrag() override;
    const char* getShaderName() override { return "colorhsl"; }
    void onInitShaderEnded() override;
    void onDrawBindParameters(eng::ProgramState* state) override;

    void setSaturationScale(float s) { saturationScale = s; }
    float getSaturationScale() const { return saturationScale; }
    void setLuminosityScale(float s) { luminosityScale = s; }
    float getLuminosityScale() const { return luminosityScale; }
    // Stored as 0..1 per component, the range of the texels the program converts.
    void setMaskColor(const eng::Color3B& color);
    const eng::Vec3& getMaskColor() const { return maskColor; }

protected:
    float saturationScale = 1.f;
    float luminosityScale = 1.f;
    eng::Vec3 maskColor;
    GLint sScaleLocation = -1, lScaleLocation = -1, cMaskLocation = -1;
};

class QDSpriteShaderBlur : public QDSpriteShader {
public:
    static QDSpriteShaderBlur* create(const char* file) { return createFromFile<QDSpriteShaderBlur>(file); }
    static QDSpriteShaderBlur* createWithTexture(eng::Texture2D* texture) {
        return createFromTexture<QDSpriteShaderBlur>(texture);
    }
    static eng::Program* getShader();
    const char* getShaderFrag() override;
    const char* getShaderName() override { return "blur"; }
    void onDrawBindParameters(eng::ProgramState* state) override;

    // Values <= 0 are ignored.
    void setBlurRadius(float radius) {
        if (radius > 0) blurRadius = radius;
    }
    float getBlurRadius() const { return blurRadius; }
    // Values <= 1 are ignored.
    void setBlurSampleNum(float num) {
        if (num > 1) sampleNum = num;
    }
    float getBlurSampleNum() const { return sampleNum; }

protected:
    float blurRadius = 5.f;
    float sampleNum = 3.f;
};

class QDSpriteShaderBlurQuick : public QDSpriteShader {
public:
    static QDSpriteShaderBlurQuick* create(const char* file) { return createFromFile<QDSpriteShaderBlurQuick>(file); }
    static QDSpriteShaderBlurQuick* createWithTexture(eng::Texture2D* texture) {
        return createFromTexture<QDSpriteShaderBlurQuick>(texture);
    }
    static eng::Program* getShader();
    const char* getShaderFrag() override;
    const char* getShaderName() override { return "blurQuick"; }
    void onDrawBindParameters(eng::ProgramState* state) override;
};

class QDSpriteShaderMosaic : public QDSpriteShader {
public:
    static QDSpriteShaderMosaic* create(const char* file) { return createFromFile<QDSpriteShaderMosaic>(file); }
    static QDSpriteShaderMosaic* createWithTexture(eng::Texture2D* texture) {
        return createFromTexture<QDSpriteShaderMosaic>(texture);
    }
    static eng::Program* getShader();
    const char* getShaderFrag() override;
    const char* getShaderName() override { return "mosaic"; }
    void onDrawBindParameters(eng::ProgramState* state) override;

    // Cell size in pixels (at most 64 are averaged per axis); values <= 0 are ignored.
    void setMosaic(float cell) {
        if (cell > 0) mosaic = cell;
    }
    float getMosaic() const { return mosaic; }

protected:
    float mosaic = 12.f;
};

// A sprite in the framework's gray mode; its program is the one gray mode uses everywhere.
class QDSpriteShaderGray : public QDSprite {
public:
    static QDSpriteShaderGray* create(const char* file);
    static eng::Program* getShader();
    // Gray mode on, with children.
    virtual void onInit();

protected:
    QDSpriteShaderGray() = default;
};
