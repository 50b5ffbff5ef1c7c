// The settings dialog: options into the controls, the enabling rules, OK and
// Cancel, and the round trip through options.xml.
#include "updates/settings_dialog.h"

#include "tests/support/focus_chain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the settings dialog without a user and compares the options before and after. LoadOptions
// fills the controls and StoreOptions reads them back, so most tests call these directly on a
// dialog that is not shown. Edit joins the two around a modal run and is answered by a timer
// queued beforehand. The fixture sends per-user data to a temporary folder through XDG_DATA_HOME
// and restores the variable afterwards.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", tmp.path().toUtf8());
        options.EditionName = QStringLiteral("вельМОРА");
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    QTemporaryDir tmp;
    QByteArray saved;
    TUpdaterOptions options;
};

TEST_F(SettingsDialog, MapsOptionsBothWays) {
    // The In values go through LoadOptions, portText is then typed into the port field, and the
    // Out values are what StoreOptions must give.
    struct Case {
        uint8_t proxyIn, modeIn;
        const char* portText;
        uint8_t proxyOut, modeOut;
        int portOut;
    };
    // In the last row an unknown proxy mode, 9, becomes 1, the system proxy, and an empty port
    // becomes 8080.
    const Case cases[] = {
        {2, 1, "3128", 1, 1, 3128}, // system without auto-detection is shown and stored as system
        {0, 7, "80a", 0, 0, 8080},  // an unknown mode selects the first item; a letter gives 8080
        {3, 0, "70000", 3, 0, 8080}, // outside the TCP port range
        {3, 1, "-1", 3, 1, 8080},
        {9, 0, "", 1, 0, 8080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portText);
        TfSettins d;
        TUpdaterOptions o = options;
        o.ProxyMode = c.proxyIn;
        o.UpdateMode = c.modeIn;
        d.LoadOptions(o);
        // Mode 2 has no button of its own: it checks the same button as 1 and is stored as 1. The
        // server field is enabled for mode 3 alone.
        EXPECT_EQ(d.srbProxyAuto->isChecked(), c.proxyOut == 1);
        EXPECT_EQ(d.seProxyServer->isEnabled(), c.proxyOut == 3);
        d.seProxyPort->setText(QString::fromUtf8(c.portText));
        d.StoreOptions(o);
        EXPECT_EQ(o.ProxyMode, c.proxyOut);
        EXPECT_EQ(o.UpdateMode, c.modeOut);
        EXPECT_EQ(o.ProxyPort, c.portOut);
    }
}

// Tab goes down the update choices, the proxy's settings in reading order, then OK and Cancel.
TEST_F(SettingsDialog, TabVisitsTheControlsInReadingOrder) {
    TfSettins d;
    // Named here so that the line edits count too.
    const std::pair<QWidget*, const char*> names[] = {
        {d.seProxyServer, "seProxyServer"}, {d.seProxyPort, "seProxyPort"}, {d.seProxyLogin, "seProxyLogin"},
        {d.seProxyPass, "seProxyPass"}};
    for (const auto& [w, name] : names) w->setObjectName(QString::fromLatin1(name));
    // The whole list is compared, so a control that is added, dropped or moved fails the test. A
    // new control needs its line here at the place where a reader would meet it.
    const std::vector<std::string> order = {"QCheckBox:Не проверять автоматически наличие обновлений",
                                            "QRadioButton:Автоматически загружать и устанавливать обновления",
                                            "QRadioButton:Предоставлять выбор действия пользователю",
                                            "QRadioButton:Раз в месяц",
                                            "QRadioButton:Раз в неделю",
                                            "QRadioButton:Раз в день",
                                            "QRadioButton:Не использовать прокси",
                                            "QRadioButton:Использовать системные настроки прокси",
                                            "QRadioButton:Указать настроки прокси вручную:",
                                            "seProxyServer",
                                            "seProxyPort",
                                            "QCheckBox:Аутентификация",
                                            "seProxyLogin",
                                            "seProxyPass",
                                            "QPushButton:OK",
                                            "QPushButton:Отмена"};
    EXPECT_EQ(testsupport::FocusOrderBelow(&d), order);
}

