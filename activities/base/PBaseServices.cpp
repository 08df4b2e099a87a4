// PBase: camera button and photo layer, next button, info dialog, ad backdrop.
#include <algorithm>

#include "activities/base/PBase.h"
#include "activities/base/PBaseSeams.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "kit/widgets/YKSnapshotLayer.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/config/CommonTemplate.h"

namespace {
// Handles the controls around an activity. The camera button leads to showSnapshot, which clears
// the screen through onSnapshotBefore and takes the picture; the layer's buttons then reach
// onSnapshotClick by tag, and closing restores the screen. setNextButton shows or hides the button
// that finishes the game and moves the camera button to suit. initAdsBanner starts a timer that
// slides a band in and out with the ads. uiLayer must exist before either button is made, and
// showSnapshot does nothing until initSnapshot has run.
constexpr const char* kSocialAppId = "cradle-social-app";
constexpr const char* kAlbumName = "Cradlewick";

// Bridge texts are "|"-separated fields: a separator inside a value would split it.
// The last screenshot saved as a file; empty (with a log line) when there is none or its path cannot go
// into a bridge text.
std::string savedPhotoPath() {
    std::string path = QDUtils::saveLastScreenShot(true, false);
    if (path.empty() || path.find('|') != std::string::npos) {
        QD_LOG("PBase: no photo to send");
        return std::string();
    }
    return path;
}

std::string withoutSeparator(std::string s) {
    // remove shifts the kept characters forward and erase cuts off the rest, so "a|b|c" becomes
    // "abc".
    s.erase(std::remove(s.begin(), s.end(), '|'), s.end());
    return s;
}
}  // namespace

void PBase::showCameraButton() {
    if (cameraButton) return;
    cameraButton = QDButton::create("button/camera.png");
    if (!cameraButton) return;
    cameraButton->setClickAniType(QDButton::ClickAniTypePress);
    cameraButton->setOnClick([this](eng::Node*, QDTouchEvent*) {
        if (QDUtils::canClick("camera_click", 2000)) showSnapshot();
    });
    // The button is left hidden here; its position and its bobbing are set up regardless.
    cameraButton->setVisible(false);
    uiLayer->addChild(cameraButton);
    eng::Size s = cameraButton->getContentScaleSize();
    // With a right edge at 1000 and a button 100 wide, the centre lands at 1000 - 50 - 10 - 3 =
    // 937.
    cameraButton->setPosition(visibleRect.getMaxX() - s.width / 2 - 10 - 3,
                              visibleRect.getMaxY() - s.height / 2 - 10);
    // setNextButton takes its height from this saved position, since the live one may be up to 10
    // units lower while the button bobs.
    cameraButton->saveCurrentPosition();
    eng::Vec2 p = cameraButton->getSavedPosition();
    // Both moves have fixed end points, so the button returns to the same spot every 2 seconds and
    // does not drift.
    cameraButton->runAction(eng::RepeatForever::create(eng::Sequence::create(
        eng::MoveTo::create(1, p - eng::Vec2(0, 10)), eng::MoveTo::create(1, p), nullptr)));
}

void PBase::initSnapshot() {
    snapshotLayer = YKSnapshotLayer::create([this](eng::Node* n, QDTouchEvent* e) { onSnapshotClick(n, e); });
    if (!snapshotLayer) return;
    snapshotLayer->addButton("button/snapshot/close.png", TAG_SNAPSHOT_CLOSE, 1, 0, 0, nullptr, nullptr, 0);
    snapshotLayer->addButton("button/snapshot/facebook.png", TAG_SNAPSHOT_FACEBOOK, TO_SCALE_HEIGHT * 0.8f, 0,
                             0, "_", "selected", 0);
    snapshotLayer->addButton("button/snapshot/email.png", TAG_SNAPSHOT_EMAIL, TO_SCALE_HEIGHT * 0.7f, 0, 0,
                             "_", "selected", 0);
    snapshotLayer->addButton("button/snapshot/photos.png", TAG_SNAPSHOT_PHOTOS, TO_SCALE_HEIGHT * 0.7f, 0, 0,
                             "_", "selected", 0);
    addChild(snapshotLayer, SNAPSHOT_Z);
}

