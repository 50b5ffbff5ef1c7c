// The module databases a town may be given: an archive brings one only in the
// shape its readers trust and within its size, and the town's connections to
// them run on a budget; a directory whose read tables are views is no town.
#include "tests/support/file_bytes.h"
#include "townbuilder/hostile_module_db.h"
#include "townbuilder/rar_archive.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/module_update.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::fileBytes;
using townbuilder::HostileModuleDb;

// Ties a module kind to the file it brings and to the writer of its malformed variants, so one
// loop can put both modules through the same cases.
struct Module {
    uint8_t kind;
    const char* file;
    void (*hostile)(const QString&, const HostileModuleDb&);
};
const Module kModules[] = {
    {0, "afisha.db", townbuilder::writeHostileAfishaDb},
    {1, "ndv.db", townbuilder::writeHostileNdvDb},
};

// Gives each test a temporary folder with an empty town inside. The archive and the scratch
// database lie beside the town, not in it, so what appears in the town comes from the extraction
// or from the test's own writes.
class ModuleDb : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(town()); }
    QString town() const { return dir.filePath("town"); }
    // Unpacks an archive of name with bytes into the town as a module of kind.
    bool install(uint8_t kind, const char* name, const QByteArray& bytes) {
        const QString archive = dir.filePath("upd.rar");
        townbuilder::writeRar4Stored(archive, {{name, bytes}});
        // The kind's file list goes along with the archive; it ties the extraction to the files of
        // that module.
        return ExtractRarArchive(archive, town(), ModuleFiles(kind));
    }
    // Runs a database writer on a scratch path and returns the finished file as bytes. The file is
    // removed after reading so that the next writer starts without an old database under the same
    // name.
    QByteArray bytesOf(const std::function<void(const QString&)>& write) {
        const QString path = dir.filePath("scratch.db");
        write(path);
        QByteArray bytes = fileBytes(path);
        QFile::remove(path);
        return bytes;
    }
    QTemporaryDir dir;
};

TEST_F(ModuleDb, AnArchiveBringsADatabaseOnlyInTheShapeItsReadersTrust) {
    // Each row is one way for a readable SQLite file to be unfit for the readers: missing keys,
    // generated columns, a view or trigger, or keys of the wrong type.
    const struct {
        const char* what;
        HostileModuleDb db;
    } refused[] = {
        {"keyless rows that all join", {HostileModuleDb::KeylessJoin, 3}},
        {"a generated blob", {HostileModuleDb::GeneratedBlob}},
        {"generated text", {HostileModuleDb::GeneratedText}},
        {"an endless view", {HostileModuleDb::EndlessView}},
        {"a trigger", {HostileModuleDb::WithTrigger}},
        {"text keys", {HostileModuleDb::TextKeys}},
    };
    for (const Module& m : kModules) {
        // Plain text stands in for the installed module: its bytes cannot be mistaken for a
        // database from the archive, so finding them afterwards proves the refusal replaced
        // nothing.
        ASSERT_TRUE(testsupport::writeFileBytes(QDir(town()).filePath(m.file), "old module"));
        for (const auto& r : refused) {
            EXPECT_FALSE(install(m.kind, m.file, bytesOf([&](const QString& p) { m.hostile(p, r.db); })))
                << m.file << ": " << r.what;
            EXPECT_EQ(fileBytes(QDir(town()).filePath(m.file)), "old module") << m.file << ": " << r.what;
        }
    }
    // What townbuilder writes for the guide is what the guide trusts.
    const QByteArray events = bytesOf([](const QString& p) { townbuilder::writeAfishaDb(p, {}); });
    // Kind 2 brings afisha.db too, though the refusals above used kind 0 for that file. The
    // installed bytes must equal the packed ones exactly.
    EXPECT_TRUE(install(2, "afisha.db", events));
    EXPECT_EQ(fileBytes(QDir(town()).filePath("afisha.db")), events);
    // Listings are accepted with WithIdMap2 on or off, so the shape check must allow both forms.
    for (const bool idMap2 : {true, false}) {
        townbuilder::NdvDb ndv;
        ndv.WithIdMap2 = idMap2;
        const QByteArray listings = bytesOf([&](const QString& p) { townbuilder::writeNdvDb(p, ndv); });
        EXPECT_TRUE(install(1, "ndv.db", listings)) << idMap2;
        EXPECT_EQ(fileBytes(QDir(town()).filePath("ndv.db")), listings) << idMap2;
    }
}

