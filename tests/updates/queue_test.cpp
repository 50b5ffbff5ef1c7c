// The install queue, the update centre's options.xml and the package runner.
#include "platform/fs.h"
#include "tests/support/hang_guard.h"
#include "townbuilder/update_list.h"
#include "towndata/scrambler.h"
#include "updates/install_list.h"
#include "updates/package_check.h"
#include "updates/package_runner.h"
#include "updates/updater_options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks the path a package takes from the install queue to a run, and how the updater's options
// survive a save and a load. The queue and options tests work on files in a temporary folder and
// judge the code by what it leaves on disk. The runner tests write small shell scripts as
// packages, sign a statement for each entry with a test key, and run the list. They then compare
// three traces: the log the scripts wrote, the entries still in the list, and the recorded
// results. The last tests cover argument splitting and the installer program itself.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Has to return void because ASSERT_TRUE leaves the function with a plain return. A failed open
// ends only this helper, so the calling test goes on with the failure already recorded. WriteOnly
// truncates, and the file is flushed and closed when f goes out of scope, so the bytes are on disk
// for the next reader.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(InstallList, CreatesAppendsInAttributeOrderAndKeepsIndexesUnique) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("InstallList.xml");
    // The values fill the entry by position, in the same order as the attributes expected below:
    // index, name, path, params, action, wait, selfclose, sha256, statement, signature. Reordering
    // the fields would shift values silently wherever the types still fit.
    EXPECT_EQ(AppendToInstallList(path, {12, "Альфа", "/w/a.bin", "/S", 0, 0, false, "ab12", "c3Q=", "c2ln"}),
              TQueueResult::Appended);
    EXPECT_EQ(AppendToInstallList(path, {101, "Центр", "/w/u.bin", "", 1, 0, true, "cd34", "", ""}),
              TQueueResult::Appended);
    // Compares the whole file, so the indentation, the attribute order and the capitalised True
    // and False are part of the format. The second append must keep the first entry and add its
    // own after it.
    EXPECT_EQ(
        readAll(path),
        QString(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<InstallList>\n"
            "  <package index=\"12\" name=\"Альфа\" path=\"/w/a.bin\" params=\"/S\" action=\"0\" wait=\"0\" "
            "selfclose=\"False\" sha256=\"ab12\" statement=\"c3Q=\" signature=\"c2ln\"/>\n"
            "  <package index=\"101\" name=\"Центр\" path=\"/w/u.bin\" params=\"\" action=\"1\" wait=\"0\" "
            "selfclose=\"True\" sha256=\"cd34\" statement=\"\" signature=\"\"/>\n</InstallList>\n")
            .toUtf8());

    // A leftover "012" is index 12: nothing is appended, the entry now names the new file.
    writeFile(path, "<?xml version=\"1.0\"?><InstallList><package index=\"012\" name=\"old\" path=\"/w/old\" "
                    "params=\"\" action=\"0\" wait=\"0\" selfclose=\"False\" sha256=\"00\"/></InstallList>");
    // Indexes are matched as numbers, so 12 finds "012". The path and digest are replaced while
    // the old spelling of the index stays, as the checks below show. This entry gives no statement
    // or signature, which leaves both at their defaults.
    EXPECT_EQ(AppendToInstallList(path, {12, "Альфа", "/w/a.bin", "/S", 0, 0, false, "ab12"}),
              TQueueResult::AlreadyQueued);
    const auto doc = TFlatXml::Load(path);
    // Stops the test before children[0] is touched if the file did not load or holds another
    // number of entries.
    ASSERT_TRUE(doc && doc->children.size() == 1);
    EXPECT_EQ(doc->children[0].value("index"), "012");
    EXPECT_EQ(doc->children[0].value("path"), "/w/a.bin");
    EXPECT_EQ(doc->children[0].value("sha256"), "ab12");
}

