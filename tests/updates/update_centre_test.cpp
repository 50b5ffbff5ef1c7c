// The update centre's controller on the loopback server: the check in its three
// listing modes, the countdown, the install run with the real installer, its
// balloons and counts, and the end during a run.
#include "platform/fs.h"
#include "tests/support/http_server.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/recorders.h"
#include "tests/updates/program_folder_fixture.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/update_list.h"
#include "updates/update_centre.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

// Runs the update centre's controller against a web server on the loopback address, with shell
// scripts as packages and the real installer behind a recording shell. The fixture serves a signed
// package list, builds a centre whose countdown is ticked by hand, and collects balloons from its
// signal. Tests go through the steps of a session, from FormCreate through checks and row choices
// to the install, and then look at the listing, the balloons, the request counts and the log the
// packages wrote. The list is signed over the scripts' bytes, so serve() must be called again
// after a script changes.
#define EXPECT_EQ_LINES(a, ...) EXPECT_EQ(lines(a), lines(__VA_ARGS__))

namespace {

const QString kEdition = QStringLiteral("вельМОРА");

using testsupport::readAll;

// Does not fire by itself. Tests call TimerUpdTimer for each tick and read active to see whether
// the centre has started or stopped the countdown.
class ManualTimer : public TCountdownTimer {
public:
    void start() override { active = true; }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    bool active = false;
};

// Records starts; runs the installer for real.
class RunningShell : public testsupport::ShellRecorder {
public:
    // Records the call before starting the program, so a start that fails is recorded too. It
    // returns -1 when the program does not start or crashes, and its exit code otherwise. The
    // working folder is recorded but not applied.
    int runAndWait(const QString& program, const QStringList& arguments, const QString& workingDir,
                   int) override {
        calls.push_back({"run", program, arguments, workingDir});
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForStarted()) return -1;
        p.waitForFinished(30000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

struct BalloonRecord {
    QString title, text;
    int seconds;
    TBalloonIcon icon;
};

// Alpha and Beta are served the same script, so an install of both writes "alpha" twice to
// pkg.log, and a change to alphaScript affects both towns.
class UpdateCentre : public testsupport::ProgramFolderFixture<::testing::Test> {
protected:
    void SetUp() override {
        ProgramFolderFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so it has to be
        // asked for here before root is used.
        if (HasFatalFailure()) return;
        alphaScript = script("echo alpha >> '" + root.filePath("pkg.log") + "'\n");
        velmoraScript = script("echo velmora >> '" + root.filePath("pkg.log") + "'\n");
    }

    static QByteArray script(const QString& body) { return ("#!/bin/sh\n" + body).toUtf8(); }

    // Alpha: an update of the installed town (month 8); the main program 8.7.1.0;
    // Beta: a mandatory town that is not installed, with month 13.
    void serve(bool withUpdates = true, const char* programmAction = "0") {
        townbuilder::UpdateListBuilder list;
        auto alpha = townbuilder::TownPackage(12, "Alpha", server.baseUrl() + "pkg/alpha.sh", "alpha.sh");
        // Month 8 makes Alpha an update for the installed town, while month 6 does not. With
        // withUpdates false the list therefore holds a town but offers nothing.
        townbuilder::SetAttribute(alpha, "month", withUpdates ? "8" : "6");
        townbuilder::SignPackage(alpha, true, alphaScript, key);
        list.Towns = {alpha};
        if (withUpdates) {
            auto beta = townbuilder::TownPackage(13, "Beta", server.baseUrl() + "pkg/beta.sh", "beta.sh");
            townbuilder::SetAttribute(beta, "month", "13");
            townbuilder::SetAttribute(beta, "isDefault", "true");
            // Declares 1 MiB, far more than the short script that is served. The install still
            // succeeds, so a body smaller than the declared size is accepted.
            townbuilder::SetAttribute(beta, "filesize", "1048576");
            townbuilder::SignPackage(beta, true, alphaScript, key);
            list.Towns.push_back(beta);
            auto programm = townbuilder::ProgrammPackage(100, "Программа", server.baseUrl() + "pkg/velmora.sh",
                                                         "velmora.sh", "velmora", 8, 7, 1, 0);
            townbuilder::SignPackage(programm, false, velmoraScript, key);
            townbuilder::SetAttribute(programm, "action", programmAction);
            list.Programms = {programm};
        }
        server.route("/upd/update.php", {200, list.Bytes()});
        server.route("/pkg/alpha.sh", {200, alphaScript});
        server.route("/pkg/beta.sh", {200, alphaScript});
        server.route("/pkg/velmora.sh", {200, velmoraScript});
    }

    // The options are saved to disk before the centre is returned, and FormCreate picks them up
    // from there, so callers set the mode here and not on the centre. Mode 0 counts down to an
    // automatic install and mode 1 asks the user. Each centre made in a test adds to the same
    // balloons.
    std::unique_ptr<TUpdateCentre> makeCentre(int updateMode, bool autoCheck = true) {
        auto c = std::make_unique<TUpdateCentre>(kEdition);
        c->Updater.SiteUrlOverride = server.baseUrl();
        c->Updater.PublisherKey = key.PublicKey;
        auto t = std::make_unique<ManualTimer>();
        // The centre takes ownership of the timer and the fixture keeps a plain pointer. It
        // belongs to the centre made last and must not be used after that centre is gone.
        timer = t.get();
        c->SetCountdownTimer(std::move(t));
        TUpdaterOptions o;
        o.EditionName = kEdition;
        // Proxy mode 0 goes straight to the loopback server, whatever proxy the system has set.
        o.ProxyMode = 0;
        o.UpdateMode = static_cast<uint8_t>(updateMode);
        o.AutoCheckUpdate = autoCheck;
        EXPECT_TRUE(o.Save());
        QObject::connect(c.get(), &TUpdateCentre::Balloon, [this](auto title, auto text, int s, TBalloonIcon i) {
            balloons.push_back({title, text, s, i});
        });
        return c;
    }

    // Joins the entries into one text, so that a failed comparison is printed line by line. The
    // macro above takes a variable number of arguments, which lets a braced list with commas pass
    // through.
    static std::string lines(const QStringList& l) { return l.join('\n').toStdString(); }

    // Turns the listing into text. A row gives its index, then c, e and v for checked, enabled and
    // visible with a dash for each that is off, then its description: "row 100 c-v" is checked and
    // shown but cannot be changed. Headings start with "# " and other text has no mark.
    static QStringList outline(const TUpdateCentre& c) {
        QStringList out;
        for (const auto& item : c.Listing) {
            if (item.kind == TListingItem::Kind::Row)
                out << QStringLiteral("row %1 %2%3%4 %5").arg(item.row.index).arg(item.row.checked ? "c" : "-")
                           .arg(item.row.enabled ? "e" : "-").arg(item.row.visible ? "v" : "-")
                           .arg(item.row.descr.join('|') + (item.row.mandatory ? "|Обязательное" : ""));
            else
                out << (item.kind == TListingItem::Kind::Heading ? "# " : "") + item.text;
        }
        return out;
    }

    void expectAlphaFailsOnceInTheRun();

    ManualTimer* timer = nullptr;
    std::vector<BalloonRecord> balloons;
};

TEST_F(UpdateCentre, CheckListsTheThreeSectionsAndAsksTheUserToChoose) {
    serve();
    auto c = makeCentre(1);
    c->FormCreate();
    EXPECT_EQ(c->RunMainCaption, "Запустить вельМОРА");
    EXPECT_EQ(c->InstallImage, 2);
    // The three packages land in three sections. Month 8 is written as a name while 13 has none
    // and gives the error word. Sizes are divided by 1024, so 1536 bytes read as 1,5 with a
    // decimal comma.
    EXPECT_EQ_LINES(outline(*c),
              (QStringList{"# Доступные обновления:", "row 12 cev Версия: Август 2009|Размер: 1,5Кб",
                           "# Обновление компонентов программы:",
                           "row 100 c-v Версия: 8.7.1.0|Размер: 2Кб",
                           "# Доступные на сервере для установки:",
                           "row 13 c-- Версия: ошибка 2009|Размер: 1Мб|Обязательное"}));
    EXPECT_EQ(c->Listing[1].row.color, QColor(244, 248, 253));
    EXPECT_EQ(c->Listing[1].row.caption, "Alpha");
    EXPECT_TRUE(c->InstallEnabled);
    EXPECT_TRUE(c->SizeVisible);
    // The hidden mandatory town counts towards the size: 1536 + 2048 + 1048576 = 1052160 bytes.
    EXPECT_EQ(c->GetSelectedSize(), 1536 + 2048 + 1048576);
    // The mandatory program is disabled and the mandatory town hidden: only Alpha unchecks.
    for (int index : {12, 100, 13}) c->SetRowChecked(index, false);
    // Only Alpha's 1536 bytes are gone. The remaining 1050624 bytes are slightly over 1 MiB and
    // are shown as 1Мб.
    EXPECT_EQ(c->GetSelectedSize(), 2048 + 1048576);
    EXPECT_EQ(c->SumSize, "1Мб");
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, "Доступны обновления для вельМОРА");
    EXPECT_EQ(balloons[0].text, "На сервере доступны обновления для компонентов справочника. Нажмите на это "
                                "сообщение, чтобы выбрать компоненты для обновления.");
    EXPECT_EQ(balloons[0].seconds, 10);
    // Mode 1 waits for the user, so there is neither a countdown nor a button to stop one.
    EXPECT_FALSE(timer->active);
    EXPECT_FALSE(c->StopVisible);
}

TEST_F(UpdateCentre, NothingToUpdateConnectionErrorAndNoAutomaticCheck) {
    serve(false);
    auto c = makeCentre(0);
    c->FormCreate();
    EXPECT_EQ_LINES(outline(*c), QStringList{"# Вы имеете актуальные версии всех компонентов программы. Обновление "
                                       "не требуется."});
    EXPECT_FALSE(c->InstallEnabled);
    EXPECT_FALSE(timer->active);
    EXPECT_TRUE(balloons.empty());

    // Replaces the answer for the list with a server error. The next check must put the error text
    // in place of the old listing and show it in a balloon as well.
    server.route("/upd/update.php", {500, "down"});
    c->sbbCheckClick();
    EXPECT_EQ_LINES(outline(*c), QStringList{"Ошибка во время соединения с сервером. Возможно отсутствует подключение "
                                       "к Интернет."});
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, "Ошибка");
    EXPECT_EQ(balloons[0].text, "Ошибка во время соединения с сервером. Возможно отсутствует подключение к "
                                "Интернет.");
    EXPECT_EQ(balloons[0].icon, TBalloonIcon::Error);

