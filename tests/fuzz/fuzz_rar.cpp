// Fuzzes the RAR reading and the safe extraction of module archives, from
// archives built by townbuilder (fuzz_input.h).
#include "platform/rar.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/rar_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>
#include <cstddef>
#include <cstdint>

namespace {

QCoreApplication* app = nullptr;
QTemporaryDir* scratch = nullptr;
// QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are globals
// and not locals of the initialiser.
int appArgc = 1;
char appName[] = "fuzz_rar";
char* appArgv[] = {appName, nullptr};
std::vector<QByteArray> seeds;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    app = new QCoreApplication(appArgc, appArgv);
    scratch = new QTemporaryDir;
    using townbuilder::RarEntry;
    seeds.push_back(townbuilder::rar4StoredBytes({{"afisha.db", QByteArray(300, 'a')}, {"tv.txt", "programme"}}));
    seeds.push_back(townbuilder::rar4StoredBytes({{QByteArray("\x80\xe4.txt"), "x"}, {"u.txt", "y", true}}));
    // The name ../x leads from out to its parent, the scratch folder. If it were followed, a stray
    // entry x would stand beside in.rar and out, and the check after the extraction would trap.
    seeds.push_back(townbuilder::rar4StoredBytes({{"../x", "evil"}, {"l", "/etc/passwd", false, true}}));
    seeds.push_back(townbuilder::rar4StoredBytes({{"d", {}, false, false, true}, {"a", "1"}}, false));
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Input(data, size, seeds);
    const QString archive = scratch->filePath("in.rar");
    QFile f(archive);
    // Without a written archive there is nothing to try; going on would extract what an earlier
    // input left under the same name.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(bytes);
    f.close();
    const QString dest = scratch->filePath("out");
    // All inputs share one output folder, so it is emptied first and no run starts with the files
    // of the last.
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    plat::rar::ExtractSafely(archive, dest, {1 << 20, 16});
    // Whatever the input, only bare names arrive, and nothing lands beside the folder.
    for (const QString& name : QDir(scratch->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (name != "in.rar" && name != "out") __builtin_trap();
    return 0;
}