void PBase::showSnapshot() {
    if (!snapshotLayer) return;
    // Has to come before snapShow, or the buttons and the ad band would be in the picture.
    onSnapshotBefore();
    Common::sound.play("Common:camera");
    eng::Sprite* mark = eng::Sprite::create("appIcon.png");
    if (mark) {
        mark->setScale(TO_SCALE_HEIGHT);
        // Anchored at its bottom right corner, the icon keeps 20 units from both edges whatever
        // its size.
        mark->setAnchorPoint(eng::Vec2(1, 0));
        mark->setPosition(visibleRect.getMaxX() - 20, visibleOrigin.y + 20);
        addChild(mark, SNAPSHOT_Z);
    }
    snapshotLayer->snapShow(this, eng::Rect(0, 0, 0, 0), true, true);
    // The icon belongs to the picture, not to the scene, so it is taken out as soon as snapShow
    // returns.
    if (mark) mark->removeFromParentAndCleanup(true);
}

void PBase::onSnapshotBefore() {
    setVisibleWithNode(uiLayer, false);
    setVisibleWithNode(adBackdrop, false);
    QDUtils::hideAds();
    // Updates the band's state now instead of at the next 0.2 second tick; a time of 0 makes any
    // slide immediate.
    refreshAdBanner(0);
    if (sceneJson) setVisibleWithNode(sceneJson->getSubLayer("scroll_menu_layer"), false);
}

// The counterpart of onSnapshotBefore: a node hidden there has to be shown again here, or it stays
// hidden once the photo layer is closed.
void PBase::onSnapshotClosed() {
    setVisibleWithNode(uiLayer, true);
    setVisibleWithNode(adBackdrop, true);
    showGameAds();
    Common::showChartBoost(QDChartboostLocation(0), true, false);
    if (sceneJson) setVisibleWithNode(sceneJson->getSubLayer("scroll_menu_layer"), true);
}

std::string PBase::photoEmailText(const std::string& format, const std::string& link,
                                  const std::string& path) {
    // The table text is not a printf format: only its one "%s" is the link.
    std::string text = format;
    size_t at = text.find("%s");
    // The format "See %s " with link L and path P gives "See L P". Without a "%s" the link is left
    // out and the path is still appended.
    if (at != std::string::npos) text.replace(at, 2, link);
    return text + path;
}

void PBase::onSnapshotClick(eng::Node* button, QDTouchEvent*) {
    if (!button) return;
    switch (button->getTag()) {
        case TAG_SNAPSHOT_EMAIL: {
            Common::sound.play("Common:button");
            std::string path = savedPhotoPath();
            // Without a usable path the click ends here, with the sound played and nothing sent.
            if (path.empty()) break;
            QDUtils::callaction_void(ACTION_EMAIL,
                                     photoEmailText(commonTableValue("Google:EMAIL_SHARE"),
                                                    commonTableValue("Google:THIS_APP_STORE_URL_LONG"), path)
                                         .c_str());
            break;
        }
        case TAG_SNAPSHOT_FACEBOOK: {
            Common::sound.play("Common:button");
            std::string path = savedPhotoPath();
            if (path.empty()) break;
            QDUtils::sharePhoto(path.c_str(), "", kSocialAppId);
            break;
        }
        case TAG_SNAPSHOT_PHOTOS:
            if (QDUtils::canClick("photos", 2000)) {
                Common::sound.play("Common:button");
                QDUtils::saveLastScreenShotToSystemAlbum(kAlbumName, true, false);
            }
            break;
        case TAG_SNAPSHOT_CLOSE:
            Common::sound.play("Common:close");
            onSnapshotClosed();
            break;
        default:
            break;
    }
}

