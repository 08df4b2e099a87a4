// PBase: set-up, layout, chrome, popup menu, music and purge, drifting clouds.
#include "activities/base/PBase.h"

#include <cmath>

#include "activities/base/PBaseSeams.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/platform/Random.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKPopupMenu.h"
#include "kit/widgets/YKToolbar.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/config/CommonTemplate.h"
#include "shell/scene/Loading.h"

namespace {
// init() writes an entry for every category from 0 to 19, so a lookup in selectedIndices finds -1
// (nothing selected) rather than no entry.
constexpr int kSelectionCategories = 20;

// The loading scene turns every toolbar's back key off during a change and on again after it.
struct BackKeySwitch {
    // The object exists only for its constructor, which hands the function over during static
    // initialisation, so no scene has to register it.
    BackKeySwitch() { Loading::setBackKeySwitch(&YKToolbar::setBackKeyEnabled); }
} s_backKeySwitch;
}  // namespace

void logPBaseSetUpFailed(int game) {
    QD_LOG("PBase: scene %d failed to set up and is not shown", game);
}

PBase::PBase() = default;

// The records come from getCanvasInfo() and belong to this vector. Deleting one releases the
// canvas and image it retained, so pointers taken from getCanvasCleanInfos() end with the scene.
PBase::~PBase() {
    for (CanvasCleanInfo* info : canvasCleanInfos) delete info;
    canvasCleanInfos.clear();
}

// The order matters: the sizes and visibleRect are read first because the chrome is placed by
// them, and uiLayer must exist before initPopupMenu() adds buttons to it. A false result makes
// createPBaseSceneNode() return null.
bool PBase::init() {
    if (!QDLayer::init()) return false;
    QDUtils::randomize();
    eng::Director* d = eng::Director::getInstance();
    winSize = d->getWinSize();
    visibleSize = d->getVisibleSize();
    visibleOrigin = d->getVisibleOrigin();
    visibleRect = eng::Rect(visibleOrigin, visibleSize);

    uiLayer = QDLayer::create();
    uiLayer->saveCurrentPosition();
    addChild(uiLayer, UI_LAYER_Z);

    const int game = getGameNumber();
    // The title scene gets only a back key that asks the bridge to exit. The main scene gets
    // chrome and the photo set-up but no ad banner; the others get all three.
    if (game == P009Welcome) {
        addChild(YKToolbar::createBackKey([] { QDUtils::callaction_void(ACTION_EXIT, ""); }));
    } else {
        initPopupMenu();
        initSnapshot();
        if (game != P000Main) initAdsBanner();
    }
    for (int i = 0; i < kSelectionCategories; ++i) {
        char key[32];
        // Game 3, category 0 gives "3_0". Two ints of up to 11 characters, the underscore and the
        // terminator need 24 bytes, so 32 are enough.
        snprintf(key, sizeof key, "%i_%i", game, i);
        selectedIndices[key] = -1;
    }
    return true;
}

void PBase::lockLayoutTouches(float seconds) {
    if (sceneJson) sceneJson->lockTouches(seconds);
}

// Without a layout every name would be missing, so nothing is logged then. Null names are skipped,
// and the rest are quoted and joined, as in "hat", "cup".
void PBase::logMissingNodes(std::initializer_list<const char*> names) {
    if (!sceneJson) return;
    std::string missing;
    for (const char* n : names)
        if (n && !sceneJson->getSubNode(n)) missing += std::string(missing.empty() ? "" : ", ") + '"' + n + '"';
    if (!missing.empty()) QD_LOG("scene %d: the layout lacks %s", int(getGameNumber()), missing.c_str());
}

// Needs winSize, so init() must have run. When the file gives no layout sceneJson stays null,
// which the other methods test before they use it.
void PBase::initSceneJson(const char* file) {
    sceneJson = QDLayerJson::create(file);
    if (!sceneJson) return;
    sceneJson->setIgnoreAnchorPointForPosition(false);
    sceneJson->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    sceneJson->setScale(TO_SCALE_HEIGHT);
    sceneJson->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(sceneJson, 0);

    if (QDSprite* safe = sceneJson->getSubSprite("safe")) safe->removeFromParentAndCleanup(true);

    if (QDLayer* menu = sceneJson->getSubLayer("scroll_menu_layer")) {
        eng::Node* parent = menu->getParent();
        // The right edge of the visible area is turned into the parent's coordinates, which is why
        // the layout's scale and position are set before this. Converting earlier would give a
        // place that no longer fits once the layout is scaled.
        eng::Vec2 place(visibleOrigin.x + visibleSize.width, winSize.height / 2);
        if (parent) place = parent->convertToNodeSpace(place);
        menu->setIgnoreAnchorPointForPosition(false);
        menu->setAnchorPoint(eng::Vec2(1, 0.5f));
        // The menu hangs by its right edge and starts one width beyond the screen edge, while the
        // saved position is the one on screen. In parent units, an edge at 1024 and a width of 200
        // put it at 1224, and showScrollMenuLayer() slides it back to 1024.
        menu->setPosition(place.x + menu->getContentSize().width, place.y);
        menu->setSavedPosition(place);
        menu->setVisible(true);
    }
}

