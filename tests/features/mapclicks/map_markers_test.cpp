#include "features/mapclicks/map_markers.h"
#include "features/mapclicks/map_clicks_feature.h"
#include "map/cartorix.h"
#include "tests/support/fake_map_overlay.h"
#include "tests/support/fake_guide_shell.h"
#include "towndata/card_details.h"

#include <gtest/gtest.h>

namespace {

// A square with an address, 1000 world units apart from the previous ones.
void postSquare(TCartorix& map, float x, const QString& street = {}, const QString& house = {}) {
    map.NewObject();
    map.CurrentObject.Kind = cPolygon;
    map.CurrentObject.Class = 20;
    map.SetNode(0, x, 0);
    map.SetNode(1, x + 100, 0);
    map.SetNode(2, x + 100, 100);
    map.SetNode(3, x, 100);
    map.CurrentAdres.Street = street;
    map.CurrentAdres.House = house;
    map.PostObject();
}

void postNote(TCartorix& map, float x, int32_t cls) {
    map.NewObject();
    map.CurrentObject.Kind = cZametka;
    map.CurrentObject.Class = cls;
    map.SetZametka({x, 50, QStringLiteral("lib"), QStringLiteral("p"), QStringLiteral("logo")});
    map.PostObject();
}

TZEVMapZametka noteAt(TCartorix& map, int32_t index) {
    TZEVMapZametka note;
    map.GetZametkaOf(map.Objects().at(size_t(index)), note);
    return note;
}

// The identities of the objects: what a clear must give back unchanged.
std::vector<int32_t> idsOf(const TCartorix& map) {
    std::vector<int32_t> ids;
    for (const auto& o : map.Objects()) ids.push_back(o.ID);
    return ids;
}

struct Markers : ::testing::Test {
    TCartorix map;
    TBase base;
    void SetUp() override {
        for (int i = 0; i < 4; ++i) postSquare(map, float(i) * 1000, QStringLiteral("Лесная"), QString::number(i + 1));
    }
    // The marker over target: (picture, layer, text); empty picture when none.
    std::tuple<QString, int32_t, QString> marker(int32_t target) {
        const int k = MarkerOfTarget(base, target);
        if (k < 0) return {};
        const int32_t at = base.MarkerNoteIndexes[size_t(k)];
        const TZEVMapZametka n = noteAt(map, at);
        return {n.Picture, map.Objects()[size_t(at)].Layer, n.Text};
    }
};

TEST_F(Markers, PutOrgMarkerTable) {
    // (target, card, memo, article) in order, then the markers expected per target.
    struct Put {
        int32_t target, card;
        bool memo, article;
    };
    const std::vector<Put> puts = {
        {0, 11, false, false}, {0, 12, false, false},                       // a then b: one marker "a;b;"
        {1, 21, false, false}, {1, 22, true, false},                        // plain then memo: I-1, 52
        {2, 31, false, true},  {2, 32, true, false}, {2, 33, false, false}, // an article wins
        {-1, 41, false, false}, {1000, 42, false, false}, {99, 43, true, true}, // outside: nothing
    };
    for (const Put& p : puts) PutOrgMarker(base, map, p.target, p.card, p.memo, p.article);
    EXPECT_EQ(marker(0), std::make_tuple(QStringLiteral("F-1"), 50, QStringLiteral("11;12;")));
    EXPECT_EQ(marker(1), std::make_tuple(QStringLiteral("I-1"), 52, QStringLiteral("21;22;")));
    EXPECT_EQ(marker(2), std::make_tuple(QStringLiteral("!-1"), 51, QStringLiteral("31;32;33;")));
    EXPECT_EQ(base.MarkerCount, 3);
    EXPECT_EQ(map.ObjectCount(), 4 + 3);
    EXPECT_EQ(base.MarkerNoteIndexes, (std::vector<int32_t>{4, 5, 6}));
    // The note sits on the target's centre, in the marker library, class 50.
    const auto& note = map.Objects()[4];
    EXPECT_EQ(note.Kind, cZametka);
    EXPECT_EQ(note.Class, 50);
    EXPECT_EQ(noteAt(map, 4).Library, QStringLiteral("tar-vin"));
    EXPECT_EQ(note.LocalCentre, map.Objects()[0].LocalCentre);
}

TEST_F(Markers, PutMarkerNoteKinds) {
    const std::vector<std::pair<QString, int32_t>> looks = {{"F-1", 50}, {"I-1", 52}, {"!-1", 51}, {"NDV", 56},
                                                            {"37", 57},  {"36", 57},  {"38", 57}};
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        ClearOrgMarkers(base, map);
        PutMarkerNote(base, map, 3, 100 + kind, kind);
        EXPECT_EQ(marker(3), std::make_tuple(looks[size_t(kind)].first, looks[size_t(kind)].second,
                                             QString::number(100 + kind) + u';'));
    }
    // A second id extends the marker; kind 3 turns it into a real-estate marker.
    ClearOrgMarkers(base, map);
    PutMarkerNote(base, map, 1, 7, 4);
    PutMarkerNote(base, map, 1, 8, 5);
    EXPECT_EQ(marker(1), std::make_tuple(QStringLiteral("37"), 57, QStringLiteral("7;8;")));
    PutMarkerNote(base, map, 1, 9, 3);
    EXPECT_EQ(marker(1), std::make_tuple(QStringLiteral("NDV"), 56, QStringLiteral("7;8;9;")));
    PutMarkerNote(base, map, -1, 1, 0);
    PutMarkerNote(base, map, 2, 1, 7);
    EXPECT_EQ(base.MarkerCount, 1);
    EXPECT_EQ(map.ObjectCount(), 5);
}

