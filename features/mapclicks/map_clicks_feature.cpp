/*
 * Turns a press and release on a town map into an action: a marker's cards, a question about
 * another town, a stop's routes, or a balloon with the cards of a house, street or logo. The press
 * stores the window position and the release compares it, so a pan is not taken for a click. Later
 * steps share ClickedObject and the map's edit buffer (CurrentObject, CurrentAdres), so LoadObject
 * must run before the balloon and the card query. The marker methods hand their work to free
 * functions once the town has both a map and a base.
 */
#include "features/mapclicks/map_clicks_feature.h"

#include "features/cards/article.h"
#include "features/core/guide_shell.h"
#include "features/core/transport_view.h"
#include "features/mapclicks/balloon.h"
#include "features/mapclicks/map_clicks.h"
#include "features/mapclicks/map_markers.h"
#include "map/cartorix.h"
#include "platform/dialogs.h"
#include "platform/rtl.h"
#include "towndata/card_details.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/street_houses.h"
#include "towndata/town_ui.h"
#include "towndata/transport.h"
#include "towndata/world.h"

#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

// A sender that is no listed town's map falls back to the current town, so the Map of the result
// can differ from the sender. The result can be null, and both mouse handlers check for it.
TTown* townOfSender(const QObject* map) {
    if (World == nullptr) return nullptr;
    for (const auto& town : World->Towns)
        if (town && town->Map == map) return town.get();
    return World->currentTown();
}

bool isLogoClass(int32_t c) {
    return c >= 97 && c <= 99;
}

void hideBalloon(TTown& town) {
    if (town.Base && town.Base->Balloon != nullptr) town.Base->Balloon->Hide();
}

void redraw(TCartorix& map) {
    map.Dirty = true;
    map.Redraw();
    map.Repaint();
}

} // namespace

void HideMapBalloon(TTown& town) {
    hideBalloon(town);
}

MapClicksFeature::MapClicksFeature(GuideShell& Shell) : shell_(Shell) {}

void MapClicksFeature::PutOrgMarkers(TTown& Town) {
    // The leading :: picks the free function; without it the name would find this member, which
    // takes a town.
    if (Town.Map != nullptr && Town.Base) ::PutOrgMarkers(*Town.Base, *Town.Map);
}

void MapClicksFeature::townClosing(TTown&) {
    // Object positions start at 0, so -1 stands for nothing clicked. The reset happens whichever
    // town closes.
    ClickedObject = -1;
    DragStartXWind = 0;
    DragStartYWind = 0;
}

void MapClicksFeature::PutLogoNotes(TTown& Town) {
    CardLogoOverlay overlay;
    if (Town.Map != nullptr && Town.Base) ReplaceLogoNotes(*Town.Base, *Town.Map, &Town, overlay);
}

void MapClicksFeature::RedrawMap(TTown& Town) {
    if (Town.Map != nullptr) redraw(*Town.Map);
}

void MapClicksFeature::clearLogoNotes(TTown& Town) {
    if (Town.Map != nullptr && Town.Base) ::ClearLogoNotes(*Town.Base, *Town.Map);
}

void MapClicksFeature::clearOrgMarkers(TTown& Town) {
    if (Town.Map != nullptr && Town.Base) ::ClearOrgMarkers(*Town.Base, *Town.Map);
}

void MapClicksFeature::putNedvMarkers(TTown& Town) {
    if (Town.Map != nullptr && Town.Base) ::PutNedvMarkers(*Town.Base, *Town.Map);
}

void MapClicksFeature::Cartorix1MouseDown(QObject* Sender, int Button, uint32_t Shift, int X, int Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
    TTown* town = townOfSender(Sender);
    if (town == nullptr) return;
    hideBalloon(*town);
    auto* map = qobject_cast<TCartorix*>(Sender);
    if (map != nullptr && map->Instrument() == iDragMap) {
        // IsMapClick compares these with exact equality at the release, so even the smallest move
        // of the window makes the gesture a drag.
        DragStartXWind = map->XWind();
        DragStartYWind = map->YWind();
    }
    // The map empties the measured line on this press without telling anyone:
    // the totals of the line that is gone go with it.
    if (map != nullptr && map->Instrument() == iMeasure && Button == mbRight &&
        map->Options().CancelAction == zevRightButton)
        shell_.clearMeasureTotals();
}

