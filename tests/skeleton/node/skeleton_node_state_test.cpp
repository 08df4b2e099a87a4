// The skeleton node's animation side: its update and time scale, listeners and hooks, shared data, loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "skeleton/Animation.h"
#include "skeleton/Atlas.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/node/SkeletonNode.h"
#include "tests/skeleton/node/SkelNodeFixture.h"
#include "tests/support/EngineTest.h"

using namespace eng;

namespace {

using Log = std::vector<std::string>;

// Skeleton data read by hand (atlas through the glue's page loader), for nodes that do not own it.
struct SharedData {
    skel::Atlas* atlas = nullptr;
    skel::SkeletonData* data = nullptr;
    // If either file fails to load, data stays null, so tests need to check only data.
    SharedData() {
        atlas = skel::Atlas::createFromFile("skel/a.atlas");
        if (!atlas) return;
        skel::SkeletonJson* json = skel::SkeletonJson::create(atlas);
        data = json->readSkeletonDataFile("skel/a.json");
        // The reader is needed only while parsing; the data it returned outlives it.
        skel::SkeletonJson::dispose(json);
    }
    ~SharedData() {
        // The data was read against the atlas, so it goes first. After take() the pointer is null
        // and the delete does nothing.
        delete data;
        if (atlas) skel::Atlas::dispose(atlas);
    }
    // Hands the data over (to a node that owns it).
    skel::SkeletonData* take() {
        // Clearing the member keeps the destructor from deleting data that now belongs to someone
        // else. The atlas is not handed over, so this object must still outlive the new owner.
        skel::SkeletonData* d = data;
        data = nullptr;
        return d;
    }
};

class SkeletonNodeStateTest : public skeltest::SkelNodeTest {
protected:
    void SetUp() override {
        SkelNodeTest::SetUp();
        if (HasFatalFailure()) return;
        writeSkeletonFiles();
    }
    SkeletonNode* load() {
        SkeletonNode* node = SkeletonNode::createWithFile("skel/a.json", "skel/a.atlas");
        EXPECT_NE(node, nullptr);
        return node;
    }
    // Does not check the lookup, so the skeleton must have a bone named body.
    static float bodyX(SkeletonNode* n) { return n->findBone("body")->worldX; }

    // Every node listener, into log.
    void listen(SkeletonNode* node, const std::string& tag = "") {
        // The tag is copied into each listener, but the log is reached through the fixture, so the
        // node must not report anything after the fixture has gone.
        node->setStartListener([this, tag](int t) { log.push_back(tag + "start " + std::to_string(t)); });
        node->setEndListener([this, tag](int t) { log.push_back(tag + "end " + std::to_string(t)); });
        node->setCompleteListener([this, tag](int t, int loops) {
            log.push_back(tag + "complete " + std::to_string(t) + " " + std::to_string(loops));
        });
        node->setEventListener([this, tag](int t, const skel::Event* e) {
            log.push_back(tag + "event " + std::to_string(t) + " " + e->data->name + " " + e->stringValue);
        });
    }
    // Swapping empties the log, so each call returns only what was heard since the one before.
    Log take() {
        Log out;
        out.swap(log);
        return out;
    }
    Log log;
};

// The expected time is 0.8 + timeScale * dt. For example 0.8 - 2 * 0.2 = 0.4, and 0.8 + 0.75 =
// 1.55, which is not wrapped at the loop's end.
struct ScaleCase {
    const char* what;
    float timeScale, dt;
    float time;  // of the entry afterwards, from 0.8
    bool stepEvent;
};

// From 0.8 s into the looping walk (body x 30 + 20 t). The step event lies at 0.5.
const ScaleCase kScaleCases[] = {
    {"forward", 1, 0.1f, 0.9f, false},
    {"double speed", 2, 0.05f, 0.9f, false},
    {"paused", 0, 5, 0.8f, false},
    {"backwards", -1, 0.3f, 0.5f, false},
    {"backwards over the event", -2, 0.2f, 0.4f, false},
    {"forward over a loop end to the event", 1, 0.75f, 1.55f, true},
};

TEST_F(SkeletonNodeStateTest, UpdateScalesTimeAndPosesTheSkeleton) {
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.what);
        SkeletonNode* node = load();
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->setAnimation(0, "walk", true), nullptr);
        node->update(0.8f);
        EXPECT_NEAR(bodyX(node), 46, 1e-3);
        // Listening starts only now because the first 0.8 s already passed the step event at 0.5,
        // which would otherwise show up in every case.
        listen(node);
        node->setTimeScale(c.timeScale);
        node->update(c.dt);
        ASSERT_NE(node->getCurrent(0), nullptr);
        EXPECT_NEAR(node->getCurrent(0)->time, c.time, 1e-4);
        // The entry's time runs on across loops while the pose uses the time within one loop of 1
        // s: 1.55 poses as 0.55, which puts body at 41.
        float t = std::fmod(c.time, 1.0f);
        EXPECT_NEAR(bodyX(node), 30 + 20 * t, 1e-2);
        Log got = take();
        bool step = std::find(got.begin(), got.end(), "event 0 step left") != got.end();
        EXPECT_EQ(step, c.stepEvent);
        // A paused or reversed entry reports nothing at all, even when it moves back across the
        // event from 0.8 to 0.4.
        if (c.timeScale <= 0) {
            // The streamed message is evaluated only if the expectation fails, so front() is not
            // called on an empty log.
            EXPECT_TRUE(got.empty()) << got.front();
        }
    }
}

