// Fuzzes the reader of the program version section of an ELF file.
#include "platform/fileversion.h"
#include "tests/fuzz/fuzz_input.h"

#include <QtEndian>

namespace {

// Builds two tiny ELF files in memory, then has plat::readFileVersion read mutated copies of them,
// or raw input, from a scratch file. The initializer fills the shared seeds before the first run,
// and fuzz::Input picks from them. A broken expectation traps, which the fuzzer reports as a
// crash.
std::vector<QByteArray> seeds;

// An ELF file with a section name table and a ".fileversion" section.
QByteArray elf(bool is64, bool bigEndian, const QByteArray& version) {
    // The explicit length keeps the zero bytes inside the literal, which would otherwise end the
    // text at the first name.
    const QByteArray names(".shstrtab\0.fileversion\0", 23);
    const int header = is64 ? 64 : 52, entry = is64 ? 64 : 40, word = is64 ? 8 : 4;
    // The file is laid out as header, three section headers, a zero byte, names, version. In the
    // 64-bit case strings is 64 + 3 * 64 = 256 and text is 256 + 1 + 23 = 280.
    const int shoff = header, strings = shoff + 3 * entry, text = strings + 1 + names.size();
    QByteArray f(text + version.size(), '\0');
    const auto put = [&](int at, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f[at + (bigEndian ? bytes - 1 - i : i)] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 0x7f, f[1] = 'E', f[2] = 'L', f[3] = 'F', f[4] = is64 ? 2 : 1, f[5] = bigEndian ? 2 : 1, f[6] = 1;
    put(is64 ? 0x28 : 0x20, static_cast<uint64_t>(shoff), word);
    put(is64 ? 0x3A : 0x2E, static_cast<uint64_t>(entry), 2);
    put(is64 ? 0x3C : 0x30, 3, 2);
    put(is64 ? 0x3E : 0x32, 1, 2);
    const int offsetOff = is64 ? 24 : 16, sizeOff = is64 ? 32 : 20;
    // Section 0 stays all zero, as ELF requires. Name offsets count from the zero byte before the
    // names, so they are 1 here and 1 + 10 = 11 for ".fileversion".
    put(shoff + entry + 0, 1, 4);
    put(shoff + entry + 4, 3, 4);
    put(shoff + entry + offsetOff, static_cast<uint64_t>(strings), word);
    put(shoff + entry + sizeOff, static_cast<uint64_t>(1 + names.size()), word);
    put(shoff + 2 * entry + 0, 11, 4);
    put(shoff + 2 * entry + 4, 1, 4);
    put(shoff + 2 * entry + offsetOff, static_cast<uint64_t>(text), word);
    put(shoff + 2 * entry + sizeOff, static_cast<uint64_t>(version.size()), word);
    f.replace(strings + 1, names.size(), names);
    f.replace(text, version.size(), version);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    seeds = {elf(true, false, "8.7.1.0"), elf(false, true, "1.2.3.4")};
    // The seeds must read as what they hold, or the fuzzer starts nowhere.
    const QString path = fuzz::ScratchFolder() + "/seed";
    fuzz::WriteFile(path, seeds[0]);
    if (plat::readFileVersion(path) != "8.7.1.0") __builtin_trap();
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::ScratchFolder() + "/program";
    fuzz::WriteFile(path, fuzz::Input(data, size, seeds));
    const QString version = plat::readFileVersion(path);
    // Even an empty or damaged file must give some text, of at most 256 characters.
    if (version.isEmpty() || version.size() > 256) __builtin_trap();
    return 0;
}
