// The skeleton data cache: shared entries, freeing the unused, bad skeleton files, two threads making one
// entry, and background loads through the layout preloader.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "skeleton/Atlas.h"
#include "tests/framework/skeleton/SkeletonFixture.h"
#include "tests/support/EngineTest.h"

using skeltest::kToy;
using skeltest::SkeletonTest;

namespace {

const std::string kToyJson = std::string(kToy) + ".json";
const std::string kToyAtlas = std::string(kToy) + ".atlas";
const std::string kToyPage = std::string(kToy) + ".png";

QDSkeletonDataCache* cache() { return QDSkeletonDataCache::getInstance(); }

using SkeletonCacheTest = SkeletonTest;

TEST_F(SkeletonCacheTest, NodesShareOneEntry) {
    eng::Scene* scene = eng::Scene::create();
    runSceneFrame(scene);
    QDSkeletonAnimation* a = nullptr;
    QDSkeletonAnimation* b = nullptr;
    {
        eng::AutoreleasePool pool;  // the scene alone holds them afterwards
        a = QDSkeletonAnimation::createWithFile(kToy, 1);
        b = QDSkeletonAnimation::createWithFile(kToyJson.c_str(), kToyAtlas.c_str(), 1);
        ASSERT_TRUE(a && b);
        scene->addChild(a);
        scene->addChild(b);
    }
    QDSkeletonData* entry = cache()->getSkeletonData(kToyJson.c_str());
    ASSERT_TRUE(entry);
    EXPECT_EQ(a->getQDSkeletonData(), entry);
    EXPECT_EQ(b->getQDSkeletonData(), entry);
    EXPECT_EQ(entry->getReferenceCount(), 3u);  // the cache and two nodes
    EXPECT_EQ(cache()->getEntryCount(), 1u);

    cache()->removeUnusedSkeletonData();
    EXPECT_EQ(cache()->getSkeletonData(kToyJson.c_str()), entry);
    a->removeFromParent();
    b->removeFromParent();
    EXPECT_EQ(entry->getReferenceCount(), 1u);
    cache()->removeUnusedSkeletonData();
    EXPECT_FALSE(cache()->getSkeletonData(kToyJson.c_str()));
    EXPECT_EQ(cache()->getEntryCount(), 0u);
}

TEST_F(SkeletonCacheTest, FileNamesScaleAndTheFirstLinePage) {
    QDSkeletonAnimation* big = QDSkeletonAnimation::createWithFile(kToy, 3);
    ASSERT_TRUE(big);
    big->update(0);
    // The scale is not applied: the data is the cache's, shared with nodes of every size.
    EXPECT_NEAR(big->getContentRectInNode().size.width, 134, 0.01f);
    EXPECT_TRUE(cache()->getSkeletonData(kToyJson.c_str()));
    EXPECT_FALSE(cache()->getSkeletonData(kToy));
    // An atlas naming its page on the first line loads (the runtime reads it) when the node is made.
    EXPECT_EQ(eng::FileUtils::getInstance()
                  ->getStringFromFile(std::string(skeltest::kFirstLine) + ".atlas")
                  .rfind("firstline.png\n", 0),
              0u);
    EXPECT_TRUE(QDSkeletonAnimation::createWithFile(skeltest::kFirstLine, 1));

    cache()->removeSkeletonData(kToyJson.c_str());
    EXPECT_FALSE(cache()->getSkeletonData(kToyJson.c_str()));
    EXPECT_EQ(big->getQDSkeletonData()->getReferenceCount(), 1u);  // the node's alone
    cache()->removeAllSkeletonData();
    EXPECT_EQ(cache()->getEntryCount(), 0u);
}

TEST_F(SkeletonCacheTest, StoringALoadedPair) {
    eng::TextureCache::getInstance()->addImage(kToyPage);
    skel::Atlas* atlas = skel::Atlas::createFromFile(kToyAtlas);
    ASSERT_TRUE(atlas);
    EXPECT_TRUE(cache()->addSkeletonData("given.json", nullptr, atlas));
    EXPECT_FALSE(cache()->addSkeletonData("given.json", nullptr, nullptr));  // present: nothing stored
    ASSERT_TRUE(cache()->getSkeletonData("given.json"));
    EXPECT_EQ(cache()->getSkeletonData("given.json")->getAtlas(), atlas);
}

// Bad skeleton files: no node, nothing stored, and the cache's log lines (debug, "QDUtils").
TEST_F(SkeletonCacheTest, BadSkeletonFiles) {
    const std::string goodAtlas =
        "\npage.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
        "body\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n"
        "  offset: 0, 0\n  index: -1\n";
    const std::string goodJson = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root",
        "attachment": "body"}], "skins": {"default": {"s": {"body": {"width": 8, "height": 8}}}},
        "animations": {"a": {}}})";
    ASSERT_EQ(asset("bad/page.png", testgl::Picture(8, 8, eng::Color4B(255, 0, 0, 255))), "bad/page.png");
    struct Case {
        const char* what;
        const char* atlasText;  // null: no file
        const char* jsonText;   // null: no file
        std::vector<const char*> lines;
        bool made;
    };
    const std::string missingRegion =
        R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
        "skins": {"default": {"s": {"hat": {"width": 8, "height": 8}}}}, "animations": {}})";
    const Case cases[] = {
        {"no atlas file",
         nullptr,
         goodJson.c_str(),
         {"create spine atlas failed: bad/x.json, bad/x.atlas"},
         false},
        {"atlas page image missing",
         "\nnone.png\nformat: RGBA8888\n",
         goodJson.c_str(),
         {"create spine atlas failed"},
         false},
        {"no skeleton file",
         goodAtlas.c_str(),
         nullptr,
         {"create spine read skeleton data file error: ",
          "create spine data failed: bad/x.json, bad/x.atlas"},
         false},
        {"skeleton not JSON",
         goodAtlas.c_str(),
         "{\"bones\": [",
         {"create spine read skeleton data file error", "create spine data failed"},
         false},
        {"JSON that is no skeleton",
         goodAtlas.c_str(),
         "[1, 2, 3]",
         {"create spine read skeleton data file error", "create spine data failed"},
         false},
        {"unknown attachment type",
         goodAtlas.c_str(),
         R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": {"default": {"s": {"x": {"type": "sphere"}}}}})",
         {"create spine read skeleton data file error", "create spine data failed"},
         false},
        // The reader reports the missing region but gives the rest of the skeleton.
        {"region missing from the atlas",
         goodAtlas.c_str(),
         missingRegion.c_str(),
         {"create spine read skeleton data file error: "},
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in its own files, so no entry of an earlier case answers.
        const std::string base = "bad/x" + std::to_string(n++);
        const std::string json = base + ".json", atlas = base + ".atlas";
        if (c.atlasText) {
            ASSERT_TRUE(writeAsset(atlas, c.atlasText));
        }
        if (c.jsonText) {
            ASSERT_TRUE(writeAsset(json, c.jsonText));
        }
        eng::LogCapture::clear();
        QDSkeletonAnimation* node = QDSkeletonAnimation::createWithFile(json.c_str(), atlas.c_str(), 1);
        EXPECT_EQ(node != nullptr, c.made);
        EXPECT_EQ(cache()->getSkeletonData(json.c_str()) != nullptr, c.made);
        EXPECT_EQ(eng::LogCapture::count("create spine", "QDUtils"), c.lines.size());
        for (const char* line : c.lines) {
            std::string expected = line;
            const std::string placeholder = "bad/x.";
            for (size_t at; (at = expected.find(placeholder)) != std::string::npos;)
                expected.replace(at, placeholder.size(), base + ".");
            EXPECT_TRUE(eng::LogCapture::contains(expected, "QDUtils")) << expected;
        }
    }
}

