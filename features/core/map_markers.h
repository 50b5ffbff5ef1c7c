// The result markers and card logo notes of a town's map, as the features that
// show results on the map see them. The map-clicks feature implements it and is
// handed to them when they are made. Each call does nothing for a town without a
// map or a working set.
#pragma once

class TTown;

class MapMarkers {
public:
    virtual ~MapMarkers() = default;

    // The card logo notes go; the permanent logos stay.
    virtual void clearLogoNotes(TTown& town) = 0;
    // Every result marker goes (the logo notes above them first).
    virtual void clearOrgMarkers(TTown& town) = 0;
    // The real-estate markers of the town's listings, in place of the others.
    virtual void putNedvMarkers(TTown& town) = 0;
    virtual void redrawMap(TTown& town) = 0;
};
