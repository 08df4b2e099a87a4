// QDSpriteImageView: the gray look kept over a new picture (reloads and suffix variants).
#include "engine/nodes/NineSlice.h"
#include "framework/widgets/QDSpriteImageView.h"
#include "tests/framework/widgets/WidgetsFixture.h"

using eng::Color4B;
using eng::NineSlice;

namespace {

const Color4B RED(255, 0, 0, 255), BLUE(0, 0, 255, 255);
// Luminance 0.299 x 255 and 0.114 x 255.
const Color4B GRAY_OF_RED(76, 76, 76, 255), GRAY_OF_BLUE(29, 29, 29, 255);

class ImageViewLooksTest : public wtest::WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        if (HasFatalFailure()) return;
        asset("btn.png", 20, 20, RED);
        asset("btn_d.png", 20, 20, BLUE);
    }
};

TEST_F(ImageViewLooksTest, GrayStaysOverANewPicture) {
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
        QDSpriteImageView* v = QDSpriteImageView::create("btn.png");
        ASSERT_NE(v, nullptr);
        v->setAnchorPoint(eng::Vec2(0, 0));
        v->setDisabledSpriteSuffix("_d");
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

}  // namespace