// Two workers asking for one skeleton at once make one entry; the loser's pair is disposed unseen. The page
// image is in the texture cache first, as the preloader leaves it, so no texture is made off the GL thread.
TEST_F(SkeletonCacheTest, TwoThreadsMakeOneEntry) {
    eng::Texture2D* page = eng::TextureCache::getInstance()->addImage(kToyPage);
    ASSERT_TRUE(page);
    for (int round = 0; round < 8; ++round) {
        std::atomic<int> ready{0};
        QDSkeletonData* got[2] = {nullptr, nullptr};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                got[i] = cache()->addSkeletonData(kToyJson.c_str(), kToyAtlas.c_str());
            });
        for (std::thread& t : threads) t.join();
        ASSERT_TRUE(got[0]);
        EXPECT_EQ(got[0], got[1]);
        EXPECT_EQ(cache()->getEntryCount(), 1u);
        testsupport::pumpFrames(1);  // page references posted by the workers
        EXPECT_EQ(page->getReferenceCount(), 2u) << "the texture cache's and the one stored page's";
        cache()->removeAllSkeletonData();
        testsupport::pumpFrames(1);
        EXPECT_EQ(page->getReferenceCount(), 1u);
    }
}

// An entry made on a worker holds its page from the next GL tick on: a purge of unused textures after that
// leaves the page alive and the skeleton drawn.
TEST_F(SkeletonCacheTest, WorkerEntryKeepsItsPageThroughAPurge) {
    eng::Texture2D* page = eng::TextureCache::getInstance()->addImage(kToyPage);
    ASSERT_TRUE(page);
    std::thread worker([] { cache()->addSkeletonData(kToyJson.c_str(), kToyAtlas.c_str()); });
    worker.join();
    ASSERT_TRUE(cache()->getSkeletonData(kToyJson.c_str()));
    testsupport::pumpFrames(1);
    eng::TextureCache::getInstance()->removeUnusedTextures();
    EXPECT_EQ(eng::TextureCache::getInstance()->getTextureForKey(kToyPage), page);
    EXPECT_EQ(page->getReferenceCount(), 2u);  // the texture cache's and the page's

    QDSkeletonAnimation* node = QDSkeletonAnimation::createWithFile(kToy, 1);
    ASSERT_TRUE(node);
    node->setPosition(64, 64);
    node->update(0);
    eng::Renderer::getInstance()->setClearColor(eng::Color4F(0, 0, 0, 1));
    drawNode(node);
    // The eye's yellow (ffcc00) at its bone's middle.
    EXPECT_TRUE(wtest::near(wtest::px(64 + 50 + 1, 64 + 20 + 1), eng::Color4B(255, 204, 0, 255), 40))
        << wtest::str(wtest::px(115, 85));
}

