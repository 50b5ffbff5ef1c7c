// The repair pass a load may ask for: objects the painter cannot draw are taken
// out and written to "errors.log" in the current folder.
#include "map_test_util.h"

#include "platform/cp1251.h"
#include "platform/rtl.h"
#include "townbuilder/map_stream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <sys/stat.h>

using namespace townbuilder;

namespace {

// Runs in its own current folder and clock; both come back at the end.
class StreamRepair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        plat::setClock([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)); });
    }
    void TearDown() override {
        plat::setClock({});
        QDir::setCurrent(previous);
    }
    QByteArray log() const {
        QFile f(dir.filePath("errors.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }

    QTemporaryDir dir;
    QString previous;
};

MapObjectSpec polygon(int32_t id, float x) {
    MapObjectSpec o;
    o.ID = id;
    o.Kind = 0;
    o.Points = {{x, 0}, {x + 10, 0}, {x + 10, 10}};
    return o;
}

// Good objects with three between them that cannot be drawn: a text whose length
// runs past its record, a note shorter than its fields, an ellipse of two corners.
MapStreamPlan planNeedingRepair() {
    MapStreamPlan plan;
    plan.Streets = {{"ЛЕНИНА", 3}};
    plan.Towns = {{"ГОРОД", 1}};
    MapObjectSpec text;
    text.ID = 2;
    text.Kind = 3;
    text.Text.Text = "abc";
    text.Text.StoredLength = 50;
    MapObjectSpec line = polygon(3, 20);
    line.Kind = 1;
    MapObjectSpec note;
    note.ID = 4;
    note.Kind = 7;
    note.RawPayload = QByteArray(20, '\0');
    note.Count = 20;
    MapObjectSpec ellipse;
    ellipse.ID = 5;
    ellipse.Kind = 6;
    ellipse.Points = {{1.5f, 2}, {1000, 2000}};
    ellipse.Address = MapAddressSpec{.Town = 1, .Street = 3, .House = plat::toCp1251(QStringLiteral("12А"))};
    plan.Objects = {polygon(1, 0), text, line, note, ellipse, polygon(6, 40)};
    return plan;
}

std::vector<int32_t> ids(const TCartorix& map) {
    std::vector<int32_t> out;
    for (const TZEVMapObjectMem& o : map.Objects()) out.push_back(o.ID);
    return out;
}

TEST_F(StreamRepair, TakesOutWhatCannotBeDrawnAndLogsEachObject) {
    auto map = makeMap();
    map->SetUseIndex(true);
    std::vector<int32_t> deleted;
    map->OnBeforeDelete = [&](const TZEVMapObjectMem& o) { deleted.push_back(o.ID); };
    map->LoadMapStream(mapStreamBytes(planNeedingRepair()), true);

    EXPECT_EQ(ids(*map), (std::vector<int32_t>{1, 3, 6}));
    EXPECT_EQ(deleted, (std::vector<int32_t>{2, 4, 5}));
    EXPECT_EQ(map->ObjectCount(), 3);
    // The extents are those of what stayed; the index finds what stayed.
    EXPECT_NEAR(map->MapExtents.MaxX, 50, 1);
    EXPECT_NEAR(map->MapExtents.MaxY, 10, 1);
    EXPECT_TRUE(map->UseIndex());

    const QString text = QString::fromUtf8(log());
    // The check goes on with the object that took the deleted one's place.
    EXPECT_EQ(text.count("порядковый # объекта:1\n"), 1) << text.toStdString();
    EXPECT_EQ(text.count("порядковый # объекта:2\n"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("ID объекта:2\nРазмер информации о форме объекта:25\nНаличие адреса:FALSE\n"
                              "Тип объекта:cText\n------------------------------\n\n\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Тип объекта:cZametka\n------------------------------\n\n\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("ДАТА КОРРЕКЦИИ:16.12.2026 9:05:07\n"
                              "========================\n"
                              "порядковый # объекта:2\n"
                              "ID объекта:5\n"
                              "Размер информации о форме объекта:2\n"
                              "Наличие адреса:TRUE\n"
                              "Town=\"ГОРОД\" Street=\"ЛЕНИНА\" House=\"12А\"\n"
                              "Street1=\"\" House1=\"\"\n"
                              "Тип объекта:cEllipse\n"
                              "-> Координаты объекта <-\n"
                              "X=1,500000000000 Y=2,000000000000\n"
                              "X=1000,000000000000 Y=2000,000000000000\n"
                              "------------------------------\n\n\n"))
        << text.toStdString();
}

TEST_F(StreamRepair, WithoutRepairEverythingStaysAndNoLogIsWritten) {
    auto map = makeMap();
    map->LoadMapStream(mapStreamBytes(planNeedingRepair()), false);
    EXPECT_EQ(ids(*map), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(QFile::exists(dir.filePath("errors.log")));

    // A sound map repaired leaves an empty log, made anew over the old one.
    QFile old(dir.filePath("errors.log"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old entries\n") > 0);
    old.close();
    MapStreamPlan sound;
    sound.Objects = {polygon(1, 0), polygon(2, 20)};
    map->LoadMapStream(mapStreamBytes(sound), true);
    EXPECT_EQ(ids(*map), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(log(), QByteArray());
}

TEST_F(StreamRepair, HostileStreamsRepairWithoutAFault) {
    auto map = makeMap();
    map->SetUseIndex(true);
    for (const NamedStream& s : hostileMapStreams()) {
        SCOPED_TRACE(s.Name.toStdString());
        try {
            map->LoadMapStream(s.Bytes, true);
        } catch (const TMapStreamError&) {
        }
        EXPECT_EQ(map->ObjectCount(), int32_t(map->Objects().size()));
        // What stays draws.
        map->Dirty = true;
        map->Redraw();
    }
}

// Under mpLocked the map refuses to delete a locked object: the check logs it, leaves
// it where it is and goes on past it to the end, however many there are.
TEST_F(StreamRepair, AnObjectTheMapRefusesToDeleteStaysAndTheCheckEnds) {
    const struct {
        const char* name;
        std::vector<int32_t> locked, left, deleted;
        QStringList logged; // "index:ID" of each entry, in order
    } cases[] = {
        {"the note and the ellipse locked", {4, 5}, {1, 3, 4, 5, 6}, {2}, {"1:2", "2:4", "3:5"}},
        {"the last broken object locked", {5}, {1, 3, 5, 6}, {2, 4}, {"1:2", "2:4", "2:5"}},
        {"every broken object locked", {2, 4, 5}, {1, 2, 3, 4, 5, 6}, {}, {"1:2", "3:4", "4:5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = makeMap();
        map->SetUseIndex(true);
        map->LoadMapStream(mapStreamBytes(planNeedingRepair()), false);
        for (TZEVMapObjectMem& o : map->Objects())
            if (std::find(c.locked.begin(), c.locked.end(), o.ID) != c.locked.end()) o.Locked = 1;
        map->Options().mpLocked = true;
        std::vector<int32_t> deleted;
        map->OnBeforeDelete = [&](const TZEVMapObjectMem& o) { deleted.push_back(o.ID); };
        // A second pass meets the same refusals and ends as well.
        for (const int pass : {1, 2}) {
            SCOPED_TRACE(pass);
            deleted.clear();
            map->RepairObjects();
            EXPECT_EQ(ids(*map), c.left);
            EXPECT_EQ(deleted, pass == 1 ? c.deleted : std::vector<int32_t>{});
            EXPECT_EQ(map->ObjectCount(), int32_t(c.left.size()));
            const QString text = QString::fromUtf8(log());
            QStringList logged;
            const QRegularExpression entry(
                QStringLiteral("порядковый # объекта:(\\d+)\nID объекта:(\\d+)\n"));
            for (auto it = entry.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                logged << m.captured(1) + u':' + m.captured(2);
            }
            if (pass == 1)
                EXPECT_EQ(logged, c.logged);
            else
                EXPECT_EQ(logged.size(), qsizetype(c.locked.size()));
        }
        // The index finds each object that stays at its new place, and nothing past them.
        for (int i = 0; i < map->ObjectCount(); ++i) {
            const TZEVMapObjectMem& o = map->Objects()[size_t(i)];
            map->Index().QueryIndexRect(o.Bounds[0].X, o.Bounds[0].Y, o.Bounds[2].X, o.Bounds[2].Y);
            const std::vector<int32_t>& found = map->Index().QueryResult;
            EXPECT_NE(std::find(found.begin(), found.end(), i), found.end()) << o.ID;
            for (const int32_t f : found)
                EXPECT_LT(f, map->ObjectCount());
        }
    }
}

// errors.log is made anew only as a file of its own: a link there is not followed
// (its target keeps its bytes), a pipe does not block the check, a folder stays;
// the repair itself goes on without a log.
TEST_F(StreamRepair, TheLogIsNeverWrittenThroughALinkAPipeOrAFolder) {
    const QString logPath = dir.filePath("errors.log");
    const QString target = dir.filePath("precious.txt");
    const struct {
        const char* name;
        std::function<bool()> plant;
        std::function<bool()> intact;
    } cases[] = {
        {"a link to a file",
         [&] {
             QFile f(target);
             return f.open(QIODevice::WriteOnly) && f.write("keep me\n") == 8 && QFile::link(target, logPath);
         },
         [&] {
             QFile f(target);
             return QFileInfo(logPath).isSymLink() && f.open(QIODevice::ReadOnly) &&
                    f.readAll() == "keep me\n";
         }},
        {"a link to a file not yet there",
         [&] { return QFile::link(dir.filePath("made-through-link"), logPath); },
         [&] {
             return QFileInfo(logPath).isSymLink() && !QFileInfo::exists(dir.filePath("made-through-link"));
         }},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(logPath).constData(), 0600) == 0; },
         [&] {
             struct stat st {};
             return ::lstat(QFile::encodeName(logPath).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
        {"a folder", [&] { return QDir(dir.path()).mkdir("errors.log"); },
         [&] { return QFileInfo(logPath).isDir(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.plant());
        auto map = makeMap();
        map->LoadMapStream(mapStreamBytes(planNeedingRepair()), true);
        EXPECT_EQ(ids(*map), (std::vector<int32_t>{1, 3, 6}));
        EXPECT_TRUE(c.intact());
        QFile::remove(target);
        if (QFileInfo(logPath).isDir())
            QDir(logPath).removeRecursively();
        else
            QFile::remove(logPath);
    }
}

// The log holds whole entries up to its cap: many large broken objects cannot fill
// the disk. The objects go whether their entries fit or not.
TEST_F(StreamRepair, TheLogStopsAtItsCap) {
    MapStreamPlan plan;
    constexpr int kPoints = 40000; // an entry of about 1.6 MB
    for (int32_t id = 1; id <= 3; ++id) {
        MapObjectSpec o = polygon(id, float(id) * 100);
        o.Points.clear();
        for (int p = 0; p < kPoints; ++p)
            o.Points.push_back({float(id * 100 + p % 50), float(p / 50)});
        plan.Objects.push_back(o);
    }
    plan.Objects.push_back(polygon(6, 0)); // the one that draws
    auto map = makeMap();
    // A handler that throws makes an object one that cannot be drawn.
    map->OnPaintObject = [](const TZEVMapObjectMem&, const TZEVMapObjectMem& o, uint8_t&, QPen&, QBrush&,
                            bool) {
        if (o.ID != 6) throw std::runtime_error("cannot be drawn");
    };
    map->LoadMapStream(mapStreamBytes(plan), true);
    EXPECT_EQ(ids(*map), std::vector<int32_t>{6});
    const QByteArray text = log();
    constexpr qsizetype kCap = 4 << 20;
    EXPECT_LE(text.size(), kCap);
    EXPECT_GT(text.size(), kCap / 2);
    const int entries = int(text.count("ДАТА КОРРЕКЦИИ:"));
    EXPECT_GE(entries, 1);
    EXPECT_LT(entries, 3);
    EXPECT_EQ(text.count("------------------------------\n\n\n"), entries);
    EXPECT_TRUE(text.endsWith("------------------------------\n\n\n"));
    // An entry longer than the whole cap is not begun.
    MapStreamPlan huge;
    huge.Objects.push_back(plan.Objects[0]);
    for (int p = 0; p < 2 * kPoints; ++p)
        huge.Objects[0].Points.push_back({float(p % 70), float(p / 70)});
    map->LoadMapStream(mapStreamBytes(huge), true);
    EXPECT_EQ(map->ObjectCount(), 0);
    EXPECT_EQ(log(), QByteArray());
}

} // namespace
