// The update engine's rules: versions, info.dat as the update centre reads it,
// the update list, the marking of updates, the edition tables, size texts and
// the package signature check.
#include "platform/rtl.h"
#include "platform/xml.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hang_guard.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/update_list.h"
#include "updates/format_size.h"
#include "updates/install_list.h"
#include "updates/installed_towns.h"
#include "updates/package_check.h"
#include "updates/update_list.h"
#include "updates/updater.h"
#include "updates/updater_options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>

namespace {

using townbuilder::Attributes;

// The fields are compared in order, and the first one that differs decides. June 31 23:59 is not
// newer than July 1 00:00, because the month settles it before day, hour and minute are looked at.
// Equal versions are not older, so a town already at the server's version is not offered again.
TEST(Versions, TownComparisonByYearMonthDayHourMinute) {
    const TTownVersion installed{2009, 7, 1, 0, 0};
    const struct {
        TTownVersion server;
        bool older;
    } rows[] = {
        {{2009, 7, 1, 0, 0}, false}, {{2009, 7, 1, 0, 1}, true},    {{2009, 6, 31, 23, 59}, false},
        {{2010, 1, 1, 0, 0}, true},  {{2009, 7, 15, 10, 30}, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsTownOlder(installed, r.server), r.older)
            << r.server.year << "-" << r.server.month << "-" << r.server.day << " " << r.server.minute;
}

TEST(Versions, ProgramComparisonByFourNumbers) {
    const TProgrammVersion local{8, 7, 0, 477};
    EXPECT_FALSE(IsProgrammOlder(local, {8, 7, 0, 477}));
    EXPECT_TRUE(IsProgrammOlder(local, {8, 7, 1, 0}));
    EXPECT_FALSE(IsProgrammOlder(local, {8, 6, 9, 999}));
    EXPECT_TRUE(IsProgrammOlder({8, 9, 0, 0}, {8, 10, 0, 0})); // numbers, not text
}

// The first number goes to major and the text after the last dot read goes to build, so "1.2"
// gives 1.0.0.2. A piece that is not a whole number becomes 0 and spoils nothing else: "477 beta"
// gives build 0, and in "1.2.3.4.5" the rest after the third dot, "4.5", gives build 0 too.
TEST(Versions, ParseProgrammVersionTable) {
    const struct {
        const char* text;
        TProgrammVersion want;
    } rows[] = {
        {"8.7.0.477", {8, 7, 0, 477}},    {"1.2", {1, 0, 0, 2}},       {"", {0, 0, 0, 0}},
        {"a.b.c.d", {0, 0, 0, 0}},        {"1.2.3.4.5", {1, 2, 3, 0}}, {"8, 7, 0, 477", {0, 0, 0, 0}},
        {"8.7.0.477 beta", {8, 7, 0, 0}}, {"0.0.0.0", {0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        // Starting from nines shows up a field the parser leaves unwritten: the empty text has to
        // produce four zeros, not the old values.
        TProgrammVersion v{9, 9, 9, 9};
        ParseProgrammVersion(v, QString::fromUtf8(r.text));
        EXPECT_EQ(std::tie(v.major, v.minor, v.release, v.build),
                  std::tie(r.want.major, r.want.minor, r.want.release, r.want.build))
            << r.text;
    }
}

// Fields end with "*". A field that has its "*" must convert or the parse throws, while an
// unfinished last field is forgiven: "abc" at the end leaves the index at -1, but "abc*" throws.
// The fields after the index follow the same rule, and they take either a comma or a point as the
// decimal mark.
TEST(InstalledTowns, DescriptorTable) {
    const struct {
        const char* text;
        bool ok;
        int index;
    } rows[] = {
        {"2009*7*Alpha*", true, -1},
        {"2009*7*Alpha*x*12", true, 12},
        {"2009*7*Alpha*x*abc", true, -1},
        {"2009*7*Alpha*x*abc*", false, 0},
        {"2009*7*Alpha*x*12*zz*1", false, 0},
        {"2009*7*Alpha*x*12*1.5*zz", true, 12},
        {"2009*7*Alpha*x*12*1,5*2.5*", true, 12},
        {"x*7*A*", false, 0},
        {"", false, 0},
        {"2009*7*Alpha", true, -1},
    };
    for (const auto& r : rows) {
        // The index given in a failing row is only a filler, since the loop moves on before
        // comparing it.
        if (!r.ok) {
            EXPECT_THROW(ParseUpdaterDescriptor(QString::fromUtf8(r.text)), plat::ConvertError) << r.text;
            continue;
        }
        const TTownDescriptor d = ParseUpdaterDescriptor(QString::fromUtf8(r.text));
        EXPECT_EQ(d.year, 2009) << r.text;
        EXPECT_EQ(d.month, 7) << r.text;
        EXPECT_EQ(d.index, r.index) << r.text;
    }
    EXPECT_EQ(ParseUpdaterDescriptor("2009*7*Alpha*").name, "Alpha");
    EXPECT_EQ(ParseUpdaterDescriptor("2009*7*Alpha").name, ""); // no "*" after the name
}

// Folders are visited in name order, so which of two duplicates survives does not depend on the
// order the file system lists them in. A folder without an info.dat, such as "empty", adds nothing
// and raises no error.
TEST(InstalledTowns, ScanKeepsTheFirstOfDuplicatesInSortedOrder) {
    QTemporaryDir tmp;
    const QDir d(tmp.path());
    townbuilder::writeInfoDat(d.filePath("a1"), {.Name = "Alpha", .Extra = {"x", "12"}});
    // The index 12 is the same as in "a1", and that alone makes this a duplicate although the
    // names differ.
    townbuilder::writeInfoDat(d.filePath("a2"), {.Name = "Other", .Extra = {"x", "12"}});
    townbuilder::writeInfoDat(d.filePath("b1"), {.Name = "Beta"});
    // Neither Beta has an index, so the equal name is what drops this one.
    townbuilder::writeInfoDat(d.filePath("b2"), {.Name = "Beta"});
    // This differs from the first town only in case and is kept, so names are compared
    // case-sensitively.
    townbuilder::writeInfoDat(d.filePath("c"), {.Name = "alpha"});
    // Folders starting with a dot are scanned as well, and the dot sorts before the letters, which
    // puts this town first in the result.
    townbuilder::writeInfoDat(d.filePath(".hidden"), {.Year = 2008, .Name = "Hidden", .Extra = {"x", "3"}});
    // Two things are tried at once: the file name is found with a capital letter, and the
    // descriptor is found after a line that is not one.
    townbuilder::writeInfoDat(d.filePath("lines"),
                              {.Name = "Last", .Extra = {"x", "5"}, .EarlierLines = {"junk"}}, "Info.dat");
    QDir().mkpath(d.filePath("empty"));

    std::vector<std::unique_ptr<TUpdatedTown>> towns;
    ScanTownFolders(tmp.path(), towns);
    QStringList names;
    for (const auto& t : towns)
        names << t->tname + "/" + QString::number(t->index);
    EXPECT_EQ(names, (QStringList{"Hidden/3", "Alpha/12", "Beta/-1", "alpha/-1", "Last/5"}));
    EXPECT_EQ(towns[0]->Version.year, 2008);
    // A descriptor goes from year and month straight to the name, and the day comes out as 1. A
    // server version from later in the same month, such as July 15 against July 1, therefore
    // counts as newer.
    EXPECT_EQ(towns[1]->Version.day, 1);
    EXPECT_EQ(towns[1]->LocalFolder, d.filePath("a1"));
}

// Three folders are scanned and only "a" holds a regular info.dat. The other two must be passed
// over without an exception and without adding a town.
TEST(InstalledTowns, InfoDatThatIsNoRegularFileIsSkippedQuickly) {
    QTemporaryDir tmp;
    const QDir d(tmp.path());
    townbuilder::writeInfoDat(d.filePath("a"), {.Name = "Alpha"});
    QDir().mkpath(d.filePath("b"));
    // Reading /dev/zero never reaches an end of file, so a scan that followed this link and read
    // the whole file would not finish.
    ASSERT_TRUE(QFile::link("/dev/zero", d.filePath("b/info.dat")));
    QDir().mkpath(d.filePath("c"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d.filePath("c/info.dat")).constData(), 0600), 0);
    std::vector<std::unique_ptr<TUpdatedTown>> towns;
    QElapsedTimer clock;
    clock.start();
    ScanTownFolders(tmp.path(), towns); // a pipe opened for reading would wait for a writer for ever
    EXPECT_LT(clock.elapsed(), testsupport::kHangGuardMs);
    ASSERT_EQ(towns.size(), 1u);
}

// The exception leaves ScanTownFolders, but the towns found before it stay in the caller's vector:
// "a" was read, "b" threw, and "c" was never reached. A caller that catches the error holds a
// partial list.
TEST(InstalledTowns, MalformedDescriptorEndsTheScan) {
    QTemporaryDir tmp;
    const QDir d(tmp.path());
    townbuilder::writeInfoDat(d.filePath("a"), {.Name = "Alpha"});
    townbuilder::writeInfoDat(d.filePath("b"), {.RawDescriptor = QString("x*7*Bad*")});
    townbuilder::writeInfoDat(d.filePath("c"), {.Name = "Gamma"});
    std::vector<std::unique_ptr<TUpdatedTown>> towns;
    EXPECT_THROW(ScanTownFolders(tmp.path(), towns), plat::ConvertError);
    ASSERT_EQ(towns.size(), 1u);
    EXPECT_EQ(towns[0]->tname, "Alpha");
}

// The package file name is the town name in lower case plus ".bin", which is what the encoding
// test expects back as "альфа.bin".
Attributes town(int index, const QString& name) {
    return townbuilder::TownPackage(index, name, "http://h/" + name, name.toLower() + ".bin");
}

// The local file name is a parameter because the value table feeds bad ones through it. The
// version is fixed at 8.7.1.0.
Attributes programm(int index, const QString& localFile) {
    return townbuilder::ProgrammPackage(index, "P", "http://h/p", "p.bin", localFile, 8, 7, 1, 0);
}

// Holds the result of one parse and owns the packages, so it can be moved but not copied.
// References into it are good only as long as it lives.
struct Parsed {
    bool ok;
    std::vector<std::unique_ptr<TUpdatedTown>> towns;
    std::vector<std::unique_ptr<TUpdatedProgramm>> programms;
};

// Runs the builder's document through ParseUpdateList with "VELMORA" as the expected root. A test
// changes the builder and looks at what is left in the two lists.
Parsed parse(const townbuilder::UpdateListBuilder& b) {
    Parsed p;
    p.ok = ParseUpdateList(b.Bytes(), "VELMORA", p.towns, p.programms);
    return p;
}

// The Cyrillic name is what makes the encoding matter: a document decoded with the wrong one would
// give another town name and file name.
TEST(UpdateList, ReadsEveryAttributeInBothEncodings) {
    for (bool cp1251 : {false, true}) {
        townbuilder::UpdateListBuilder b;
        b.Cp1251 = cp1251;
        b.Towns = {town(12, "Альфа")};
        // ParseUpdateList hands the signature on as text and does not verify it, so this short
        // value is kept as it is. Verification is left to VerifySignature.
        townbuilder::SetAttribute(b.Towns[0], "edSignature", "c2ln");
        b.Programms = {programm(100, "velmora")};
        const Parsed p = parse(b);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.towns.size(), 1u);
        const TUpdatedTown& t = *p.towns[0];
        EXPECT_EQ(t.tname, "Альфа") << cp1251;
        EXPECT_EQ(std::tie(t.index, t.Version.year, t.Version.month, t.Version.day, t.Version.hour,
                           t.Version.minute),
                  std::make_tuple(12, 2009, 7, 15, 10, 30));
        EXPECT_EQ(t.filename, "альфа.bin");
        EXPECT_EQ(t.filesize, 1536);
        EXPECT_EQ(t.params, "/S");
        EXPECT_EQ(t.edSignature, "c2ln");
        EXPECT_FALSE(t.Installed);
        ASSERT_EQ(p.programms.size(), 1u);
        EXPECT_EQ(p.programms[0]->localFile, "velmora");
        EXPECT_TRUE(p.programms[0]->isDefault);
        EXPECT_EQ(p.programms[0]->Version.release, 1);
    }
}

// Reading a section stops at the first package that cannot be read. A stays, B fails for its
// missing attribute, and C is lost with it though nothing is wrong with it. The parse still
// succeeds and the program section is read in full.
TEST(UpdateList, BadPackageEndsItsSectionOnly) {
    townbuilder::UpdateListBuilder b;
    b.Towns = {town(1, "A"), town(2, "B"), town(3, "C")};
    townbuilder::RemoveAttribute(b.Towns[1], "mnem");
    b.Programms = {programm(100, "velmora")};
    Parsed p = parse(b);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.towns.size(), 1u);
    EXPECT_EQ(p.towns[0]->index, 1);
    EXPECT_EQ(p.programms.size(), 1u);

    // A comment between two packages ends the section just as a bad package does, so only A is
    // read.
    b.Towns = {town(1, "A"), town(2, "B")};
    b.CommentBeforeTown = 1;
    EXPECT_EQ(parse(b).towns.size(), 1u);
}

// Flags are numbers or words such as TRUE, and any number will do, but "yes" is refused. An action
// must fit in 0 to 255, and a size may not be negative. A file name must be a bare name: a slash,
// a backslash, ".." or an empty value is refused, while a space is fine. Each list holds one town,
// so a refused value leaves it empty.
TEST(UpdateList, ValueTableForConversionsAndNames) {
    const struct {
        const char* attribute;
        const char* value;
        bool kept;
    } rows[] = {
        {"isDefault", "TRUE", true},    {"isDefault", "0", true},          {"isDefault", "2", true},
        {"isDefault", "yes", false},    {"action", "255", true},           {"action", "256", false},
        {"year", "20x9", false},        {"filesize", "-1", false},         {"filename", "../x.bin", false},
        {"filename", "a/b.bin", false}, {"filename", "a\\b.bin", false},   {"filename", "..", false},
        {"filename", "", false},        {"filename", "ok name.bin", true},
    };
    for (const auto& r : rows) {
        townbuilder::UpdateListBuilder b;
        b.Towns = {town(1, "A")};
        townbuilder::SetAttribute(b.Towns[0], r.attribute, r.value);
        EXPECT_EQ(parse(b).towns.size(), r.kept ? 1u : 0u) << r.attribute << "=" << r.value;
    }
    // A program's local file name is held to the same rule: no way up out of a folder, no absolute
    // path, not empty.
    for (const char* bad : {"../velmora", "/usr/bin/velmora", ""}) {
        townbuilder::UpdateListBuilder b;
        b.Programms = {programm(100, bad)};
        EXPECT_TRUE(parse(b).programms.empty()) << bad;
    }
}

// False means the document as a whole is unusable: another root, no bytes, or broken XML. A proper
// root without its sections is a valid list with nothing in it, and callers must tell the two
// apart by the return value, not by empty lists.
TEST(UpdateList, RootAndSections) {
    townbuilder::UpdateListBuilder b;
    b.Root = "TARVIN";
    EXPECT_FALSE(parse(b).ok);
    std::vector<std::unique_ptr<TUpdatedTown>> t;
    std::vector<std::unique_ptr<TUpdatedProgramm>> p;
    EXPECT_FALSE(ParseUpdateList({}, "VELMORA", t, p));
    EXPECT_FALSE(ParseUpdateList("<VELMORA><broken", "VELMORA", t, p));
    b.Root = "VELMORA";
    b.TownSection = b.ProgrammSection = false;
    const Parsed none = parse(b);
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.towns.empty() && none.programms.empty());
}

