// What a frame and a click read about the whole map, kept up to date instead of
// counted again: the tallest roof, the notes and the hit index. Each is compared,
// after every kind of edit, with what a map counting the same objects afresh finds.
#include "map_test_util.h"

#include "map/list_summary.h"
#include "townbuilder/grid_town.h"
#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 300, kHeight = 200;

double tallestRoof(const TZevMapList& list) {
    std::function<double(const TZEVMapObjectMem&)> roof = [&](const TZEVMapObjectMem& o) {
        double h = 0;
        if (o.Kind == cPolygon && std::isfinite(o.Height)) h = std::fabs(double(o.Height));
        if (o.Kind == cGroup && o.Payload)
            for (const TZEVMapObjectMem& m : o.Payload->Members())
                h = std::max(h, roof(m));
        return h;
    };
    double h = 0;
    for (const TZEVMapObjectMem& o : list)
        h = std::max(h, roof(o));
    return h;
}

void view(TCartorix& map, float x, float y, double scale = 400) {
    map.SetScale(scale);
    map.SetXWind(x);
    map.SetYWind(y);
}

// Raised buildings at street scale; notes shown.
std::unique_ptr<TCartorix> streetMap() {
    auto map = makeMap(kWidth, kHeight);
    map->Options().NotifyOwner = false;
    map->Options().View3D = true;
    map->Options().MinScale3D = 100;
    map->Options().View3DAngle = 0;
    map->Options().MinScaleIcon = 1;
    // Cells smaller than a quarter of a zoomed-out view: notes beyond the window's
    // cells come only from the list of notes.
    map->SetIndexSize(500);
    map->SetUseIndex(true);
    return map;
}

// A grid town, its view at the centre.
std::unique_ptr<TCartorix> gridMap(int objects, int splitFrom) {
    auto map = streetMap();
    map->SplitLoadFrom = splitFrom;
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::gridTownPlan(objects, 7)));
    view(*map, 0, 0);
    return map;
}

// The same objects in a map of their own, which counts everything from scratch.
std::unique_ptr<TCartorix> freshCopy(const TCartorix& map) {
    auto copy = streetMap();
    copy->SetUseIndex(false);
    for (const TZEVMapObjectMem& o : map.Objects())
        copy->Objects().push_back(o);
    copy->SetUseIndex(true);
    view(*copy, map.XWind(), map.YWind());
    return copy;
}

void postNote(TCartorix& map, float x, float y) {
    map.NewObject();
    map.CurrentObject.Kind = cZametka;
    map.CurrentObject.Class = 50;
    map.SetZametka({x, y, "tar-vin", "F-1", "1;"});
    map.PostObject();
}

// The index of the object with the tallest roof (the first of them).
int tallestIndex(const TCartorix& map) {
    const TZevMapList& list = map.Objects();
    int best = -1;
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)].Kind == cPolygon &&
            (best < 0 || list[size_t(i)].Height > list[size_t(best)].Height))
            best = i;
    return best;
}

