// The module update of real estate as the page needs it: the shell answers with
// the module-update dialog, tests with a fake.
#pragma once

class QString;
class TTown;

class RealtyUpdate {
public:
    enum class Check { Latest, Offered, Failed };

    virtual ~RealtyUpdate() = default;
    // The update check of the real-estate module; Failed when the site could not be read.
    virtual Check CheckUpdate(TTown& town) = 0;
    // Shows the update window modally: true when it closed with OK, the
    // available version's text in version.
    virtual bool ShowUpdate(TTown& town, QString& version) = 0;
};