TEST_F(SkeletonNodeStateTest, ListenersHearStartEventCompleteAndEnd) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    listen(node);
    ASSERT_NE(node->setAnimation(1, "walk", false), nullptr);
    // The start is reported from within setAnimation, before any update.
    EXPECT_EQ(take(), (Log{"start 1"}));
    node->update(0.6f);
    EXPECT_EQ(take(), (Log{"event 1 step left"}));
    // The time is now 1.1, past the 1 s length. Completion is reported, but the entry stays
    // current until the next update.
    node->update(0.5f);
    EXPECT_EQ(take(), (Log{"complete 1 1"}));
    // With nothing queued behind it, the finished entry is dropped on the update after its
    // completion, which leaves the track empty.
    node->update(0.1f);
    EXPECT_EQ(take(), (Log{"end 1"}));
    EXPECT_EQ(node->getCurrent(1), nullptr);

    // Setting a listener replaces the earlier one.
    node->setStartListener([this](int) { log.push_back("second start"); });
    node->setAnimation(1, "idle", true);
    EXPECT_EQ(take(), (Log{"second start"}));
    // A missing animation leaves the track as it was.
    EXPECT_EQ(node->setAnimation(1, "nothing", true), nullptr);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(node->getCurrent(1)->animation->name, "idle");
    // The idle loops and would not end by itself, so the end heard here comes from clearing the
    // track.
    node->clearTrack(1);
    EXPECT_EQ(take(), (Log{"end 1"}));
}

TEST_F(SkeletonNodeStateTest, EntryListenersRunBeforeTheNodesAndStayWithTheirEntry) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    listen(node);
    skel::TrackEntry* walk = node->setAnimation(0, "walk", false);
    ASSERT_NE(walk, nullptr);
    // Entry listeners are attached to the entry that setAnimation returned. The node's own
    // listeners stay in place, and both are called.
    node->setTrackCompleteListener(walk, [this](int t, int loops) {
        log.push_back("walk complete " + std::to_string(t) + " " + std::to_string(loops));
    });
    node->setTrackEndListener(walk, [this](int) { log.push_back("walk end"); });
    node->setTrackEventListener(walk, [this](int, const skel::Event* e) { log.push_back("walk " + e->data->name); });
    // Queued behind the walk with no extra delay, so it takes over when the walk is done.
    skel::TrackEntry* idle = node->addAnimation(0, "idle", false, 0);
    ASSERT_NE(idle, nullptr);
    node->setTrackStartListener(idle, [this](int) { log.push_back("idle start"); });
    // Throws away the walk's start, which was reported before the entry had listeners of its own.
    take();

    node->update(0.6f);
    EXPECT_EQ(take(), (Log{"walk step", "event 0 step left"}));
    node->update(0.5f);
    // With an entry waiting, one update does the whole change: the walk completes and ends, then
    // the idle starts. Within each pair the entry's listener comes before the node's.
    EXPECT_EQ(take(), (Log{"walk complete 0 1", "complete 0 1", "walk end", "end 0", "idle start", "start 0"}));
    // The idle entry has no complete listener of its own: only the node's hears it.
    node->update(0.5f);
    EXPECT_EQ(take(), (Log{"complete 0 1"}));
}

