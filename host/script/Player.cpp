// The play-script player: drives the real view and dispatcher frame by frame and checks expectations.
#include "host/script/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/base/Mat4.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/render/Image.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"

namespace host {
namespace script {

namespace {

// Plays a parsed script against the running game by sending touches and keys to the real view and
// stepping frames. runCommands() sets up a Player and turns its failure count into an exit code;
// play() walks the commands and run() hands each to the method that acts or checks. A failure is
// recorded and printed but the walk goes on, stopping early only when the game has ended or a new
// round cannot start. The scene number provider and the Java handler are shared by the whole
// process and must be installed before a script needs them.
std::function<int()>& sceneProvider() {
    static std::function<int()> fn;
    return fn;
}

// The setter assigns through this reference. An empty function means that no handler is installed,
// which doJava() reports as a failure.
std::function<void(int, int, const std::string&)>& javaHandler() {
    static std::function<void(int, int, const std::string&)> fn;
    return fn;
}

// The script's one finger; the window's mouse uses its own ids.
constexpr intptr_t kTouchId = 1;

// Asked for anew instead of being stored across frames, because a frame can end the game and take
// the view away.
eng::View* view() {
    return eng::Director::getInstance()->getOpenGLView();
}

std::string pointText(const eng::Vec2& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.y);
    return buf;
}

}  // namespace

void setSceneNumberProvider(std::function<int()> provider) {
    sceneProvider() = std::move(provider);
}

void setJavaNewsHandler(std::function<void(int, int, const std::string&)> handler) {
    javaHandler() = std::move(handler);
}

// Depth first: the node itself, its ordinary children, then its protected ones. With duplicate
// names the first in that order wins, shown or not.
eng::Node* findNode(eng::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (eng::Node* child : root->getChildren())
        if (eng::Node* n = findNode(child, name)) return n;
    for (eng::Node* child : root->getProtectedChildren())
        if (eng::Node* n = findNode(child, name)) return n;
    return nullptr;
}

namespace {
bool shownThrough(const eng::Node* node) {
    for (const eng::Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// Unlike in findNode(), a hidden match does not end the search. Visibility is tested up through
// all ancestors, so a visible node under a hidden parent does not count.
eng::Node* findShownNode(eng::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name && shownThrough(root)) return root;
    for (eng::Node* child : root->getChildren())
        if (eng::Node* n = findShownNode(child, name)) return n;
    for (eng::Node* child : root->getProtectedChildren())
        if (eng::Node* n = findShownNode(child, name)) return n;
    return nullptr;
}
}  // namespace

eng::Node* findNodeInRunningScene(const std::string& name) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // A transition holds the scenes outside its child list; the incoming one is what the script waits for.
    if (auto* t = dynamic_cast<eng::TransitionScene*>(scene)) scene = t->getInScene();
    // A hidden node (a template) may share its name with the one the child sees: the shown one first.
    if (eng::Node* n = findShownNode(scene, name)) return n;
    // Falls back to a hidden node, so that a check for "not visible" has something to test and a
    // failed check can say why it is hidden. Without a running scene the result is null.
    return findNode(scene, name);
}

// Stops at the first reason, going from the node upwards, so the ancestor named is the nearest
// hidden one. why may be null when only the answer matters.
bool isShown(const eng::Node* node, std::string* why) {
    if (!node) {
        if (why) *why = "no node";
        return false;
    }
    for (const eng::Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible()) {
            if (why)
                *why = n == node ? "it is not visible" : "its ancestor '" + n->getName() + "' is not visible";
            return false;
        }
    }
    // The visible flags can all be set on a node that is not running, so this is tested on its
    // own.
    if (!node->isRunning()) {
        if (why) *why = "it is not on stage";
        return false;
    }
    return true;
}

