// Module databases on a budget: hostile files from townbuilder stop their
// statements with BudgetError instead of running for ever or filling memory, and
// the schema check tells the shape a reader trusts from the shapes it must not.
#include "platform/db.h"
#include "townbuilder/hostile_module_db.h"
#include "townbuilder/town_db.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using plat::db::Affinity;
using plat::db::BudgetError;
using plat::db::Connection;
using plat::db::Query;
using plat::db::QueryBudget;
using townbuilder::HostileModuleDb;

// Each test gets its own temporary directory, and each hostile() call writes one more database
// into it. The connections are local to the tests, so they are gone before the directory is
// removed.
class DbBudget : public ::testing::Test {
protected:
    QString hostile(const HostileModuleDb& h) {
        // The counter gives each call a new name. A test may build the next file while its
        // connection still holds the previous one, which must not be overwritten under it.
        const QString path = dir.filePath(QStringLiteral("afisha-%1.db").arg(++files));
        townbuilder::writeHostileAfishaDb(path, h);
        return path;
    }
    QTemporaryDir dir;
    int files = 0;
};

TEST_F(DbBudget, EachMeasureStopsAHostileStatementAndTheConnectionGoesOn) {
    // Each budget sets a single measure, so a BudgetError can be put down to that one. The
    // count(*) case yields one row at most, so only counting steps can stop its work. The length()
    // case would return a mere integer, yet the stored cell of 100000 bytes is over the limit of
    // 65536 and stops it.
    const struct Case {
        const char* what;
        HostileModuleDb db;
        QueryBudget budget;
        const char* sql;
    } cases[] = {
        {"joined keyless rows, counted",
         {HostileModuleDb::KeylessJoin, 40},
         {.maxSteps = 200000},
         "SELECT count(*) FROM measure a, place b, measure_place c, seans d"},
        {"joined keyless rows, sorted",
         {HostileModuleDb::KeylessJoin, 40},
         {.maxSteps = 200000},
         "SELECT a.Name FROM measure a, place b, measure_place c, seans d ORDER BY a.Name DESC"},
        {"an endless view",
         {HostileModuleDb::EndlessView},
         {.maxSteps = 1000000},
         "SELECT * FROM measure ORDER BY id DESC"},
        {"rows", {HostileModuleDb::KeylessJoin, 40}, {.maxRows = 100}, "SELECT * FROM measure a, place b"},
        {"bytes",
         {.kind = HostileModuleDb::HugeCell, .CellBytes = 100000},
         {.maxBytes = 4096},
         "SELECT [desc] FROM measure"},
        {"a stored cell",
         {.kind = HostileModuleDb::HugeCell, .CellBytes = 100000},
         {.maxCellBytes = 65536},
         "SELECT length([desc]) FROM measure"},
        {"a stored blob",
         {.kind = HostileModuleDb::HugeCell, .CellBytes = 100000},
         {.maxCellBytes = 65536},
         "SELECT file FROM tv"},
        {"a generated blob",
         {.kind = HostileModuleDb::GeneratedBlob, .GeneratedBytes = 900000000},
         {.maxCellBytes = 1 << 20},
         "SELECT [desc] FROM measure"},
    };
    for (const Case& c : cases) {
        Connection conn;
        conn.Open(hostile(c.db), plat::db::OpenMode::ReadOnly);
        // The budget comes after Open because opening a file drops the budget, as the end of this
        // loop checks.
        conn.SetBudget(c.budget);
        Query q(&conn);
        q.SQL = QString::fromLatin1(c.sql);
        EXPECT_THROW(q.Open(), BudgetError) << c.what;
        // A statement stopped halfway must not leave the dataset open with part of its rows.
        EXPECT_FALSE(q.Active()) << c.what;
        // A statement within the budget runs on the same connection, prepared once and again.
        q.KeepPrepared = true;
        q.SQL = QStringLiteral("SELECT Version FROM Options");
        // The first pass prepares the statement and the second runs the kept one, so both ways are
        // tried after a stopped statement and under the same tight budget.
        for (int i = 0; i < 2; ++i) {
            q.Open();
            ASSERT_EQ(q.RecordCount(), 1) << c.what;
            EXPECT_EQ(q.FieldAt(0).AsInteger(), 3) << c.what;
        }
        // Without a budget the bounded statements read as ever.
        conn.Open(hostile({.kind = HostileModuleDb::HugeCell, .CellBytes = 100000}),
                  plat::db::OpenMode::ReadOnly);
        // Opening again on the same connection has cleared the limits; otherwise the 100000-byte
        // cell below would fail again in the cases that allow 4096 or 65536 bytes.
        EXPECT_FALSE(conn.Budget().limited()) << c.what;
        q.SQL = QStringLiteral("SELECT length([desc]) FROM measure");
        q.Open();
        EXPECT_EQ(q.FieldAt(0).AsInteger(), 100000) << c.what;
    }

    // Text that printf would make past the longest value comes back NULL at once.
    Connection conn;
    conn.Open(hostile({.kind = HostileModuleDb::GeneratedText, .GeneratedBytes = 900000000}),
              plat::db::OpenMode::ReadOnly);
    // This is the same cell limit as in the generated blob case, but here the statement succeeds:
    // one row arrives and its cell is NULL, so a reader sees a missing text and no error.
    conn.SetBudget({.maxCellBytes = 1 << 20});
    Query q(&conn);
    q.SQL = QStringLiteral("SELECT [desc] FROM measure");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_TRUE(q.FieldAt(0).IsNull());
}

