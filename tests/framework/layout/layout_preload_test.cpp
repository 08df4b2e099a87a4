// The layout preloader on its real workers: notifications and callbacks per request, nested layouts, image
// batches with failures, skeleton data, both export scans, many requests at once, bad files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/director/Director.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Log.h"
#include "engine/platform/WorkerJobs.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "skeleton/Json.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/support/EngineTest.h"

using ltest::layoutText;

namespace {

// Sends requests to the layout preloader and checks what it reports and what it leaves in the
// caches. The fixture records start and complete notifications and the callbacks made by
// recorder() in one list, so a test can check their order, number and data pointers together. A
// test makes its requests, runs frames through settle() or pumpReal() while the workers load, and
// then reads that list and the texture and skeleton caches. The scan tests skip the workers and
// call the parse functions directly.
struct Note {
    std::string what;  // "start", "callback <file>", "complete"
    // Holds the address the request was made with and serves as its identity; the tests compare it
    // and do not read through it. It is null for the notifications of nested layouts.
    void* data;
    // Lets EXPECT_EQ compare whole lists of notes, order included.
    bool operator==(const Note& o) const { return what == o.what && data == o.data; }
};

class LayoutPreloadTest : public ltest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        if (HasFatalFailure()) return;
        auto* d = eng::Director::getInstance()->getEventDispatcher();
        // The listeners and recorder() keep a pointer to this fixture, so no request may still be
        // running when it goes away. TearDown() waits for that.
        d->addCustomListener(QD_ASYNC_PRELOAD_START_NOTIFICATION, [this](eng::EventCustom* e) {
            notes.push_back({"start", e->getUserData()});
        });
        d->addCustomListener(QD_ASYNC_PRELOAD_COMPLETE_NOTIFICATION, [this](eng::EventCustom* e) {
            notes.push_back({"complete", e->getUserData()});
        });
    }
    // The wait comes before the base teardown because it still runs frames. It is an EXPECT, so
    // the base teardown follows even after a timeout.
    void TearDown() override {
        // Nothing of a request may outlive the test.
        EXPECT_TRUE(settle()) << "the preloader still has work";
        LayoutTest::TearDown();
    }
    PreloadCallback recorder() {
        return [this](const std::string& file, void* data) { notes.push_back({"callback " + file, data}); };
    }
    // Director frames until done() holds, at most 20 s of real time (the workers run in real time).
    bool pumpReal(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before each frame, so one that already holds returns true
        // without running a frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            testsupport::pumpFrames(1);
            // The short sleep leaves the processor to the workers; without it the loop would race
            // through frames while they load.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Compares the whole text, so a callback is only found together with its file name, as in
    // "callback plain.json".
    int count(const char* what) const {
        int n = 0;
        for (const Note& note : notes) n += note.what == what;
        return n;
    }
    // Waits for both an empty task list and a complete note for each start. Without any request
    // both hold at once, so tests that only scan lose no time in TearDown().
    bool settle() {
        return pumpReal([this] {
            return QDLayerJsonPreload::getInstance()->getTaskCount() == 0 &&
                   count("start") == count("complete");
        });
    }
    std::vector<Note> notes;
    QDLayerJsonPreload* preload = QDLayerJsonPreload::getInstance();
    // Only the addresses matter: they tell two requests apart in the notes.
    int tokenA = 0, tokenB = 0;
};

}  // namespace