TEST_F(Markers, OverlayKeepsTheMapIntact) {
    postNote(map, 4000, 98); // a permanent logo, before every dynamic note
    base.LogoNotes.push_back({4, 500});
    const std::vector<int32_t> before = idsOf(map);
    testsupport::FakeMapOverlay overlay;
    overlay.Place = [&](TTown&) {
        base.CardLogoNotes.push_back({int32_t(map.Objects().size()), 77});
        postNote(map, 100, 97);
    };
    TTown town(1, QStringLiteral("Town"), QString(), 2026, 1);
    for (int i = 0; i < 3; ++i) {
        auto card = std::make_unique<TMain>();
        card->Id = 10 + i;
        card->MapIds = {i, 2};
        base.Mains.push_back(std::move(card));
    }
    // Markers then logo notes; logo notes replaced after a click never pile up.
    RebuildMapOverlay(base, map, &town, overlay);
    EXPECT_EQ(map.ObjectCount(), 5 + 3 + 1);
    for (int click = 0; click < 3; ++click) ReplaceLogoNotes(base, map, &town, overlay);
    EXPECT_EQ(overlay.Placements, 4);
    EXPECT_EQ(map.ObjectCount(), 5 + 3 + 1);
    EXPECT_EQ(base.CardLogoNotes.size(), 1u);
    EXPECT_EQ(map.Objects()[size_t(base.CardLogoNotes[0].NoteIndex)].Class, 97);

    // Stop markers of a route placed after the logo notes, then the route shown again.
    ClearLogoNotes(base, map);
    ClearOrgMarkers(base, map);
    PutMarkerNote(base, map, 1, 5, 4);
    ReplaceLogoNotes(base, map, &town, overlay);
    PutMarkerNote(base, map, 3, 6, 5); // above a logo note
    ClearLogoNotes(base, map);         // deletes below the stop marker: its position follows
    EXPECT_EQ(std::get<0>(marker(3)), QStringLiteral("36"));
    // An object that is not ours at a recorded position is never deleted.
    base.MarkerNoteIndexes.push_back(2);
    base.MarkerMapIds.push_back(0);
    ClearOrgMarkers(base, map);
    EXPECT_EQ(idsOf(map), before);
    EXPECT_EQ(base.MarkerCount, 0);
    EXPECT_TRUE(base.MarkerMapIds.empty() && base.MarkerNoteIndexes.empty() && base.CardLogoNotes.empty());
    EXPECT_EQ(base.LogoNotes[0].NoteIndex, 4);
}