TEST_F(DbBudget, TheSchemaCheckTrustsOnlyPlainTablesWithRowidKeys) {
    const auto column = [](const char* name, Affinity type, bool optional = false) {
        return plat::db::ColumnSchema{QString::fromLatin1(name), type, optional};
    };
    // The spelling differs on purpose from the names used elsewhere, such as MEASURE for measure
    // and ID for id: table, column and key names are compared without regard to case.
    const std::vector<plat::db::TableSchema> schema = {
        {"MEASURE",
         {column("id", Affinity::Integer), column("desc", Affinity::Text), column("file", Affinity::Blob),
          column("id_pict", Affinity::Real), column("extra", Affinity::Text, true)},
         "ID"},
        {"seans", {column("ID_measure", Affinity::Integer), column("timeStart", Affinity::Real)}, {}},
        {"Options", {column("Version", Affinity::Integer)}, {}},
    };
    // SchemaMismatch returns an empty string when the file fits, so sound means that no message is
    // expected. Size is no matter of shape, which is why the huge cell passes here and is left to
    // the budget.
    const struct Case {
        const char* what;
        HostileModuleDb::Kind kind;
        bool sound;
    } cases[] = {
        {"a huge cell, which the budget bounds", HostileModuleDb::HugeCell, true},
        {"keyless rows", HostileModuleDb::KeylessJoin, false},
        {"a generated blob", HostileModuleDb::GeneratedBlob, false},
        {"generated text", HostileModuleDb::GeneratedText, false},
        {"an endless view", HostileModuleDb::EndlessView, false},
        {"a trigger", HostileModuleDb::WithTrigger, false},
        {"text keys", HostileModuleDb::TextKeys, false},
    };
    for (const Case& c : cases) {
        Connection conn;
        conn.Open(hostile({.kind = c.kind, .CellBytes = 100}), plat::db::OpenMode::ReadOnly);
        EXPECT_EQ(plat::db::SchemaMismatch(conn, schema).isEmpty(), c.sound)
            << c.what << ": " << plat::db::SchemaMismatch(conn, schema).toStdString();
    }

    // The shape of a sound file against what it is asked to hold.
    const QString sound = dir.filePath("sound.db");
    townbuilder::writeAfishaDb(sound, {});
    Connection conn;
    conn.Open(sound, plat::db::OpenMode::ReadOnly);
    // The schema used above fits an ordinary file, so the refusals above come from the hostile
    // files and not from a schema that nothing could meet.
    EXPECT_EQ(plat::db::SchemaMismatch(conn, schema), QString());
    // Each row asks for one table with one thing wrong and leaves the other parts empty, so the
    // message can only come from that one point.
    const struct Asked {
        const char* what;
        plat::db::TableSchema table;
    } asked[] = {
        {"a missing table", {"shows", {}, {}}},
        {"a missing column", {"measure", {column("rating", Affinity::Integer)}, {}}},
        {"text read as a number", {"measure", {column("Name", Affinity::Integer)}, {}}},
        {"a number read as text", {"measure", {column("type", Affinity::Text)}, {}}},
        {"a key that is no rowid", {"seans", {}, "ID_measure"}},
    };
    for (const Asked& a : asked)
        EXPECT_FALSE(plat::db::SchemaMismatch(conn, {a.table}).isEmpty()) << a.what;
}

} // namespace