TEST_F(LayoutPreloadTest, ARequestStartsCallsBackAndCompletesOnce) {
    writeAsset("plain.json", layoutText(R"({"ctype":"SpriteObjectData","Name":"s"})"));
    preload->asyncPreload("plain.json", &tokenA, recorder());
    // No frame has run yet, so the task is counted and the start notification sent inside
    // asyncPreload() itself.
    EXPECT_EQ(preload->getTaskCount(), 1);
    EXPECT_EQ(notes, (std::vector<Note>{{"start", &tokenA}}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(preload->getTaskCount(), 0);
    // The callback comes before the complete notification, and both carry the pointer given with
    // the request.
    EXPECT_EQ(notes, (std::vector<Note>{
                         {"start", &tokenA}, {"callback plain.json", &tokenA}, {"complete", &tokenA}}));
}

TEST_F(LayoutPreloadTest, NestedLayoutsAddTheirOwnPairsWithNullData) {
    // A null callback is allowed; the notifications are sent all the same.
    preload->asyncPreload("samples/json/sample_new.json", &tokenA, nullptr);
    ASSERT_TRUE(settle());
    // One pair for the requested file and one for the layout nested in it. A listener that counts
    // pairs must expect more than one for each request.
    EXPECT_EQ(count("start"), 2);
    EXPECT_EQ(count("complete"), 2);
    EXPECT_EQ(notes.front(), (Note{"start", &tokenA}));
    int nullStarts = 0;
    // The && is evaluated before the +=, so a note adds 1 only if it is a start with null data.
    for (const Note& n : notes) nullStarts += n.what == "start" && n.data == nullptr;
    EXPECT_EQ(nullStarts, 1);
    // Its images are in the texture cache now.
    EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey("samples/images/star.png"), nullptr);
    EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey("samples/images/panel.png"), nullptr);
}

TEST_F(LayoutPreloadTest, AFailedImageStillEndsTheBatch) {
    asset("a.png", 4, 4, eng::Color4B(255, 0, 0, 255));
    asset("b.png", 4, 4, eng::Color4B(0, 255, 0, 255));
    asset("c.png", 4, 4, eng::Color4B(0, 0, 255, 255));
    // b.png exists, so the scan keeps it and the failure happens only while the image is loaded.
    // That makes it a member of the batch that never becomes a texture.
    eng::TextureCache::getInstance()->setTestFailPath("b.png");
    writeAsset("three.json",
               layoutText(R"({"ctype":"SpriteObjectData","Name":"a","FileData":{"Path":"a.png"}},
        {"ctype":"SpriteObjectData","Name":"b","FileData":{"Path":"b.png"}},
        {"ctype":"SpriteObjectData","Name":"c","FileData":{"Path":"c.png"}})"));
    preload->asyncPreload("three.json", &tokenA, recorder());
    ASSERT_TRUE(settle());
    EXPECT_EQ(count("callback three.json"), 1);
    // c.png is named after the failing image and must still arrive: a failure counts as finished
    // and does not end the batch early.
    EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey("c.png"), nullptr);
    EXPECT_EQ(eng::TextureCache::getInstance()->getTextureForKey("b.png"), nullptr);
}