void MapClicksFeature::Cartorix1MouseUp(QObject* Sender, int Button, uint32_t Shift, int X, int Y) {
    (void)Button, (void)Shift;
    TTown* town = townOfSender(Sender);
    if (town == nullptr || town->Map == nullptr || !town->Base || !town->Options) return;
    TCartorix& map = *town->Map;
    TBase& base = *town->Base;
    // Hidden on each release that gets this far, not just on clicks, so a balloon never stays at a
    // point the map has been dragged away from.
    hideBalloon(*town);
    const int cursor = map.CurrentCursor();
    if (IsMapClick(map.Instrument(), cursor, DragStartXWind, DragStartYWind, map.XWind(), map.YWind())) {
        float wx = float(X), wy = float(Y);
        // Converts in place: wx and wy go in as widget pixels and come out as the world point that
        // SelectObjectAt expects.
        map.ScreenToWorld(wx, wy);
        ClickedObject = map.SelectObjectAt(wx, wy);
        bool handled = false;
        // MarkerOfNote gives the marker's number in the base's marker lists, or -1 when the object
        // is an ordinary one. The test for -1 here keeps an empty click from being looked up.
        const int marker = ClickedObject >= 0 ? MarkerOfNote(base, ClickedObject) : -1;
        if (marker >= 0 && map.Objects()[size_t(ClickedObject)].Layer == 57) {
            // A stop's marker stands for the stop under it.
            ClickedObject = base.MarkerMapIds[size_t(marker)];
        } else if (marker >= 0) {
            // Counts as handled even when no realty view was handed over, so a marker never gets a
            // balloon or a building query as well.
            MarkerClick(shell_, realty_, *town, ClickedObject);
            handled = true;
        }
        // Fills the edit buffer that the branches below read. A stop's marker was already swapped
        // for its target above, so the stop's own address is loaded.
        if (ClickedObject != -1 && !handled) map.LoadObject(ClickedObject);
        if (!handled && ClickedObject != -1 && town->IsRegion && map.CurrentObject.Kind == cText &&
            map.CurrentObject.Class == 33) {
            // Copied because the question runs later, when the buffer may hold another object.
            // Passing this as the timer's context also drops the call if the feature is destroyed
            // first.
            const QString name = map.CurrentAdres.Town;
            if (World != nullptr && !name.isEmpty() && World->IndexOfTown(name) >= 0) {
                // Asked after the release returns: the opening never runs inside the mouse event.
                QTimer::singleShot(0, this, [this, name] {
                    plat::MessageRequest r{plat::MsgKind::Confirmation, RegionTownQuestion(name),
                                           QStringLiteral("Подтверждение"), plat::MsgButtons::YesNo};
                    if (plat::showMessageBox(r) == plat::MsgResult::Yes) shell_.loadTown(name);
                });
            }
            // Leaves before the logo notes and the redraw below, also when the name is empty or
            // not among the known towns.
            return;
        }
        if (!handled && ClickedObject != -1 && town->Transport && town->Options->VerTrnsp == 2 &&
            IsStopAddress(map.CurrentAdres)) {
            // Taken from the buffer before the transport calls; platforms are matched by the
            // object's ID, not by its position in the map.
            const int32_t objectId = map.CurrentObject.ID;
            TTransport& transport = *town->Transport;
            TOst_pl* found = nullptr;
            for (TStations* station : transport.Stations) {
                for (TOst_pl* platform : station->Platforms)
                    if (platform != nullptr && platform->MapId == objectId) found = platform;
                // The search ends at the first station with a match; within that station the last
                // matching platform wins. With no match at all the click goes on as an ordinary
                // one.
                if (found != nullptr) break;
            }
            if (found != nullptr) {
                const int32_t clicked = ClickedObject;
                transport.UnselectStations();
                transport.UnselectPlatforms();
                transport.ClearFoundRoutes();
                transport.RoutesThroughPlatform(*found);
                transport.CollapseRoutes();
                base.TransportHeader =
                    QStringLiteral("Остановка: ") + (found->Station != nullptr ? found->Station->Name : QString());
                if (transport_ != nullptr) transport_->showTransport(*town, 9);
                map.ClearBlinkObjects();
                // The balloon takes its text from the buffer, so the stop is loaded again after
                // the transport view was shown. The bound check covers a map that has fewer
                // objects by then.
                if (clicked < int(map.Objects().size())) map.LoadObject(clicked);
                ShowMapBalloon(*town, X, Y);
                shell_.blinkMapObjects({clicked}, map);
                handled = true;
            }
        }
        if (!handled && ClickedObject != -1 && !(cursor >= 1000 && cursor <= 1007)) {
            map.ClearBlinkObjects();
            ShowMapBalloon(*town, X, Y);
            // Logos and objects without a street get no blinking, though HouseClickCartorix still
            // runs for them.
            if (!isLogoClass(map.CurrentObject.Class) && !map.CurrentAdres.Street.isEmpty())
                shell_.blinkMapObjects({ClickedObject}, map);
            HouseClickCartorix(*town);
        }
    }
    // Done last: replacing the logo notes deletes and appends objects, which moves positions,
    // while the code above still matches notes by ClickedObject.
    PutLogoNotes(*town);
    redraw(map);
}