TEST_F(SettingsDialog, EnablingFollowsTheChoices) {
    TfSettins d;
    options.ProxyMode = 0;
    d.LoadOptions(options);
    const std::vector<QWidget*> proxy = {d.slProxyServer, d.slProxyPort, d.slProxyLogin, d.slProxyPass,
                                         d.seProxyServer, d.seProxyPort, d.seProxyLogin, d.seProxyPass,
                                         d.scbProxyAuth};
    // Manual is clicked twice, once from the loaded "no proxy" state and once after the system
    // choice has disabled the fields. Each click changes the state, so a rule that works in one
    // direction only is caught.
    for (QRadioButton* b : {d.srbProxyManual, d.srbProxyAuto, d.srbProxyManual, d.srbProxyNo}) {
        b->click();
        for (QWidget* w : proxy) EXPECT_EQ(w->isEnabled(), b == d.srbProxyManual);
    }
    EXPECT_TRUE(d.srgUpdateCheckAct->isEnabled());
    // Ticking this box means "do not check automatically", so the choices that depend on the check
    // become disabled.
    d.scbUpdateCheck->click();
    EXPECT_FALSE(d.srgUpdateCheckAct->isEnabled());
    EXPECT_FALSE(d.srgUpdateCheckperiod->isEnabled());
    // isHidden reports an explicit hide and so works on a dialog that is not on screen, where
    // isVisible would be false for every control.
    EXPECT_TRUE(d.srgUpdateCheckperiod->isHidden());
    EXPECT_EQ(d.seProxyPass->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsDialog, OkStoresAndRoundTripsThroughOptionsXmlCancelChangesNothing) {
    const QString file = QDir(tmp.path()).filePath("options.xml");
    // Starts from mode 2 because storing the controls would turn it into 1. If Cancel stored
    // anything, the check for 2 below would fail.
    options.ProxyMode = 2;
    ASSERT_TRUE(options.SaveTo(file));
    TUpdaterOptions loaded;
    loaded.EditionName = options.EditionName;
    loaded.LoadFrom(file);

    // Edit blocks in its own event loop, so the answer is queued before the call. The zero timer
    // fires inside that loop, finds the active dialog, fills it in and presses a button.
    const auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<TfSettins*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            if (ok) {
                d->scbUpdateCheck->setChecked(true);
                d->updateActs->button(1)->setChecked(true);
                d->srbProxyManual->setChecked(true);
                d->seProxyServer->setText("proxy.local");
                d->seProxyPort->setText("3128");
                d->scbProxyAuth->setChecked(true);
                d->seProxyLogin->setText("user");
                d->seProxyPass->setText("secret");
                d->sBitBtn1->click();
            } else {
                // Changes a control before Cancel, so that there is something the dialog has to
                // throw away.
                d->scbUpdateCheck->setChecked(true);
                d->sBitBtn2->click();
            }
        });
    };
    {
        TfSettins d;
        answer(false);
        // A copy is kept because Edit takes the options themselves and could change them in place.
        const TUpdaterOptions before = loaded;
        EXPECT_FALSE(d.Edit(loaded));
        EXPECT_EQ(loaded.AutoCheckUpdate, before.AutoCheckUpdate);
        EXPECT_EQ(loaded.ProxyMode, 2);
    }
    {
        TfSettins d;
        answer(true);
        EXPECT_TRUE(d.Edit(loaded));
    }
    // Saves and loads into a new object, so the values checked below come from the file, with the
    // password sealed and opened again on the way.
    ASSERT_TRUE(loaded.SaveTo(file));
    TUpdaterOptions again;
    again.EditionName = options.EditionName;
    again.LoadFrom(file);
    // The box was ticked, so the stored switch is false: the box and the option have opposite
    // meanings.
    EXPECT_FALSE(again.AutoCheckUpdate);
    EXPECT_EQ(again.UpdateMode, 1);
    EXPECT_EQ(again.ProxyMode, 3);
    EXPECT_EQ(again.ProxyServer, "proxy.local");
    EXPECT_EQ(again.ProxyPort, 3128);
    EXPECT_TRUE(again.ProxyAuth);
    EXPECT_EQ(again.ProxyLogin, "user");
    EXPECT_EQ(again.ProxyPassword, "secret");
}

} // namespace