// Every server version here is a month newer than every installed one, so the outcome rests on the
// matching of towns alone.
TEST(Updater, MarksInstalledAndUpdates) {
    TUpdater u;
    auto installed = [&](int index, const QString& name, int month) {
        auto t = std::make_unique<TUpdatedTown>();
        t->index = index;
        t->tname = name;
        t->Version = {2009, month, 1, 0, 0};
        u.InstalledTowns.push_back(std::move(t));
    };
    installed(3, "Alpha", 7);  // matches server index 5 by name
    installed(-1, "Beta", 7);  // by name only
    installed(-1, "Gamma", 7); // a server town with index -1 is never an update
    auto server = [&](int index, const QString& name) {
        auto t = std::make_unique<TUpdatedTown>();
        t->index = index;
        t->tname = name;
        t->Version = {2009, 8, 1, 0, 0};
        u.ServerTowns.push_back(std::move(t));
    };
    server(5, "Alpha");
    server(7, "Beta");
    // Delta has the same index, -1, as Beta and Gamma. It must stay unmarked, so two towns without
    // an index are not taken for the same town.
    server(-1, "Delta");
    server(9, "Omega");
    u.MarkUpdates();
    EXPECT_TRUE(u.ServerTowns[0]->UpdateAvailable);
    // The mark is set on both sides of a match, on the server's entry and on the installed one.
    EXPECT_TRUE(u.InstalledTowns[0]->UpdateAvailable);
    EXPECT_TRUE(u.ServerTowns[1]->UpdateAvailable);
    EXPECT_FALSE(u.ServerTowns[2]->UpdateAvailable);
    // Omega is newer than anything installed but matches no installed town by index or name, so it
    // is no update.
    EXPECT_FALSE(u.ServerTowns[3]->UpdateAvailable);
}

