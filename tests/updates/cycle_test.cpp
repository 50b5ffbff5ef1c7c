// A whole update cycle against the loopback server: check, download and verify,
// close the running main program with SIGTERM, queue, run the real installer,
// check again and start the main program again.
#include "platform/fs.h"
#include "platform/shell.h"
#include "tests/support/hang_guard.h"
#include "tests/support/http_server.h"
#include "tests/support/recorders.h"
#include "tests/updates/program_folder_fixture.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/update_list.h"
#include "updates/install_list.h"
#include "updates/updater.h"
#include "updates/updater_options.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Used as it stands in the message box, while the work folder derived from it is spelled velMORA
// in Latin letters.
const QString kEdition = QStringLiteral("вельМОРА");

using testsupport::readAll;

// A failed open ends only this helper: the fatal failure is recorded, but the calling test runs on
// unless it checks for it.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

struct RunReport {
    // Indices of towns and programs together, in the order in which they were queued.
    std::vector<int32_t> queued;
    bool mainClosed = false;
    // Stays -2 when nothing was queued and the installer was therefore not started.
    int installerExit = -2;
    int installed = 0;
    QStringList progress;
};

// The install run of the update-centre window, step by step.
RunReport InstallRun(TUpdater& u) {
    RunReport r;
    const TProgressTarget progress = [&r](const QString& t) { r.progress.append(t); };
    // All downloads are done before anything is closed, so the user loses the running program only
    // when there is a package to install.
    for (const auto& t : u.ServerTowns)
        if (t->UpdateAvailable) t->Download(u, progress);
    for (const auto& p : u.ServerProgramms)
        if (p->UpdateAvailable) p->Download(u, progress);
    for (const auto& t : u.ServerTowns) {
        if (!t->Downloaded) continue;
        // The result is 0 when no such program was running, otherwise a process id. Once closed,
        // the program gives 0 for the next package, so mainClosed is only ever raised, never
        // reset.
        if (u.CloseRunningProgram(u.MainProgramFileName(), kEdition) != 0) r.mainClosed = true;
        if (t->Queue(u)) r.queued.push_back(t->index);
    }
    for (const auto& p : u.ServerProgramms) {
        if (!p->Downloaded) continue;
        // A package that replaces the updater itself is queued without this step.
        if (!p->IsSelfPackage() && u.CloseRunningProgram(p->localFile, kEdition) != 0) r.mainClosed = true;
        // Queue can still refuse a package that was downloaded, for instance one no newer than
        // what is installed, so only accepted ones are reported.
        if (p->Queue(u)) r.queued.push_back(p->index);
    }
    if (!r.queued.empty()) {
        // Results of an earlier run have to go first, or CountInstalled could count them for this
        // one.
        u.ClearInstallResults();
        r.installerExit = plat::shell().runAndWait(u.InstallerPath(), u.InstallerArguments(), {}, 100);
        r.installed = u.CountInstalled(r.queued);
        // What is recorded here keeps the same package from being offered again at the next check.
        u.RecordInstalled(r.queued);
    }
    return r;
}

// The three faults concern only the Alpha town package; the program package is good in every
// variant, so each run has something to install.
enum class Variant { Normal, Package404, BadSignature, TraversalName };

// Serves two packages that are really shell scripts, one for the town Alpha and one for the main
// program. They leave their traces in the program folder and in pkg.log, where a test can see what
// ran and with which arguments.
class UpdateCycle : public testsupport::ProgramFolderFixture<::testing::TestWithParam<Variant>> {
protected:
    void SetUp() override {
        ProgramFolderFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // about here.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QFile::copy(FAKE_NEW_PATH, root.filePath("pkg/velmora.new")));
        // The Alpha script puts this August 2009 file into the town's folder, so a check after the
        // installation sees the newer data.
        townbuilder::InfoDat newer{.Year = 2009, .Month = 8, .Name = "Alpha", .Extra = {"x", "12"}};
        writeFile(root.filePath("pkg/info.dat"), townbuilder::infoDatBytes(newer));

        const QString log = root.filePath("pkg.log");
        // The empty loop leaves the last argument in "last", and the prefix is cut off: "/S /D=/x"
        // gives D=/x. The file is copied under a temporary name and then renamed, so info.dat is
        // never half written. The log line does not depend on the copy: it shows that the script
        // ran, not that it succeeded.
        alphaScript =
            QStringLiteral("#!/bin/sh\nfor last; do :; done\nD=\"${last#/D=}\"\n"
                           "cp '%1' \"$D/Alpha/info.tmp\" && mv \"$D/Alpha/info.tmp\" \"$D/Alpha/info.dat\"\n"
                           "echo \"alpha $*\" >> '%2'\n")
                .arg(root.filePath("pkg/info.dat"), log)
                .toUtf8();
        // The mode is set before the rename, so the program is executable from the moment it
        // appears under its name. A rename also works while an old copy is running, when Linux
        // would refuse to write into the file itself.
        velmoraScript = QStringLiteral("#!/bin/sh\nfor last; do :; done\nD=\"${last#/D=}\"\n"
                                       "cp '%1' \"$D/velmora.tmp\" && chmod 755 \"$D/velmora.tmp\" && "
                                       "mv \"$D/velmora.tmp\" \"$D/velmora\"\n"
                                       "echo \"velmora $*\" >> '%2'\n")
                            .arg(root.filePath("pkg/velmora.new"), log)
                            .toUtf8();
    }

