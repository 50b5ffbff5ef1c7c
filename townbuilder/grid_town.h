// A generated town map laid out on a street grid: per block a ground polygon
// (some blocks are parks or water), up to 16 buildings with heights and
// addresses, the street segments along two sides with a casing, and street-name
// labels. Deterministic from the seed; sized by the number of objects.
#pragma once

#include "townbuilder/map_stream.h"

#include <cstdint>

namespace townbuilder {

struct GridTownSize {
    float Width = 0;  // world units, centred on (0, 0)
    float Height = 0;
    int Blocks = 0;
};

// World units are metres (Mashtab 1000). Blocks are 100 x 100 on a pitch of 120.
MapStreamPlan gridTownPlan(int objects, uint32_t seed, GridTownSize* size = nullptr);

} // namespace townbuilder
