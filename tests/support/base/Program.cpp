// Test support: running a program through the shell.
#include "tests/support/base/Program.h"

#include <sys/wait.h>

#include <cstdio>

namespace testsupport {

ProgramRun runProgram(const std::string& commandLine) {
    ProgramRun r;
    FILE* p = popen(commandLine.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