eng::Vec2 worldCentre(const eng::Node* node) {
    // The bounding box is what the node shows, in its parent's space: a skeleton's is its attachments' box,
    // where its content size is empty and its origin often an edge of what a touch is tested against.
    const eng::Rect box = node->getBoundingBox();
    const eng::Node* parent = node->getParent();
    // A node without a parent has no outer space to convert to, so its box is used as it is.
    const eng::Rect world = parent ? eng::rectApply(box, parent->getNodeToWorldTransform()) : box;
    return eng::Vec2(world.getMidX(), world.getMidY());
}

Player::Player() {
    _frame = [] {
        eng::Director* d = eng::Director::getInstance();
        // In virtual time each frame moves the clock by exactly one interval, so a run does not
        // depend on the speed of the machine.
        if (eng::Clock::isVirtual()) eng::Clock::advance(d->getAnimationInterval());
        d->mainLoop();
    };
    _output = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
}

void Player::setFrameFunction(std::function<void()> frame) {
    // An empty function keeps the default, so _frame can always be called. setOutput() does the
    // same, and runCommands() relies on both for settings left unset.
    if (frame) _frame = std::move(frame);
}

void Player::setShotFolder(const std::string& folder) {
    // The folder must not be empty: startRound() and doShot() call back() on it.
    _shots = folder.empty() ? "shots" : folder;
    _roundShots = _shots;
}

void Player::setRounds(int rounds) {
    _rounds = rounds < 1 ? 1 : rounds;
}

void Player::setOutput(std::function<void(const std::string&)> output) {
    if (output) _output = std::move(output);
}

void Player::setName(const std::string& name) {
    _name = name;
}

// All script time passes through here, which makes _frames the total for the summary.
void Player::frame() {
    _frame();
    ++_frames;
}

// The constant false lets a command end with "return fail(...)". Neither the record nor the return
// value stops the script by itself.
bool Player::fail(const Command& c, const std::string& message) {
    _failures.push_back({c.line, c.source, message});
    _output(_name + ":" + std::to_string(c.line) + ": FAILED '" + c.source + "': " + message);
    return false;
}

void Player::note(const Command& c, const std::string& message) {
    _output(_name + ":" + std::to_string(c.line) + ": note: " + message);
}

bool Player::wait(double seconds) {
    eng::Director* d = eng::Director::getInstance();
    double interval = d->getAnimationInterval();
    // Avoids dividing by zero below when the director has no interval set.
    if (interval <= 0) interval = 1.0 / 60;
    // Rounds up to whole frames, less a little slack for floating-point noise. At 1/60 s, 0.5 s is
    // 30 frames, and a quotient of 30.0000001 still gives 30, not 31. Zero seconds pass no frame.
    long n = long(std::ceil(seconds / interval - 1e-6));
    for (long i = 0; i < n && !d->isEnded(); ++i) frame();
    // False as soon as the game has ended, even if that was in the last frame of the wait.
    return !d->isEnded();
}

// Brings each kind of target to the pixels handleTouch() takes. A node is looked up at this
// moment, so one that moves later is not followed. Callers check that there is a view first.
bool Player::resolve(const Command& c, const Target& t, eng::Vec2& pixels) {
    eng::View* v = view();
    switch (t.kind) {
        case Target::Kind::PIXELS:
            pixels = eng::Vec2(t.x, t.y);
            return true;
        case Target::Kind::POINTS:
            pixels = v->pointsToPixels(eng::Vec2(t.x, t.y));
            return true;
        case Target::Kind::NODE: {
            eng::Node* n = findNodeInRunningScene(t.node);
            if (!n) return fail(c, "node '" + t.node + "' not found in the running scene");
            pixels = v->pointsToPixels(worldCentre(n));
            return true;
        }
    }
    return false;
}