// Through the preloader: the pages load in the background, the data on a worker; done runs on the GL thread
// with the names and the user data, once; a purge at that moment cannot take the page.
TEST_F(SkeletonCacheTest, BackgroundLoad) {
    int calls = 0;
    std::string gotJson, gotAtlas;
    void* gotData = nullptr;
    int marker = 0;
    cache()->addSkeletonDataAsync(kToyJson.c_str(), kToyAtlas.c_str(), &marker,
                                  [&](const std::string& json, const std::string& atlas, void* data) {
                                      ++calls;
                                      gotJson = json;
                                      gotAtlas = atlas;
                                      gotData = data;
                                      eng::TextureCache::getInstance()->removeUnusedTextures();
                                  });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return calls > 0; }, 10));
    testsupport::pumpFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gotJson, kToyJson);
    EXPECT_EQ(gotAtlas, kToyAtlas);
    EXPECT_EQ(gotData, &marker);
    QDSkeletonData* entry = cache()->getSkeletonData(kToyJson.c_str());
    ASSERT_TRUE(entry);
    eng::Texture2D* page = eng::TextureCache::getInstance()->getTextureForKey(kToyPage);
    ASSERT_TRUE(page);
    EXPECT_GE(page->getReferenceCount(), 2u);

    // A skeleton that cannot load still ends its request.
    calls = 0;
    cache()->addSkeletonDataAsync("nothing.json", "nothing.atlas", nullptr,
                                  [&](const std::string&, const std::string&, void*) { ++calls; });
    ASSERT_TRUE(testsupport::pumpUntil([&] { return calls > 0; }, 10));
    EXPECT_FALSE(cache()->getSkeletonData("nothing.json"));
}

}  // namespace
