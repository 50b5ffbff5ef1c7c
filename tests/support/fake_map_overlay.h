// An overlay for the marker routines under test: it counts the placements and
// does what the test asks in place of the card logo notes.
#pragma once

#include "features/mapclicks/map_markers.h"

#include <functional>

namespace testsupport {

class FakeMapOverlay : public MapOverlay {
public:
    void PlaceCardLogoNotes(TTown& Town) override {
        ++Placements;
        if (Place) Place(Town);
    }

    int Placements = 0;
    std::function<void(TTown&)> Place;
};

} // namespace testsupport
