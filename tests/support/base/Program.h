// Test support: running a program (the cradle binary) through the shell and collecting what it prints.
#pragma once

#include <string>

namespace testsupport {

struct ProgramRun {
    int code = -1;    // exit status; -1 when it did not exit normally or did not start
    std::string out;  // standard output
};

ProgramRun runProgram(const std::string& commandLine);

}  // namespace testsupport
