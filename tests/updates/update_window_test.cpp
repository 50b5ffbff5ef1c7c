// The update centre's window over its controller, and the updater program:
// one instance per session, options saved when it is told to end.
#include "platform/fs.h"
#include "tests/support/captions.h"
#include "tests/support/focus_chain.h"
#include "tests/support/hang_guard.h"
#include "tests/support/http_server.h"
#include "tests/support/program_folder_scope.h"
#include "tests/support/recorders.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/update_list.h"
#include "updates/settings_dialog.h"
#include "updates/update_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

const QString kEdition = QStringLiteral("вельМОРА");

// Every test gets its own temporary tree with a program folder, an application data folder and a
// runtime folder, so neither the files nor the socket of a real session are touched. A test writes
// the options and routes the server's answers first, then builds the centre, points it at the
// server, builds the form over it, and calls TrayIconStartup() before FormCreate().
class UpdateWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = QDir(tmp.path());
        prog = root.filePath("prog");
        ASSERT_TRUE(QDir().mkpath(prog) && QDir().mkpath(root.filePath("appdata")) &&
                    QDir().mkpath(root.filePath("run")));
        // This folder is handed to the updater processes as XDG_RUNTIME_DIR, which the XDG base
        // directory specification wants accessible to its owner only.
        QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        folders.emplace(prog, root.filePath("appdata"));
        // The installed town stands at July 2009, one month behind the package that
        // serveTwoUpdates() lists with month 8.
        townbuilder::writeInfoDat(QDir(prog).filePath("Alpha"),
                                  {.Year = 2009, .Month = 7, .Name = "Alpha", .Extra = {"x", "12"}});
    }
    void TearDown() override { folders.reset(); }

    // Has to run before the centre does its work in FormCreate(). The ASSERT inside returns from
    // this helper only, so after a failed save the calling test still goes on.
    void writeOptions(bool autoCheck) {
        TUpdaterOptions o;
        o.EditionName = kEdition;
        o.ProxyMode = 0;
        o.UpdateMode = 1;
        o.AutoCheckUpdate = autoCheck;
        ASSERT_TRUE(o.Save());
    }

    // The folder is spelled in Latin letters although kEdition is partly Cyrillic. The same path
    // serves the tests in this process and the one that starts the program with XDG_DATA_HOME set
    // to appdata.
    QString optionsFile() const { return root.filePath("appdata/velMORA/updater/options.xml"); }

    // The site lists a town update (the town titled townTitle) and a program update of 2 MB.
    void serveTwoUpdates(const QString& townTitle) {
        // The ids 12 and 100 come back in the object names check12, progress12 and check100 by
        // which the tests find the rows. The town's size is not set here: it comes from
        // TownPackage, and the tests count on 1536 bytes.
        townbuilder::UpdateListBuilder list;
        auto alpha = townbuilder::TownPackage(12, "Alpha", server.baseUrl() + "pkg/alpha.sh", "alpha.sh");
        townbuilder::SetAttribute(alpha, "month", "8");
        townbuilder::SetAttribute(alpha, "tname", townTitle);
        list.Towns = {alpha};
        auto programm = townbuilder::ProgrammPackage(100, "Программа", server.baseUrl() + "pkg/velmora.sh",
                                                     "velmora.sh", "velmora", 8, 7, 1, 0);
        townbuilder::SetAttribute(programm, "isDefault", "false");
        // 2 * 1024 * 1024 bytes, shown as "2Мб".
        townbuilder::SetAttribute(programm, "filesize", "2097152");
        list.Programms = {programm};
        server.route("/upd/update.php", {200, list.Bytes()});
        writeOptions(true);
    }
    // Call it before centre.FormCreate(), since that is where the listing is requested and the
    // address has to be replaced by then.
    void pointAtServer(TUpdateCentre& centre) const {
        centre.Updater.SiteUrlOverride = server.baseUrl();
        centre.Updater.PublisherKey = key.PublicKey;
    }

    QTemporaryDir tmp;
    QDir root;
    QString prog;
    // Optional because the scope needs paths that are known only in SetUp(). TearDown() ends it
    // while the temporary tree still exists.
    std::optional<testsupport::ProgramFolderScope> folders;
    testsupport::LoopbackHttpServer server;
    townbuilder::TestSigningKey key;
};

