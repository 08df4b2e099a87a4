// QDSprite: lazy and background loads, image variants by suffix, the premultiplication switch, rectangles
// and clones.
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "framework/node/QDWeakNode.h"
#include "framework/widgets/QDSprite.h"
#include "tests/framework/widgets/WidgetsFixture.h"

using eng::Color4B;
using eng::Rect;
using eng::Size;
using eng::Vec2;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255);

// The two files differ in size from each other and from the 4 x 4 placeholder, so the content size
// alone tells which picture a sprite shows: 8 x 6 for a.png and 10 x 10 for b.png.
class SpriteTest : public wtest::WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the files would be written into a half-built fixture.
        if (HasFatalFailure()) return;
        asset("a.png", 8, 6, RED);
        asset("b.png", 10, 10, GREEN);
    }
    eng::TextureCache* cache() { return eng::TextureCache::getInstance(); }
    // The sprite's picture colour, drawn at the origin.
    Color4B shown(QDSprite* s) {
        // The anchor is changed and not put back, so a test that checks anchors has to set its own
        // after calling this. Pixel (1, 1) lies inside even the 4 x 4 placeholder.
        s->setAnchorPoint(Vec2(0, 0));
        drawNode(s);
        return wtest::px(1, 1);
    }
};

// ---------------------------------------------------------------- lazy and background loads

TEST_F(SpriteTest, LazySpriteShowsThePlaceholderUntilLoaded) {
    QDSprite* s = QDSprite::spriteWithoutLoad("a.png");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isSpriteLoaded());
    EXPECT_STREQ(s->getSpriteFileName(), "a.png");
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    EXPECT_TRUE(wtest::near(shown(s), wtest::kPlaceholderColor));
    // Set after shown(), which moved the anchor to (0, 0). An unusual value makes it plain if the
    // change of size from 4 x 4 to 8 x 6 resets it.
    s->setAnchorPoint(Vec2(0.25f, 1));
    s->loadSpriteTexture(false);
    EXPECT_TRUE(s->isSpriteLoaded());
    EXPECT_EQ(s->getContentSize(), Size(8, 6));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.25f, 1));
    // Unloading keeps the anchor and the file name.
    s->unloadSpriteTexture();
    EXPECT_FALSE(s->isSpriteLoaded());
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.25f, 1));
    EXPECT_STREQ(s->getSpriteFileName(), "a.png");
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
}

TEST_F(SpriteTest, TwoBackgroundRequestsMakeOneLoad) {
    QDSprite* s = QDSprite::spriteWithoutLoad("a.png");
    // The decode counter keeps running across loads, so the test compares the difference and not
    // the total.
    size_t decodes = cache()->loaderDecodeCount();
    // Set before the load, to show that the picture arriving later leaves the sprite's other
    // properties alone.
    s->setOpacity(100);
    s->loadSpriteTexture(true);
    s->loadSpriteTexture(true);
    // The sprite counts as loaded from the moment of the request, although the size below is still
    // the placeholder's. The flag therefore does not mean that the picture is there.
    EXPECT_TRUE(s->isSpriteLoaded());
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    EXPECT_EQ(cache()->pendingAsyncCount(), 1u);
    ASSERT_TRUE(pumpLoads([&] { return cache()->pendingAsyncCount() == 0; }));
    EXPECT_EQ(cache()->loaderDecodeCount() - decodes, 1u);
    EXPECT_EQ(s->getContentSize(), Size(8, 6));
    EXPECT_EQ(s->getOpacity(), 100);
    // The load holds a reference to the sprite while it runs. A count of 1 shows that it was given
    // back, and that the second request left none behind.
    EXPECT_EQ(s->getReferenceCount(), 1u);
}

TEST_F(SpriteTest, FailedBackgroundLoadKeepsThePlaceholder) {
    cache()->setTestFailPath("a.png");
    QDSprite* s = QDSprite::spriteWithoutLoad("a.png");
    s->loadSpriteTexture(true);
    ASSERT_TRUE(pumpLoads([&] { return cache()->pendingAsyncCount() == 0; }));
    // A failed load still leaves the sprite marked as loaded, and that mark is what keeps the next
    // request from starting another load.
    EXPECT_TRUE(s->isSpriteLoaded());
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    EXPECT_EQ(s->getReferenceCount(), 1u);
    // Not tried again until unloaded.
    s->loadSpriteTexture(true);
    EXPECT_EQ(cache()->pendingAsyncCount(), 0u);
}

