// The cradle program: runs the game (or the placeholder delegate) headless in virtual time or in a window.
#include <cstdio>
#include <string>

#include "engine/platform/Log.h"
#include "host/Runner.h"

int main(int argc, char** argv) {
    host::RunnerOptions options;
    std::string message;
    if (!host::parseRunnerArgs(argc, argv, options, message)) {
        bool help = message == host::runnerUsage();
        std::fprintf(help ? stdout : stderr, "%s%s", message.c_str(),
                     message.empty() || message.back() == '\n' ? "" : "\n");
        return help ? 0 : 2;
    }
    host::Runner runner(options);
    if (!runner.start()) return 1;
    return runner.loop();
}
