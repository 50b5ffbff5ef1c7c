// Fuzzes info.dat as the guide reads it (the town catalogue) and as the update
// centre does (its installed towns).
#include "platform/rtl.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/info_dat.h"
#include "towndata/world.h"
#include "updates/installed_towns.h"

#include <QCoreApplication>

#include <exception>

namespace {

// Writes each input as the info.dat of a single town folder and reads it twice, through
// ReadInfoDat and through ScanTownFolders. The folder is made once at startup and its file is
// overwritten on every run.
std::vector<QByteArray> seeds;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication<QCoreApplication>();
    seeds = {townbuilder::infoDatBytes(
                 {.Year = 2009, .Month = 7, .Name = "Alpha", .Extra = {"x", "12", "1,5", "2"}}),
             townbuilder::infoDatBytes({.Name = "Beta", .EarlierLines = {"one", "two"}}),
             townbuilder::infoDatBytes({.RawDescriptor = "2009*7*Gamma*x*12*1.5*"})};
    // fuzz::WriteFile aborts when it can't open its file, so the folder has to exist before the
    // first run.
    QDir().mkpath(fuzz::ScratchFolder() + "/towns/town");
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::ScratchFolder() + "/towns/town";
    fuzz::WriteFile(folder + "/info.dat", fuzz::Input(data, size, seeds));
    (void)ReadInfoDat(folder);
    // Declared outside the try block so that the count is checked even when the scan ends in a
    // ConvertError.
    std::vector<std::unique_ptr<TUpdatedTown>> towns;
    try {
        ScanTownFolders(fuzz::ScratchFolder() + "/towns", towns);
    } catch (const plat::ConvertError&) {
    }
    if (towns.size() > 1) __builtin_trap();
    return 0;
}