TEST_F(SpriteTest, SpriteRemovedDuringItsLoadLivesUntilTheAnswer) {
    // The delay keeps the load running while the sprite is removed and the pool is cleared.
    cache()->setTestDelayPath("a.png", 0.05);
    eng::Node* parent = eng::Node::create();
    // Clearing the pool below would otherwise destroy the parent as well.
    parent->retain();
    QDSprite* s = QDSprite::spriteWithoutLoad("a.png");
    parent->addChild(s);
    // The weak handle turns to null once the sprite is destroyed, so the test can watch it without
    // keeping it alive.
    QDWeakNode watch(s);
    s->loadSpriteTexture(true);
    s->removeFromParent();
    // Only the load's reference is left once the pending autoreleases are done.
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_NE(watch.get(), nullptr);
    EXPECT_EQ(watch.get()->getReferenceCount(), 1u);
    // The answer releases the last reference, so the sprite goes away during the pumping.
    ASSERT_TRUE(pumpLoads([&] { return watch.get() == nullptr; }));
    parent->release();
}

TEST_F(SpriteTest, LateAnswerDoesNotOverwriteANewerPictureOrAnUnloadedSprite) {
    cache()->setTestDelayPath("a.png", 0.05);
    // A newer picture given meanwhile stays.
    QDSprite* s = QDSprite::spriteWithoutLoad("a.png");
    s->loadSpriteTexture(true);
    // This load is synchronous, so b.png is in place at once while the delayed a.png is still on
    // its way.
    s->loadSpriteTexture("b.png", false, true);
    EXPECT_EQ(s->getContentSize(), Size(10, 10));
    // Unloaded meanwhile: the placeholder stays.
    QDSprite* u = QDSprite::spriteWithoutLoad("a.png");
    u->loadSpriteTexture(true);
    u->unloadSpriteTexture();
    // Waits until the answers for both sprites are in. Checking earlier would prove nothing about
    // a late one.
    ASSERT_TRUE(pumpLoads([&] { return cache()->pendingAsyncCount() == 0; }));
    EXPECT_EQ(s->getContentSize(), Size(10, 10));
    EXPECT_TRUE(wtest::near(shown(s), GREEN));
    EXPECT_STREQ(s->getSpriteFileName(), "b.png");
    EXPECT_FALSE(u->isSpriteLoaded());
    EXPECT_EQ(u->getContentSize(), Size(4, 4));
}