// After an installer run a queued package has failed when its result is not 0 or
// when it has none at all; a package that was not queued has not, whatever the
// results say. Without a run (the installer did not start) every queued one failed.
// A failed package is not marked as an update again in this run.
TEST(Updater, AQueuedPackageWithoutAnInstallResultHasFailed) {
    const struct {
        const char* name;
        bool programm;
        bool queued;
        std::optional<int> result;
        // Applies only when the installer ran. Without a run the expected failure is simply
        // whether the package was queued.
        bool failedAfterARun;
    } packages[] = {
        {"queued, installed", false, true, 0, false},
        {"queued, failed", false, true, 3, true},
        {"queued, no result", false, true, std::nullopt, true},
        {"not queued, a failed result", false, false, 3, false},
        {"not queued, no result", false, false, std::nullopt, false},
        {"not queued, installed", false, false, 0, false},
        {"program queued, no result", true, true, std::nullopt, true},
        {"program not queued, a failed result", true, false, 1, false},
    };
    // The results file is written in both rounds. In the second it must be ignored: the first
    // package has result 0 there and still counts as failed.
    for (const bool ran : {true, false}) {
        SCOPED_TRACE(ran ? "the installer ran" : "the installer did not start");
        QTemporaryDir tmp;
        TUpdater u;
        // The closing slash is needed because file names are appended to WorkDir directly.
        u.WorkDir = tmp.path() + u'/';
        std::vector<int32_t> queued;
        std::vector<std::pair<int32_t, int>> results;
        int32_t index = 0;
        for (const auto& p : packages) {
            ++index;
            const QString name = QStringLiteral("Town %1").arg(index);
            if (p.programm) {
                auto programm = std::make_unique<TUpdatedProgramm>();
                programm->index = index;
                programm->tname = name;
                // No program file of this name is there, and the program row that has not failed
                // is still expected to be offered.
                programm->localFile = QStringLiteral("absent-%1").arg(index);
                programm->file = QStringLiteral("p%1.sh").arg(index);
                programm->Version = {8, 7, 1, 0};
                u.ServerProgramms.push_back(std::move(programm));
            } else {
                // The installed and the server town share index and name and are a month apart, so
                // MarkUpdates would offer each town if no failure held it back.
                auto installed = std::make_unique<TUpdatedTown>();
                installed->index = index;
                installed->tname = name;
                installed->Version = {2009, 7, 1, 0, 0};
                u.InstalledTowns.push_back(std::move(installed));
                auto town = std::make_unique<TUpdatedTown>();
                town->index = index;
                town->tname = name;
                town->file = QStringLiteral("t%1.sh").arg(index);
                town->Version = {2009, 8, 1, 0, 0};
                u.ServerTowns.push_back(std::move(town));
            }
            if (p.queued) queued.push_back(index);
            // A package without a result is left out of the file altogether, which is different
            // from a result of 0.
            if (p.result) results.emplace_back(index, *p.result);
        }
        ASSERT_TRUE(WriteInstallResults(u.WorkDir + QString::fromLatin1(kInstallResultFileName), results));
        // The order matters: NoteFailedInstalls takes its results from the file just written, and
        // MarkUpdates must come after it to leave out the failed packages.
        u.NoteFailedInstalls(queued, ran);
        u.MarkUpdates();
        size_t towns = 0, programms = 0, failed = 0;
        for (const auto& p : packages) {
            const bool expectFailed = ran ? p.failedAfterARun : p.queued;
            failed += expectFailed ? 1 : 0;
            // Towns and programs were put into separate lists in table order, so each list has its
            // own counter, and only the one for the current kind moves on.
            const bool offered = p.programm ? u.ServerProgramms[programms++]->UpdateAvailable
                                            : u.ServerTowns[towns++]->UpdateAvailable;
            EXPECT_EQ(offered, !expectFailed) << p.name;
        }
        // That makes 3 after a run (two towns and one program) and 4 without one, when the queued
        // town with result 0 joins them.
        EXPECT_EQ(u.FailedOffers.size(), failed);
    }
}

