// The texture key frame on a real sprite: a sheet frame from the frame cache first, else an image file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/timeline/Frame.h"
#include "engine/timeline/Timeline.h"
#include "tests/support/base/TempDir.h"
#include "tests/support/gl/GLTestSupport.h"

using namespace eng;

namespace {

class TextureFrameTest : public testgl::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked here before anything goes on.
        if (HasFatalFailure()) return;
        files.reset(new testsupport::FileSandbox());
        // Both caches are shared by all tests in the process. They are emptied so that a name or
        // path left from an earlier test cannot answer for this one.
        TextureCache::getInstance()->removeAllTextures();
        FrameCache::getInstance()->removeAll();
        LogCapture::clear();
    }
    void TearDown() override {
        // The caches let go of their textures before the base fixture tears down its GL side, and
        // sprite frames go first because they refer to textures.
        FrameCache::getInstance()->removeAll();
        TextureCache::getInstance()->removeAllTextures();
        files.reset();
        GLTest::TearDown();
    }
    // A plain w x h PNG in the asset folder; returns its full path.
    std::string picture(const std::string& name, int w, int h) {
        // Every byte is 200; the tests tell pictures apart by size alone, so the content does not
        // matter.
        std::vector<unsigned char> rgba(size_t(w) * h * 4, 200);
        Image* img = Image::create();
        EXPECT_TRUE(img->initWithRawData(rgba.data(), rgba.size(), w, h));
        std::string path = files->assets() + name;
        EXPECT_TRUE(img->saveToFile(path));
        return path;
    }
    static TextureFrame* frame(int index, const std::string& name) {
        TextureFrame* f = TextureFrame::create();
        f->setFrameIndex(index);
        f->setTextureName(name);
        return f;
    }

    std::unique_ptr<testsupport::FileSandbox> files;
};

TEST_F(TextureFrameTest, SheetFrameFirstThenFileThenHoldOnFailure) {
    ASSERT_NE(testgl::sharedContext(), nullptr);
    std::string sheetFile = picture("sheet.png", 32, 16);
    std::string single = picture("single.png", 8, 12);
    Texture2D* sheet = TextureCache::getInstance()->addImage(sheetFile);
    ASSERT_NE(sheet, nullptr);
    // The right half of the 32 x 16 sheet. Its offset of 16 shows that the sprite takes the rect
    // as well as the texture.
    FrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(16, 0, 16, 16)),
                                              "right.png");
    // The sheet frame is named like the single image, and wins.
    FrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(0, 0, 10, 10)),
                                              "shadowed.png");
    // The file is 4 pixels wide and the sheet 32, so the width of the sprite's texture tells which
    // source was used.
    picture("shadowed.png", 4, 4);

    Sprite* sprite = Sprite::create();
    Timeline* t = Timeline::create();
    t->addFrame(frame(0, "right.png"));
    t->addFrame(frame(10, single));
    t->addFrame(frame(20, files->assets() + "shadowed.png"));
    t->addFrame(frame(25, "shadowed.png"));
    t->addFrame(frame(30, "missing.png"));
    t->setNode(sprite);

    // Between the key frames at 0 and 10 the earlier one applies; a picture cannot be tweened.
    t->gotoFrame(5);
    EXPECT_EQ(sprite->getTexture(), sheet);
    EXPECT_EQ(sprite->getTextureRect(), Rect(16, 0, 16, 16));

    t->gotoFrame(10);
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 8);
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 8, 12));  // the whole new picture
    EXPECT_EQ(sprite->getContentSize(), Size(8, 12));

    t->gotoFrame(20);  // a full path is not a sheet name: the file
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 4);
    t->gotoFrame(25);
    // Same picture name as at frame 20 but without the folder, so now the sheet frame is found
    // before the file.
    EXPECT_EQ(sprite->getTexture(), sheet);
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 10, 10));

    Texture2D* before = sprite->getTexture();
    LogCapture::clear();
    t->gotoFrame(30);
    // Still on the key frame at 30, so this would be a second attempt at the missing picture.
    t->gotoFrame(31);
    EXPECT_EQ(sprite->getTexture(), before);  // a missing picture keeps the old one
    EXPECT_EQ(LogCapture::count("missing.png", "engine") > 0, true);
    // The count is taken after two visits, and the third at frame 32 must add nothing to it.
    size_t lines = LogCapture::count("TextureFrame", "engine");
    t->gotoFrame(32);
    EXPECT_EQ(LogCapture::count("TextureFrame", "engine"), lines);  // logged once, not every frame
}

TEST_F(TextureFrameTest, NodesThatAreNotSpritesAreLeftAlone) {
    Node* n = Node::create();
    Timeline* t = Timeline::create();
    t->addFrame(frame(0, "anything.png"));
    t->setNode(n);
    t->gotoFrame(0);
    // An empty log shows that the picture was not even looked for: no file named anything.png was
    // made, and on a sprite a missing picture is logged.
    EXPECT_TRUE(LogCapture::lines().empty());
    TextureFrame* c = static_cast<TextureFrame*>(t->getFrames()[0]->clone());
    EXPECT_EQ(c->getTextureName(), "anything.png");
}

}  // namespace