TEST_F(UpdateWindow, ShowsTheListingOfTwoUpdatesAndTheSelectedSize) {
    serveTwoUpdates("Alpha <b>town</b>");
    // The centre is declared before the form that refers to it, so it is destroyed after the form.
    // Keep this order in each test.
    TUpdateCentre centre(kEdition);
    pointAtServer(centre);
    Tupdateform form(centre, false);
    form.TrayIconStartup();
    EXPECT_TRUE(form.isVisible()); // no tray: the window stays reachable
    centre.FormCreate();

    auto* alphaCheck = form.findChild<QCheckBox*>("check12");
    auto* progCheck = form.findChild<QCheckBox*>("check100");
    ASSERT_NE(alphaCheck, nullptr);
    ASSERT_NE(progCheck, nullptr);
    // The title comes from the listing, so its tags have to appear as plain characters and not
    // turn into bold text.
    EXPECT_EQ(alphaCheck->text(), "Alpha <b>town</b>");
    EXPECT_TRUE(alphaCheck->isChecked() && progCheck->isChecked() && progCheck->isEnabled());
    ASSERT_NE(form.findChild<QLabel*>("progress12"), nullptr);
    EXPECT_TRUE(form.sbInstall->isEnabled());
    EXPECT_EQ(form.sbInstall->text(), "&Установить выбранные");
    EXPECT_TRUE(form.slSumSize->isVisible());
    // The sum is 2098688 bytes, a little over 2.001 megabytes, and the caption rounds it to 2.
    EXPECT_EQ(form.slSumSize->text(), "2Мб"); // 1536 + 2097152
    EXPECT_EQ(form.N1->text(), "Запустить вельМОРА");
    QStringList texts;
    // findChildren() follows the order of the object tree, so the expected list also fixes the
    // order in which the sections are built. Labels without text are left out, and the titles of
    // the updates are missing because they belong to the check boxes.
    for (const QLabel* l : form.rvUpdate->widget()->findChildren<QLabel*>())
        if (!l->text().isEmpty()) texts << l->text();
    EXPECT_EQ(texts, (QStringList{"Доступные обновления:", "Версия: Август 2009", "Размер: 1,5Кб",
                                  "Обновление компонентов программы:", "Версия: 8.7.1.0", "Размер: 2Мб"}));

    EXPECT_TRUE(QTest::qWaitFor([&] { return alphaCheck->isVisible(); }, testsupport::kHangGuardMs));
    // Each row is painted in its section's first row colour.
    const QImage row = alphaCheck->parentWidget()->grab().toImage();
    // A pixel by the right edge, just under the top, shows the background clear of the check box
    // and its caption.
    EXPECT_EQ(row.pixelColor(row.width() - 2, 1), QColor(244, 248, 253));
    // With the program unticked only the town's 1536 bytes remain, and 1536 / 1024 gives 1.5
    // kilobytes.
    progCheck->click();
    EXPECT_EQ(form.slSumSize->text(), "1,5Кб");
    EXPECT_EQ(centre.GetSelectedSize(), 1536);
    // Setting UPDATE_WINDOW_SHOT to a file path saves a picture of the window. The program is
    // ticked again first, so that both updates appear selected.
    if (const QByteArray shot = qgetenv("UPDATE_WINDOW_SHOT"); !shot.isEmpty()) {
        progCheck->click();
        QTest::qWait(50);
        form.grab().save(QString::fromLocal8Bit(shot));
    }

    // Without a tray the close button ends the centre and writes its options.
    QFile::remove(optionsFile());
    EXPECT_TRUE(form.close());
    // serveTwoUpdates() had already written this file, so only its removal before the closing
    // makes its existence proof of a new save.
    EXPECT_TRUE(QFile::exists(optionsFile()));
}

// Tab goes along the buttons over the listing, then into the listing.
TEST_F(UpdateWindow, TabVisitsTheButtonsThenTheListing) {
    TUpdateCentre centre(kEdition);
    Tupdateform form(centre, false);
    form.rvUpdate->setObjectName(QStringLiteral("rvUpdate")); // counted, though unnamed
    // A button is listed as its class and caption, the listing by the object name given above. No
    // check has run, so there are no update rows to take part in the order.
    const std::vector<std::string> order = {"QPushButton:&Установить выбранные", "QPushButton:Стоп",
                                            "QPushButton:&Проверить обновление", "QPushButton:&Настройки",
                                            "rvUpdate"};
    EXPECT_EQ(testsupport::FocusOrderBelow(&form), order);
}

