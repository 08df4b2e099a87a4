// The program cache: built-ins compiled on first use, plus the game's own programs.
#include "engine/render/ProgramCache.h"

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Shaders.h"

namespace eng {

namespace {
// Holds one lazily created table of programs by name, with a reference to each. A lookup first
// makes sure the built-ins have been compiled, and they enter the table through the same add as
// the game's programs. Teardown drops the shared program states before the table, because those
// states hold references to programs too.
ProgramCache* s_instance = nullptr;
}

ProgramCache* ProgramCache::getInstance() {
    if (!s_instance) s_instance = new ProgramCache();
    return s_instance;
}

void ProgramCache::destroyInstance() {
    ProgramState::purgeShared();
    delete s_instance;
    // A later getInstance starts with an empty table and compiles the built-ins again.
    s_instance = nullptr;
}

ProgramCache::~ProgramCache() {
    for (auto& kv : _programs) kv.second->release();
}

void ProgramCache::loadDefaultPrograms() {
    if (_defaultsLoaded) return;
    // This return comes before the flag is set, so a later call on the GL thread still loads them.
    if (!gl::isGLThread()) {
        ENG_LOG("ProgramCache: built-ins need the GL thread");
        return;
    }
    // Set before compiling, so a built-in that fails is logged once and not retried on each
    // lookup.
    _defaultsLoaded = true;
    struct Builtin {
        const char* name;
        const char* vs;
        const char* fs;
    };
    const Builtin builtins[] = {
        {programs::POS_TEX_COLOR, shaders::positionTextureColorVert, shaders::positionTextureColorFrag},
        {programs::POS_TEX_COLOR_NOMVP, shaders::positionTextureColorNoMvpVert, shaders::positionTextureColorFrag},
        {programs::POS_COLOR, shaders::positionColorVert, shaders::positionColorFrag},
        {programs::POS_COLOR_NOMVP, shaders::positionColorNoMvpVert, shaders::positionColorFrag},
        {programs::POS_UCOLOR, shaders::positionUColorVert, shaders::positionUColorFrag},
        {programs::POS_TEX_COLOR_GRAY, shaders::positionTextureColorNoMvpVert, shaders::positionTextureColorGrayFrag},
        {programs::POS_TEX_A8_COLOR, shaders::positionTextureColorNoMvpVert, shaders::positionTextureA8ColorFrag},
    };
    for (const auto& b : builtins) {
        // A program the game added under a built-in name before the first lookup is kept.
        if (_programs.count(b.name)) continue;
        Program* p = Program::create(b.vs, b.fs);
        if (p)
            add(p, b.name);
        else
            ENG_LOG("ProgramCache: built-in \"%s\" failed", b.name);
    }
}

Program* ProgramCache::get(const std::string& name) {
    loadDefaultPrograms();
    auto it = _programs.find(name);
    if (it == _programs.end()) {
        ENG_LOG("ProgramCache: no program \"%s\"", name.c_str());
        return nullptr;
    }
    // The caller gets the cache's pointer without an extra reference and must retain it to keep it
    // past a replacement or teardown.
    return it->second;
}

void ProgramCache::add(Program* program, const std::string& name) {
    if (!program) return;
    // Retaining before the release below matters when the same program is added again under its
    // name: a count of 1 goes to 2 and back to 1, not through 0.
    program->retain();
    auto it = _programs.find(name);
    if (it != _programs.end()) {
        it->second->release();
        it->second = program;
    } else {
        _programs.emplace(name, program);
    }
}

}  // namespace eng
