// The map's markers for tests: each call is recorded by name ("logo", "org",
// "nedv", "redraw"), in order, and does nothing else.
#pragma once

#include "features/core/map_markers.h"

#include <QString>

#include <functional>
#include <vector>

namespace testsupport {

class MapMarkersRecorder : public MapMarkers {
public:
    void clearLogoNotes(TTown& town) override { record("logo", town); }
    void clearOrgMarkers(TTown& town) override { record("org", town); }
    void putNedvMarkers(TTown& town) override { record("nedv", town); }
    void redrawMap(TTown& town) override { record("redraw", town); }

    std::vector<QString> Calls;
    // Told of each call as it comes.
    std::function<void(const QString& call, TTown& town)> OnCall;

private:
    void record(const char* call, TTown& town) {
        Calls.emplace_back(QString::fromLatin1(call));
        if (OnCall) OnCall(Calls.back(), town);
    }
};

} // namespace testsupport
