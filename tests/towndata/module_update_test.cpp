/*
 * Drives the web side of the towns against a loopback HTTP server: the version queries, the start
 * of the update centre, and the dialog that downloads and unpacks module archives. SetUp fills
 * global state (World, DataModule1, the site lists), so each test works on the same town "alpha"
 * and redirects just the sites it needs. In the dialog, CheckUpdate must come first: it fetches
 * the ini and sets the site and file names that the download then uses. Recorders stand in for
 * message boxes and shell starts, so the tests can read what would have been shown or run.
 */
#include "platform/fs.h"
#include "platform/rtl.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hang_guard.h"
#include "tests/support/http_server.h"
#include "tests/support/recorders.h"
#include "townbuilder/rar_archive.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/module_update.h"
#include "towndata/town_setup.h"
#include "towndata/web_sites.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::HttpRoute;
using testsupport::LoopbackHttpServer;

using testsupport::fileBytes;

// A failed ASSERT returns from this helper alone; the calling test records the failure and goes
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(testsupport::writeFileBytes(path, bytes));
}

// Returns the bytes of a small real SQLite database, using scratch as the working folder.
QByteArray eventsDb(const QString& scratch, int rows) {
    std::string sql = "CREATE TABLE shows(id INTEGER);";
    for (int i = 0; i < rows; ++i) sql += "INSERT INTO shows VALUES(1);";
    return testsupport::sqliteBytes(scratch, sql.c_str());
}