    void serve(Variant v) {
        townbuilder::UpdateListBuilder list;
        auto town =
            townbuilder::TownPackage(12, "Alpha", server.baseUrl() + "pkg/alpha.sh", "alpha_200907.sh");
        // In the BadSignature variant the signature is a real one made with the right key, but for
        // other bytes, so the mismatch with the served script shows only once the script has been
        // fetched.
        townbuilder::SignPackage(town, true,
                                 v == Variant::BadSignature ? QByteArray("other bytes") : alphaScript, key);
        // Done after signing, so only the list carries the bad name.
        if (v == Variant::TraversalName) townbuilder::SetAttribute(town, "filename", "../../evil.sh");
        auto programm = townbuilder::ProgrammPackage(100, "Программа", server.baseUrl() + "pkg/velmora.sh",
                                                     "velmora_8710.sh", "velmora", 8, 7, 1, 0);
        townbuilder::SignPackage(programm, false, velmoraScript, key);
        list.Towns = {town};
        list.Programms = {programm};
        server.route("/upd/update.php", {200, list.Bytes()});
        // The 404 answer still carries the good script as its body, so the status alone has to
        // make the download fail.
        server.route("/pkg/alpha.sh", {v == Variant::Package404 ? 404 : 200, alphaScript});
        server.route("/pkg/velmora.sh", {200, velmoraScript});
    }

    // The publisher's key and a direct connection to the test server: where every updater here starts.
    void configure(TUpdater& u) {
        u.ExeBaseName = TUpdater::GetExeBaseName(kEdition);
        u.UpdaterOptions.EditionName = kEdition;
        u.UpdaterOptions.ProxyMode = 0;
        u.SiteUrlOverride = server.baseUrl();
        // Packages signed with the fixture's key are accepted only because its public half is set
        // here.
        u.PublisherKey = key.PublicKey;
    }

    // The client has to exist before the list is fetched, and both the installed towns and the
    // list are needed before MarkUpdates can compare them. A failed load ends this helper before
    // any marking, but not the calling test.
    void check(TUpdater& u) {
        u.SetupHttpClient();
        u.ScanInstalledTowns();
        ASSERT_TRUE(u.LoadServerList(3));
        u.MarkUpdates();
    }

};

