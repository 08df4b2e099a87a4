// The runtime's engine glue: the name-to-texture registry, the page loader on and off the GL thread, and
// the one-region atlas a slot texture is shown through.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/director/Director.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scheduler/Scheduler.h"
#include "skeleton/Atlas.h"
#include "skeleton/AttachmentLoader.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"
#include "skeleton/node/SkeletonGlue.h"
#include "skeleton/node/SkeletonNode.h"
#include "tests/skeleton/node/SkelNodeFixture.h"

using namespace eng;
using skeltest::Picture;

namespace {

class SkeletonGlueTest : public skeltest::SkelNodeTest {
protected:
    void SetUp() override {
        SkelNodeTest::SetUp();
        if (HasFatalFailure()) return;
        writeSkeletonFiles();
    }
    // Runs fn on a thread of its own and waits for it.
    template <typename F>
    static void onWorker(F fn) {
        std::thread t(fn);
        t.join();
    }
    // One GL-thread tick: posted functions run.
    static void tick() { Director::getInstance()->getScheduler()->update(0); }
};

TEST_F(SkeletonGlueTest, RegistryRetainsReplacesAndReleases) {
    Texture2D* a = makeTexture(Picture(4, 4, skeltest::RED));
    Texture2D* b = makeTexture(Picture(4, 4, skeltest::GREEN));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->retain();
    b->retain();  // the test's own references, past the pool

    EXPECT_EQ(getSlotAttachmentTexture("x"), nullptr);
    EXPECT_TRUE(addSlotAttachmentTexture("x", a));
    EXPECT_EQ(getSlotAttachmentTexture("x"), a);
    EXPECT_EQ(a->getReferenceCount(), 3u);  // pool, test, registry
    EXPECT_TRUE(_addSlotAttachmentTexture("x", b));  // replaces
    EXPECT_EQ(_getSlotAttachmentTexture("x"), b);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_EQ(b->getReferenceCount(), 3u);
    EXPECT_TRUE(addSlotAttachmentTexture("x", b));  // the same again keeps one reference
    EXPECT_EQ(b->getReferenceCount(), 3u);
    EXPECT_TRUE(addSlotAttachmentTexture("y", a));
    removeSlotAttachmentTexture("x");
    removeSlotAttachmentTexture("never");
    EXPECT_EQ(getSlotAttachmentTexture("x"), nullptr);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    clearSlotAttachmentTexture();
    EXPECT_EQ(getSlotAttachmentTexture("y"), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 2u);

    LogCapture::clear();
    EXPECT_FALSE(addSlotAttachmentTexture("", a));
    EXPECT_FALSE(addSlotAttachmentTexture("z", nullptr));
    EXPECT_EQ(LogCapture::count("addSlotAttachmentTexture", "engine"), 2u);
    // Counts change on the GL thread only.
    bool added = true;
    onWorker([&] { added = addSlotAttachmentTexture("w", a); });
    EXPECT_FALSE(added);
    EXPECT_EQ(getSlotAttachmentTexture("w"), nullptr);
    addSlotAttachmentTexture("v", a);
    onWorker([] {
        removeSlotAttachmentTexture("v");
        clearSlotAttachmentTexture();
    });
    EXPECT_EQ(getSlotAttachmentTexture("v"), a);
    EXPECT_TRUE(LogCapture::contains("off the GL thread", "engine"));
    a->release();
    b->release();
}

TEST_F(SkeletonGlueTest, PageTakesTheRegisteredTextureBeforeTheFile) {
    Texture2D* stand = makeTexture(Picture(48, 16, skeltest::GREEN));
    ASSERT_NE(stand, nullptr);
    ASSERT_TRUE(addSlotAttachmentTexture("page.png", stand));
    skel::Atlas* atlas = skel::Atlas::createFromFile("skel/a.atlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getPages()[0]->rendererObject, stand);
    EXPECT_EQ(TextureCache::getInstance()->textureCount(), 0u);  // the file was not loaded
    skel::Atlas::dispose(atlas);
}

TEST_F(SkeletonGlueTest, PageFromTheCacheOnTheGLThreadTakesItsSizeFromTheTexture) {
    ASSERT_TRUE(writePng("skel/big.png", Picture(64, 32, skeltest::WHITE)));
    const char* text = "big.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                       "r\n  rotate: false\n  xy: 32, 16\n  size: 16, 8\n  orig: 16, 8\n  offset: 0, 0\n  index: -1\n";
    skel::Atlas* atlas = skel::Atlas::createFromText(text, strlen(text), "skel");
    ASSERT_NE(atlas, nullptr);
    Texture2D* tex = TextureCache::getInstance()->getTextureForKey("skel/big.png");
    ASSERT_NE(tex, nullptr);
    const skel::AtlasPage* page = atlas->getPages()[0];
    EXPECT_EQ(page->rendererObject, tex);
    EXPECT_EQ(page->width, 64);
    EXPECT_EQ(page->height, 32);
    EXPECT_FLOAT_EQ(atlas->findRegion("r")->u, 0.5f);
    EXPECT_FLOAT_EQ(atlas->findRegion("r")->v2, 0.75f);
    EXPECT_EQ(tex->getReferenceCount(), 2u);
    skel::Atlas::dispose(atlas);
    EXPECT_EQ(tex->getReferenceCount(), 1u);
}

TEST_F(SkeletonGlueTest, WorkerAtlasFailsCleanlyWhenThePageIsNotLoaded) {
    skel::Atlas* atlas = reinterpret_cast<skel::Atlas*>(1);
    LogCapture::clear();
    onWorker([&] { atlas = skel::Atlas::createFromFile("skel/a.atlas"); });
    EXPECT_EQ(atlas, nullptr);
    EXPECT_EQ(TextureCache::getInstance()->textureCount(), 0u);  // nothing made off the GL thread
    EXPECT_TRUE(LogCapture::contains("page.png", "engine"));
    // Loaded on the GL thread later, the same atlas works.
    ASSERT_NE(TextureCache::getInstance()->addImage("skel/page.png"), nullptr);
    onWorker([&] { atlas = skel::Atlas::createFromFile("skel/a.atlas"); });
    ASSERT_NE(atlas, nullptr);
    skel::Atlas::dispose(atlas);
}

TEST_F(SkeletonGlueTest, WorkerPageTakesItsReferenceOnTheGLThread) {
    Texture2D* tex = TextureCache::getInstance()->addImage("skel/page.png");
    ASSERT_NE(tex, nullptr);
    skel::Atlas* atlas = nullptr;
    onWorker([&] { atlas = skel::Atlas::createFromFile("skel/a.atlas"); });
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getPages()[0]->rendererObject, tex);
    EXPECT_EQ(tex->getReferenceCount(), 1u);  // untouched by the worker
    tick();
    EXPECT_EQ(tex->getReferenceCount(), 2u);
    tick();
    EXPECT_EQ(tex->getReferenceCount(), 2u);
    skel::Atlas::dispose(atlas);
    EXPECT_EQ(tex->getReferenceCount(), 1u);

    // Disposed on the worker before the GL thread ticked: no reference is ever taken, none given back.
    onWorker([] {
        skel::Atlas* a = skel::Atlas::createFromFile("skel/a.atlas");
        ASSERT_NE(a, nullptr);
        skel::Atlas::dispose(a);
    });
    tick();
    EXPECT_EQ(tex->getReferenceCount(), 1u);

    // Made on the GL thread, disposed on a worker: the release waits for the GL thread.
    atlas = skel::Atlas::createFromFile("skel/a.atlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(tex->getReferenceCount(), 2u);
    onWorker([&] { skel::Atlas::dispose(atlas); });
    EXPECT_EQ(tex->getReferenceCount(), 2u);
    tick();
    EXPECT_EQ(tex->getReferenceCount(), 1u);
}

// A page found on a worker keeps its texture through a purge, a removal or a replacement on the GL thread
// before that thread takes the page's reference; the owner's release waits for the worker's hold to end.
TEST_F(SkeletonGlueTest, WorkerPageSurvivesAPurgeBeforeTheGLThreadTicks) {
    struct Case {
        const char* what;
        bool registered;
        void (*purge)(Texture2D* other);
        bool staysCached;  // a purge of unused textures counts a held one as used
    } cases[] = {
        {"cache, unused textures removed", false,
         [](Texture2D*) { TextureCache::getInstance()->removeUnusedTextures(); }, true},
        {"cache, removed by key", false,
         [](Texture2D*) { TextureCache::getInstance()->removeTextureForKey("skel/page.png"); }, false},
        {"cache, all removed", false, [](Texture2D*) { TextureCache::getInstance()->removeAllTextures(); },
         false},
        {"registry, removed", true, [](Texture2D*) { removeSlotAttachmentTexture("page.png"); }, false},
        {"registry, replaced", true, [](Texture2D* other) { addSlotAttachmentTexture("page.png", other); },
         false},
        {"registry, cleared", true, [](Texture2D*) { clearSlotAttachmentTexture(); }, false},
    };
    Texture2D* other = makeTexture(Picture(2, 2, skeltest::GREEN));
    ASSERT_NE(other, nullptr);
    other->retain();
    for (bool disposeOnWorker : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (disposeOnWorker ? ", atlas disposed on the worker" : ""));
            Texture2D* tex = nullptr;
            if (c.registered) {
                tex = makeTexture(Picture(48, 16, skeltest::RED));
                ASSERT_NE(tex, nullptr);
                ASSERT_TRUE(addSlotAttachmentTexture("page.png", tex));
            } else {
                tex = TextureCache::getInstance()->addImage("skel/page.png");
                ASSERT_NE(tex, nullptr);
            }
            eng::PoolManager::getInstance()->getCurrentPool()->clear();
            ASSERT_EQ(tex->getReferenceCount(), 1u);  // only its owner's

            skel::Atlas* atlas = nullptr;
            onWorker([&] {
                atlas = skel::Atlas::createFromFile("skel/a.atlas");
                if (disposeOnWorker && atlas) {
                    skel::Atlas::dispose(atlas);
                    atlas = nullptr;
                }
            });
            ASSERT_EQ(atlas == nullptr, disposeOnWorker);
            c.purge(other);
            tick();  // the page's reference, then the end of the hold (and the owner's waiting release)
            if (!disposeOnWorker) {
                EXPECT_EQ(atlas->getPages()[0]->rendererObject, tex);
                EXPECT_EQ(tex->getReferenceCount(),
                          c.staysCached ? 2u : 1u);  // the page's own (and the cache's)
                EXPECT_EQ(tex->getPixelsWide(), 48);
                skel::Atlas::dispose(atlas);
            }
            tick();
            EXPECT_EQ(TextureCache::getInstance()->getTextureForKey("skel/page.png") != nullptr,
                      c.staysCached);
            TextureCache::getInstance()->removeAllTextures();
            clearSlotAttachmentTexture();
        }
    }
    other->release();
}

