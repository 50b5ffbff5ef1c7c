/*
 * Keeps the notes that mark cards, real estate, stops and card logos on a map, and the base's
 * records of where they are. MarkerMapIds and MarkerNoteIndexes run in parallel, giving each
 * marker's target object and its note's position, and MarkerByTarget leads from a target back to
 * the marker number. Notes are written through the map's single edit buffer: load or create, set
 * the note, post. Since records hold positions, every deletion goes through deleteNotes, which
 * shifts them. Clearing comes before placing, and card logos are placed after the markers.
 */
#include "features/mapclicks/map_markers.h"

#include "features/cards/article.h"
#include "features/core/guide_shell.h"
#include "features/core/realty_lookup.h"
#include "map/cartorix.h"
#include "towndata/card_details.h"

#include <algorithm>
#include <exception>

namespace {

// The edit buffer comes back after the notes were changed: the click handlers
// read the clicked object from it after the result lists rebuilt the markers.
struct BufferGuard {
    TCartorix& map;
    TZEVMapObjectMem object;
    TZEVMapText text;
    TAdres adres;
    bool loaded;
    int32_t index;
    explicit BufferGuard(TCartorix& m)
        : map(m), object(m.CurrentObject), text(m.CurrentText), adres(m.CurrentAdres),
          loaded(m.CurrentObjectLoaded), index(m.CurrentIndex) {}
    // Runs on every way out, early returns and exceptions included. The index returns as the same
    // number, so a guard suits code that appends or rewrites notes; a deletion below that index
    // inside the guard would leave it on another object.
    ~BufferGuard() {
        map.CurrentObject = std::move(object);
        map.CurrentText = std::move(text);
        map.CurrentAdres = std::move(adres);
        map.CurrentObjectLoaded = loaded;
        map.CurrentIndex = index;
    }
};

bool inMap(const TCartorix& map, int32_t index) {
    return index >= 0 && size_t(index) < map.Objects().size();
}

// Checks a recorded position before it is used, so a stale one cannot lead to changing or deleting
// an unrelated map object.
bool isNoteOfClass(const TCartorix& map, int32_t index, int32_t cls) {
    if (!inMap(map, index)) return false;
    const TZEVMapObjectMem& o = map.Objects()[size_t(index)];
    return o.Kind == cZametka && o.Class == cls;
}

// Needed after a shift because the keys are target positions, which move too.
void rebuildMarkerHash(TBase& base) {
    base.MarkerByTarget.clear();
    for (size_t i = 0; i < base.MarkerMapIds.size(); ++i) base.MarkerByTarget.emplace(base.MarkerMapIds[i], int32_t(i));
}

// Deletes the listed positions (only those holding a note of the expected class)
// from the highest down, then moves every recorded position above a deleted one.
void deleteNotes(TBase& base, TCartorix& map, std::vector<std::pair<int32_t, int32_t>> notes) {
    std::vector<int32_t> deleted;
    for (const auto& [index, cls] : notes)
        if (isNoteOfClass(map, index, cls)) deleted.push_back(index);
    std::sort(deleted.begin(), deleted.end());
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    if (deleted.empty()) return;
    // Going down keeps the remaining positions valid, since a deletion moves just the objects
    // above it.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) map.DeleteObjectAt(*it, false);
    auto shift = [&](int32_t& position) {
        // lower_bound counts the deleted positions below this one. With 4 and 7 deleted, 9 becomes
        // 7, 5 becomes 4 and 3 stays. A deleted position itself has no meaning afterwards, so
        // callers drop those records.
        position -= int32_t(std::lower_bound(deleted.begin(), deleted.end(), position) - deleted.begin());
    };
    for (int32_t& p : base.MarkerMapIds) shift(p);
    for (int32_t& p : base.MarkerNoteIndexes) shift(p);
    for (TNoteRef& r : base.LogoNotes) shift(r.NoteIndex);
    for (TNoteRef& r : base.CardLogoNotes) shift(r.NoteIndex);
    if (!base.MarkerMapIds.empty()) rebuildMarkerHash(base);
    map.Dirty = true;
}

// The marker note of marker k loaded into the buffer; false when it is not ours.
bool loadMarker(const TBase& base, TCartorix& map, int k, TZEVMapZametka& note) {
    const int32_t at = base.MarkerNoteIndexes[size_t(k)];
    if (!isNoteOfClass(map, at, kMarkerClass)) return false;
    // The note stays in the buffer after a true result; callers change its layer there and then
    // post it.
    map.LoadObject(at);
    map.GetZametka(note);
    return true;
}

void appendMarker(TBase& base, TCartorix& map, int32_t target, const QString& text, const TMarkerLook& look) {
    // Copied before the buffer work starts, because posting adds to the object list. The caller
    // has already checked that target is in the map.
    const TMapPoint centre = map.Objects()[size_t(target)].LocalCentre;
    map.NewObject();
    map.CurrentObject.Kind = cZametka;
    map.CurrentObject.Class = kMarkerClass;
    map.CurrentObject.Layer = look.Layer;
    map.SetZametka({centre.X, centre.Y, kMarkerLibrary, look.Picture, text});
    // A new object goes to the end, so the size before posting is its position. The check after
    // the post confirms that exactly one was added before anything is recorded.
    const int32_t at = int32_t(map.Objects().size());
    map.PostObject();
    if (int32_t(map.Objects().size()) != at + 1) return; // not stored
    // The size before the push is the new marker's number: with three markers present it gets 3.
    // This must therefore come before the push_back below.
    base.MarkerByTarget[target] = int32_t(base.MarkerMapIds.size());
    base.MarkerMapIds.push_back(target);
    base.MarkerNoteIndexes.push_back(at);
    base.MarkerCount = int32_t(base.MarkerMapIds.size());
}

void redraw(TCartorix& map) {
    map.Dirty = true;
    map.Redraw();
    map.Repaint();
}

} // namespace