TEST_P(UpdateCycle, DownloadsVerifiesClosesInstallsAndRestarts) {
    const Variant v = GetParam();
    serve(v);
    // Starts the old main program, so that the installation has something to close.
    startHelper();
    testsupport::MessageRecorder messages;

    TUpdater u;
    configure(u);
    u.UpdaterOptions.UpdateMode = 1;
    check(u);
    // Fatal on failure, because the next line reads the first request.
    ASSERT_EQ(server.count("/upd/update.php"), 1);
    EXPECT_EQ(server.requests.front().target, "/upd/update.php");
    ASSERT_EQ(u.ServerProgramms.size(), 1u);
    EXPECT_TRUE(u.ServerProgramms[0]->UpdateAvailable);
    if (v == Variant::TraversalName) {
        EXPECT_TRUE(u.ServerTowns.empty()); // the refused package ends its section
    } else {
        ASSERT_EQ(u.ServerTowns.size(), 1u);
        // Alpha is already in the program folder, so this is an update and not a first
        // installation.
        EXPECT_TRUE(u.ServerTowns[0]->Installed);
        EXPECT_TRUE(u.ServerTowns[0]->UpdateAvailable);
    }

    const RunReport r = InstallRun(u);
    const QString work = root.filePath("appdata/velMORA/updater");
    EXPECT_EQ(u.WorkDir, work + "/");
    EXPECT_EQ(readAll(work + "/velmora_8710.sh"), velmoraScript);
    const bool alphaInstalls = v == Variant::Normal;
    // Only the Normal variant leaves the town package behind. A 404 or a mismatch must leave
    // neither the file nor its ".part".
    EXPECT_EQ(QFile::exists(work + "/alpha_200907.sh"), alphaInstalls);
    EXPECT_FALSE(QFile::exists(work + "/alpha_200907.sh.part"));
    // From appdata/velMORA/updater, "../../evil.sh" would lead to exactly this path.
    EXPECT_FALSE(QFile::exists(root.filePath("appdata/evil.sh")));
    // With the bad name the entry never got into ServerTowns, so there is no download to count.
    if (v != Variant::TraversalName) {
        EXPECT_EQ(server.count("/pkg/alpha.sh"), 1);
    }
    EXPECT_EQ(server.count("/pkg/velmora.sh"), 1);

    // One box before the main program was closed, and it closed normally.
    ASSERT_EQ(messages.texts(),
              QStringList{
                  "Для установки обновления необходимо закрыть вельМОРА.\n После нажатия кнопки Ок программа "
                  "будет закрыта автоматически."});
    EXPECT_TRUE(r.mainClosed);
    // QProcess may not have noticed the end yet, so it is given up to five seconds.
    EXPECT_TRUE(helper.state() == QProcess::NotRunning || helper.waitForFinished(5000));
    // The helper writes "term" when it gets the signal, so the line shows that it was asked to end
    // and could react.
    EXPECT_TRUE(readAll(root.filePath("fake.log")).contains("term"));

    // Both (or the one good) packages ran in queue order with "/D=<prog>" last.
    const QString dArg = "/D=" + QDir::cleanPath(prog);
    QStringList expected;
    // InstallRun queues towns before programs, so Alpha comes first in the log.
    if (alphaInstalls) expected << "alpha /S " + dArg;
    expected << "velmora /S " + dArg;
    // The log ends with a newline, which would otherwise give an empty last entry.
    EXPECT_EQ(QString::fromUtf8(readAll(root.filePath("pkg.log"))).split('\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(r.installerExit, 0);
    EXPECT_EQ(r.installed, alphaInstalls ? 2 : 1);
    // Entries that were installed leave the queue, and the file stays behind as valid XML with an
    // empty root.
    const auto queue = TFlatXml::Load(work + "/InstallList.xml");
    ASSERT_TRUE(queue.has_value());
    EXPECT_EQ(queue->root, "InstallList");
    EXPECT_TRUE(queue->children.empty());
    EXPECT_TRUE(readAll(work + "/InstallList.xml").contains("<InstallList/>"));

    // The check again finds the installed versions current.
    check(u);
    EXPECT_EQ(server.count("/upd/update.php"), 2);
    EXPECT_FALSE(u.ServerProgramms[0]->UpdateAvailable);
    // The version of the replaced executable itself, the same 8, 7, 1, 0 that serve lists for the
    // package.
    EXPECT_EQ(TUpdater::GetFileVersion(u.ProgramPath("velmora")), "8.7.1.0");
    if (alphaInstalls) {
        EXPECT_FALSE(u.ServerTowns[0]->UpdateAvailable);
    }

    ASSERT_TRUE(plat::shell().start(u.ProgramPath(u.MainProgramFileName()), {}, {}));
    // The first "start" came from the helper and the second must come from the new program.
    // Starting does not wait for the child, so the log is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(root.filePath("fake.log")).count("start") == 2; },
                                testsupport::kHangGuardMs));
}

// The last argument names the instances, and GoogleTest requires unique names of letters and
// digits, hence the plain words.
INSTANTIATE_TEST_SUITE_P(Variants, UpdateCycle,
                         ::testing::Values(Variant::Normal, Variant::Package404, Variant::BadSignature,
                                           Variant::TraversalName),
                         [](const auto& info) {
                             switch (info.param) {
                             case Variant::Normal:
                                 return "Normal";
                             case Variant::Package404:
                                 return "Package404";
                             case Variant::BadSignature:
                                 return "BadSignature";
                             case Variant::TraversalName:
                                 return "TraversalName";
                             }
                             return "Unknown";
                         });

} // namespace

