// Fuzzes the guide's own settings: Options.xml and a town's settings file.
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/options_xml.h"
#include "towndata/globals.h"
#include "towndata/model.h"
#include "towndata/settings_file.h"
#include "towndata/world.h"

#include <QCoreApplication>

#include <memory>

namespace {

// Gives the same bytes to two readers in turn: TWorld::ReadOptionsXml and ReadSettingsFile. The
// initializer sets up one town that all runs share and takes its seeds from the program's own
// writers, so each run has to reset what the previous one may have left behind.
std::vector<QByteArray> seeds;
TTown* town = nullptr;
QString settingsPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication<QCoreApplication>();
    // Qt takes its user data folder from this variable on Linux, so it is set before any settings
    // path is worked out.
    qputenv("XDG_DATA_HOME", fuzz::ScratchFolder().toUtf8());
    EditionTitle = QString::fromUtf8(kEditionTitle);
    ShowErrorMessages = false;
    seeds = {townbuilder::optionsXmlBytes({.UserId = "123456789",
                                           .SkinName = "Blue",
                                           .Tabs = {{{"Beta", false}, {"Alpha", true}}},
                                           .LastUpdate = "1,5"}),
             townbuilder::optionsXmlBytes({.LastUpdate = "39845.5"})};
    town = new TTown(0, "Town", fuzz::ScratchFolder(), 2009, 7);
    town->Options = std::make_unique<TOptions>();
    town->Options->TownKey = "fuzztown";
    settingsPath = SettingsFileName(*town->Options);
    WriteSettingsFile(*town);
    QFile f(settingsPath);
    if (f.open(QIODevice::ReadOnly)) seeds.push_back(f.readAll());
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Input(data, size, seeds);
    const QString options = fuzz::ScratchFolder() + "/Options.xml";
    fuzz::WriteFile(options, bytes);
    // This list is global and would otherwise carry entries from one input to the next.
    RequestedTowns.clear();
    TWorld world;
    world.ReadOptionsXml(options);
    fuzz::WriteFile(settingsPath, bytes);
    *town->Options = TOptions{};
    // The fresh options have lost the key that settingsPath was worked out with, so it is set
    // again before reading.
    town->Options->TownKey = "fuzztown";
    (void)ReadSettingsFile(*town);
    return 0;
}