// Kinds 0 to 2 are card markers (plain, memo, article), 3 is real estate and 4 to 6 are stop
// styles. Other values give an empty picture, which PutMarkerNote takes as a reason to do nothing.
TMarkerLook MarkerLookOfKind(int Kind) {
    switch (Kind) {
    case 0: return {QStringLiteral("F-1"), kMarkerPlainLayer};
    case 1: return {QStringLiteral("I-1"), kMarkerMemoLayer};
    case 2: return {QStringLiteral("!-1"), kMarkerArticleLayer};
    case 3: return {QStringLiteral("NDV"), kMarkerRealtyLayer};
    case 4: return {QStringLiteral("37"), kMarkerStopLayer};
    case 5: return {QStringLiteral("36"), kMarkerStopLayer};
    case 6: return {QStringLiteral("38"), kMarkerStopLayer};
    default: return {};
    }
}

int MarkerOfTarget(const TBase& Base, int32_t Target) {
    return Base.MarkerByTarget.value(Target, -1);
}

int MarkerOfNote(const TBase& Base, int32_t NoteIndex) {
    // Notes are appended in order, so the list is ascending.
    const auto& v = Base.MarkerNoteIndexes;
    const auto it = std::lower_bound(v.begin(), v.end(), NoteIndex);
    if (it != v.end() && *it == NoteIndex) return int(it - v.begin());
    // A miss is confirmed by a full scan, so the answer holds even if the list were out of order.
    // The price is a linear pass for each object that is not a marker.
    const auto linear = std::find(v.begin(), v.end(), NoteIndex);
    return linear == v.end() ? -1 : int(linear - v.begin());
}

