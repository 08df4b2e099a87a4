// The texture cache: synchronous adds, keys and removal, and the background loader's callbacks.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/platform/WorkerJobs.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/render/render_test_util.h"
#include "tests/support/gl/GLTestSupport.h"

using eng::Color4B;
using eng::Image;
using eng::Texture2D;
using eng::TextureCache;

namespace {

// Each test gets two 4 x 2 images of the same half-transparent red and one file that is no image,
// and works on the shared cache instance. That instance outlives the test, so TearDown waits for
// the loader, then drops the hooks and the textures.
class TextureCacheTest : public testgl::GLTest {
protected:
    void SetUp() override {
        testgl::GLTest::SetUp();
        eng::LogCapture::setEchoToStderr(false);
        eng::LogCapture::clear();
        cache = TextureCache::getInstance();
        Image* img = rtest::solidImage(4, 2, Color4B(255, 0, 0, 128));
        // A fatal failure here skips the test body but not TearDown, which uses cache, so cache
        // must be set before this point.
        ASSERT_TRUE(img->saveToFile(dir.file("a.png")));
        ASSERT_TRUE(img->saveToFile(dir.file("b.png")));
        img->release();
        // Plain text under an image name: the file opens, but decoding it fails, which is a
        // different path from a missing file.
        rtest::writeBytes(dir.file("junk.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    }
    void TearDown() override {
        // Nothing may be left in flight for the next test.
        EXPECT_TRUE(testgl::pumpUntil([this] { return cache->pendingAsyncCount() == 0; }));
        cache->clearTestHooks();
        // Must follow the wait above: a load finishing later would put its texture back into the
        // emptied cache.
        cache->removeAllTextures();
        eng::LogCapture::setEchoToStderr(true);
        testgl::GLTest::TearDown();
    }
    TextureCache* cache = nullptr;
    rtest::TempDir dir;
};

TEST_F(TextureCacheTest, AddImageCachesByFullPath) {
    Texture2D* a = cache->addImage(dir.file("a.png"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 4);
    EXPECT_TRUE(a->hasPremultipliedAlpha());
    EXPECT_EQ(cache->addImage(dir.file("a.png")), a);
    EXPECT_EQ(cache->getTextureForKey(dir.file("a.png")), a);
    EXPECT_EQ(cache->getTextureForKey(dir.file("b.png")), nullptr) << "lookup never creates";
    EXPECT_NE(cache->getCachedTextureInfo().find(dir.file("a.png")), std::string::npos);
    EXPECT_EQ(cache->textureCount(), 1u);
}

TEST_F(TextureCacheTest, AddImageFailuresGiveNullAndALogLine) {
    // A bare file name is enough for the hook to match a full path; the asynchronous failure test
    // passes the whole path instead.
    cache->setTestFailPath("b.png");
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"missing", dir.file("missing.png")},
        {"undecodable", dir.file("junk.png")},
        {"failed by the test hook", dir.file("b.png")},
        {"empty name", ""},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a line logged by the previous one can't satisfy the
        // count.
        eng::LogCapture::clear();
        EXPECT_EQ(cache->addImage(c.file), nullptr) << c.name;
        EXPECT_GE(eng::LogCapture::count("", "engine"), 1u) << c.name;
    }
    EXPECT_EQ(cache->textureCount(), 0u);
}

TEST_F(TextureCacheTest, PremultiplySwitchAppliesToSynchronousLoadsOnlyOnce) {
    Image::setPremultiplyOnDecode(false);
    Texture2D* straight = cache->addImage(dir.file("a.png"));
    // Switched back before the ASSERT: a fatal failure leaves the test at once, and the static
    // switch would stay off for later tests.
    Image::setPremultiplyOnDecode(true);
    ASSERT_NE(straight, nullptr);
    EXPECT_FALSE(straight->hasPremultipliedAlpha());
    // Already cached: keeps its first load's premultiplication.
    EXPECT_FALSE(cache->addImage(dir.file("a.png"))->hasPremultipliedAlpha());
    // This file was not loaded before, so it is decoded under the restored switch.
    EXPECT_TRUE(cache->addImage(dir.file("b.png"))->hasPremultipliedAlpha());
}

TEST_F(TextureCacheTest, AddImageWithKeyKeepsTheFirst) {
    Image* red = rtest::solidImage(2, 2, Color4B::RED);
    Image* blue = rtest::solidImage(3, 3, Color4B::BLUE);
    Texture2D* first = cache->addImage(red, "_K_QD_SC");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->addImage(blue, "_K_QD_SC"), first);
    EXPECT_EQ(first->getPixelsWide(), 2);
    // The test holds no reference to first, so it must not be used after this. The new texture is
    // told apart by its width, 3 instead of 2, because a new object could get the old address.
    cache->removeTextureForKey("_K_QD_SC");
    Texture2D* second = cache->addImage(blue, "_K_QD_SC");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getPixelsWide(), 3);
    EXPECT_EQ(cache->addImage(nullptr, "other"), nullptr);
    red->release();
    blue->release();
}

TEST_F(TextureCacheTest, RemovalKeepsTexturesOthersHold) {
    Texture2D* a = cache->addImage(dir.file("a.png"));
    Texture2D* b = cache->addImage(dir.file("b.png"));
    ASSERT_TRUE(a && b);
    a->retain();  // someone else uses a
    // Here a has two references, the cache's and the test's, and counts as used. b has only the
    // cache's, so it is dropped and its pointer is dead from here on.
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureForKey(dir.file("a.png")), a);
    EXPECT_EQ(cache->getTextureForKey(dir.file("b.png")), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    // Takes the entry out even though the texture is in use, giving up just the cache's reference:
    // the count goes from 2 to 1 and a stays valid until the release below.
    cache->removeTexture(a);
    EXPECT_EQ(cache->getTextureForKey(dir.file("a.png")), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a->release();

    cache->addImage(dir.file("a.png"));
    cache->addImage(dir.file("b.png"));
    cache->removeTextureForKey(dir.file("b.png"));
    EXPECT_EQ(cache->textureCount(), 1u);
    cache->removeAllTextures();
    EXPECT_EQ(cache->textureCount(), 0u);
}

TEST_F(TextureCacheTest, OtherThreadsMayLookUpButNotLoad) {
    Texture2D* a = cache->addImage(dir.file("a.png"));
    Texture2D* seen = nullptr;
    // Starts as a non-null pointer, so the null found later must come from the refused load.
    Texture2D* loaded = a;
    // The join comes before the checks, so seen and loaded are read without a lock.
    std::thread([&] {
        seen = cache->getTextureForKey(dir.file("a.png"));
        loaded = cache->addImage(dir.file("b.png"));
    }).join();
    EXPECT_EQ(seen, a);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(eng::LogCapture::contains("off the GL thread", "engine"));
    EXPECT_EQ(cache->getTextureForKey(dir.file("b.png")), nullptr);
}

TEST_F(TextureCacheTest, AsyncLoadCallsBackOnceInALaterFrame) {
    int calls = 0;
    Texture2D* got = nullptr;
    Image::setPremultiplyOnDecode(false);  // background loads premultiply regardless
    cache->addImageAsync(dir.file("a.png"), [&](Texture2D* t) {
        ++calls;
        got = t;
    });
    Image::setPremultiplyOnDecode(true);
    EXPECT_EQ(calls, 0) << "never inside the call";
    ASSERT_TRUE(testgl::pumpUntil([&] { return calls > 0; }));
    // Further frames would expose a result that stays queued after its delivery.
    for (int i = 0; i < 3; ++i) cache->processAsyncResults();
    EXPECT_EQ(calls, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got, cache->getTextureForKey(dir.file("a.png")));
    EXPECT_TRUE(got->hasPremultipliedAlpha());
    EXPECT_EQ(cache->loaderDecodeCount() > 0, true);
}

// The frame barrier: after it, one frame start delivers every decode asked before it, whatever the loader
// took; past its bound it gives up with one log line.
TEST_F(TextureCacheTest, WorkerJobsWaitCoversTheLoader) {
    std::vector<std::string> got;
    // The delays keep the loader busy when the wait starts, yet stay far below its bound of 5
    // seconds. The wait therefore has to block, and the single frame after it must deliver both
    // results in request order.
    eng::setWorkerJobDelay(0.03);
    cache->setTestDelayPath("b.png", 0.1);
    cache->addImageAsync(dir.file("a.png"), [&](Texture2D* t) { got.push_back(t ? "a" : "a null"); });
    cache->addImageAsync(dir.file("b.png"), [&](Texture2D* t) { got.push_back(t ? "b" : "b null"); });
    EXPECT_TRUE(eng::waitForWorkerJobs(5));
    cache->processAsyncResults();
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));

