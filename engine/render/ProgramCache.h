// The built-in programs by name, plus programs the game adds.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/render/Program.h"

namespace eng {

// GL thread only. The built-ins (see Shaders.h, namespace programs) are compiled on first use.
class ProgramCache {
public:
    static ProgramCache* getInstance();
    // Releases every program (before the context goes away).
    static void destroyInstance();

    // Null (and a log line) for an unknown name.
    Program* get(const std::string& name);
    // Retains the program under the name; replaces (and releases) an earlier one of that name.
    void add(Program* program, const std::string& name);
    void loadDefaultPrograms();

private:
    ProgramCache() = default;
    ~ProgramCache();
    std::unordered_map<std::string, Program*> _programs;
    bool _defaultsLoaded = false;
};

}  // namespace eng