class WebFixture : public ::testing::Test {
protected:
    // The data module is created and published before World is filled, and the town keeps its
    // address when its unique_ptr moves into World->Towns, so the raw pointer taken before the
    // move stays valid.
    void SetUp() override {
        plat::setProgramFolder(dir.filePath("program"));
        QDir().mkpath(dir.filePath("program/alpha"));
        // The mixed case is deliberate: the title must still select Editions[1], which the version
        // tests point at the server.
        EditionTitle = QString::fromUtf8("вельМОРА");
        dataModule = std::make_unique<TDataModule1>();
        DataModule1 = dataModule.get();
        auto t = std::make_unique<TTown>(1, "Alpha", dir.filePath("program/alpha"), 2009, 7);
        t->Options = std::make_unique<TOptions>();
        t->Options->TownKey = "alpha";
        t->Options->VerAfs = 5;
        t->Options->VerNdv = 8;
        town = t.get();
        World->Towns.push_back(std::move(t));
        World->Count = 1;
        World->Current = 0;
        World->UserId = "400123456";
        // Port 1 on the loopback address refuses connections, so a test that forgets to set a site
        // fails locally instead of reaching the network.
        for (QString& s : WebSites().Modules) s = "http://127.0.0.1:1/";
        for (QString& s : WebSites().Editions) s = "http://127.0.0.1:1";
    }
    void TearDown() override {
        ResetWebSites();
        // The global pointer is cleared before the object goes, so it never points at a destroyed
        // module.
        DataModule1 = nullptr;
        dataModule.reset();
        plat::setProgramFolder({});
        UpdateFileName.clear();
        UpdateSizeFileName.clear();
        UpdateSite.clear();
    }
    QString townPath(const QString& name) const { return QDir(town->Folder).filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dataModule;
    // Not owned here; World->Towns holds the town.
    TTown* town = nullptr;
    LoopbackHttpServer server;
    testsupport::MessageRecorder messages;
};

// --- the small queries and the set-up's version check -----------------------

TEST_F(WebFixture, TheBuildGivesEverySite) {
    // Undoes the loopback addresses from SetUp so that the built-in ones are looked at.
    ResetWebSites();
    for (const QString& site : WebSites().Editions) {
        EXPECT_TRUE(site.startsWith("http://") || site.startsWith("https://")) << site.toStdString();
        // Edition sites have a path starting with a slash appended, as in "/upd/", so they end
        // without one; module sites get a bare file name such as "alpha.upd" and need it.
        EXPECT_FALSE(site.endsWith('/')) << site.toStdString();
    }
    for (const QString& site : WebSites().Modules) {
        EXPECT_TRUE(site.startsWith("http://") || site.startsWith("https://")) << site.toStdString();
        EXPECT_TRUE(site.endsWith('/')) << site.toStdString();
    }
}

TEST_F(WebFixture, EditionSitesByTitleIgnoringCase) {
    // The position is the meaning: the titles below map to indexes 0 to 3 in this order.
    WebSites().Editions = {"http://t", "http://v", "http://l", "http://o"};
    const std::pair<const char*, const char*> cases[] = {
        {"Тарвин", "http://t"}, {"ВЕЛЬМОРА", "http://v"}, {"лимбра", "http://l"},
        {"орнЕСТА", "http://o"}, {"Другая", "http://t"},  {"", "http://t"},
    };
    for (const auto& [edition, site] : cases) {
        // The preset value shows that the function writes its result even for an unknown or empty
        // title, which falls back to the first site.
        QString got = "unchanged";
        TDataModule1::GetEditionSiteUrl(QString::fromUtf8(edition), got);
        EXPECT_EQ(got, site) << edition;
    }
}

TEST_F(WebFixture, BothQueriesSendTheirExactUrls) {
    server.route("/upd/", {200, "17"});
    server.route("/click/chm.php", {200, "thanks"});
    // The server's base URL ends in a slash; left on, the request would ask for "//upd/".
    const QString site = server.baseUrl().chopped(1);
    // The date is a day count: 1 July 2009 is 39995, the ver value in the URLs below.
    const double date = plat::EncodeDate(2009, 7, 1);
    QString answer = "old";
    DataModule1->QueryUpdateVersion(site, "alpha", date, answer);
    EXPECT_EQ(answer, "17");
    DataModule1->ReportArticleView(site, "alpha", date, 10201, answer);
    // The article report may still be under way when its call returns, so the test runs the event
    // loop until the second request arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() >= 2; }, testsupport::kHangGuardMs));
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].target, "/upd/?town=alpha&userid=400123456&ver=39995");
    EXPECT_EQ(server.requests[1].target, "/click/chm.php?town=alpha&userid=400123456&ver=39995&mainid=10201");

    // Values that would change the query are percent-encoded.
    World->UserId = "1 2&x=#";
    // Half a day gives 39995.5, which is sent with a decimal comma and so appears as 39995%2C5.
    DataModule1->QueryUpdateVersion(site, QString::fromUtf8("Дом&Сад"), date + 0.5, answer);
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(server.requests[2].target,
              "/upd/?town=%D0%94%D0%BE%D0%BC%26%D0%A1%D0%B0%D0%B4&userid=1%202%26x%3D%23&ver=39995%2C5");
}

