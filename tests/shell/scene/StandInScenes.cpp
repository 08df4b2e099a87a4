// Stand-in scenes for the scene-change tests.
#include "tests/shell/scene/StandInScenes.h"

#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Scene.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"

namespace scenetest {

int StandInLayer::s_live = 0;

// The count s_live goes up in the constructor, so a failed init must delete the layer to bring it
// down again. After that the layer is autoreleased: a caller that wants to keep it has to retain
// it or add it to a parent before the pool is cleared.
StandInLayer* StandInLayer::create(GameNumber n) {
    StandInLayer* layer = new StandInLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->_number = n;
    layer->setName(Common::getGameName(n));
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    QDSprite* named = QDSprite::create("button/otherUI/ui.png");
    if (named) {
        named->setName("spStandIn");
        named->setPosition(eng::Vec2(win.width / 2, win.height / 2));
        layer->addChild(named);
    }
    QDSprite* touchable = QDSprite::create("button/otherUI/finish.png");
    if (touchable) {
        touchable->setName("spTouch");
        touchable->setPosition(eng::Vec2(win.width / 4, win.height / 4));
        touchable->setClickAble(true);
        touchable->setOnClick([layer](eng::Node*, QDTouchEvent*) { ++layer->clicks; });
        layer->addChild(touchable);
    }
    return layer;
}

// Answers null while a transition runs, because the running scene is then the transition itself. A
// test that waits for a result here therefore waits until the fade is over.
StandInLayer* runningStandIn() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (dynamic_cast<eng::TransitionScene*>(scene)) return nullptr;
    if (!scene) return nullptr;
    for (eng::Node* child : scene->getChildren())
        if (auto* s = dynamic_cast<StandInLayer*>(child)) return s;
    return nullptr;
}

}  // namespace scenetest