namespace {

// These tests use TEST_F on a fixture made for parameters, so no parameter is set and GetParam
// must not be called in them.
class EngineNetwork : public UpdateCycle {};

TEST_F(EngineNetwork, DownloadKeepsTheOldFileOnFailureAndReportsProgress) {
    serve(Variant::Normal);
    TUpdater u;
    configure(u);
    u.SetupHttpClient();
    // No check runs in this test, so the work folder is set by hand.
    u.WorkDir = TUpdater::GetWorkDir(kEdition);
    ASSERT_FALSE(u.WorkDir.isEmpty());
    const QString target = u.WorkDir + "pkg.sh";
    // A failed download has to leave these old contents in place.
    writeFile(target, "previous");
    QByteArray sha;
    QStringList progress;
    const TProgressTarget sink = [&](const QString& t) { progress << t; };
    // Three times 1024 bytes, which the progress text below shows as 3Кб.
    const QByteArray payload(3072, 'p');
    server.route("/p", {200, payload});
    server.route("/gone", {404, "no"});
    // Builds a request whose signed statement carries the hash of signedBytes. Passing bytes other
    // than the served ones gives a valid signature over a hash that does not fit the answer.
    const auto request = [&](const QString& path, const QByteArray& signedBytes) {
        TUpdatedTown t;
        t.index = 1;
        t.filename = "pkg.sh";
        TPackageStatement s = t.Statement();
        s.sha256 = QCryptographicHash::hash(signedBytes, QCryptographicHash::Sha256).toHex();
        return TDownloadRequest{
            path, target, t.Statement(), QString::fromLatin1(s.Bytes().toBase64()), key.Sign(s.Bytes()), 0};
    };
    EXPECT_FALSE(u.DownloadFile(request(server.baseUrl() + "gone", payload), sink, sha));
    // The server answers 200 here; only the hash is wrong, since the statement was made for
    // "other".
    EXPECT_FALSE(u.DownloadFile(request(server.baseUrl() + "p", "other"), sink, sha));
    EXPECT_EQ(readAll(target), "previous");
    // The hash is handed out only on success, so two failures leave it empty.
    EXPECT_TRUE(sha.isEmpty());
    progress.clear();
    ASSERT_TRUE(u.DownloadFile(request(server.baseUrl() + "p", payload), sink, sha));
    EXPECT_EQ(readAll(target), payload);
    EXPECT_EQ(progress.last(), "Загружено 3Кб из 3Кб");
    // SHA-256 gives 32 bytes, written as 64 hexadecimal digits.
    EXPECT_EQ(sha.size(), 64);
    EXPECT_FALSE(u.DownloadFile(request("file://" + root.filePath("pkg/info.dat"), payload), sink, sha));

    // The login reaches the HTTP layer in every proxy mode, whatever ProxyAuth says.
    u.UpdaterOptions.ProxyLogin = "user";
    u.UpdaterOptions.ProxyPassword = "pass";
    for (int mode : {0, 1, 2, 3})
        for (bool auth : {false, true}) {
            u.UpdaterOptions.ProxyMode = static_cast<uint8_t>(mode);
            u.UpdaterOptions.ProxyAuth = auth;
            // The options reach the client's Settings through this call, so it is repeated for
            // each of the eight combinations.
            u.SetupHttpClient();
            EXPECT_EQ(u.HttpClient->Settings.proxyUser, "user") << mode << auth;
            EXPECT_EQ(u.HttpClient->Settings.proxyPassword, "pass") << mode << auth;
        }
    // Without a work folder nothing is fetched, written or queued.
    TUpdatedTown t;
    t.file = server.baseUrl() + "p";
    t.filename = "pkg.sh";
    t.edSignature = key.Sign(payload);
    // The downloads above already asked for this path, so the count is compared with its value
    // here and not with zero.
    const int before = server.count("/p");
    u.WorkDir.clear();
    EXPECT_FALSE(t.Download(u, sink));
    EXPECT_FALSE(t.Queue(u));
    EXPECT_FALSE(u.AddToInstallList(1, "A", "", "/x", 0, 0, false, "aa"));
    EXPECT_EQ(server.count("/p"), before);

    u.UpdaterOptions.ProxyMode = 9; // other values leave the access type alone
    u.SetupHttpClient();
    EXPECT_EQ(u.HttpClient->Settings.access, plat::HttpAccess::Proxy);
}

TEST_F(EngineNetwork, DownloadRefusesAFileNameThatIsNoBareName) {
    serve(Variant::Normal);
    TUpdater u;
    configure(u);
    u.SetupHttpClient();
    u.WorkDir = TUpdater::GetWorkDir(kEdition);
    ASSERT_FALSE(u.WorkDir.isEmpty());
    const QByteArray payload = "#!/bin/sh\necho evil\n";
    server.route("/evil", {200, payload});
    // Where "../evil.sh" would end up, one level above the work folder.
    const QString outside = QDir(u.WorkDir).absoluteFilePath("../evil.sh");
    // Entries made by hand, past the list reader's own check of the names.
    const auto refused = [&](auto entry, const char* name) {
        entry.file = server.baseUrl() + "evil";
        entry.filename = name;
        entry.edSignature = key.Sign(payload);
        return !entry.Download(u, {}) && !entry.Downloaded;
    };
    // A step to the parent, a subfolder, and a name that is itself a folder.
    for (const char* name : {"../evil.sh", "sub/evil.sh", ".."}) {
        EXPECT_TRUE(refused(TUpdatedTown{}, name)) << name;
        EXPECT_TRUE(refused(TUpdatedProgramm{}, name)) << name;
    }
    // No request at all: the name is judged before the network is used.
    EXPECT_EQ(server.count("/evil"), 0);
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(outside + ".part"));
}