    // Only a town to install: listed and installable, but no balloon and no countdown.
    townbuilder::UpdateListBuilder onlyNew;
    onlyNew.Towns = {townbuilder::TownPackage(13, "Beta", server.baseUrl() + "pkg/beta.sh", "beta.sh")};
    server.route("/upd/update.php", {200, onlyNew.Bytes()});
    balloons.clear();
    c->sbbCheckClick();
    // One heading and one row. A town that is not installed can be chosen, but it is no update and
    // so does not set off the automatic run.
    EXPECT_EQ(c->Listing.size(), 2u);
    EXPECT_TRUE(c->InstallEnabled);
    EXPECT_TRUE(balloons.empty());
    EXPECT_FALSE(timer->active);

    // The count is taken before the second centre is made, so the comparison shows that its
    // FormCreate sent no request.
    const int requests = server.count("/upd/update.php");
    auto quiet = makeCentre(0, false);
    quiet->FormCreate();
    EXPECT_EQ(server.count("/upd/update.php"), requests);
    EXPECT_EQ_LINES(outline(*quiet),
              (QStringList{"Чтобы получить информацию о доступных обновлениях нажмите кнопку \"Проверить "
                           "обновления\".",
                           "Если вы хотите автоматически получать информацию о доступных обновлениях, неоходимо "
                           "снять выделение с пункта \"Не проверять наличие обновлений\" в настройках."}));
}

TEST_F(UpdateCentre, CountdownCountsTwentyTicksThenRunsAndStopRestores) {
    serve();
    // The recorders are declared before the centre and so outlive it. They are not handed over to
    // it; existing is enough for them to receive its calls.
    RunningShell shell;
    testsupport::MessageRecorder messages;
    auto c = makeCentre(0);
    c->FormCreate();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_TRUE(balloons[0].text.endsWith("через 20 секунд."));
    EXPECT_TRUE(timer->active);
    EXPECT_TRUE(c->StopVisible);

    c->TimerUpdTimer();
    EXPECT_EQ(c->InstallCaption, "&Установить выбранные (19)");
    // Stopping puts the plain caption back and fetches nothing, although the rows stay chosen.
    c->sButton1Click();
    EXPECT_FALSE(timer->active);
    EXPECT_FALSE(c->StopVisible);
    EXPECT_EQ(c->InstallCaption, "&Установить выбранные");
    EXPECT_EQ(server.count("/pkg/alpha.sh"), 0);

    c->sbbCheckClick();
    ASSERT_TRUE(timer->active);
    // A new check starts from twenty again and does not go on from 19. Twenty ticks show 19 down
    // to 0, and at 0 nothing has been fetched yet.
    for (int n = 19; n >= 0; --n) {
        c->TimerUpdTimer();
        EXPECT_EQ(c->InstallCaption, QStringLiteral("&Установить выбранные (%1)").arg(n));
    }
    EXPECT_EQ(server.count("/pkg/alpha.sh"), 0);
    c->TimerUpdTimer(); // the 21st tick runs the install
    EXPECT_EQ(server.count("/pkg/alpha.sh"), 1);
    EXPECT_EQ(server.count("/pkg/velmora.sh"), 1);
    EXPECT_EQ(server.count("/pkg/beta.sh"), 1);
    EXPECT_FALSE(c->Updater.Busy);
}

// The broken cases fail at different stages: one download, the check that follows the run, and the
// start of the installer.
enum class RunCase { Normal, Download404, BrokenRecheck, NoInstaller };

class InstallRun : public UpdateCentre, public ::testing::WithParamInterface<RunCase> {};

TEST_P(InstallRun, BalloonsCountsAndRestartOfTheMainProgram) {
    const RunCase v = GetParam();
    serve();
    // Set after serve(), so it replaces the route for Alpha alone while the list still offers the
    // package.
    if (v == RunCase::Download404) server.route("/pkg/alpha.sh", {404, "gone"});
    // The shell loop leaves the last argument in last, and the script strips its "/D=" prefix:
    // "/D=/x/prog" gives "/x/prog". This works because the folder is the final argument a package
    // gets.
    if (v == RunCase::BrokenRecheck) {
        // The town package leaves an info.dat that the next check cannot read.
        alphaScript = script("for last; do :; done\nD=\"${last#/D=}\"\nprintf 'junk' > \"$D/Alpha/info.dat\"\n");
        // Serves the list again, since it has to carry a signature for the new script.
        serve();
    }
    if (v == RunCase::NoInstaller) QFile::remove(QDir(prog).filePath("installer"));
    // The helper has to be running before the install, so that there is a program to close. Its
    // end is checked further down.
    startHelper();
    RunningShell shell;
    testsupport::MessageRecorder messages;
    auto c = makeCentre(1);
    c->FormCreate();
    c->SetRowChecked(13, false); // hidden and mandatory: cannot be unchecked
    QStringList progress;
    QObject::connect(c.get(), &TUpdateCentre::RowProgress,
                     [&](int32_t i, const QString& t) { progress << QString::number(i) + " " + t; });
    // Drops the balloon of the first check, so that those collected from here on belong to the run
    // and its re-check.
    balloons.clear();
    c->sbInstallClick();

    EXPECT_TRUE(progress.contains("12 Загрузка.."));
    EXPECT_TRUE(progress.contains("100 Загружено. Ожидает установки"));
    // Beta was fetched, which shows that the attempt to uncheck it had no effect.
    EXPECT_EQ(server.count("/pkg/beta.sh"), 1);
    QStringList titles;
    for (const auto& b : balloons)
        if (!b.title.startsWith("Доступны обновления")) titles << b.title + ": " + b.text; // the re-check's
    // The count in the success balloon is of packages installed: three in a full run, two when
    // Alpha's download fails. A damaged info.dat does not lower it, since it matters only to the
    // check that follows. Without an installer there is no success balloon at all.
    switch (v) {
    case RunCase::Normal:
    case RunCase::BrokenRecheck:
        EXPECT_EQ_LINES(titles, QStringList{"вельМОРА успешно обновлено: Загружено и установлено обновлений: 3"});
        break;
    case RunCase::Download404:
        EXPECT_TRUE(progress.contains("12 Ошибка при загрузке"));
        EXPECT_EQ_LINES(titles, (QStringList{"Ошибка: Произошла ошибка при загрузке обновлений.",
                                       "вельМОРА успешно обновлено: Загружено и установлено обновлений: 2"}));
        break;
    case RunCase::NoInstaller:
        EXPECT_EQ_LINES(titles, QStringList{"Ошибка: Во время установки обновлений произошла ошибка"});
        EXPECT_EQ(balloons[0].seconds, 20);
        EXPECT_EQ(balloons[0].icon, TBalloonIcon::Error);
        break;
    }
    EXPECT_FALSE(c->Updater.Busy);
    EXPECT_TRUE(c->CheckEnabled);
    EXPECT_TRUE(c->ListingEnabled);
    // Checked again; the broken info.dat ends that check before the list is asked for.
    EXPECT_EQ(server.count("/upd/update.php"), v == RunCase::BrokenRecheck ? 1 : 2);
    // The main program was closed once and is started again in every case; the
    // broken info.dat is reported with its error's text.
    EXPECT_EQ(messages.shown.size(), v == RunCase::BrokenRecheck ? 2u : 1u);
    if (v == RunCase::BrokenRecheck && messages.shown.size() == 2) {
        EXPECT_EQ(messages.shown[1].kind, plat::MsgKind::Error);
        EXPECT_TRUE(messages.shown[1].text.contains("is not a valid")) << messages.shown[1].text.toStdString();
    }
    // The helper may have ended already, in which case waitForFinished would return false, so the
    // state is asked first.
    EXPECT_TRUE(helper.state() == QProcess::NotRunning || helper.waitForFinished(5000));
    ASSERT_FALSE(shell.calls.empty());
    // Starting the main program again must be the last call to the shell, after the installer has
    // run.
    EXPECT_EQ(shell.calls.back().what, "start");
    EXPECT_EQ(shell.calls.back().target, QDir(prog).filePath("velmora"));
}

INSTANTIATE_TEST_SUITE_P(Variants, InstallRun,
                         ::testing::Values(RunCase::Normal, RunCase::Download404, RunCase::BrokenRecheck, RunCase::NoInstaller));

TEST_F(UpdateCentre, ADamagedInfoDatEndsTheCheckWithItsErrorShown) {
    serve();
    testsupport::MessageRecorder messages;
    // Automatic checking is off, so the file can be damaged before the first check reads it.
    auto c = makeCentre(1, false);
    c->FormCreate();
    const auto before = outline(*c);
    QFile broken(QDir(prog).filePath("Alpha/info.dat"));
    // Truncates the file and makes sure that all four bytes were written, so the check meets junk
    // and not the old contents.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate) && broken.write("junk") == 4);
    broken.close();
    c->sbbCheckClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error);
    EXPECT_TRUE(messages.shown[0].text.contains("is not a valid integer value"))
        << messages.shown[0].text.toStdString();
    // The check ends while reading the installed towns, before the listing is rebuilt or the
    // server is asked.
    EXPECT_EQ_LINES(outline(*c), before);
    EXPECT_EQ(server.count("/upd/update.php"), 0);
    EXPECT_TRUE(balloons.empty());
}

