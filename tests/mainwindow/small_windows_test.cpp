#include "features/adverts/coupon_window.h"
#include "features/streetsearch/find_form.h"
#include "features/userdata/comment_window.h"
#include "mainwindow/module_update_dialog.h"
#include "mainwindow/options_dialog.h"
#include "tests/support/captions.h"
#include "tests/support/fake_guide_shell.h"
#include "tests/support/focus_chain.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(SmallWindows, CouponControls) {
    TfDiscont coupon;
    EXPECT_EQ(coupon.windowTitle(), QStringLiteral("Скидки Тарвин"));
    EXPECT_EQ(coupon.sSpeedButton1->text(), QStringLiteral("Распечатать"));
    coupon.show();
    ASSERT_TRUE(coupon.isVisible());
    coupon.sSpeedButton2->click();
    EXPECT_FALSE(coupon.isVisible());
}

// Tab goes through the settings page by page, each from top to bottom, then to
// "Применить" and "Отмена"; the hidden frame and limit controls stay where they were made.
TEST(SmallWindows, TabWalksTheSettingsInTheirOrder) {
    TfOptions options;
    const std::vector<std::string> order = {
        "sMapViewCh", "sSprPosition", "sColorSelected", "scbPsevdo3d",     "stbAntiAliasing",  "sBitBtn3",
        "CheckBox4",  "sEdit2",       "SkinsListBox",   "sColorCollapsed", "sColorCollapsed2", "sColorEven",
        "sColorOdd",  "sColorMain",   "sColorExpanded", "sBitBtn1",        "sBitBtn2"};
    EXPECT_EQ(testsupport::FocusOrderBelow(&options), order);
}

// Every dialog, each page of those with pages, shows its captions whole at the desktop's font.
TEST(Dialogs, EveryCaptionIsShownWhole) {
    testsupport::FakeGuideShell shell;
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<QDialog>()>>> dialogs = {
        {"options", [] { return std::make_unique<TfOptions>(); }},
        {"find", [&shell] { return std::make_unique<TfFindForm>(shell); }},
        {"comment", [] { return std::make_unique<TfComment>(); }},
        {"coupon", [] { return std::make_unique<TfDiscont>(); }},
        {"module update", [] { return std::make_unique<TfUpdate>(); }},
    };
    const QStringList sheets = testsupport::ShippedSkinSheets();
    EXPECT_EQ(sheets.size(), 3) << "the built-in look and the two packed skins";
    for (const auto& [name, make] : dialogs)
        testsupport::ExpectDialogCaptionsWhole(name, make, sheets);
}

} // namespace