// One layout holds every case. dup.png is named three times and kept once, missing.png has no file
// and is dropped, and the editor-only sprite is skipped together with the nested layout below it.
// The timeline adds icon.png through a frame's texture, and the skeleton adds the page of its
// atlas.
TEST_F(LayoutPreloadTest, ScansKeepDuplicatesOnceAndMissingFilesOut) {
    asset("dup.png", 4, 4, eng::Color4B(255, 0, 0, 255));
    asset("font.png", 4, 4, eng::Color4B(255, 0, 0, 255));
    const std::string text = layoutText(R"(
        {"ctype":"SpriteObjectData","Name":"a","FileData":{"Path":"dup.png"}},
        {"ctype":"ImageViewObjectData","Name":"b","FileData":{"Path":"dup.png"}},
        {"ctype":"SpriteObjectData","Name":"gone","FileData":{"Path":"missing.png"}},
        {"ctype":"TextBMFontObjectData","Name":"f","LabelBMFontFile_CNB":{"Path":"font.fnt"}},
        {"ctype":"SpriteObjectData","Name":"e","EditorOnly":true,"FileData":{"Path":"font.png"},
         "Children":[{"ctype":"ProjectNodeObjectData","Name":"n1","FileData":{"Path":"never.json"}}]},
        {"ctype":"SpriteObjectData","Name":"l","LayoutOnly":true,"FileData":{"Path":"layoutonly.png"},
         "Children":[{"ctype":"ProjectNodeObjectData","Name":"n2","FileData":{"Path":"kept.json"}}]},
        {"ctype":"ButtonObjectData","Name":"btn","NormalFileData":{"Path":"dup.png"},"PressedFileData":{"Path":"font.png"}},
        {"ctype":"YKSpineObjectData","Name":"sk","JsonFile":{"Path":"samples/skeleton/sample.json"}})",
                                        R"("Animation":{"Duration":10,"Timelines":[{"Property":"FileData",
                                            "Frames":[{"TextureFile":{"Type":"Normal","Path":"samples/layout/icon.png"}}]}]})");
    // Parsed by hand, without a request, so parseLayoutJson() runs on this thread and its result
    // can be compared directly.
    skel::Json* json = skel::Json::create(text.data(), text.size());
    ASSERT_NE(json, nullptr);
    PreloadJsonResourceInfo info;
    QDLayerJsonPreload::parseLayoutJson(json, "scan.json", &info);
    // The tree can go before the checks because the result holds its own strings.
    skel::Json::dispose(json);
    EXPECT_EQ(info.images, (std::set<std::string>{"dup.png", "font.png", "samples/layout/icon.png",
                                                  "samples/skeleton/sample.png"}));
    // kept.json is not written by this test and is still expected, so a missing nested layout is
    // left to fail when it is loaded. Missing images are already dropped in the scan.
    EXPECT_EQ(info.nestedLayouts, (std::set<std::string>{"kept.json"}))
        << "a layout-only node's children are built";
    // The layout names only the skeleton's JSON file; the atlas is looked for under the same name
    // with the ending .atlas.
    EXPECT_EQ(info.skeletons, (std::map<std::string, std::string>{
                                  {"samples/skeleton/sample.json", "samples/skeleton/sample.atlas"}}));
}

// The same parseLayoutJson() call has to recognise the older export by itself, as the test passes
// nothing that tells the two apart.
TEST_F(LayoutPreloadTest, OlderExportIsScannedToo) {
    skel::Json* json = QDLayerJson::readJsonFromFile("samples/old/sample_old.json");
    ASSERT_NE(json, nullptr);
    PreloadJsonResourceInfo info;
    QDLayerJsonPreload::parseLayoutJson(json, "samples/old/sample_old.json", &info);
    QDLayerJson::disposeJson(json);
    EXPECT_EQ(info.images, (std::set<std::string>{"samples/old/old_icons.png"})) << "sprite-sheet mode";
}