TEST_F(UpdateWindow, WithoutATrayTheBalloonsAreShownInTheWindow) {
    server.route("/upd/update.php", {500, "down"});
    writeOptions(true);
    // The recorder has to exist before FormCreate(), because the failing check reports its error
    // during that call.
    testsupport::MessageRecorder messages;
    TUpdateCentre centre(kEdition);
    pointAtServer(centre);
    Tupdateform form(centre, false);
    form.TrayIconStartup();
    centre.FormCreate();
    // An error in a message box with the balloon's title and text.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error);
    EXPECT_EQ(messages.shown[0].caption, "Ошибка");
    EXPECT_EQ(messages.shown[0].text,
              "Ошибка во время соединения с сервером. Возможно отсутствует подключение к Интернет.");
    EXPECT_FALSE(form.StatusLine->isVisible());
    // The others in the status line.
    emit centre.Balloon("вельМОРА успешно обновлено", "Загружено и установлено обновлений: 2", 20,
                        TBalloonIcon::Information);
    EXPECT_TRUE(form.StatusLine->isVisible());
    // The balloon's title and text are joined into one line by a colon and a space.
    EXPECT_EQ(form.StatusLine->text(), "вельМОРА успешно обновлено: Загружено и установлено обновлений: 2");
    // Still the one message from the failed check: information does not open a second box.
    EXPECT_EQ(messages.shown.size(), 1u);
    centre.SaveOptionsAtEnd();
}

TEST_F(UpdateWindow, ASecondStartActivatesTheFirstAndEndsAndSigtermSavesTheOptions) {
    // pointAtServer() cannot reach into another process, so the automatic check is switched off
    // for the two started here.
    writeOptions(false);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.insert("XDG_DATA_HOME", root.filePath("appdata"));
    QProcess first, second;
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    first.start(UPDATER_PATH, {});
    ASSERT_TRUE(first.waitForStarted());
    // The socket's file shows that the first process has got as far as claiming the session.
    // Without this wait the second could start early and become the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(root.filePath("run/velMORA-updater.sock")); },
                                testsupport::kHangGuardMs));

    second.start(UPDATER_PATH, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The file left by writeOptions() has to go, or the last check would pass without any saving.
    QFile::remove(optionsFile());
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    // QProcess reports a process killed by an unhandled signal as CrashExit. NormalExit with code
    // 0 therefore means that the updater caught SIGTERM and ended by its own path.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(optionsFile()));
}

} // namespace

TEST_F(UpdateWindow, EveryCaptionOfTheWindowAndItsSettingsIsShownWhole) {
    // A long town title puts the row's caption under more strain than the short one of the other
    // test.
    serveTwoUpdates("Справочник и карта города Alpha с окрестностями");
    TUpdateCentre centre(kEdition);
    pointAtServer(centre);
    Tupdateform form(centre, false);
    form.TrayIconStartup();
    centre.FormCreate();
    auto* alphaCheck = form.findChild<QCheckBox*>("check12");
    ASSERT_NE(alphaCheck, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alphaCheck->isVisible(); }, testsupport::kHangGuardMs));
    auto* pages = form.fSettins->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    form.fSettins->show();
    // The windows are not resized here; the sizes are only limits. For 800x600 they must stay
    // within 760x540.
    for (const QSize screen : {QSize(1366, 768), QSize(800, 600)}) {
        SCOPED_TRACE(QString("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        // Both windows have a fixed size that fits the smallest screen with its frame.
        EXPECT_LE(form.width(), screen.width() - 40);
        EXPECT_LE(form.height(), screen.height() - 60);
        EXPECT_LE(form.fSettins->width(), screen.width() - 40);
        EXPECT_LE(form.fSettins->height(), screen.height() - 60);
        // The install button as it counts down before an automatic installation.
        for (const bool countdown : {false, true}) {
            // The suffix makes the caption longer while sButton1 takes room in the same window, so
            // both are tried together.
            form.sbInstall->setText(TUpdateCentre::InstallCaptionText() + (countdown ? " (20)" : ""));
            form.sButton1->setVisible(countdown);
            // Pending layout work has to be done before the captions are measured, or the old
            // geometry would be judged.
            QCoreApplication::processEvents();
            // Comparing the joined list with an empty string makes a failure print the captions
            // that were cut.
            EXPECT_EQ(testsupport::CutCaptions(&form).join(u'|').toStdString(), "");
        }
        for (int page = 0; page < pages->count(); ++page) {
            // A tab widget shows one page at a time, so each is brought to the front before its
            // captions are measured.
            pages->setCurrentIndex(page);
            QCoreApplication::processEvents();
            EXPECT_EQ(testsupport::CutCaptions(form.fSettins).join(u'|').toStdString(), "") << page;
        }
    }
    form.fSettins->hide();
}
