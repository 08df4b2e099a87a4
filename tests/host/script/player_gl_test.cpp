// The player's shots with a real GL context: the whole frame as a PNG with the scene's pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Image.h"
#include "host/script/Player.h"
#include "tests/support/SceneGLTest.h"
#include "tests/support/base/TempDir.h"
#include "tests/support/gl/GLTestSupport.h"
#include "tests/support/gl/Pixels.h"

using namespace eng;

namespace {

// The engine fixture with its 1363 x 768 design on the shared GL context.
class PlayerGLTest : public testsupport::EngineGLTest {
protected:
    // Parses the source, sends the player's lines to output and returns the number of failed
    // script lines. A parse error fails the test but does not stop it, because EXPECT_TRUE carries
    // on with whatever cmds holds.
    int play(const std::string& source, host::script::Player& player) {
        std::vector<host::script::Command> cmds;
        std::string error;
        EXPECT_TRUE(host::script::parse(source, cmds, error)) << error;
        player.setOutput([this](const std::string& line) { output.push_back(line); });
        return player.play(cmds);
    }

    // Grows with each play and is not cleared there, so a test that plays more than once clears it
    // before checking the size.
    std::vector<std::string> output;
};

TEST_F(PlayerGLTest, ShotWritesTheWholeFrameAsPng) {
    // Red everywhere, blue over the left half of the design area.
    Scene* scene = Scene::create();
    scene->addChild(ColorLayer::create(Color4B(255, 0, 0, 255), 1363, 768));
    // Added second, so it is drawn over the red. 681 of 1363 puts the colour boundary at about the
    // middle of the design.
    scene->addChild(ColorLayer::create(Color4B(0, 0, 255, 255), 681, 768));
    runScene(scene);

    testsupport::TempDir dir;
    host::script::Player player;
    player.setShotFolder(dir.file("shots"));
    // The first name gets ".png" added, while the second already has it and must not get it twice.
    EXPECT_EQ(play("wait 0.05\nshot first\nshot second.png\n", player), 0);
    EXPECT_EQ(dir.list("shots"), (std::vector<std::string>{"first.png", "second.png"}));

    std::string bytes = dir.read("shots/first.png");
    // Stops here if the file could not be read, before the decoder is handed an empty buffer.
    ASSERT_FALSE(bytes.empty());
    Image* image = Image::create();
    ASSERT_TRUE(
        image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), false));
    // The frame, not the policy viewport (which runs past both sides of a square frame).
    ASSERT_EQ(image->getWidth(), testgl::kWidth);
    ASSERT_EQ(image->getHeight(), testgl::kHeight);
    auto pixel = [&](int x, int y) { return testgl::imagePixel(image, x, y); };
    // The two samples lie near the left and right sides of the frame, well away from the colour
    // boundary, so scaling or blending at that edge cannot change them.
    EXPECT_EQ(pixel(4, 64), Color4B(0, 0, 255, 255));
    EXPECT_EQ(pixel(123, 64), Color4B(255, 0, 0, 255));
}

TEST_F(PlayerGLTest, ShotIntoAFolderThatCannotBeMadeFails) {
    runScene(Scene::create());
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.write("file", "x"));
    host::script::Player player;
    player.setShotFolder(dir.file("file"));  // a plain file, not a folder
    // A shot that cannot be written counts as one failed line, unlike a shot skipped for want of a
    // context, which is only a note.
    EXPECT_EQ(play("shot a\n", player), 1);
    ASSERT_EQ(output.size(), 1u);
    // The check ends at "writing", leaving the rest of the message free to vary.
    EXPECT_NE(output[0].find("script:1: FAILED 'shot a': writing"), std::string::npos) << output[0];
}

}  // namespace

// The picture a sprite shows is the end of its texture's path, from a folder boundary on.
TEST_F(PlayerGLTest, ExpectNodePicture) {
    // Four opaque red pixels: 2 x 2 x 4 bytes makes the 16 passed on below.
    const unsigned char rgba[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    Image* image = Image::create();
    ASSERT_TRUE(image->initWithRawData(rgba, sizeof rgba, 2, 2, 8, false));
    Texture2D* texture = Texture2D::create();
    ASSERT_TRUE(texture->initWithImage(image));
    // The texture is built from memory, so its path is set by hand to give the picture expectation
    // something to compare.
    texture->setPath("/pack/assets/game/car/pram01.png");
    Scene* scene = Scene::create();
    Sprite* body = Sprite::createWithTexture(texture);
    body->setName("carbody");
    scene->addChild(body);
    // A sprite without a texture and a node that is no sprite fail with different messages, so
    // both are in the scene.
    Sprite* blank = Sprite::create();
    blank->setName("blank");
    scene->addChild(blank);
    Node* plain = Node::create();
    plain->setName("plain");
    scene->addChild(plain);
    runScene(scene);

    // "pram01.png" passes because a slash stands before it in the path. "am01.png" is also an
    // ending of the path but starts inside a file name, so it fails and the message gives the full
    // path.
    struct Case {
        const char* line;
        const char* message;  // empty: passes
    } cases[] = {
        {"expect node carbody picture game/car/pram01.png", ""},
        {"expect node carbody picture pram01.png", ""},
        {"expect node carbody picture \"/pack/assets/game/car/pram01.png\"", ""},
        {"expect node carbody picture am01.png", "node 'carbody' shows '/pack/assets/game/car/pram01.png'"},
        {"expect node carbody picture game/car/pram02.png",
         "node 'carbody' shows '/pack/assets/game/car/pram01.png'"},
        {"expect node blank picture game/car/pram01.png", "node 'blank' shows 'no picture'"},
        {"expect node plain picture game/car/pram01.png", "node 'plain' is no sprite"},
        {"expect node ghost picture game/car/pram01.png", "node 'ghost' not found in the running scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output.clear();
        host::script::Player player;
        const bool passes = c.message[0] == '\0';
        EXPECT_EQ(play(c.line, player), passes ? 0 : 1);
        if (passes) {
            EXPECT_TRUE(output.empty());
        } else {
            ASSERT_EQ(output.size(), 1u);
            // The whole line is compared: script name and line number, the command as written,
            // then the reason.
            EXPECT_EQ(output[0], std::string("script:1: FAILED '") + c.line + "': " + c.message);
        }
    }
}
