#include "features/transport/transport_page.h"
#include "platform/richview_view.h"
#include "tests/support/fake_guide_shell.h"
#include "tests/support/focus_chain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The page on widgets of its own, its window a fake that records the asks.
class TransportPageOnFakeShell : public ::testing::Test {
protected:
    void SetUp() override {
        routes = new QWidget(&shell.Host);
        stops = new QWidget(&shell.Host);
        results = new QWidget(&shell.Host);
        button = new QToolButton(&shell.Host);
        page = std::make_unique<TTransportPage>(
            shell, shell,
            TTransportPage::Widgets{routes, stops, results, new plat::RichView(results), button});
    }

    testsupport::FakeGuideShell shell;
    QWidget* routes = nullptr;
    QWidget* stops = nullptr;
    QWidget* results = nullptr;
    QToolButton* button = nullptr;
    std::unique_ptr<TTransportPage> page;
};

} // namespace

// Without a version-1 town the button opens the version-2 page; a transport
// page already shown is the one it closes, whichever version it is.
TEST_F(TransportPageOnFakeShell, ModuleButtonTogglesTheShownTransportPage) {
    QWidget other;
    struct Case {
        const char* name;
        QWidget* shown;
        QWidget* after;
    };
    const Case cases[] = {
        {"panel hidden", nullptr, routes},
        {"version 2 shown", routes, nullptr},
        {"version 1 shown", stops, nullptr},
        {"another page shown", &other, routes},
    };
    int clicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.OpenPage = c.shown;
        button->click();
        ++clicks;
        EXPECT_EQ(shell.OpenPage, c.after);
        EXPECT_EQ(shell.ModulePages.back(), 2);
        EXPECT_EQ(shell.CardListViewShows, clicks);
    }
    EXPECT_EQ(shell.ModulePages.size(), std::size(cases));
}

// The widgets outlive the page: their last events reach no handler.
TEST_F(TransportPageOnFakeShell, WidgetEventsAfterThePageIsGoneDoNothing) {
    QComboBox* combo = page->scbStationA;
    QLineEdit* find = page->seStationFind;
    ASSERT_EQ(combo->property("Tag").toInt(), 0);
    ASSERT_EQ(find->property("Tag").toInt(), 0);
    const QString placeholder = combo->currentText();
    page.reset();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(combo, &in);
    QCoreApplication::sendEvent(find, &in);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(combo->lineEdit(), &enter);
    EXPECT_EQ(combo->property("Tag").toInt(), 0);
    EXPECT_EQ(combo->currentText(), placeholder);
    EXPECT_EQ(find->property("Tag").toInt(), 0);
    EXPECT_FALSE(find->text().isEmpty());
}

// Tab visits each page's controls in one order: the stop list's edit before its
// list; on the trip page the three combos, their buttons, then the trip buttons.
TEST_F(TransportPageOnFakeShell, TabWalksEachPageInItsOrder) {
    struct Case {
        const char* name;
        QWidget* page;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"version 1", stops, {"seStationFind", "slbStations"}},
        {"version 2",
         routes,
         {"scbStationA", "scbStationB", "scbMarshrut", "sbStationA", "sbStationB", "sSpeedButton36",
          "sbFindMarshrut", "QToolButton:1", "QToolButton:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testsupport::FocusOrderBelow(c.page), c.order);
    }
}