    eng::setWorkerJobDelay(0);
    cache->setTestDelayPath("junk.png", 0.5);
    cache->addImageAsync(dir.file("junk.png"), [&](Texture2D*) { got.push_back("junk"); });
    // The decode is held for 0.5 s and the bound is 0.02 s, so the wait gives up. The log line
    // shows the bound with one decimal, hence 0.0 s.
    EXPECT_FALSE(eng::waitForWorkerJobs(0.02));
    EXPECT_EQ(eng::LogCapture::count("worker jobs of the texture loader still running after 0.0 s"), 1);
    EXPECT_TRUE(cache->waitForLoaderIdle(5));
    // The file can't be decoded, but with no failure callback given the loaded one still runs, so
    // "junk" is added.
    cache->processAsyncResults();
    EXPECT_EQ(got.back(), "junk");
}

TEST_F(TextureCacheTest, CachedTextureIsCalledBackInTheNextFrameNotInsideTheCall) {
    Texture2D* a = cache->addImage(dir.file("a.png"));
    // The counter belongs to the shared instance and carries on from earlier tests, so only its
    // change means anything.
    size_t decodes = cache->loaderDecodeCount();
    int calls = 0;
    cache->addImageAsync(dir.file("a.png"), [&](Texture2D* t) {
        ++calls;
        EXPECT_EQ(t, a);
    });
    EXPECT_EQ(calls, 0);
    cache->processAsyncResults();
    EXPECT_EQ(calls, 1);
    cache->processAsyncResults();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache->loaderDecodeCount(), decodes) << "no decode for a cached texture";
}

