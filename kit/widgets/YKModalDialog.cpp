// YKModalDialog: showing, closing, the mask and the back key or outside click.
#include "kit/widgets/YKModalDialog.h"

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/ColorLayer.h"
#include "framework/platform/QDUtils.h"
#include "kit/widgets/YKToolbar.h"

using eng::Vec2;

namespace {
// Runs a modal dialog: a dark mask over the window, a content node above the scene, and timed
// actions that bring both in and out. init prepares the dialog hidden, show fades the mask and
// animates the content, and close reverses that, then hides the dialog and, if asked, removes it.
// The visible and closing flags guard the cycle, so a second show or close while one is under way
// does nothing. The back key and an outside click both end in invokeOrClose, which presses the
// content's own back button when it has one with a handler.
constexpr float kHideDelay = 0.6f;
// Later than kHideDelay so that the hide and onClosedHidden run before the dialog leaves its
// parent. Both delays outlast the closing animations, the longest of which takes 0.5 s.
constexpr float kRemoveDelay = 0.7f;
}  // namespace

// The result is autoreleased: the caller must add it to a parent or retain it. Null when init
// fails.
YKModalDialog* YKModalDialog::create(QDBase* content, bool removeOnClose) {
    auto* d = new YKModalDialog();
    if (!d->init(content, removeOnClose)) {
        delete d;
        return nullptr;
    }
    d->autorelease();
    return d;
}

bool YKModalDialog::init(QDBase* c, bool removeOnCloseFlag) {
    if (!QDLayer::init()) return false;
    maskOpacity = 150;
    maskDuration = 0.5f;
    onClose = nullptr;
    onShown = nullptr;
    shown = false;
    closing = false;
    removeOnClose = removeOnCloseFlag;
    // Visibility doubles as the open flag: show works only on a hidden dialog and close only on a
    // visible one.
    setVisible(false);

    setClickAble(true);
    noClickMoveEffect();
    setTouchSwallowsTouches(true);
    // The touch area is the whole window, whatever the content's size, which lets the dialog catch
    // touches beside the content.
    setCustomizeTouchRect(eng::Rect(Vec2(), eng::Director::getInstance()->getWinSize()), false);

    mask = eng::ColorLayer::create(eng::Color4B(0, 0, 0, 0));
    mask->setOpacity(0);
    addChild(mask, 1);

    content = c;
    if (eng::Node* node = getContentNode()) {
        // These saves must come before the content is changed: the saved scale is the base for the
        // animations, and the saved enabled state is what show restores after the disabling below.
        c->saveCurrentScale();
        c->saveCurrentPosition();
        c->saveCurrentRotation();
        c->saveCurrentEnabled(true);
        c->setClickAble(true);
        c->noClickMoveEffect();
        c->setTouchSwallowsTouches(true);
        c->setEnabled(false, true);
        if (node->getParent()) node->removeFromParent();
        addChild(node, CONTENT_Z);
    }
    // Closing by back key is on from the start, while closing by outside click has to be switched
    // on.
    setKeyEscapeClose(true);
    return true;
}

eng::Node* YKModalDialog::getContentNode() const {
    return content ? content->nodeInstance() : nullptr;
}

void YKModalDialog::onEnterTransitionDidFinish() {
    QDLayer::onEnterTransitionDidFinish();
}

// Uses the dialog's one click handler, so either setting replaces a handler installed through
// setOnClick.
void YKModalDialog::setClickOutsideClose(bool on) {
    if (on)
        setOnClick([this](eng::Node*, QDTouchEvent*) { invokeOrClose(); });
    else
        setOnClick(nullptr);
}

void YKModalDialog::setKeyEscapeClose(bool on) {
    if (on) {
        // A second call must not add another toolbar, or one key press could be handled twice.
        if (backKeyToolbar) return;
        backKeyToolbar = YKToolbar::createBackKey([this]() { invokeOrClose(); });
        if (backKeyToolbar) addChild(backKeyToolbar, -1);
    } else if (backKeyToolbar) {
        backKeyToolbar->removeFromParent();
        backKeyToolbar = nullptr;
    }
}

void YKModalDialog::show(int type) {
    // This also ignores a show during the closing delay, as the dialog stays visible until its
    // Hide action runs.
    if (isVisible()) return;
    // Remembered so that close(-1) can use the matching closing animation.
    showType = type;
    shown = false;
    eng::Node* node = getContentNode();
    if (node) {
        node->setVisible(false);
        content->restoreSavedEnabled(true);
    }
    setVisible(true);

    eng::Size win = eng::Director::getInstance()->getWinSize();
    // The window's corners are converted to the dialog's own space, so the mask still covers the
    // window when a parent is moved or scaled. With the dialog's origin at (100, 50) and a 960 by
    // 640 window, the mask runs from (-100, -50) to (860, 590).
    Vec2 from = convertToNodeSpace(Vec2(0, 0)), to = convertToNodeSpace(Vec2(win.width, win.height));
    mask->setPosition(from);
    mask->setContentSize(eng::Size(to.x - from.x, to.y - from.y));

    doShowMaskLayer();
    doShowAnimation(type);
}

void YKModalDialog::doShowMaskLayer() {
    // Ends a fade still running from an earlier show or hide, which would otherwise fight over the
    // opacity.
    mask->stopAllActions();
    mask->runAction(eng::FadeTo::create(maskDuration, maskOpacity));
}

void YKModalDialog::doHideMaskLayer() {
    mask->stopAllActions();
    mask->runAction(eng::FadeTo::create(maskDuration, 0));
}