TEST_F(SpriteTest, CreationFailuresGiveNull) {
    EXPECT_EQ(QDSprite::create("missing.png"), nullptr);
    EXPECT_EQ(QDSprite::createWithSpriteFrameName("nope"), nullptr);
    EXPECT_EQ(QDSprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(QDSprite::createWithTexture(nullptr), nullptr);
    // A synchronous load that finds nothing keeps the picture and counts as loaded.
    QDSprite* s = QDSprite::spriteWithoutLoad("missing.png");
    s->loadSpriteTexture(false);
    EXPECT_TRUE(s->isSpriteLoaded());
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
}

// ---------------------------------------------------------------- premultiplication

TEST_F(SpriteTest, PremultiplicationSwitchIsRestoredAfterEveryLoad) {
    // The last argument asks for straight alpha. The decode switch behind it is shared by the
    // whole program, so it has to be true again after each load, or later pictures would be
    // decoded wrongly.
    QDSprite* straight = QDSprite::create("a.png", false);
    ASSERT_NE(straight, nullptr);
    EXPECT_FALSE(straight->getTexture()->hasPremultipliedAlpha());
    EXPECT_TRUE(eng::Image::getPremultiplyOnDecode());
    // The failing path must restore the switch too, both here in create and below in
    // loadSpriteTexture.
    EXPECT_EQ(QDSprite::create("missing.png", false), nullptr);
    EXPECT_TRUE(eng::Image::getPremultiplyOnDecode());
    QDSprite* s = QDSprite::create();
    s->loadSpriteTexture("b.png", false, false);
    EXPECT_FALSE(s->getTexture()->hasPremultipliedAlpha());
    EXPECT_TRUE(eng::Image::getPremultiplyOnDecode());
    s->loadSpriteTexture("missing.png", false, false);
    EXPECT_TRUE(eng::Image::getPremultiplyOnDecode());
}

// ---------------------------------------------------------------- suffix variants

TEST_F(SpriteTest, SuffixVariantsRoundTrip) {
    // icons_small_s.png exists as well, so a plain append of the suffix would find a file and show
    // up as a wrong name.
    for (const char* f : {"btn.png", "btn_s.png", "icons_small.png", "icons_s.png", "sel.png", "icons_small_s.png"})
        asset(f, 4, 4, BLUE);
    // addFile is the whole file name that goes with a "|" suffix. It stays empty for the other
    // suffixes, which derive the name from the current one.
    struct Case {
        const char* file;
        const char* suffix;
        const char* addFile;
        const char* afterAdd;
        const char* afterRemove;
    };
    const Case cases[] = {
        {"btn.png", "_s", "", "btn_s.png", "btn.png"},
        // The suffix already occurs in the name: removal returns to the name it was added to.
        {"icons_small.png", "_s", "", "icons_s.png", "icons_small.png"},
        // A "|" suffix on a sprite made in code returns to its own file.
        {"btn.png", "|", "sel.png", "sel.png", "btn.png"},
        // Nothing to vary without a file name.
        {"", "_s", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.suffix);
        QDSprite* s = *c.file ? QDSprite::create(c.file) : QDSprite::create();
        ASSERT_NE(s, nullptr);
        // For icons_small.png the "_s" is found inside "_small", and everything from there to the
        // extension is replaced, giving icons_s.png. Cutting the suffix off again would give
        // icons.png, so the sprite has to remember the name it started from.
        s->loadSpriteTextureAddSuffix(c.suffix, c.addFile, false);
        EXPECT_STREQ(s->getSpriteFileName(), c.afterAdd);
        s->loadSpriteTextureRemoveSuffix(c.suffix, false);
        EXPECT_STREQ(s->getSpriteFileName(), c.afterRemove);
    }
}

TEST_F(SpriteTest, SuffixRemovalTouchesOnlyAddedSuffixes) {
    asset("icons_small.png", 4, 4, BLUE);
    asset("normal.png", 4, 4, BLUE);
    asset("sel.png", 4, 4, BLUE);
    QDSprite* s = QDSprite::create("icons_small.png");
    // No suffix was added before, so the "_s" inside "_small" must not be taken for one.
    s->loadSpriteTextureRemoveSuffix("_s", false);
    EXPECT_STREQ(s->getSpriteFileName(), "icons_small.png");
    // With the layout's own file set, a "|" removal returns to it.
    s->setNormalFileName("normal.png");
    s->loadSpriteTextureAddSuffix("|", "sel.png", false);
    s->loadSpriteTextureRemoveSuffix("|", false);
    EXPECT_STREQ(s->getSpriteFileName(), "normal.png");
}

TEST_F(SpriteTest, DisabledSuffixFollowsTheEnabledState) {
    asset("btn.png", 4, 4, RED);
    asset("btn_d.png", 4, 4, BLUE);
    QDSprite* s = QDSprite::create("btn.png");
    s->setDisabledSpriteSuffix("_d");
    s->setEnabled(false, false);
    EXPECT_FALSE(s->isEnabled());
    EXPECT_STREQ(s->getSpriteFileName(), "btn_d.png");
    EXPECT_TRUE(wtest::near(shown(s), BLUE));
    s->setEnabled(true, false);
    EXPECT_STREQ(s->getSpriteFileName(), "btn.png");
    EXPECT_TRUE(wtest::near(shown(s), RED));
}

// ---------------------------------------------------------------- sprite frames, rectangles, clones

class SheetTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        if (HasFatalFailure()) return;
        // A red left half and a green right half of the same size, so only the colour can tell
        // which region is drawn. The two frames "left" and "right" cover one half each.
        wtest::Picture sheet(16, 8, RED);
        sheet.fill(8, 0, 16, 8, GREEN);
        asset("sheet.png", sheet);
        eng::SpriteFrame* left = eng::SpriteFrame::create(files->assets() + "sheet.png", Rect(0, 0, 8, 8));
        eng::SpriteFrame* right = eng::SpriteFrame::create(files->assets() + "sheet.png", Rect(8, 0, 8, 8));
        ASSERT_NE(left, nullptr);
        eng::FrameCache::getInstance()->addSpriteFrame(left, "left");
        eng::FrameCache::getInstance()->addSpriteFrame(right, "right");
    }
};