TEST_F(ModuleDb, ADatabaseLargerThanAModuleMayBeIsRefusedBeforeItIsChecked) {
    ASSERT_TRUE(testsupport::writeFileBytes(QDir(town()).filePath("afisha.db"), "old module"));
    townbuilder::AfishaDb big;
    // The one field already fills the whole limit, so the database around it is bound to be larger
    // than the limit.
    big.Tv = QByteArray(static_cast<qsizetype>(kModuleFileMaxBytes), 't');
    EXPECT_FALSE(
        install(0, "afisha.db", bytesOf([&](const QString& p) { townbuilder::writeAfishaDb(p, big); })));
    EXPECT_EQ(fileBytes(QDir(town()).filePath("afisha.db")), "old module");
}

// The town's own copies run on the module budget; the directory does not.
TEST_F(ModuleDb, TheTownsModuleConnectionsRunOnTheModuleBudget) {
    TTown t(1, "Alpha", town(), 2009, 7);
    // The shape refused in an archive still connects when it already lies in the folder; there the
    // budget on the connection is what bounds its queries.
    townbuilder::writeHostileAfishaDb(QDir(town()).filePath("afisha.db"), {HostileModuleDb::KeylessJoin, 2});
    townbuilder::writeHostileNdvDb(QDir(town()).filePath("ndv.db"), {HostileModuleDb::KeylessJoin, 2});
    townbuilder::writeInfoDb(QDir(town()).filePath("info.db"), townbuilder::sampleInfoDb());
    for (const char* name : {"afisha.db", "ndv.db", "info.db"}) {
        plat::db::Connection c;
        TDataModule1::ConnectTownDb(c, t, QString::fromLatin1(name));
        const plat::db::QueryBudget& b = c.Budget();
        // info.db is the control: its connection must report no limit, and the comparisons below
        // are then skipped.
        const bool module = QByteArray(name) != "info.db";
        EXPECT_EQ(b.limited(), module) << name;
        if (!module) continue;
        // The four limits are compared one by one, so a connection that sets just some of them
        // fails with the file's name.
        EXPECT_EQ(b.maxRows, TDataModule1::kModuleQueryBudget.maxRows) << name;
        EXPECT_EQ(b.maxSteps, TDataModule1::kModuleQueryBudget.maxSteps) << name;
        EXPECT_EQ(b.maxBytes, TDataModule1::kModuleQueryBudget.maxBytes) << name;
        EXPECT_EQ(b.maxCellBytes, TDataModule1::kModuleQueryBudget.maxCellBytes) << name;
    }
}

// A view where the opening reads a table may never end: the database is refused
// at connect, as one without its tables is.
TEST_F(ModuleDb, ATownDatabaseWhoseReadTablesAreViewsIsRefused) {
    TTown t(1, "Alpha", town(), 2009, 7);
    const QString info = QDir(town()).filePath("info.db");
    const QString transp = QDir(town()).filePath("transp.db");
    // Each row names a table to swap and the columns the view must offer, so that the view still
    // answers to the names the table had.
    const struct {
        const char* file;
        const char* table;
        const char* columns;
    } cases[] = {
        {"info.db", "Main", "Id, Title"},
        {"info.db", "Tips", "tipsText"},
        {"info.db", "Adr", "Id, Id_Main"},
        {"transp.db", "stations", "id, name, id_map, typeost"},
    };
    for (const auto& c : cases) {
        // Both databases are written anew for each case, because the case before left a view in
        // one of them.
        townbuilder::writeInfoDb(info, townbuilder::sampleInfoDb());
        townbuilder::writeTranspDb(transp, {});
        const QString path = QDir(town()).filePath(QString::fromLatin1(c.file));
        plat::db::Connection conn;
        // Connecting to the intact file first shows that the later exception comes from the view
        // and not from the file or the town.
        TDataModule1::ConnectTownDb(conn, t, QString::fromLatin1(c.file)); // sound before
        // Closed before the file is changed from outside, and so that the same object can be used
        // for the second attempt.
        conn.Close();
        townbuilder::replaceWithEndlessView(path, QString::fromLatin1(c.table),
                                            QString::fromLatin1(c.columns));
        EXPECT_THROW(TDataModule1::ConnectTownDb(conn, t, QString::fromLatin1(c.file)), plat::db::DbError)
            << c.table;
        // A refused connect must also leave the object closed, or a caller that catches the error
        // could go on querying the view.
        EXPECT_FALSE(conn.Connected()) << c.table;
    }
}

} // namespace
