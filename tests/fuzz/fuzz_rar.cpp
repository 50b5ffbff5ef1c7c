// Fuzzes the RAR reading and the safe extraction of module archives, from
// archives built by townbuilder (fuzz_input.h).
#include "platform/rar.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/rar_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

QCoreApplication* app = nullptr;
QTemporaryDir* scratch = nullptr;
int appArgc = 1;
char appName[] = "fuzz_rar";
char* appArgv[] = {appName, nullptr};
std::array<QByteArray, 4> seeds;

} // namespace

extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    app = new QCoreApplication(appArgc, appArgv);
    scratch = new QTemporaryDir;
    using townbuilder::RarEntry;
    seeds[0] = townbuilder::rar4StoredBytes({{"afisha.db", QByteArray(300, 'a')}, {"tv.txt", "programme"}});
    seeds[1] = townbuilder::rar4StoredBytes({{QByteArray("\x80\xe4.txt"), "x"}, {"u.txt", "y", true}});
    seeds[2] = townbuilder::rar4StoredBytes({{"../x", "evil"}, {"l", "/etc/passwd", false, true}});
    seeds[3] = townbuilder::rar4StoredBytes({{"d", {}, false, false, true}, {"a", "1"}}, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzzInput(data, size, seeds.data(), seeds.size());
    const QString archive = scratch->filePath("in.rar");
    QFile f(archive);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(bytes);
    f.close();
    const QString dest = scratch->filePath("out");
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    plat::rar::ExtractSafely(archive, dest, {1 << 20, 16});
    // Whatever the input, only bare names arrive, and nothing lands beside the folder.
    for (const QString& name : QDir(scratch->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (name != "in.rar" && name != "out") __builtin_trap();
    return 0;
}