TEST(InstallList, UnparsableQueueIsSetAside) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("InstallList.xml");
    // Two ways to be unusable: XML that is cut off, and XML that parses but has another root
    // element. Both must give a new queue holding just the appended entry.
    for (const QByteArray& bad : {QByteArray("<InstallList><package"), QByteArray("<Other/>")}) {
        writeFile(path, bad);
        EXPECT_EQ(AppendToInstallList(path, {7, "A", "/w/a", "", 0, 0, false, "aa"}), TQueueResult::Appended);
        const auto doc = TFlatXml::Load(path);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->children.size(), 1u);
        // The copy is found by pattern because the end of its name is not fixed here. It must hold
        // the old bytes unchanged, and it is removed before the next round so that the count of
        // one holds again.
        const QStringList aside = QDir(tmp.path()).entryList({"InstallList.xml.bad-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(tmp.filePath(aside[0])), bad);
        QFile::remove(tmp.filePath(aside[0]));
    }
    // The parent folders do not exist, so nothing can be written. The call reports Failed and does
    // not pass for an append.
    EXPECT_EQ(
        AppendToInstallList(tmp.filePath("no/such/InstallList.xml"), {7, "A", "/w/a", "", 0, 0, false, "aa"}),
        TQueueResult::Failed);
}

// Points XDG_DATA_HOME at the temporary folder, so that per-user data written by these tests does
// not land in the account's own folder. The old value is read before it is replaced. An unset
// variable reads as empty and is put back as empty, which the XDG convention treats as unset.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", tmp.path().toUtf8());
        path = tmp.filePath("options.xml");
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }
    // Wraps the given elements in the Updater and Options elements, so a test spells out only the
    // part it is about. The result starts from a default object, so whatever the file does not
    // supply shows its default.
    TUpdaterOptions load(const QByteArray& options) {
        writeFile(path, "<?xml version=\"1.0\"?><Updater><Options>" + options + "</Options></Updater>");
        TUpdaterOptions o;
        o.EditionName = "вельМОРА";
        o.LoadFrom(path);
        return o;
    }
    QTemporaryDir tmp;
    QByteArray saved;
    QString path;
};

TEST_F(Options, RoundTripWithSealedPassword) {
    TUpdaterOptions o;
    o.EditionName = "вельМОРА";
    // The switch, the two modes and the port differ from the defaults, so a field dropped on the
    // way out or back in shows up in the comparison below.
    o.AutoCheckUpdate = false;
    o.UpdateMode = 1;
    o.ProxyMode = 3;
    o.ProxyServer = "proxy.local";
    o.ProxyPort = 3128;
    o.ProxyAuth = true;
    o.ProxyLogin = "user";
    o.ProxyPassword = "пароль s3cret";
    ASSERT_TRUE(o.SaveTo(path));
    const QByteArray bytes = readAll(path);
    // The password must not appear in clear text. Only its Latin part is searched for, which is
    // enough to notice an unsealed value.
    EXPECT_FALSE(bytes.contains("s3cret"));
    // The elements are fixed in order and layout up to the opening tag of the password. The check
    // stops there because the sealed text after it is not predicted by the test.
    EXPECT_TRUE(
        bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Updater>\n  <Options>\n"
                         "    <AutoCheckUpdate>false</AutoCheckUpdate>\n    <UpdateMode>1</UpdateMode>\n"
                         "    <ProxyMode>3</ProxyMode>\n    <ProxyServer>proxy.local</ProxyServer>\n"
                         "    <ProxyPort>3128</ProxyPort>\n    <ProxyAuth>true</ProxyAuth>\n"
                         "    <ProxyLogin>user</ProxyLogin>\n    <ProxyPassword>"))
        << bytes.constData();
    // The mask 0777 drops the file type bits and keeps the permissions. 0600 means that only the
    // owner reads and writes the key, and the next test shows that a key with wider rights is
    // refused.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(o.SecretKeyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TUpdaterOptions back;
    back.EditionName = "вельМОРА";
    back.LoadFrom(path);
    // std::tie compares all eight fields as tuples of references, without copying them. A new
    // option has to be added on both sides to be covered.
    EXPECT_EQ(std::tie(back.AutoCheckUpdate, back.UpdateMode, back.ProxyMode, back.ProxyServer,
                       back.ProxyPort, back.ProxyAuth, back.ProxyLogin, back.ProxyPassword),
              std::tie(o.AutoCheckUpdate, o.UpdateMode, o.ProxyMode, o.ProxyServer, o.ProxyPort, o.ProxyAuth,
                       o.ProxyLogin, o.ProxyPassword));

    TUpdaterOptions empty;
    // Empty strings are written as self-closed elements and not left out. That matters because
    // reading ends at the first missing element, so a skipped ProxyServer would cost everything
    // after it.
    ASSERT_TRUE(empty.SaveTo(path));
    EXPECT_TRUE(readAll(path).contains("<ProxyServer/>") && readAll(path).contains("<ProxyPassword/>"));
}

