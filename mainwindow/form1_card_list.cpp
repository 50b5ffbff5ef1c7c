// The main window's card list view: the list rendered into the card panel, its
// links acting by the text style of the clicked item, and the card cells'
// clicks and menu.
#include "features/cards/card_list.h"

#include "features/cards/article.h"
#include "features/cards/card_link_router.h"
#include "features/cards/rv_styles.h"
#include "features/cards/work_times.h"
#include "features/core/guide_shell.h"
#include "features/mapclicks/map_clicks_feature.h"
#include "features/mapclicks/map_markers.h"
#include "features/realty/realty.h"
#include "features/realty/realty_page.h"
#include "features/transport/transport_page.h"
#include "features/transport/transport_screens.h"
#include "mainwindow/form1.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "platform/shell.h"
#include "towndata/card_details.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/transport.h"
#include "towndata/world.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>

#include <optional>

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using namespace rvs;

namespace {

TMain* cardById(TBase& base, int32_t id, int* index = nullptr) {
    for (size_t i = 0; i < base.Mains.size(); ++i)
        if (base.Mains[i]->Id == id) {
            if (index != nullptr) *index = static_cast<int>(i);
            return base.Mains[i].get();
        }
    return nullptr;
}

QString editionSite() {
    return EditionSiteUrl(EditionTitle);
}

// Every link of the card list opens through here: only http, https and mailto.
void openLink(const QString& url) {
    if (IsOpenableLink(url)) plat::OpenLink(url);
}

// The town's map shows the markers and logo notes of the cards listed now.
void markListedCards(TTown& town, MapClicksFeature* clicks) {
    if (town.Map != nullptr) ClearOrgMarkers(*town.Base, *town.Map);
    if (clicks == nullptr) return;
    clicks->PutOrgMarkers(town);
    clicks->PutLogoNotes(town);
    clicks->RedrawMap(town);
}

// A result becomes a step of the history as its rows come, before the caller names
// it ("Рубрика: ...", "Выбрано: ..."): the step takes the header its list is shown
// with, so going back to it shows the two together.
void nameHistoryStep(TTown& town) {
    THistory* history = town.History.get();
    if (history == nullptr || history->Position < 0) return;
    const std::shared_ptr<TBase>& step = history->Slots[static_cast<size_t>(history->Position)];
    if (step && step->Mains == town.Base->Mains) step->Header = town.Base->Header;
}

// The links that leave the program: a card's site, its mail and the town's
// online catalogue. False for any other style.
bool openOutside(const TTown& town, int style, int32_t tag, const QString& text) {
    switch (style) {
    case sUrl:
        openLink(
            ClickUrl(editionSite(), text, town.Options->TownKey, World->UserId, tag, town.Year, town.Month));
        return true;
    case sEmail:
        openLink(MailtoUrl(text));
        return true;
    case sOnlineCatalogue:
        openLink(CatalogueUrl(editionSite(), town.Options->TownKey, World->UserId, tag + town.IdTown,
                              town.Year, town.Month));
        return true;
    default:
        return false;
    }
}

// The links that act on the town's map: an address by object index or by map
// id, and a coverage zone shown or hidden. False for any other style.
bool actOnMap(TTown& town, GuideShell& shell, int style, int32_t tag) {
    const auto showOnMap = [&](int32_t index) {
        TCartorix* map = town.Map;
        if (map == nullptr || index < 0 || index >= map->ObjectCount()) return;
        shell.showMapObjects({index}, *map);
    };
    switch (style) {
    case sAddr:
        if (tag != -1) showOnMap(tag);
        return true;
    case sAddrIdMap:
        if (tag != -1 && town.Map != nullptr) showOnMap(town.Map->LocateById(tag, false));
        return true;
    case sCoverage:
        // The zone is map class tag + 300; the town set-up hides all of them.
        if (TCartorix* map = town.Map) {
            const int zone = tag + 300;
            map->SetClassVisible(zone, !map->IsClassVisible(zone));
            map->SetFilter(true);
        }
        return true;
    default:
        return false;
    }
}

// A route link: the markers of the route's stops replace the map's markers. The
// positions marked; nothing for a route the town does not have.
std::optional<std::vector<int32_t>> markRouteStops(TTown& town, int32_t routeId, TCartorix& map) {
    const TMarshrut* route = town.Transport ? town.Transport->RouteById(routeId) : nullptr;
    if (route == nullptr) return std::nullopt;
    const std::vector<TStopMarker> stops = TTransport::RouteStopMarkers(*route, map);
    PutStopMarkers(*town.Base, map, stops);
    std::vector<int32_t> marked;
    for (const TStopMarker& s : stops)
        marked.push_back(s.Index);
    return marked;
}

// The address's week table takes the place of its "show the work time" link
// (the link and the three items before it).
void showWorkTime(TBase& base, plat::RichView& view, RVData& cell, int itemNo, int32_t addressId) {
    if (itemNo >= 3) cell.DeleteItems(itemNo - 3, 4);
    for (const auto& card : base.Mains)
        for (const auto& adr : card->Addresses) {
            if (adr->Id != addressId) continue;
            auto table = WorkTimeTable(*adr, DayOfWeekMondayFirst(plat::Now()), &rvs::DljaKartochki());
            if (!table) continue;
            cell.AddTable(std::move(table));
            cell.AddNL(QString(), sNormal, pNormal);
            adr->WorkTimeShown = true;
            view.Format();
            return;
        }
    view.Format();
}

} // namespace