TEST_F(SheetTest, FrameSpriteReloadsItsFrameAndKeepsThePictureWhenTheFrameIsGone) {
    QDSprite* s = QDSprite::createWithSpriteFrameName("right");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isFromSpriteFrame());
    // For a sprite made from a frame, the file name is the frame's name and not the sheet's.
    EXPECT_STREQ(s->getSpriteFileName(), "right");
    // After unloading, the load has to look the frame up by that name again.
    s->unloadSpriteTexture();
    s->loadSpriteTexture(false);
    EXPECT_EQ(s->getContentSize(), Size(8, 8));
    EXPECT_TRUE(wtest::near(shown(s), GREEN));
    s->unloadSpriteTexture();
    eng::FrameCache::getInstance()->removeSpriteFrameByName("right");
    // The frame can no longer be found, so the placeholder stays up, but the sprite still counts
    // as loaded, as with a missing file.
    s->loadSpriteTexture(false);
    EXPECT_TRUE(s->isSpriteLoaded());
    EXPECT_TRUE(wtest::near(shown(s), wtest::kPlaceholderColor));
}

TEST_F(SheetTest, CloneShowsTheSameRegionNotTheWholeSheet) {
    eng::Texture2D* sheet = eng::TextureCache::getInstance()->addImage("sheet.png");
    QDSprite* fromFrame = QDSprite::createWithSpriteFrameName("right");
    QDSprite* fromRect = QDSprite::createWithTexture(sheet, "sheet.png");
    // Narrows the sprite from the whole 16 x 8 sheet to its green half. The clone has to take over
    // this rectangle, since the file name alone would bring back the full sheet.
    fromRect->setTextureRect(Rect(8, 0, 8, 8));
    for (QDSprite* src : {fromFrame, fromRect}) {
        src->setFlippedX(true);
        src->setOpacity(90);
        src->setColor(eng::Color3B(200, 100, 50));
        QDSprite* c = dynamic_cast<QDSprite*>(src->clone(false, false)->nodeInstance());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getContentSize(), Size(8, 8));
        EXPECT_EQ(c->getTextureRect(), Rect(8, 0, 8, 8));
        EXPECT_STREQ(c->getSpriteFileName(), src->getSpriteFileName());
        EXPECT_EQ(c->isFromSpriteFrame(), src->isFromSpriteFrame());
        EXPECT_TRUE(c->isFlippedX());
        EXPECT_EQ(c->getOpacity(), 90);
        EXPECT_EQ(c->getColor(), eng::Color3B(200, 100, 50));
        // The copied tint and opacity would change the drawn pixel, so they are reset before the
        // colour is compared.
        c->setOpacity(255);
        c->setColor(eng::Color3B::WHITE);
        EXPECT_TRUE(wtest::near(shown(c), GREEN));
    }
}

TEST_F(SpriteTest, CloneOfAPressedSpriteReturnsToItsOwnFile) {
    asset("btn.png", 4, 4, RED);
    asset("btn_s.png", 4, 4, BLUE);
    QDSprite* s = QDSprite::create("btn.png");
    s->setSelectedSpriteSuffix("_s");
    s->setIsSelected(true);
    EXPECT_STREQ(s->getSpriteFileName(), "btn_s.png");
    // With true as the first argument the clone is selected like its source.
    QDSprite* c = dynamic_cast<QDSprite*>(s->clone(true, false)->nodeInstance());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isSelected());
    EXPECT_STREQ(c->getSpriteFileName(), "btn_s.png");
    // This works only if the clone also took over the name from before the suffix, because its
    // current file is btn_s.png.
    c->setIsSelected(false);
    EXPECT_STREQ(c->getSpriteFileName(), "btn.png");
    // An unloaded sprite's clone stays unloaded and loads the same file.
    s->unloadSpriteTexture();
    // The source is still selected, so the file its clone has to load is btn_s.png.
    QDSprite* lazy = dynamic_cast<QDSprite*>(s->clone(false, false)->nodeInstance());
    EXPECT_FALSE(lazy->isSpriteLoaded());
    lazy->loadSpriteTexture(false);
    EXPECT_STREQ(lazy->getSpriteFileName(), "btn_s.png");
    EXPECT_TRUE(wtest::near(shown(lazy), BLUE));
}

