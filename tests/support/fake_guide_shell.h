// A main window for features under test: it records what a feature asks of
// the window, of the search, of the transport and real estate pages and of the
// map's markers, and answers from its fields.
#pragma once

#include "features/cards/card_link_router.h"
#include "features/core/guide_shell.h"
#include "features/core/realty_lookup.h"
#include "features/core/search_runner.h"
#include "features/core/transport_view.h"
#include "platform/richview_style.h"
#include "tests/support/map_markers_recorder.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeGuideShell : public GuideShell,
                       public SearchRunner,
                       public TransportView,
                       public RealtyLookup,
                       public MapMarkersRecorder {
public:
    QWidget* window() override { return Window != nullptr ? Window : &Host; }
    plat::RVStyle& cardStyles() override { return Styles; }
    void showMapObjects(const std::vector<int32_t>& indices, TCartorix&) override {
        ShownObjects.push_back(indices);
    }
    void showCardList(TTown&, uint8_t mode) override { CardListModes.push_back(mode); }

    void expandAllCards() override {
        ++ExpandAllCalls;
        if (OnExpandAll) OnExpandAll();
    }
    bool printCardFrame() override { return CardFrame; }

    void runSearch() override { ++Searches; }
    void flushKeyMessages() override { ++Flushes; }
    std::optional<int32_t> cardMenuCardId() override { return CardMenuCard; }
    QString suggestionLimitSetting() override { return LimitSetting; }

    bool toggleToolPanelPage(QWidget* page, int) override {
        OpenPage = OpenPage == page ? nullptr : page;
        return OpenPage != nullptr;
    }
    void showNavigatorPage(QWidget* page) override { NavigatorPage = page; }
    void showHiddenDirectoryPanel() override {}
    void disableCardButtons() override {}
    void cardViewJump(plat::RichView*, int) override {}
    void cardViewMouseUp(plat::RichView*, Qt::MouseButton, int, int) override {}

    void minimapClosed() override { ++MinimapCloses; }
    void measureWindowClosing() override { ++MeasureWindowCloses; }

    void viewMapObjects(const std::vector<int32_t>& indices, TCartorix&) override {
        MapSteps.emplace_back("view", indices);
    }
    void blinkMapObjects(const std::vector<int32_t>& indices, TCartorix&) override {
        MapSteps.emplace_back("blink", indices);
        BlinkedObjects.push_back(indices);
    }
    void showTransport(TTown&, uint8_t mode) override { TransportModes.push_back(mode); }
    void clearMeasureTotals() override { ++MeasureClears; }
    void showRealtyByIds(TTown&, const QString& ids) override { RealtyIds.push_back(ids); }

    QWidget Host;              // the window when a test gives none
    QWidget* Window = nullptr; // a test's own window
    plat::RVStyle Styles;      // empty: a test fills it as the window would
    std::vector<std::vector<int32_t>> ShownObjects;
    std::vector<uint8_t> CardListModes;
    int ExpandAllCalls = 0;
    std::function<void()> OnExpandAll; // what expanding does to the test's town
    bool CardFrame = false;
    int Searches = 0;
    int Flushes = 0;
    std::optional<int32_t> CardMenuCard;
    QString LimitSetting;
    QWidget* OpenPage = nullptr;      // the tool panel's page shown
    QWidget* NavigatorPage = nullptr; // the results navigator's tab
    int MinimapCloses = 0;
    int MeasureWindowCloses = 0;
    // The views and blinks asked, in order.
    std::vector<std::pair<std::string, std::vector<int32_t>>> MapSteps;
    std::vector<std::vector<int32_t>> BlinkedObjects;
    std::vector<uint8_t> TransportModes;
    int MeasureClears = 0;
    std::vector<QString> RealtyIds;

    // ---- Search
    void repaintProgressBar() override { ++ProgressRepaints; }
    int ProgressRepaints = 0;
    // ---- Transport
    // The tool panel's page shown is OpenPage, as for the real-estate page.
    QWidget* shownToolPanelPage() override { return OpenPage; }
    void toggleModulePage(QWidget* page, int module) override {
        OpenPage = OpenPage == page ? nullptr : page;
        ModulePages.push_back(module);
    }
    void showCardListView() override { ++CardListViewShows; }
    std::vector<int> ModulePages; // the module numbers the pages were toggled as
    int CardListViewShows = 0;
    // ---- Card links
    CardLinkRouter& cardLinks() override { return CardLinks; }
    CardLinkRouter CardLinks; // what the features registered
    // ---- Towns
    void loadTown(const QString& townName) override { LoadedTowns.push_back(townName); }
    std::vector<QString> LoadedTowns;
};

} // namespace testsupport