TEST_F(EngineNetwork, CloseRunningProgramEndsEveryCopyAfterOneBox) {
    QProcess second;
    startHelper();
    second.start(QDir(prog).filePath("velmora"), {});
    ASSERT_TRUE(second.waitForStarted());
    // Both copies have to be up and logging before the signal, or their "term" lines could be
    // missing from the count at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(root.filePath("fake.log")).count("start") == 2; },
                                testsupport::kHangGuardMs));
    testsupport::MessageRecorder messages;
    TUpdater u;
    // The whole name has to match: "velmora2" does not hit the running "velmora", and an empty
    // name matches no process. Neither shows a box.
    EXPECT_EQ(u.CloseRunningProgram("velmora2", kEdition), 0);
    EXPECT_EQ(u.CloseRunningProgram("", kEdition), 0);
    EXPECT_TRUE(messages.shown.empty());
    // Letter case does not matter in the comparison.
    const qint64 last = u.CloseRunningProgram("VELMORA", kEdition);
    // With several copies closed, the result is the highest of their process ids.
    EXPECT_EQ(last, std::max(helper.processId(), second.processId()));
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Information);
    EXPECT_TRUE(second.waitForFinished(5000));
    // One line from each copy: both got the signal, though the user saw a single box.
    EXPECT_EQ(readAll(root.filePath("fake.log")).count("term"), 2);
}

} // namespace

