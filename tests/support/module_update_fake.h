// A scripted module update in place of the update dialog.
#pragma once

#include "features/core/module_update_offer.h"

#include <QString>

#include <functional>
#include <vector>

namespace testsupport {

class ModuleUpdateFake : public ModuleUpdateOffer {
public:
    Check check = Check::Latest;
    // The update window; unset it closes with Cancel.
    std::function<bool(QString& version)> show;
    std::vector<Module> checks; // the modules checked, in order
    int shows = 0;

    Check CheckUpdate(Module module) override {
        checks.push_back(module);
        return check;
    }
    bool ShowUpdate(QString& version) override {
        ++shows;
        return show ? show(version) : false;
    }
};

} // namespace testsupport