// Games 1 to 8 get a home button, a back key and the camera button; the main scene gets the popup
// menu; other numbers get nothing here. It is virtual, so a scene can put its own chrome in place.
void PBase::initPopupMenu() {
    const int game = getGameNumber();
    if (game >= 1 && game <= 8) {
        QDButton* home = QDButton::create("button/home.png");
        auto goHome = [this] {
            QDBase::setEnabled(false, true);
            pbase_seam::gotoScene(P000Main, nullptr, true);
        };
        addChild(YKToolbar::createBackKey(goHome));
        if (home) {
            home->setClickAniType(QDButton::ClickAniTypePress);
            // The lambda belongs to the button it captures, so the pointer is valid whenever the
            // click runs. Unlike the back key, which disables the scene, this disables just the
            // button before leaving.
            home->setOnClick([home](eng::Node*, QDTouchEvent*) {
                Common::sound.play("Common:button");
                home->setEnabled(false, true);
                pbase_seam::gotoScene(P000Main, nullptr, true);
            });
            home->setTag(TAG_HOME);
            home->noClickMoveEffect();
            eng::Size s = home->getContentScaleSize();
            // The centre is placed so that the left and top edges keep a margin of 10: a button 80
            // wide sits at visibleOrigin.x + 50.
            home->setPosition(visibleOrigin.x + 10 + s.width / 2, visibleRect.getMaxY() - s.height / 2 - 10);
            uiLayer->addChild(home);
        }
        showCameraButton();
    } else if (game == P000Main) {
        // All the menu's buttons report to onPopupMenuClick(), which tells them apart by the tags
        // given below, so a new button needs both a tag and a case there.
        popupMenu = YKPopupMenu::create([this](eng::Node* n, QDTouchEvent* e) { onPopupMenuClick(n, e); });
        popupMenu->setButtonSpace(5);
        popupMenu->setAutoCloseMenu(true);
        auto style = [](QDButton* b) {
            if (!b) return;
            b->setClickAniType(QDButton::ClickAniTypePress);
            b->noClickMoveEffect();
        };
        style(popupMenu->setMainButton("button/menu.png", visibleOrigin.x + 54, visibleRect.getMaxY() - 54,
                                       TAG_MENU_MAIN, 1, nullptr, nullptr, 100, 0));
        style(popupMenu->addHorizontalButton("button/home.png", TAG_HOME, 1));
        style(popupMenu->addVerticalButton("button/music_on.png", TAG_MENU_MUSIC, 1));
        style(popupMenu->addVerticalButton("button/camera.png", TAG_MENU_CAMERA, 1));
        std::string store = QDUtils::getPlatformStoreName();
        if (store != "Huawei_InTouch" && store != "China_Telecom")
            style(popupMenu->addVerticalButton("button/rate.png", TAG_MENU_RATE, 1));
        if (QDUtils::isMoreGameEnabled())
            style(popupMenu->addVerticalButton("button/moregame.png", TAG_MENU_MOREGAME, 1));
        popupMenu->setMusicButtonFile("button/music_on.png", "button/music_off.png");
        popupMenu->saveCurrentPosition();
        uiLayer->addChild(popupMenu, UI_LAYER_Z);
        // Runs after the menu is filled because it takes buttons out again. Either tag may already
        // be absent, left out by the store or more-games test above.
        if (IS_CHINA_AUDIT) {
            popupMenu->removeItem(TAG_MENU_RATE);
            popupMenu->removeItem(TAG_MENU_MOREGAME);
        }
    }
}

void PBase::onPopupMenuClick(eng::Node* button, QDTouchEvent*) {
    if (!button) return;
    switch (button->getTag()) {
        case TAG_MENU_CAMERA:
            // The interval keeps a quick second tap from starting another photo while the first is
            // being made.
            if (QDUtils::canClick("camera", 2000)) {
                Common::sound.play("Common:camera");
                showSnapshot();
            }
            break;
        case TAG_MENU_RATE:
            showInfoDialog();
            break;
        case TAG_MENU_MOREGAME:
            Common::sound.play("Common:popup");
            // The string returned by commonTableValue() is a temporary that lives until this call
            // ends, so its c_str() must not be kept in a variable beforehand.
            QDUtils::showMoreGameDialog(commonTableValue("Google:THIS_APP_ID").c_str(), MAKER_STORE_SEARCH);
            break;
        case TAG_MENU_MAIN:
            Common::sound.play("Common:button");
            break;
        // Home in the main scene's menu leads to the title scene, whereas the home button of games
        // 1 to 8 leads to the main scene.
        case TAG_HOME:
        case TAG_BACK_SECOND:
            Common::sound.play("Common:button");
            QDBase::setEnabled(false, true);
            pbase_seam::gotoScene(P009Welcome, nullptr, false);
            break;
        default:
            break;
    }
}