// A page name counts only after a line feed, and only if a line feed ends it. In the first row
// p1.png stands on the first line and is passed over, while p2.png is found. In the third row
// p1.png is found despite the carriage returns, and p2.png has no line feed behind it.
TEST_F(LayoutPreloadTest, AtlasPagesAreNeverTheFirstLine) {
    asset("atlas/p1.png", 4, 4, eng::Color4B(255, 0, 0, 255));
    asset("atlas/p2.png", 4, 4, eng::Color4B(255, 0, 0, 255));
    const struct {
        const char* text;
        // Page names in the text are relative to the atlas, so the expected ones carry its folder.
        std::set<std::string> pages;
    } cases[] = {
        {"p1.png\nsize: 4,4\n\np2.png\nsize: 4,4\n", {"atlas/p2.png"}},
        {"\np1.png\nsize: 4,4\n", {"atlas/p1.png"}},
        {"\r\np1.png\r\n\r\np2.png", {"atlas/p1.png"}},  // text after the last line feed is not examined
        {"\nmissing.png\n", {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string name = "atlas/a" + std::to_string(i++) + ".atlas";
        writeAsset(name, c.text);
        PreloadJsonResourceInfo info;
        QDLayerJsonPreload::parseAtlasFile(name, &info);
        EXPECT_EQ(info.images, c.pages) << c.text;
    }
}

TEST_F(LayoutPreloadTest, SkeletonDataIsBuiltOnAWorkerWithoutMakingTexturesThere) {
    // The cache has to be empty, or the data could come from an earlier load and no worker would
    // build it.
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    preload->asyncPreload("samples/json/layout_kinds.json", &tokenA, recorder());
    ASSERT_TRUE(settle());
    EXPECT_EQ(count("callback samples/json/layout_kinds.json"), 1);
    EXPECT_NE(QDSkeletonDataCache::getInstance()->getSkeletonData("samples/skeleton/sample.json"), nullptr);
    // The skeleton data needs its atlas page, so a worker that made the texture itself would leave
    // this message in the log.
    EXPECT_FALSE(eng::LogCapture::contains("off the GL thread")) << "no texture made off the GL thread";
    // The layout now builds from the cache.
    QDLayerJson* l = QDLayerJson::create("samples/json/layout_kinds.json");
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->getSubSkeleton("skToy"), nullptr);
}

// Between the arrival of the page and the building of the skeleton data, only the running request
// needs the texture. The test purges the cache in just that gap.
TEST_F(LayoutPreloadTest, TheBatchHoldsItsPagesUntilTheRequestCompletes) {
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    eng::TextureCache* cache = eng::TextureCache::getInstance();
    preload->asyncPreloadSpine("samples/skeleton/toy.json", "samples/skeleton/toy.atlas", &tokenB,
                               recorder());
    // A purge (a scene change) right after the page arrives, before the skeleton data is built.
    ASSERT_TRUE(pumpReal([&] { return cache->getTextureForKey("samples/skeleton/toy.png") != nullptr; }));
    // Makes sure that the purge really falls inside the request; after its completion the test
    // would show nothing.
    EXPECT_EQ(count("complete"), 0);
    // Drops textures that nothing else holds. If the batch did not keep its page, it would be lost
    // here and the last check would fail.
    cache->removeUnusedTextures();
    ASSERT_TRUE(settle());
    EXPECT_EQ(count("callback samples/skeleton/toy.json"), 1);
    EXPECT_NE(QDSkeletonDataCache::getInstance()->getSkeletonData("samples/skeleton/toy.json"), nullptr);
    // Two more frames after the request has ended, so the last check sees whether the skeleton
    // data keeps the page without the batch.
    testsupport::pumpFrames(2);
    EXPECT_NE(cache->getTextureForKey("samples/skeleton/toy.png"), nullptr) << "the page kept its texture";
}

TEST_F(LayoutPreloadTest, FiftyRequestsAtOnce) {
    // Sized once and not changed afterwards, so the addresses of its elements stay valid as
    // tokens.
    std::vector<int> tokens(50);
    for (int i = 0; i < 50; ++i)
        preload->asyncPreload(i % 2 ? "samples/json/sample_nested.json" : "samples/json/timeline_inner.json",
                              &tokens[i], recorder());
    // Only two different files are asked for, 25 times each, so requests for the same file must
    // not be merged into one task.
    EXPECT_EQ(preload->getTaskCount(), 50);
    ASSERT_TRUE(settle());
    EXPECT_EQ(count("start"), 50);
    EXPECT_EQ(count("complete"), 50);
    for (int i = 0; i < 50; ++i) {
        int callbacks = 0;
        // rfind() with position 0 tests for a prefix, so the callback is matched whatever its file
        // name.
        for (const Note& n : notes) callbacks += n.data == &tokens[i] && n.what.rfind("callback", 0) == 0;
        EXPECT_EQ(callbacks, 1) << i;
    }
}

// Frames that first wait for the workers see every request complete in the order asked and in the same
// frame, however long each worker job takes.
TEST_F(LayoutPreloadTest, WaitingFramesCompleteInTheSameOrderAndFrameWhateverTheWorkersTake) {
    constexpr int kRequests = 6;
    for (int i = 0; i < kRequests; ++i) {
        const std::string n = std::to_string(i);
        asset("p" + n + "a.png", 4, 4, eng::Color4B(uint8_t(40 * i), 0, 0, 255));
        asset("p" + n + "b.png", 4, 4, eng::Color4B(0, uint8_t(40 * i), 0, 255));
        writeAsset("r" + n + ".json",
                   layoutText(R"({"ctype":"SpriteObjectData","Name":"a","FileData":{"Path":"p)" + n +
                              R"(a.png"}}, {"ctype":"SpriteObjectData","Name":"b","FileData":{"Path":"p)" +
                              n + R"(b.png"}})"));
    }
    std::vector<int> tokens(kRequests);
    // Runs all requests once with the given worker delay and returns what happened as text, with
    // request number and frame. Two runs can then be compared as plain lists.
    auto run = [&](double delay) {
        eng::setWorkerJobDelay(delay);
        notes.clear();
        for (int i = 0; i < kRequests; ++i)
            preload->asyncPreload("r" + std::to_string(i) + ".json", &tokens[i], recorder());
        std::vector<std::string> seen;  // "what #request @frame"
        // The limit on frames ends the loop if a request never completes; the list then comes out
        // too short and the comparison fails.
        for (int frame = 1; frame <= 600 && count("complete") < kRequests; ++frame) {
            // Every frame starts with the workers idle, so it always finds the same finished work.
            // Without this wait the frame numbers would depend on thread timing.
            EXPECT_TRUE(eng::waitForWorkerJobs(10));
            // The start notes are already in the list by now, so only what the coming frame adds
            // is collected.
            size_t before = notes.size();
            testsupport::pumpFrames(1);
            for (size_t k = before; k < notes.size(); ++k)
                seen.push_back(notes[k].what + " #" +
                               std::to_string(static_cast<int*>(notes[k].data) - &tokens[0]) + " @" +
                               std::to_string(frame));
        }
        eng::setWorkerJobDelay(0);
        // Without this the next run would find its images already cached and would not load them
        // again.
        eng::TextureCache::getInstance()->removeAllTextures();
        return seen;
    };
    const std::vector<std::string> quick = run(0);
    // Two entries for each request: its callback and its complete note, 12 in all.
    ASSERT_EQ(quick.size(), size_t(2 * kRequests));
    // Entry 2 * i must be the callback of request i, so each callback is followed by its own
    // complete note before the next request reports.
    for (int i = 0; i < kRequests; ++i)
        EXPECT_EQ(
            quick[size_t(2 * i)].rfind("callback r" + std::to_string(i) + ".json #" + std::to_string(i), 0),
            0u)
            << quick[size_t(2 * i)];
    // The run without delay between the two slow ones also shows that a slow run leaves nothing
    // behind that changes the next.
    for (double delay : {0.02, 0.0, 0.03}) EXPECT_EQ(run(delay), quick) << delay;
}