namespace {
// PutOrgMarker without keeping the edit buffer (its callers keep it once).
void putOrgMarker(TBase& Base, TCartorix& Map, int32_t Target, int32_t CardId, bool HasMemo, bool HasArticle) {
    if (!inMap(Map, Target)) return;
    const QString id = QString::number(CardId) + u';';
    const int k = MarkerOfTarget(Base, Target);
    if (k >= 0) {
        TZEVMapZametka note;
        if (!loadMarker(Base, Map, k, note)) return;
        // One target has one marker, whose text collects the ids: cards 12 and 15 at the same
        // building give "12;15;". MarkerClick later queries by this text.
        note.Text += id;
        // The look only moves up: a memo replaces the plain picture but not an article's, and an
        // article replaces either. The order of the cards thus does not change the result.
        if (note.Picture != QStringLiteral("!-1") && HasMemo) {
            note.Picture = QStringLiteral("I-1");
            Map.CurrentObject.Layer = kMarkerMemoLayer;
        }
        if (HasArticle) {
            note.Picture = QStringLiteral("!-1");
            Map.CurrentObject.Layer = kMarkerArticleLayer;
        }
        Map.SetZametka(note);
        Map.PostObject();
        return;
    }
    appendMarker(Base, Map, Target, id, MarkerLookOfKind(HasArticle ? 2 : HasMemo ? 1 : 0));
}
} // namespace

void PutOrgMarker(TBase& Base, TCartorix& Map, int32_t Target, int32_t CardId, bool HasMemo, bool HasArticle) {
    if (!inMap(Map, Target)) return;
    BufferGuard guard(Map);
    putOrgMarker(Base, Map, Target, CardId, HasMemo, HasArticle);
}

void PutMarkerNote(TBase& Base, TCartorix& Map, int32_t Target, int32_t Id, int Kind) {
    const TMarkerLook look = MarkerLookOfKind(Kind);
    if (!inMap(Map, Target) || look.Picture.isEmpty()) return;
    BufferGuard guard(Map);
    try {
        const QString id = QString::number(Id) + u';';
        const int k = MarkerOfTarget(Base, Target);
        if (k < 0) {
            appendMarker(Base, Map, Target, id, look);
            return;
        }
        TZEVMapZametka note;
        if (!loadMarker(Base, Map, k, note)) return;
        note.Text += id;
        // Real estate takes over the look of an existing marker; other kinds just add their id and
        // leave picture and layer alone.
        if (Kind == 3) {
            note.Picture = look.Picture;
            Map.CurrentObject.Layer = look.Layer;
        }
        Map.SetZametka(note);
        Map.PostObject();
    } catch (const std::exception&) {
        // An error ends the call; what was placed stays recorded.
    }
}

void PutOrgMarkers(TBase& Base, TCartorix& Map) {
    // One guard covers the whole loop, instead of saving and restoring the buffer for each card.
    // Nothing is cleared here: a second run over the same markers would append each id again, so
    // RebuildMapOverlay clears first.
    BufferGuard guard(Map);
    Base.MarkerByTarget.reserve(Base.MarkerByTarget.size() + Base.Mains.size());
    for (const auto& card : Base.Mains) {
        if (!card || !card->Visible) continue;
        for (int32_t target : card->MapIds)
            putOrgMarker(Base, Map, target, card->Id, !card->Memo.isEmpty(), !card->FileName.isEmpty());
    }
}

void PutNedvMarkers(TBase& Base, TCartorix& Map) {
    ClearOrgMarkers(Base, Map);
    for (const auto& n : Base.Nedv) {
        if (!n) continue;
        int32_t target = -1;
        // IdMap2 is an object id that has to be looked up, while IdMap is used directly as a
        // position. The guard keeps the edit buffer unchanged by the lookup.
        if (n->IdMap2 != -1) {
            BufferGuard guard(Map);
            target = Map.LocateById(n->IdMap2, false);
        } else {
            target = n->IdMap;
        }
        if (target >= 0) PutMarkerNote(Base, Map, target, n->Id, 3);
    }
    redraw(Map);
}

// Replaces all markers with the given stops but, unlike PutNedvMarkers, does not redraw; that is
// left to the caller.
void PutStopMarkers(TBase& Base, TCartorix& Map, const std::vector<TStopMarker>& Stops) {
    ClearOrgMarkers(Base, Map);
    for (const TStopMarker& s : Stops)
        PutMarkerNote(Base, Map, s.Index, s.PlatformId, s.Style);
}

