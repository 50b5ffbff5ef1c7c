// Fuzzes the update centre's XML readers: the update list, the install queue and
// its results (flat XML), and options.xml.
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/update_list.h"
#include "updates/install_list.h"
#include "updates/update_list.h"
#include "updates/updater_options.h"

#include <QCoreApplication>

namespace {

std::vector<QByteArray> seeds;

// A file that cannot be opened gives the same empty array as an empty file, so a failed write
// during the set-up shows only as an empty seed.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication<QCoreApplication>();
    // Set before any list or option is written, so that code looking up the user's data folder
    // through this variable lands in the scratch folder.
    qputenv("XDG_DATA_HOME", fuzz::ScratchFolder().toUtf8());
    townbuilder::UpdateListBuilder list;
    list.Towns = {townbuilder::TownPackage(12, "Альфа", "http://h/a.sh", "a.sh")};
    list.Programms = {
        townbuilder::ProgrammPackage(100, "Программа", "http://h/v.sh", "v.sh", "velmora", 8, 7, 1, 0)};
    const townbuilder::TestSigningKey key;
    // Signing changes the town inside the list, so it has to come before Bytes() turns the list
    // into a seed.
    townbuilder::SignPackage(list.Towns[0], true, "bytes", key);
    seeds.push_back(list.Bytes());
    // The same list is written a second time with other settings, which gives the mutations a
    // second form of one content.
    list.Cp1251 = true;
    list.CommentBeforeTown = 0;
    seeds.push_back(list.Bytes());

    const QString dir = fuzz::ScratchFolder();
    AppendToInstallList(dir + "/q.xml", {12, "Альфа", "/w/a.sh", "/S", 0, 0, false, "ab", "c3Q=", "c2ln"});
    AppendToInstallList(dir + "/q.xml", {100, "Центр", "/w/u.sh", "", 1, 0, true, "cd", "", ""});
    seeds.push_back(fileBytes(dir + "/q.xml"));
    WriteInstallResults(dir + "/r.xml", {{12, 0}, {100, -1}});
    seeds.push_back(fileBytes(dir + "/r.xml"));
    TUpdaterOptions o;
    o.ProxyMode = 3;
    o.ProxyServer = "proxy";
    o.ProxyLogin = "user";
    o.ProxyPassword = "secret";
    o.SaveTo(dir + "/o.xml");
    seeds.push_back(fileBytes(dir + "/o.xml"));
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Input(data, size, seeds);
    std::vector<std::unique_ptr<TUpdatedTown>> towns;
    std::vector<std::unique_ptr<TUpdatedProgramm>> programms;
    // A refused list has to leave both vectors empty; one town or programme left over after a
    // false result is a trap.
    if (!ParseUpdateList(bytes, "VELMORA", towns, programms) && (!towns.empty() || !programms.empty()))
        __builtin_trap();

    // The remaining readers take a path, so the input goes through one file that is written over
    // each time. They run one after another whatever the earlier ones answered.
    const QString path = fuzz::ScratchFolder() + "/in.xml";
    fuzz::WriteFile(path, bytes);
    // A document that loads is also turned back into bytes, so the writer meets whatever the
    // reader accepted.
    if (const auto doc = TFlatXml::Load(path)) (void)doc->Bytes();
    (void)ReadInstallResults(path);
    TUpdaterOptions o;
    o.LoadFrom(path);
    return 0;
}
