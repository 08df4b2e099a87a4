// The cradle program: runs the game (or the placeholder delegate) headless in virtual time or in a window.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "host/Runner.h"
#ifdef CRADLE_HAS_JVM
#include "host/jvm/JvmHost.h"
#endif
#ifdef CRADLE_HAS_SCRIPT
#include "host/script/Player.h"
#endif
#include "shell/scene/Loading.h"

// Sets up the program, then runs it by script or in the runner's own loop. Options, folders, the
// script and the Java settings are checked first, so bad input ends with code 2 before a VM or a
// game is started. The Java VM and the script player's hooks follow, and the Runner comes last
// because the game it starts may need them. With a script the player's result is the exit code,
// otherwise that of the loop.
int main(int argc, char** argv) {
    host::RunnerOptions options;
    std::string message;
    if (!host::parseRunnerArgs(argc, argv, options, message)) {
        // The parser also returns false for a help request, known by its message being the usage
        // text. Help goes to stdout with code 0, an error to stderr with code 2.
        bool help = message == host::runnerUsage();
        std::fprintf(help ? stdout : stderr, "%s%s", message.c_str(),
                     message.empty() || message.back() == '\n' ? "" : "\n");
        return help ? 0 : 2;
    }
    if (!host::checkRunnerFolders(options, message)) {
        std::fprintf(stderr, "cradle: %s\n", message.c_str());
        return 2;
    }
#ifdef CRADLE_HAS_SCRIPT
    // A bad script is refused before the game starts.
    std::vector<host::script::Command> commands;
    if (!options.script.empty() && !host::script::parseFile(options.script, commands, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    // play() makes the same check but only at the end of a run; here the mistake shows before the
    // game starts.
    if (options.repeat > 1) {
        bool hasRound = false;
        for (const auto& c : commands) hasRound = hasRound || c.op == host::script::Op::ROUND;
        if (options.script.empty() || !hasRound) {
            std::fprintf(stderr, "--repeat: the script has no 'round' line to repeat from\n");
            return 2;
        }
    }
#else
    if (!options.script.empty()) {
        std::fprintf(stderr, "--script: this cradle was built without the script player\n");
        return 2;
    }
#endif
#ifdef CRADLE_HAS_JVM
    // The app's Java side is up before the app-init hook, as on the device.
    std::vector<std::pair<std::string, std::string>> javaSettings;
    // Set before the path is read back on the next line, so the Java side gets the folder the
    // engine really uses. A --java data=... from the command line is applied after this entry.
    if (!options.data.empty()) eng::FileUtils::getInstance()->setWritablePath(options.data);
    javaSettings.push_back({"data", eng::FileUtils::getInstance()->getWritablePath()});
    for (const std::string& kv : options.java) {
        std::pair<std::string, std::string> setting;
        if (!cradle::jvm::parseSetting(kv, setting)) {
            std::fprintf(stderr, "bad --java '%s'\n", kv.c_str());
            return 2;
        }
        javaSettings.push_back(setting);
    }
    if (!cradle::jvm::start(cradle::jvm::defaultClassPath(), javaSettings))
        ENG_LOG("cradle: no Java VM; requests to the Java side go nowhere");
#else
    if (!options.java.empty()) ENG_LOG("cradle: built without the JVM host; --java ignored");
#endif
#if defined(CRADLE_HAS_SCRIPT) && defined(CRADLE_HAS_JVM)
    host::script::setJavaNewsHandler(
        [](int result, int action, const std::string& text) { cradle::jvm::deliverNews(result, action, text); });
#endif
#ifdef CRADLE_HAS_SCRIPT
    // "expect scene N" reads the scene last shown.
    host::script::setSceneNumberProvider([] { return Loading::getShownSceneNumber(); });
#endif
    host::Runner runner(options);
    if (!runner.start()) return 1;
#ifdef CRADLE_HAS_SCRIPT
    if (!options.script.empty()) {
        host::script::RunSettings settings;
        settings.frame = [&runner] { runner.frame(); };
        settings.shots = options.shots;
        settings.rounds = options.repeat;
        // settings.output is left unset, so the player's lines go to stderr and its summary to
        // stdout. The runner outlives this call, which the captured reference needs.
        return host::script::runCommands(options.script, commands, settings);
    }
#endif
    return runner.loop();
}