void PBase::setNextButton(bool show, const std::function<void()>& fn) {
    // A callback once stored is kept: a function passed by a later call is ignored, so the button
    // cannot be given a new action this way.
    if (!onNext) onNext = fn;
    if (!nextButton) {
        nextButton = QDButton::create("button/next.png");
        if (!nextButton) return;
        nextButton->setClickAniType(QDButton::ClickAniTypePress);
        // The button is made on the first call even when show is false, because the camera
        // button's target below is worked out from its position. It starts hidden and transparent
        // for the fade-in.
        nextButton->setVisible(false);
        nextButton->setOnClick([this](eng::Node*, QDTouchEvent*) { onNextButtonClick(); });
        uiLayer->addChild(nextButton);
        nextButton->setOpacity(0);
        eng::Size s = nextButton->getContentScaleSize();
        nextButton->setPosition(visibleRect.getMaxX() - s.width / 2 - 10,
                                visibleRect.getMaxY() - s.height / 2 - 10);
    }
    if (cameraButton) {
        eng::Vec2 target = nextButton->getPosition();
        // When shown, the next button keeps the corner and the camera button stands to its left: a
        // left edge at 900 and a camera button 80 wide give 900 - 10 - 40 = 850. When hidden, the
        // camera button takes the corner itself.
        if (show)
            target = eng::Vec2(
                nextButton->getBoundingBox().getMinX() - 10 - cameraButton->getContentScaleSize().width / 2,
                cameraButton->getSavedPosition().y);
        // This also ends the bobbing begun in showCameraButton, which would otherwise compete with
        // the move.
        cameraButton->stopAllActions();
        cameraButton->runAction(eng::MoveTo::create(0.3f, target));
    }
    if (show) {
        // A repeated show stops here, so the reward sound and the particles are not played again
        // for a button already visible.
        if (nextButton->isVisible()) return;
        nextButton->stopAllActions();
        Common::sound.play("Common:reward");
        pbase_seam::playParticleAtCentre("particles/reward01.plist", nextButton, 100);
        QDButton* button = nextButton;
        nextButton->runAction(eng::Sequence::create(
            eng::DelayTime::create(0.5f), eng::CallFunc::create([button] {
                pbase_seam::playParticleAtCentre("particles/reward02.plist", button, 100);
            }),
            nullptr));
        nextButton->runAction(
            eng::Sequence::create(eng::Show::create(), eng::FadeTo::create(0.3f, 255),
                                  eng::RepeatForever::create(eng::Sequence::create(
                                      eng::ScaleTo::create(2, 1.1f), eng::ScaleTo::create(2, 1.0f), nullptr)),
                                  nullptr));
    } else {
        // The loop runs over a copy of the child list, so a child leaving its parent cannot upset
        // the iteration.
        for (eng::Node* child : std::vector<eng::Node*>(nextButton->getChildren())) {
            if (auto* p = dynamic_cast<eng::Particles*>(child)) {
                p->stopSystem();
                p->stopAllActions();
                // The node is removed after 1.5 seconds rather than at once, which leaves
                // particles already in the air time to die out.
                p->runAction(
                    eng::Sequence::create(eng::DelayTime::create(1.5f), eng::RemoveSelf::create(), nullptr));
            }
        }
        if (nextButton->isVisible()) {
            // Drops the fade-in, the pulsing and the delayed second particle, so none of them acts
            // on a button that is fading out.
            nextButton->stopAllActions();
            nextButton->runAction(
                eng::Sequence::create(eng::FadeTo::create(0.15f, 0), eng::Hide::create(), nullptr));
        }
    }
}

void PBase::onNextButtonClick() {
    // Input is turned off first, so a second tap cannot run onNext or request the scene change
    // again.
    QDBase::setEnabled(false, true);
    if (onNext) onNext();
    // Comes after onNext, so actions the callback has started on the scene itself are stopped as
    // well.
    stopAllActions();
    pbase_seam::hideFingerTips();
    Common::sound.play("Common:button");
    Common::sound.play("Common:cheer");
    // The game is recorded as finished before the main scene is requested, so that scene can
    // already read the new state.
    DataManager::sharedInstance()->setGameFinished(getGameNumber());
    pbase_seam::gotoScene(P000Main, nullptr, true);
}

