// The play-script player: drives the real view and dispatcher frame by frame and checks expectations.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "host/script/Script.h"

namespace eng {
class Node;
}

namespace host {
namespace script {

// The game's current scene number for "expect scene N"; the game shell installs it. Empty: none.
void setSceneNumberProvider(std::function<int()> provider);
// Delivery of "java RESULT ACTION TEXT" news as if the Java side had called back; the JVM host installs
// it. Empty: none.
void setJavaNewsHandler(std::function<void(int result, int action, const std::string& text)> handler);

// Depth-first (pre-order, children in list order, then protected nodes) by name below and including root.
eng::Node* findNode(eng::Node* root, const std::string& name);
// The same from the running scene (from the incoming scene during a transition), a node shown through its
// ancestors before a hidden one of the same name; null without one.
eng::Node* findNodeInRunningScene(const std::string& name);
// Visible itself and through every ancestor, and on stage.
bool isShown(const eng::Node* node, std::string* why = nullptr);
// Centre of the node's bounding box (what it shows, a skeleton's attachments too) in world space (design
// points).
eng::Vec2 worldCentre(const eng::Node* node);

struct Failure {
    int line = 0;
    std::string source;
    std::string message;
};

class Player {
public:
    Player();

    // One frame of the game. Default: advance the virtual clock by the animation interval (when virtual),
    // then the director's loop.
    void setFrameFunction(std::function<void()> frame);
    // Folder for "shot NAME" (NAME.png inside, made when missing). Default "shots".
    void setShotFolder(const std::string& folder);
    // Where failure and note lines go. Default: standard error.
    void setOutput(std::function<void(const std::string& line)> output);
    // Prefix of printed lines (the script's path); default "script".
    void setName(const std::string& name);
    // Plays the lines after the script's "round" line this many times (default 1). Before each later
    // round the game is brought back to the scene the first round started in (back key, bounded) and
    // shots go to the folder "round-N" inside the shot folder.
    void setRounds(int rounds);

    // Plays every command in order. A failing line is reported and play goes on; play stops when the
    // director ends. Returns the number of failed lines.
    int play(const std::vector<Command>& commands);
    // One command; false (with a failure recorded) when it failed.
    bool run(const Command& command);

    const std::vector<Failure>& failures() const { return _failures; }
    // Frames the player has run.
    long frames() const { return _frames; }
    // Rounds begun (1 until a later round starts).
    int round() const { return _round; }

private:
    void frame();
    bool fail(const Command& c, const std::string& message);
    void note(const Command& c, const std::string& message);
    bool resolve(const Command& c, const Target& t, eng::Vec2& pixels);
    bool wait(double seconds);

    bool doTap(const Command& c);
    bool doDrag(const Command& c);
    bool doKey(const Command& c);
    bool doJava(const Command& c);
    bool doShot(const Command& c);
    bool doExpectScene(const Command& c);
    bool doExpectNode(const Command& c);
    bool doExpectPicture(const Command& c, eng::Node* n);
    bool doSeed(const Command& c);
    bool startRound(const Command& roundLine, int scene);

    std::function<void()> _frame;
    std::function<void(const std::string&)> _output;
    std::string _shots = "shots";
    std::string _roundShots;  // the shot folder of the current round
    int _rounds = 1;
    int _round = 1;
    std::string _name = "script";
    std::vector<Failure> _failures;
    long _frames = 0;
};

// Settings of a whole scripted run of cradle.
struct RunSettings {
    std::function<void()> frame;                     // empty: the player's default
    std::string shots;                               // empty: "shots"
    std::function<void(const std::string&)> output;  // empty: standard error
    int rounds = 1;                                  // Player::setRounds
};

// Plays parsed commands and prints a summary line. Exit code: 0 when every line passed, 1 otherwise.
int runCommands(const std::string& name, const std::vector<Command>& commands, const RunSettings& settings);

}  // namespace script
}  // namespace host