TEST_F(Markers, HighlightCycleRestoresPictures) {
    PutOrgMarker(base, map, 0, 1, false, false);
    PutOrgMarker(base, map, 1, 2, true, false);
    PutOrgMarker(base, map, 2, 3, false, true);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(HighlightMarker(base, map, k));
    EXPECT_EQ(marker(0), std::make_tuple(QStringLiteral("F-1-B"), 53, QStringLiteral("1;")));
    EXPECT_EQ(marker(1), std::make_tuple(QStringLiteral("I-1-B"), 55, QStringLiteral("2;")));
    EXPECT_EQ(marker(2), std::make_tuple(QStringLiteral("!-1-B"), 54, QStringLiteral("3;")));
    EXPECT_FALSE(HighlightMarker(base, map, 0)); // already highlighted
    UnhighlightMarkers(base, map);
    EXPECT_EQ(marker(0), std::make_tuple(QStringLiteral("F-1"), 50, QStringLiteral("1;")));
    EXPECT_EQ(marker(1), std::make_tuple(QStringLiteral("I-1"), 52, QStringLiteral("2;")));
    EXPECT_EQ(marker(2), std::make_tuple(QStringLiteral("!-1"), 51, QStringLiteral("3;")));
    // The edit buffer is left as the caller had it.
    map.LoadObject(3);
    PutOrgMarker(base, map, 3, 4, false, false);
    EXPECT_EQ(map.CurrentIndex, 3);
    EXPECT_EQ(map.CurrentAdres.House, QStringLiteral("4"));
}