// A key file others can read (or none at all) opens nothing: the sealed text is
// kept byte for byte and no garbage password is made from it.
TEST_F(Options, ASealedPasswordThatCannotBeOpenedIsKept) {
    TUpdaterOptions o;
    o.EditionName = "вельМОРА";
    o.ProxyPassword = "s3cret";
    ASSERT_TRUE(o.SaveTo(path));
    // This local hides the fixture's member of the same name. TearDown still sees the member and
    // restores the environment from it.
    const QByteArray saved = readAll(path);
    const QByteArray key = QFile::encodeName(o.SecretKeyFile());
    // 0644 lets the group and others read the key, which is enough for the load to refuse it.
    ASSERT_EQ(::chmod(key.constData(), 0644), 0);
    TUpdaterOptions back;
    back.EditionName = o.EditionName;
    back.LoadFrom(path);
    EXPECT_TRUE(back.ProxyPassword.isEmpty());
    // The text that could not be opened is carried in its own field, apart from the empty
    // ProxyPassword. That lets SaveTo write it back, where saving the empty password would wipe
    // it.
    EXPECT_FALSE(back.SealedProxyPassword.isEmpty());
    EXPECT_TRUE(back.PasswordProblem.contains("secret.key")) << back.PasswordProblem.toStdString();
    ASSERT_TRUE(back.SaveTo(path));
    EXPECT_EQ(readAll(path), saved);
    // A new password that cannot be sealed leaves the earlier sealed text too.
    back.ProxyPassword = "other";
    ASSERT_TRUE(back.SaveTo(path));
    EXPECT_EQ(readAll(path), saved);

    // With 0600 back, the same file opens again, which shows that the two saves in between did no
    // harm to the sealed text. Once the password is open, the sealed field is empty.
    ASSERT_EQ(::chmod(key.constData(), 0600), 0);
    TUpdaterOptions mended;
    mended.EditionName = o.EditionName;
    mended.LoadFrom(path);
    EXPECT_EQ(mended.ProxyPassword, "s3cret");
    EXPECT_TRUE(mended.SealedProxyPassword.isEmpty());
}

TEST_F(Options, OlderScrambledPasswordStillReads) {
    QString scrambled = "s3cret";
    // ScrambleText changes its argument in place. The result may hold characters that XML
    // reserves, so it is escaped when put into the element below.
    ScrambleText(scrambled, QString::fromLatin1(kScrambleKey), false);
    // The elements up to the password are all given, even those with default values, because one
    // missing before it would end the reading early.
    const TUpdaterOptions o = load("<AutoCheckUpdate>true</AutoCheckUpdate><UpdateMode>0</UpdateMode>"
                                   "<ProxyMode>1</ProxyMode><ProxyServer/><ProxyPort>8080</ProxyPort>"
                                   "<ProxyAuth>false</ProxyAuth><ProxyLogin/><ProxyPassword>" +
                                   scrambled.toHtmlEscaped().toUtf8() + "</ProxyPassword>");
    EXPECT_EQ(o.ProxyPassword, "s3cret");
}

