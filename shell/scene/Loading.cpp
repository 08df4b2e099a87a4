// The loading scene: curtain in, release, preload, build, curtain out.
#include "shell/scene/Loading.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodes/Camera.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "kit/widgets/YKToolbar.h"
#include "shell/common/Common.h"
#include "shell/config/ConfigDataTemplate.h"
#include "shell/config/SoundTemplate.h"
#include "shell/scene/PLoader.h"

// Carries the game from one scene to the next. A request enters at gotoScene, and gotoPhase either
// fades straight to the built scene or puts up a Loading layer, depending on s_loadingType. That
// layer releases what the old scene used, preloads, has the next node built by its PLoader entry
// and hands it to showNextScene. The loading flag, the back key switch and the shown number are
// static and outlive each layer; the preload count, the listeners and the built node belong to one
// layer and one change.
int Loading::s_loadingType = 2;
bool Loading::s_isLoading = false;
bool Loading::s_isShowAds = false;
bool Loading::s_isShowChinaAudit = false;

namespace {

const char* const kTag = "QDUtils";
int s_shownScene = -1;
Loading::BackKeySwitch s_backKeySwitch = nullptr;

// Without a switch set, the request is only logged and the scene change goes on.
void setBackKeyEnabled(bool enabled) {
    if (s_backKeySwitch)
        s_backKeySwitch(enabled);
    else
        eng::logPrint(eng::LOG_DEBUG, kTag,
                      enabled ? "Loading: no toolbar to turn the back key on"
                              : "Loading: no toolbar to turn the back key off");
}

void replaceWithFade(eng::Scene* scene) {
    eng::Director::getInstance()->replaceScene(eng::FadeTransition::create(Loading::kFadeSeconds, scene));
}

// The extra sound keys each scene plays from other scenes' scopes.
std::vector<const char*> extraSoundKeys(GameNumber n) {
    // loadNextSceneSound looks up rows for a single scope such as "P004", so sounds kept under
    // P000 or P005 have to be named here to be preloaded for scene 4. A number without a case adds
    // nothing.
    switch (int(n)) {
        case 2:
        case 3:
            return {"P006:6001"};
        case 4:
            return {"P000:0004", "P005:5011"};
        case 6:
            return {"P007:7003", "P005:5001"};
        case 7:
            return {"P005:5003", "P004:4003"};
        case 9:
            return {"P000:0004", "P008:8003", "P000:0007"};
        default:
            return {};
    }
}

eng::Size windowSize() {
    return eng::Director::getInstance()->getWinSize();
}

}  // namespace

int Loading::getShownSceneNumber() {
    return s_shownScene;
}

void Loading::noteShownScene(int n) {
    s_shownScene = n;
}

void Loading::setBackKeySwitch(BackKeySwitch fn) {
    s_backKeySwitch = fn;
}

// Types 1 and 2 begin at PhaseLoading and type 3 begins with the curtain; another type starts
// nothing. Type 1 gives null even after a success, because it has no loading layer to return.
Loading* Loading::gotoScene(GameNumber n, void* sceneData, bool showAds) {
    s_isShowAds = showAds;
    if (s_loadingType == 1 || s_loadingType == 2) return gotoPhase(n, sceneData, PhaseLoading);
    if (s_loadingType == 3) return gotoPhase(n, sceneData, PhaseCurtainIn);
    return nullptr;
}

