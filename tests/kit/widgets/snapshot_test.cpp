// Snapshot layer: the picture in its frame on several frame sizes, the flash, the back key, a real capture;
// the layout photo dialog's animations and buttons.
#include <gtest/gtest.h>

#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKSnapshotLayer.h"
#include "tests/kit/widgets/KitFixture.h"
#include "tests/support/gl/GLTestSupport.h"
#include "tests/support/gl/Pixels.h"

using eng::KeyCode;
using eng::Rect;
using eng::Size;
using eng::Vec2;

namespace kittest {
namespace {

// A texture of one colour, w x h pixels.
eng::Texture2D* texture(int w, int h) {
    // The cast makes the whole product size_t. A 1363 x 768 picture takes 1363 x 768 x 4 = 4187136
    // bytes, and the fill sets alpha to 200 too.
    std::vector<unsigned char> px(size_t(w) * h * 4, 200);
    auto* t = eng::Texture2D::create();
    EXPECT_TRUE(t->initWithData(px.data(), px.size(), eng::Texture2D::PixelFormat::RGBA8888, w, h));
    return t;
}

// Call this before creating a layer: the layer's width and height scales come from the visible
// size of the view in place at that time. When the frame's shape differs from the design's, the
// visible area is smaller than the design, as with a 1024 x 768 frame that shows 1024 of 1363
// units.
void useView(float fw, float fh, float dw, float dh) {
    eng::View* v = eng::View::createHeadless(int(fw), int(fh));
    v->setDesignResolutionSize(dw, dh, eng::ResolutionPolicy::NO_BORDER);
    eng::Director::getInstance()->setOpenGLView(v);
}

class SnapshotTest : public KitTest {
protected:
    // The close button gets tag 3104 and the row buttons get 1, 2, 3 in the order of rowFiles, so
    // a log entry names the button by its tag. A null node is logged as -1.
    YKSnapshotLayer* layer(std::vector<std::string> rowFiles) {
        YKSnapshotLayer* l = YKSnapshotLayer::create([this](eng::Node* n, QDTouchEvent* e) {
            log.push_back(std::to_string(n ? n->getTag() : -1) + (e ? " touch" : " code"));
        });
        EXPECT_TRUE(l);
        l->addButton("button/snapshot/close.png", 3104);
        int tag = 1;
        for (const std::string& f : rowFiles) l->addButton(f.c_str(), tag++);
        return l;
    }
};

TEST_F(SnapshotTest, OneButtonOnTheDesignFrame) {
    startScene();
    YKSnapshotLayer* l = layer({"button/snapshot/email.png"});
    scene->addChild(l, 9000);
    ASSERT_TRUE(l->show(texture(1363, 768), false));
    // At height scale 1 the picture is 1363 wide; the frame is 20 narrower, so its scale is 1343 /
    // 1363, about 0.985.
    const float fx = (1363.f - 20) / 1363;
    EXPECT_FLOAT_EQ(l->getFrameSprite()->getScaleX(), fx);
    EXPECT_FLOAT_EQ(l->getFrameSprite()->getScaleY(), 1);
    // The frame is centred, so its right edge is at 681.5 + 1343 / 2 = 1353. The button sits 66
    // frame units in from there, at about 1288.
    EXPECT_NEAR(l->getCloseButton()->getPositionX(), 1353 - 66 * fx, 0.01);
    // The button is 42 units below the top edge: 768 - 42 = 726.
    EXPECT_NEAR(l->getCloseButton()->getPositionY(), 726, 0.01);
    Rect P = l->getSnapshotSprite()->getBoundingBox();
    EXPECT_NEAR(l->getSnapshotSprite()->getScale(), 0.775f, 1e-5);
    // The picture is 768 x 0.775 = 595.2 high, which leaves 172.8 free. Four tenths of that,
    // 69.12, goes above it, so its top is at 698.88 and its bottom at 103.68.
    EXPECT_NEAR(P.getMaxY(), 768 - (768 - 768 * 0.775f) * 0.4f, 0.01);
    QDButton* b = l->getRowButtons()[0];
    // A single button is placed from the picture's right edge and not spread across the row as
    // several are.
    EXPECT_NEAR(b->getPositionX(), P.getMaxX() - 60 - 20, 0.01);
    // Halfway between the picture's bottom at 103.68 and the line at 34, so about 68.84.
    EXPECT_NEAR(b->getPositionY(), P.getMinY() - (P.getMinY() - 34) * 0.5f, 0.01);
    EXPECT_FLOAT_EQ(l->getScale(), 1);
    EXPECT_TRUE(l->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->isEnabled());
}

// Each row: frame, design, texture; three equal row buttons.
TEST_F(SnapshotTest, FrameCloseButtonPictureRowAndFitOnEachFrame) {
    struct Row {
        const char* name;
        Size frame, design, tex;
    } rows[] = {
        {"design frame", {1363, 768}, {1363, 768}, {1363, 768}},
        {"4:3 frame", {1024, 768}, {1363, 768}, {1024, 768}},
        {"2:1 frame", {1536, 768}, {1363, 768}, {1363, 681}},
        {"wide picture, fit by width", {1363, 768}, {1363, 768}, {1600, 800}},
        {"portrait design", {768, 1363}, {768, 1363}, {768, 1363}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The new view has to be in place before the sizes below are read and the layer is
        // created.
        useView(row.frame.width, row.frame.height, row.design.width, row.design.height);
        eng::Director* d = eng::Director::getInstance();
        const Size W = d->getWinSize(), V = d->getVisibleSize();
        const bool landscape = W.width >= W.height;
        YKSnapshotLayer* l = layer(
            {"button/snapshot/email.png", "button/snapshot/facebook.png", "button/snapshot/photos.png"});
        // No scene holds the layer in this test, so the test keeps its own reference until the
        // release at the end of the row.
        l->retain();
        // The divisors stay 1363 and 768 for a portrait design too: 768 / 1363 is about 0.563
        // across and 1363 / 768 about 1.775 up.
        EXPECT_FLOAT_EQ(l->getScaleToWidth(), V.width / 1363);
        EXPECT_FLOAT_EQ(l->getScaleToHeight(), V.height / 768);
        ASSERT_TRUE(l->show(texture(int(row.tex.width), int(row.tex.height)), false));
        eng::Sprite* frame = l->getFrameSprite();
        const float tw = row.tex.width, th = row.tex.height;
        const float fx = frame->getScaleX(), fy = frame->getScaleY();
        if (landscape) {
            // Landscape fits the height and derives the width from the picture's shape. On the 4:3
            // frame that is 768 x 1024 / 768 = 1024, less 20, so 1004 / 1363 is about 0.737.
            EXPECT_NEAR(fx, (768 * l->getScaleToHeight() * tw / th - 20) / 1363, 1e-4);
            EXPECT_FLOAT_EQ(fy, l->getScaleToHeight());
        } else {
            EXPECT_FLOAT_EQ(fx, l->getScaleToWidth());
            // Portrait swaps the roles: the width fits and the height follows. 1363 less 15 is
            // 1348, and 1348 / 768 is about 1.755.
            EXPECT_NEAR(fy, (1363 * l->getScaleToWidth() * th / tw - 15) / 768, 1e-4);
        }
        EXPECT_EQ(frame->getPosition(), Vec2(W.width / 2, W.height / 2));
        const Rect F = frame->getBoundingBox();
        QDButton* close = l->getCloseButton();
        if (landscape) {
            EXPECT_EQ(close->getAnchorPoint(), Vec2(0.5f, 0.5f));
            // In landscape the insets scale with the frame, so the button keeps its place on the
            // frame's drawing. In portrait it hangs by its own top right corner, a fixed 5 units
            // from the edge.
            EXPECT_NEAR(close->getPositionX(), F.getMaxX() - 66 * fx, 0.01);
            EXPECT_NEAR(close->getPositionY(), F.getMaxY() - 42 * fy, 0.01);
        } else {
            EXPECT_EQ(close->getAnchorPoint(), Vec2(1, 1));
            EXPECT_NEAR(close->getPositionX(), F.getMaxX() - 5, 0.01);
            EXPECT_NEAR(close->getPositionY(), F.getMaxY(), 0.01);
        }
        eng::Sprite* pic = l->getSnapshotSprite();
        // Landscape scales the picture by height and portrait by width. The 1600 x 800 picture
        // gets 768 / 800 x 0.775 = 0.744.
        EXPECT_NEAR(pic->getScale(), landscape ? V.height / th * 0.775f : V.width / tw * 0.8f, 1e-5);
        const Rect P = pic->getBoundingBox();
        EXPECT_NEAR(P.getMidX(), W.width / 2, 0.01);
        // Three equal buttons: four equal gaps across the picture.
        const auto& bs = l->getRowButtons();
        const float bw = bs[0]->getBoundingBox().size.width;
        // Three buttons leave four gaps, counting one at each end of the picture.
        const float gap = (P.size.width - 3 * bw) / 4;
        float left = P.getMinX();
        for (QDButton* b : bs) {
            EXPECT_NEAR(b->getBoundingBox().getMinX() - left, gap, 0.01);
            EXPECT_NEAR(b->getPositionY(), P.getMinY() - (P.getMinY() - (F.getMinY() + 34 * fy)) * 0.5f,
                        0.01);
            // Each gap is measured from the right edge of the button before it, so one misplaced
            // button fails at its own step.
            left = b->getBoundingBox().getMaxX();
        }
        EXPECT_NEAR(P.getMaxX() - left, gap, 0.01);
        // The width is tested first, and the height counts when the width already fits. The wide
        // picture makes a frame of 1536 - 20 = 1516 units, so the layer shrinks to 1363 / 1516,
        // about 0.899; a layer that fits is not enlarged.
        float fit = 1;
        if (V.width < F.size.width)
            fit = V.width / F.size.width;
        else if (F.size.height > V.height)
            fit = V.height / F.size.height;
        EXPECT_FLOAT_EQ(l->getScale(), fit);
        l->release();
    }
}

TEST_F(SnapshotTest, FlashKeepsTheControlsAwayForFiftyFiveHundredthsThenShowsThemAsSaved) {
    startScene();
    YKSnapshotLayer* l = layer({"button/snapshot/email.png", "button/snapshot/photos.png"});
    // This has to come before show, which saves each button's state when it hides them for the
    // flash.
    l->getRowButtons()[1]->setVisible(false);  // saved hidden on entry
    scene->addChild(l, 9000);
    pumpFrames(1);
    ASSERT_TRUE(l->show(texture(1363, 768), true));
    pumpFrames(1);
    ASSERT_TRUE(l->getFlashSprite());
    EXPECT_EQ(l->getFlashSprite()->getLocalZOrder(), 10010);
    EXPECT_FLOAT_EQ(l->getFlashSprite()->getScale(), 1000);
    for (double t : {0.1, 0.3, 0.5}) {
        // The list holds times since the show, so the expression subtracts the one before: steps
        // of 0.1, 0.2 and 0.2 s. It matches the listed values by equality, so a change to the list
        // needs the same change here.
        pump(t - (t == 0.1 ? 0 : t == 0.3 ? 0.1 : 0.3));
        EXPECT_FALSE(l->getCloseButton()->isVisible()) << t;
        // Both states are checked: a control that is hidden and also disabled cannot take a click
        // during the flash.
        EXPECT_FALSE(l->getCloseButton()->isEnabled()) << t;
        EXPECT_FALSE(l->getRowButtons()[0]->isVisible()) << t;
        EXPECT_FALSE(l->getRowButtons()[0]->isEnabled()) << t;
    }
    // The total is now 0.57 s, just past the 0.55 s at which the controls return.
    pump(0.07);
    EXPECT_TRUE(l->getCloseButton()->isVisible());
    EXPECT_TRUE(l->getCloseButton()->isEnabled());
    EXPECT_TRUE(l->getRowButtons()[0]->isVisible());
    EXPECT_TRUE(l->getRowButtons()[0]->isEnabled());
    // The saved state is put back and not simply turned on, so a button its owner had hidden stays
    // hidden.
    EXPECT_FALSE(l->getRowButtons()[1]->isVisible());
    EXPECT_TRUE(l->getSnapshotSprite()->isVisible());
}

TEST_F(SnapshotTest, BackKeyHiddenDoesNothingShownHidesAndReportsTheCloseButton) {
    startScene();
    YKSnapshotLayer* l = layer({"button/snapshot/email.png"});
    scene->addChild(l, 9000);
    pumpFrames(1);
    input::key(KeyCode::KEY_BACK);
    // A hidden layer that stays in the scene must not report a close for a key meant for something
    // else.
    EXPECT_TRUE(log.empty());
    l->show(texture(1363, 768), false);
    waitMs(900);
    input::key(KeyCode::KEY_BACK);
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(log, std::vector<std::string>{"3104 code"});
    // The close button by touch: hidden first, then reported with the touch.
    l->show(texture(1363, 768), false);
    pumpFrames(1);
    log.clear();
    // The button's position serves as a window point because this picture leaves the layer's scale
    // at 1; on a layer shrunk to fit it would need converting first.
    input::tap(l->getCloseButton()->getPosition());
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(log, std::vector<std::string>{"3104 touch"});
    // Handlers take a null event.
    l->onButtonClick(l->getRowButtons()[0], nullptr);
    l->onButtonClick(nullptr, nullptr);
    EXPECT_EQ(log.back(), "-1 code");
}

TEST_F(SnapshotTest, FailedOrEmptyPictureIsRefusedAndTheLayerStaysHidden) {
    startScene();
    YKSnapshotLayer* l = layer({});
    scene->addChild(l);
    // A null texture and one created without any pixels must both be refused. The cast gives the
    // two list elements one type, which the loop's braced list needs.
    for (eng::Texture2D* t : {static_cast<eng::Texture2D*>(nullptr), eng::Texture2D::create()}) {
        // Cleared on each pass, so the count of 1 below belongs to this texture alone.
        eng::LogCapture::clear();
        EXPECT_FALSE(l->show(t, true));
        EXPECT_FALSE(l->isVisible());
        EXPECT_EQ(l->getSnapshotSprite(), nullptr);
        EXPECT_EQ(eng::LogCapture::count("no picture to show"), 1u);
    }
    // A file that is no picture.
    l->snapShow("missing/none.png", false);
    EXPECT_FALSE(l->isVisible());
}

// A real capture on the shared context: the picture shows the captured pixels.
TEST_F(SnapshotTest, RealCaptureIsShownInThePicture) {
    // The other tests lay out on a headless view; this one needs the real context, since it
    // captures and reads back pixels.
    eng::View* v = eng::View::createWithContext(testgl::sharedContext(), false);
    // A 128 x 128 design matches the 128 pixel capture, so the positions below can be used as
    // pixel coordinates.
    v->setDesignResolutionSize(128, 128, eng::ResolutionPolicy::NO_BORDER);
    eng::Director::getInstance()->setOpenGLView(v);
    eng::Director::getInstance()->setProjection(eng::Director::Projection::_2D);
    startScene();
    scene->addChild(eng::ColorLayer::create(eng::Color4B(255, 0, 0, 255), 128, 128));
    YKSnapshotLayer* l = layer({});
    scene->addChild(l, 9000);
    pumpFrames(1);
    l->snapShow(scene, false, false);
    ASSERT_TRUE(l->isVisible());
    ASSERT_TRUE(l->getSnapshotSprite());
    // The sprite shows the very texture that QDUtils keeps, not a second upload of the image.
    EXPECT_EQ(l->getSnapshotSprite()->getTexture(), QDUtils::getLastScreenShotTexture());
    eng::Image* img = QDUtils::getLastScreenShotImage();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getWidth(), 128);
    EXPECT_TRUE(testgl::near(testgl::imagePixel(img, 64, 64), eng::Color4B(255, 0, 0, 255), 2));
    // Drawn: red shows through the frame's transparent middle at the picture's centre.
    scene->removeChild(scene->getChildren().front());
    pumpFrames(1);
    const Rect box = l->getSnapshotSprite()->getBoundingBox();
    const Vec2 c(box.getMidX(), box.getMidY());
    eng::Color4B p = testgl::readPixel(int(c.x), int(c.y));
    EXPECT_GT(p.r, 200) << testgl::str(p);
    EXPECT_LT(p.g, 40) << testgl::str(p);
}

// ---------------------------------------------------------------- the layout dialog

TEST_F(SnapshotTest, LayoutDialogFlashesShowsClosesAndReportsItsButtons) {
    startScene();
    const char* file = "samples/json/snapshot_dialog.json";
    YKSnapshotLayerJson* d = YKSnapshotLayerJson::snapShow(file, texture(1363, 768), nullptr, 5);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getParent(), scene);
    // The callbacks can still be set after snapShow, because the dialog reports shown after its
    // flash and show animations, which need frames to run.
    d->setOnDialogShown([this](YKModalDialog*) { log.push_back("shown"); });
    d->setOnDialogClose([this](YKModalDialog*) { log.push_back("closed"); });
    d->setOnButtonClick([this](eng::Node* n, QDTouchEvent* e) {
        log.push_back(std::string(n ? n->getName() : "null") + (e ? " touch" : " code"));
    });
    QDLayerJson* layout = d->getLayerJson();
    // The durations come from the layout itself, so the waits below follow its timing when the
    // JSON changes.
    const float flash = layout->getAnimationDuration("aniFlash"),
                show = layout->getAnimationDuration("aniShow");
    ASSERT_GT(flash, 0);
    // The picture fills "pic".
    eng::Node* pic = layout->getSubNode("pic");
    ASSERT_TRUE(d->getPictureSprite());
    EXPECT_EQ(d->getPictureSprite()->getParent(), pic);
    EXPECT_NEAR(d->getPictureSprite()->getBoundingBox().size.width, pic->getContentSize().width, 0.01);
    // The mask waits for the flash.
    pump(flash - 0.05);
    EXPECT_EQ(d->getMaskLayer()->getOpacity(), 0);
    EXPECT_FALSE(d->isShown());
    pump(0.1 + show);
    EXPECT_TRUE(d->isShown());
    EXPECT_EQ(log, std::vector<std::string>{"shown"});
    EXPECT_EQ(d->getMaskLayer()->getOpacity(), 150);
    // A "button..." node gets the callback; the one with a child takes touches over its child too.
    eng::Node* mail = layout->getSubNode("button_mail");
    QDBase* mailBase = QDBase::convertToQDBase(mail);
    EXPECT_TRUE(mailBase->hasCustomizeTouchRect());
    EXPECT_EQ(mailBase->getEffectOpacity(), 128);
    // Calls the stored handler directly with a null event, so the entry ends in "code".
    mailBase->getOnClick()(mail, nullptr);
    EXPECT_EQ(log.back(), "button_mail code");
    // Closing: the close callback, then the button callback with "close"; removal 0.1 s after "aniClose".
    log.clear();
    d->invokeOrClose();  // "close" is tagged 3104: its click closes
    EXPECT_EQ(log, (std::vector<std::string>{"closed", "close code"}));
    const float closeT = layout->getAnimationDuration("aniClose");
    // 0.05 s after the animation is short of the 0.1 s delay, so the dialog is still in the scene;
    // the next step takes it to 0.15 s. After that the test no longer uses d, which may be gone.
    pump(closeT + 0.05);
    EXPECT_EQ(d->getParent(), scene);
    pump(0.1);
    EXPECT_TRUE(scene->getChildren().empty());
}

TEST_F(SnapshotTest, LayoutDialogRefusesAMissingLayoutOrPicture) {
    startScene();
    eng::LogCapture::clear();
    // The picture is valid here and the layout is valid in the next call, so each refusal has a
    // single cause.
    EXPECT_EQ(YKSnapshotLayerJson::snapShow("samples/json/none.json", texture(8, 8), nullptr, 0), nullptr);
    EXPECT_EQ(YKSnapshotLayerJson::snapShow("samples/json/snapshot_dialog.json", nullptr, nullptr, 0),
              nullptr);
    EXPECT_TRUE(scene->getChildren().empty());
    // One entry for two refusals: the missing layout fails without this message.
    EXPECT_EQ(eng::LogCapture::count("no picture to show"), 1u);
}

}  // namespace
}  // namespace kittest
