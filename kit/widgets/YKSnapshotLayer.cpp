// YKSnapshotLayer: the picture in its frame, the row and close buttons, the flash; the layout photo dialog.
#include "kit/widgets/YKSnapshotLayer.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "kit/widgets/YKLog.h"
#include "engine/render/Texture2D.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKToolbar.h"

using eng::Rect;
using eng::Size;
using eng::Vec2;

namespace {
// Presents a captured picture in one of two ways. YKSnapshotLayer is reusable: it starts hidden,
// show fits a frame and buttons round the picture and turns the controls on, at once or after a
// flash, and hide conceals it until the next show. YKSnapshotLayerJson is a modal dialog made for
// one picture, which reshapes a JSON layout to the picture's proportions and chains its flash,
// show and close steps by the lengths of named animations. Both reject a missing or empty texture
// first, because the later scaling divides by its size.
const char* const kFrameFile = "snapshotBg.png";
const char* const kFlashFile = "snapshotEffect.png";
// With a flash the controls come back after 0.55 s: the fade of 0.25 s, then the wait of 0.3 s.
constexpr float kFlashFade = 0.25f;
constexpr float kFlashWait = 0.3f;

bool usableTexture(eng::Texture2D* texture, const char* who) {
    if (texture && texture->getPixelsWide() > 0 && texture->getPixelsHigh() > 0) return true;
    YK_LOG("%s: no picture to show (the capture failed or is empty)", who);
    return false;
}
}  // namespace

// ---------------------------------------------------------------- YKSnapshotLayer