// Packages install into the program folder: one the user cannot write is said
// before anything is downloaded, and nothing is fetched or closed.
TEST_F(UpdateCentre, AnUnwritableProgramFolderIsSaidBeforeTheDownloads) {
    serve();
    RunningShell shell;
    testsupport::MessageRecorder messages;
    auto c = makeCentre(1, false);
    c->FormCreate();
    c->sbbCheckClick();
    ASSERT_GT(c->GetSelectedSize(), 0);
    // Made read-only after the check, so that the install is the step that meets it.
    testsupport::ReadOnlyFolder readOnly(prog);
    // Skips where the folder cannot be made read-only, because the refusal could not be seen
    // there.
    if (!readOnly.ok()) GTEST_SKIP() << readOnly.why().toStdString();
    messages.shown.clear();
    balloons.clear();
    c->sbInstallClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromUtf8("нет права записи в папку программы")));
    EXPECT_TRUE(messages.shown[0].text.contains(QDir::toNativeSeparators(QDir::cleanPath(prog))));
    for (const char* package : {"/pkg/alpha.sh", "/pkg/beta.sh", "/pkg/velmora.sh"})
        EXPECT_EQ(server.count(package), 0) << package;
    // No installer was started and no program was started again, so the run ended before it
    // touched anything.
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_FALSE(c->Updater.Busy);
    // The button stays usable, so the user can try again once the folder is writable.
    EXPECT_TRUE(c->InstallEnabled);
}