TEST_F(Options, PartialAndBadFilesKeepDefaults) {
    // The file ends after two elements, so those two are taken and the rest stay at their
    // defaults, 1 for the proxy mode and 8080 for the port.
    TUpdaterOptions o = load("<AutoCheckUpdate>false</AutoCheckUpdate><UpdateMode>1</UpdateMode>");
    EXPECT_FALSE(o.AutoCheckUpdate);
    EXPECT_EQ(o.UpdateMode, 1);
    EXPECT_EQ(o.ProxyMode, 1);
    EXPECT_EQ(o.ProxyPort, 8080);

    // A missing element ends the reading; later ones are not read.
    o = load("<AutoCheckUpdate>false</AutoCheckUpdate><ProxyMode>0</ProxyMode>");
    // UpdateMode is absent, so the 0 given for ProxyMode behind it is not reached and the default
    // 1 stands.
    EXPECT_EQ(o.ProxyMode, 1);

    // Bad values keep their defaults and the reading goes on.
    o = load("<AutoCheckUpdate>maybe</AutoCheckUpdate><UpdateMode>300</UpdateMode><ProxyMode>x</ProxyMode>"
             "<ProxyServer>h</ProxyServer><ProxyPort>70000</ProxyPort><ProxyAuth>true</ProxyAuth>");
    // Each bad value is dropped whole, not cut to fit: 300 reduced to eight bits would give 44 and
    // 70000 reduced to sixteen bits would give 4464, but the defaults 0 and 8080 remain. The good
    // values between and after them are still taken.
    EXPECT_TRUE(o.AutoCheckUpdate);
    EXPECT_EQ(o.UpdateMode, 0);
    EXPECT_EQ(o.ProxyMode, 1);
    EXPECT_EQ(o.ProxyServer, "h");
    EXPECT_EQ(o.ProxyPort, 8080);
    EXPECT_TRUE(o.ProxyAuth);

    // The 1 is complete but the closing tag is cut off. Nothing is taken from a file that does not
    // parse, not even the part before the break.
    writeFile(path, "<Updater><Options><UpdateMode>1</Upd");
    TUpdaterOptions broken;
    broken.LoadFrom(path);
    EXPECT_EQ(broken.UpdateMode, 0);
}

