// The window's features: the one list that makes them, the tool panel's rows they
// bring, and the module-update and settings dialogs handed to them.
#include "mainwindow/form1.h"

#include "features/adverts/adverts.h"
#include "features/events/events_feature.h"
#include "features/mapclicks/map_clicks_feature.h"
#include "features/realty/realty_page.h"
#include "features/search/search_page.h"
#include "features/streetsearch/street_search_feature.h"
#include "features/transport/transport_page.h"
#include "features/userdata/user_data_feature.h"
#include "mainwindow/module_update_dialog.h"
#include "mainwindow/options_dialog.h"

#include <QFrame>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace {

// A feature class's rows of the tool panel, known before any feature is made.
template <class F> std::span<const ToolPage> toolPageRowsOf() {
    if constexpr (requires { F::kToolPages; })
        return F::kToolPages;
    else
        return {};
}

// The feature class a list line makes.
template <class Make> using MadeBy = typename std::invoke_result_t<Make&>::element_type;

// Walks the list for the rows only: nothing is made.
struct RowReader {
    std::vector<ToolPage> rows;
    template <class F, class Make> void feature(QPointer<F>&, Make&&) { add(toolPageRowsOf<F>()); }
    template <class Make> void feature(Make&&) { add(toolPageRowsOf<MadeBy<Make>>()); }
    template <class Step> void step(Step&&) {}
    void add(std::span<const ToolPage> own) { rows.insert(rows.end(), own.begin(), own.end()); }
};

// Walks the list making each feature, and the window's steps between them, in list order.
template <class Adopt> struct Maker {
    Adopt adopt;
    template <class F, class Make> void feature(QPointer<F>& typed, Make&& make) { typed = &adopt(make()); }
    template <class Make> void feature(Make&& make) { adopt(make()); }
    template <class Step> void step(Step&& run) { run(); }
};

} // namespace

// Each feature once, in the order it is made, which is also the order its hooks run in.
// A feature the window's own code calls fills a typed member; one that only brings
// its pages and hooks is a line without one. The window's controls are built by now,
// but for the two steps below: Tab walks controls in the order they are made, and the
// town chooser's and the card list's have always come between the features' pages.
template <class List> void TForm1::listFeatures(List& list) {
    GuideShell& shell = *guideShell_;
    list.feature(MapClicks, [&] { return std::make_unique<MapClicksFeature>(shell); });
    list.feature(Transport, [&] {
        return std::make_unique<TTransportPage>(
            shell, *MapClicks,
            TTransportPage::Widgets{TabTransp, TabTransp1, stsTransp, rvTransp, TranspButton});
    });
    list.feature(UserData,
                 [&] { return std::make_unique<UserDataFeature>(shell, sTabSheet1, Bookmarks, sToolPanel); });
    list.step([this] { buildTownPanel(centralWidget()); });
    list.feature(Adverts, [&] {
        return std::make_unique<AdvertsFeature>(
            shell, AdvertsFeature::Widgets{BannerImage, BannerTimer, ImPanel, imPanel2, sRecBtnPanel});
    });
    list.feature(Search,
                 [&] { return std::make_unique<TSearchPage>(shell, sTabSheet2, &UserData->suggestions()); });
    list.step([this] { BuildCardList(stsSprav); });
    list.feature(Realty, [&] {
        return std::make_unique<TRealtyPage>(shell, *MapClicks, ModuleUpdates.get(), sTabSheet3, stsNedv,
                                             NedvBtn);
    });
}

std::vector<ToolPage> TForm1::featureToolPages() {
    RowReader reader;
    listFeatures(reader);
    return reader.rows;
}

void TForm1::makeFeatures() {
    auto keep = [this](auto feature) -> decltype(*feature)& { return adopt(std::move(feature)); };
    Maker<decltype(keep)> maker{keep};
    listFeatures(maker);
    connectFeatures();
}

void TForm1::TellFeatures(void (GuideFeature::*hook)(TTown&), TTown& town) {
    for (const auto& feature : features_)
        (feature.get()->*hook)(town);
}

// What one feature is handed of another, or of the window's tabs, once all are made.
void TForm1::connectFeatures() {
    UserData->suggestions().Build(Search->sETopic, Search->sEStreet, Search->sENumber);
    UserData->UseSearch(*Search);
    // Map clicks are made first: what they show on later features' pages is handed here.
    MapClicks->UseTransport(*Transport);
    MapClicks->UseRealty(*Realty);
    TRealtyPage* realty = Realty;
    connect(spcNavigate, &QTabWidget::currentChanged, realty, [this, realty] {
        if (spcNavigate->currentWidget() == stsNedv) realty->stsNedvShow();
    });
}

// ---- Settings and module-update dialogs

void TForm1::SetOptionsDialog(TfOptions* Dialog) {
    if (options_ != nullptr) disconnect(options_, nullptr, this, nullptr);
    options_ = Dialog;
    if (Dialog != nullptr) connect(Dialog, &TfOptions::panelSideChosen, this, &TForm1::changeSprPosition);
}

TfOptions* TForm1::OptionsDialog() const {
    return options_;
}

void TForm1::SetModuleUpdateDialog(TfUpdate* Dialog) {
    ModuleUpdates->SetDialog(Dialog);
}
