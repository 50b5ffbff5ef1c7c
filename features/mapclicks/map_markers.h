// The dynamic notes a town lays over its map: result markers (organisations, real
// estate, stops) and the card logo notes. One routine per town owns them all: it
// deletes only objects that are its own notes, from the highest position down, and
// keeps every recorded position in step with the map afterwards.
#pragma once

#include "features/cards/marker_library.h"
#include "towndata/model.h"
#include "towndata/transport.h"

#include <QString>

#include <cstdint>

class GuideShell;
class RealtyLookup;
class TCartorix;

// Marker layers and the class of every marker note.
constexpr int32_t kMarkerClass = 50;
constexpr int32_t kCardLogoClass = 97;
constexpr int32_t kCardLogoLayer = 56;
constexpr int32_t kMarkerPlainLayer = 50;
constexpr int32_t kMarkerArticleLayer = 51;
constexpr int32_t kMarkerMemoLayer = 52;
constexpr int32_t kMarkerRealtyLayer = 56;
constexpr int32_t kMarkerStopLayer = 57;

// The picture and layer of PutMarkerNote's kinds 0..6; kind outside gives an empty picture.
struct TMarkerLook {
    QString Picture;
    int32_t Layer = 0;
};
TMarkerLook MarkerLookOfKind(int Kind);

// What the overlay routine places over the markers; handed to it, so tests can
// place notes of their own.
class MapOverlay {
public:
    virtual ~MapOverlay() = default;
    // Places the logo notes of the shown cards (appending to TBase.CardLogoNotes).
    virtual void PlaceCardLogoNotes(TTown& Town) = 0;
};
// The program's overlay: the card logo notes (PutLogoNotes) on the town's map.
class CardLogoOverlay final : public MapOverlay {
public:
    void PlaceCardLogoNotes(TTown& Town) override;
};

// The marker (index into TBase.MarkerMapIds) over the object at Target; -1 when none.
int MarkerOfTarget(const TBase& Base, int32_t Target);
// The marker whose note sits at NoteIndex; -1 when none.
int MarkerOfNote(const TBase& Base, int32_t NoteIndex);

// Add or extend the marker over Target for a card. Targets outside the map do nothing.
void PutOrgMarker(TBase& Base, TCartorix& Map, int32_t Target, int32_t CardId, bool HasMemo, bool HasArticle);
// The general form: kinds 0..6 (3 real estate, 4..6 stops).
void PutMarkerNote(TBase& Base, TCartorix& Map, int32_t Target, int32_t Id, int Kind);
// Markers for every visible card of TBase.Mains.
void PutOrgMarkers(TBase& Base, TCartorix& Map);
// Real-estate markers for TBase.Nedv (the markers are replaced).
void PutNedvMarkers(TBase& Base, TCartorix& Map);
// Markers over a route's stops in place of every marker and logo note.
void PutStopMarkers(TBase& Base, TCartorix& Map, const std::vector<TStopMarker>& Stops);
// Deletes every marker note (card logo notes first, as they lie above them).
void ClearOrgMarkers(TBase& Base, TCartorix& Map);
// Deletes the card logo notes; permanent logos stay.
void ClearLogoNotes(TBase& Base, TCartorix& Map);
// The ids of Ids ("5;12;") that have card logo notes (TBase.CardLogoPlaces), in
// order, each followed by ";".
QString FilterLogoIds(const TBase& Base, const QString& Ids);
// A card logo note at (X, Y): picture "logo_<id>", text "<id>;"; recorded in TBase.CardLogoNotes.
void PutCardLogoNote(TBase& Base, TCartorix& Map, int32_t CardId, int32_t X, int32_t Y);
// The card logo notes of every card of TBase.Mains. Only the overlay routine calls it,
// after clearing the previous ones.
void PutLogoNotes(TBase& Base, TCartorix& Map);
// Clears logo notes and markers, places markers, then logo notes.
void RebuildMapOverlay(TBase& Base, TCartorix& Map, TTown* Town, MapOverlay& Overlay);
// Clears the card logo notes and places them again.
void ReplaceLogoNotes(TBase& Base, TCartorix& Map, TTown* Town, MapOverlay& Overlay);

// Un-highlights every marker; highlights the one at Index (layers 50..52). Answers
// whether the marker at Index was highlighted.
void UnhighlightMarkers(TBase& Base, TCartorix& Map);
bool HighlightMarker(TBase& Base, TCartorix& Map, int Index);

// A click on the note at NoteIndex: un-highlights, then lists the marker's items
// (real estate for layer 56, cards for 50..55) and highlights it again over the
// same target after the list rebuilt the markers. Without Realty a real-estate
// marker lists nothing.
void MarkerClick(GuideShell& Shell, RealtyLookup* Realty, TTown& Town, int32_t NoteIndex);