// A kind overriding the hooks sees every piece of news and keeps the listeners working by calling the base.
class RecordingNode : public SkeletonNode {
public:
    // Follows the usual two-step creation. A node that fails to initialise is not yet in the
    // autorelease pool, so it is deleted directly. The false leaves the data with the caller, who
    // must keep it alive longer than the node.
    static RecordingNode* create(skel::SkeletonData* data) {
        auto* n = new RecordingNode();
        if (n->initWithData(data, false)) return static_cast<RecordingNode*>(n->autorelease());
        delete n;
        return nullptr;
    }
    void onAnimationStateEvent(int track, skel::EventType type, const skel::Event* event, int loops) override {
        // The base call is what passes the news to the listeners; without it the log would stay
        // empty.
        SkeletonNode::onAnimationStateEvent(track, type, event, loops);
        // Relies on the new entry already being the track's current one when its start is
        // reported.
        if (type == skel::EventType::Start) started = getCurrent(track)->animation->name;
        ++hooks;
    }
    std::string started;
    int hooks = 0;
};

TEST_F(SkeletonNodeStateTest, OverriddenHookCallsTheBase) {
    // Declared before the pool on purpose: locals are destroyed in reverse order, so the pool lets
    // go of the node while the data still exists.
    SharedData shared;
    ASSERT_NE(shared.data, nullptr);
    AutoreleasePool pool;  // the node goes before the data
    RecordingNode* node = RecordingNode::create(shared.data);
    ASSERT_NE(node, nullptr);
    listen(node);
    node->setAnimation(0, "idle", false);
    EXPECT_EQ(node->started, "idle");
    node->update(0.6f);
    node->update(0.1f);
    EXPECT_EQ(take(), (Log{"start 0", "complete 0 1", "end 0"}));
    // One call each for start, complete and end.
    EXPECT_EQ(node->hooks, 3);
}

TEST_F(SkeletonNodeStateTest, UpdatesItselfOnlyWhileOnStage) {
    SkeletonNode* node = load();
    ASSERT_NE(node, nullptr);
    node->setAnimation(0, "walk", true);
    Scene* scene = Scene::create();
    scene->addChild(node);
    testsupport::pumpFrames(3);  // not running yet: nothing moves
    EXPECT_FLOAT_EQ(node->getCurrent(0)->time, 0);
    Director::getInstance()->runWithScene(scene);
    // 31 frames are about half a second at 60 frames a second. The tolerance of one and a half
    // frames below allows for the frame on which the scene begins.
    testsupport::pumpFrames(31);
    float t = node->getCurrent(0)->time;
    EXPECT_NEAR(t, 0.5f, 1.5f / 60);
    EXPECT_NEAR(bodyX(node), 30 + 20 * t, 1e-2);
    // Once removed, the node would lose its parent's reference, so the test holds one of its own
    // until the node is back in the scene.
    node->retain();
    // Removed without cleanup, because the node is expected to carry on from the same time when it
    // is added again.
    node->removeFromParentAndCleanup(false);
    testsupport::pumpFrames(10);
    EXPECT_FLOAT_EQ(node->getCurrent(0)->time, t);
    scene->addChild(node);
    // The scene holds the node again, so the extra reference can go.
    node->release();
    testsupport::pumpFrames(10);
    EXPECT_NEAR(node->getCurrent(0)->time, t + 10.f / 60, 1e-3);
}