// Edition names are matched without regard to case, Cyrillic included. An unknown name falls back
// to a default, and the two tables have different ones: "tarvin" for the program and "tar-vin" for
// the folder.
TEST(Updater, EditionTablesAndWorkDir) {
    EXPECT_EQ(TUpdater::GetExeBaseName("ВЕЛЬМОРА"), "velMORA");
    EXPECT_EQ(TUpdater::GetEditionFolder("вельмора"), "velMORA");
    EXPECT_EQ(TUpdater::GetEditionFolder("ОРНЕСТА"), "Ornesta");
    EXPECT_EQ(TUpdater::GetExeBaseName("Unknown"), "tarvin");
    EXPECT_EQ(TUpdater::GetEditionFolder("Unknown"), "tar-vin");
    for (int n = 0; n <= 6; ++n) {
        const QString url = TUpdater::GetSiteUrl(n);
        EXPECT_TRUE(url.startsWith("http://") && url.endsWith("/")) << n;
    }
    EXPECT_EQ(TUpdater::GetSiteUrl(0), TUpdater::GetSiteUrl(6));

    QTemporaryDir tmp;
    // The variable belongs to the whole process and is put back at the end. The checks in between
    // are EXPECTs, which do not leave the test early, so the restoring line is reached.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (tmp.path() + "/fresh/share").toUtf8());
    // None of the folders below the temporary one exist yet: GetWorkDir creates the whole chain
    // and returns it with a closing slash.
    EXPECT_EQ(TUpdater::GetWorkDir("вельМОРА"), tmp.path() + "/fresh/share/velMORA/updater/");
    EXPECT_TRUE(QDir(tmp.path() + "/fresh/share/velMORA/updater").exists());
    // An ordinary file where the data folder should be makes creating the subfolders impossible.
    // GetWorkDir reports that with an empty string, which callers must check before appending a
    // file name.
    QFile blocker(tmp.path() + "/file");
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    qputenv("XDG_DATA_HOME", (tmp.path() + "/file").toUtf8());
    EXPECT_EQ(TUpdater::GetWorkDir("вельМОРА"), "");
    qputenv("XDG_DATA_HOME", saved);
}