void TForm1::ShowCardList(uint8_t Mode) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || rvFull == nullptr) return;
    nameHistoryStep(*town);
    markListedCards(*town, MapClicks.get());

    QTabWidget* spcNavigate = nullptr;
    for (QWidget* w = stsSprav != nullptr ? stsSprav->parentWidget() : nullptr; w != nullptr && spcNavigate == nullptr;
         w = w->parentWidget())
        spcNavigate = qobject_cast<QTabWidget*>(w);
    // The old list goes first: a new caption may resize the tab bar, and with it
    // the list, which would lay the old list out again for its new size.
    rvFull->Clear();
    if (spcNavigate != nullptr) {
        // Setting a caption lays out and repaints the whole tab widget, list and
        // scroll bar included: only a new one is set.
        const int tab = spcNavigate->indexOf(stsSprav);
        const QString caption =
            QStringLiteral("Организации (") + QString::number(town->Base->Mains.size()) + u')';
        if (spcNavigate->tabText(tab) != caption) spcNavigate->setTabText(tab, caption);
    }
    if (sBannerPanel != nullptr && sBannerPanel->property("Tag").toInt() == 1) sSpeedButton5Click();
    TCardListContext context;
    context.Base = town->Base.get();
    context.Options = town->Options.get();
    context.Year = town->Year;
    context.Month = town->Month;
    context.IdTown = town->IdTown;
    context.Sheet = &RVStyle1;
    context.Icons = &rvs::DljaKartochki();
    context.Now = plat::Now();
    BuildCardListDocument(rvFull->Data(), context, Mode);
    rvFull->Format();
    if (spcNavigate != nullptr) spcNavigate->setCurrentWidget(stsSprav);
}

void TForm1::rvFullJump(plat::RichView* Sender, int id) {
    RVData* data = nullptr;
    int itemNo = -1;
    if (Sender == nullptr || !Sender->GetJumpPointLocation(id, data, itemNo) || data == nullptr) return;
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    TBase& base = *town->Base;
    const plat::RVItem& item = data->Item(itemNo);
    const int style = item.StyleNo;
    const int32_t tag = item.Tag;
    const QString text = item.Text;
    if (openOutside(*town, style, tag, text) || actOnMap(*town, Shell(), style, tag)) return;
    // A style a feature registered (rubrics, the coupon, real estate) goes to that feature.
    const CardLink link{*town, Sender, data, itemNo, style, tag, text};
    switch (style) {
    case sTopics:
    case sUserTopics:
        // A user rubric's cards add their count to this header.
        base.Header = QStringLiteral("Рубрика: ") + text;
        Shell().cardLinks().route(link);
        Sender->ScrollToTop();
        break;
    case sArticle:
        if (TMain* card = cardById(base, tag); card != nullptr && !card->FileName.isEmpty())
            ShowArticle(*town, *card);
        break;
    case sStationsOtstup:
        if (Transport) Transport->TransportLink(*town, style, tag);
        break;
    case sShowRoute:
        if (TCartorix* map = town->Map)
            if (const auto marked = markRouteStops(*town, tag, *map)) {
                if (!marked->empty()) ViewMapObj(*marked, map);
                map->Redraw();
                map->Repaint();
            }
        break;
    case sTimeShow:
        showWorkTime(base, *Sender, *data, itemNo, tag);
        break;
    default:
        Shell().cardLinks().route(link);
        break;
    }
}