TEST_F(Options, UnparsableFileIsSetAsideAndDefaultsWrittenInItsPlace) {
    // Covers cut-off XML, another root element, plain text and an empty file. The empty file is
    // set aside like the others and not treated as if there were no file.
    for (const QByteArray& bad : {QByteArray("<Updater><Options><UpdateMode>1</Upd"), QByteArray("<Other/>"),
                                  QByteArray("not xml"), QByteArray()}) {
        SCOPED_TRACE(bad.constData());
        writeFile(path, bad);
        TUpdaterOptions o;
        o.LoadFrom(path);
        const QStringList aside = QDir(tmp.path()).entryList({"options.xml.bad-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(tmp.filePath(aside[0])), bad);
        QFile::remove(tmp.filePath(aside[0]));
        // The fresh file reads back as the defaults and is not set aside again.
        TUpdaterOptions back;
        // 7 is not the default, so a LoadFrom that left the field alone would be noticed.
        back.UpdateMode = 7;
        back.LoadFrom(path);
        EXPECT_EQ(back.UpdateMode, TUpdaterOptions().UpdateMode);
        EXPECT_TRUE(QDir(tmp.path()).entryList({"options.xml.bad-*"}).isEmpty());
    }
}

// Holds what a run needs: scripts as packages, signed entries for them, and readers for the log
// and the list. The same key signs the entries and is given to the runner, and all files lie in
// one temporary folder, which the runner takes as its work folder. Calls to run() rewrite the list
// but leave the log, so tests that run twice remove the log themselves.
class Runner : public ::testing::Test {
protected:
    // A package that logs its arguments and ends with exitCode.
    QString package(const QString& name, int exitCode = 0) {
        // A package "a" run with /S logs the line "a /S" followed by its folder argument, which
        // gives both the order and the arguments of the run. The script is written without an
        // execute bit, so making it startable is left to the runner.
        const QString path = QDir(tmp.path()).filePath(name);
        writeFile(path, QString("#!/bin/sh\necho \"%1 $*\" >> '%2'\nexit %3\n")
                            .arg(name, tmp.filePath("log"))
                            .arg(exitCode)
                            .toUtf8());
        return path;
    }
    // A queue entry as the update centre writes it, with the publisher's
    // statement for statementIndex and the file's present bytes.
    QByteArray entry(int index, const QString& path, bool selfclose = false, const QString& params = "/S",
                     int statementIndex = -1) {
        // A path that cannot be read gets the digest "none", so an entry can be built for it all
        // the same.
        const QByteArray sha = FileSha256(path).value_or("none");
        // A self-closing entry is stated as a program package and others as a town. A
        // statementIndex of -1 stands for the entry's own index; any index from 0 up makes the
        // statement disagree with the entry on purpose.
        const TPackageStatement s{selfclose ? kStatementProgramm : kStatementTown,
                                  statementIndex >= 0 ? statementIndex : index,
                                  "1.0.0.0",
                                  QFileInfo(path).fileName(),
                                  params,
                                  selfclose ? "updater" : "",
                                  sha};
        // The index is filled in first and the six strings in a single call, so a percent sign
        // inside one of them is not taken for a placeholder. The signature covers the statement's
        // raw bytes, not their base64 form. Params are escaped because a quote would end the
        // attribute.
        return QString("<package index=\"%1\" name=\"n\" path=\"%2\" params=\"%3\" action=\"0\" wait=\"0\" "
                       "selfclose=\"%4\" sha256=\"%5\" statement=\"%6\" signature=\"%7\"/>")
            .arg(index)
            .arg(path, params.toHtmlEscaped(), selfclose ? "True" : "False", QString::fromLatin1(sha),
                 QString::fromLatin1(s.Bytes().toBase64()), key.Sign(s.Bytes()))
            .toUtf8();
    }
    int run(const QByteArray& entries) {
        writeFile(list(),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><InstallList>" + entries + "</InstallList>");
        TPackageRunner r;
        r.PublisherKey = key.PublicKey;
        // The folder name holds a space, so a folder argument split or quoted wrongly would show
        // in the log. InstallPackages returns 0 when nothing failed.
        r.ProgramFolder = tmp.filePath("prog dir");
        r.InstallListPath = list();
        r.LoadInstallList(list());
        return r.InstallPackages();
    }
    QString list() const { return tmp.filePath("InstallList.xml"); }
    QStringList log() const {
        // Skipping empty parts drops the piece after the last line break, and makes a missing log
        // read as an empty list.
        return QString::fromUtf8(readAll(tmp.filePath("log"))).split('\n', Qt::SkipEmptyParts);
    }
    // Gives the indexes of the entries still queued after a run, in file order and as text. A list
    // that does not load gives an empty result.
    std::vector<QString> left() const {
        std::vector<QString> out;
        if (const auto doc = TFlatXml::Load(list()))
            for (const auto& e : doc->children)
                out.push_back(e.value("index"));
        return out;
    }
    QTemporaryDir tmp;
    townbuilder::TestSigningKey key;
};

TEST_F(Runner, SelfClosePackageStartsDetachedAndEndsTheRun) {
    const QString a = package("a"), b = package("b"), c = package("c");
    EXPECT_EQ(run(entry(1, a) + entry(2, b, true) + entry(3, c)), 0);
    // The self-closing package is started detached and may still be writing when run() returns, so
    // the test waits for the second log line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log().size() == 2; }, testsupport::kHangGuardMs));
    const QString d = "/D=" + tmp.filePath("prog dir");
    EXPECT_EQ(log(), (QStringList{"a /S " + d, "b /S " + d}));
    // Entries are taken out as they are handled. The third one stays because the run ends after
    // the detached start.
    EXPECT_EQ(left(), std::vector<QString>{"3"});
    // The detached package counts as 0 once it has started, since the runner does not wait for its
    // exit code.
    EXPECT_EQ(ReadInstallResults(tmp.filePath("InstallResult.xml")),
              (std::map<int32_t, int>{{1, 0}, {2, 0}}));
}

TEST_F(Runner, DuplicateIndexRunsOnceAndTheSecondEntryStays) {
    const QString a = package("a"), b = package("b");
    EXPECT_EQ(run(entry(7, a) + entry(7, b)), 0);
    EXPECT_EQ(log().size(), 1);
    // One 7 is left, and the next check shows that it is the entry for b: the first entry ran and
    // was removed alone, not together with its twin.
    EXPECT_EQ(left(), std::vector<QString>{"7"});
    EXPECT_TRUE(readAll(list()).contains(b.toUtf8()));
}

TEST_F(Runner, FailuresAreReportedAndEndTheRunWhereTheyMust) {
    const QString a = package("a"), c = package("c");
    // A package that cannot start ends the run; its entry is already gone.
    EXPECT_EQ(
        run(entry(1, a) + entry(2, a).replace(a.toUtf8(), tmp.filePath("missing").toUtf8()) + entry(3, c)),
        1);
    // Only the first package wrote a line. The second entry names a file that does not exist, and
    // the third was not reached.
    EXPECT_EQ(log().size(), 1);
    EXPECT_EQ(left(), std::vector<QString>{"3"});

    // A file that no longer has the queued digest is refused.
    QFile::remove(tmp.filePath("log"));
    // The entry is built before the file is rewritten, so it carries the digest of the old bytes.
    const QByteArray e = entry(4, a);
    writeFile(a, "#!/bin/sh\necho tampered >> " + tmp.filePath("log").toUtf8() + "\n");
    EXPECT_EQ(run(e), 1);
    EXPECT_TRUE(log().isEmpty());
    // -1 marks a package that was refused before it started. The results file holds this run
    // alone: index 1 from the run above is gone.
    EXPECT_EQ(ReadInstallResults(tmp.filePath("InstallResult.xml")), (std::map<int32_t, int>{{4, -1}}));

    // A non-zero exit code is a failure, but the next package still runs.
    const QString bad = package("bad", 3), ok = package("ok");
    // A package that ran and ended with 3 is recorded with that code, not with -1, and unlike a
    // failed start it does not stop the run.
    EXPECT_EQ(run(entry(5, bad) + entry(6, ok)), 1);
    EXPECT_EQ(ReadInstallResults(tmp.filePath("InstallResult.xml")),
              (std::map<int32_t, int>{{5, 3}, {6, 0}}));
}

// An edited queue runs nothing its statement does not vouch for, in place.
TEST_F(Runner, OnlySignedPackagesOfTheWorkFolderRun) {
    const QString a = package("a");
    const QString outside = QDir(tmp.path()).filePath("sub");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The copy has the same bytes, name and digest as the allowed package, so its folder is the
    // one thing left to refuse it for.
    ASSERT_TRUE(QFile::copy(a, outside + "/a"));
    ASSERT_TRUE(QFile::link("/usr/bin/env", tmp.filePath("env")));
    const QByteArray forged = entry(1, a).replace("/S", "-c id");
    struct Case {
        const char* what;
        QByteArray entry;
    } cases[] = {
        {"a program outside the work folder with its right digest",
         entry(1, "/usr/bin/env", false, "sh -c id")},
        {"a link in the work folder to a program elsewhere",
         entry(1, tmp.filePath("env"), false, "sh -c id")},
        {"a package of another folder", entry(1, outside + "/a")},
        {"params other than the signed ones", forged},
        {"the statement of another index", entry(1, a, false, "/S", 100)},
        {"no statement", QByteArray(entry(1, a)).replace("statement=\"", "statement=\"x")},
        {"a detached start the statement does not name", QByteArray(entry(1, a)).replace("False", "True")},
    };
    // The cases all use index 1 and share one expected outcome: a failed run, no log line and the
    // result -1. The text in what tells which case broke.
    for (const Case& c : cases) {
        QFile::remove(tmp.filePath("log"));
        EXPECT_EQ(run(c.entry), 1) << c.what;
        EXPECT_TRUE(log().isEmpty()) << c.what;
        EXPECT_EQ(ReadInstallResults(tmp.filePath("InstallResult.xml")), (std::map<int32_t, int>{{1, -1}}))
            << c.what;
    }
    // Signed by another key.
    TPackageRunner r;
    // The entry is signed with the fixture's key while this runner holds the public half of a
    // second one. run() cannot be used here because it sets the fixture's key.
    r.PublisherKey = townbuilder::TestSigningKey().PublicKey;
    r.ProgramFolder = tmp.path();
    r.InstallListPath = list();
    writeFile(list(), "<InstallList>" + entry(1, a) + "</InstallList>");
    r.LoadInstallList(list());
    EXPECT_EQ(r.InstallPackages(), 1);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(Runner, EntriesThatDoNotConvertAreSkipped) {
    const QString a = package("a"), b = package("b"), c = package("c");
    QByteArray noIndex = entry(1, a);
    noIndex.replace("index=\"1\" ", "");
    QByteArray badAction = entry(2, b);
    badAction.replace("action=\"0\"", "action=\"x\"");
    QByteArray noSelfclose = entry(3, c);
    noSelfclose.replace("selfclose=\"False\" ", "");
    // Entries without an index or with an action that is not a number are passed over and do not
    // count as failures, so the run returns 0. A missing selfclose is read as false, and that
    // package runs.
    EXPECT_EQ(run(noIndex + badAction + noSelfclose), 0);
    EXPECT_EQ(log(), QStringList{"c /S /D=" + tmp.filePath("prog dir")});
}

TEST(PackageArguments, SplitParamsAndAppendTheFolder) {
    // The folder comes last and stays one argument even with a space in it, without added quotes.
    EXPECT_EQ(PackageArguments("/S", "/tmp/a b"), (QStringList{"/S", "/D=/tmp/a b"}));
    EXPECT_EQ(PackageArguments("", "/tmp/x"), QStringList{"/D=/tmp/x"});
    EXPECT_EQ(PackageArguments("/X \"q r\"", "/tmp/x"), (QStringList{"/X", "q r", "/D=/tmp/x"}));
    // Params are cut at spaces and keep quoted parts together, but no shell reads them. The text
    // that looks like a command substitution becomes the four plain words "$(rm", "-rf", "~);" and
    // "x".
    EXPECT_EQ(PackageArguments("$(rm -rf ~); x", "/p"), (QStringList{"$(rm", "-rf", "~);", "x", "/D=/p"}));
}

TEST(Installer, FewerThanTwoArgumentsDoNothing) {
    QTemporaryDir tmp;
    const QString listPath = tmp.filePath("InstallList.xml");
    writeFile(listPath, "<InstallList><package index=\"1\" path=\"/bin/false\" sha256=\"x\"/></InstallList>");
    QProcess p;
    // One argument is too few, so the installer ends with 0 and leaves the list as it was. The
    // second start adds the list path and does the real work.
    p.start(INSTALLER_PATH, {tmp.path()});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(readAll(listPath).contains("index=\"1\""));
    p.start(INSTALLER_PATH, {tmp.path(), listPath});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1); // the digest does not match
    // The entry is removed although its package was refused, so a package that fails is not tried
    // again from the same list.
    EXPECT_FALSE(readAll(listPath).contains("index=\"1\""));
}

} // namespace
