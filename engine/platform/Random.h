// The engine's random sources, seeded once from one place.
#pragma once

#include <cstdint>

namespace eng {

// [0, 1)
float random01();
// Inclusive range [lo, hi].
int randomInt(int lo, int hi);
void seedRandom(uint64_t seed);
// Seed for the game's own shuffles and reseeds: clock nanoseconds in real mode; in virtual mode the next
// draw of a generator started by setVirtualSeedSource, so a scripted run follows its seed alone.
uint64_t seedSource();
void setVirtualSeedSource(uint64_t seed);
// Every source from one number: the engine's generator, the seed source and srand48 (32 bits of it).
void seedEverySource(uint64_t seed);

}  // namespace eng