TEST_F(SkeletonNodeStateTest, NodesOverSharedDataAreIndependent) {
    SharedData shared;
    ASSERT_NE(shared.data, nullptr);
    AutoreleasePool outer;  // the nodes go before the data
    // Made before the inner pool opens, so b belongs to the outer pool and survives the block in
    // which a is released.
    SkeletonNode* b = SkeletonNode::createWithData(shared.data);
    ASSERT_NE(b, nullptr);
    {
        AutoreleasePool pool;
        SkeletonNode* a = SkeletonNode::createWithData(shared.data);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a->getSkeleton(), b->getSkeleton());
        EXPECT_NE(a->getState(), b->getState());
        listen(a, "a ");
        listen(b, "b ");
        a->setAnimation(0, "walk", true);
        a->update(0.5f);
        // Both nodes advance by the same time, but only a has an animation: a reaches 30 + 20 *
        // 0.5 = 40 and b stays at its setup position of 30.
        b->update(0.5f);
        EXPECT_NEAR(bodyX(a), 40, 1e-3);
        EXPECT_NEAR(bodyX(b), 30, 1e-3);
        EXPECT_EQ(b->getCurrent(0), nullptr);
        // Slots belong to each node's skeleton, so hiding b's body leaves a's attachment in place
        // although the data is shared.
        ASSERT_TRUE(b->setAttachment("body", nullptr));
        EXPECT_NE(a->findSlot("body")->getAttachment(), nullptr);
        EXPECT_EQ(take(), (Log{"a start 0", "a event 0 step left"}));
    }
    // The first node has gone without disposing the shared data: the second still plays from it.
    b->setAnimation(0, "walk", false);
    // One step covers the whole walk, so the event at 0.5 and the completion arrive together. The
    // end is missing because it would take another update.
    b->update(1.0f);
    EXPECT_NEAR(bodyX(b), 50, 1e-3);
    EXPECT_EQ(take(), (Log{"b start 0", "b event 0 step left", "b complete 0 1"}));
}

TEST_F(SkeletonNodeStateTest, OwnedDataGoesWithTheNode) {
    SharedData shared;
    ASSERT_NE(shared.data, nullptr);
    {
        AutoreleasePool pool;
        // The node takes over the data through take(), so it is deleted only once. The atlas stays
        // with shared, which goes after the inner pool has released the node.
        SkeletonNode* node = SkeletonNode::createWithData(shared.take(), true);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->ownsSkeletonData());
    }
    // The leak checker reports the data if the node left it behind.
    EXPECT_EQ(SkeletonNode::createWithData(nullptr), nullptr);
}

TEST_F(SkeletonNodeStateTest, FileNodeHoldsThePageUntilItGoes) {
    Texture2D* page = nullptr;
    {
        AutoreleasePool pool;
        // The last argument is the scale: body's setup x of 30 becomes 60.
        SkeletonNode* node = SkeletonNode::createWithFile("skel/a.json", "skel/a.atlas", 2);
        ASSERT_NE(node, nullptr);
        // The scale reaches the reader.
        EXPECT_NEAR(node->findBone("body")->worldX, 60, 1e-3);
        page = TextureCache::getInstance()->getTextureForKey("skel/page.png");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getReferenceCount(), 2u);  // the cache and the atlas page
    }
    // Reading the pointer here is valid only because the cache still holds the page; the node's
    // atlas has dropped its reference.
    EXPECT_EQ(page->getReferenceCount(), 1u);
}

// The fragment is the name of the file at fault, which the log line has to mention.
struct BadFiles {
    const char* what;
    const char* json;
    const char* atlas;
    const char* logFragment;
};

