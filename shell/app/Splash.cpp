// The first scene's layer: it builds the title scene and shows it once at least 3000 ms have passed.
#include "shell/app/Splash.h"

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "framework/platform/QDUtils.h"
#include "shell/scene/Loading.h"

namespace {
// Start-up runs through four steps: init notes the time, the end of the enter transition schedules
// onCreateNextScene, that builds and holds the title scene, and onGotoNextScene swaps it in. The
// factory has to be registered before the second step runs, because a missing one is not tried
// again until the layer enters anew. _nextScene marks the state between building and showing, and
// both later steps test it.
Splash::SceneNodeFactory s_titleFactory = nullptr;
}

void Splash::setTitleSceneFactory(SceneNodeFactory factory) { s_titleFactory = factory; }

Splash::SceneNodeFactory Splash::getTitleSceneFactory() { return s_titleFactory; }

eng::Scene* Splash::createScene() {
    eng::Scene* scene = eng::Scene::create();
    if (!scene) return nullptr;
    Splash* layer = Splash::create();
    if (layer) scene->addChild(layer);
    return scene;
}

Splash* Splash::create() {
    Splash* layer = new Splash();
    // A layer whose init fails was never given to the autorelease pool, so it is deleted directly.
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

Splash::~Splash() {
    // Replaced or torn down before the title scene was shown: drop the hold on it.
    if (_nextScene) _nextScene->release();
}

bool Splash::init() {
    if (!eng::Layer::init()) return false;
    // The clock starts here, so the time spent entering and building the title scene counts
    // towards the minimum.
    _startTime = QDUtils::millisecond();
    return true;
}

void Splash::onEnterTransitionDidFinish() {
    eng::Layer::onEnterTransitionDidFinish();
    // A delay of 0 moves the building out of this callback to a scheduler update.
    scheduleOnce(ENG_SCHEDULE_SELECTOR(Splash::onCreateNextScene), 0);
}

void Splash::onCreateNextScene(float) {
    // Entering again while a built scene waits must not build a second one and lose the hold on
    // the first.
    if (_nextScene) return;
    if (!s_titleFactory) {
        eng::logPrint(eng::LOG_DEBUG, "QDUtils", "Splash: no title scene registered; the splash stays");
        return;
    }
    eng::Node* node = s_titleFactory(nullptr);
    if (!node) {
        eng::logPrint(eng::LOG_DEBUG, "QDUtils", "Splash: the title scene could not be built; the splash stays");
        return;
    }
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(node);
    // The wait can outlast the autorelease pool, so this hold keeps the scene alive until
    // onGotoNextScene or the destructor releases it.
    scene->retain();
    _nextScene = scene;

    // With a start at 10000 and the scene built at 11200, 1800 ms remain and the swap comes 1.8 s
    // later; built at 13500, the result is -500 and the swap is immediate.
    const int64_t remaining = _startTime + kMinimumMillis - QDUtils::millisecond();
    if (remaining > 0)
        scheduleOnce(ENG_SCHEDULE_SELECTOR(Splash::onGotoNextScene), float(remaining) / 1000.0f);
    else
        onGotoNextScene(0);
}

void Splash::onGotoNextScene(float) {
    if (!_nextScene) return;
    eng::Scene* scene = _nextScene;
    // Cleared before the swap, so that a destructor run caused by replaceScene does not release
    // the scene a second time.
    _nextScene = nullptr;
    eng::Director::getInstance()->replaceScene(scene);
    Loading::noteShownScene(P009Welcome);
    QDUtils::callaction_void(14, "");
    scene->release();
}
