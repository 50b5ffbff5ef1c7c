// The repair pass a load may ask for: objects the painter cannot draw are taken
// out and written to "errors.log" in the current folder.
#include "map_test_util.h"

#include "platform/cp1251.h"
#include "platform/rtl.h"
#include "townbuilder/map_stream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
