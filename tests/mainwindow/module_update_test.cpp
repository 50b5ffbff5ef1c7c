/*
 * Exercises the town data update path end to end against a loopback HTTP server: the version
 * queries that may start the updater, the site INI that decides whether a newer module is offered,
 * then the archive's download, checks and unpacking into the town folder. WebFixture sets up the
 * shared globals (the world, one town, the data module, the site lists) and clears the module and
 * update ones afterwards; UpdateDialog adds a dialog, and LimitedUpdate adds offers whose size
 * comes from the INI. CheckUpdate must run before a download starts, because it fills in the file
 * and site that the download uses. Outcomes are read from recorded messages, the server's request
 * log, the dialog's widgets and the bytes on disk.
 */
#include "mainwindow/module_update_dialog.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hang_guard.h"
#include "tests/support/http_server.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/recorders.h"
#include "townbuilder/rar_archive.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_setup.h"
#include "towndata/web_sites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::HttpRoute;
using testsupport::LoopbackHttpServer;

using testsupport::fileBytes;

// The assertion sits in a void helper because ASSERT macros return from the function they are in.
// A failed write is reported as fatal but ends only this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(testsupport::writeFileBytes(path, bytes));
}

// The bytes of a database that write makes, built in scratch.
QByteArray dbBytes(const QString& scratch, const std::function<void(const QString&)>& write) {
    // One fixed scratch name serves all calls, so the file is removed once it is read. The next
    // writer then starts without a leftover database.
    const QString path = QDir(scratch).filePath("module-scratch.db");
    write(path);
    const QByteArray bytes = fileBytes(path);
    QFile::remove(path);
    return bytes;
}

// A sound events database (the tables the events window and the TV programme
// read) with rows event types.
QByteArray eventsDb(const QString& scratch, int rows) {
    townbuilder::AfishaDb db;
    // Ids run from 1 to rows. Databases with different row counts therefore differ in content, and
    // a comparison of bytes can tell the new one from the old.
    for (int i = 1; i <= rows; ++i) db.Sprav.push_back({i, QStringLiteral("type %1").arg(i), {}});
    return dbBytes(scratch, [&](const QString& path) { townbuilder::writeAfishaDb(path, db); });
}

// Common ground for tests that touch the web. Sites point at a port where nothing listens until a
// test routes one to the loopback server, so a forgotten route gives a refused connection and not
// a request to a real host.
class WebFixture : public ::testing::Test {
protected:
    // The town is for July 2009 with installed versions 5 (VerAfs) and 8 (VerNdv). Tests derive
    // newer, equal and older from these two numbers, and the date becomes ver=39995 in the version
    // query.
    void SetUp() override {
        plat::setProgramFolder(dir.filePath("program"));
        QDir().mkpath(dir.filePath("program/alpha"));
        // The mixed case is deliberate: the title must still match the second edition, which is
        // why tests route Editions[1] to their server.
        EditionTitle = QString::fromUtf8("вельМОРА");
        dataModule = std::make_unique<TDataModule1>();
        DataModule1 = dataModule.get();
        auto t = std::make_unique<TTown>(1, "Alpha", dir.filePath("program/alpha"), 2009, 7);
        t->Options = std::make_unique<TOptions>();
        t->Options->TownKey = "alpha";
        t->Options->VerAfs = 5;
        t->Options->VerNdv = 8;
        // The plain pointer is taken before the move on the next line empties t. World->Towns owns
        // the town from then on, and this pointer only borrows it.
        town = t.get();
        World->Towns.push_back(std::move(t));
        World->Count = 1;
        World->Current = 0;
        World->UserId = "400123456";
        // Module sites end with a slash and edition sites do not, since the INI's name is appended
        // straight to the first and a path such as /upd/ to the second.
        for (QString& s : WebSites().Modules) s = "http://127.0.0.1:1/";
        for (QString& s : WebSites().Editions) s = "http://127.0.0.1:1";
    }
    // The global pointer is cleared before its object is destroyed, so it never dangles. The site
    // lists and the three update strings are process-wide and would otherwise carry over into the
    // next test.
    void TearDown() override {
        ResetWebSites();
        DataModule1 = nullptr;
        dataModule.reset();
        plat::setProgramFolder({});
        UpdateFileName.clear();
        UpdateSizeFileName.clear();
        UpdateSite.clear();
    }
    QString townPath(const QString& name) const { return QDir(town->Folder).filePath(name); }

    // Declared first so that it is destroyed last: the folder is deleted only after the server,
    // the module and the recorder are gone.
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dataModule;
    TTown* town = nullptr;
    LoopbackHttpServer server;
    testsupport::MessageRecorder messages;
};

// --- the small queries and the set-up's version check -----------------------

TEST_F(WebFixture, TheBuildGivesEverySite) {
    // Undoes the loopback addresses from SetUp, so the built-in sites are the ones checked. Only
    // their form is tested and no request goes out.
    ResetWebSites();
    for (const QString& site : WebSites().Editions) {
        EXPECT_TRUE(site.startsWith("http://") || site.startsWith("https://")) << site.toStdString();
        EXPECT_FALSE(site.endsWith('/')) << site.toStdString();
    }
    for (const QString& site : WebSites().Modules) {
        EXPECT_TRUE(site.startsWith("http://") || site.startsWith("https://")) << site.toStdString();
        EXPECT_TRUE(site.endsWith('/')) << site.toStdString();
    }
}

TEST_F(WebFixture, EditionSitesByTitleIgnoringCase) {
    WebSites().Editions = {"http://t", "http://v", "http://l", "http://o"};
    // The match ignores case for Cyrillic letters too. An unknown title and an empty one both fall
    // back to the first site.
    const std::pair<const char*, const char*> cases[] = {
        {"Тарвин", "http://t"}, {"ВЕЛЬМОРА", "http://v"}, {"лимбра", "http://l"},
        {"орнЕСТА", "http://o"}, {"Другая", "http://t"},  {"", "http://t"},
    };
    for (const auto& [edition, site] : cases) {
        // Starting from a text that no site equals shows that the call assigned the result, also
        // in the fallback cases.
        QString got = "unchanged";
        TDataModule1::GetEditionSiteUrl(QString::fromUtf8(edition), got);
        EXPECT_EQ(got, site) << edition;
    }
}

