// The runner behind the cradle program: options, start-up order, the frame loop (virtual or real time).
#include "host/Runner.h"

#include <cxxabi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <typeinfo>

#include "engine/audio/AudioEngine.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/platform/WorkerJobs.h"
#include "engine/render/GLContext.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenCapture.h"
#include "host/PlaceholderApp.h"
#include "host/SdlAudio.h"
#include "host/TestPattern.h"
#include "host/gl/EglContext.h"
#include "host/gl/SdlWindowContext.h"
#include "skeleton/node/SkeletonGlue.h"

namespace host {

namespace {

// Turns command-line options into a running game and drives its frames. parseRunnerArgs and
// checkRunnerFolders validate the input; Runner::start then sets up clock, seeds, files, view,
// audio and the delegate, and must succeed before loop. The loop polls input, runs frame, prints
// summaries and paces real time until the director ends, the window closes or the frame limit is
// reached. Whether eng::Clock is virtual, decided in start, governs how time passes in all of it.
bool parseSize(const std::string& s, int& w, int& h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    // The last %c must find nothing: 800x600 converts three items, 800x600a converts four and 800x
    // only two, so both of those fail. w and h stay untouched on failure.
    if (std::sscanf(s.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a <= 0 || b <= 0 || a > 16384 || b > 16384) return false;
    w = a;
    h = b;
    return true;
}

bool parseNumber(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (!end || *end || errno == ERANGE) return false;  // beyond long long is out of range, not its maximum
    out = v;
    return true;
}

// The names the host Java class answers or reads (host/java/qd/utils/QDUtils.java), beside action numbers
// and the "adsize." and "localized." families.
const char* const kJavaKeys[] = {"adsReallyVisible", "adsVisible", "adsize",   "album",      "assets",
                                 "back",             "data",       "device",   "deviceInfo", "interstitialReady",
                                 "language",         "moreGame",   "network",  "os",         "store",
                                 "temp",             "tillerbox",  "uptime",   "wifi"};

// Accepts a key made of digits alone, a family prefix with something after it, or an exact name
// from the table. So "adsize.x" passes, "adsize." does not, and plain "adsize" passes through the
// table.
bool isKnownJavaKey(const std::string& key) {
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) return true;
    for (const char* prefix : {"adsize.", "localized."})
        if (key.size() > std::strlen(prefix) && key.compare(0, std::strlen(prefix), prefix) == 0) return true;
    for (const char* k : kJavaKeys)
        if (key == k) return true;
    return false;
}

std::string knownJavaKeys() {
    std::string out;
    for (const char* k : kJavaKeys) out += std::string(out.empty() ? "" : ", ") + k;
    return out + ", adsize.TYPE, localized.KEY, or an action number";
}

}  // namespace

std::string runnerUsage() {
    return "usage: cradle [--assets DIR] [--data DIR] [--size WxH] [--headless] [--seed N] [--frames N]\n"
           "              [--shots DIR] [--script FILE] [--java KEY=VALUE]... [--quiet] [--fixed-step]\n"
           "              [--test-pattern] [--audio auto|sdl|null] [--delay-jobs MS] [--repeat N]\n"
           "  --headless   virtual time, drawing into an offscreen context when one can be made\n"
           "  --frames N   stop after N frames (default: until the game ends; headless runs stop after 600 "
           "s)\n"
           "  --shots DIR  save the last frame there as last.png (with --script: the script's shots)\n"
           "  --script FILE  play the script after start-up (virtual time); exit 1 when a line fails\n"
           "  --fixed-step virtual time in a window too (implied by --frames): the frames a headless run draws\n"
           "  --test-pattern  draw a fixed picture of coloured quads over the scene (a test aid)\n"
           "  --java KEY=VALUE  an answer of the host Java class (store, device, temp, language, adsize, ...)\n"
           "  --audio MODE sound through SDL (sdl), silent (null), or SDL when a window opens (auto, the\n"
           "               default); SDL_AUDIODRIVER picks SDL's driver\n"
           "  --delay-jobs MS  each worker job first waits a random 0..MS ms (a test aid: frames in virtual\n"
           "               time wait for the jobs asked before them, so the result must not change)\n"
           "  --repeat N   with --script: play the lines after the script's 'round' line N times\n";
}

// Stops at the first bad argument, with message saying why; out may then be partly filled. Help
// also returns false, with the usage text as its message, so false does not by itself mean an
// error.
bool parseRunnerArgs(int argc, const char* const argv[], RunnerOptions& out, std::string& message) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                message = arg + " needs a value";
                return false;
            }
            // Advancing i consumes the value, so it is not read as an option even when it starts
            // with dashes: "--data --quiet" names a folder.
            v = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            message = runnerUsage();
            return false;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--quiet") {
            out.quiet = true;
        } else if (arg == "--fixed-step") {
            out.fixedStep = true;
        } else if (arg == "--test-pattern") {
            out.testPattern = true;
        } else if (arg == "--assets") {
            if (!value(out.assets)) return false;
        } else if (arg == "--data") {
            if (!value(out.data)) return false;
        } else if (arg == "--shots") {
            if (!value(out.shots)) return false;
        } else if (arg == "--script") {
            if (!value(out.script)) return false;
        } else if (arg == "--audio") {
            if (!value(v)) return false;
            if (v != "auto" && v != "sdl" && v != "null") {
                message = "bad --audio '" + v + "' (auto, sdl or null)";
                return false;
            }
            out.audio = v;
        } else if (arg == "--java") {
            if (!value(v)) return false;
            // find is tested first, so front is not called on an empty string. Only the first '='
            // separates key from value, which may be empty or hold more of them.
            if (v.find('=') == std::string::npos || v.front() == '=') {
                message = "bad --java '" + v + "' (KEY=VALUE)";
                return false;
            }
            if (!isKnownJavaKey(v.substr(0, v.find('=')))) {
                message = "unknown --java key '" + v.substr(0, v.find('=')) + "'; known keys: " + knownJavaKeys();
                return false;
            }
            out.java.push_back(v);
        } else if (arg == "--size") {
            if (!value(v)) return false;
            if (!parseSize(v, out.width, out.height)) {
                message = "bad --size '" + v + "' (WxH, positive)";
                return false;
            }
        } else if (arg == "--seed") {
            long long n = 0;
            if (!value(v)) return false;
            // srand48 keeps 32 bits: a larger seed would alias a smaller one.
            if (!parseNumber(v, n) || n < 0 || n > 4294967295LL) {
                message = "bad --seed '" + v + "' (0 to 4294967295)";
                return false;
            }
            // The flag tells an explicit seed of 0 from no seed at all.
            out.hasSeed = true;
            out.seed = uint64_t(n);
        } else if (arg == "--delay-jobs" || arg == "--repeat") {
            long long n = 0;
            if (!value(v)) return false;
            const bool repeat = arg == "--repeat";
            // The two options share the parsing but not the range: a repeat of 0 is refused, while
            // a delay of 0 is allowed and means no wait.
            if (!parseNumber(v, n) || n < (repeat ? 1 : 0) || n > (repeat ? 100000 : 60000)) {
                message = "bad " + arg + " '" + v + (repeat ? "' (1 to 100000)" : "' (0 to 60000 ms)");
                return false;
            }
            (repeat ? out.repeat : out.delayJobsMillis) = int(n);
        } else if (arg == "--frames") {
            long long n = 0;
            if (!value(v)) return false;
            // The comparison with LONG_MAX matters where long is narrower than long long; without
            // it the cast below could change the count.
            if (!parseNumber(v, n) || n < 0 || n > LONG_MAX) {
                message = "bad --frames '" + v + "' (0 or more)";
                return false;
            }
            out.frames = long(n);
        } else {
            message = "unknown option '" + arg + "'\n" + runnerUsage();
            return false;
        }
    }
    return true;
}