int Player::play(const std::vector<Command>& commands) {
    eng::Director* d = eng::Director::getInstance();
    // A value of commands.size() means that no round line has been met yet.
    size_t roundLine = commands.size();
    // A scene of -1 means unknown; startRound() then presses no back key.
    int roundScene = -1;
    _round = 1;
    _roundShots = _shots;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (d->isEnded()) {
            fail(commands[i], "the game ended before this line");
            break;
        }
        const Command& c = commands[i];
        if (c.op == Op::ROUND && roundLine == commands.size()) {
            roundLine = i;
            // Noted before the lines after it run, since this is the scene later rounds have to
            // return to.
            roundScene = sceneProvider() ? sceneProvider()() : -1;
        } else if (c.op == Op::ROUND && i != roundLine) {
            fail(c, "a second round line (a script has one)");
        }
        run(c);
        // With ten commands, the round line at index 3 and three rounds, indexes 0 to 9 run once
        // and then 4 to 9 twice more. A round that cannot start ends the script.
        if (i + 1 == commands.size() && roundLine < commands.size() && _round < _rounds) {
            if (!startRound(commands[roundLine], roundScene)) break;
            // The loop's ++i moves on from here, so the round line itself is not run again.
            i = roundLine;
        }
    }
    if (_rounds > 1 && roundLine == commands.size() && !commands.empty())
        fail(commands.back(), "rounds were asked but the script has no round line");
    return int(_failures.size());
}

// Back to where the first round began: the back key until the scene is that one again (each press
// given 10 s), then a second to settle.
bool Player::startRound(const Command& roundLine, int scene) {
    auto& provider = sceneProvider();
    eng::Director* d = eng::Director::getInstance();
    // Without a provider or a known scene there is nothing to compare, and only the settling
    // second passes.
    if (provider && scene >= 0) {
        // At most four presses, as one may only close a dialog or go back a single scene. Both
        // loops stop as soon as the number matches, so no press is sent too many.
        for (int press = 0; press < 4 && provider() != scene; ++press) {
            if (eng::View* v = view()) {
                v->handleKey(eng::KeyCode::KEY_BACK, true);
                v->handleKey(eng::KeyCode::KEY_BACK, false);
            }
            // 600 frames make 10 s at 60 frames a second.
            for (int f = 0; f < 600 && provider() != scene && !d->isEnded(); ++f) frame();
        }
        if (provider() != scene)
            return fail(roundLine, "round " + std::to_string(_round + 1) + " cannot start: the scene is " +
                                       std::to_string(provider()) + ", not " + std::to_string(scene));
    }
    if (!wait(1)) return fail(roundLine, "the game ended before the round began");
    // Raised only after everything that can fail, which is why the message above speaks of _round
    // + 1.
    ++_round;
    // The first round writes straight into the shot folder and the second into its "round-2", so
    // rounds do not overwrite each other's pictures.
    _roundShots = _shots + (_shots.back() == '/' ? "" : "/") + "round-" + std::to_string(_round);
    note(roundLine, "round " + std::to_string(_round) + " of " + std::to_string(_rounds));
    return true;
}

bool Player::run(const Command& c) {
    switch (c.op) {
        case Op::WAIT:
            if (!wait(c.seconds)) return fail(c, "the game ended during the wait");
            return true;
        case Op::TAP:
            return doTap(c);
        case Op::DRAG:
            return doDrag(c);
        case Op::KEY:
            return doKey(c);
        case Op::JAVA:
            return doJava(c);
        case Op::SHOT:
            return doShot(c);
        case Op::EXPECT_SCENE:
            return doExpectScene(c);
        case Op::EXPECT_NODE:
            return doExpectNode(c);
        case Op::SEED:
            return doSeed(c);
        case Op::ROUND:
            // play() has already noted the line, so there is nothing left to do.
            return true;
    }
    // Each case above returns, so only an op outside the list gets here.
    return fail(c, "unknown command");
}