const BadFiles kBadFiles[] = {
    {"missing atlas", "skel/a.json", "skel/none.atlas", "skel/none.atlas"},
    {"missing skeleton", "skel/none.json", "skel/a.atlas", "skel/none.json"},
    {"broken skeleton", "skel/broken.json", "skel/a.atlas", "skel/broken.json"},
    {"atlas page missing", "skel/a.json", "skel/nopage.atlas", "nopage.png"},
};

TEST_F(SkeletonNodeStateTest, BadFilesGiveNullAndALogLine) {
    // The text stops in the middle of a value, so the parser itself fails.
    ASSERT_TRUE(writeAsset("skel/broken.json", "{\"bones\": [ {\"name\": "));
    std::string noPage = skeltest::kAtlas;
    // Swaps the 8 characters of page.png for a file that is not written. If the name were not in
    // the atlas text, replace would throw.
    noPage.replace(noPage.find("page.png"), 8, "nopage.png");
    ASSERT_TRUE(writeAsset("skel/nopage.atlas", noPage));
    for (const BadFiles& c : kBadFiles) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the count below covers one failed load only.
        LogCapture::clear();
        EXPECT_EQ(SkeletonNode::createWithFile(c.json, c.atlas), nullptr);
        EXPECT_TRUE(LogCapture::contains(c.logFragment, "engine"));
        // One failure, one line, where it was found (a syntax error too: the reader names the file).
        size_t lines = 0;
        for (const eng::LogLine& l : LogCapture::lines())
            if (l.tag == "engine") ++lines;
        EXPECT_EQ(lines, 1u);
        // A half-made node lets go of the page again.
        if (Texture2D* page = TextureCache::getInstance()->getTextureForKey("skel/page.png")) {
            // Only the cache should still hold the page. The lookup may also find nothing, if no
            // atlas naming this page has been loaded yet.
            EXPECT_EQ(page->getReferenceCount(), 1u);
        }
    }
}

// Deciphers (xor 0x5a) the skeleton and atlas files, as the app's delegate does for its enciphered assets.
class XorFileUtils : public FileUtilsLinux {
public:
    Data getDataFromFile(const std::string& filename) override {
        Data d = FileUtilsLinux::getDataFromFile(filename);
        // A length above 5 means at least 6, so neither subtraction below can wrap around. Other
        // files, such as the page image, pass through unchanged.
        bool text = filename.size() > 5 && (filename.compare(filename.size() - 5, 5, ".json") == 0 ||
                                            filename.compare(filename.size() - 6, 6, ".atlas") == 0);
        if (text)
            for (ssize_t i = 0; i < d.getSize(); ++i) d.getBytes()[i] ^= 0x5a;
        return d;
    }
};

// Applying the same xor twice gives back the original bytes, so this matches what XorFileUtils
// undoes.
std::string enciphered(const char* text) {
    std::string s(text);
    for (char& c : s) c = char(c ^ 0x5a);
    return s;
}

TEST_F(SkeletonNodeStateTest, EncipheredFilesReadThroughTheDelegate) {
    ASSERT_TRUE(writeAsset("skel/x.atlas", enciphered(skeltest::kAtlas)));
    ASSERT_TRUE(writeAsset("skel/x.json", enciphered(skeltest::kSkeleton)));
    // Without the delegate the enciphered text does not parse, which shows that the later success
    // comes from the delegate.
    EXPECT_EQ(SkeletonNode::createWithFile("skel/x.json", "skel/x.atlas"), nullptr);
    XorFileUtils delegate;
    delegate.init();
    FileUtils::setDelegate(&delegate);
    SkeletonNode* node = SkeletonNode::createWithFile("skel/x.json", "skel/x.atlas");
    // Taken off before the assertions: the delegate is a local, and an early return would
    // otherwise leave FileUtils pointing at a destroyed object.
    FileUtils::setDelegate(nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->getSkeletonData()->findAnimation("walk"), nullptr);
}

}  // namespace