void TForm1::rvFullRVMouseUp(plat::RichView* Sender, Qt::MouseButton Button, int X, int Y) {
    if (Sender == nullptr) return;
    const plat::RVHit hit = Sender->GetItemAt(QPoint(X, Y));
    if (Button == Qt::RightButton)
        SelectCellRight(hit.Data);
    else if (Button == Qt::LeftButton)
        SelectCell(hit.Data);
}

void TForm1::SelectCell(RVData* Data) {
    RVTableCell* cell = Data != nullptr ? Data->AsCell() : nullptr;
    TTown* town = CurrentTownWithData();
    if (cell == nullptr || town == nullptr || cell->ItemCount() == 0) return;
    const int tableTag = cell->Table()->Tag;
    const int32_t id = cell->FirstItemTag();
    if (tableTag == kCardRowsTable) {
        ChExpanded(QString::number(id));
        if (TMain* card = cardById(*town->Base, id); card != nullptr && card->Expanded) {
            LoadCardDetails(*town, *card);
            ShowArticle(*town, *card);
        }
        ShowCardList(1);
    } else if (tableTag == kStopRoutesTable || tableTag == kPlatformRoutesTable) {
        if (Transport) Transport->TransportCell(*town, id);
    } else if (tableTag == kListingSummaryTable) {
        if (Realty) Realty->NedvCellClick(*town, id);
    }
}

void TForm1::SelectCellRight(RVData* Data) {
    if (PopupMenu1 == nullptr) return;
    if (Data == nullptr || Data->AsCell() == nullptr) {
        for (QAction* a : {N15, N5, N4, N8})
            a->setVisible(false);
        return;
    }
    RVTableCell* row = CardRowCell(Data);
    TTown* town = CurrentTownWithData();
    if (row == nullptr || town == nullptr || row->ItemCount() == 0) return;
    const int32_t id = row->FirstItemTag();
    TMain* card = cardById(*town->Base, id);
    if (card == nullptr) return;
    N15->setVisible(!card->Www.isEmpty());
    if (!card->Www.isEmpty()) N15->setData(id);
    N5->setVisible(card->HasUserComment);
    N8->setVisible(card->HasUserComment);
    N4->setVisible(!card->HasUserComment);
    N4->setData(id);
}

void TForm1::ChExpanded(const QString& IdText) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    for (const auto& card : town->Base->Mains)
        if (QString::number(card->Id) == IdText) {
            card->Expanded = !card->Expanded;
            return;
        }
}

void TForm1::SpeedButton1Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || town->Base->Mains.empty()) return;
    ExpandCards(*town, false);
}

void TForm1::ExpandCards(TTown& town, bool HiddenToo) {
    const RefArray<TMain> cards = town.Base->Mains;
    if (sProgressBar1 != nullptr) {
        sProgressBar1->setMaximum(10 * static_cast<int>(cards.size()));
        sProgressBar1->setValue(0);
        sProgressBar1->setVisible(true);
    }
    for (const auto& card : cards) {
        if (!card->Visible && !HiddenToo) continue;
        card->Expanded = true;
        LoadCardDetails(town, *card);
        if (sProgressBar1 != nullptr) sProgressBar1->setValue(sProgressBar1->value() + 10);
    }
    ShowCardList(1);
    if (sProgressBar1 != nullptr) sProgressBar1->setVisible(false);
}

void TForm1::SpeedButton2Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || town->Base->Mains.empty()) return;
    for (const auto& card : town->Base->Mains)
        card->Expanded = false;
    ShowCardList(1);
}

void TForm1::N15Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || N15 == nullptr) return;
    if (TMain* card = cardById(*town->Base, N15->data().toInt()))
        QGuiApplication::clipboard()->setText(card->Www);
}

void TForm1::stsSpravShow() {
    // The transport and real-estate tabs disable them; the card list has them back.
    setCardButtonsEnabled(true);
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    markListedCards(*town, MapClicks.get());
}