// A listing gets its marker on every object it names, the map's first one too:
// by object ID, else by position.
TEST_F(Markers, RealtyMarkersOnEveryNamedObjectTheFirstOneToo) {
    const auto listing = [&](int32_t id, int32_t idMap, int32_t idMap2) {
        auto n = std::make_shared<TNedv>();
        n->Id = id;
        n->IdMap = idMap;
        n->IdMap2 = idMap2;
        base.Nedv.push_back(n);
    };
    listing(9, -1, map.Objects()[0].ID);
    listing(10, 0, -1);
    listing(11, 2, -1);
    listing(12, -1, -1);
    listing(13, 3, 987654); // an ID the map does not hold: no marker, whatever the position says
    PutNedvMarkers(base, map);
    EXPECT_EQ(marker(0), std::make_tuple(QStringLiteral("NDV"), 56, QStringLiteral("9;10;")));
    EXPECT_EQ(marker(2), std::make_tuple(QStringLiteral("NDV"), 56, QStringLiteral("11;")));
    EXPECT_EQ(base.MarkerMapIds, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(base.MarkerCount, 2);
}

TEST_F(Markers, MapClicksMarkerCallsActOnTheTownMap) {
    TTown town(1, QStringLiteral("Town"), QString(), 2026, 1);
    town.Map = &map;
    town.Base = std::make_unique<TBase>();
    testsupport::FakeGuideShell shell;
    MapClicksFeature clicks(shell);
    PutOrgMarker(*town.Base, map, 0, 5, false, false);
    PutMarkerNote(*town.Base, map, 1, 6, 3);
    EXPECT_EQ(town.Base->MarkerCount, 2);
    auto listing = std::make_unique<TNedv>();
    listing->Id = 9;
    listing->IdMap2 = map.Objects()[2].ID; // found by object ID
    town.Base->Nedv.push_back(std::move(listing));
    clicks.putNedvMarkers(town);
    EXPECT_EQ(town.Base->MarkerMapIds, (std::vector<int32_t>{2}));
    clicks.clearOrgMarkers(town);
    EXPECT_EQ(map.ObjectCount(), 4);

    // The card list's markers through the map-clicks feature: only visible cards get one.
    auto card = [](int32_t id, bool visible, std::vector<int32_t> targets) {
        auto m = std::make_shared<TMain>();
        m->Id = id;
        m->Visible = visible;
        m->MapIds = std::move(targets);
        return m;
    };
    town.Base->Mains = {card(5, true, {0, 1}), card(6, false, {2})};
    clicks.PutOrgMarkers(town);
    EXPECT_EQ(town.Base->MarkerMapIds, (std::vector<int32_t>{0, 1}));
    int draws = 0;
    map.resize(200, 100);
    map.OnAfterRisovan = [&](QPainter&) { ++draws; };
    clicks.RedrawMap(town);
    EXPECT_EQ(draws, 1);
    clicks.clearOrgMarkers(town);
    EXPECT_EQ(map.ObjectCount(), 4);
    // A town without its map is left alone.
    town.Map = nullptr;
    for (auto step : {&MapClicksFeature::PutOrgMarkers, &MapClicksFeature::PutLogoNotes,
                      &MapClicksFeature::RedrawMap, &MapClicksFeature::clearLogoNotes,
                      &MapClicksFeature::clearOrgMarkers, &MapClicksFeature::putNedvMarkers})
        (clicks.*step)(town);
    EXPECT_TRUE(town.Base->MarkerMapIds.empty());
    EXPECT_EQ(draws, 1);
    map.OnAfterRisovan = nullptr;
}

// A click on a real-estate marker lists its listings on the real estate page,
// after every highlighted marker went back to its plain picture.
TEST_F(Markers, ARealtyMarkerClickListsItsListings) {
    testsupport::FakeGuideShell shell;
    TTown town(1, QStringLiteral("Town"), QString(), 2026, 1);
    town.Map = &map;
    town.Base = std::make_unique<TBase>();
    TBase& b = *town.Base;
    PutOrgMarker(b, map, 0, 5, false, false);
    PutMarkerNote(b, map, 1, 9, 3);
    PutMarkerNote(b, map, 1, 10, 3);
    const int32_t realtyNote = b.MarkerNoteIndexes[size_t(MarkerOfTarget(b, 1))];
    // Neither a plain object nor a position outside the map lists anything.
    for (int32_t notMarker : {2, -1, int32_t(map.Objects().size())})
        MarkerClick(shell, &shell, town, notMarker);
    EXPECT_TRUE(shell.RealtyIds.empty());
    ASSERT_TRUE(HighlightMarker(b, map, 0));
    MarkerClick(shell, &shell, town, realtyNote);
    EXPECT_EQ(shell.RealtyIds, std::vector<QString>{QStringLiteral("9;10;")});
    EXPECT_EQ(map.Objects()[size_t(b.MarkerNoteIndexes[0])].Layer, kMarkerPlainLayer);
    EXPECT_EQ(noteAt(map, b.MarkerNoteIndexes[0]).Picture, QStringLiteral("F-1"));
    EXPECT_TRUE(shell.CardListModes.empty());
    town.Map = nullptr;
}

TEST(LogoNotes, FilterLogoIdsTable) {
    const struct {
        const char *ids, *logoIds, *kept;
    } rows[] = {
        {"1;12;", "12;", "12;"},   // 1 is no prefix of 12
        {"1;", "11;", ""},         // nor 11 of 1
        {"12;1;7;", "1;12;", "12;1;"}, // the cards' order
        {"5;x;7", "7;5;", "5;"},   // text after the last ";" is no id
        {"", "1;", ""},
        {"3;", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ids);
        TBase base;
        for (int32_t id : MarkerCardIds(QString::fromLatin1(r.logoIds))) base.CardLogoPlaces[id].emplace_back(0, 0);
        EXPECT_EQ(FilterLogoIds(base, QString::fromLatin1(r.ids)), QString::fromLatin1(r.kept));
    }
}

TEST_F(Markers, CardLogoNotesPerPlaceAndCard) {
    base.CardLogoPlaces[12] = {{10, 20}, {30, 40}}; // twice in logo_r: two notes
    base.CardLogoPlaces[1] = {{50, 60}};
    for (int32_t id : {1, 5, 12}) {
        auto card = std::make_unique<TMain>();
        card->Id = id;
        base.Mains.push_back(std::move(card));
    }
    map.LoadObject(2);
    PutLogoNotes(base, map);
    ASSERT_EQ(base.CardLogoNotes.size(), 3u);
    const std::vector<std::tuple<int32_t, float, QString>> expected = {
        {1, 50, QStringLiteral("1;")}, {12, 10, QStringLiteral("12;")}, {12, 30, QStringLiteral("12;")}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const TNoteRef& r = base.CardLogoNotes[i];
        EXPECT_EQ(r.NoteIndex, int32_t(4 + i));
        EXPECT_EQ(r.Id, std::get<0>(expected[i]));
        const TZEVMapZametka n = noteAt(map, r.NoteIndex);
        EXPECT_EQ(n.X, std::get<1>(expected[i]));
        EXPECT_EQ(n.Text, std::get<2>(expected[i]));
        EXPECT_EQ(n.Picture, QStringLiteral("logo_") + QString::number(r.Id));
        EXPECT_EQ(n.Library, QStringLiteral("tar-vin"));
        EXPECT_EQ(map.Objects()[size_t(r.NoteIndex)].Class, 97);
        EXPECT_EQ(map.Objects()[size_t(r.NoteIndex)].Layer, 56);
    }
    EXPECT_EQ(map.CurrentIndex, 2) << "the edit buffer is kept";
    ClearLogoNotes(base, map);
    EXPECT_EQ(map.ObjectCount(), 4);
    // No cards, no notes.
    base.Mains.clear();
    PutLogoNotes(base, map);
    EXPECT_TRUE(base.CardLogoNotes.empty());
}

} // namespace