TEST_F(TextureCacheTest, RequestFromInsideACallbackWaitsForTheNextFrame) {
    cache->addImage(dir.file("a.png"));
    int outer = 0, inner = 0;
    cache->addImageAsync(dir.file("a.png"), [&](Texture2D*) {
        ++outer;
        // Asked for while the first frame is delivering results. If it were served in that same
        // pass, a callback that always asks again would keep the frame from ending.
        cache->addImageAsync(dir.file("a.png"), [&](Texture2D*) { ++inner; });
    });
    cache->processAsyncResults();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 0);
    cache->processAsyncResults();
    EXPECT_EQ(inner, 1);
}

TEST_F(TextureCacheTest, FailuresCallTheFailureCallbackOnce) {
    cache->setTestFailPath(dir.file("b.png"));
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"missing", dir.file("missing.png")},
        {"undecodable", dir.file("junk.png")},
        {"failed by the test hook", dir.file("b.png")},
    };
    for (const auto& c : cases) {
        int loaded = 0, failed = 0;
        std::string failedFile;
        cache->addImageAsync(
            c.file, [&](Texture2D*) { ++loaded; },
            [&](const std::string& f) {
                ++failed;
                failedFile = f;
            });
        // Even a missing file is reported in a later frame, so callers can rely on no callback
        // running before addImageAsync returns.
        EXPECT_EQ(failed, 0) << c.name;
        EXPECT_TRUE(testgl::pumpUntil([&] { return failed > 0; })) << c.name;
        cache->processAsyncResults();
        EXPECT_EQ(failed, 1) << c.name;
        EXPECT_EQ(loaded, 0) << c.name;
        EXPECT_EQ(failedFile, c.file) << c.name;
    }
    // Without a failure callback the loaded one gets null.
    int calls = 0;
    // A non-null marker that is never dereferenced; finding null afterwards proves that the
    // callback was handed null.
    Texture2D* got = reinterpret_cast<Texture2D*>(1);
    cache->addImageAsync(dir.file("junk.png"), [&](Texture2D* t) {
        ++calls;
        got = t;
    });
    EXPECT_TRUE(testgl::pumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(cache->textureCount(), 0u);
}

TEST_F(TextureCacheTest, ConcurrentRequestsShareOneDecode) {
    cache->setTestDelayPath("b.png", 0.2);  // keep the first decode running while the others come in
    size_t decodes = cache->loaderDecodeCount();
    std::vector<Texture2D*> got;
    // The first round starts the decode and the other two find it still running. They have to join
    // it: looking only among finished textures would miss it and decode the file again.
    for (int i = 0; i < 3; ++i) {
        cache->addImageAsync(dir.file("b.png"), [&](Texture2D* t) { got.push_back(t); });
        cache->processAsyncResults();  // frames pass while the decode runs
    }
    ASSERT_TRUE(testgl::pumpUntil([&] { return got.size() == 3; }));
    // Three requests raise the counter by one, and all three callbacks get the same texture.
    EXPECT_EQ(cache->loaderDecodeCount() - decodes, 1u);
    EXPECT_NE(got[0], nullptr);
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(got[2], got[0]);
    EXPECT_EQ(cache->textureCount(), 1u);
}

TEST_F(TextureCacheTest, UnboundRequestsGetNoCallback) {
    // Keeps the decode running long enough for the unbind to come before its result.
    cache->setTestDelayPath("a.png", 0.05);
    int calls = 0;
    cache->addImageAsync(dir.file("a.png"), [&](Texture2D*) { ++calls; });
    cache->unbindImageAsync(dir.file("a.png"));
    // There is no callback to pump for, since calls has to stay 0. The test waits for the loader
    // instead, then runs frames to let the finished decode become a texture.
    EXPECT_TRUE(cache->waitForLoaderIdle(5));
    for (int i = 0; i < 3; ++i) cache->processAsyncResults();
    EXPECT_EQ(calls, 0);
    EXPECT_NE(cache->getTextureForKey(dir.file("a.png")), nullptr) << "the decode is still used";
}

}  // namespace