// Removes the card logos alone; entries in LogoNotes stay and have their positions shifted.
void ClearLogoNotes(TBase& Base, TCartorix& Map) {
    std::vector<std::pair<int32_t, int32_t>> notes;
    for (const TNoteRef& r : Base.CardLogoNotes) notes.emplace_back(r.NoteIndex, kCardLogoClass);
    deleteNotes(Base, Map, std::move(notes));
    Base.CardLogoNotes.clear();
}

// With places known for cards 5 and 9, "5;7;9;" becomes "5;9;".
QString FilterLogoIds(const TBase& Base, const QString& Ids) {
    QString kept;
    for (int32_t id : MarkerCardIds(Ids))
        if (Base.CardLogoPlaces.contains(id)) kept += QString::number(id) + u';';
    return kept;
}

namespace {
void putCardLogoNote(TBase& Base, TCartorix& Map, int32_t CardId, int32_t X, int32_t Y) {
    const QString id = QString::number(CardId);
    Map.NewObject();
    Map.CurrentObject.Kind = cZametka;
    Map.CurrentObject.Class = kCardLogoClass;
    Map.CurrentObject.Layer = kCardLogoLayer;
    // Card 42 gets the picture "logo_42" and the text "42;". The caller holds the buffer guard.
    Map.SetZametka({float(X), float(Y), kMarkerLibrary, QStringLiteral("logo_") + id, id + u';'});
    const int32_t at = int32_t(Map.Objects().size());
    Map.PostObject();
    if (int32_t(Map.Objects().size()) == at + 1) Base.CardLogoNotes.push_back({at, CardId});
}
} // namespace

void PutCardLogoNote(TBase& Base, TCartorix& Map, int32_t CardId, int32_t X, int32_t Y) {
    BufferGuard guard(Map);
    putCardLogoNote(Base, Map, CardId, X, Y);
}

void PutLogoNotes(TBase& Base, TCartorix& Map) {
    if (Base.Mains.empty() || Base.CardLogoPlaces.empty()) return;
    QString ids;
    for (const auto& card : Base.Mains)
        if (card) ids += QString::number(card->Id) + u';';
    BufferGuard guard(Map);
    for (int32_t id : MarkerCardIds(FilterLogoIds(Base, ids))) {
        const auto it = Base.CardLogoPlaces.find(id);
        // The iterator needs no end check, because FilterLogoIds kept just the ids that have
        // places. A card gets one note per place, and hidden cards are included, unlike in
        // PutOrgMarkers.
        for (const auto& [x, y] : it->second) putCardLogoNote(Base, Map, id, x, y);
    }
}

void ClearOrgMarkers(TBase& Base, TCartorix& Map) {
    // Logo notes placed after the markers would otherwise move under them.
    ClearLogoNotes(Base, Map);
    std::vector<std::pair<int32_t, int32_t>> notes;
    notes.reserve(Base.MarkerNoteIndexes.size());
    // Copied after the logo notes are gone, since their removal may have shifted these positions,
    // and before the lists are emptied.
    for (int32_t at : Base.MarkerNoteIndexes) notes.emplace_back(at, kMarkerClass);
    // Emptied first: only the positions that stay need moving.
    Base.MarkerMapIds.clear();
    Base.MarkerNoteIndexes.clear();
    Base.MarkerByTarget.clear();
    Base.MarkerCount = 0;
    deleteNotes(Base, Map, std::move(notes));
}

void CardLogoOverlay::PlaceCardLogoNotes(TTown& Town) {
    if (Town.Map != nullptr && Town.Base) PutLogoNotes(*Town.Base, *Town.Map);
}

void ReplaceLogoNotes(TBase& Base, TCartorix& Map, TTown* Town, MapOverlay& Overlay) {
    // With a null town the old logos are removed and none are placed.
    ClearLogoNotes(Base, Map);
    if (Town != nullptr) Overlay.PlaceCardLogoNotes(*Town);
}