// The title scene has no music key, so onEnterTransitionDidFinish() starts nothing after this
// stop.
void PBase::onEnter() {
    QDLayer::onEnter();
    if (getGameNumber() == P009Welcome) QDUtils::stopBackgroundMusic();
}

// Numbers outside 1 to 9 fall to the default track, so a newly added scene has music without an
// entry here.
std::string PBase::musicKeyForGame(int game) {
    switch (game) {
        case 1:
        case 2:
        case 8:
            return "BGM:bg001";
        case 5:
        case 7:
            return "BGM:bg002";
        case 3:
        case 4:
        case 6:
            return "BGM:bg003";
        case 9:
            return std::string();
        default:
            return "BGM:bg004";
    }
}

// Music starts once the transition is over. With an empty key or no table row the call is skipped,
// and whatever is playing is left alone.
void PBase::onEnterTransitionDidFinish() {
    QDLayer::onEnterTransitionDidFinish();
    std::string key = musicKeyForGame(getGameNumber());
    if (!key.empty()) {
        if (SoundTemplate* row = ConfigDataTemplate<SoundTemplate>::Tem(key)) {
            std::string path = Common::sound.getSoundFilePath(key, nullptr);
            QDUtils::playBackgroundMusic(path.c_str(), row->volume);
        }
    }
    // The short delay lets the change of scene settle before unused data is dropped. Skeleton data
    // goes before the director's caches, so what only it still referenced is free when they are
    // purged. The callback captures nothing and does not depend on this scene.
    runAction(eng::Sequence::create(eng::DelayTime::create(0.1f), eng::CallFunc::create([] {
                                        QD_LOG("%s: %s", "operator()",
                                               "------------- PBase: release unused resource.------------- ");
                                        QDSkeletonDataCache::getInstance()->removeUnusedSkeletonData();
                                        eng::Director::getInstance()->purgeCachedData();
                                    }),
                                    nullptr));
}

void PBase::onExit() {
    QDLayer::onExit();
    QDUtils::hideAds();
}

// A leg is at least 400 long and ends no further than 300 outside the visible area; d and e are
// the room left beyond that minimum. With origin 0, width 1024 and x = 100, left is 400 and right
// 1224, so d = 0 and e = 824: the cloud goes right by 400 to 1223.
float PBase::planCloudLeg(float x) {
    float left = x - (visibleOrigin.x - 300);
    float right = (visibleOrigin.x + visibleSize.width + 300) - x;
    float d = left - 400, e = right - 400;
    // A cloud with no room to the left but room to the right goes right (d == 0 included).
    if (d <= 0 && e > 0) return 400 + QDUtils::randomInt(int(e));
    // Neither side has room for a minimum leg, so the caller waits instead of moving.
    if (d <= 0) return 0;
    if (e < 0) return -400 - QDUtils::randomInt(int(d));
    if (e > 0) {
        // With room on both sides the roomier one is likelier: d = 100 and e = 300 send the cloud
        // left one time in four.
        if (eng::random01() < d / (d + e)) return -400 - QDUtils::randomInt(int(d));
        return 400 + QDUtils::randomInt(int(e));
    }
    return 0;
}

// Each leg ends in a callback that plans the next, so one call keeps the cloud drifting. Stopping
// its actions first prevents two such chains on one cloud, but also ends any other action running
// on it. The speed is 20 units a second: a leg of 400 takes 20 seconds. The callback uses this
// scene, so the cloud must not go on running actions after the scene is gone.
void PBase::playCloudMove(eng::Node* cloud) {
    if (!cloud) return;
    cloud->stopAllActions();
    eng::Vec2 p = cloud->getPosition();
    float f = planCloudLeg(p.x);
    // A cloud that cannot move waits before planning again rather than re-planning every frame.
    eng::FiniteTimeAction* leg =
        f == 0 ? static_cast<eng::FiniteTimeAction*>(eng::DelayTime::create(CLOUD_IDLE_WAIT))
               : eng::MoveTo::create(std::fabs(f) / 20, eng::Vec2(p.x + f, p.y));
    cloud->runAction(
        eng::Sequence::create(leg, eng::CallFunc::create([this, cloud] { playCloudMove(cloud); }), nullptr));
}

std::string PBase::commonTableValue(const char* key) {
    CommonTemplate* row = CommonTemplate::Tem(key);
    return row ? row->value : std::string();
}

void PBase::setVisibleWithNode(eng::Node* node, bool visible) {
    if (node) node->setVisible(visible);
}

// ---- the two-level item list: built with the toy room ----

std::vector<std::string> PBase::getLevel2ListItemsFile(QDSprite*) {
    // No second-level items by default; a scene that has them overrides this.
    return {};
}

// The default answers yes for any item and leaves both coordinates untouched.
bool PBase::isDealAsClickWhenList2ItemDragout(QDSprite*, float*, float*) {
    return true;
}