void PBase::showInfoDialog() {
    Common::sound.play("Common:popup");
    QDLayerJson* layout = QDLayerJson::create("infoDialog/infoDialog.json");
    if (!layout) return;
    // Lets the anchor set below count, so that the layout's centre, not its corner, lies at the
    // middle of the window.
    layout->setIgnoreAnchorPointForPosition(false);
    layout->setPosition(winSize.width / 2, winSize.height / 2);
    layout->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    for (const char* name : {"close", "contactUs", "rateUs"})
        layout->setSubNodeOnClick(
            name, [this](eng::Node* n, QDTouchEvent* e) { onInfoDialogClick(n, e); }, -1, 0, true);
    if (eng::Node* close = layout->getSubNode("close")) close->setTag(TAG_HOME);
    YKModalDialog* dialog = YKModalDialog::create(layout, true);
    // The dialog is attached to the running scene rather than to this node, and nothing is shown
    // when there is no such scene.
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    if (!dialog || !running) return;
    running->addChild(dialog);
    dialog->show(1);
}

void PBase::onInfoDialogClick(eng::Node* node, QDTouchEvent*) {
    if (!node) return;
    auto* layout = dynamic_cast<QDLayerJson*>(node->getParent());
    // A button may sit several levels deep, so the search climbs to the nearest layout above it,
    // the one that is asked for the button's key.
    for (eng::Node* p = node->getParent(); p && !layout; p = p->getParent())
        layout = dynamic_cast<QDLayerJson*>(p);
    const char* key = layout ? layout->getSubKeyByNode(node) : nullptr;
    std::string name = key ? key : "";
    if (name == "close") {
        Common::sound.play("Common:close");
        // A key was found, so the layout cannot be null here. The dialog closes only if it is the
        // layout's direct parent.
        if (auto* dialog = dynamic_cast<YKModalDialog*>(layout->getParent())) dialog->close(-1);
    } else if (name == "contactUs") {
        Common::sound.play("Common:button");
        // The device text becomes part of a bridge text, where a separator of its own would start
        // a new field.
        std::string device = withoutSeparator(QDUtils::callaction_retstr(ACTION_DEVICE_TEXT, ""));
        QDUtils::callaction_void(ACTION_EMAIL, (commonTableValue("Google:EMAIL_FEEDBACK") + device).c_str());
    } else if (name == "rateUs") {
        Common::sound.play("Common:button");
        QDUtils::promptForRating(nullptr,
                                 "If you like this game please rate it to keep free updates coming. Thanks!",
                                 commonTableValue("Google:THIS_APP_STORE_URL").c_str(), false);
    }
}

void PBase::initAdsBanner() {
    if (adBackdrop || Common::isAdsRemoved()) return;
    eng::Size banner = Common::getAdsSize();
    eng::ColorLayer* band =
        eng::ColorLayer::create(eng::Color4B(110, 110, 110, 125), winSize.width, banner.height);
    band->setIgnoreAnchorPointForPosition(false);
    band->setAnchorPoint(eng::Vec2(0, 0));
    // Parks the band 5 units below the bottom edge: a banner 90 high puts it at y = -95.
    band->setPosition(0, -banner.height - 5);
    // Has to agree with the parked position, since refreshAdBanner moves the band only when this
    // flag and the ads' state differ.
    adBackdropShown = false;
    addChild(band, AD_BACKDROP_Z);
    adBackdrop = band;
    QDUtils::hideAds();
    // The timer's interval is handed on as the slide time, so a slide lasts about one tick.
    schedule([this](float dt) { refreshAdBanner(dt); }, 0.2f, "PBase.refreshAdBanner");
}

void PBase::refreshAdBanner(float dt) {
    if (!adBackdrop) return;
    bool visible = QDUtils::isAdsReallyVisible();
    // Acting only on a change keeps the ticks in between from restarting a slide that is under
    // way.
    if (visible && !adBackdropShown) {
        adBackdropShown = true;
        adBackdrop->stopAllActions();
        adBackdrop->runAction(eng::MoveTo::create(dt, eng::Vec2(0, 0)));
    } else if (!visible && adBackdropShown) {
        adBackdropShown = false;
        adBackdrop->stopAllActions();
        adBackdrop->runAction(eng::MoveTo::create(dt, eng::Vec2(0, -Common::getAdsSize().height - 5)));
    }
}

void PBase::showGameAds() {
    int game = getGameNumber();
    // The welcome and main scenes show no ads through this method, which also holds when
    // onSnapshotClosed calls it.
    if (game != P009Welcome && game != P000Main) Common::showAds();
}
