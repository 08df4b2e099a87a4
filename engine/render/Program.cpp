// Compiling and linking GL programs, and uploading their built-in matrices.
#include "engine/render/Program.h"

#include <vector>

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/MatrixStack.h"

namespace eng {

namespace {

// Fragment shaders need a default float precision in GLSL ES; add one after any leading directives when the
// source has none, so effect sources written for desktop GL still compile.
std::string withPrecision(const std::string& src) {
    // Any occurrence of this text counts as a precision statement, and the source is then returned
    // unchanged.
    if (src.find("precision ") != std::string::npos) return src;
    size_t pos = 0;
    // Skip leading blank lines and #version / #extension lines, which must stay first.
    while (pos < src.size()) {
        size_t lineEnd = src.find('\n', pos);
        if (lineEnd == std::string::npos) lineEnd = src.size();
        std::string line = src.substr(pos, lineEnd - pos);
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            pos = lineEnd + 1;
            continue;
        }
        // Comparing from the first non-blank character accepts indented directives. Any other line
        // ends the scan: for "#version 100" followed by code, pos stops at 13, just after the
        // newline, and the block goes in there.
        if (line.compare(first, 8, "#version") == 0 || line.compare(first, 10, "#extension") == 0) {
            pos = lineEnd + 1;
            continue;
        }
        break;
    }
    // When the last line scanned has no newline, pos ends one past the size, and substr would
    // throw for that start.
    if (pos > src.size()) pos = src.size();
    std::string prefix = src.substr(0, pos);
    // The #ifdef must begin its own line, so a directive that ended the source without a newline
    // gets one.
    if (!prefix.empty() && prefix.back() != '\n') prefix += '\n';
    return prefix + "#ifdef GL_ES\nprecision mediump float;\n#endif\n" + src.substr(pos);
}

}  // namespace

Program::Program() = default;

Program::~Program() {
    // GL calls need the context's thread. Elsewhere the handles are abandoned and only the C++
    // object goes away.
    if (!gl::isGLThread()) {
        if (_program || _vs || _fs) ENG_LOG("Program: released off the GL thread; GL objects leaked");
        return;
    }
    if (_vs) glDeleteShader(_vs);
    if (_fs) glDeleteShader(_fs);
    gl::deleteProgram(_program);
}

Program* Program::create(const std::string& vs, const std::string& fs) {
    auto* p = new Program();
    // A failure in either step deletes the object directly, since nobody else has a reference yet;
    // the destructor frees whichever GL objects were already made.
    if (!p->initWithSources(vs, fs) || !p->link()) {
        delete p;
        return nullptr;
    }
    // Locations exist only after a successful link, so the table is read here and not earlier.
    p->updateUniforms();
    p->autorelease();
    return p;
}