TEST_F(SpriteTest, CloneOfASpriteStillLoadingLoadsItsPicture) {
    cache()->setTestDelayPath("a.png", 0.05);
    // The second round drops the source while its load is running, so the clone has to get its
    // picture without the test keeping the source alive.
    for (bool sourceKept : {true, false}) {
        SCOPED_TRACE(sourceKept ? "source kept" : "source gone before the answer");
        QDSprite* s = QDSprite::spriteWithoutLoad("a.png");
        QDWeakNode source(s);
        s->loadSpriteTexture(true);
        QDSprite* c = dynamic_cast<QDSprite*>(s->clone(false, false)->nodeInstance());
        ASSERT_NE(c, nullptr);
        // Keeps the clone alive through both clearings of the pool. It is matched by the release
        // at the end of the round.
        c->retain();
        if (!sourceKept) {
            eng::PoolManager::getInstance()->getCurrentPool()->clear();  // the load's reference is left
            ASSERT_NE(source.get(), nullptr);
        }
        ASSERT_TRUE(pumpLoads([&] { return cache()->pendingAsyncCount() == 0; }));
        EXPECT_TRUE(c->isSpriteLoaded());
        EXPECT_EQ(c->getContentSize(), Size(8, 6));
        EXPECT_TRUE(wtest::near(shown(c), RED));
        // In the other round the source may already be gone, so its pointer must not be used.
        if (sourceKept) {
            EXPECT_EQ(s->getContentSize(), Size(8, 6));
        }
        eng::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(c->getReferenceCount(), 1u);  // the load gave its reference back
        EXPECT_EQ(source.get(), nullptr);
        c->release();
    }
    // A loaded source's clone asks for nothing.
    QDSprite* loaded = QDSprite::create("b.png");
    loaded->clone(false, false);
    EXPECT_EQ(cache()->pendingAsyncCount(), 0u);
}

TEST_F(SpriteTest, SelectedAndDisabledFilesOfACodeMadeSpriteKeepOneRecordEach) {
    asset("btn.png", 4, 4, RED);
    asset("sel.png", 4, 4, GREEN);
    asset("dis.png", 4, 4, BLUE);
    enum Step { Disable, Enable, Select, Unselect };
    // shown[i] is the file expected after steps[i]. Together the four orders cover both states
    // being undone in either sequence.
    struct Case {
        const char* what;
        Step steps[4];
        const char* shown[4];
    };
    // The state applied last decides the file, and undoing one falls back to the other if that is
    // still active. In the second case enabling leaves sel.png in place, and the later unselect
    // must go to btn.png and not to dis.png, which no longer applies.
    const Case cases[] = {
        {"disable, select, unselect, enable",
         {Disable, Select, Unselect, Enable},
         {"dis.png", "sel.png", "dis.png", "btn.png"}},
        {"disable, select, enable, unselect",
         {Disable, Select, Enable, Unselect},
         {"dis.png", "sel.png", "sel.png", "btn.png"}},
        {"select, disable, enable, unselect",
         {Select, Disable, Enable, Unselect},
         {"sel.png", "dis.png", "sel.png", "btn.png"}},
        {"select, disable, unselect, enable",
         {Select, Disable, Unselect, Enable},
         {"sel.png", "dis.png", "dis.png", "btn.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDSprite* s = QDSprite::create("btn.png");
        s->setSelectedFileName("sel.png");
        s->setDisabledFileName("dis.png");
        for (int i = 0; i < 4; ++i) {
            switch (c.steps[i]) {
                case Disable:
                    s->setEnabled(false, false);
                    break;
                case Enable:
                    s->setEnabled(true, false);
                    break;
                case Select:
                    s->setIsSelected(true);
                    break;
                case Unselect:
                    s->setIsSelected(false);
                    break;
            }
            EXPECT_STREQ(s->getSpriteFileName(), c.shown[i]) << "after step " << i;
        }
        // Whatever the order, the sprite ends on its own red picture, which confirms the drawn
        // texture as well as the name.
        EXPECT_TRUE(wtest::near(shown(s), RED));
    }
}

TEST_F(SpriteTest, RectanglesFollowThePictureAndTransform) {
    QDSprite* s = QDSprite::create("a.png");  // 8 x 6
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(10, 20);
    s->setScale(2, 3);
    eng::Node* parent = eng::Node::create();
    parent->setPosition(1, 1);
    parent->addChild(s);
    // In its own space the rectangle is the plain picture size, without position or scale.
    EXPECT_EQ(s->getContentRectInNode(), Rect(0, 0, 8, 6));
    // The parent's (1, 1) plus the position (10, 20) gives (11, 21), and the scale makes 8 * 2 =
    // 16 by 6 * 3 = 18.
    EXPECT_EQ(s->getContentRectInWorld(), Rect(11, 21, 16, 18));
    EXPECT_EQ(s->getContentScaleSize(), Size(16, 18));
    EXPECT_EQ(QDBase::nodeQDInstanceType(s), QDInstanceTypeSprite);
}

}  // namespace
