// Reference counting, pools, matrices, the clock and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"

using namespace eng;

namespace {
// Counts destructions in the caller's integer, which must outlive the object.
struct Probe : Ref {
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    int* deaths;
};
}  // namespace

// The object starts at one reference and retain makes two. Each autorelease queues one release
// without touching the count, so it is still 2 inside the block, and the pool's end takes both
// away for a single death.
TEST(Ref, AutoreleaseIsOneDeferredReleasePerCall) {
    int deaths = 0;
    {
        AutoreleasePool pool;
        auto* p = new Probe(&deaths);
        p->retain();
        p->autorelease();
        p->autorelease();
        EXPECT_EQ(p->getReferenceCount(), 2u);
    }
    EXPECT_EQ(deaths, 1);
}

// The chain's destructor runs while the pool is draining and queues the tail there and then. The
// drain has to pick up entries added behind it, or only one death would be counted.
TEST(Ref, ReleaseDuringDrainCanAutoreleaseMore) {
    int deaths = 0;
    struct Chain : Ref {
        Chain(int* d, Ref* next) : d(d), next(next) {}
        ~Chain() override {
            ++*d;
            if (next) next->autorelease();
        }
        int* d;
        // Taken over without a retain: the autorelease in the destructor gives up the reference
        // that new created.
        Ref* next;
    };
    {
        AutoreleasePool pool;
        auto* tail = new Probe(&deaths);
        (new Chain(&deaths, tail))->autorelease();
    }
    EXPECT_EQ(deaths, 2);
}

TEST(Mat4, InverseAndRectApply) {
    // The rightmost factor applies first: (1, 1) scales to (2, 3), turns to (-3, 2) and moves to
    // (7, 22).
    Mat4 m = Mat4::createTranslation(10, 20, 0) * Mat4::createRotationZ(float(M_PI / 2)) * Mat4::createScale(2, 3, 1);
    Mat4 inv = m.getInversed();
    Vec2 p = m.transformPoint(Vec2(1, 1));
    Vec2 back = inv.transformPoint(p);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
    // The quarter turn swaps the sides, so the 2 by 3 box becomes 3 by 2. It spans x from 7 to 10
    // and y from 20 to 22, and the origin is the smallest corner.
    Rect r = rectApply(Rect(0, 0, 1, 1), m);
    EXPECT_NEAR(r.size.width, 3, 1e-5);
    EXPECT_NEAR(r.size.height, 2, 1e-5);
    EXPECT_NEAR(r.origin.x, 7, 1e-5);
    EXPECT_NEAR(r.origin.y, 20, 1e-5);
}

TEST(Clock, VirtualTimeMovesOnlyByAdvance) {
    Clock::setVirtual(true);
    Clock::setVirtualEpochMillis(1000);
    EXPECT_EQ(Clock::nowMillis(), 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Clock::nowMillis(), 1000);
    Clock::advance(1.0 / 60);
    // A sixtieth of a second is 16666666.67 ns, rounded to the nearest and not cut off.
    EXPECT_EQ(Clock::nowNanos(), int64_t(1000000000) + 16666667);
    // The clock is shared by the whole process, so real time is put back for later tests.
    Clock::setVirtual(false);
    int64_t a = Clock::nowNanos(), b = Clock::nowNanos();
    EXPECT_LE(a, b);
}

TEST(Random, SeededSequenceRepeatsAndStaysInRange) {
    seedRandom(7);
    float a[3] = {random01(), random01(), random01()};
    seedRandom(7);
    // Exact equality is meant: the same seed must give the same floats bit for bit.
    for (float v : a) EXPECT_EQ(v, random01());
    for (int i = 0; i < 1000; ++i) {
        float f = random01();
        EXPECT_GE(f, 0.f);
        EXPECT_LT(f, 1.f);
        int n = randomInt(3, 5);
        EXPECT_GE(n, 3);
        EXPECT_LE(n, 5);
    }
}

TEST(Log, CapturesLongLinesWhole) {
    LogCapture::clear();
    std::string big(5000, 'x');
    logPrint(LOG_DEBUG, "QDUtils", "%s: %s", "fn", big.c_str());
    auto lines = LogCapture::lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "QDUtils");
    // The 5000 characters plus the four of "fn: ", with nothing cut off.
    EXPECT_EQ(lines[0].text.size(), 5004u);
    EXPECT_TRUE(LogCapture::contains("fn: xxx", "QDUtils"));
    EXPECT_FALSE(LogCapture::contains("fn: xxx", "engine"));
}

TEST(Log, CaptureKeepsTheNewestLinesWithinItsCapacity) {
    LogCapture::setEchoToStderr(false);
    size_t old = LogCapture::getCapacity();
    LogCapture::clear();
    LogCapture::setCapacity(10);
    for (int i = 0; i < 25; ++i) logPrint(LOG_DEBUG, "t", "line %d", i);
    auto lines = LogCapture::lines();
    EXPECT_LE(lines.size(), 10u);
    // The lower bound of half the capacity lets the capture drop old lines in batches, not just
    // one at a time.
    EXPECT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.back().text, "line 24");
    EXPECT_FALSE(LogCapture::contains("line 0"));
    // Capacity and echo are process-wide, so both are restored for the tests that follow.
    LogCapture::setCapacity(old);
    LogCapture::setEchoToStderr(true);
    LogCapture::clear();
}
