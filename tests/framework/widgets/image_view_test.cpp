// QDSpriteImageView: sizing rules (kept size, scale-9 off scaling), loading and clones.
#include "framework/widgets/QDSpriteImageView.h"
#include "tests/framework/widgets/WidgetsFixture.h"

using eng::Color4B;
using eng::Size;
using eng::Vec2;

namespace {

const Color4B RED(255, 0, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255);

// The two pictures differ in size and colour, so a size or a pixel shows which one a view took.
// The 100 x 100 one also makes scale factors easy to read.
class ImageViewTest : public wtest::WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        if (HasFatalFailure()) return;
        asset("pic.png", 100, 100, RED);
        asset("small.png", 20, 10, BLUE);
    }
};

TEST_F(ImageViewTest, TakesThePictureSizeAndKeepsTheFirstSizeWhenAsked) {
    QDSpriteImageView* v = QDSpriteImageView::create("pic.png");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isSpriteLoaded());
    EXPECT_EQ(v->getContentSize(), Size(100, 100));
    // The nine-slice hangs below the protected node, apart from the children that users of the
    // view add.
    EXPECT_EQ(v->getScale9Sprite()->getParent(), v->getProtectedNode());

    // With keeping on, the first size set is frozen: the later 10 x 10 is ignored, and so is the
    // 20 x 10 of the picture loaded afterwards.
    QDSpriteImageView* kept = QDSpriteImageView::create();
    kept->keepContentSize(true);
    kept->setContentSize(Size(60, 30));
    kept->setContentSize(Size(10, 10));
    EXPECT_EQ(kept->getContentSize(), Size(60, 30));
    kept->loadSpriteTexture("small.png", false, true);
    EXPECT_EQ(kept->getContentSize(), Size(60, 30));
    EXPECT_EQ(kept->getKeptContentSize(), Size(60, 30));

    // A picture that cannot be loaded makes create() return null instead of an empty view, so
    // callers have to check the result.
    EXPECT_EQ(QDSpriteImageView::create("missing.png"), nullptr);
}

// The factors are content size over picture size: 120 / 100 = 1.2 across and 50 / 100 = 0.5 up.
// The probes at x 121 and y 51 lie just outside that area and must stay black.
TEST_F(ImageViewTest, WithoutScale9ThePictureIsScaledOverTheContentSize) {
    QDSpriteImageView* v = QDSpriteImageView::create("pic.png");
    v->setAnchorPoint(Vec2(0, 0));
    v->setContentSize(Size(120, 50));
    EXPECT_FLOAT_EQ(v->getScale9Sprite()->getScaleX(), 1.2f);
    EXPECT_FLOAT_EQ(v->getScale9Sprite()->getScaleY(), 0.5f);
    drawNode(v);
    EXPECT_PX(118, 48, RED);
    EXPECT_PX(121, 10, BLACK);
    EXPECT_PX(10, 51, BLACK);
    // With scale-9 on the nine-slice takes the size itself.
    v->setScale9Enabled(true);
    // The scale has to return to 1 when scale-9 goes on. If the old 1.2 and 0.5 stayed, the
    // nine-slice, now 120 x 50 itself, would be stretched a second time.
    EXPECT_FLOAT_EQ(v->getScale9Sprite()->getScaleX(), 1.f);
    EXPECT_EQ(v->getScale9Sprite()->getContentSize(), Size(120, 50));
    drawNode(v);
    EXPECT_PX(118, 48, RED);
    EXPECT_PX(121, 10, BLACK);
}

TEST_F(ImageViewTest, LazyViewAndClones) {
    QDSpriteImageView* v = QDSpriteImageView::create("small.png");
    v->setScale9Enabled(true);
    v->setCapInsets(eng::Rect(2, 2, 4, 4));
    v->setContentSize(Size(40, 40));
    // The clone must take the 40 x 40 set on the view, not fall back to the picture's own 20 x 10
    // when it loads its texture.
    QDSpriteImageView* c = dynamic_cast<QDSpriteImageView*>(v->clone(false, false)->nodeInstance());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isSpriteLoaded());
    EXPECT_STREQ(c->getSpriteFileName(), "small.png");
    EXPECT_EQ(c->getContentSize(), Size(40, 40));
    EXPECT_TRUE(c->isScale9Enabled());
    EXPECT_EQ(c->getCapInsets(), eng::Rect(2, 2, 4, 4));

    v->unloadSpriteTexture();
    EXPECT_FALSE(v->isSpriteLoaded());
    // A clone follows the loaded state of its source: copied from an unloaded view it stays
    // unloaded, but it keeps the file name, so the later load call needs none.
    QDSpriteImageView* lazy = dynamic_cast<QDSpriteImageView*>(v->clone(false, false)->nodeInstance());
    ASSERT_NE(lazy, nullptr);
    EXPECT_FALSE(lazy->isSpriteLoaded());
    lazy->loadSpriteTexture(true);  // served at once
    EXPECT_TRUE(lazy->isSpriteLoaded());
    // The original size is that of the picture file, 20 x 10, which shows that the real picture
    // arrived and not the 4 x 4 placeholder.
    EXPECT_EQ(lazy->getScale9Sprite()->getOriginalSize(), Size(20, 10));
}

}  // namespace
