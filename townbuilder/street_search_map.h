// A small map for the street, house and locality search: one street whose
// objects carry the houses 2, 10, 1, a repeated 10 and, as their second street,
// 10а; a line of that street without a house; a stop street "ОСТ. ЦЕНТР"; a
// second locality with two addressed houses and a third with none.
#pragma once

#include "townbuilder/map_stream.h"

namespace townbuilder {

MapStreamPlan streetSearchPlan();

} // namespace townbuilder
