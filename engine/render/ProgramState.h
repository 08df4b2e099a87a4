// A program plus the uniform values to upload with it; comparable, so equal states batch together.
#pragma once

#include <GLES2/gl2.h>

#include <map>
#include <set>
#include <string>

#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Program;
class Texture2D;

class ProgramState : public Ref {
public:
    // A state of its own over the program (retained); null for a null program.
    static ProgramState* create(Program* program);
    // The shared state of a cached program by name (one per name, kept by the cache); null when unknown.
    static ProgramState* getOrCreateWithName(const std::string& programName);
    // Releases the shared states (tests, context teardown).
    static void purgeShared();

    ~ProgramState() override;

    Program* getProgram() const { return _program; }

    // By name (absent uniform: ignored with one log line per name) or by location (-1 ignored).
    void setUniformFloat(const std::string& name, float v);
    void setUniformVec2(const std::string& name, const Vec2& v);
    void setUniformVec3(const std::string& name, const Vec3& v);
    void setUniformVec4(const std::string& name, const Vec4& v);
    void setUniformMat4(const std::string& name, const Mat4& v);
    void setUniformInt(const std::string& name, int v);
    void setUniformFloat(GLint location, float v);
    void setUniformVec2(GLint location, const Vec2& v);
    void setUniformVec3(GLint location, const Vec3& v);
    void setUniformVec4(GLint location, const Vec4& v);
    void setUniformMat4(GLint location, const Mat4& v);
    void setUniformInt(GLint location, int v);
    // Binds the texture (retained) on a unit of its own, units counted from 1 (0 is the command's texture).
    void setUniformTexture(const std::string& name, Texture2D* texture);
    void setUniformTexture(GLint location, Texture2D* texture);

    // Uses the program, uploads the built-ins for mv and every uniform value, binds the extra textures.
    void apply(const Mat4& modelView);
    void applyUniforms();

    // Batchable: the same program and equal uniform values (textures by name).
    bool equals(const ProgramState& other) const;
    size_t uniformCount() const { return _values.size(); }

private:
    explicit ProgramState(Program* program);

    struct Value {
        enum class Kind { FLOAT, VEC2, VEC3, VEC4, MAT4, INT, TEXTURE } kind = Kind::FLOAT;
        float f[16] = {};
        int i = 0;
        Texture2D* texture = nullptr;  // retained
        int unit = 0;
        bool operator==(const Value& o) const;
    };
    Value& slot(GLint location, Value::Kind kind);
    GLint locate(const std::string& name);

    Program* _program = nullptr;
    std::map<GLint, Value> _values;
    std::set<std::string> _missingLogged;
    int _nextUnit = 1;
};

}  // namespace eng
