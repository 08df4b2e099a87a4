// QDSpriteImageView: the gray look kept over a new picture (reloads and suffix variants).
#include "engine/nodes/NineSlice.h"
#include "framework/widgets/QDSpriteImageView.h"
#include "tests/framework/widgets/WidgetsFixture.h"

using eng::Color4B;
using eng::NineSlice;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255);
// Luminance 0.299 x 255 and 0.114 x 255.
const Color4B GRAY_OF_RED(76, 76, 76, 255), GRAY_OF_BLUE(29, 29, 29, 255);

class ImageViewLooksTest : public wtest::WidgetsTest {
protected:
    // Each variant has its own colour, so one pixel tells which file is on show.
    void SetUp() override {
        WidgetsTest::SetUp();
        if (HasFatalFailure()) return;
        asset("btn.png", 20, 20, RED);
        asset("btn_d.png", 20, 20, BLUE);
        asset("btn_s.png", 20, 20, GREEN);
    }
};

TEST_F(ImageViewLooksTest, GrayStaysOverANewPicture) {
    // Each case replaces the picture in a different way and names the gray expected afterwards.
    // The grays 76 and 29 lie far beyond the pixel tolerance of 3, so the colour proves both that
    // gray was kept and that the right file was loaded.
    struct Case {
        const char* what;
        void (*change)(QDSpriteImageView*);
        Color4B drawn;
    } cases[] = {
        {"disabled variant", [](QDSpriteImageView* v) { v->setEnabled(false, false); }, GRAY_OF_BLUE},
        {"unload and load", [](QDSpriteImageView* v) {
             v->unloadSpriteTexture();
             v->loadSpriteTexture(false);
         },
         GRAY_OF_RED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view for each case, so no state carries over from the one before.
        QDSpriteImageView* v = QDSpriteImageView::create("btn.png");
        ASSERT_NE(v, nullptr);
        v->setAnchorPoint(eng::Vec2(0, 0));
        v->setDisabledSpriteSuffix("_d");
        // Gray must be on before the change, because the test is about a new picture arriving
        // under an existing gray look.
        v->setGrayEnabled(true, false);
        c.change(v);
        EXPECT_EQ(v->getScale9Sprite()->getState(), NineSlice::State::GRAY);
        drawNode(v);
        EXPECT_PX(10, 10, c.drawn);
        // Gray off gives the picture back.
        v->setGrayEnabled(false, false);
        EXPECT_EQ(v->getScale9Sprite()->getState(), NineSlice::State::NORMAL);
    }
}

// Every button is a selected image view: its clone lets go of the "_s" picture when unselected.
TEST_F(ImageViewLooksTest, CloneOfASelectedViewReturnsToItsOwnPicture) {
    QDSpriteImageView* v = QDSpriteImageView::create("btn.png");
    ASSERT_NE(v, nullptr);
    // The suffix goes before the extension, turning btn.png into btn_s.png. It is set before
    // selecting, so the selection already finds it.
    v->setSelectedSpriteSuffix("_s");
    v->setIsSelected(true);
    EXPECT_STREQ(v->getSpriteFileName(), "btn_s.png");
    for (bool copyTouch : {true, false}) {
        SCOPED_TRACE(copyTouch ? "with touch" : "without touch");
        // The clone comes back through an interface, so the cast checks that it is a real image
        // view and gives null otherwise.
        QDSpriteImageView* c = dynamic_cast<QDSpriteImageView*>(v->clone(copyTouch, false)->nodeInstance());
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isSelected());
        EXPECT_STREQ(c->getSpriteFileName(), "btn_s.png");
        // This works only if the clone copied the base name btn.png apart from the name on show.
        // Had it taken btn_s.png as its own, it would stay green here.
        c->setIsSelected(false);
        EXPECT_STREQ(c->getSpriteFileName(), "btn.png");
        c->setAnchorPoint(eng::Vec2(0, 0));
        drawNode(c);
        EXPECT_PX(10, 10, RED);
    }
}

}  // namespace