// The callback is made for a missing file and for a broken one too, so a caller waiting for it is
// not left hanging. It receives only the file and the data, so it cannot tell that the load
// failed.
TEST_F(LayoutPreloadTest, BadFilesStillComplete) {
    writeAsset("bad.json", "{ not json");
    preload->asyncPreload("missing.json", &tokenA, recorder());
    preload->asyncPreload("bad.json", &tokenB, recorder());
    ASSERT_TRUE(settle());
    EXPECT_EQ(count("callback missing.json"), 1);
    EXPECT_EQ(count("callback bad.json"), 1);
    EXPECT_EQ(count("complete"), 2);
}

TEST_F(LayoutPreloadTest, ALayoutNestingItselfCompletesOnce) {
    writeAsset(
        "self_a.json",
        layoutText(R"({"ctype":"ProjectNodeObjectData","Name":"me","FileData":{"Path":"self_b.json"}})"));
    writeAsset(
        "self_b.json",
        layoutText(R"({"ctype":"ProjectNodeObjectData","Name":"me","FileData":{"Path":"self_a.json"}})"));
    preload->asyncPreload("self_a.json", &tokenA, recorder());
    ASSERT_TRUE(settle());
    // One start for self_a.json and one for self_b.json. The second visit to self_a.json is
    // refused before it sends a start, so the pairs stay even and settle() can end.
    EXPECT_EQ(count("start"), 2);
    EXPECT_EQ(count("complete"), 2);
    EXPECT_EQ(count("callback self_a.json"), 1);
    EXPECT_EQ(qdLines("nested in itself"), 1u);
}
