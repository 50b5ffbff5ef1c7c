// A scripted module update for the real-estate page in place of the update dialog.
#pragma once

#include "features/realty/realty_update.h"

#include <QString>

#include <functional>

namespace testsupport {

class RealtyUpdateFake : public RealtyUpdate {
public:
    Check check = Check::Latest;
    // The update window; unset it closes with Cancel.
    std::function<bool(TTown&, QString& version)> show;
    int checks = 0;
    int shows = 0;

    Check CheckUpdate(TTown&) override {
        ++checks;
        return check;
    }
    bool ShowUpdate(TTown& town, QString& version) override {
        ++shows;
        return show ? show(town, version) : false;
    }
};

} // namespace testsupport
