/*
 * Runs the creation of user.db, the connections to a town's databases and the map field codec
 * against real files in temporary town folders. The fixture tests build a folder, let the data
 * module create or open a database there, then read it back by query. Tests that need a scanned
 * town call addTown first and scan second, since townNamed looks up what the scan found. The
 * TownBuilder tests need no fixture: they encode bytes and decode them again in memory.
 */
#include "tests/towndata/town_fixture.h"

#include <QFileInfo>

using plat::db::Connection;
using plat::db::Query;

TEST_F(TownDataFixture, UserDbIsCreatedWithTablesAndDefaultRubricsOnly) {
    const QString f = folder("a");
    QDir().mkpath(f);
    TDataModule1::CreateUserDb(f);
    // Hidden files are listed too, so a leftover journal or temporary file would fail this as
    // well.
    EXPECT_EQ(QDir(f).entryList(QDir::Files | QDir::Hidden), QStringList{"user.db"});
    Connection c;
    c.Open(QDir(f).filePath("user.db"));
    Query q(&c);
    q.SQL = "SELECT name, id_icon, id FROM usertopics ORDER BY id";
    q.Open();
    QStringList names;
    QList<int> icons;
    for (; !q.Eof(); q.Next()) {
        names << q.FieldByName("name").AsString();
        icons << q.FieldByName("id_icon").AsInteger();
    }
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("Партнеры"), QString::fromUtf8("Коллеги"),
                                  QString::fromUtf8("Поставщики"), QString::fromUtf8("Должники"),
                                  QString::fromUtf8("Избранное")}));
    // The order follows the ids, so each icon belongs to the name at the same index: id 1 has icon
    // 104, id 5 has 103.
    EXPECT_EQ(icons, (QList<int>{104, 101, 100, 102, 103}));
    // No comment and no rubric links the user never made.
    for (const char* table : {"additional", "uJumps", "synk", "mapbookmarks"}) {
        q.SQL = QStringLiteral("SELECT count(*) AS n FROM %1").arg(table);
        q.Open();
        EXPECT_EQ(q.FieldByName("n").AsInteger(), 0) << table;
    }
    // Ids are given by the database; a card is linked to a rubric once.
    c.ExecSQL("INSERT INTO additional (id_main, comment) VALUES (5, :c)", {{"c", "x"}});
    // Card 5 and rubric 1 go in once; the same pair again must break a uniqueness rule in the
    // table itself, not in calling code.
    c.ExecSQL("INSERT INTO uJumps (id_main, id_utopic) VALUES (5, 1)");
    EXPECT_THROW(c.ExecSQL("INSERT INTO uJumps (id_main, id_utopic) VALUES (5, 1)"), plat::db::DbError);
    c.ExecSQL("INSERT INTO mapbookmarks (name, scale, xwind, ywind) VALUES ('b', 1.5, 2, 3)");
    q.SQL = "SELECT id FROM additional";
    q.Open();
    // The insert named no id and the table was empty, so the database hands out 1.
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);
}