// Sizes are divided by 1024 per unit and rounded to one decimal, with a comma and no trailing
// ",0": 1280 / 1024 is 1.25 and becomes "1,3Кб". The unit is chosen before rounding, so 1048575
// bytes, just under 1024 Кб, shows as "1024Кб" and not "1Мб". A negative size reads as zero.
TEST(Sizes, FormatSizeTable) {
    const struct {
        int64_t bytes;
        const char* text;
    } rows[] = {
        {0, "0б"},           {1023, "1023б"},  {1024, "1Кб"},       {1536, "1,5Кб"},     {1280, "1,3Кб"},
        {1048575, "1024Кб"}, {1048576, "1Мб"}, {1073741824, "1Гб"}, {5368709120, "5Гб"}, {-1, "0б"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatSize(r.bytes), QString::fromUtf8(r.text)) << r.bytes;
}

// VerifySignature answers false for every kind of bad input tried, including text that is not
// base64 and a key of the wrong length, so a caller needs no separate error path.
TEST(PackageCheck, SignatureRefusesWhatItMust) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("pkg.bin");
    const QByteArray data = "#!/bin/sh\necho package\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    // Closing writes out the buffered bytes before FileSha256 opens the same path further down.
    f.close();
    const townbuilder::TestSigningKey key, other;
    const QString sig = key.Sign(data);
    EXPECT_TRUE(VerifySignature(data, sig, key.PublicKey));
    EXPECT_FALSE(VerifySignature(data, sig, other.PublicKey));
    EXPECT_FALSE(VerifySignature(data + "x", sig, key.PublicKey));
    EXPECT_FALSE(VerifySignature(data, "", key.PublicKey));
    EXPECT_FALSE(VerifySignature(data, "not base64!", key.PublicKey));
    EXPECT_FALSE(VerifySignature(data, sig, QByteArray(5, 'k')));
    EXPECT_EQ(BuildPublisherKey().size(), 32);
    // The hash comes as text, two hex digits for each of the 32 bytes. A file that cannot be read
    // gives no value rather than an empty hash.
    EXPECT_EQ(FileSha256(path)->size(), 64);
    EXPECT_FALSE(FileSha256(tmp.filePath("missing")).has_value());
}

