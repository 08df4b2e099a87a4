// The built-in delegate used until the game's own delegate comes through the app-init hook: an empty scene.
#include "host/PlaceholderApp.h"

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"

namespace host {

// Brings up an empty scene and passes background and foreground changes on to the director's
// animation. Launching reuses a view the director already has and creates one otherwise, then sets
// sizes and projection before the scene runs.
bool PlaceholderApp::applicationDidFinishLaunching() {
    eng::Director* d = eng::Director::getInstance();
    if (!d->getOpenGLView()) d->setOpenGLView(eng::View::create("Cradle"));
    eng::View* view = d->getOpenGLView();
    if (!view) {
        ENG_LOG("PlaceholderApp: no view");
        return false;
    }
    // No border fills the frame and crops one axis: a 1000 x 1000 frame scales by 768, the larger
    // ratio, and cuts the width.
    view->setDesignResolutionSize(1363, 768, eng::ResolutionPolicy::NO_BORDER);
    d->setProjection(eng::Director::Projection::_2D);
    d->setAnimationInterval(1.0 / 60);
    eng::Scene* scene = eng::Scene::create();
    scene->setName("placeholder");
    d->runWithScene(scene);
    return true;
}

void PlaceholderApp::applicationDidEnterBackground() {
    eng::Director::getInstance()->stopAnimation();
}

void PlaceholderApp::applicationWillEnterForeground() {
    eng::Director::getInstance()->startAnimation();
}

}  // namespace host