namespace {

// A hostile server signing with the publisher's key offers packages for slots
// and versions their statements do not name.
class UpdateTrust : public UpdateCycle {
protected:
    // Configures the fixture's own updater and returns it. Later checks in a test use u directly,
    // so what it remembers from one check carries over to the next.
    TUpdater& updater() {
        configure(u);
        return u;
    }
    // Replaces the list served before, so a test can change the offer between two checks. The
    // Alpha script is served along with it; a test that needs another answer sets that route
    // afterwards.
    void serveList(const std::vector<townbuilder::Attributes>& towns,
                   const std::vector<townbuilder::Attributes>& programms) {
        townbuilder::UpdateListBuilder list;
        list.Towns = towns;
        list.Programms = programms;
        server.route("/upd/update.php", {200, list.Bytes()});
        server.route("/pkg/alpha.sh", {200, alphaScript});
    }
    // Returned unsigned. What is changed before SignPackage becomes part of the statement; what is
    // changed afterwards is only claimed by the list.
    townbuilder::Attributes alpha(const char* month) {
        auto t = townbuilder::TownPackage(12, "Alpha", server.baseUrl() + "pkg/alpha.sh", "alpha.sh");
        townbuilder::SetAttribute(t, "month", month);
        return t;
    }
    QString infoDat() const { return QDir(prog).filePath("Alpha/info.dat"); }
    QString work() const { return root.filePath("appdata/velMORA/updater/"); }
    TUpdater u;
};

TEST_F(UpdateTrust, AnOldPackageListedAsNewerIsNeitherDownloadedNorQueued) {
    // Alpha is installed as August 2009, one month newer than the July package offered below.
    townbuilder::writeInfoDat(QDir(prog).filePath("Alpha"), {.Year = 2009, .Month = 8, .Name = "Alpha"});
    const QByteArray installed = readAll(infoDat());
    auto replayed = alpha("7"); // signed as what it is: the July data
    townbuilder::SignPackage(replayed, true, alphaScript, key);
    // Changed after signing, so the list claims January 2099 while the signed statement still says
    // July 2009.
    townbuilder::SetAttribute(replayed, "year", "2099");
    townbuilder::SetAttribute(replayed, "month", "1");
    serveList({replayed}, {});
    check(updater());
    ASSERT_EQ(u.ServerTowns.size(), 1u);
    TUpdatedTown& t = *u.ServerTowns[0];
    EXPECT_TRUE(t.UpdateAvailable); // the list says 2099
    EXPECT_FALSE(t.Download(u, {}));
    EXPECT_EQ(u.LastDownloadError, "the package is not the one its statement names");
    // With the download refused, there is nothing that could be queued.
    EXPECT_FALSE(t.Queue(u));
    EXPECT_FALSE(QFile::exists(work() + "alpha.sh"));
    // Refused once, the offer is no update at the next check: no fetching it over and over.
    check(u);
    EXPECT_FALSE(u.ServerTowns[0]->UpdateAvailable);

    // Listed as what it is, it is no update, and a forced download is not queued.
    auto honest = alpha("7");
    townbuilder::SignPackage(honest, true, alphaScript, key);
    serveList({honest}, {});
    check(u);
    // Taken anew because the check has loaded another list into ServerTowns.
    TUpdatedTown& h = *u.ServerTowns[0];
    EXPECT_FALSE(h.UpdateAvailable);
    // The bytes fit the statement, so the download succeeds. Queue is the second barrier: it
    // compares the package with the installed August data and refuses July.
    EXPECT_TRUE(h.Download(u, {}));
    EXPECT_FALSE(h.Queue(u));
    // The queue file may not exist at all; if it does, it must not mention Alpha's index 12.
    EXPECT_FALSE(QFile::exists(work() + "InstallList.xml") &&
                 readAll(work() + "InstallList.xml").contains("12"));
    EXPECT_EQ(readAll(infoDat()), installed);
}

TEST_F(UpdateTrust, TownBytesOfferedAsTheMainProgramAreRefused) {
    auto town = alpha("8");
    townbuilder::SignPackage(town, true, alphaScript, key);
    auto programm = townbuilder::ProgrammPackage(100, "Программа", server.baseUrl() + "pkg/alpha.sh",
                                                 "alpha.sh", "velmora", 8, 7, 1, 0);
    // Moves the town's statement and signature to the program entry unchanged. Both are genuine
    // and fit the served bytes, so only what the statement names can give the mix-up away.
    for (const char* name : {"edStatement", "edSignature"})
        for (const auto& [k, v] : town)
            if (k == name) townbuilder::SetAttribute(programm, name, v);
    serveList({}, {programm});
    check(updater());
    ASSERT_EQ(u.ServerProgramms.size(), 1u);
    EXPECT_TRUE(u.ServerProgramms[0]->UpdateAvailable);
    EXPECT_FALSE(u.ServerProgramms[0]->Download(u, {}));
    // The package was requested once, and the refusal left no file behind.
    EXPECT_EQ(server.count("/pkg/alpha.sh"), 1);
    EXPECT_FALSE(QFile::exists(work() + "alpha.sh"));
    EXPECT_FALSE(u.LastDownloadError.isEmpty());
}

// A package whose data month is its own would be newer than the installed
// month's first day at every check: the installed version is remembered.
TEST_F(UpdateTrust, AnInstalledPackageIsNotOfferedAgain) {
    // Replaces the August file from SetUp, so the data on disk still says July after the
    // installation and the month alone cannot show that the package is in.
    writeFile(root.filePath("pkg/info.dat"),
              townbuilder::infoDatBytes({.Year = 2009, .Month = 7, .Name = "Alpha", .Extra = {"x", "12"}}));
    auto t = alpha("7");
    townbuilder::SignPackage(t, true, alphaScript, key);
    serveList({t}, {});
    check(updater());
    // An update although the month is the same, because nothing has been recorded for this town
    // yet.
    ASSERT_TRUE(u.ServerTowns[0]->UpdateAvailable);
    const RunReport r = InstallRun(u);
    EXPECT_EQ(r.installed, 1);
    check(u);
    EXPECT_FALSE(u.ServerTowns[0]->UpdateAvailable);
    // Downloading it again works, but Queue compares it with the recorded version and refuses.
    EXPECT_TRUE(u.ServerTowns[0]->Download(u, {}));
    EXPECT_FALSE(u.ServerTowns[0]->Queue(u));
    // A later package still is an update.
    auto later = alpha("7");
    // Same month, later day. It is set before signing, so the statement and the list agree on it.
    townbuilder::SetAttribute(later, "day", "16");
    townbuilder::SignPackage(later, true, alphaScript, key);
    serveList({later}, {});
    check(u);
    EXPECT_TRUE(u.ServerTowns[0]->UpdateAvailable);
}

TEST_F(UpdateTrust, PackagesNamedAfterTheWorkFolderFilesAreRefused) {
    TUpdater& up = updater();
    // Gives options.xml contents of its own, so that an overwritten file would differ in the final
    // comparison.
    up.UpdaterOptions.ProxyServer = "proxy.example";
    ASSERT_TRUE(up.UpdaterOptions.Save());
    const QByteArray options = readAll(work() + "options.xml");
    // The updater's own files, one of them in other letter case, and a name that only begins like
    // the install list.
    for (const char* name : {"options.xml", "OPTIONS.XML", "InstallList.xml", "InstallResult.xml",
                             "Installed.xml", "InstallList.xml.bad-1"}) {
        // An index other than Alpha's 12, so the data installed for Alpha plays no part in the
        // refusal.
        auto t = townbuilder::TownPackage(40, "New", server.baseUrl() + "pkg/alpha.sh", name);
        townbuilder::SignPackage(t, true, alphaScript, key);
        serveList({t}, {});
        check(up);
        // The list reader lets these names through, so it is Download that has to refuse them.
        ASSERT_EQ(up.ServerTowns.size(), 1u) << name;
        EXPECT_FALSE(up.ServerTowns[0]->Download(up, {})) << name;
        EXPECT_FALSE(up.ServerTowns[0]->Queue(up)) << name;
        // The real options.xml is left out because the test saved it itself; its contents are
        // compared after the loop.
        EXPECT_FALSE(QFile::exists(work() + name) && QString(name) != "options.xml") << name;
    }
    // Byte for byte the same after all six attempts.
    EXPECT_EQ(readAll(work() + "options.xml"), options);
}

// A flood far beyond the declared size, without a length, and a trickle of one
// byte a second: both fail early, and nothing is stored.
TEST_F(UpdateTrust, AFloodOrATrickleFailsWithoutAFile) {
    auto t = alpha("8");
    // 4 << 20 is 4,194,304 bytes, or 4 MiB.
    constexpr int64_t declared = 4 << 20;
    townbuilder::SetAttribute(t, "filesize", QString::number(declared));
    townbuilder::SignPackage(t, true, alphaScript, key);
    serveList({t}, {});
    // Past the cap the server can still hand over what the kernel's and the
    // client's buffers take; the flood is longer than that, so that the bytes
    // sent show the client stopped.
    const qint64 mostSent = PackageSizeCap(declared) + testsupport::SocketBufferBytes() + (8 << 20);
    testsupport::HttpRoute flood;
    // 16 MiB more than the limit checked below, so a client that read to the end would clearly
    // exceed it.
    flood.streamBytes = mostSent + (16 << 20);
    server.route("/pkg/alpha.sh", flood);
    check(updater());
    ASSERT_EQ(u.ServerTowns.size(), 1u);
    EXPECT_FALSE(u.ServerTowns[0]->Download(u, {}));
    EXPECT_EQ(u.LastDownloadError, "answer too long");
    EXPECT_LE(server.streamedBytes, mostSent) << server.streamedBytes;
    EXPECT_FALSE(QFile::exists(work() + "alpha.sh"));
    // The partial file goes too when the transfer is broken off.
    EXPECT_FALSE(QFile::exists(work() + "alpha.sh.part"));

    testsupport::HttpRoute trickle;
    trickle.body = alphaScript;
    // One byte a second, so the script could not arrive within the time allowed below.
    trickle.trickleMs = 1000;
    server.route("/pkg/alpha.sh", trickle);
    // The fixed part of the time allowed: 500 ms plus 1536 / 1024 = 1.5 s makes the two seconds.
    u.ListDeadlineMs = 500;
    // A window of 60 s is far longer than those two seconds, so the deadline ends the transfer and
    // not the check of its rate.
    u.RateWindowMs = 60000;
    u.MinBytesPerSecond = 1024; // 1536 declared bytes: 2 s in all
    u.ServerTowns[0]->filesize = 1536;
    u.SetupHttpClient();
    // Ended by the deadline: the trickle would take minutes.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(u.ServerTowns[0]->Download(u, {}));
    EXPECT_EQ(u.LastDownloadError, "download deadline passed");
    EXPECT_LT(clock.elapsed(), testsupport::kHangGuardMs);
    EXPECT_FALSE(QFile::exists(work() + "alpha.sh"));
}

// The real update centre, fetching its list through the proxy of the
// environment from a server that trickles, ends on SIGTERM in time and saves.
TEST_F(UpdateTrust, SigtermEndsTheUpdateCentreMidDownloadAndSavesItsOptions) {
    // The real executable is run from inside the program folder, next to the main program.
    ASSERT_TRUE(QFile::copy(UPDATER_PATH, QDir(prog).filePath("updater")));
    TUpdaterOptions o;
    // Needed before Save, since the work folder is derived from the edition name.
    o.EditionName = kEdition;
    // Makes the centre fetch the list by itself after the start, with nobody to press a button.
    // The value is also looked for in the saved file at the end.
    o.AutoCheckUpdate = true;
    o.UpdateMode = 1;
    ASSERT_TRUE(o.Save());
    // QFile::rename does not replace an existing file, so an old copy has to go first.
    QFile::remove(work() + "options.xml.keep");
    ASSERT_TRUE(QFile::rename(work() + "options.xml", work() + "options.xml.keep"));
    // The saved options come back only if the centre saves them on its way out;
    // it reads them first, so they are put back in place before it starts.
    ASSERT_TRUE(QFile::copy(work() + "options.xml.keep", work() + "options.xml"));
    testsupport::HttpRoute trickle;
    // At one byte a second these 100,000 bytes take nearly 28 hours.
    trickle.body = QByteArray(100000, ' ');
    trickle.trickleMs = 1000;
    server.route("/upd/update.php", trickle);

    QProcess centre;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Puts the child's work folder inside the fixture's folder, where the options were just saved.
    env.insert("XDG_DATA_HOME", root.filePath("appdata"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The centre runs as its own process and gets no SiteUrlOverride. With the test server as its
    // proxy, the request for the list arrives here all the same. The no_proxy variables are
    // removed because they could exempt the host.
    env.insert("http_proxy", server.baseUrl());
    env.remove("no_proxy");
    env.remove("NO_PROXY");
    centre.setProcessEnvironment(env);
    centre.start(QDir(prog).filePath("updater"), {});
    ASSERT_TRUE(centre.waitForStarted());
    // Mid-download: the list has begun to arrive, a byte a second of 100,000.
    bool arriving = false;
    // Only the list counts, and once set the flag stays set whatever else is requested. The server
    // runs in this process, so the callback comes while qWaitFor turns the event loop.
    server.OnTransferStarted = [&](const QByteArray& path) {
        arriving = arriving || path == "/upd/update.php";
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return arriving; }, testsupport::kHangGuardMs));
    // The callback holds a reference to the local variable, so it is removed as soon as it has
    // done its work.
    server.OnTransferStarted = {};
    // The centre has read its options by now, as it is already fetching. With the file gone,
    // finding one afterwards means that the centre wrote it.
    QFile::remove(work() + "options.xml");
    ::kill(static_cast<pid_t>(centre.processId()), SIGTERM);
    // The trickle would take more than a day; only the signal ends the centre this soon.
    const bool ended = centre.waitForFinished(testsupport::kHangGuardMs);
    // A centre that did not react is ended by force, so the test does not leave it running.
    if (!ended) centre.kill();
    EXPECT_TRUE(ended);
    // A process that SIGTERM simply kills is reported as CrashExit; NormalExit shows that the
    // centre handled the signal and left through its own exit.
    EXPECT_EQ(centre.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QFile::exists(work() + "options.xml"));
    // The file has to hold the value saved before the start, not just exist.
    EXPECT_TRUE(readAll(work() + "options.xml").contains("<AutoCheckUpdate>true</AutoCheckUpdate>"));
}

} // namespace
