#include "features/userdata/comment_window.h"
#include "tests/support/captions.h"
#include "towndata/module_update.h"
#include "windows/coupon_window.h"
#include "windows/find_form.h"
#include "windows/measure_result_window.h"
#include "windows/options_dialog.h"
#include "windows/print_preview_window.h"
#include "windows/print_window.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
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

// Every dialog, each page of those with pages, shows its captions whole at the desktop's font.
TEST(Dialogs, EveryCaptionIsShownWhole) {
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
        {"options", [] { return std::make_unique<TfOptions>(); }},
        {"find", [] { return std::make_unique<TfFindForm>(); }},
        {"comment", [] { return std::make_unique<TfComment>(); }},
        {"coupon", [] { return std::make_unique<TfDiscont>(); }},
        {"measure", [] { return std::make_unique<TfMeasureResult>(); }},
        {"print", [] { return std::make_unique<TfPrint>(); }},
        {"print preview", [] { return std::make_unique<TfPrintSpravPreview>(); }},
        {"module update", [] { return std::make_unique<TfUpdate>(); }},
    };
    const QStringList sheets = testsupport::ShippedSkinSheets();
    EXPECT_EQ(sheets.size(), 3) << "the built-in look and the two packed skins";
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (int skin = 0; skin < sheets.size(); ++skin)
        for (const auto& [name, make] : dialogs)
            for (const QSize screen : {QSize(1366, 768), QSize(800, 600)}) {
                qApp->setStyleSheet(sheets[skin]);
                SCOPED_TRACE(QString("%1 under skin %2 at %3x%4")
                                 .arg(name)
                                 .arg(skin)
                                 .arg(screen.width())
                                 .arg(screen.height())
                                 .toStdString());
                const std::unique_ptr<QDialog> d = make();
                d->show();
                // A window of a fixed size fits the screen; one that opens maximised takes the screen's size.
                if (d->minimumSize() == d->maximumSize()) {
                    EXPECT_LE(d->width(), screen.width());
                    EXPECT_LE(d->height(), screen.height());
                } else if (d->windowState() & Qt::WindowMaximized) {
                    d->setWindowState(Qt::WindowNoState); // the test platform does not maximise
                    d->resize(screen);
                    QCoreApplication::processEvents();
                    EXPECT_LE(d->minimumSizeHint().width(), screen.width());
                }
                QCoreApplication::processEvents();
                const QList<QTabWidget*> pages = d->findChildren<QTabWidget*>();
                if (pages.isEmpty()) {
                    EXPECT_EQ(testsupport::CutCaptions(d.get()).join(u'|').toStdString(), "");
                }
                for (QTabWidget* tabs : pages)
                    for (int page = 0; page < tabs->count(); ++page) {
                        tabs->setCurrentIndex(page);
                        QCoreApplication::processEvents();
                        EXPECT_EQ(testsupport::CutCaptions(d.get()).join(u'|').toStdString(), "") << page;
                    }
                d->hide();
            }
}

} // namespace