// Down, one frame held, up, one frame for the release to take effect.
bool Player::doTap(const Command& c) {
    eng::View* v = view();
    if (!v) return fail(c, "no view to tap into");
    eng::Vec2 px;
    // Resolved before the press, so a missing node leaves no finger down.
    if (!resolve(c, c.from, px)) return false;
    v->handleTouch(eng::View::TouchPhase::BEGAN, kTouchId, px.x, px.y);
    frame();
    // The view is asked for again because the frame may have ended the game. The release goes to
    // the pixel of the press, even if the node has moved since.
    if (eng::View* now = view()) now->handleTouch(eng::View::TouchPhase::ENDED, kTouchId, px.x, px.y);
    frame();
    return true;
}

// Down at FROM; then every frame one step along the line (through each further point, an equal share of
// the time on each leg, so a short first leg holds the finger while a drag copy lifts), reaching the last
// point after S seconds; up there.
bool Player::doDrag(const Command& c) {
    eng::View* v = view();
    if (!v) return fail(c, "no view to drag in");
    std::vector<eng::Vec2> points(2);
    // All points are resolved before the finger goes down, so a missing node sends no half drag.
    // Node targets are taken where they stand before the drag starts.
    if (!resolve(c, c.from, points[0]) || !resolve(c, c.to, points[1])) return false;
    for (const Target& t : c.further) {
        points.emplace_back();
        if (!resolve(c, t, points.back())) return false;
    }
    const size_t legs = points.size() - 1;
    // The point at a share f of the time.
    auto at = [&](double f) {
        // With three points there are two legs: f = 0.25 gives x = 0.5, halfway along the first,
        // and f = 0.75 gives x = 1.5, halfway along the second. The min keeps i + 1 inside the
        // list should f reach 1.
        const double x = f * double(legs);
        const size_t i = std::min(legs - 1, size_t(x));
        return points[i] + (points[i + 1] - points[i]) * float(x - double(i));
    };
    double interval = eng::Director::getInstance()->getAnimationInterval();
    if (interval <= 0) interval = 1.0 / 60;
    // At least one step, so a drag of zero seconds still sends a move to its end. 0.5 s at 1/60 s
    // makes 30 steps.
    long steps = std::max(1L, long(std::ceil(c.seconds / interval - 1e-6)));
    const eng::Vec2& a = points.front();
    const eng::Vec2& b = points.back();
    v->handleTouch(eng::View::TouchPhase::BEGAN, kTouchId, a.x, a.y);
    for (long k = 1; k <= steps; ++k) {
        // The frame comes before the move, so the game sees the press alone for one frame. After
        // the last move the release follows with no frame between.
        frame();
        v = view();
        if (!v) return fail(c, "the view went away during the drag");
        // The last step takes the end point itself, so the final move and the release carry the
        // same coordinates without rounding.
        const eng::Vec2 p = k == steps ? b : at(double(k) / double(steps));
        v->handleTouch(eng::View::TouchPhase::MOVED, kTouchId, p.x, p.y);
    }
    v->handleTouch(eng::View::TouchPhase::ENDED, kTouchId, b.x, b.y);
    frame();
    return true;
}

bool Player::doKey(const Command& c) {
    eng::View* v = view();
    if (!v) return fail(c, "no view for the key");
    // Press and release both go out before the frame, so the game meets them together.
    v->handleKey(c.key, true);
    v->handleKey(c.key, false);
    frame();
    return true;
}

bool Player::doJava(const Command& c) {
    auto& handler = javaHandler();
    if (!handler) return fail(c, "no Java news handler installed (the JVM host is not running)");
    handler(c.result, c.action, c.text);
    frame();
    return true;
}

