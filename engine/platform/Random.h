// The engine's random sources, seeded once from one place.
#pragma once

#include <cstdint>

namespace eng {

// [0, 1)
float random01();
// Inclusive range [lo, hi].
int randomInt(int lo, int hi);
void seedRandom(uint64_t seed);
// Seed for the game's own shuffles: clock nanoseconds in real mode, a settable constant in virtual mode.
uint64_t seedSource();
void setVirtualSeedSource(uint64_t seed);

}  // namespace eng