TEST_F(WebFixture, BothQueriesSendTheirExactUrls) {
    server.route("/upd/", {200, "17"});
    server.route("/click/chm.php", {200, "thanks"});
    // baseUrl ends with a slash, which edition sites must not have, so the last character is cut
    // off.
    const QString site = server.baseUrl().chopped(1);
    const double date = plat::EncodeDate(2009, 7, 1);
    QString answer = "old";
    DataModule1->QueryUpdateVersion(site, "alpha", date, answer);
    EXPECT_EQ(answer, "17");
    DataModule1->ReportArticleView(site, "alpha", date, 10201, answer);
    // The report's request may reach the server after the call has returned, so the test waits for
    // it, bounded by the hang guard. The exact count that follows also catches an extra request
    // and makes the two indexes valid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() >= 2; }, testsupport::kHangGuardMs));
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].target, "/upd/?town=alpha&userid=400123456&ver=39995");
    EXPECT_EQ(server.requests[1].target, "/click/chm.php?town=alpha&userid=400123456&ver=39995&mainid=10201");

    // Values that would change the query are percent-encoded.
    World->UserId = "1 2&x=#";
    // The half day makes the date 39995.5, which is sent with a decimal comma as 39995%2C5. In the
    // user id the space becomes %20, & becomes %26, = becomes %3D and # becomes %23, so none of
    // them can end or split a parameter.
    DataModule1->QueryUpdateVersion(site, QString::fromUtf8("Дом&Сад"), date + 0.5, answer);
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(server.requests[2].target,
              "/upd/?town=%D0%94%D0%BE%D0%BC%26%D0%A1%D0%B0%D0%B4&userid=1%202%26x%3D%23&ver=39995%2C5");
}