// Returns 0 on failure, with GL's message kept in _infoLog; the failed shader is deleted here, so
// the caller has nothing to free.
GLuint Program::compile(GLenum type, const std::string& source) {
    GLuint sh = glCreateShader(type);
    if (!sh) return 0;
    const char* text = source.c_str();
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
        // The reported length includes the terminating zero, so 1 or less means an empty log. One
        // zero byte is still allocated, which makes log.data() a valid empty string.
        std::vector<char> log(size_t(len > 1 ? len : 1), '\0');
        if (len > 1) glGetShaderInfoLog(sh, len, nullptr, log.data());
        _infoLog = log.data();
        ENG_LOG("Program: %s shader failed to compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
                _infoLog.c_str());
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

bool Program::initWithSources(const std::string& vs, const std::string& fs) {
    if (!gl::isGLThread()) {
        ENG_LOG("Program: creation refused off the GL thread");
        return false;
    }
    _vs = compile(GL_VERTEX_SHADER, vs);
    // An early return leaves the handles made so far in the members, where the destructor finds
    // them.
    if (!_vs) return false;
    _fs = compile(GL_FRAGMENT_SHADER, withPrecision(fs));
    if (!_fs) return false;
    _program = glCreateProgram();
    glAttachShader(_program, _vs);
    glAttachShader(_program, _fs);
    // Attribute bindings take effect at the next link, so they are made between attaching the
    // shaders and link(). Binding a name the shaders don't use is allowed.
    bindAttribLocation(shader::ATTRIBUTE_POSITION, gl::VERTEX_ATTRIB_POSITION);
    bindAttribLocation(shader::ATTRIBUTE_COLOR, gl::VERTEX_ATTRIB_COLOR);
    bindAttribLocation(shader::ATTRIBUTE_TEX_COORD, gl::VERTEX_ATTRIB_TEX_COORD);
    return true;
}

void Program::bindAttribLocation(const std::string& name, GLuint index) {
    if (_program) glBindAttribLocation(_program, index, name.c_str());
}

bool Program::link() {
    if (!_program) return false;
    glLinkProgram(_program);
    GLint ok = 0;
    glGetProgramiv(_program, GL_LINK_STATUS, &ok);
    // Deleting an attached shader only marks it; GL frees it once the program lets go. Zeroing the
    // handles afterwards keeps the destructor from deleting them again, whether or not the link
    // worked.
    if (_vs) glDeleteShader(_vs);
    if (_fs) glDeleteShader(_fs);
    _vs = _fs = 0;
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(_program, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(size_t(len > 1 ? len : 1), '\0');
        if (len > 1) glGetProgramInfoLog(_program, len, nullptr, log.data());
        _infoLog = log.data();
        ENG_LOG("Program: link failed: %s", _infoLog.c_str());
        gl::deleteProgram(_program);
        // With the handle at 0, later calls such as updateUniforms and getAttribLocation see that
        // there is no program and return early.
        _program = 0;
        return false;
    }
    return true;
}

void Program::updateUniforms() {
    // Clearing first drops entries from an earlier link, and makes pointers handed out by
    // getUniformInfo invalid.
    _uniforms.clear();
    if (!_program) return;
    GLint count = 0, maxLen = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLen);
    std::vector<char> name(size_t(maxLen > 0 ? maxLen : 1) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        GLsizei len = 0;
        glGetActiveUniform(_program, GLuint(i), GLsizei(name.size()), &len, &size, &type, name.data());
        // GL's len leaves out the terminating zero, so the string is built from exactly the
        // characters written.
        std::string n(name.data(), size_t(len));
        // Arrays are reported as "name[0]"; look them up by the bare name too.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        UniformInfo info;
        // For an array, the bare name gives the location of element 0: "u_values[0]" is stored as
        // "u_values", with that element's location.
        info.location = glGetUniformLocation(_program, n.c_str());
        info.type = type;
        info.size = size;
        _uniforms[n] = info;
    }
    // These read the table filled above, so they must follow the loop. A built-in the program
    // lacks becomes -1, which setUniformsForBuiltins tests before uploading.
    _locP = getUniformLocation(shader::UNIFORM_P_MATRIX);
    _locMV = getUniformLocation(shader::UNIFORM_MV_MATRIX);
    _locMVP = getUniformLocation(shader::UNIFORM_MVP_MATRIX);
    _locTexture = getUniformLocation(shader::UNIFORM_TEXTURE);
    if (_locTexture != -1) {
        // glUniform1i writes to the current program, so this one is made current first and stays
        // so on return.
        gl::useProgram(_program);
        glUniform1i(_locTexture, 0);
    }
}

void Program::use() { gl::useProgram(_program); }

GLint Program::getUniformLocation(const std::string& name) const {
    auto it = _uniforms.find(name);
    return it == _uniforms.end() ? -1 : it->second.location;
}

const Program::UniformInfo* Program::getUniformInfo(const std::string& name) const {
    auto it = _uniforms.find(name);
    return it == _uniforms.end() ? nullptr : &it->second;
}

GLint Program::getAttribLocation(const std::string& name) const {
    return _program ? glGetAttribLocation(_program, name.c_str()) : -1;
}

void Program::setUniformsForBuiltins(const Mat4& mv) {
    // The uploads below go to whichever program is current, so this must come first.
    use();
    const Mat4& p = MatrixStack::getInstance()->get(MatrixStackType::PROJECTION);
    if (_locP != -1) glUniformMatrix4fv(_locP, 1, GL_FALSE, p.m);
    if (_locMV != -1) glUniformMatrix4fv(_locMV, 1, GL_FALSE, mv.m);
    if (_locMVP != -1) {
        // The combined matrix is multiplied on the CPU, and only for programs that declare it.
        Mat4 mvp = p * mv;
        glUniformMatrix4fv(_locMVP, 1, GL_FALSE, mvp.m);
    }
}

void Program::setUniformsForBuiltins() {
    setUniformsForBuiltins(MatrixStack::getInstance()->get(MatrixStackType::MODELVIEW));
}

}  // namespace eng