TEST_F(WebFixture, FailedQueriesLeaveTheAnswerAndShowNothing) {
    server.route("/upd/", {404, "no such town"});
    const double date = plat::EncodeDate(2009, 7, 1);
    // Three ways to fail: an error status with a body, a refused connection, and no site at all.
    // None may touch the caller's string.
    for (const QString& site : {server.baseUrl().chopped(1), QString("http://127.0.0.1:1"), QString()}) {
        QString answer = "old";
        DataModule1->QueryUpdateVersion(site, "alpha", date, answer);
        EXPECT_EQ(answer, "old") << site.toStdString();
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WebFixture, VersionAnswerAboveLastUpdateStartsTheUpdateCentre) {
    // The update centre's file has to exist for the start to be checked; the recorder catches the
    // call, so the script is not run.
    writeFile(dir.filePath("program/updater"), "#!/bin/sh\n");
    WebSites().Editions[1] = server.baseUrl().chopped(1);
    // An update starts on a strictly greater number: "1,5" starts one over 1.4 but not over 1.5.
    // An unreadable answer starts nothing, even when the last update is 0.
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
        // A fresh recorder for each case keeps the count at 0 or 1.
        testsupport::ShellRecorder shell;
        CheckTownUpdateVersion(*town);
        ASSERT_EQ(shell.calls.size(), c.starts ? 1u : 0u) << c.answer.constData();
        if (c.starts) {
            EXPECT_EQ(shell.calls[0].target, dir.filePath("program/updater"));
        }
    }
    // The version sent comes from the town's year and month, 2009 and 7, as the first day of that
    // month.
    EXPECT_EQ(server.requests.back().target, "/upd/?town=alpha&userid=400123456&ver=39995");

    WebSites().Editions[1] = "http://127.0.0.1:1"; // nobody listens
    testsupport::ShellRecorder shell;
    CheckTownUpdateVersion(*town);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST(UpdateVersionAnswer, ReadDirectlyOrAsWholeAndFraction) {
    // "1,2,3" splits at the first comma: the rest, "2,3", reads as 2.3 and has three characters,
    // so the result is 1 + 2.3 / 1000 = 1.0023.
    const std::pair<const char*, double> numbers[] = {{"7", 7}, {"1,5", 1.5}, {"2.25", 2.25}, {"1,2,3", 1.0023}};
    for (const auto& [text, want] : numbers) {
        double v = 0;
        ASSERT_TRUE(ReadUpdateVersionAnswer(QString::fromUtf8(text), v)) << text;
        EXPECT_NEAR(v, want, 1e-12) << text;
    }
    // Both sides of the comma must be numbers; one readable half is not enough.
    for (const char* text : {"", "abc", "1,x", "x,1", "<html>"}) {
        double v = 0;
        EXPECT_FALSE(ReadUpdateVersionAnswer(QString::fromUtf8(text), v)) << text;
    }
}

// --- the update dialog -------------------------------------------------------

class UpdateDialog : public WebFixture {
protected:
    void SetUp() override {
        // The base runs first because the dialog, the town folder and the site list depend on what
        // it sets up.
        WebFixture::SetUp();
        for (QString& s : WebSites().Modules) s = "http://127.0.0.1:1/";
        // Just site 0 answers; a wrong site index therefore shows up as a failed download.
        WebSites().Modules[0] = server.baseUrl();
        dialog = std::make_unique<TfUpdate>();
        fUpdate = dialog.get();
        writeFile(townPath("afisha.db"), "old events");
    }
    void TearDown() override {
        // The dialog goes before the data module and the other state it was created with.
        dialog.reset();
        WebFixture::TearDown();
    }
    void serveIni(const QByteArray& ini) { server.route("/alpha.upd", {200, ini}); }
    void serveUpdate(const HttpRoute& archive) {
        server.route("/upd/afisha.rar", archive);
        // The ini gives the length of the body the route really holds, so each archive comes with
        // a matching offer.
        serveIni("[Afisha]\r\nVer=6\r\nSize=" + QByteArray::number(archive.body.size()) +
                 "\r\nFile=upd/afisha.rar\r\nFileNew=upd/afisha.rar\r\n");
        // Besides checking the offer, this call sets the global site and file names, without which
        // the download has nothing to fetch.
        ASSERT_TRUE(dialog->CheckUpdate(0));
    }
    std::unique_ptr<TfUpdate> dialog;
};

TEST_F(UpdateDialog, CheckUpdateOffersOnlyANewerVersion) {
    struct Case {
        const char* what;
        QByteArray ini;
        uint8_t kind;
        // Index of the module site; a value beyond the list, such as 7, falls back to site 0.
        int afsUrl;
        bool offered;
        const char* caption;
        // Size divided by 1024 and rounded half to even: 1536 is 1.5 and shows 2, 2560 is 2.5 and
        // also shows 2, 3584 is 3.5 and shows 4.
        const char* kilobytes;
        // The town's own version: 5 from VerAfs for kinds 0 and 2, 8 from VerNdv for kind 1.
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
        {"unknown kind", "[Afisha]\nVer=6\n", 3, 0, false, "", "", ""},
        {"error page", "<html>404</html>", 0, 0, false, "", "", ""},
    };
    for (const Case& c : cases) {
        serveIni(c.ini);
        town->Options->AfsUrl = c.afsUrl;
        UpdateFileName.clear();
        const size_t before = server.requests.size();
        EXPECT_EQ(dialog->CheckUpdate(c.kind), c.offered) << c.what;
        // Kinds 0 to 2 fetch the ini once each; an unknown kind is turned down before any request.
        EXPECT_EQ(server.requests.size(), before + (c.kind <= 2 ? 1 : 0)) << c.what;
        if (c.kind <= 2) {
            EXPECT_EQ(server.requests.back().target, "/alpha.upd") << c.what;
        }
        // The answer is kept byte for byte as temp.upd in the town folder, even when it is an
        // error page or offers nothing new.
        EXPECT_EQ(fileBytes(townPath("temp.upd")), c.kind <= 2 ? c.ini : fileBytes(townPath("temp.upd")));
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
    // The key is the name of the ini file on the site, so without it there is no address to ask.
    town->Options->TownKey.clear();
    EXPECT_FALSE(dialog->CheckUpdate(0));
    EXPECT_EQ(server.requests.size(), before);
    town->Options->TownKey = "alpha";
    // Site 1 still points at the dead port, so this reaches the network step and fails there with
    // a message.
    town->Options->AfsUrl = 1;
    EXPECT_FALSE(dialog->CheckUpdate(0));
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")});
}

TEST_F(UpdateDialog, AWholeArchiveReplacesTheEventsAndSaysSo) {
    const QByteArray db = eventsDb(dir.path(), 3);
    // A kind 0 archive may carry the TV text beside the database; both must arrive in the town
    // folder.
    const QByteArray archive = townbuilder::rar4StoredBytes({{"afisha.db", db}, {"tv.txt", "programme"}});
    const qint64 archiveBytes = archive.size();
    serveUpdate({200, archive});
    EXPECT_EQ(dialog->sEdit2->text(), "6");
    // The click returns after the whole download and unpacking, which is why the results can be
    // read straight away.
    dialog->sBitBtn2->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Обновление успешно завершено")});
    EXPECT_EQ(fileBytes(townPath("afisha.db")), db);
    EXPECT_EQ(fileBytes(townPath("tv.txt")), "programme");
    // The gauge counts kilobytes of the size the server gives.
    EXPECT_EQ(dialog->sProgressBar->maximum(), plat::Round(static_cast<double>(archiveBytes) / 1024));
    EXPECT_EQ(dialog->sProgressBar->value(), dialog->sProgressBar->maximum());
    EXPECT_TRUE(dialog->sBitBtn2->isEnabled());
    EXPECT_FALSE(dialog->sButton2->isEnabled());
    // The last request is the archive itself. A HEAD request under another user agent must have
    // come earlier.
    const auto& get = server.requests.back();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.headers.value("user-agent"), "Tarvin-Update");
    bool headSeen = false;
    for (const auto& r : server.requests)
        if (r.method == "HEAD") {
            headSeen = true;
            EXPECT_EQ(r.headers.value("user-agent"), "RADOVOR Download");
        }
    EXPECT_TRUE(headSeen);
}

TEST_F(UpdateDialog, FailedDownloadsAndBadArchivesKeepTheOldData) {
    const QByteArray good = townbuilder::rar4StoredBytes({{"afisha.db", eventsDb(dir.path(), 3)}});
    HttpRoute cut{200, good.left(good.size() / 2)};
    // Promises the full length but sends half, so the transfer ends short of what the header
    // announced.
    cut.declaredLength = good.size();
    struct Case {
        const char* what;
        // The 404 route carries a good archive, so the status alone must cause the refusal. The
        // truncated one arrives completely and can be caught only by reading the archive.
        HttpRoute route;
    } cases[] = {
        {"404 body", {404, good}},
        {"cut transfer", cut},
        {"not RAR", {200, QByteArray(3000, 'h')}},
        {"hostile entry", {200, townbuilder::rar4StoredBytes({{"..\\afisha.db", "evil"}})}},
        {"truncated archive", {200, good.left(good.size() - 7)}},
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        serveUpdate(c.route);
        // Preset to the opposite result, so Rejected must come from this click and not from the
        // case before.
        dialog->setResult(QDialog::Accepted);
        dialog->sButton1Click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << c.what;
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")}) << c.what;
        EXPECT_EQ(fileBytes(townPath("afisha.db")), "old events") << c.what;
        // The entry "..\afisha.db" would land in the town's parent folder, which is the program
        // folder; "<missing>" is what fileBytes gives for an absent file.
        EXPECT_EQ(fileBytes(dir.filePath("program/afisha.db")), "<missing>") << c.what;
    }
}

TEST_F(UpdateDialog, StopAndCloseEndTheTransferWithTheDataUntouched) {
    const QByteArray archive =
        townbuilder::rar4StoredBytes({{"afisha.db", eventsDb(dir.path(), 3)}, {"pad.bin", QByteArray(400000, 'p')}});
    for (QPushButton* press : {dialog->sButton2, dialog->sBitBtn1}) {
        messages.shown.clear();
        HttpRoute slow{200, archive};
        // At 8192 bytes every 10 ms the 400000 bytes of padding alone take about 49 chunks, close
        // to half a second, so the press falls well inside the transfer.
        slow.chunkBytes = 8192;
        slow.chunkIntervalMs = 10;
        serveUpdate(slow);
        // Both start as the opposite of what is expected, so a callback that never ran fails the
        // checks.
        bool liveDuring = true, stopLiveDuring = false;
        int pressed = 0;
        // Pressed once the archive has begun to arrive, with most of it still to come.
        server.OnTransferStarted = [&](const QByteArray& path) {
            // The ini request passes through here too. The counter rises only for the archive's
            // path, and the button is pressed on its first start alone.
            if (path != "/upd/afisha.rar" || pressed++ > 0) return;
            liveDuring = dialog->sBitBtn2->isEnabled();
            stopLiveDuring = dialog->sButton2->isEnabled();
            // Called directly because the disabled start button would swallow a click; the count
            // of GET requests below shows whether it began a second transfer.
            dialog->sButton1Click(); // a second download must not start
            QTest::mouseClick(press, Qt::LeftButton);
        };
        dialog->show();
        dialog->sBitBtn2->click();
        // The callback holds references to this round's local variables and must not outlive them.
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
        int gets = 0;
        // The server's list runs on through both rounds, so one archive GET is expected after the
        // first and two after the second.
        for (const auto& r : server.requests) gets += r.method == "GET" && r.target == "/upd/afisha.rar" ? 1 : 0;
        EXPECT_EQ(gets, press == dialog->sButton2 ? 1 : 2);
    }
}

TEST(ModuleArchive, ExtractIntoTheArchivesOwnNameWithoutAFolder) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("upd"));
    townbuilder::writeRar4Stored(dir.filePath("upd.rar"), {{"a.txt", "1"}, {"b.txt", "2"}});
    // With an empty target the files go to a folder beside the archive, named like it without the
    // extension: upd.rar unpacks into upd.
    EXPECT_TRUE(ExtractRarArchive(dir.filePath("upd.rar"), {}));
    EXPECT_EQ(fileBytes(dir.filePath("upd/a.txt")), "1");
    EXPECT_EQ(fileBytes(dir.filePath("upd/b.txt")), "2");
    // The archive is still in place after the extraction and opens again, its first header naming
    // the first file packed.
    plat::rar::Handle h = OpenRarArchive(dir.filePath("upd.rar"));
    ASSERT_TRUE(h);
    plat::rar::HeaderData header;
    EXPECT_EQ(plat::rar::ReadHeader(*h, header), plat::rar::kSuccess);
    EXPECT_EQ(header.FileName, "a.txt");
}

} // namespace