TEST_F(TownDataFixture, FailedUserDbCreationLeavesNoFile) {
    const QString f = folder("a");
    QDir().mkpath(f);
    QStringList statements = TDataModule1::UserDbStatements();
    // The unfinished statement stands last, behind the valid ones, so the failure tests the
    // clean-up of a creation that was otherwise complete.
    statements.append("CREATE TABLE broken (");
    EXPECT_THROW(TDataModule1::CreateUserDb(f, statements), plat::db::DbError);
    EXPECT_TRUE(QDir(f).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // An existing user.db is never replaced.
    townbuilder::UserDb u;
    // A recognisable comment is planted so the query at the end can tell the old file from a fresh
    // one, whose additional table would be empty.
    u.Comments = {{7, "mine"}};
    townbuilder::writeUserDb(QDir(f).filePath("user.db"), u);
    EXPECT_THROW(TDataModule1::CreateUserDb(f), plat::db::DbError);
    Connection c;
    c.Open(QDir(f).filePath("user.db"), plat::db::OpenMode::ReadOnly);
    Query q(&c);
    q.SQL = "SELECT comment FROM additional";
    q.Open();
    EXPECT_EQ(q.FieldByName("comment").AsString(), "mine");
}

TEST_F(TownDataFixture, TownDatabaseConnections) {
    const QString f = addTown("Alpha");
    scan();
    TTown& t = townNamed("Alpha");
    Connection c;
    // Only info.db and user.db are written.
    TDataModule1::ConnectTownDb(c, t, "info.db");
    EXPECT_EQ(c.Mode(), plat::db::OpenMode::ReadWrite);
    townbuilder::writeTranspDb(QDir(f).filePath("Transp.db"), {});
    TDataModule1::ConnectTownDb(c, t, "transp.db"); // found whatever its letter case
    EXPECT_EQ(c.Mode(), plat::db::OpenMode::ReadOnly);
    EXPECT_THROW(TDataModule1::ConnectTownDb(c, t, "ndv.db"), plat::db::DbError);
    // SQLite's default open creates a missing file; a refused connection must not leave an empty
    // ndv.db behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(f).filePath("ndv.db")));
    townbuilder::writeGarbageFile(QDir(f).filePath("afisha.db"));
    EXPECT_THROW(TDataModule1::ConnectTownDb(c, t, "afisha.db"), plat::db::DbError);
}

TEST(TownBuilder, MapFieldRoundTripsThroughTheBlockTable) {
    QByteArray stream;
    // The cast wraps at 256. A block of 1000 bytes shifts the pattern by 7000 mod 256 = 88, so the
    // ten blocks differ and a wrong block order shows in the decoded stream.
    for (int i = 0; i < 10000; ++i)
        stream.append(static_cast<char>(i * 7));
    for (int extra : {0, 2}) {
        const QByteArray field = townbuilder::mapFieldBytes(stream, 1000, 5, extra);
        // 10000 bytes in blocks of 1000 make ten blocks: 18 bytes of header, ten table entries of
        // 5 bytes, then the data. The extra argument leaves the size alone.
        EXPECT_EQ(field.size(), 18 + 10 * 5 + 10 * 1000);
        EXPECT_EQ(DecodeMapField(field), stream);
        EXPECT_NE(field.mid(18 + 50), stream); // stored shuffled and scrambled
    }
    // Three bytes in a block of 8 come back with five zeros: decoding returns whole blocks, and
    // the caller must cut the padding.
    const QByteArray padded = DecodeMapField(townbuilder::mapFieldBytes("abc", 8));
    EXPECT_EQ(padded, QByteArray("abc\0\0\0\0\0", 8));
    // Ten bytes are shorter than the 18-byte header.
    EXPECT_THROW(DecodeMapField(QByteArray(10, '\0')), std::runtime_error);
}

TEST(TownBuilder, MinimalGifDecodes) {
    const QByteArray gif = townbuilder::minimalGif();
    EXPECT_EQ(gif.size(), 35);
    QImage image;
    ASSERT_TRUE(image.loadFromData(gif, "GIF"));
    EXPECT_EQ(image.size(), QSize(1, 1));
}

TEST_F(TownDataFixture, TownRowCarriesEveryColumnAndTheMapField) {
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    const QByteArray stream(9000, 'm');
    // 9000 bytes need three blocks of 4096, so decoding yields 12288 bytes; hence the comparison
    // of just the first 9000 below.
    db.Town.File = townbuilder::mapFieldBytes(stream, 4096, 3);
    db.Town.Overrides = {{"MapMove", 2}, {"extra", "x"}};
    addTown("Alpha", db);
    scan();
    TDataModule1::ConnectTownDb(DataModule1->ADOConnection1, townNamed("Alpha"), "info.db");
    plat::db::Table& t = DataModule1->TblOptions;
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldCount(), 51);
    // Written as MapMove and read as mapmove: field lookup ignores letter case.
    EXPECT_EQ(t.FieldByName("mapmove").AsInteger(), 2);
    EXPECT_FALSE(t.FieldByName("3d").AsBoolean());
    EXPECT_TRUE(t.FieldByName("tips").AsBoolean());
    EXPECT_DOUBLE_EQ(t.FieldByName("M1").AsFloat(), 1.5);
    EXPECT_EQ(DecodeMapField(t.FieldByName("file").AsBytes()).left(stream.size()), stream);
}
