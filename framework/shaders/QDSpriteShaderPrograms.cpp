// The sprite shaders' program cache: programs built once per name from the no-MVP vertex source.
#include "engine/render/Program.h"
#include "engine/render/Shaders.h"
#include "framework/platform/QDLog.h"
#include "framework/shaders/QDSpriteShader.h"
#include "framework/shaders/QDSpriteShaderSources.h"

// Turns fragment sources into linked GL programs and keeps them in one map by name. The static
// getShader functions of the effects all pass through addShader, which looks the name up first and
// otherwise compiles, binds attributes, links and stores. Callers get a borrowed pointer; the map
// holds the reference.
std::unordered_map<std::string, eng::Program*>* QDSpriteShader::s_glProgramCache = nullptr;

eng::Program* QDSpriteShader::addShader(const std::string& name, const char* fragmentSource) {
    if (!s_glProgramCache) s_glProgramCache = new std::unordered_map<std::string, eng::Program*>();
    auto it = s_glProgramCache->find(name);
    // The name alone decides: a different source under a cached name is ignored, and a null one is
    // accepted.
    if (it != s_glProgramCache->end()) return it->second;
    if (!fragmentSource) {
        QD_LOG("%s: %s %s", "QDSpriteShader::addShader", "no fragment source for", name.c_str());
        return nullptr;
    }
    eng::Program* program = new eng::Program();
    bool ok = program->initWithSources(eng::shaders::positionTextureColorNoMvpVert, fragmentSource);
    if (ok) {
        // Attribute locations take effect only at link time, so they are bound before it.
        program->bindAttribLocation(eng::shader::ATTRIBUTE_POSITION, 0);
        program->bindAttribLocation(eng::shader::ATTRIBUTE_COLOR, 1);
        program->bindAttribLocation(eng::shader::ATTRIBUTE_TEX_COORD, 2);
        ok = program->link();
    }
    if (!ok) {
        QD_LOG("%s: %s %s", "QDSpriteShader::addShader", "cannot build program", name.c_str());
        // Failures are not cached, so the next request tries to build again.
        program->release();
        return nullptr;
    }
    // Uniform locations exist only after a successful link.
    program->updateUniforms();
    (*s_glProgramCache)[name] = program;  // the cache keeps the construction's reference
    return program;
}

// Only looks up; unlike addShader it builds nothing.
eng::Program* QDSpriteShader::getShader(const std::string& name) {
    if (!s_glProgramCache) return nullptr;
    auto it = s_glProgramCache->find(name);
    return it == s_glProgramCache->end() ? nullptr : it->second;
}

eng::Program* QDSpriteShaderGray::getShader() { return QDSpriteShader::addShader("gray", qdshader_sprite_gray_frag); }

eng::Program* QDSpriteShaderBlur::getShader() { return QDSpriteShader::addShader("blur", qdshader_sprite_blur_frag); }

eng::Program* QDSpriteShaderBlurQuick::getShader() {
    return QDSpriteShader::addShader("blurQuick", qdshader_sprite_blur_quick_frag);
}

eng::Program* QDSpriteShaderMosaic::getShader() {
    return QDSpriteShader::addShader("mosaic", qdshader_sprite_mosaic_frag);
}