// Each field is bound: a statement changed in any of them, or written with a
// separator inside a value, reads back as itself or not at all.
TEST(PackageCheck, StatementBindsEveryFieldAndHasOneText) {
    const TPackageStatement base{"town", 12, "2009.7.15.10.30", "alpha.sh", "/S", "", "ab12"};
    const auto parsed = TPackageStatement::Parse(base.Bytes());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, base);
    // One copy for each field, with a single field changed in each. A new field in
    // TPackageStatement needs a further copy here, or nothing checks that it is bound.
    std::vector<TPackageStatement> changed(7, base);
    changed[0].kind = "programm";
    changed[1].index = 100;
    changed[2].version = "2099.1.15.10.30";
    changed[3].filename = "options.xml";
    // Written out raw, this value would look like the end of one field and the start of the next.
    // It must come back as one params value with localFile still empty.
    changed[4].params = "/S\nlocalFile=x";
    changed[5].localFile = "velmora";
    changed[6].sha256 = "ab13";
    for (const TPackageStatement& c : changed) {
        EXPECT_NE(c.Bytes(), base.Bytes());
        const auto back = TPackageStatement::Parse(c.Bytes());
        ASSERT_TRUE(back.has_value()) << c.Bytes().constData();
        EXPECT_EQ(*back, c);
    }
    // These are near misses of a valid statement: nothing at all, the last byte cut off, an extra
    // line, a second spelling of the same number ("012" for 12), and a wrong field name. Accepting
    // "012" would give one statement two texts, while a signature covers only one exact sequence
    // of bytes.
    for (const QByteArray& bad : {QByteArray(), base.Bytes().chopped(1), base.Bytes() + "x=1\n",
                                  QByteArray(base.Bytes()).replace("index=12", "index=012"),
                                  QByteArray(base.Bytes()).replace("kind=", "kinds=")})
        EXPECT_FALSE(TPackageStatement::Parse(bad).has_value()) << bad.constData();
}

} // namespace