void YKModalDialog::doShowAnimation(int type) {
    eng::Node* node = getContentNode();
    if (!node) {
        onDialogShown();
        return;
    }
    float sx = content->getSavedScaleX(), sy = content->getSavedScaleY();
    node->stopAllActions();
    if (type != YKModalDialogAnimationTypePop && type != YKModalDialogAnimationTypeEaseBack) {
        // No animation: the content appears at once, so the mask never swallows touches over nothing.
        node->setScale(sx, sy);
        node->setVisible(true);
        onDialogShown();
        return;
    }
    // Scales are multiples of the saved one. With a saved scale of 0.8, Pop goes 0.4, 0.96, 0.64,
    // 0.8 in 0.4 s; EaseBack goes from 0.4 to 0.8 in 0.5 s. onDialogShown runs when the sequence
    // ends.
    node->setScale(sx * 0.5f, sy * 0.5f);
    content->runActionFadeInSavedOpacity(0.3f);
    auto done = eng::CallFunc::create([this]() { onDialogShown(); });
    if (type == YKModalDialogAnimationTypePop) {
        node->runAction(eng::Sequence::create(eng::Show::create(),
                                              eng::ScaleTo::create(0.2f, sx * 1.2f, sy * 1.2f),
                                              eng::ScaleTo::create(0.1f, sx * 0.8f, sy * 0.8f),
                                              eng::ScaleTo::create(0.1f, sx, sy), done, nullptr));
    } else {
        node->runAction(eng::Sequence::create(eng::Show::create(),
                                              eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, sx, sy)),
                                              done, nullptr));
    }
}

void YKModalDialog::onDialogShown() {
    shown = true;
    if (onShown) {
        // A copy is called so that the callback may replace or clear onShown while it runs.
        DialogCallback fn = onShown;
        fn(this);
    }
}

void YKModalDialog::close(int type) {
    // Only a visible dialog closes, and once.
    if (!content || closing || !isVisible()) return;
    // Set before onClose is called, so a close from inside that callback returns at once.
    closing = true;
    content->setEnabled(false, true);
    stopAllActions();
    doHideMaskLayer();
    // onClose may remove the dialog from its parent; this reference keeps it alive for the steps
    // after the callback.
    retain();
    // The callback runs as closing begins, with the dialog still visible, not after it has gone.
    doEventClosed();
    doCloseHide();
    doCloseAnimation(type == -1 ? showType : type);
    release();
}

void YKModalDialog::doEventClosed() {
    if (onClose) {
        DialogCallback fn = onClose;
        fn(this);
    }
}

void YKModalDialog::doCloseHide() {
    // These actions run on the dialog, not the content, so the stopAllActions in doCloseAnimation
    // leaves them alone.
    runAction(eng::Sequence::create(eng::DelayTime::create(kHideDelay), eng::Hide::create(),
                                    eng::CallFunc::create([this]() { onClosedHidden(); }), nullptr));
    if (removeOnClose)
        runAction(eng::Sequence::create(eng::DelayTime::create(kRemoveDelay), eng::RemoveSelf::create(true),
                                        nullptr));
}

void YKModalDialog::onClosedHidden() {
    // The dialog is already hidden here, so a dialog that was kept can be shown and closed again.
    closing = false;
    shown = false;
}

void YKModalDialog::doCloseAnimation(int type) {
    eng::Node* node = getContentNode();
    if (!node) return;
    float sx = content->getSavedScaleX(), sy = content->getSavedScaleY();
    // Closing in the middle of the opening animation also cancels its last step, so onShown is
    // then not called.
    node->stopAllActions();
    // Pop swells to 1.3 times the saved scale, shrinks to 0.1 and hides after 0.4 s. For a type
    // other than these two the content stays as it is until the dialog itself hides.
    if (type == YKModalDialogAnimationTypePop) {
        content->runActionFadeOut(0.2f, 0.2f);
        node->runAction(eng::Sequence::create(eng::ScaleTo::create(0.2f, sx * 1.3f, sy * 1.3f),
                                              eng::ScaleTo::create(0.2f, sx * 0.1f, sy * 0.1f),
                                              eng::Hide::create(), nullptr));
    } else if (type == YKModalDialogAnimationTypeEaseBack) {
        content->runActionFadeOut(0.2f, 0.3f);
        // An absolute 0.5, not relative to the saved scale.
        node->runAction(eng::Sequence::create(
            eng::Spawn::create(eng::FadeOut::create(0.5f),
                               eng::EaseBackIn::create(eng::ScaleTo::create(0.5f, 0.5f)), nullptr),
            eng::Hide::create(), nullptr));
    }
}

void YKModalDialog::invokeOrClose() {
    eng::Node* root = getContentNode();
    eng::Node* found = root ? QDUtils::findChildByTag(root, YKToolbar::TAG_BACK_FIRST) : nullptr;
    if (!found && root) found = QDUtils::findChildByTag(root, YKToolbar::TAG_BACK_THIRD);
    QDBase* base = QDBase::convertToQDBase(found);
    if (!base || !base->getOnClick()) {
        close(-1);
        return;
    }
    // A back button that is disabled or hidden blocks the request: the dialog stays open instead
    // of closing past it.
    if (!base->isEnabled() || !QDUtils::isVisibleInParent(found)) return;
    QDTouchCallback fn = base->getOnClick();
    // There is no touch behind this call, so the button's handler must accept a null event.
    // Whether the dialog closes is up to that handler.
    fn(found, nullptr);
}

bool YKModalDialog::touchBegan(eng::Touch* touch, eng::Event* event) {
    if (!isVisible() || !isEnabled()) return false;
    // A touch on the content is the content's own.
    if (content && getContentNode() && content->containsTouchLocation(touch)) return false;
    return QDLayer::touchBegan(touch, event);
}