// Frames and clicks of map against a fresh copy of its objects: the window each redraw
// queries (widened by the tallest roof), the objects each pass takes (notes from beyond
// the window among them) and the objects a click finds.
void expectAsCountedAfresh(TCartorix& map, const std::vector<TMapPoint>& clicks) {
    auto fresh = freshCopy(map);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> place(-900, 900);
    struct View {
        float x, y;
        double scale;
    };
    std::vector<View> views;
    for (int k = 0; k < 4; ++k)
        views.push_back({place(rng), place(rng), 400});
    // Zoomed out, some cells right of a note: only the list of notes brings it in.
    for (const TZEVMapObjectMem& o : map.Objects())
        if (o.Kind == cZametka && views.size() < 10)
            views.push_back({QuadExtents(o.Bounds).MaxX + 1200, o.Bounds[0].Y - 300, 5});
    for (const auto& [x, y, scale] : views) {
        SCOPED_TRACE(testing::Message() << "view at " << x << "," << y << " scale " << scale);
        for (TCartorix* m : {&map, fresh.get()}) {
            view(*m, x, y, scale);
            // Zoomed out only the pass is compared: drawing the whole town would take long.
            if (scale >= 100) {
                m->Dirty = true;
                m->Redraw();
            } else {
                m->QueryVisibleObjects(m->LayerLists, m->ExtrudedLists, false, x, y, x + kWidth * 100 / scale,
                                       y + kHeight * 100 / scale, true);
            }
        }
        if (scale >= 100) {
            const double lean = tallestRoof(map.Objects()) + 5;
            EXPECT_FLOAT_EQ(map.ClipWindow.X0, float(x - lean));
            EXPECT_FLOAT_EQ(map.ClipWindow.X0, fresh->ClipWindow.X0);
            EXPECT_FLOAT_EQ(map.ClipWindow.X1, fresh->ClipWindow.X1);
        }
        EXPECT_EQ(map.LayerLists, fresh->LayerLists);
        EXPECT_EQ(map.ExtrudedLists, fresh->ExtrudedLists);
    }
    // The hit index's candidates, and what the click finds among them.
    TReachGrid built;
    built.Build(map.Objects());
    std::vector<int32_t> expected;
    for (const TMapPoint& p : clicks) {
        map.Index().QueryNear(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
        built.Query(map.Objects(), p.X - 3, p.Y - 3, p.X + 3, p.Y + 3, expected);
        EXPECT_EQ(map.Index().NearResult, expected) << "candidates at " << p.X << "," << p.Y;
        map.ObjectsAtPoint(p.X, p.Y);
        fresh->ObjectsAtPoint(p.X, p.Y);
        EXPECT_EQ(map.FoundList, fresh->FoundList) << "click at " << p.X << "," << p.Y;
    }
}

// On and beside objects across the map, and on every note.
std::vector<TMapPoint> clicksOn(const TCartorix& map) {
    std::vector<TMapPoint> clicks;
    const TZevMapList& list = map.Objects();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i % (list.size() / 60 + 1) != 0 && list[i].Kind != cZametka) continue;
        clicks.push_back(list[i].LocalCentre);
        clicks.push_back({list[i].LocalCentre.X + 7, list[i].LocalCentre.Y - 4});
    }
    return clicks;
}