Loading* Loading::gotoPhase(GameNumber n, void* sceneData, Phase phase) {
    // Tested before a flag, the back key or the running scene is touched, so an unregistered
    // number leaves the current scene as it was.
    if (!PLoader::getLoader(n)) {
        eng::logPrint(eng::LOG_DEBUG, kTag, "Loading: scene %d is not registered", int(n));
        return nullptr;
    }
    eng::Director* director = eng::Director::getInstance();
    // The direct fade builds the next scene inside this call, with no release or preload step, so
    // the flag and the back key are settled at once.
    if (s_loadingType == 1) {
        eng::Scene* next = createNextScene(n, sceneData);
        if (!next) return nullptr;
        replaceWithFade(next);
        s_shownScene = int(n);
        s_isLoading = false;
        setBackKeyEnabled(true);
        return nullptr;
    }
    if (s_loadingType == 3) {
        eng::Scene* running = director->getRunningScene();
        if (!running) return nullptr;
        if (phase == PhaseCurtainIn) {
            // A second curtain request during a change is dropped; otherwise two layers would
            // share kCurtainTag.
            if (s_isLoading) return nullptr;
            Loading* layer = Loading::create(n, sceneData, PhaseCurtainIn);
            if (!layer) return nullptr;
            s_isLoading = true;
            setBackKeyEnabled(false);
            running->addChild(layer, kCurtainZ, kCurtainTag);
            return layer;
        }
        // Later phases find the curtain by its tag in whatever scene is running now. If that scene
        // has been replaced in the meantime, there is no curtain and the change ends here.
        Loading* layer = dynamic_cast<Loading*>(running->getChildByTag(kCurtainTag));
        if (!layer) return nullptr;
        if (phase == PhaseLoading) {
            // Everything but the curtain and the cameras goes; held until the removal is done.
            std::vector<eng::Node*> gone;
            // Gathered first so that nothing is removed while getChildren() is being walked.
            for (eng::Node* child : running->getChildren())
                if (child != layer && !dynamic_cast<eng::Camera*>(child)) gone.push_back(child);
            // Removing one child may drop the last reference to another; the extra reference keeps
            // every pointer in the list valid through the removal loop.
            for (eng::Node* child : gone) child->retain();
            for (eng::Node* child : gone) child->removeFromParentAndCleanup(true);
            for (eng::Node* child : gone) child->release();
            layer->_phase = PhaseLoading;
            // A curtain layer enters the stage in PhaseCurtainIn, so its clock starts here and the
            // curtain's way down does not count towards kMinimumMillis.
            layer->_beginTime = QDUtils::millisecond();
            layer->loadingStep();
        } else if (phase == PhaseCurtainOut) {
            layer->curtainUp();
        }
        return layer;
    }

    // Type 2 gives the layer a scene of its own, so the old scene leaves as a whole through
    // replaceScene and needs no clearing child by child. loadingStep starts later, from
    // onEnterTransitionDidFinish.
    s_isLoading = true;
    setBackKeyEnabled(false);
    Loading* layer = Loading::create(n, sceneData, phase);
    if (!layer) return nullptr;
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(layer);
    replaceWithFade(scene);
    return layer;
}

// An unregistered number and an entry without a factory both give null, which callers treat as a
// failed build.
eng::Node* Loading::createNextSceneNode(GameNumber n, void* sceneData) {
    const PLoader* loader = PLoader::getLoader(n);
    if (!loader || !loader->getCreateSceneSelector()) return nullptr;
    return loader->getCreateSceneSelector()(sceneData);
}

eng::Scene* Loading::createNextScene(GameNumber n, void* sceneData) {
    eng::Node* node = createNextSceneNode(n, sceneData);
    if (!node) return nullptr;
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(node);
    return scene;
}