TEST_F(SkeletonGlueTest, WorkerPagesWhileTheGLThreadPurgesTheCache) {
    std::atomic<bool> stop{false};
    std::atomic<int> atlases{0};
    std::thread worker([&] {
        while (!stop.load()) {
            if (skel::Atlas* a = skel::Atlas::createFromFile("skel/a.atlas")) {
                ++atlases;
                // Kept a little, so some pages are still alive when the GL thread ticks.
                std::this_thread::yield();
                skel::Atlas::dispose(a);
            }
        }
    });
    for (int round = 0; round < 2000 || atlases.load() == 0; ++round) {
        TextureCache::getInstance()->addImage("skel/page.png");
        if (round % 3 == 0) TextureCache::getInstance()->removeUnusedTextures();
        if (round % 3 == 1) TextureCache::getInstance()->removeTextureForKey("skel/page.png");
        tick();  // the workers' page references and the ends of their holds
    }
    stop = true;
    worker.join();
    tick();
    tick();
    TextureCache::getInstance()->removeAllTextures();
    EXPECT_EQ(TextureCache::getInstance()->textureCount(), 0u);
}

TEST_F(SkeletonGlueTest, RegistryReadFromAWorkerWhileTheGLThreadChangesIt) {
    Texture2D* textures[3];
    for (int i = 0; i < 3; ++i) {
        textures[i] = makeTexture(Picture(2, 2, skeltest::WHITE));
        ASSERT_NE(textures[i], nullptr);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, seen{0}, atlases{0};
    std::thread reader([&] {
        while (!stop.load()) {
            for (const char* name : {"a", "b", "c"}) {
                Texture2D* t = getSlotAttachmentTexture(name);
                if (!t) continue;
                ++seen;
                if (t != textures[0] && t != textures[1] && t != textures[2]) ++bad;
            }
            // A page named after a registered texture resolves on the worker too (tried only while "b" is
            // there, so misses stay rare).
            const char* text = "\nb\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
            if (!getSlotAttachmentTexture("b")) continue;
            if (skel::Atlas* a = skel::Atlas::createFromText(text, strlen(text))) {
                ++atlases;
                skel::Atlas::dispose(a);
            }
        }
    });
    for (int round = 0; round < 2000; ++round) {
        addSlotAttachmentTexture("a", textures[round % 3]);
        addSlotAttachmentTexture("b", textures[(round + 1) % 3]);
        if (round % 2) removeSlotAttachmentTexture("a");
        if (round % 5 == 0) clearSlotAttachmentTexture();
        addSlotAttachmentTexture("c", textures[round % 3]);
        tick();  // the worker's posted page references
    }
    addSlotAttachmentTexture("b", textures[0]);
    while (atlases.load() == 0 || seen.load() == 0) std::this_thread::yield();
    stop = true;
    reader.join();
    tick();
    EXPECT_EQ(bad.load(), 0);
    clearSlotAttachmentTexture();
    for (Texture2D* t : textures) EXPECT_EQ(t->getReferenceCount(), 1u);  // only the pool's is left
}

// The one-region atlas a slot texture goes through: written exactly so, its page named after the registry.
std::string slotAtlasText(const std::string& name, float w, float h, bool flipped) {
    char buf[512];
    if (flipped)
        std::snprintf(buf, sizeof buf,
                      "\n%s\nformat: %s\nfilter: Linear,Linear\nrepeat: none\nqdattachment\n  rotate: false\n"
                      "  xy: 0, 0\n  size: %f, %f\n  orig: %f, %f\n  offset: 0, %f\n  index: -1\n",
                      name.c_str(), "RGBA8888", w, h, w, -h, -h);
    else
        std::snprintf(buf, sizeof buf,
                      "\n%s\nformat: %s\nfilter: Linear,Linear\nrepeat: none\nqdattachment\n  rotate: false\n"
                      "  xy: 0, 0\n  size: %f, %f\n  orig: %f, %f\n  offset: 0, 0\n  index: -1\n",
                      name.c_str(), "RGBA8888", w, h, w, h);
    return buf;
}

struct SlotTextureCase {
    const char* what;
    bool flipped;
    Color4B top, bottom;
};

const SlotTextureCase kSlotTextureCases[] = {
    {"upright", false, skeltest::GREEN, skeltest::RED},
    {"rows stored upside down", true, skeltest::RED, skeltest::GREEN},
};

TEST_F(SkeletonGlueTest, SlotTextureThroughAnInMemoryAtlas) {
    SkeletonNode* node = SkeletonNode::createWithFile("skel/a.json", "skel/a.atlas");
    ASSERT_NE(node, nullptr);
    Picture pic(16, 16, skeltest::RED);
    pic.fill(0, 0, 16, 8, skeltest::GREEN);  // top half green
    for (const SlotTextureCase& c : kSlotTextureCases) {
        SCOPED_TRACE(c.what);
        Texture2D* tex = makeTexture(pic);
        ASSERT_NE(tex, nullptr);
        ASSERT_TRUE(addSlotAttachmentTexture("_slotTextureKey_", tex));
        std::string text = slotAtlasText("_slotTextureKey_", 16, 16, c.flipped);
        skel::Atlas* atlas = skel::Atlas::createFromText(text.data(), text.size());
        // The registry entry goes at once; the page keeps the texture.
        removeSlotAttachmentTexture("_slotTextureKey_");
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getPages()[0]->rendererObject, tex);
        unsigned held = tex->getReferenceCount();

        skel::AtlasAttachmentLoader loader(atlas);
        skel::RegionAttachment* att = loader.newRegionAttachment(nullptr, "qdattachment", "qdattachment");
        ASSERT_NE(att, nullptr);
        att->width = 16;
        att->height = 16;
        att->updateOffset();
        skel::Slot* slot = node->findSlot("updown");
        slot->setAttachment(att);
        drawNode(node);
        Vec2 at = node->getBoneWorldPosition("updown");
        EXPECT_EQ(testgl::readPixel(int(at.x), int(at.y) + 4), c.top);
        EXPECT_EQ(testgl::readPixel(int(at.x), int(at.y) - 4), c.bottom);
        // Still within the bone's 16 x 16.
        EXPECT_EQ(testgl::readPixel(int(at.x), int(at.y) + 10), skeltest::BACKGROUND);

        slot->setAttachment(nullptr);
        delete att;
        skel::Atlas::dispose(atlas);
        EXPECT_EQ(tex->getReferenceCount(), held - 1);
    }
}

}  // namespace