void RebuildMapOverlay(TBase& Base, TCartorix& Map, TTown* Town, MapOverlay& Overlay) {
    ClearOrgMarkers(Base, Map);
    PutOrgMarkers(Base, Map);
    ReplaceLogoNotes(Base, Map, Town, Overlay);
}

void UnhighlightMarkers(TBase& Base, TCartorix& Map) {
    BufferGuard guard(Map);
    for (size_t k = 0; k < Base.MarkerNoteIndexes.size(); ++k) {
        const int32_t at = Base.MarkerNoteIndexes[k];
        if (!isNoteOfClass(Map, at, kMarkerClass)) continue;
        const int32_t layer = Map.Objects()[size_t(at)].Layer;
        // Layers 53 to 55 are the highlighted ones, each 3 above its normal layer, so 53 goes back
        // to 50. The picture is chosen anew from the normal layer rather than by cutting its
        // suffix.
        if (layer < 53 || layer > 55) continue;
        TZEVMapZametka note;
        loadMarker(Base, Map, int(k), note);
        Map.CurrentObject.Layer = layer - 3;
        note.Picture = MarkerLookOfKind(layer - 3 == kMarkerPlainLayer    ? 0
                                        : layer - 3 == kMarkerMemoLayer ? 1
                                                                        : 2)
                           .Picture;
        Map.SetZametka(note);
        Map.PostObject();
    }
}

bool HighlightMarker(TBase& Base, TCartorix& Map, int Index) {
    // Callers may pass the -1 of a failed marker lookup; it ends here with false.
    if (Index < 0 || size_t(Index) >= Base.MarkerNoteIndexes.size()) return false;
    BufferGuard guard(Map);
    TZEVMapZametka note;
    if (!loadMarker(Base, Map, Index, note)) return false;
    const int32_t layer = Map.CurrentObject.Layer;
    if (layer < kMarkerPlainLayer || layer > kMarkerMemoLayer) return false;
    // A plain marker's "F-1" becomes "F-1-B" and its layer rises by 3, which is what
    // UnhighlightMarkers looks for. Other markers are not touched, so a caller that wants a single
    // highlight clears the old one first.
    note.Picture = MarkerLookOfKind(layer == kMarkerPlainLayer ? 0 : layer == kMarkerMemoLayer ? 1 : 2).Picture +
                   QStringLiteral("-B");
    Map.CurrentObject.Layer = layer + 3;
    Map.SetZametka(note);
    Map.PostObject();
    return true;
}

void MarkerClick(GuideShell& Shell, RealtyLookup* Realty, TTown& Town, int32_t NoteIndex) {
    if (Town.Map == nullptr || !Town.Base) return;
    TCartorix& map = *Town.Map;
    TBase& base = *Town.Base;
    // Comes before the note is loaded, so a click on an already highlighted marker reads its
    // normal layer below.
    UnhighlightMarkers(base, map);
    if (!inMap(map, NoteIndex)) return;
    map.LoadObject(NoteIndex);
    if (map.CurrentObject.Kind != cZametka) return;
    TZEVMapZametka note;
    map.GetZametka(note);
    const int32_t layer = map.CurrentObject.Layer;
    if (layer == kMarkerRealtyLayer) {
        if (Realty != nullptr) Realty->showRealtyByIds(Town, note.Text);
        return;
    }
    if (layer < kMarkerPlainLayer || layer > 55) return;
    const int k = MarkerOfNote(base, NoteIndex);
    // The target is remembered because the marker's number and note position may not survive the
    // rebuilding of the list. For a note that is not a recorded marker k is -1, and nothing is
    // highlighted.
    const int32_t target = k >= 0 ? base.MarkerMapIds[size_t(k)] : -1;
    HighlightMarker(base, map, k);
    redraw(map);
    const TCardRows rows = QueryCardsByIds(Town, note.Text);
    ShowOnlyCardArticle(Town, rows);
    Shell.showCardList(Town, 1);
    // The list placed new markers: the highlight moves to the one over the same target.
    if (target >= 0 && HighlightMarker(base, map, MarkerOfTarget(base, target))) redraw(map);
}