YKSnapshotLayer* YKSnapshotLayer::create(const QDTouchCallback& onButtonClick) {
    auto* l = new YKSnapshotLayer();
    if (!l->init(onButtonClick)) {
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

// Leaves the layer hidden and disabled until show. Its touch area is the whole window and it
// swallows touches, so while enabled it keeps them from the nodes below.
bool YKSnapshotLayer::init(const QDTouchCallback& onButtonClick) {
    if (!QDLayer::init()) return false;
    firstEntry = true;
    onClick = onButtonClick;
    setClickAble(true);
    noClickMoveEffect();
    setTouchSwallowsTouches(true);
    eng::Director* d = eng::Director::getInstance();
    setCustomizeTouchRect(Rect(Vec2(), d->getWinSize()), false);
    setVisible(false);
    setEnabled(false, true);

    frame = eng::Sprite::create(kFrameFile);
    // A missing frame fails init, which is why the other methods use frame without a null check.
    if (!frame) {
        YK_LOG("YKSnapshotLayer: cannot load %s", kFrameFile);
        return false;
    }
    addChild(frame, 0);
    Size v = d->getVisibleSize(), f = frame->getContentSize();
    // The factors that stretch the frame to the visible area: a frame 500 wide in a visible width
    // of 1000 gives 2.
    scaleToWidth = v.width / f.width;
    scaleToHeight = v.height / f.height;

    // Inside the layer, so it acts only while the layer is visible.
    if (YKToolbar* back = YKToolbar::createBackKey([this]() { hide(true); })) addChild(back);
    return true;
}

// Buttons start disabled and are switched on by setControlVisibleEnabled. The close tag sets
// closeButton, other tags join the row in the order added. Position 0, 0 counts as not given, and
// show places the buttons anew in any case.
QDButton* YKSnapshotLayer::addButton(const char* file, int tag, float scale, float x, float y,
                                     const char* pressedSuffix, const char* pressedFile, int touchPriority) {
    QDButton* b = QDButton::create(file);
    if (!b) return nullptr;
    b->setGlobalZOrder(getGlobalZOrder());
    b->setTag(tag);
    b->setScale(scale);
    b->setSelectedSpriteSuffix(pressedSuffix, pressedFile);
    b->setTouchPriority(touchPriority);
    b->setTouchSwallowsTouches(true);
    b->setEnabled(false, true);
    // Goes through the layer's own handler, so a close click hides the layer before the caller's
    // callback hears of it.
    b->setOnClick([this](eng::Node* n, QDTouchEvent* e) { onButtonClick(n, e); });
    if (pressedSuffix && pressedFile) b->noClickMoveEffect();
    if (tag == TAG_CLOSE)
        closeButton = b;
    else
        rowButtons.push_back(b);
    if (x != 0 || y != 0) b->setPosition(x, y);
    addChild(b, 2);
    return b;
}

// Records the row buttons' visibility on the first entry only. hide makes them invisible, so
// saving again on a later entry could store that as the wanted state. Buttons added after the
// first entry are not recorded here.
void YKSnapshotLayer::onEnter() {
    QDLayer::onEnter();
    if (!firstEntry) return;
    firstEntry = false;
    for (QDButton* b : rowButtons) b->saveCurrentVisible();
}

// A failed capture ends in show, which logs it and leaves the layer as it was.
void YKSnapshotLayer::snapShow(eng::Node* node, const Rect& rect, bool playEffect, bool devicePixels) {
    show(QDUtils::captureScreen(node, rect, devicePixels), playEffect);
}

void YKSnapshotLayer::snapShow(eng::Node* node, bool playEffect, bool devicePixels) {
    snapShow(node, Rect(), playEffect, devicePixels);
}

void YKSnapshotLayer::snapShow(const char* file, bool playEffect) {
    show(QDUtils::captureScreenFromFile(file), playEffect);
}

// The order matters: the frame is sized from the picture's proportions, the picture is placed
// inside the frame, and the buttons are placed from both boxes.
bool YKSnapshotLayer::show(eng::Texture2D* texture, bool playEffect) {
    if (!usableTexture(texture, "YKSnapshotLayer")) return false;
    eng::Director* d = eng::Director::getInstance();
    Size win = d->getWinSize(), vis = d->getVisibleSize();
    const float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    const Size fs = frame->getContentSize();
    const bool landscape = win.width >= win.height;

    // Drops the picture of an earlier show, so the layer can be used again.
    if (picture) picture->removeFromParent();
    picture = eng::Sprite::createWithTexture(texture);
    addChild(picture, 1);

    float fx, fy;
    if (landscape) {
        // Landscape: the frame fills the visible height and its width follows the picture, less
        // 20. At a visible height of 640 a 960 by 640 picture gives a frame 960 - 20 = 940 wide.
        fx = (fs.height * scaleToHeight * tw / th - 20) / fs.width;
        fy = scaleToHeight;
    } else {
        fx = scaleToWidth;
        // Portrait: the frame fills the visible width and its height follows the picture, less 15.
        // At a visible width of 640 a 640 by 960 picture gives a height of 945.
        fy = (fs.width * scaleToWidth * th / tw - 15) / fs.height;
    }
    frame->setScale(fx, fy);
    frame->setPosition(win.width / 2, win.height / 2);
    // Must be read after the scale and position are set, as the rest of the layout is measured
    // from this box.
    const Rect F = frame->getBoundingBox();

    if (closeButton) {
        if (landscape) {
            closeButton->setAnchorPoint(Vec2(0.5f, 0.5f));
            closeButton->setPosition(F.getMaxX() - 66 * fx, F.getMaxY() - 42 * fy);
        } else {
            closeButton->setAnchorPoint(Vec2(1, 1));
            closeButton->setPosition(F.getMaxX() - 5, F.getMaxY());
        }
    }

    // The picture takes 77.5% of the visible height or 80% of the visible width, which leaves room
    // for the border and the buttons.
    picture->setScale(landscape ? vis.height / th * 0.775f : vis.width / tw * 0.8f);
    // With the anchor at the top centre, the y given below is the picture's top edge. It is first
    // put at 0 just to measure its scaled size.
    picture->setAnchorPoint(Vec2(0.5f, 1));
    picture->setPosition(win.width / 2, 0);
    Rect P = picture->getBoundingBox();
    // The spare space, of which a share becomes the gap above the picture. In landscape a frame
    // 640 high and a picture 496 high leave 144: 57.6 goes above and 86.4 below for the buttons.
    // In portrait the gap is half of the spare width, so the top margin follows the side margins.
    const float u = landscape ? F.size.height - P.size.height : F.size.width - 16 * fx - P.size.width;
    const float k = landscape ? 0.4f : 0.5f;
    picture->setPosition(win.width / 2, F.getMaxY() - u * k);
    P = picture->getBoundingBox();

    const float rowY = P.getMinY() - (P.getMinY() - (F.getMinY() + 34 * fy)) * 0.5f;
    if (rowButtons.size() == 1) {
        QDButton* b = rowButtons[0];
        // A lone button sits at the right, its edge 20 inside the picture's edge when its anchor
        // is in the middle.
        b->setPosition(P.getMaxX() - b->getBoundingBox().size.width / 2 - 20, rowY);
    } else if (!rowButtons.empty()) {
        float sum = 0;
        for (QDButton* b : rowButtons) sum += b->getBoundingBox().size.width;
        // Equal gaps before, between and after the buttons: a picture 500 wide with three buttons
        // of 100 has gaps of 50 and centres at 100, 250 and 400 from its left edge. Buttons wider
        // than the picture in total make the gap negative, and they overlap.
        const float gap = (P.size.width - sum) / float(rowButtons.size() + 1);
        // The picture's left edge, as the picture and the frame share the same centre line.
        float start = F.getMinX() + (F.size.width - P.size.width) / 2;
        for (QDButton* b : rowButtons) {
            float w = b->getBoundingBox().size.width;
            b->setPosition(start + gap + w / 2, rowY);
            start += gap + w;
        }
    }

    // Shrinks the whole layer evenly when the frame sticks out on the side that follows the
    // picture: a frame 1000 wide in a visible width of 900 gives 0.9.
    if (vis.width < F.size.width)
        setScale(vis.width / F.size.width);
    else if (F.size.height > vis.height)
        setScale(vis.height / F.size.height);

    // The flash is a child of this layer, so the layer has to be visible before it plays.
    setVisible(true);
    if (playEffect)
        playFlash();
    else
        setControlVisibleEnabled(true);
    return true;
}

// The flash sprite is made once and kept for later shows. If its image cannot be loaded, the
// controls appear at once, so the picture is still shown.
void YKSnapshotLayer::playFlash() {
    if (!flash) {
        flash = eng::Sprite::create(kFlashFile);
        if (!flash) {
            YK_LOG("YKSnapshotLayer: cannot load %s", kFlashFile);
            setControlVisibleEnabled(true);
            return;
        }
        flash->setScale(1000);
        addChild(flash, FLASH_Z);
    }
    Size win = eng::Director::getInstance()->getWinSize();
    // Converted to the layer's own space because show may have scaled the layer; the window's
    // middle would otherwise be missed.
    flash->setPosition(convertToNodeSpace(Vec2(win.width / 2, win.height / 2)));
    setControlVisibleEnabled(false);
    // Stops the sequence of an earlier flash, whose final callback would turn the controls on too
    // soon.
    flash->stopAllActions();
    flash->setVisible(true);
    flash->setOpacity(255);
    flash->runAction(eng::Sequence::create(
        eng::FadeOut::create(kFlashFade), eng::Hide::create(), eng::DelayTime::create(kFlashWait),
        eng::CallFunc::create([this]() { setControlVisibleEnabled(true); }), nullptr));
}

// The close button stands for the clicked node in the notify, with a null event, so without a
// close button nothing is reported.
void YKSnapshotLayer::hide(bool notify) {
    setVisible(false);
    setControlVisibleEnabled(false);
    if (notify && closeButton && onClick) {
        QDTouchCallback fn = onClick;
        fn(closeButton, nullptr);
    }
}

void YKSnapshotLayer::onButtonClick(eng::Node* node, QDTouchEvent* event) {
    // The callback may remove this layer; the extra reference keeps it alive until the method
    // ends.
    retain();
    // Hides without a notify, because the callback below reports this click already and would
    // otherwise run twice.
    if (node && node->getTag() == TAG_CLOSE) hide(false);
    if (onClick) {
        QDTouchCallback fn = onClick;
        fn(node, event);
    }
    release();
}

// Switches the picture, the frame and the buttons together. Row buttons return to their saved
// visibility instead of simply being shown, so one that was hidden on purpose stays hidden.
void YKSnapshotLayer::setControlVisibleEnabled(bool on) {
    setEnabled(on, true);
    if (closeButton) {
        closeButton->setEnabled(on, true);
        closeButton->setVisible(on);
    }
    for (QDButton* b : rowButtons) {
        b->setEnabled(on, true);
        if (on)
            b->restoreSavedVisible();
        else
            b->setVisible(false);
    }
    frame->setVisible(on);
    if (picture) picture->setVisible(on);
}

// ---------------------------------------------------------------- YKSnapshotLayerJson

YKSnapshotLayerJson* YKSnapshotLayerJson::snapShow(const char* layoutFile, eng::Texture2D* texture,
                                                   eng::Node* parent, int z) {
    auto* d = new YKSnapshotLayerJson();
    if (!d->init(layoutFile, texture)) {
        delete d;
        return nullptr;
    }
    d->autorelease();
    // From here the pool owns the dialog, so a failed attach just returns null. show comes after
    // attaching, once the dialog has a place in the scene.
    if (!ykkit::addToParentOrScene(d, parent, z, "YKSnapshotLayerJson")) return nullptr;
    d->show(YKModalDialogAnimationTypeEaseBack);
    return d;
}

YKSnapshotLayerJson* YKSnapshotLayerJson::snapShow(const char* layoutFile, const char* imageFile) {
    return snapShow(layoutFile, QDUtils::captureScreenFromFile(imageFile), nullptr, 0);
}

// Prepares the layout completely before the base init takes it as content. The nodes pic,
// mainLayer, bg and close are each optional, and their steps are skipped when absent.
bool YKSnapshotLayerJson::init(const char* layoutFile, eng::Texture2D* texture) {
    if (!usableTexture(texture, "YKSnapshotLayerJson")) return false;
    layout = QDLayerJson::create(layoutFile);
    if (!layout) return false;  // the layout reader logged why
    eng::Director* dir = eng::Director::getInstance();
    Size win = dir->getWinSize(), vis = dir->getVisibleSize();
    layout->setIgnoreAnchorPointForPosition(false);
    layout->setAnchorPoint(Vec2(0.5f, 0.5f));
    layout->setPosition(win.width / 2, win.height / 2);

    const float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    if (eng::Node* pic = layout->getSubNode("pic")) {
        // Clears what the layout placed inside pic, so that only the captured picture is left
        // there.
        pic->removeAllChildrenWithCleanup(true);
        pictureSprite = QDSprite::createWithTexture(texture);
        if (pictureSprite) {
            Size ps = pic->getContentSize();
            pictureSprite->setAnchorPoint(Vec2(0, 0));
            // Writes the picture's pixels as they are, without mixing in what lies behind, so
            // alpha values in the capture do not make it see-through.
            pictureSprite->setBlendFunc(eng::BlendFunc{GL_ONE, GL_ZERO});
            pictureSprite->setOpacityModifyRGB(true);
            // Stretches the picture over the whole of pic, which may distort it; rescaling
            // mainLayer below restores the proportions.
            pictureSprite->setScale(ps.width / tw, ps.height / th);
            pic->addChild(pictureSprite);
        }
        if (eng::Node* main = layout->getSubNode("mainLayer")) {
            Size ps = pic->getContentSize();
            const bool alongX = ps.width >= ps.height;
            float f = 1;
            // Rescales the longer side of pic to match the picture: with pic 400 by 200 and a
            // square picture, f is 200 / 400 = 0.5, and the area appears 200 by 200. An empty pic
            // keeps f at 1 and avoids dividing by zero.
            if (ps.width > 0 && ps.height > 0)
                f = alongX ? (ps.height * tw / th) / ps.width : (ps.width * th / tw) / ps.height;
            auto rescale = [alongX](eng::Node* n, float by) {
                if (alongX)
                    n->setScaleX(n->getScaleX() * by);
                else
                    n->setScaleY(n->getScaleY() * by);
            };
            rescale(main, f);
            // The controls keep their size.
            if (eng::Node* c = layout->getSubNode("close")) rescale(c, 1 / f);
            // The inverse factor cancels the change made to mainLayer: at f 0.5 the buttons are
            // scaled by 2 along the same axis.
            for (int i = 0; i < layout->getSubNodeCount(); ++i)
                if (QDUtils::startWith(layout->getSubKeyByIndex(i), "button"))
                    if (eng::Node* n = layout->getSubNodeByIndex(i)) rescale(n, 1 / f);
            if (eng::Node* bg = layout->getSubNode("bg")) {
                // Measured after the rescaling, as that changes how much room bg takes. Width is
                // tested before height, and the one factor is used on both axes to keep the
                // proportions: 1200 in a visible width of 960 gives 0.8.
                Rect bb = QDUtils::calculateAABBInWorld(bg);
                float by = 1;
                if (bb.size.width > vis.width)
                    by = vis.width / bb.size.width;
                else if (bb.size.height > vis.height)
                    by = vis.height / bb.size.height;
                if (by != 1) main->setScale(main->getScaleX() * by, main->getScaleY() * by);
            }
        }
    }
    if (eng::Node* c = layout->getSubNode("close")) {
        // Gives the node the same tag as the close button of YKSnapshotLayer, so one callback can
        // recognise either by tag.
        c->setTag(YKSnapshotLayer::TAG_CLOSE);
        layout->setSubNodeOnClick(
            "close", [this](eng::Node*, QDTouchEvent*) { close(-1); }, 1, 0, true);
    }
    return YKModalDialog::init(layout, true);
}

// Waits for the length of the named animation instead of asking the animation to call back. The
// wait runs as an action of this dialog, so cleaning up the dialog's actions cancels fn as well.
void YKSnapshotLayerJson::afterAnimation(const char* name, const std::function<void()>& fn) {
    runAction(eng::Sequence::create(eng::DelayTime::create(layout->getAnimationDuration(name)),
                                    eng::CallFunc::create(fn), nullptr));
}

// Ignores the type and plays two steps: aniFlash alone, then aniShow together with the mask.
// onDialogShown waits for the end of both.
void YKSnapshotLayerJson::doShowAnimation(int) {
    layout->setVisible(true);
    layout->playAnimation("aniFlash", true, false, nullptr, nullptr);
    afterAnimation("aniFlash", [this]() {
        // Set before the mask starts, so that it fades in for as long as aniShow lasts.
        maskDuration = layout->getAnimationDuration("aniShow");
        YKModalDialog::doShowMaskLayer();
        layout->playAnimation("aniShow", true, false, nullptr, nullptr);
        afterAnimation("aniShow", [this]() { onDialogShown(); });
    });
}

// Takes the length of aniClose first, so the mask and the content disappear together.
void YKSnapshotLayerJson::doHideMaskLayer() {
    maskDuration = layout->getAnimationDuration("aniClose");
    YKModalDialog::doHideMaskLayer();
}

void YKSnapshotLayerJson::doCloseAnimation(int) {
    layout->playAnimation("aniClose", true, false, nullptr, nullptr);
    afterAnimation("aniClose", [this]() {
        // Waits another 0.1 s after aniClose before the dialog removes itself.
        if (removeOnClose)
            runAction(
                eng::Sequence::create(eng::DelayTime::create(0.1f), eng::RemoveSelf::create(true), nullptr));
        else
            layout->setVisible(false);
    });
}

// Lets the base class finish first, then reports the close as a click on the close node with a
// null event. The node is null when the layout has none, so the callback must accept that too.
void YKSnapshotLayerJson::doEventClosed() {
    YKModalDialog::doEventClosed();
    if (onButtonClickFn) {
        QDTouchCallback fn = onButtonClickFn;
        fn(layout->getSubNode("close"), nullptr);
    }
}

// The callback serves the nodes whose key starts with "button" and, through doEventClosed, the
// closing of the dialog. Matching nodes that are not a QDBase are skipped.
void YKSnapshotLayerJson::setOnButtonClick(const QDTouchCallback& fn) {
    onButtonClickFn = fn;
    for (int i = 0; i < layout->getSubNodeCount(); ++i) {
        if (!QDUtils::startWith(layout->getSubKeyByIndex(i), "button")) continue;
        eng::Node* n = layout->getSubNodeByIndex(i);
        QDBase* b = QDBase::convertToQDBase(n);
        if (!b) continue;
        b->setClickAble(true);
        b->setOnClick(fn);
        if (!n->getChildren().empty()) {
            // The first child may reach outside the node: the touch area covers both.
            Rect own(Vec2(), n->getContentSize());
            Rect child = n->getChildren().front()->getBoundingBox();
            float x0 = std::min(own.getMinX(), child.getMinX()),
                  y0 = std::min(own.getMinY(), child.getMinY());
            float x1 = std::max(own.getMaxX(), child.getMaxX()),
                  y1 = std::max(own.getMaxY(), child.getMaxY());
            // The smallest box round both: a node of 100 by 50 with a child from x -10 to 90 and y
            // 20 to 70 gives a rect at -10, 0 sized 110 by 70. Only the first child is considered.
            b->setCustomizeTouchRect(Rect(x0, y0, x1 - x0, y1 - y0), true);
            b->setEffectOpacity(128);
        }
    }
}

// An unknown label key is ignored, and null text empties the label.
void YKSnapshotLayerJson::setButtonLabelString(const char* labelKey, const char* text) {
    if (eng::Label* l = layout->getSubLabel(labelKey)) l->setString(text ? text : "");
}