// Checks only the options that were given and has one side effect: a data folder that does not
// exist yet is created. stat follows symbolic links, so a link to a folder counts as a folder.
bool checkRunnerFolders(const RunnerOptions& options, std::string& message) {
    struct stat st;
    if (!options.assets.empty() && (::stat(options.assets.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        message = "--assets '" + options.assets + "': no such folder";
        return false;
    }
    if (!options.data.empty()) {
        // Every save of the run would be lost silently: refuse the run instead.
        if (::stat(options.data.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                message = "--data '" + options.data + "': not a folder";
                return false;
            }
        } else if (!eng::FileUtils::getInstance()->createDirectory(options.data)) {
            message = "--data '" + options.data + "': cannot be created: " + std::strerror(errno);
            return false;
        }
        // Creating a file in a folder needs both write and search permission, so both are asked
        // for.
        if (::access(options.data.c_str(), W_OK | X_OK) != 0) {
            message = "--data '" + options.data + "': not writable";
            return false;
        }
    }
    // Only a folder is refused here; a script path that does not exist passes this check.
    if (!options.script.empty() && ::stat(options.script.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        message = "--script '" + options.script + "': is a folder, not a script";
        return false;
    }
    return true;
}

// Queues the event on the director instead of handling it at once. The closures copy id and
// coordinates, since e need not outlive this call, and pass the addresses of their own copies.
// They hold the view as a plain pointer, so it must still exist when the queue is run.
void deliverInput(const InputEvent& e) {
    eng::Director* director = eng::Director::getInstance();
    eng::View* v = director->getOpenGLView();
    if (!v) return;
    intptr_t id = e.touchId;
    float x = e.x, y = e.y;
    switch (e.kind) {
        case InputEvent::Kind::TOUCH_BEGAN:
            director->queueInput([v, id, x, y] { v->handleTouchesBegin(1, &id, &x, &y); });
            break;
        case InputEvent::Kind::TOUCH_MOVED:
            director->queueInput([v, id, x, y] { v->handleTouchesMove(1, &id, &x, &y); });
            break;
        case InputEvent::Kind::TOUCH_ENDED:
            director->queueInput([v, id, x, y] { v->handleTouchesEnd(1, &id, &x, &y); });
            break;
        case InputEvent::Kind::KEY_RELEASED: {
            auto code = eng::KeyCode(e.keyCode);
            director->queueInput([v, code] {
                // The event stands for a whole key press, so the view gets down and up together,
                // in that order.
                v->handleKey(code, true);
                v->handleKey(code, false);
            });
            break;
        }
        // Nothing is queued for closing the window; the loop learns of it from the result of
        // pollEvents.
        case InputEvent::Kind::QUIT:
            break;
    }
}

std::string describeRunningScene() {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    if (!s) return "none";
    int status = 0;
    // The demangled text is allocated with malloc, hence the free below, which accepts null too.
    // When demangling fails, the raw type name is used.
    char* demangled = abi::__cxa_demangle(typeid(*s).name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : typeid(*s).name();
    std::free(demangled);
    if (!s->getName().empty()) name += " '" + s->getName() + "'";
    return name;
}

Runner::Runner(const RunnerOptions& options) : _options(options) {}

Runner::~Runner() {
    closeAudio();
}

void Runner::openAudio(bool window) {
    // "null" opens nothing, "auto" needs a window, and "sdl" tries in either case. When the
    // backend cannot open, the run goes on without it.
    if (_options.audio == "null" || (_options.audio == "auto" && !window)) return;
    std::unique_ptr<SdlAudioBackend> backend = SdlAudioBackend::open();
    if (!backend) return;
    // The engine takes ownership on the next line; _audio only borrows the backend and is valid
    // until setBackend replaces it.
    _audio = backend.get();
    eng::AudioEngine::setBackend(std::move(backend));
}

// Can be called repeatedly, because _audio is null after the first time. The device is closed
// before the statistics are read, and both happen before the engine gives up the backend that
// _audio points to.
void Runner::closeAudio() {
    if (!_audio) return;
    _audio->close();
    if (!_options.quiet) {
        eng::MixerStats s = _audio->mixer().stats();
        std::printf("audio: sdl driver=%s block=%d frames=%llu underruns=%llu resyncs=%llu\n",
                    _audio->driver().c_str(), _audio->blockFrames(), (unsigned long long)s.frames,
                    (unsigned long long)s.underruns, (unsigned long long)s.resyncs);
        std::fflush(stdout);
    }
    _audio = nullptr;
    eng::AudioEngine::setBackend(nullptr);
}

bool Runner::drawing() const {
    eng::View* v = eng::Director::getInstance()->getOpenGLView();
    return v && v->getContext();
}

bool Runner::start() {
    // Scripts are reproducible only in virtual time, window or not.
    eng::Clock::setVirtual(_options.headless || !_options.script.empty() || _options.fixedStep ||
                           _options.frames >= 0);
    if (!_options.script.empty()) eng::Clock::setVirtualEpochMillis(kScriptEpochMillis);
    // The option is in milliseconds and the call takes seconds: 250 becomes 0.25.
    eng::setWorkerJobDelay(_options.delayJobsMillis / 1000.0);
    if (_options.hasSeed) {
        eng::seedEverySource(_options.seed);
    } else {
        eng::seedRandom(eng::seedSource());
    }
    if (!_options.assets.empty()) eng::FileUtils::getInstance()->setAssetRoot(_options.assets);
    if (!_options.data.empty()) eng::FileUtils::getInstance()->setWritablePath(_options.data);

    eng::View::setDefaultFrameSize(_options.width, _options.height);
    // An empty DISPLAY counts as none. Without a window the run still keeps the real-time pace,
    // unless another option chose virtual time.
    const bool window = !_options.headless && std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    if (!_options.headless && !window) ENG_LOG("runner: no DISPLAY; drawing offscreen in real time");
    if (window) {
        // Registered before the hook and the delegate run, so a view that either of them creates
        // through the factory gets an SDL window.
        eng::View::setWindowFactory([](const std::string& title, int w, int h) -> eng::GLContext* {
            return SdlWindowContext::create(title, w, h, eng::View::getGLContextAttrs()).release();
        });
    }

    // Skeleton files read through the file utilities (deciphered) before any worker reads an atlas.
    eng::installSkeletonGlue();

    // The platform asks for the context attributes: the hook builds the delegate first.
    _app = eng::runAppInitHook();
    // Without a delegate from the hook, the placeholder is used and owned here; _app itself is a
    // borrowed pointer in both cases.
    if (!_app) {
        _ownedApp = std::make_unique<PlaceholderApp>();
        _app = _ownedApp.get();
    }
    // Must precede the creation of a context below, since the window and the offscreen path both
    // read these attributes.
    _app->initGLContextAttrs();

    eng::Director* director = eng::Director::getInstance();
    // A view set by now is kept. Otherwise a window is tried first, then an offscreen context, and
    // last a view without a context, with which the game still runs but drawing() is false.
    if (!director->getOpenGLView()) {
        eng::View* view = nullptr;
        if (window) view = eng::View::create("Cradle");
        if (!view || !view->getContext()) {
            std::unique_ptr<EglContext> egl =
                EglContext::create(_options.width, _options.height, eng::View::getGLContextAttrs());
            if (egl) {
                view = eng::View::createWithContext(egl.release(), true);
            } else {
                ENG_LOG("runner: no offscreen GL context; running without drawing");
                view = eng::View::createHeadless(_options.width, _options.height);
            }
        }
        director->setOpenGLView(view);
    }
    eng::View* shown = director->getOpenGLView();
    // Asks what context was really made, not whether DISPLAY was set: when the window failed and
    // drawing went offscreen, "auto" stays silent.
    openAudio(shown && dynamic_cast<SdlWindowContext*>(shown->getContext()) != nullptr);

    if (!_app->applicationDidFinishLaunching()) {
        ENG_LOG("runner: applicationDidFinishLaunching failed");
        return false;
    }
    return true;
}

void Runner::frame() {
    eng::Director* director = eng::Director::getInstance();
    if (eng::Clock::isVirtual()) {
        // A result lands in the same frame however fast the machine's workers are.
        eng::waitForWorkerJobs(kWorkerJobsBoundSeconds);
        // Time moves before mainLoop, so each frame sees a clock one interval later than the last:
        // at 1/60 s, sixty frames add one second, however long they really take.
        eng::Clock::advance(director->getAnimationInterval());
    }
    if (_options.testPattern) ensureTestPattern();
    director->mainLoop();
    ++_framesRun;
}

// The clock advances between the two calls, so the delegate finds the whole gap on its return. In
// real time nothing sleeps here, and the gap is only as long as the calls take.
void Runner::backgroundFor(double seconds) {
    _app->enterBackground();
    if (eng::Clock::isVirtual() && seconds > 0) eng::Clock::advance(seconds);
    _app->enterForeground();
}

bool Runner::saveShot(const std::string& path) {
    if (!drawing()) {
        ENG_LOG("runner: no GL context, no shot for %s", path.c_str());
        return false;
    }
    eng::View* view = eng::Director::getInstance()->getOpenGLView();
    if (auto* window = dynamic_cast<SdlWindowContext*>(view->getContext())) {
        // A kept frame is preferred, because the contents of a window's back buffer are undefined
        // after a swap. Without one, the framebuffer is read as it is.
        if (window->keptFrame()) return window->keptFrame()->saveToFile(path);
    }
    // The whole frame: under the no-border policy the viewport runs past the framebuffer on one axis.
    eng::Size frame = eng::Director::getInstance()->getOpenGLView()->getFrameSize();
    eng::Image* image = eng::readFramebufferToImage(0, 0, int(frame.width), int(frame.height));
    if (!image) {
        ENG_LOG("runner: reading the frame back failed");
        return false;
    }
    return image->saveToFile(path);
}

void Runner::printSummary(double gameSeconds) {
    if (_options.quiet) return;
    eng::Director* d = eng::Director::getInstance();
    std::printf("t=%.0fs frames=%llu scene=%s draws=%u\n", gameSeconds,
                (unsigned long long)d->getTotalFrames(), describeRunningScene().c_str(),
                d->getLastFrameDrawCalls());
    std::fflush(stdout);
}

// Runs until an end condition holds, then saves the last frame if a shots folder was given.
// Returns 1 only when that shot fails although a context exists, otherwise 0.
int Runner::loop() {
    eng::Director* director = eng::Director::getInstance();
    // Read once: the limit, the game time and the pacing below all use this value, even if the
    // game changes the director's interval later.
    const double interval = director->getAnimationInterval();
    const bool virtualTime = eng::Clock::isVirtual();
    long limit = _options.frames;
    // The added half rounds to the nearest frame: a cap of 600 s at 1/60 s gives 36000, even when
    // the division lands slightly below it.
    if (limit < 0 && _options.headless) limit = long(_options.headlessCapSeconds / interval + 0.5);
    eng::View* view = director->getOpenGLView();
    auto* window = view ? dynamic_cast<SdlWindowContext*>(view->getContext()) : nullptr;
    // Has to be on before the first frame, so that saveShot can find a kept one after the loop.
    if (window && !_options.shots.empty()) window->setKeepFrames(true);

    double nextSummary = 1.0;
    double gameTime = 0;
    auto wallStart = std::chrono::steady_clock::now();
    // A negative limit means no limit. With a limit of 0 no frame runs, yet the code after the
    // loop still does.
    while (!director->isEnded() && (limit < 0 || _framesRun < limit)) {
        if (window) {
            // Events are queued before the frame that follows, and a closed window ends the loop
            // without drawing another.
            bool open = window->pollEvents(deliverInput);
            if (!open) {
                _windowClosed = true;
                break;
            }
        }
        frame();
        // Multiplying the count avoids the rounding error that adding the interval frame by frame
        // would build up.
        gameTime = virtualTime
                       ? _framesRun * interval
                       : std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // The small tolerance keeps a product such as 60 * (1.0 / 60) from missing its second by
        // rounding. At most one line is printed per frame, so after a stall of three seconds the
        // next frames each print one until they catch up.
        if (gameTime + 1e-9 >= nextSummary) {
            printSummary(nextSummary);
            nextSummary += 1.0;
        }
        if (!_options.headless) {
            // The due time is counted from the start, not from the last frame, so oversleeping
            // does not add up: at 1/60 s, frame 120 is due at 2 s. A late frame finds its time
            // already past and goes on without sleeping. This also paces virtual time when not
            // headless.
            auto due = wallStart + std::chrono::duration<double>(_framesRun * interval);
            std::this_thread::sleep_until(
                std::chrono::time_point_cast<std::chrono::steady_clock::duration>(due));
        }
    }

    int code = 0;
    if (!_options.shots.empty()) {
        eng::FileUtils::getInstance()->createDirectory(_options.shots);
        std::string path = _options.shots + "/last.png";
        if (saveShot(path)) {
            if (!_options.quiet) std::printf("shot: %s\n", path.c_str());
        } else if (drawing()) {
            code = 1;
        }
    }
    if (!_options.quiet)
        std::printf("end: frames=%ld scene=%s ended=%s\n", _framesRun, describeRunningScene().c_str(),
                    director->isEnded() ? "yes" : "no");
    return code;
}

}  // namespace host