namespace {

// 200,000 nested elements inside the part of each document that is read, and
// inside a part that is not: every reader refuses them at the first element too
// deep, without going through the rest of the document.
TEST(HostileXml, DeepNestingIsRefusedAtTheFirstElementTooDeepByEveryReader) {
    // The opening tags take 600,000 bytes and the closing ones 800,000, so each document is about
    // 1.4 million bytes long.
    QByteArray deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    QTemporaryDir tmp;
    const QString path = tmp.filePath("doc.xml");
    // The file is closed when the lambda returns, so the bytes are on disk before a reader opens
    // the path.
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray town =
        townbuilder::UpdateListBuilder{.Towns = {townbuilder::TownPackage(1, "A", "http://h/a", "a")}}
            .Bytes();
    struct Case {
        const char* reader;
        QByteArray bytes;
        // The update list readers build their document in memory again, while the others read the
        // shared path, so the case's bytes must be written before this is called.
        std::function<bool()> accepted;
        bool streams = false; // reads the file as it parses, without the depth check
    };
    TUpdaterOptions o;
    const Case cases[] = {
        {"update list in a package", QByteArray(town).replace("/>", ">" + deep + "</town>"),
         [&] {
             std::vector<std::unique_ptr<TUpdatedTown>> t;
             std::vector<std::unique_ptr<TUpdatedProgramm>> p;
             return ParseUpdateList(QByteArray(town).replace("/>", ">" + deep + "</town>"), "VELMORA", t, p);
         }},
        {"update list beside the sections", QByteArray(town).replace("</VELMORA>", deep + "</VELMORA>"),
         [&] {
             std::vector<std::unique_ptr<TUpdatedTown>> t;
             std::vector<std::unique_ptr<TUpdatedProgramm>> p;
             return ParseUpdateList(QByteArray(town).replace("</VELMORA>", deep + "</VELMORA>"), "VELMORA", t,
                                    p);
         }},
        {"install queue", "<InstallList><package index=\"1\"/>" + deep + "</InstallList>",
         [&] { return TFlatXml::Load(path).has_value(); }, true},
        {"install result",
         "<InstallResult><package index=\"1\" result=\"0\">" + deep + "</package></InstallResult>",
         [&] { return !ReadInstallResults(path).empty(); }, true},
        {"update centre options",
         "<Updater><Options><AutoCheckUpdate>false" + deep + "</AutoCheckUpdate></Options></Updater>",
         [&] {
             // Resetting to the defaults keeps a value from an earlier load from counting. The
             // option is on by default, so finding it off proves that the document was read.
             o = TUpdaterOptions{};
             o.LoadFrom(path);
             return !o.AutoCheckUpdate;
         }},
    };
    for (const Case& c : cases) {
        write(c.bytes);
        // The depth check reads a few elements, a streaming reader a few blocks of the file.
        const long long checked = plat::XmlDepthCheckedElements();
        const qint64 read = testsupport::bytesReadSoFar();
        EXPECT_FALSE(c.accepted()) << c.reader;
        const long long elements = plat::XmlDepthCheckedElements() - checked;
        if (c.streams) {
            // An eighth of the document is about 175,000 bytes, well short of the opening tags
            // alone, so a reader that went on through the nesting would go over it.
            EXPECT_LT(testsupport::bytesReadSoFar() - read, c.bytes.size() / 8) << c.reader;
        } else {
            // The lower bound shows that the depth check really ran on this document. Without it,
            // a refusal for some other reason would pass too.
            EXPECT_GT(elements, 3) << c.reader;
        }
        EXPECT_LT(elements, 20) << c.reader;
    }
    // The same documents without the nesting are read.
    write("<Updater><Options><AutoCheckUpdate>false</AutoCheckUpdate></Options></Updater>");
    // The numbers 4 and 3 are places in the table above, the options and the install result, and
    // must follow it if rows are added or moved.
    EXPECT_TRUE(cases[4].accepted());
    write("<InstallResult><package index=\"1\" result=\"0\"/></InstallResult>");
    EXPECT_TRUE(cases[3].accepted());
}

// Each reader takes a document nested exactly to its limit and refuses one a
// level deeper, whether the extra level is inside an entry or beside it.
TEST(HostileXml, NestingAtEachReadersLimitIsReadAndOneLevelDeeperIsNot) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("doc.xml");
    const QByteArray town =
        townbuilder::UpdateListBuilder{.Towns = {townbuilder::TownPackage(1, "A", "http://h/a", "a")}}
            .Bytes();
    const auto updateList = [](const QByteArray& bytes) {
        std::vector<std::unique_ptr<TUpdatedTown>> t;
        std::vector<std::unique_ptr<TUpdatedProgramm>> p;
        // The return value is not enough, since a parse can succeed with a section cut short; the
        // package itself has to be there.
        return ParseUpdateList(bytes, "VELMORA", t, p) && t.size() == 1;
    };
    const auto fromFile = [&](const QByteArray& bytes, const std::function<bool()>& read) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
        // The reader opens the same path, so the buffered bytes have to be written out first.
        f.close();
        return read();
    };
    const auto queue = [&](const QByteArray& bytes) {
        return fromFile(bytes, [&] { return TFlatXml::Load(path).has_value(); });
    };
    const auto results = [&](const QByteArray& bytes) {
        return fromFile(bytes, [&] { return ReadInstallResults(path).size() == 1; });
    };
    const auto options = [&](const QByteArray& bytes) {
        return fromFile(bytes, [&] {
            TUpdaterOptions o;
            o.LoadFrom(path);
            return !o.AutoCheckUpdate;
        });
    };
    // The tag is left open on purpose: a row ends it with "/>" for an empty package or with ">" to
    // put an element inside.
    const QByteArray package = "<package index=\"1\" result=\"0\"";
    const QByteArray option = "<Updater><Options><AutoCheckUpdate>false";
    const struct {
        const char* what;
        std::function<bool(const QByteArray&)> read;
        // For the install queue the limit is two levels, list and package. Inside the package,
        // <x/> is a third level; beside it, <s> is the second and <x/> the third. The update list
        // and the options have a limit of three, so there <x/> stands at level four in both
        // variants.
        QByteArray atLimit, deeper, deeperBeside;
    } rows[] = {
        {"update list", updateList, town, QByteArray(town).replace("/>", "><x/></town>"),
         QByteArray(town).replace("</VELMORA>", "<s><t><x/></t></s></VELMORA>")},
        {"install queue", queue, "<InstallList>" + package + "/></InstallList>",
         "<InstallList>" + package + "><x/></package></InstallList>",
         "<InstallList>" + package + "/><s><x/></s></InstallList>"},
        {"install result", results, "<InstallResult>" + package + "/></InstallResult>",
         "<InstallResult>" + package + "><x/></package></InstallResult>",
         "<InstallResult>" + package + "/><s><x/></s></InstallResult>"},
        {"update centre options", options, option + "</AutoCheckUpdate></Options></Updater>",
         option + "<x/></AutoCheckUpdate></Options></Updater>",
         option + "</AutoCheckUpdate><s><x/></s></Options></Updater>"},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(r.read(r.atLimit)) << r.what;
        EXPECT_FALSE(r.read(r.deeper)) << r.what;
        EXPECT_FALSE(r.read(r.deeperBeside)) << r.what;
    }
}

// Starts from a valid signature and changes only its length, by one byte either way, so the
// refusals cannot come from wrong contents or bad base64.
TEST(PackageCheck, SignatureOfAnyOtherLengthIsRefused) {
    const QByteArray data = "#!/bin/sh\necho package\n";
    const townbuilder::TestSigningKey key;
    const QByteArray raw = QByteArray::fromBase64(key.Sign(data).toLatin1());
    ASSERT_EQ(raw.size(), 64);
    // The decoded and re-encoded signature must still pass; otherwise the refusals below could be
    // blamed on the conversion.
    EXPECT_TRUE(VerifySignature(data, QString::fromLatin1(raw.toBase64()), key.PublicKey));
    // The checked bytes are the same in both: only the length is wrong.
    EXPECT_FALSE(VerifySignature(data, QString::fromLatin1((raw + '\0').toBase64()), key.PublicKey));
    EXPECT_FALSE(VerifySignature(data, QString::fromLatin1(raw.left(63).toBase64()), key.PublicKey));
}

} // namespace
