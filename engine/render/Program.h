// A linked GL program with the engine's fixed attribute locations and built-in uniforms.
#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <unordered_map>

#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"

namespace eng {

// Names shared by every program.
namespace shader {
constexpr const char* ATTRIBUTE_POSITION = "a_position";
constexpr const char* ATTRIBUTE_COLOR = "a_color";
constexpr const char* ATTRIBUTE_TEX_COORD = "a_texCoord";
constexpr const char* UNIFORM_P_MATRIX = "u_PMatrix";
constexpr const char* UNIFORM_MV_MATRIX = "u_MVMatrix";
constexpr const char* UNIFORM_MVP_MATRIX = "u_MVPMatrix";
constexpr const char* UNIFORM_TEXTURE = "u_texture";
}  // namespace shader

class Program : public Ref {
public:
    struct UniformInfo {
        GLint location = -1;
        GLenum type = 0;
        GLint size = 0;
    };

    Program();
    ~Program() override;

    // Compiled, attributes bound, linked and uniforms read; autoreleased, or null with GL's info log logged.
    static Program* create(const std::string& vertexSource, const std::string& fragmentSource);

    // The steps of create, for callers that bind extra attributes: compile both shaders ...
    bool initWithSources(const std::string& vertexSource, const std::string& fragmentSource);
    // ... bind (the fixed three are bound by initWithSources) ...
    void bindAttribLocation(const std::string& name, GLuint index);
    // ... link (logs the info log on failure) ...
    bool link();
    // ... and read the uniform table and built-in locations; sets u_texture to unit 0.
    void updateUniforms();

    void use();
    GLuint getProgram() const { return _program; }
    // -1 when the program has no such active uniform.
    GLint getUniformLocation(const std::string& name) const;
    const UniformInfo* getUniformInfo(const std::string& name) const;
    GLint getAttribLocation(const std::string& name) const;

    // Uploads u_PMatrix (projection top of the matrix stack), u_MVMatrix = mv and u_MVPMatrix = P * mv,
    // whichever the program has. Uses the program first.
    void setUniformsForBuiltins(const Mat4& modelView);
    void setUniformsForBuiltins();  // with the model-view top of the matrix stack

    // True when the vertex stage reads a model-view matrix; programs without one get vertices that the
    // renderer has already transformed.
    bool usesModelView() const { return _locMV != -1 || _locMVP != -1; }

    const std::string& getInfoLog() const { return _infoLog; }

private:
    GLuint compile(GLenum type, const std::string& source);

    GLuint _program = 0;
    GLuint _vs = 0, _fs = 0;
    GLint _locP = -1, _locMV = -1, _locMVP = -1, _locTexture = -1;
    std::unordered_map<std::string, UniformInfo> _uniforms;
    std::string _infoLog;
};

}  // namespace eng
