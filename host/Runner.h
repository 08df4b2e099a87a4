// The runner behind the cradle program: options, start-up order, the frame loop (virtual or real time).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Application;
}

namespace host {

struct InputEvent;
class SdlAudioBackend;

// Where the virtual clock of a scripted run starts (2026-06-01 09:00 UTC): its times, dates and the
// clock-seeded draws are then the same on every run and machine.
constexpr int64_t kScriptEpochMillis = 1780304400000LL;

struct RunnerOptions {
    std::string assets;  // asset root; empty: the file utilities' default
    std::string data;    // writable folder; empty: the default
    int width = 1363, height = 768;
    bool headless = false;
    bool hasSeed = false;
    uint64_t seed = 0;
    long frames = -1;    // stop after this many frames; -1: until the director ends (headless: capped)
    std::string shots;   // folder for the last frame's PNG
    std::string script;  // play script: run after start-up in virtual time; the run ends with it
    bool quiet = false;  // no per-second summary lines
    // Virtual time advanced by the frame interval each frame, paced in real time in a window: a window run
    // draws the same frames as a headless one. Implied by --frames.
    bool fixedStep = false;
    bool testPattern = false;  // a fixed picture over the running scene (test aid)
    std::vector<std::string> java;  // "--java KEY=VALUE": settings of the host Java class, in order
    // Sound output: "auto" (SDL when the window runs, else null), "sdl" or "null".
    std::string audio = "auto";
    // Headless runs without --frames stop here (virtual seconds).
    double headlessCapSeconds = 600;
    // Test aid: each worker job first waits a random 0..this many milliseconds (0: none).
    int delayJobsMillis = 0;
    // Plays the script's round (the lines after its "round" line) this many times.
    int repeat = 1;
};

// How long a virtual-time frame waits for the worker jobs asked before it (real seconds).
constexpr double kWorkerJobsBoundSeconds = 30;

// False with a message for unknown options or bad values; "--help" gives false with the usage text.
bool parseRunnerArgs(int argc, const char* const argv[], RunnerOptions& out, std::string& message);
std::string runnerUsage();
// The folders and files the options name, before anything starts: an --assets folder that is there, a usable
// --data folder (made when missing, writable), a --script that is not a folder. False with a message.
bool checkRunnerFolders(const RunnerOptions& options, std::string& message);

class Runner {
public:
    explicit Runner(const RunnerOptions& options);
    ~Runner();

    // Clock, seed and folders; then the app-init hook (or the placeholder delegate), initGLContextAttrs,
    // the view when the delegate made none, applicationDidFinishLaunching. False when launching failed.
    bool start();
    // Runs frames until the frame limit, the director's end, the cap or (window) a close.
    // Returns the process exit code.
    int loop();
    // One frame: advance the clock by the frame interval (virtual) and run the director's loop.
    void frame();

    // Background, a virtual absence of the given seconds, foreground (headless runs).
    void backgroundFor(double seconds);

    // Saves the current framebuffer as PNG; false without a GL context or when writing failed.
    bool saveShot(const std::string& path);

    long framesRun() const { return _framesRun; }
    bool drawing() const;
    eng::Application* application() const { return _app; }
    // The SDL output when sound plays aloud, else null.
    SdlAudioBackend* audio() const { return _audio; }
    // Puts the null backend back: closes the device and joins the decoder (at the latest in the
    // destructor, before static destructors run).
    void closeAudio();

private:
    void printSummary(double gameSeconds);
    void openAudio(bool window);

    RunnerOptions _options;
    eng::Application* _app = nullptr;
    std::unique_ptr<eng::Application> _ownedApp;
    long _framesRun = 0;
    bool _windowClosed = false;
    SdlAudioBackend* _audio = nullptr;
};

// Window input to the director's view, run at the start of the next frame: touches as they are, a key
// release as a press and a release.
void deliverInput(const InputEvent& e);

// A one-line name for the running scene ("none" without one).
std::string describeRunningScene();

}  // namespace host