TEST(ClickState, EveryEditKeepsTheTallestRoofTheNotesAndTheHitIndexAsACountAfreshFindsThem) {
    auto map = gridMap(3000, 1 << 30);
    TCartorix& m = *map;
    ASSERT_GT(tallestRoof(m.Objects()), 0);
    // Passes: how often the edit makes the map count its whole list again.
    struct Edit {
        const char* name;
        std::function<void()> apply;
        uint64_t passes = 0;
    };
    const std::vector<Edit> edits = {
        {"as loaded", [] {}},
        {"notes appended beside the view",
         [&] {
             for (int k = 0; k < 12; ++k)
                 postNote(m, -80.0f + 70 * k, -30.0f + 20 * (k % 4));
         }},
        {"a building appended taller than any",
         [&] {
             m.NewObject();
             m.CurrentObject = pointObject(cPolygon, {{400, 400}, {420, 400}, {420, 420}, {400, 420}});
             m.CurrentObject.ID = 90001;
             m.CurrentObject.Height = float(tallestRoof(m.Objects()) + 60);
             m.PostObject();
         }},
        {"the tallest lowered",
         [&] {
             m.LoadObject(tallestIndex(m));
             m.CurrentObject.Height = 1;
             m.PostObject();
         },
         1},
        {"the tallest deleted", [&] { m.DeleteObjectAt(tallestIndex(m), false); }, 1},
        {"an object below the notes deleted: they move down", [&] { m.DeleteObjectAt(5, false); }},
        {"a note replaced by a building",
         [&] {
             int note = -1;
             for (int i = 0; i < int(m.Objects().size()); ++i)
                 if (m.Objects()[size_t(i)].Kind == cZametka) note = i;
             ASSERT_GE(note, 0);
             m.LoadObject(note);
             m.CurrentObject = pointObject(cPolygon, {{-60, 30}, {-40, 30}, {-40, 50}, {-60, 50}});
             m.CurrentObject.Height = 25;
             m.PostObject();
         }},
        {"a building replaced by a note",
         [&] {
             m.LoadObject(40);
             // A payload of its own: the loaded one is the stored building's.
             m.CurrentObject.Kind = cZametka;
             m.CurrentObject.Payload = MakeShared<TPayload>();
             m.CurrentObject.Payload->Bytes = EncodeZametka({-20, -20, "tar-vin", "I-1", "2;"});
             m.CurrentObject.Count = int32_t(m.CurrentObject.Payload->Bytes.size());
             m.PostObject();
         }},
        {"the tallest grouped with two others (its member is gone from the list)",
         [&] {
             m.GroupObjects({tallestIndex(m), 10, 11});
         },
         1},
        {"the group ungrouped (the group deleted held the tallest)",
         [&] {
             m.LoadObject(int(m.Objects().size()) - 1);
             ASSERT_EQ(m.CurrentObject.Kind, cGroup);
             m.UngroupObject();
         },
         1},
        {"a building brought to front and one sent to back",
         [&] {
             m.LoadObject(20);
             m.BringToFront(20);
             m.LoadObject(30);
             m.SendToBack(30);
         },
         1},
        {"notes deleted from the last",
         [&] {
             for (int k = 0; k < 4; ++k) {
                 int note = -1;
                 for (int i = 0; i < int(m.Objects().size()); ++i)
                     if (m.Objects()[size_t(i)].Kind == cZametka) note = i;
                 m.DeleteObjectAt(note, false);
             }
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const uint64_t passes = m.Summary().Passes();
        e.apply();
        expectAsCountedAfresh(m, clicksOn(m));
        EXPECT_EQ(m.Summary().Passes() - passes, e.passes);
    }
}

// A large load builds the hit index aside: the job is held here, so clicks come before it ran.
TEST(ClickState, ClicksBeforeTheHitIndexIsBuiltAsideFindWhatItFindsOnceTakenAndEditsMeanwhileAreKept) {
    auto map = streetMap();
    TCartorix& m = *map;
    std::vector<std::function<void()>> held;
    m.Index().NearRunner = [&](std::function<void()> job) { held.push_back(std::move(job)); };
    m.SplitLoadFrom = 1000;
    m.LoadMapStream(townbuilder::mapStreamBytes(townbuilder::gridTownPlan(4000, 5)));
    view(m, 0, 0);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(m.Index().NearPending());
    const uint64_t passes = m.Summary().Passes();

    // Edits while it is built: appended notes and buildings, a replacement, deletions
    // in the middle that renumber everything above them.
    postNote(m, 10, 10);
    m.LoadObject(100);
    m.CurrentObject.Height = 40;
    m.PostObject();
    m.DeleteObjectAt(7, false);
    postNote(m, 200, 150);
    m.DeleteObjectAt(int(m.Objects().size()) - 1, false);
    m.DeleteObjectAt(0, false);
    postNote(m, -5, 60);

    const std::vector<TMapPoint> clicks = clicksOn(m);
    std::vector<std::vector<int32_t>> before;
    for (const TMapPoint& p : clicks) {
        m.ObjectsAtPoint(p.X, p.Y);
        before.push_back(m.FoundList);
    }
    EXPECT_TRUE(m.Index().NearPending()) << "a click does not build the index itself";
    EXPECT_EQ(m.Summary().Passes(), passes) << "the load found the tallest roof, the edits kept it";
    EXPECT_FALSE(m.Index().Near().Built());

    held.front()();
    for (size_t k = 0; k < clicks.size(); ++k) {
        m.ObjectsAtPoint(clicks[k].X, clicks[k].Y);
        EXPECT_EQ(m.FoundList, before[k]) << "click " << k;
    }
    EXPECT_FALSE(m.Index().NearPending());
    EXPECT_TRUE(m.Index().Near().Built());
    EXPECT_EQ(m.Index().Near().Count(), m.Objects().size()) << "every edit was applied once";
    int found = 0;
    for (const auto& f : before)
        found += f.empty() ? 0 : 1;
    EXPECT_GT(found, int(clicks.size()) / 2);
    expectAsCountedAfresh(m, clicks);

    // A reload drops a build under way; its job run late changes nothing.
    m.LoadMapStream(townbuilder::mapStreamBytes(townbuilder::gridTownPlan(3000, 6)));
    ASSERT_EQ(held.size(), 2u);
    m.LoadMapStream(townbuilder::mapStreamBytes(townbuilder::gridTownPlan(2500, 8)));
    ASSERT_EQ(held.size(), 3u);
    held[1]();
    ASSERT_TRUE(m.Index().NearPending());
    held[2]();
    view(m, 0, 0);
    expectAsCountedAfresh(m, clicksOn(m));
}

// The grid town with odd objects after its own: roofs and lines whose reach stands out
// of their Bounds by more than a cell and by less, objects beyond the grid, across it and
// at coordinates that are not finite, and notes.
townbuilder::MapStreamPlan oddTownPlan(int objects, uint32_t seed) {
    townbuilder::MapStreamPlan plan = townbuilder::gridTownPlan(objects, seed);
    int32_t id = int32_t(plan.Objects.size()) + 1;
    auto add = [&](uint8_t kind, std::vector<townbuilder::MapPointSpec> points, float height = 0,
                   float width = 0) {
        townbuilder::MapObjectSpec o;
        o.ID = id++;
        o.Kind = kind;
        o.Class = 3;
        o.Points = std::move(points);
        o.Height = height;
        o.Width = width;
        if (!o.Points.empty()) o.LocalCentre = o.Points.front();
        plan.Objects.push_back(o);
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    add(cPolygon, {{50, 50}, {60, 50}, {60, 60}, {50, 60}}, 3000); // stands out by far more than a cell
    add(cPolygon, {{-200, 90}, {-190, 90}, {-190, 99}, {-200, 99}}, 300); // widens every answer
    add(cLine, {{-100, -80}, {100, -80}}, 0, 2400);                       // a line wider than a cell
    add(cLine, {{-3e5f, 10}, {3e5f, 10}}, 0, 3);                          // across the grid and beyond
    add(cPolygon, {{2e5f, 2e5f}, {2e5f + 10, 2e5f}, {2e5f + 10, 2e5f + 10}}, 20); // beyond the grid
    add(cPolygon, {{inf, -inf}, {nan, 3e38f}, {1, 1}});
    add(cLine, {{nan, 0}, {5, 5}});
    add(cPixel, {{-40, 120}});
    for (float x : {-150.0f, 0.0f, 170.0f}) {
        townbuilder::MapObjectSpec note;
        note.ID = id++;
        note.Kind = cZametka;
        note.Class = 50;
        note.Note = {x, x / 2, QStringLiteral("tar-vin"), QStringLiteral("F-1"), 0, QStringLiteral("1;"), {}};
        note.LocalCentre = {x, x / 2};
        plan.Objects.push_back(note);
    }
    plan.NextId = id;
    return plan;
}

// Rectangles of clicks with their margins on and beside objects, at the odd objects'
// edges, off the map and over all of it.
std::vector<std::array<double, 4>> clickRects(const TCartorix& map) {
    std::vector<std::array<double, 4>> rects;
    for (const TMapPoint& p : clicksOn(map))
        for (double m : {3.0, 40.0})
            rects.push_back({p.X - m, p.Y - m, p.X + m, p.Y + m});
    const std::pair<double, double> edges[] = {{2000, 55}, {55, -2900}, {-100, 1110},       {-100, -1300},
                                               {1e5, 10},  {1e5, 1e5},  {2e5 + 5, 2e5 + 5}, {-1e6, -1e6}};
    for (const auto& [x, y] : edges)
        rects.push_back({x - 3, y - 3, x + 3, y + 3});
    rects.push_back({3, 3, -3, -3}); // corners given the other way round
    rects.push_back({-1e7, -1e7, 1e7, 1e7});
    return rects;
}

// The candidates of map's hit index for every rectangle against an index built afresh
// from its objects, and the objects a click finds against a map with the index built.
void expectTheIndexAnswers(TCartorix& map, TCartorix& built, TZevMapIndex::TNearSource source) {
    ASSERT_EQ(map.Objects().size(), built.Objects().size());
    TReachGrid fresh;
    fresh.Build(map.Objects());
    std::vector<int32_t> expected;
    int fromSource = 0;
    for (const auto& [x0, y0, x1, y1] : clickRects(map)) {
        map.Index().QueryNear(x0, y0, x1, y1);
        fresh.Query(map.Objects(), x0, y0, x1, y1, expected);
        std::vector<int32_t> found = map.Index().NearResult;
        if (source == TZevMapIndex::TNearSource::Index) {
            // An index that took edits lists everywhere what grew past its largest cells.
            const double left = std::min(x0, x1), top = std::min(y0, y1), right = std::max(x0, x1),
                         bottom = std::max(y0, y1);
            std::erase_if(found, [&](int32_t i) {
                TReachGrid::Entry e;
                return TReachGrid::ReachOf(map.Objects()[size_t(i)], e) &&
                       !TReachGrid::Meets(e, left, top, right, bottom);
            });
        }
        EXPECT_EQ(found, expected) << "candidates in " << x0 << "," << y0 << " " << x1 << "," << y1;
        // From the cells, but for rectangles whose cells hold more than the whole list.
        const TZevMapIndex::TNearSource from = map.Index().NearSource();
        EXPECT_TRUE(from == source ||
                    (source == TZevMapIndex::TNearSource::Cells && from == TZevMapIndex::TNearSource::Scan));
        fromSource += from == source ? 1 : 0;
    }
    EXPECT_GT(fromSource, int(clickRects(map).size()) * 3 / 4);
    for (const TMapPoint& p : clicksOn(map)) {
        map.ObjectsAtPoint(p.X, p.Y);
        built.ObjectsAtPoint(p.X, p.Y);
        EXPECT_EQ(map.FoundList, built.FoundList) << "click at " << p.X << "," << p.Y;
    }
}

// While the hit index is built aside a click is answered from the grid's cells: the
// same candidates as the index, and so the same objects found, before and after edits.
TEST(ClickState, ClicksAnsweredFromTheCellsWhileTheHitIndexIsBuiltFindWhatTheIndexFinds) {
    struct Case {
        const char* name;
        townbuilder::MapStreamPlan plan;
        int cellSize;
    };
    const Case cases[] = {
        {"grid town", townbuilder::gridTownPlan(4000, 5), 500},
        {"grid town in large cells", townbuilder::gridTownPlan(6000, 9), 2000},
        {"odd objects", oddTownPlan(4000, 11), 500},
        {"odd objects in small cells", oddTownPlan(3000, 12), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::function<void()>> held;
        auto aside = streetMap(), built = streetMap();
        for (TCartorix* m : {aside.get(), built.get()}) {
            m->SetIndexSize(c.cellSize);
            m->SplitLoadFrom = m == aside.get() ? 1000 : 1 << 30;
            m->Index().NearRunner = [&](std::function<void()> job) { held.push_back(std::move(job)); };
            m->LoadMapStream(townbuilder::mapStreamBytes(c.plan));
            view(*m, 0, 0);
        }
        ASSERT_EQ(held.size(), 1u);
        ASSERT_TRUE(aside->Index().NearPending());
        expectTheIndexAnswers(*aside, *built, TZevMapIndex::TNearSource::Cells);

        // Edits meanwhile: a roof raised past a cell and one lowered, notes posted and
        // deleted, deletions that renumber what is kept apart, an object brought forward.
        const int tall = tallestIndex(*aside);
        for (TCartorix* m : {aside.get(), built.get()}) {
            m->LoadObject(40);
            m->CurrentObject.Height = 4000;
            m->PostObject();
            m->LoadObject(tall);
            m->CurrentObject.Height = 2;
            m->PostObject();
            postNote(*m, 12, -30);
            postNote(*m, 1e5f, 1e5f);
            m->DeleteObjectAt(3, false);
            m->DeleteObjectAt(int(m->Objects().size()) - 2, false);
            m->LoadObject(5);
            m->BringToFront(5);
        }
        ASSERT_TRUE(aside->Index().NearPending());
        expectTheIndexAnswers(*aside, *built, TZevMapIndex::TNearSource::Cells);

        held.front()();
        expectTheIndexAnswers(*aside, *built, TZevMapIndex::TNearSource::Index);
        EXPECT_FALSE(aside->Index().NearPending());
    }
}

// Without a held job the build runs on a thread of its own while the window goes on.
TEST(ClickState, TheHitIndexBuiltOnItsThreadAnswersAsOneBuiltOnTheFirstClick) {
    auto aside = gridMap(6000, 1000);
    auto onClick = gridMap(6000, 1 << 30);
    EXPECT_FALSE(onClick->Index().NearPending());
    const std::vector<TMapPoint> clicks = clicksOn(*aside);
    for (const TMapPoint& p : clicks) {
        aside->ObjectsAtPoint(p.X, p.Y);
        onClick->ObjectsAtPoint(p.X, p.Y);
        ASSERT_EQ(aside->FoundList, onClick->FoundList);
    }
    aside->Index().WaitForNear();
    EXPECT_FALSE(aside->Index().NearPending());
    for (const TMapPoint& p : clicks) {
        aside->ObjectsAtPoint(p.X, p.Y);
        onClick->ObjectsAtPoint(p.X, p.Y);
        ASSERT_EQ(aside->FoundList, onClick->FoundList);
    }
}

} // namespace