// An automatic run in which Alpha fails counts it once: one error and one
// request, and no countdown to fetch it again until the centre starts anew.
void UpdateCentre::expectAlphaFailsOnceInTheRun() {
    RunningShell shell;
    testsupport::MessageRecorder messages;
    auto c = makeCentre(0);
    c->FormCreate();
    // Makes sure that the automatic mode was about to run. Without this, the missing countdown
    // later on would prove nothing.
    ASSERT_TRUE(timer->active);
    balloons.clear();
    c->sbInstallClick();
    // Counts the balloons titled as errors since the last clear, and looks at the live list on
    // each call, so it can be asked again later.
    const auto errors = [&] {
        int n = 0;
        for (const auto& b : balloons) n += b.title == "Ошибка" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(errors(), 1);
    EXPECT_EQ(server.count("/pkg/alpha.sh"), 1);
    // The check after the run finds nothing to count down for: the failed town is no
    // update now, and the program package was installed.
    EXPECT_FALSE(timer->active);
    // The centre remembers the failure for as long as it lives. The town is missing from the
    // listing, not merely unchecked, and a check by hand does not bring it back.
    EXPECT_EQ(c->FindRow(12), nullptr);
    c->sbbCheckClick();
    EXPECT_FALSE(timer->active);
    EXPECT_EQ(c->FindRow(12), nullptr);
    // What the automatic mode would do next: count down and run.
    for (int tick = 0; tick <= c->CountdownLength && timer->active; ++tick)
        c->TimerUpdTimer();
    // The loop above allows one tick more than the countdown's length, which is the tick that
    // starts a run. With the timer off it does not tick at all, and Alpha's count stays at one.
    EXPECT_EQ(server.count("/pkg/alpha.sh"), 1);
    EXPECT_EQ(errors(), 1);
    // A new run of the centre offers it again.
    auto next = makeCentre(0);
    next->FormCreate();
    ASSERT_NE(next->FindRow(12), nullptr);
    // The failure is not kept on disk, so a new centre lists the town again and has it checked.
    EXPECT_TRUE(next->FindRow(12)->checked);
}

TEST_F(UpdateCentre, APackageWhoseInstallerFailsIsNotOfferedAgainInTheSameRun) {
    // Beta is served this script as well, so two packages fail in the run. They still give a
    // single error balloon.
    alphaScript = script("exit 3\n");
    serve();
    expectAlphaFailsOnceInTheRun();
}

TEST(UpdaterProxy, TheLoginGoesToASystemProxyThatAsksForIt) {
    testsupport::LoopbackHttpServer proxy;
    proxy.requireProxyAuth = true;
    proxy.route("/upd/update.php", {200, "list"});
    const QByteArray saved = qgetenv("http_proxy");
    // qgetenv gives an empty value both for an unset and for an empty variable, so this flag
    // decides whether the variable is put back or removed at the end.
    const bool had = qEnvironmentVariableIsSet("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
    TUpdater u;
    u.UpdaterOptions.ProxyMode = 1;
    // Authentication is switched off in the options, yet the login is sent when the system proxy
    // asks for it.
    u.UpdaterOptions.ProxyAuth = false;
    u.UpdaterOptions.ProxyLogin = "user";
    u.UpdaterOptions.ProxyPassword = "pass";
    u.SetupHttpClient();
    // Names under .invalid do not resolve, so the answer can come only through the proxy.
    EXPECT_EQ(u.HttpGetText("http://updates.invalid/upd/update.php"), "list");
    if (had) qputenv("http_proxy", saved);
    else qunsetenv("http_proxy");
    ASSERT_FALSE(proxy.requests.empty());
    // The last request is examined, as an earlier one may have been turned away without a login.
    // Basic authentication sends "user:pass" in base64.
    EXPECT_EQ(proxy.requests.back().headers.value("proxy-authorization"),
              "Basic " + QByteArray("user:pass").toBase64());
}

TEST_F(UpdateCentre, AProgramPackageThatEndsTheCentreSavesAndQuitsWithoutACheck) {
    // Serves the program package with action 1, the value that makes the centre end after
    // installing it.
    serve(true, "1");
    RunningShell shell;
    testsupport::MessageRecorder messages;
    auto c = makeCentre(1);
    c->FormCreate();
    int quits = 0;
    QObject::connect(c.get(), &TUpdateCentre::QuitRequested, [&] { ++quits; });
    // Removes the saved options, so that finding the file again shows that quitting wrote it.
    QFile::remove(c->Updater.WorkDir + "options.xml");
    balloons.clear();
    c->sbInstallClick();
    EXPECT_EQ(quits, 1);
    // The one request is from FormCreate. The usual check after a run is left out, and so are the
    // balloons.
    EXPECT_EQ(server.count("/upd/update.php"), 1);
    EXPECT_TRUE(QFile::exists(c->Updater.WorkDir + "options.xml"));
    EXPECT_TRUE(balloons.empty());
    // Both towns run before the program package, which has to come last because it ends the
    // centre.
    EXPECT_EQ(readAll(root.filePath("pkg.log")), "alpha\nalpha\nvelmora\n");
}

TEST_F(UpdateCentre, QuittingDuringARunAsksAndCancelLetsItGoOn) {
    serve();
    RunningShell shell;
    testsupport::MessageRecorder messages;
    auto c = makeCentre(1);
    c->FormCreate();
    int asked = 0;
    // The question is asked from inside the running install, as the progress signal arrives during
    // it. The handler reacts only to the text that announces a download, so it runs once for each
    // package begun.
    QObject::connect(c.get(), &TUpdateCentre::RowProgress, [&](int32_t, const QString& t) {
        if (t != "Загрузка..") return;
        // The answer has to be in place before N4Click asks. Cancel makes N4Click return false and
        // the run goes on, and Ok makes it return true.
        messages.answers = {++asked == 1 ? plat::MsgResult::Cancel : plat::MsgResult::Ok};
        const bool ends = c->N4Click();
        EXPECT_EQ(ends, asked != 1);
    });
    c->sbInstallClick();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "В данный момент выполняется загрузка обновлений вельМОРА.\n Вы "
                                      "действительно желаете прервать загрузку?");
    EXPECT_EQ(messages.shown[0].buttons, plat::MsgButtons::OkCancel);
    // Cancel let the first download run; OK abandoned the run before the second.
    EXPECT_EQ(server.count("/pkg/alpha.sh"), 1);
    EXPECT_EQ(server.count("/pkg/velmora.sh"), 0);
    // Even the package that did arrive is not installed once the run has been abandoned.
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_FALSE(c->MinimizeToTray);
    EXPECT_TRUE(QFile::exists(c->Updater.WorkDir + "options.xml"));

    // Not busy: no question.
    auto idle = makeCentre(1, false);
    idle->FormCreate();
    messages.shown.clear();
    EXPECT_TRUE(idle->N4Click());
    EXPECT_TRUE(messages.shown.empty());
}

enum class FetchFault { Transfer, Size, Hash };

class FailedFetch : public UpdateCentre, public ::testing::WithParamInterface<FetchFault> {};

// A package that did not arrive as its list says counts as a failure too.
TEST_P(FailedFetch, APackageWhoseDownloadFailsIsNotFetchedAgainInTheSameRun) {
    serve();
    switch (GetParam()) {
    case FetchFault::Transfer:
        server.route("/pkg/alpha.sh", {404, "gone"});
        break;
    case FetchFault::Size: // the list declares 1.5 KiB
        // 64 KiB of filler takes the body well past the declared 1536 bytes.
        server.route("/pkg/alpha.sh", {200, alphaScript + QByteArray(64 * 1024, '#')});
        break;
    case FetchFault::Hash:
        // One byte more stays within the declared size, so only the digest can give it away.
        server.route("/pkg/alpha.sh", {200, alphaScript + "#"});
        break;
    }
    // The outcome must match that of a failing installer: one error, one request and no new offer
    // until another centre is made.
    expectAlphaFailsOnceInTheRun();
}

// The enum value is the position in names, so both must keep the same order: Hash is 2 and gives
// the third name. GoogleTest accepts only letters, digits and underscores here.
std::string fetchFaultName(const ::testing::TestParamInfo<FetchFault>& info) {
    const char* names[] = {"Transfer", "Size", "Hash"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedFetch,
                         ::testing::Values(FetchFault::Transfer, FetchFault::Size, FetchFault::Hash),
                         fetchFaultName);

} // namespace
