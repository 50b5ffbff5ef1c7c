// Clicks on the town map (markers, buildings, streets, logos, stops, the towns
// of a region map) and the map balloon. The shell makes it with the map toolbar
// and routes every town map's press and release to it.
#pragma once

#include "features/core/guide_feature.h"
#include "features/core/map_markers.h"

#include <QObject>
#include <QString>

#include <cstdint>

class GuideShell;
class TCartorix;
class TTown;
class RealtyLookup;
class TransportView;

class MapClicksFeature : public QObject, public GuideFeature, public MapMarkers {
public:
    explicit MapClicksFeature(GuideShell& Shell);

    // The object clicked and the drag start are of a map that goes with its town.
    void townClosing(TTown& Town) override;

    // The town map's organisation markers for the shown cards, its card logo
    // notes (replacing those before, so they never pile up) and a redraw; each
    // does nothing for a town without a map.
    void PutOrgMarkers(TTown& Town);
    void PutLogoNotes(TTown& Town);
    void RedrawMap(TTown& Town);

    // The markers as the features that show results on the map ask for them.
    void clearLogoNotes(TTown& Town) override;
    void clearOrgMarkers(TTown& Town) override;
    void putNedvMarkers(TTown& Town) override;
    void redrawMap(TTown& Town) override { RedrawMap(Town); }

    void Cartorix1MouseDown(QObject* Sender, int Button, uint32_t Shift, int X, int Y);
    void Cartorix1MouseUp(QObject* Sender, int Button, uint32_t Shift, int X, int Y);
    void HouseClickCartorix(TTown& Town);
    int FindAllHousesCartorix(const QString& StreetName, int StreetIndex, TCartorix* Map);
    void ShowMapBalloon(TTown& Town, int X, int Y);
    // Where a stop clicked on the map shows its routes; nowhere until handed.
    void UseTransport(TransportView& Transport) { transport_ = &Transport; }
    // Where a real-estate marker clicked on the map lists its listings; nowhere until handed.
    void UseRealty(RealtyLookup& Realty) { realty_ = &Realty; }

    int ClickedObject = -1;
    float DragStartXWind = 0;
    float DragStartYWind = 0;

private:
    GuideShell& shell_;
    TransportView* transport_ = nullptr;
    RealtyLookup* realty_ = nullptr;
};
