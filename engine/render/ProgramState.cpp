// Program states: uniform values kept per state, uploaded on apply, compared for batching.
#include "engine/render/ProgramState.h"

#include <cstring>
#include <unordered_map>

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Program.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/Texture2D.h"

namespace eng {

namespace {
// Stores uniform values by location and replays them to GL when the state is applied. Setters by
// name resolve the location and forward to those by location, which write a typed slot without
// touching GL. Applying makes the program current, sends the built-in matrices and then the stored
// values. Shared states sit in one table by program name, so a value set on one is seen by
// everyone using that name.
std::unordered_map<std::string, ProgramState*>& sharedStates() {
    // Never destroyed: the states live until exit (or purgeShared), like the program cache.
    static auto* states = new std::unordered_map<std::string, ProgramState*>();
    return *states;
}
}  // namespace

bool ProgramState::Value::operator==(const Value& o) const {
    // Only the fields belonging to the kind are compared, because a slot that changed kind can
    // still hold old data in the others.
    if (kind != o.kind) return false;
    switch (kind) {
        case Kind::FLOAT: return f[0] == o.f[0];
        case Kind::VEC2: return std::memcmp(f, o.f, sizeof(float) * 2) == 0;
        case Kind::VEC3: return std::memcmp(f, o.f, sizeof(float) * 3) == 0;
        case Kind::VEC4: return std::memcmp(f, o.f, sizeof(float) * 4) == 0;
        case Kind::MAT4: return std::memcmp(f, o.f, sizeof(float) * 16) == 0;
        case Kind::INT: return i == o.i;
        case Kind::TEXTURE:
            // Textures match by GL name, with null counting as 0. The unit must match as well,
            // since it is the value sent to the sampler.
            return unit == o.unit && (texture ? texture->getName() : 0) == (o.texture ? o.texture->getName() : 0);
    }
    return false;
}

// The program is used at once, so it must not be null; both factories check before calling this.
ProgramState::ProgramState(Program* program) : _program(program) { _program->retain(); }

ProgramState::~ProgramState() {
    for (auto& kv : _values)
        if (kv.second.texture) kv.second.texture->release();
    _program->release();
}

ProgramState* ProgramState::create(Program* program) {
    if (!program) {
        ENG_LOG("ProgramState: no program");
        return nullptr;
    }
    auto* s = new ProgramState(program);
    s->autorelease();
    return s;
}

ProgramState* ProgramState::getOrCreateWithName(const std::string& name) {
    auto& shared = sharedStates();
    auto it = shared.find(name);
    if (it != shared.end()) return it->second;
    Program* p = ProgramCache::getInstance()->get(name);
    // A failed lookup isn't stored, so the name can succeed later once a program is added under
    // it.
    if (!p) return nullptr;
    auto* s = new ProgramState(p);  // kept by the shared table
    shared.emplace(name, s);
    return s;
}

void ProgramState::purgeShared() {
    auto& shared = sharedStates();
    // This drops only the table's reference; a state retained elsewhere lives on, but the next
    // lookup by its name builds a new one.
    for (auto& kv : shared) kv.second->release();
    shared.clear();
}

GLint ProgramState::locate(const std::string& name) {
    GLint loc = _program->getUniformLocation(name);
    // insert reports true only for a name not seen before, which limits the log to one line per
    // name and state.
    if (loc == -1 && _missingLogged.insert(name).second)
        ENG_LOG("ProgramState: the program has no uniform \"%s\"", name.c_str());
    return loc;
}

// Finds or creates the value for a location and sets its kind. Moving away from a texture releases
// it here; when the kind stays TEXTURE the old one is left for setUniformTexture to replace.
ProgramState::Value& ProgramState::slot(GLint location, Value::Kind kind) {
    Value& v = _values[location];
    if (v.kind != kind && v.texture) {
        v.texture->release();
        v.texture = nullptr;
    }
    v.kind = kind;
    return v;
}

void ProgramState::setUniformFloat(GLint loc, float x) {
    if (loc == -1) return;
    slot(loc, Value::Kind::FLOAT).f[0] = x;
}
void ProgramState::setUniformVec2(GLint loc, const Vec2& v) {
    if (loc == -1) return;
    auto& s = slot(loc, Value::Kind::VEC2);
    s.f[0] = v.x;
    s.f[1] = v.y;
}
void ProgramState::setUniformVec3(GLint loc, const Vec3& v) {
    if (loc == -1) return;
    auto& s = slot(loc, Value::Kind::VEC3);
    s.f[0] = v.x;
    s.f[1] = v.y;
    s.f[2] = v.z;
}
void ProgramState::setUniformVec4(GLint loc, const Vec4& v) {
    if (loc == -1) return;
    auto& s = slot(loc, Value::Kind::VEC4);
    s.f[0] = v.x;
    s.f[1] = v.y;
    s.f[2] = v.z;
    s.f[3] = v.w;
}
void ProgramState::setUniformMat4(GLint loc, const Mat4& m) {
    if (loc == -1) return;
    std::memcpy(slot(loc, Value::Kind::MAT4).f, m.m, sizeof m.m);
}
void ProgramState::setUniformInt(GLint loc, int x) {
    if (loc == -1) return;
    slot(loc, Value::Kind::INT).i = x;
}

void ProgramState::setUniformFloat(const std::string& n, float v) { setUniformFloat(locate(n), v); }
void ProgramState::setUniformVec2(const std::string& n, const Vec2& v) { setUniformVec2(locate(n), v); }
void ProgramState::setUniformVec3(const std::string& n, const Vec3& v) { setUniformVec3(locate(n), v); }
void ProgramState::setUniformVec4(const std::string& n, const Vec4& v) { setUniformVec4(locate(n), v); }
void ProgramState::setUniformMat4(const std::string& n, const Mat4& v) { setUniformMat4(locate(n), v); }
void ProgramState::setUniformInt(const std::string& n, int v) { setUniformInt(locate(n), v); }
void ProgramState::setUniformTexture(const std::string& n, Texture2D* t) { setUniformTexture(locate(n), t); }

void ProgramState::setUniformTexture(GLint loc, Texture2D* t) {
    if (loc == -1) return;
    auto found = _values.find(loc);
    // A location that already holds a texture keeps its unit. Setting locations 5, 7 and then 5
    // again gives units 1, 2 and 1.
    int unit = (found != _values.end() && found->second.kind == Value::Kind::TEXTURE) ? found->second.unit : 0;
    // Units handed out start at 1, so 0 can stand for none assigned yet.
    if (unit == 0) {
        // Checked before slot() is called, so running out of units leaves the stored values as
        // they were.
        if (_nextUnit >= gl::MAX_TEXTURE_UNITS) {
            ENG_LOG("ProgramState: out of texture units");
            return;
        }
        unit = _nextUnit++;
    }
    Value& v = slot(loc, Value::Kind::TEXTURE);
    safeAssign(v.texture, t);
    v.unit = unit;
}

// Doesn't select the program itself: glUniform calls go to the current one, so a caller not coming
// through apply must have made it current.
void ProgramState::applyUniforms() {
    for (auto& kv : _values) {
        GLint loc = kv.first;
        const Value& v = kv.second;
        switch (v.kind) {
            case Value::Kind::FLOAT: glUniform1f(loc, v.f[0]); break;
            case Value::Kind::VEC2: glUniform2fv(loc, 1, v.f); break;
            case Value::Kind::VEC3: glUniform3fv(loc, 1, v.f); break;
            case Value::Kind::VEC4: glUniform4fv(loc, 1, v.f); break;
            case Value::Kind::MAT4: glUniformMatrix4fv(loc, 1, GL_FALSE, v.f); break;
            case Value::Kind::INT: glUniform1i(loc, v.i); break;
            case Value::Kind::TEXTURE:
                // The sampler receives the unit number, and the texture is then bound on that
                // unit. A null texture binds name 0 there.
                glUniform1i(loc, v.unit);
                gl::bindTexture2D(v.unit, v.texture ? v.texture->getName() : 0);
                break;
        }
    }
}

void ProgramState::apply(const Mat4& mv) {
    // This makes the program current, which applyUniforms relies on. Since stored values go out
    // second, one set on a built-in's location overrides the built-in.
    _program->setUniformsForBuiltins(mv);
    applyUniforms();
}

bool ProgramState::equals(const ProgramState& o) const {
    if (this == &o) return true;
    // Locations mean something only within one program, so the programs must be the same object.
    // Units follow the order of the calls: textures set on locations 3 then 4 get units 1 and 2,
    // but set in reverse they get 2 and 1, and the states differ.
    return _program == o._program && _values == o._values;
}

}  // namespace eng