// Returns the number of houses stored in the street, or -1 when there is no map, town or base, the
// index is out of range or FillStreetHouses reports failure. StreetIndex refers to the current
// town's list, whichever map is passed.
int MapClicksFeature::FindAllHousesCartorix(const QString& StreetName, int StreetIndex, TCartorix* Map) {
    TTown* town = World != nullptr ? World->currentTown() : nullptr;
    if (Map == nullptr || town == nullptr || !town->Base) return -1;
    if (StreetIndex < 0 || StreetIndex >= int(town->Base->Streets.size())) return -1;
    TStreet& street = *town->Base->Streets[size_t(StreetIndex)];
    return FillStreetHouses(street, StreetHouses(*Map, StreetName.toUpper()).Numbers) ? int(street.Houses.size()) : -1;
}

void MapClicksFeature::HouseClickCartorix(TTown& Town) {
    if (Town.Map == nullptr || !Town.Base) return;
    TCartorix& map = *Town.Map;
    TBase& base = *Town.Base;
    // Copied so that later calls that reuse the edit buffer cannot change the address halfway
    // through.
    const TAdres adres = map.CurrentAdres;
    const int32_t cls = map.CurrentObject.Class;
    if (!adres.Street.isEmpty() && adres.House.isEmpty()) {
        TStreet* street = nullptr;
        const QString lower = adres.Street.toLower();
        for (const auto& s : base.Streets)
            if (s && s->Name.toLower() == lower) street = s.get();
        // A street known to the map but not to the base is added with just its name, so that its
        // houses have a place to be stored.
        if (street == nullptr) {
            auto added = std::make_unique<TStreet>();
            added->Name = adres.Street;
            base.Streets.push_back(std::move(added));
            street = base.Streets.back().get();
        }
        // One lookup in the map's street index gives the houses and their objects.
        const TStreetHouses houses = StreetHouses(map, adres.Street.toUpper());
        if (FillStreetHouses(*street, houses.Numbers)) {
            shell_.blinkMapObjects(houses.Objects, map);
            base.Header = QStringLiteral("Выбрана улица: ") + adres.Street;
        }
        return;
    }
    if (DataModule1 == nullptr) return;
    plat::db::Query& q = DataModule1->QMain;
    if (!isLogoClass(cls)) {
        const TBuildingQuery bq = BuildingQuery(adres);
        if (!bq.Valid) return;
        try {
            // Closed before the new text and parameters are set. If the query throws, the return
            // below leaves the base's previous header in place.
            q.Close();
            q.SQL = bq.Sql;
            q.Parameters = bq.Params;
            RunCardQuery(q, Town);
        } catch (const std::exception&) {
            return; // a broken directory lists nothing
        }
        base.Header = bq.Header;
        if (q.Active()) shell_.showCardList(Town, q.RecordCount() > 0 ? 1 : 0);
        return;
    }
    // Class 97 notes are looked up among the card logos, the other two logo classes among
    // LogoNotes. Each reference pairs a note's position with a card id, so ClickedObject must
    // still be that position.
    const std::vector<TNoteRef>& refs = cls == 97 ? base.CardLogoNotes : base.LogoNotes;
    int32_t cardId = -1;
    for (const TNoteRef& r : refs)
        if (r.NoteIndex == ClickedObject) cardId = r.Id;
    if (cardId < 0) return;
    ShowOnlyCardArticle(Town, QueryCardById(Town, cardId));
    if (!q.Active()) return;
    base.Header = QStringLiteral("Выбран логотип на карте");
    shell_.showCardList(Town, q.RecordCount() > 0 ? 1 : 0);
}

void MapClicksFeature::ShowMapBalloon(TTown& Town, int X, int Y) {
    if (Town.Map == nullptr || !Town.Base) return;
    hideBalloon(Town);
    TCartorix& map = *Town.Map;
    const TMapBalloonText text = MapBalloonText(map.CurrentAdres, map.CurrentObject.Class);
    // The old balloon is already hidden here, so clicking an object without a street simply closes
    // it.
    if (text.Lines.isEmpty()) return;
    // One balloon per town, owned by its map (its window is this one).
    if (Town.Base->Balloon == nullptr) Town.Base->Balloon = new TzAPIBalloon(&map);
    TzAPIBalloon& b = *Town.Base->Balloon;
    b.Title = text.Title;
    b.Prompt = text.Lines;
    b.MaxTipWidth = 250;
    b.BalloonIcon = bInfo;
    if (Town.Options) b.BackGroundColor = plat::toQColor(Town.Options->BalloonColor);
    // X and Y are relative to the map widget while ShowAt takes screen coordinates. The fields are
    // set first because ShowAt shows the balloon with them.
    const QPoint screen = map.mapToGlobal(QPoint(X, Y));
    b.ShowAt(screen.x(), screen.y());
}
