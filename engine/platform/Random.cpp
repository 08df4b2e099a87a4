// One generator behind random01 and randomInt.
#include "engine/platform/Random.h"

#include <cstdlib>
#include <mutex>
#include <random>

#include "engine/platform/Clock.h"

namespace eng {

namespace {
// Two Mersenne Twister generators share one mutex: one supplies the random numbers, the other
// hands out seeds while the clock is virtual. As they are separate, drawing numbers does not shift
// the sequence of seeds.
std::mutex s_mutex;
std::mt19937_64& gen() {
    static std::mt19937_64 g{static_cast<uint64_t>(Clock::nowNanos())};
    return g;
}
constexpr uint64_t kDefaultVirtualSeed = 12345;
std::mt19937_64& seedGen() {
    static std::mt19937_64 g{kDefaultVirtualSeed};
    return g;
}
}  // namespace

// The shift leaves 0 to 16777215, which float holds exactly, so dividing by 16777216 cannot round
// up to 1.
float random01() {
    std::lock_guard<std::mutex> l(s_mutex);
    // 24 random bits give a float strictly below 1.
    return float(gen()() >> 40) / float(1u << 24);
}

int randomInt(int lo, int hi) {
    // The distribution requires lo <= hi.
    if (hi < lo) return lo;
    std::lock_guard<std::mutex> l(s_mutex);
    std::uniform_int_distribution<int> d(lo, hi);
    return d(gen());
}

void seedRandom(uint64_t seed) {
    std::lock_guard<std::mutex> l(s_mutex);
    gen().seed(seed);
}

uint64_t seedSource() {
    if (!Clock::isVirtual()) return uint64_t(Clock::nowNanos());
    std::lock_guard<std::mutex> l(s_mutex);
    return seedGen()();
}

void setVirtualSeedSource(uint64_t seed) {
    std::lock_guard<std::mutex> l(s_mutex);
    seedGen().seed(seed);
}

void seedEverySource(uint64_t seed) {
    // Both calls lock s_mutex, which is not recursive, so it must not be held here.
    seedRandom(seed);
    setVirtualSeedSource(seed);
    srand48(long(seed & 0xffffffffu));
}

}  // namespace eng