bool Player::doShot(const Command& c) {
    eng::View* v = view();
    if (!v || !v->getContext()) {
        // Only a note, so a script with shots can also pass in a run that draws nothing.
        note(c, "no GL context, shot '" + c.text + "' skipped");
        return true;
    }
    eng::FileUtils::getInstance()->createDirectory(_roundShots);
    std::string name = c.text;
    // "start" becomes "start.png" and "start.png" stays as it is. The test is case-sensitive, so
    // "start.PNG" becomes "start.PNG.png".
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) name += ".png";
    std::string path = _roundShots + (_roundShots.back() == '/' ? "" : "/") + name;
    // The whole frame: under the no-border policy the viewport runs past the framebuffer's edges.
    eng::Size frame = v->getFrameSize();
    eng::Image* image = eng::readFramebufferToImage(0, 0, int(frame.width), int(frame.height));
    if (!image) return fail(c, "reading the frame back failed");
    if (!image->saveToFile(path)) return fail(c, "writing " + path + " failed");
    return true;
}

bool Player::doExpectScene(const Command& c) {
    auto& provider = sceneProvider();
    if (!provider) return fail(c, "no scene number provider installed (the game shell has not set one)");
    // Looks once and does not wait, so a script has to leave time for a scene change before this
    // line.
    int now = provider();
    if (now != c.scene)
        return fail(c, "the scene is " + std::to_string(now) + ", expected " + std::to_string(c.scene));
    return true;
}

bool Player::doExpectNode(const Command& c) {
    eng::Node* n = findNodeInRunningScene(c.text);
    // A node that does not exist fails even when the script expects it not to be visible.
    if (!n) return fail(c, "node '" + c.text + "' not found in the running scene");
    // A picture check replaces the visibility check, so it can pass on a hidden node.
    if (!c.picture.empty()) return doExpectPicture(c, n);
    std::string why;
    bool shown = isShown(n, &why);
    if (c.visible && !shown) return fail(c, "node '" + c.text + "' is not shown: " + why);
    if (!c.visible && shown) return fail(c, "node '" + c.text + "' is shown at " + pointText(worldCentre(n)));
    return true;
}

bool Player::doExpectPicture(const Command& c, eng::Node* n) {
    auto* sprite = dynamic_cast<eng::Sprite*>(n);
    if (!sprite) return fail(c, "node '" + c.text + "' is no sprite");
    eng::Texture2D* texture = sprite->getTexture();
    // Without a texture the path is empty and cannot match, because this is reached only with a
    // picture to look for.
    const std::string path = texture ? texture->getPath() : std::string();
    // The texture keeps the full path it was loaded from: the picture is its end, from a folder boundary.
    const std::string& want = c.picture;
    // "ui/a.png" matches "/data/ui/a.png" but not "/data/gui/a.png", where the character before
    // the match is no slash. The path is strictly longer in that branch, so the index of that
    // character is valid.
    const bool same = path == want || (path.size() > want.size() &&
                                       path.compare(path.size() - want.size(), want.size(), want) == 0 &&
                                       path[path.size() - want.size() - 1] == '/');
    if (!same)
        return fail(
            c, "node '" + c.text + "' shows '" + (path.empty() ? std::string("no picture") : path) + "'");
    return true;
}

// Every random source at once, as the runner's --seed does; no frame passes.
bool Player::doSeed(const Command& c) {
    eng::seedEverySource(c.seed);
    return true;
}

int runCommands(const std::string& name, const std::vector<Command>& commands, const RunSettings& settings) {
    Player player;
    player.setName(name);
    player.setFrameFunction(settings.frame);
    player.setShotFolder(settings.shots);
    player.setOutput(settings.output);
    player.setRounds(settings.rounds);
    int failed = player.play(commands);
    // The line count is that of the script and does not grow with the rounds; the failures and
    // frames cover all rounds.
    std::string summary = name + ": " + std::to_string(commands.size()) + " lines, " +
                          std::to_string(failed) + " failed, " + std::to_string(player.frames()) + " frames";
    if (settings.rounds > 1) summary += ", " + std::to_string(player.round()) + " rounds";
    if (settings.output)
        settings.output(summary);
    else
        std::printf("%s\n", summary.c_str());
    // Any number of failures gives exit code 1, so a large count cannot wrap round to 0.
    return failed == 0 ? 0 : 1;
}

}  // namespace script
}  // namespace host
