// Fuzzes the INI reader that takes a module update site's answer.
#include "tests/fuzz/fuzz_input.h"
#include "platform/ini.h"

namespace {

// Parses each input as INI text and looks up the same four things in two sections, so that lookups
// and number conversions run as well as the parser.
std::vector<QByteArray> seeds;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The seed mixes line endings, a decimal comma, $ hex, an exponent and a section repeated in
    // other case.
    seeds = {"; update\r\n[Afisha]\r\nVer=12\r\nSize=1536,5\r\nFile=upd/a.rar\r\nFileNew=upd/a.txt\r\n"
             "[Nedv]\nVer=$1F\nSize=1e9\nFile=n.rar\n[AFISHA]\nver=99\n"};
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const plat::IniFile ini = plat::IniFile::fromBytes(fuzz::Input(data, size, seeds));
    for (const char* section : {"Afisha", "Nedv"}) {
        (void)ini.SectionExists(section);
        (void)ini.ReadInteger(section, "Ver", -1);
        (void)ini.ReadFloat(section, "Size", 0);
        (void)ini.ReadString(section, "File", {});
    }
    return 0;
}