Loading* Loading::create(GameNumber n, void* sceneData, Phase phase) {
    Loading* layer = new Loading();
    if (layer->initWithScene(n, sceneData, phase)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// Covers a layer that is destroyed without onExit; after onExit the pointers are already null and
// nothing is released twice.
Loading::~Loading() {
    removePreloadListeners();
    if (_nextNode) _nextNode->release();
}

bool Loading::initWithScene(GameNumber n, void* sceneData, Phase phase) {
    if (!QDLayer::init()) return false;
    _number = n;
    _sceneData = sceneData;
    _phase = phase;
    _beginTime = 0;

    // The layer takes every touch while it is on stage.
    const eng::Size win = windowSize();
    setClickAble(true);
    setClickEffect(false);
    setMoveEffect(false);
    setTouchSwallowsTouches(true);
    setCustomizeTouchRect(eng::Rect(0, 0, win.width, win.height), false);

    _layout = QDLayerJson::create("game/json/loading.json");
    if (_layout) {
        _layout->setIgnoreAnchorPointForPosition(false);
        _layout->setAnchorPoint(eng::Vec2(0.5f, 0));
        // The layout hangs from its bottom middle. For the curtain it starts at y = win.height,
        // just above the window, and curtainDown brings it to 0; in the other phases it stands at
        // 0 from the start.
        _layout->setPosition(eng::Vec2(win.width / 2, phase == PhaseCurtainIn ? win.height : 0));
        _layout->playAnimation("aniLoading", false, true, nullptr, nullptr);
        addChild(_layout);
    }
    return true;
}

// The clock starts only after the fade to the loading scene, so the minimum of 500 ms counts time
// in which the loading picture is fully visible.
void Loading::onEnterTransitionDidFinish() {
    QDLayer::onEnterTransitionDidFinish();
    if (s_isShowChinaAudit) {
        Common::showChinaAuditLabel(this, eng::Vec2(0, 0));
        // Cleared after one use: the label shows on one loading layer for each
        // setVisibleWithChinaAudit(true).
        s_isShowChinaAudit = false;
    }
    if (_phase == PhaseLoading) {
        _beginTime = QDUtils::millisecond();
        runAction(eng::Sequence::create(eng::DelayTime::create(kStepDelaySeconds),
                                        eng::CallFunc::create([this] { loadingStep(); }), nullptr));
    } else if (_phase == PhaseCurtainIn) {
        curtainDown();
    }
}

void Loading::onExit() {
    QDLayer::onExit();
    removePreloadListeners();
    // Replaced by a newer change before its scene was shown: the built node goes with it.
    if (_nextNode) {
        _nextNode->release();
        _nextNode = nullptr;
    }
}

// The listeners capture this, so they must be gone before the layer is. The pointers are nulled,
// which lets several paths call this in turn.
void Loading::removePreloadListeners() {
    eng::EventDispatcher* d = eng::Director::getInstance()->getEventDispatcher();
    if (_startListener) d->removeListener(_startListener);
    if (_completeListener) d->removeListener(_completeListener);
    _startListener = _completeListener = nullptr;
}

// Releasing comes before preloading, or the purge could throw out what was just loaded. When there
// is nothing to preload, the next node is already built by the time its sounds are loaded.
void Loading::loadingStep() {
    Common::sound.stopAll();
    releaseResources();
    loadNextSceneResources();
    loadNextSceneSound();
}

void Loading::releaseResources() {
    QDSkeletonDataCache::getInstance()->removeUnusedSkeletonData();
    QDUtils::releaseLastScreenShot();
    eng::Director::getInstance()->purgeCachedData();
    Common::sound.stopAll();
    // Records, file reference counts and last choices go together.
    Common::sound.clearRecords();
    QDUtils::clearAllEffect();
}

void Loading::loadNextSceneResources() {
    const PLoader* loader = PLoader::getLoader(_number);
    PLoader::AsyncLoadSceneResource preload = loader ? loader->getAsyncLoadSceneSelector() : nullptr;
    if (!preload) {
        createAndShowNextScene();
        return;
    }
    _pending = 0;
    eng::EventDispatcher* d = eng::Director::getInstance()->getEventDispatcher();
    removePreloadListeners();
    // Both listeners must be in place before preload() runs, since start notifications may be sent
    // during that call and would be missed.
    _startListener =
        d->addCustomListener(QD_ASYNC_PRELOAD_START_NOTIFICATION, [this](eng::EventCustom*) { ++_pending; });
    // Anyone's preloads are counted, so a completion of another's task may leave the count below 0: build
    // whenever it reaches 0 or less, once.
    _completeListener =
        d->addCustomListener(QD_ASYNC_PRELOAD_COMPLETE_NOTIFICATION, [this](eng::EventCustom*) {
            // Two starts bring the count to 2; the completions take it to 1 and then 0, and the
            // second one builds.
            --_pending;
            if (_pending <= 0) createAndShowNextScene();
        });
    preload();
    // A preload function that queued nothing sends no completion, so the build would never be
    // triggered without this check. _built tells whether a completion during preload() has already
    // done it.
    if (!_built && QDLayerJsonPreload::getInstance()->getTaskCount() == 0) createAndShowNextScene();
}

void Loading::loadNextSceneSound() {
    Common::loadCommonEffect();
    char scope[16];
    // Scene 4 gives "P004". Even the longest int needs 13 characters with the P and the
    // terminator, so 16 are enough.
    std::snprintf(scope, sizeof scope, "P%03i", int(_number));
    // Lis hands back a shared vector: copy the keys before preloading.
    std::vector<std::string> keys;
    for (SoundTemplate* row : ConfigDataTemplate<SoundTemplate>::Lis(scope)) keys.push_back(row->key);
    for (const char* key : extraSoundKeys(_number)) keys.push_back(key);
    for (const std::string& key : keys) Common::sound.preloadOne(key);
}

// Reached from a completion, from the empty queue check or directly when there is no preload
// function; _built lets only the first call through.
void Loading::createAndShowNextScene() {
    if (_built) return;
    _built = true;
    // Later starts and completions no longer concern this change.
    removePreloadListeners();

    eng::Node* node = createNextSceneNode(_number, _sceneData);
    if (!node) {
        fallBackAfterFailedBuild();
        return;
    }
    // The factory's node is autoreleased and may have to wait several frames before it is shown,
    // so the layer holds its own reference.
    node->retain();
    _nextNode = node;
    const int64_t elapsed = QDUtils::millisecond() - _beginTime;
    if (elapsed >= kMinimumMillis) {
        showNextScene(node);
        return;
    }
    // A node ready after 320 ms waits another 180 ms, passed as 0.18 seconds; from 500 ms on it is
    // shown at once.
    runAction(eng::Sequence::create(eng::DelayTime::create(float(kMinimumMillis - elapsed) / 1000.0f),
                                    eng::CallFunc::create([this] {
                                        // onExit may have released the node and cleared the
                                        // pointer during the wait.
                                        if (_nextNode) showNextScene(_nextNode);
                                    }),
                                    nullptr));
}

void Loading::fallBackAfterFailedBuild() {
    eng::logPrint(eng::LOG_DEBUG, kTag, "Loading: scene %d could not be built", int(_number));
    GameNumber target = _number == P000Main ? P009Welcome : P000Main;
    // Scene 6 failing leads to P000Main with a count of 1, and if that fails too, to P009Welcome
    // with 2. If P000Main was the first to fail, P009Welcome is tried and then nothing more, so
    // the two cannot call each other for ever.
    if (_fallbacks == 0 || (_fallbacks == 1 && target == P009Welcome)) {
        if (Loading* next = gotoScene(target, nullptr, s_isShowAds)) {
            // Each change makes a new layer whose count starts at 0, so the number of tries has to
            // be handed on.
            next->_fallbacks = _fallbacks + 1;
            return;
        }
    }
    // Nothing left to try: the loading scene stays, the keys work again.
    s_isLoading = false;
    setBackKeyEnabled(true);
}

void Loading::showNextScene(eng::Node* node) {
    if (!node) return;
    if (s_loadingType == 3) {
        eng::Scene* running = eng::Director::getInstance()->getRunningScene();
        // Z 0 puts the new scene's node under the curtain at kCurtainZ, hidden until the curtain
        // rises.
        if (running) running->addChild(node, 0);
        // The parent has its own reference by now. The pointer is cleared before the release so
        // that onExit and the destructor do not give up the same reference again.
        if (_nextNode == node) _nextNode = nullptr;
        node->release();
        s_shownScene = int(_number);
        // s_isLoading stays true here; curtainUp clears it once the curtain is away.
        gotoPhase(_number, _sceneData, PhaseCurtainOut);
        return;
    }
    s_isLoading = false;
    setBackKeyEnabled(true);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(node);
    if (_nextNode == node) _nextNode = nullptr;
    node->release();
    s_shownScene = int(_number);
    replaceWithFade(scene);
}

void Loading::curtainDown() {
    if (!_layout) {
        gotoPhase(_number, _sceneData, PhaseLoading);
        return;
    }
    // Number and data are captured by value instead of this; gotoPhase then looks the layer up
    // again by its tag.
    const GameNumber n = _number;
    void* data = _sceneData;
    _layout->runAction(eng::Sequence::create(
        eng::EaseBackOut::create(eng::MoveTo::create(0.5f, eng::Vec2(_layout->getPositionX(), 0))),
        eng::CallFunc::create([n, data] { Loading::gotoPhase(n, data, PhaseLoading); }), nullptr));
}

void Loading::curtainUp() {
    _phase = PhaseCurtainOut;
    if (_layout)
        _layout->runAction(eng::EaseSineOut::create(
            eng::MoveTo::create(0.5f, eng::Vec2(_layout->getPositionX(), windowSize().height))));
    // The wait runs on the layer and matches the layout's 0.5 second move, or is 0 without a
    // layout. RemoveSelf comes last, so the layer keeps taking touches until the curtain is off.
    runAction(eng::Sequence::create(eng::DelayTime::create(_layout ? 0.5f : 0.0f), eng::CallFunc::create([] {
                                        s_isLoading = false;
                                        setBackKeyEnabled(true);
                                    }),
                                    eng::RemoveSelf::create(), nullptr));
}