TEST_F(WebFixture, FailedQueriesLeaveTheAnswerAndShowNothing) {
    server.route("/upd/", {404, "no such town"});
    const double date = plat::EncodeDate(2009, 7, 1);
    // Three ways to fail: an error status with a body, a refused connection and an empty site. The
    // 404 text must not be taken for an answer, and the caller's old value has to survive each
    // time.
    for (const QString& site : {server.baseUrl().chopped(1), QString("http://127.0.0.1:1"), QString()}) {
        QString answer = "old";
        DataModule1->QueryUpdateVersion(site, "alpha", date, answer);
        EXPECT_EQ(answer, "old") << site.toStdString();
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WebFixture, VersionAnswerAboveLastUpdateStartsTheUpdateCentre) {
    // The update centre counts as started when a shell call with this path as its target is
    // recorded.
    writeFile(dir.filePath("program/updater"), "#!/bin/sh\n");
    WebSites().Editions[1] = server.baseUrl().chopped(1);
    // The start needs a strictly greater version: "1,5" reads as 1.5, which starts the centre when
    // the last update was 1.4 but not when it was 1.5. Answers that are not numbers start nothing,
    // even against a last update of 0.
    struct Case {
        QByteArray answer;
        double lastUpdate;
        bool starts;
    } cases[] = {
        {"5", 1.5, true},     {"1,5", 1.4, true}, {"1.5", 1.4, true}, {"1,5", 1.5, false},
        {"1", 1.5, false},    {"", 0, false},     {"garbage", 0, false}, {"2,x", 0, false},
    };
    for (const Case& c : cases) {
        server.route("/upd/", {200, c.answer});
        World->LastUpdate = c.lastUpdate;
        // A fresh recorder for each case makes the call count start at zero, so an earlier start
        // cannot be counted again.
        testsupport::ShellRecorder shell;
        CheckTownUpdateVersion(*town);
        ASSERT_EQ(shell.calls.size(), c.starts ? 1u : 0u) << c.answer.constData();
        if (c.starts) {
            EXPECT_EQ(shell.calls[0].target, dir.filePath("program/updater"));
        }
    }
    EXPECT_EQ(server.requests.back().target, "/upd/?town=alpha&userid=400123456&ver=39995");

    WebSites().Editions[1] = "http://127.0.0.1:1"; // nobody listens
    testsupport::ShellRecorder shell;
    CheckTownUpdateVersion(*town);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST(UpdateVersionAnswer, ReadDirectlyOrAsWholeAndFraction) {
    // A comma works as the decimal sign. The expected 1.0023 for "1,2,3" equals 1 + 2.3 / 1000,
    // the text after the first comma scaled down by its three characters. The tolerance allows for
    // binary rounding in such sums.
    const std::pair<const char*, double> numbers[] = {{"7", 7}, {"1,5", 1.5}, {"2.25", 2.25}, {"1,2,3", 1.0023}};
    for (const auto& [text, want] : numbers) {
        double v = 0;
        ASSERT_TRUE(ReadUpdateVersionAnswer(QString::fromUtf8(text), v)) << text;
        EXPECT_NEAR(v, want, 1e-12) << text;
    }
    // Both sides of a comma have to be numbers, so "1,x" and "x,1" are refused as a whole and not
    // read as 1.
    for (const char* text : {"", "abc", "1,x", "x,1", "<html>"}) {
        double v = 0;
        EXPECT_FALSE(ReadUpdateVersionAnswer(QString::fromUtf8(text), v)) << text;
    }
}

// --- the update dialog -------------------------------------------------------

class UpdateDialog : public WebFixture {
protected:
    // Only the first module site answers; the others refuse the connection, so a test can pick a
    // dead site through AfsUrl. The installed events file is plain text, not a database: it is a
    // marker that shows whether an update has replaced it.
    void SetUp() override {
        WebFixture::SetUp();
        for (QString& s : WebSites().Modules) s = "http://127.0.0.1:1/";
        WebSites().Modules[0] = server.baseUrl();
        dialog = std::make_unique<TfUpdate>();
        writeFile(townPath("afisha.db"), "old events");
    }
    void TearDown() override {
        // The dialog goes first, while the data module, the sites and the server it was used with
        // are still in place.
        dialog.reset();
        WebFixture::TearDown();
    }
    void serveIni(const QByteArray& ini) { server.route("/alpha.upd", {200, ini}); }
    // Publishes an archive as version 6, above the installed 5, and runs the check that makes it
    // the pending download. File and FileNew name the same route, so the size can be asked of the
    // server as well as read from the INI.
    void serveUpdate(const HttpRoute& archive) {
        server.route("/upd/afisha.rar", archive);
        serveIni("[Afisha]\r\nVer=6\r\nSize=" + QByteArray::number(archive.body.size()) +
                 "\r\nFile=upd/afisha.rar\r\nFileNew=upd/afisha.rar\r\n");
        ASSERT_TRUE(dialog->CheckUpdate(0));
    }
    std::unique_ptr<TfUpdate> dialog;
};

// The features' offer asks the dialog it was handed for the module's kind, and
// without a dialog (none yet, or freed) counts the installed module as the latest.
TEST_F(UpdateDialog, TheFeaturesOfferAnswersThroughTheDialog) {
    using Module = ModuleUpdateOffer::Module;
    using Check = ModuleUpdateOffer::Check;
    DialogModuleUpdate offer;
    QString version = "kept";
    EXPECT_EQ(offer.CheckUpdate(Module::Events), Check::Latest);
    // Without a dialog there is nothing to show: the answer is false and the caller's version text
    // stays as it was.
    EXPECT_FALSE(offer.ShowUpdate(version));
    EXPECT_EQ(version, "kept");

    offer.SetDialog(dialog.get());
    // Events have 6 against 5 installed, so they are offered; real estate has 8 against 8, so it
    // is up to date. The TV programme reads the Afisha section and is therefore offered along with
    // the events.
    serveIni("[Afisha]\nVer=6\nSize=1024\nFile=a.rar\n[Nedv]\nVer=8\n");
    const struct {
        Module module;
        Check check;
        const char* caption;
    } cases[] = {
        {Module::Events, Check::Offered, "Обновление Афиши"},
        {Module::Realty, Check::Latest, ""},
        {Module::TvProgramme, Check::Offered, "Обновление телепрограммы и афиши"},
    };
    for (const auto& c : cases) {
        // Cleared so that a caption left by the previous case cannot pass for this one. A module
        // that is up to date has to leave it empty.
        dialog->sGroupBox1->setTitle({});
        EXPECT_EQ(offer.CheckUpdate(c.module), c.check) << int(c.module);
        EXPECT_EQ(dialog->sGroupBox1->title(), QString::fromUtf8(c.caption)) << int(c.module);
    }
    for (const bool ok : {false, true}) {
        // ShowUpdate does not return until the dialog is closed, so the answer is queued
        // beforehand and fires from the event loop that then runs. Only acceptance hands out the
        // offered version, 6.
        QTimer::singleShot(0, dialog.get(), [this, ok] { ok ? dialog->accept() : dialog->reject(); });
        version = "kept";
        EXPECT_EQ(offer.ShowUpdate(version), ok);
        EXPECT_EQ(version, ok ? "6" : "kept");
    }

    for (QString& s : WebSites().Modules) s = "http://127.0.0.1:1/";
    EXPECT_EQ(offer.CheckUpdate(Module::Events), Check::Failed);
    messages.shown.clear();

    // The offer has to notice that its dialog was destroyed elsewhere. A plain pointer would
    // dangle here and the check that follows would use freed memory.
    dialog.reset();
    EXPECT_EQ(offer.Dialog(), nullptr);
    EXPECT_EQ(offer.CheckUpdate(Module::Events), Check::Latest);
}

TEST_F(UpdateDialog, CheckUpdateOffersOnlyANewerVersion) {
    // Kinds 0, 1 and 2 are events, real estate and the TV programme. Kilobytes are rounded half to
    // even: 1536 / 1024 = 1.5 gives 2, 2560 / 1024 = 2.5 also gives 2, and 3584 / 1024 = 3.5 gives
    // 4. Section and key names match in any letter case.
    struct Case {
        const char* what;
        QByteArray ini;
        uint8_t kind;
        int afsUrl;
        bool offered;
        const char* caption;
        const char* kilobytes;
        const char* installed;
    } cases[] = {
        {"no Ver", "[Afisha]\nSize=1536\nFile=a.rar\n", 0, 0, false, "", "", ""},
        {"equal", "[Afisha]\nVer=5\nSize=1536\n", 0, 0, false, "", "", ""},
        {"older", "[Afisha]\nVer=4\n", 0, 0, false, "", "", ""},
        {"greater", "[Afisha]\nVer=6\nSize=1536\nFile=a.rar\nFileNew=a.txt\n", 0, 0, true, "Обновление Афиши",
         "2 кб", "5"},
        {"tie to even", "[afisha]\nver=6\nsize=2560\nfile=a.rar\nfilenew=a.txt\n", 0, 0, true,
         "Обновление Афиши", "2 кб", "5"},
        {"real estate", "[Afisha]\nVer=1\n[Nedv]\nVer=9\nSize=3584\nFile=n.rar\nFileNew=n.txt\n", 1, 0, true,
         "Обновление базы недвижимости", "4 кб", "8"},
        {"real estate equal", "[Afisha]\nVer=99\n[Nedv]\nVer=8\n", 1, 0, false, "", "", ""},
        {"TV reads Afisha", "[Afisha]\nVer=6\nSize=1024\nFile=a.rar\nFileNew=a.txt\n[Nedv]\nVer=1\n", 2, 0, true,
         "Обновление телепрограммы и афиши", "1 кб", "5"},
        {"AfsUrl 7 is site 0", "[Afisha]\nVer=6\nSize=1536\nFile=a.rar\nFileNew=a.txt\n", 0, 7, true,
         "Обновление Афиши", "2 кб", "5"},
        {"AfsUrl 5, one past the last site, is site 0",
         "[Afisha]\nVer=6\nSize=1536\nFile=a.rar\nFileNew=a.txt\n", 0, 5, true, "Обновление Афиши", "2 кб",
         "5"},
        {"AfsUrl -1 is site 0", "[Afisha]\nVer=6\nSize=1536\nFile=a.rar\nFileNew=a.txt\n", 0, -1, true,
         "Обновление Афиши", "2 кб", "5"},
        {"unknown kind", "[Afisha]\nVer=6\n", 3, 0, false, "", "", ""},
        {"error page", "<html>404</html>", 0, 0, false, "", "", ""},
    };
    for (const Case& c : cases) {
        serveIni(c.ini);
        // An index outside the site list, below or above, falls back to site 0. That is the only
        // one served here, so a wrong choice would show up as a failed check.
        town->Options->AfsUrl = c.afsUrl;
        UpdateFileName.clear();
        const size_t before = server.requests.size();
        EXPECT_EQ(dialog->CheckUpdate(c.kind), c.offered) << c.what;
        // A known kind costs exactly one request, the INI. An unknown kind is turned down before
        // anything is sent.
        EXPECT_EQ(server.requests.size(), before + (c.kind <= 2 ? 1 : 0)) << c.what;
        if (c.kind <= 2) {
            EXPECT_EQ(server.requests.back().target, "/alpha.upd") << c.what;
        }
        EXPECT_EQ(fileBytes(townPath("temp.upd")), c.kind <= 2 ? c.ini : fileBytes(townPath("temp.upd")));
        // Without an offer the widgets may still hold values from an earlier case, so they are
        // compared only after an offer.
        if (!c.offered) continue;
        EXPECT_EQ(dialog->sGroupBox1->title(), QString::fromUtf8(c.caption)) << c.what;
        EXPECT_EQ(dialog->sEdit3->text(), QString::fromUtf8(c.kilobytes)) << c.what;
        EXPECT_EQ(dialog->sEdit1->text(), c.installed) << c.what;
        EXPECT_EQ(dialog->sEdit2->text(), c.kind == 1 ? "9" : "6") << c.what;
        EXPECT_EQ(UpdateSite, server.baseUrl()) << c.what;
        EXPECT_EQ(UpdateFileName, c.kind == 1 ? "n.rar" : "a.rar") << c.what;
        EXPECT_EQ(UpdateSizeFileName, c.kind == 1 ? "n.txt" : "a.txt") << c.what;
    }
    EXPECT_TRUE(messages.shown.empty());

    // Sizes past 16 MiB keep every byte.
    serveIni("[Afisha]\nVer=6\nSize=16777217\nFile=a.rar\n");
    ASSERT_TRUE(dialog->CheckUpdate(0));
    EXPECT_EQ(dialog->sLabel4->text(), "16777217");
    EXPECT_EQ(dialog->sEdit3->text(), QString::fromUtf8("16384 кб"));

    // No key, no request; an unreachable site says so.
    const size_t before = server.requests.size();
    town->Options->TownKey.clear();
    EXPECT_FALSE(dialog->CheckUpdate(0));
    EXPECT_EQ(server.requests.size(), before);
    town->Options->TownKey = "alpha";
    // Site 1 refuses the connection. The list below holds a single message, so the check without a
    // key added none.
    town->Options->AfsUrl = 1;
    EXPECT_FALSE(dialog->CheckUpdate(0));
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")});
}

// A town folder the user cannot write: the check still answers from a private
// temporary folder; an update it offers is said to need a writable program folder
// before anything is downloaded, and none is quiet.
TEST_F(UpdateDialog, AnUnwritableTownFolderIsSaidBeforeTheDownload) {
    using Module = ModuleUpdateOffer::Module;
    using Check = ModuleUpdateOffer::Check;
    server.route("/upd/afisha.rar", {200, "archive"});
    // Listed before the folder is locked and compared at the end, which shows that neither the INI
    // nor a temporary folder was left inside it.
    const QStringList before =
        QDir(town->Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    testsupport::ReadOnlyFolder readOnly(town->Folder);
    if (!readOnly.ok()) GTEST_SKIP() << readOnly.why().toStdString();
    DialogModuleUpdate offer;
    offer.SetDialog(dialog.get());
    const struct {
        const char* name;
        QByteArray ini;
        Check check;
        int messages;
    } cases[] = {
        {"an update", "[Afisha]\nVer=6\nSize=7\nFile=upd/afisha.rar\n", Check::Failed, 1},
        {"no update", "[Afisha]\nVer=5\nSize=7\nFile=upd/afisha.rar\n", Check::Latest, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // Requests are counted per case: one INI request each, and none for the archive although a
        // route for it exists.
        server.requests.clear();
        serveIni(c.ini);
        // An update that could not be installed is reported as a failed check and not as an offer.
        // With version 5 equal to the installed one, the folder does not matter and nothing is
        // said.
        EXPECT_EQ(offer.CheckUpdate(Module::Events), c.check);
        ASSERT_EQ(int(messages.shown.size()), c.messages);
        if (c.messages == 1) {
            EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error);
            EXPECT_TRUE(messages.texts()[0].contains(QString::fromUtf8("нет права записи в папку города")));
            EXPECT_TRUE(messages.texts()[0].contains(QDir::toNativeSeparators(town->Folder)));
        }
        ASSERT_EQ(server.requests.size(), 1u); // the INI only
        EXPECT_EQ(server.requests[0].target, "/alpha.upd");
    }
    EXPECT_EQ(QDir(town->Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(fileBytes(townPath("afisha.db")), "old events");
}

// No dialog shows while the INI file is read, so nothing could stop it: a site
// that sends it slowly enough to pass the download rate still fails it on a
// short deadline of its own, and offers nothing from what came.
TEST_F(UpdateDialog, ASlowIniFileFailsOnItsOwnDeadline) {
    dialog->Limits.iniDeadlineMs = 300;
    // 2.5 KiB/s: above the rate floor; 100 KiB of it would take 40 s, the offer comes last.
    HttpRoute slow{200, QByteArray(100 * 1024, ';') + "\r\n[Afisha]\r\nVer=6\r\nSize=10\r\nFile=a.rar\r\n"};
    // 256 bytes every 100 ms make 2560 bytes a second. By the 300 ms deadline only some 768 bytes
    // have come, all of them semicolons from the opening comment line, so the section is never
    // reached.
    slow.chunkBytes = 256;
    slow.chunkIntervalMs = 100;
    server.route("/alpha.upd", slow);
    EXPECT_FALSE(dialog->CheckUpdate(0));
    // CheckUpdate returns false both for no update and for a failure; this flag is what tells the
    // two apart.
    EXPECT_TRUE(dialog->CheckFailed);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")});
    EXPECT_LT(fileBytes(townPath("temp.upd")).size(), slow.body.size());
}

TEST_F(UpdateDialog, AWholeArchiveReplacesTheEventsAndSaysSo) {
    const QByteArray db = eventsDb(dir.path(), 3);
    const QByteArray archive = townbuilder::rar4StoredBytes({{"afisha.db", db}});
    const qint64 archiveBytes = archive.size();
    serveUpdate({200, archive});
    EXPECT_EQ(dialog->sEdit2->text(), "6");
    // The click returns only when the download has ended, because the transfer runs in an event
    // loop inside the handler. The results can therefore be checked straight away.
    dialog->sBitBtn2->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Обновление успешно завершено")});
    EXPECT_EQ(fileBytes(townPath("afisha.db")), db);
    EXPECT_FALSE(QFile::exists(townPath("upd.rar"))); // unpacked, the archive goes
    // The gauge counts kilobytes of the size the server gives.
    EXPECT_EQ(dialog->sProgressBar->maximum(), plat::Round(static_cast<double>(archiveBytes) / 1024));
    EXPECT_EQ(dialog->sProgressBar->value(), dialog->sProgressBar->maximum());
    // When the run is over, the start button works again and the stop button is off, the reverse
    // of their state during a transfer.
    EXPECT_TRUE(dialog->sBitBtn2->isEnabled());
    EXPECT_FALSE(dialog->sButton2->isEnabled());
    const auto& get = server.requests.back();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.headers.value("user-agent"), "Tarvin-Update");
    bool headSeen = false;
    // The size request and the download identify themselves differently, so the HEAD is looked up
    // in the log and not assumed to stand at a fixed place.
    for (const auto& r : server.requests)
        if (r.method == "HEAD") {
            headSeen = true;
            EXPECT_EQ(r.headers.value("user-agent"), "RADOVOR Download");
        }
    EXPECT_TRUE(headSeen);
}

TEST_F(UpdateDialog, FailedDownloadsAndBadArchivesKeepTheOldData) {
    const QByteArray good = townbuilder::rar4StoredBytes({{"afisha.db", eventsDb(dir.path(), 3)}});
    // Half the bytes under the full length: the connection ends early. The next route sends the
    // whole archive but declares 100 bytes more, so only the length gives it away.
    HttpRoute cut{200, good.left(good.size() / 2)};
    cut.declaredLength = good.size();
    HttpRoute longer{200, good};
    longer.declaredLength = good.size() + 100;
    // Ends cleanly after its last chunk, short of the Content-Length it also gives.
    const QByteArray chunked = QByteArray::number(good.size(), 16) + "\r\n" + good + "\r\n0\r\n\r\n";
    const QByteArray lengthBeyond =
        "Transfer-Encoding: chunked\r\nContent-Length: " + QByteArray::number(good.size() + 100) + "\r\n";
    struct Case {
        const char* what;
        HttpRoute route;
    } cases[] = {
        {"404 body", {404, good}},
        {"cut transfer", cut},
        {"not RAR", {200, QByteArray(3000, 'h')}},
        {"hostile entry", {200, townbuilder::rar4StoredBytes({{"..\\afisha.db", "evil"}})}},
        {"truncated archive", {200, good.left(good.size() - 7)}},
        // The archive in these is whole and sound: the answer itself is not.
        {"206 with the whole archive", {206, good}},
        {"203 with the whole archive", {203, good}},
        {"the whole archive, a length beyond it", longer},
        {"the whole archive chunked, a length beyond it", {200, chunked, true, false, lengthBeyond}},
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        serveUpdate(c.route);
        // Preset to the opposite result, so that Rejected must come from this run and not from the
        // previous case.
        dialog->setResult(QDialog::Accepted);
        dialog->sButton1Click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << c.what;
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")}) << c.what;
        EXPECT_EQ(fileBytes(townPath("afisha.db")), "old events") << c.what;
        // An entry named "..\afisha.db" would land in the program folder, one level above the
        // town, if its path were followed. fileBytes gives "<missing>" for a file that does not
        // exist.
        EXPECT_EQ(fileBytes(dir.filePath("program/afisha.db")), "<missing>") << c.what;
        EXPECT_FALSE(QFile::exists(townPath("upd.rar"))) << c.what; // neither its bytes nor a refused archive stay
    }
}

TEST_F(UpdateDialog, StopAndCloseEndTheTransferWithTheDataUntouched) {
    // The padding keeps the transfer going long enough to interrupt: 400000 bytes in pieces of
    // 8192 are about 49 pieces, and 10 ms between them makes roughly half a second.
    const QByteArray archive =
        townbuilder::rar4StoredBytes({{"afisha.db", eventsDb(dir.path(), 3)}, {"pad.bin", QByteArray(400000, 'p')}});
    // The stop button and the close button have to end a running transfer in the same way:
    // rejected, without a message and with nothing unpacked.
    for (QPushButton* press : {dialog->sButton2, dialog->sBitBtn1}) {
        messages.shown.clear();
        HttpRoute slow{200, archive};
        slow.chunkBytes = 8192;
        slow.chunkIntervalMs = 10;
        serveUpdate(slow);
        bool liveDuring = true, stopLiveDuring = false;
        int pressed = 0;
        // Pressed once the archive has begun to arrive, with most of it still to come.
        server.OnTransferStarted = [&](const QByteArray& path) {
            // The counter rises only for the archive's path, and only the first such transfer
            // presses the button. A final count of 1 thus also shows that no second transfer began
            // in this pass.
            if (path != "/upd/afisha.rar" || pressed++ > 0) return;
            liveDuring = dialog->sBitBtn2->isEnabled();
            stopLiveDuring = dialog->sButton2->isEnabled();
            dialog->sButton1Click(); // a second download must not start
            QTest::mouseClick(press, Qt::LeftButton);
        };
        dialog->show();
        dialog->sBitBtn2->click();
        // The handler refers to variables of this loop pass, so it must be removed before they go
        // out of scope.
        server.OnTransferStarted = {};
        EXPECT_EQ(pressed, 1);
        EXPECT_FALSE(liveDuring);
        EXPECT_TRUE(stopLiveDuring);
        EXPECT_FALSE(dialog->downloading());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_LT(dialog->sProgressBar->value(), dialog->sProgressBar->maximum());
        EXPECT_EQ(fileBytes(townPath("afisha.db")), "old events");
        EXPECT_FALSE(QFile::exists(townPath("pad.bin")));
        EXPECT_FALSE(QFile::exists(townPath("upd.rar")));
        // The request log is kept across both passes, so the total is 1 after the stop button and
        // 2 after the close button. The extra sButton1Click during the transfer would make it
        // larger if it started a download.
        int gets = 0;
        for (const auto& r : server.requests) gets += r.method == "GET" && r.target == "/upd/afisha.rar" ? 1 : 0;
        EXPECT_EQ(gets, press == dialog->sButton2 ? 1 : 2);
    }
}

TEST(ModuleArchive, ExtractIntoTheArchivesOwnNameWithoutAFolder) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("upd"));
    townbuilder::writeRar4Stored(dir.filePath("upd.rar"), {{"a.txt", "1"}, {"b.txt", "2"}});
    // With no folder given, the target is the archive's path without its extension: upd.rar
    // unpacks into upd beside it.
    EXPECT_TRUE(ExtractRarArchive(dir.filePath("upd.rar"), {}));
    EXPECT_EQ(fileBytes(dir.filePath("upd/a.txt")), "1");
    EXPECT_EQ(fileBytes(dir.filePath("upd/b.txt")), "2");
    // An opened archive stands at its first entry, so the first header read is that of a.txt, in
    // the order the entries were written.
    plat::rar::Handle h = OpenRarArchive(dir.filePath("upd.rar"));
    ASSERT_TRUE(h);
    plat::rar::HeaderData header;
    EXPECT_EQ(plat::rar::ReadHeader(*h, header), plat::rar::kSuccess);
    EXPECT_EQ(header.FileName, "a.txt");
}

// Every file of the town folder but the update's own working files.
std::map<QString, QByteArray> townSnapshot(const QString& folder) {
    // Keyed by name, so two snapshots compare equal whatever order the folder lists its entries
    // in. A subfolder counts only by its presence; its contents are not compared.
    std::map<QString, QByteArray> out;
    for (const QFileInfo& fi :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (fi.fileName() != "upd.rar" && fi.fileName() != "temp.upd")
            out[fi.fileName()] = fi.isDir() ? QByteArray("<dir>") : fileBytes(fi.filePath());
    return out;
}

QByteArray realtyDb(const QString& scratch) {
    // Tables without rows are enough: an update is checked for the tables its kind needs, not for
    // listings in them.
    return dbBytes(scratch, [](const QString& path) { townbuilder::writeNdvDb(path, {}); });
}

// An archive is taken or refused as a whole. One entry that the kind does not own also blocks a
// valid afisha.db beside it, so the folder has to match its snapshot after each refusal.
TEST_F(UpdateDialog, AModuleReplacesOnlyTheFilesItsKindOwns) {
    const QByteArray events = eventsDb(dir.path(), 2);
    const QByteArray realty = realtyDb(dir.path());
    // Sound databases with the wrong tables: this one has none of the events tables, and the next
    // lacks nedv, the listings. They show that being readable as a database is not enough.
    const QByteArray otherDb = testsupport::sqliteBytes(dir.path(), "CREATE TABLE shows(id);");
    const QByteArray noListings =
        testsupport::sqliteBytes(dir.path(), "CREATE TABLE sprav(id); CREATE TABLE agent(id);");
    for (const char* name : {"info.db", "info.dat", "user.db", "ndv.db", "transp.db", "pict.lib", "town.ini"})
        writeFile(townPath(name), QByteArray("old ") + name);
    struct Case {
        const char* what;
        uint8_t kind;
        std::vector<townbuilder::RarEntry> entries;
    } refused[] = {
        {"empty user.db", 0, {{"user.db", {}}}},
        {"USER.DB in capitals", 0, {{"USER.DB", events}}},
        {"the user's journal", 0, {{"afisha.db", events}, {"user.db-journal", "j"}}},
        {"the town database", 0, {{"afisha.db", events}, {"info.db", events}}},
        {"the signed catalogue file", 2, {{"afisha.db", events}, {"info.dat", "x"}}},
        {"the map's pictures", 0, {{"pict.lib", "x"}}},
        {"a settings file", 1, {{"ndv.db", realty}, {"town.ini", "x"}}},
        {"real estate by the events", 0, {{"ndv.db", realty}}},
        {"events by real estate", 1, {{"afisha.db", events}}},
        {"transport by the TV programme", 2, {{"transp.db", events}}},
        {"an empty events database", 0, {{"afisha.db", {}}}},
        {"events without their tables", 2, {{"afisha.db", otherDb}}},
        {"real estate without agencies", 1,
         {{"ndv.db", testsupport::sqliteBytes(dir.path(), "CREATE TABLE sprav(id); CREATE TABLE nedv(id);")}}},
        {"real estate without its listings", 1, {{"ndv.db", noListings}}},
    };
    // Taken once, after all the old files are written. Since each refused case must leave the
    // folder as it was, the same snapshot serves them all.
    const auto before = townSnapshot(town->Folder);
    const char* sections[] = {"Afisha", "Nedv", "Afisha"};
    // Version 99 is above both installed versions, so each kind gets past the check and the
    // outcome depends on the archive alone. Kinds 0 and 2 share the Afisha section.
    const auto offer = [&](uint8_t kind, const QByteArray& archive) {
        server.route("/upd/m.rar", {200, archive});
        serveIni(QByteArray("[") + sections[kind] + "]\r\nVer=99\r\nSize=" + QByteArray::number(archive.size()) +
                 "\r\nFile=upd/m.rar\r\nFileNew=upd/m.rar\r\n");
        return dialog->CheckUpdate(kind);
    };
    for (const Case& c : refused) {
        messages.shown.clear();
        ASSERT_TRUE(offer(c.kind, townbuilder::rar4StoredBytes(c.entries))) << c.what;
        dialog->sButton1Click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << c.what;
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")}) << c.what;
        EXPECT_EQ(townSnapshot(town->Folder), before) << c.what;
        EXPECT_FALSE(QFile::exists(townPath("upd.rar"))) << c.what;
    }
    // Each kind's own files, whatever their letter case.
    messages.shown.clear();
    ASSERT_TRUE(offer(1, townbuilder::rar4StoredBytes({{"NDV.DB", realty}})));
    dialog->sButton1Click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(fileBytes(townPath("ndv.db")), realty);
    // Messages are not cleared again here, so only the result and the bytes are judged. The files
    // that belong to neither kind must come through both installs unchanged.
    ASSERT_TRUE(offer(2, townbuilder::rar4StoredBytes({{"afisha.db", events}})));
    dialog->sButton1Click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(fileBytes(townPath("afisha.db")), events);
    EXPECT_EQ(fileBytes(townPath("user.db")), "old user.db");
    EXPECT_EQ(fileBytes(townPath("info.db")), "old info.db");
}

// Tests of the limits on a download's size, speed and duration. They work by setting the dialog's
// Limits before a download or by making the body disagree with the size in the INI.
class LimitedUpdate : public UpdateDialog {
protected:
    // Offers the archive at route with the INI's Size; FileNew names no file, so
    // the size comes from the INI.
    void offer(const HttpRoute& route, qint64 size) {
        server.route("/upd/m.rar", route);
        serveIni("[Afisha]\r\nVer=6\r\nSize=" + QByteArray::number(size) + "\r\nFile=upd/m.rar\r\nFileNew=upd/none\r\n");
        ASSERT_TRUE(dialog->CheckUpdate(0));
    }
    // The whole message list is compared, so a test that runs several downloads has to clear it
    // before each one.
    void expectRefused(const char* what) {
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << what;
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")}) << what;
        EXPECT_EQ(fileBytes(townPath("afisha.db")), "old events") << what;
        EXPECT_FALSE(dialog->downloading()) << what;
    }
};

TEST_F(LimitedUpdate, AnEndlessBodyStopsPastTheDeclaredSizeAndItsMargin) {
    HttpRoute endless;
    // 300 MiB against a declared 100000 bytes: only the size cap can end this early.
    endless.streamBytes = qint64(300) << 20;
    offer(endless, 100000);
    dialog->setResult(QDialog::Accepted);
    dialog->sButton1Click();
    expectRefused("endless");
    const qint64 cap = plat::DownloadLimits::SizeCap(100000);
    EXPECT_FALSE(QFile::exists(townPath("upd.rar"))); // the bytes read up to the cap went with the failure
    // The server counts what it has sent, and that runs ahead of what the client has read by
    // whatever the socket buffers hold. The extra 8 MiB is slack, still far below the 300 MiB on
    // offer.
    EXPECT_LT(server.streamedBytes, cap + testsupport::SocketBufferBytes() + (8 << 20));
}

TEST_F(LimitedUpdate, ATrickleOrALateArchiveFailsOnItsLimits) {
    const QByteArray archive = townbuilder::rar4StoredBytes({{"afisha.db", eventsDb(dir.path(), 3)}});
    // Far below the minimum rate.
    messages.shown.clear();
    dialog->Limits.rateWindowMs = 300;
    dialog->Limits.baseDeadlineMs = 10000; // far beyond the rate's window, far short of the trickle's end
    HttpRoute trickle{200, archive};
    trickle.trickleMs = 20;
    offer(trickle, archive.size());
    dialog->sButton1Click();
    expectRefused("trickle");
    // The user sees the same message for every failure, so the client's own error text shows which
    // limit ended the download.
    EXPECT_EQ(dialog->httpClient().LastError(), "download too slow");
    // Fast enough for the rate, too slow for the whole download's deadline.
    messages.shown.clear();
    // Back to the defaults first, so the short rate window from the trickle does not end this
    // download before its deadline.
    dialog->Limits = plat::DownloadLimits{};
    dialog->Limits.minBytesPerSecond = 1 << 20;
    // Ten minutes, so the rate is never judged within this test and the deadline alone can fail
    // it.
    dialog->Limits.rateWindowMs = 600000;
    dialog->Limits.baseDeadlineMs = 100;
    HttpRoute late{200, archive + QByteArray(400000, 'p')};
    // 4096 bytes every 20 ms are about 200 KB a second, so the body takes some 2 s. That is far
    // beyond the 100 ms base, even with the 0.4 s added that 400000 bytes would need at 1 MiB a
    // second.
    late.chunkBytes = 4096;
    late.chunkIntervalMs = 20;
    offer(late, late.body.size());
    dialog->sButton1Click();
    expectRefused("deadline");
    EXPECT_EQ(dialog->httpClient().LastError(), "download deadline passed");
}

TEST_F(LimitedUpdate, WithoutALengthTheBodyReadToItsEndIsWholeWithinTheSizeAndItsMargin) {
    const QByteArray db = eventsDb(dir.path(), 3);
    const QByteArray archive = townbuilder::rar4StoredBytes({{"afisha.db", db}});
    // Sizes 700 bytes to either side of the true one are within the margin, and a size of 0 does
    // not block the archive either. Half the true size, further down, leaves too many bytes over
    // and is refused.
    const qint64 n = archive.size();
    // The INI's size is a single-precision figure: a little more or less than the bytes sent.
    for (const qint64 size : {n, n + 700, n - 700, qint64(0)}) {
        messages.shown.clear();
        // The marker is put back each time, so every pass has to prove its own replacement and
        // cannot pass on the file from the one before.
        writeFile(townPath("afisha.db"), "old events");
        // The true leaves out the Content-Length, so the end of the connection is the only sign
        // that the body is complete. Version 6 is offered again after each success, since
        // accepting does not raise the town's installed version here.
        offer({200, archive, true}, size);
        dialog->sButton1Click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << size;
        EXPECT_EQ(fileBytes(townPath("afisha.db")), db) << size;
    }
    messages.shown.clear();
    writeFile(townPath("afisha.db"), "old events");
    offer({200, archive, true}, n / 2);
    dialog->sButton1Click();
    expectRefused("longer than the size and its margin");
}

// The INI of an update site is at most 1 MiB: exactly that is read whole, one
// byte more or an endless answer never puts more than that into "temp.upd".
TEST_F(UpdateDialog, TheIniIsReadUpToItsCapOfOneMebibyte) {
    constexpr qsizetype kCap = 1024 * 1024;
    const auto iniOf = [](qsizetype bytes) {
        // The offer comes first and the padding after it, so a file cut at the cap would still
        // read as a valid offer. The refusal of the longer one must therefore come from its size.
        QByteArray ini = "[Afisha]\r\nVer=6\r\nSize=1024\r\nFile=a.rar\r\n";
        const QByteArray comment = "; " + QByteArray(1000, 'c') + "\r\n";
        // Each comment line is 1004 bytes. The loop keeps at least 3 bytes free for the last
        // line's semicolon and line end, so the filler count below cannot go negative and the
        // result has exactly the requested size.
        while (ini.size() + comment.size() <= bytes - 3)
            ini += comment;
        return ini + ";" + QByteArray(bytes - ini.size() - 3, 'c') + "\r\n";
    };
    const QByteArray atCap = iniOf(kCap), overCap = iniOf(kCap + 1);
    // Checks the builder itself: were it off by one, the two sides of the limit would not be
    // tested.
    ASSERT_EQ(atCap.size(), kCap);
    ASSERT_EQ(overCap.size(), kCap + 1);
    serveIni(atCap);
    EXPECT_TRUE(dialog->CheckUpdate(0));
    EXPECT_EQ(fileBytes(townPath("temp.upd")), atCap);
    EXPECT_TRUE(messages.shown.empty());

    serveIni(overCap);
    EXPECT_FALSE(dialog->CheckUpdate(0));
    EXPECT_LE(QFileInfo(townPath("temp.upd")).size(), kCap);

    HttpRoute endless;
    endless.streamBytes = qint64(64) << 20;
    server.route("/alpha.upd", endless);
    EXPECT_FALSE(dialog->CheckUpdate(0));
    EXPECT_LE(QFileInfo(townPath("temp.upd")).size(), kCap);
    // 64 MiB are on offer, and the server must have sent no more than the cap, the socket buffers
    // and 8 MiB of slack. This shows that the transfer was broken off and not just cut when saved.
    EXPECT_LT(server.streamedBytes, kCap + testsupport::SocketBufferBytes() + (8 << 20));
}

// A real error status of the server, whatever its body says, is an answer that
// offers no update: nothing is shown and the check did not fail.
TEST_F(UpdateDialog, AnErrorStatusForTheIniIsNoUpdateAndShowsNothing) {
    // This body would be a valid offer if it were read, so only the status can make the check
    // answer Latest.
    const QByteArray offering = "[Afisha]\r\nVer=6\r\nSize=1024\r\nFile=a.rar\r\n";
    DialogModuleUpdate offer;
    offer.SetDialog(dialog.get());
    for (const int status : {404, 500}) {
        server.route("/alpha.upd", {status, offering});
        EXPECT_EQ(offer.CheckUpdate(ModuleUpdateOffer::Module::Events), ModuleUpdateOffer::Check::Latest)
            << status;
        EXPECT_FALSE(dialog->CheckFailed) << status;
        EXPECT_EQ(dialog->httpClient().LastStatus(), status);
        EXPECT_TRUE(messages.shown.empty()) << status;
        // The body of an error answer must not end up in temp.upd, where it would look like an INI
        // the site had published.
        EXPECT_NE(fileBytes(townPath("temp.upd")), offering) << status;
    }
    // The same body with status 200 is an offer.
    serveIni(offering);
    EXPECT_EQ(offer.CheckUpdate(ModuleUpdateOffer::Module::Events), ModuleUpdateOffer::Check::Offered);
}

} // namespace
