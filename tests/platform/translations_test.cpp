/*
 * Checks that installing Qt's Russian translation changes the texts of standard buttons, and that
 * a folder without it leaves them English. Installed translators act on the whole application, so
 * the first test takes its own out again before the second one runs.
 */
#include "platform/translations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace plat;

// Qt's standard buttons, as a message box and a dialog's button box show them
// (with their mnemonics).
TEST(Translations, StandardButtonsSpeakRussianOnceInstalled) {
    QTranslator* translator = installQtTranslation(*qApp);
    ASSERT_NE(translator, nullptr) << "Qt's Russian translation is missing (qt6-translations-l10n)";
    QMessageBox box(QMessageBox::Question, "t", "q",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), "Нет");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), "Отмена");
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Отмена");
    // Left installed, it would turn the Cancel expected below and in the next test into Russian.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}

TEST(Translations, AFolderWithoutTheTranslationInstallsNothing) {
    QTemporaryDir dir;
    // Without a real, empty folder the null result below would prove nothing about a missing
    // translation.
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(installQtTranslation(*qApp, dir.path()), nullptr);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}
