// The module updates a feature may offer (events, TV programme, real estate):
// the shell answers with its module-update dialog, tests with a fake.
#pragma once

#include <cstdint>

class QString;

class ModuleUpdateOffer {
public:
    // The numbers are the dialog's module kinds.
    enum class Module : uint8_t { Events = 0, Realty = 1, TvProgramme = 2 };
    enum class Check { Latest, Offered, Failed };

    virtual ~ModuleUpdateOffer() = default;
    // The update check of the current town's module; Failed when the site could
    // not be read (the failure was shown).
    virtual Check CheckUpdate(Module module) = 0;
    // Shows the update offered by the last check modally: true when it closed
    // with OK, the available version's text in version.
    virtual bool ShowUpdate(QString& version) = 0;
};
