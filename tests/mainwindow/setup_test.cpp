/*
 * Tests how a town is opened, from the bytes of its map field up to the window that shows it. The
 * first tests work on the field alone: encoded by the test builders or put together by hand, it is
 * decoded from memory, from a database table and by the read-ahead thread, and the results are
 * compared. The SettingsFile tests write and read one XML file through a bare TTown. The Setup
 * tests build a town folder, then scan, make the form and call LoadTown, in that order, and look
 * at the globals the opening fills, such as DataModule1, World and MapReady. They often replace a
 * handler in ui->on to watch or alter a step, and then call the real function from inside it.
 */
#include "features/mapcoupling/minimap_window.h"
#include "features/userdata/user_data_feature.h"
#include "mainwindow/splash.h"
#include "mainwindow/town_setup_ui.h"
#include "map/cartorix.h"
#include "map/small_preview.h"
#include "platform/event_hook.h"
#include "platform/xml.h"
#include "tests/mainwindow/town_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hang_guard.h"
#include "tests/support/http_server.h"
#include "tests/support/read_only_folder.h"
#include "towndata/map_blob.h"
#include "towndata/map_field_ahead.h"
#include "towndata/settings_file.h"
#include "towndata/town_setup.h"
#include "towndata/transport.h"
#include "towndata/web_sites.h"
#include "towndata/world.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Stores v as four bytes, lowest first: 1002, which is 0x3EA, becomes EA 03 00 00. The detour
// through uint32_t keeps the shifts well defined for negative values such as -3. b must already
// reach to at + 4, as nothing here makes it longer.
void putInt32(QByteArray& b, qsizetype at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// An info.db in dir whose Town row holds field.
QString writeTownDb(const QTemporaryDir& dir, const QByteArray& field, plat::db::Connection& c) {
    const QString path = dir.filePath("info.db");
    // c is the caller's and stays open after the return, so a test can go on to change the table,
    // while readers that take only the path open the same file for themselves.
    c.Open(path, plat::db::OpenMode::Create);
    c.ExecSQL("CREATE TABLE Town (Name TEXT, file BLOB)");
    c.ExecSQL("INSERT INTO Town VALUES ('Alpha', :f)", {{"f", field}});
    return path;
}

// The field decoded as a town opening decodes it: stored in a Town table, read
// from the database block by block.
QByteArray decodeFromDb(const QByteArray& field) {
    // Locals are destroyed in reverse order: the table goes before its connection, and the
    // connection before the folder that holds the file.
    QTemporaryDir dir;
    plat::db::Connection c;
    writeTownDb(dir, field, c);
    plat::db::Table t(&c);
    TDataModule1::DescribeTownTable(t);
    t.Open();
    // A field read along with the row would decode to the same bytes and hide that the
    // block-by-block path was not used. The exception is a logic_error on purpose: tests of bad
    // fields expect a runtime_error, and would otherwise take this one for a refusal.
    if (!t.FieldByName("file").IsDeferred()) throw std::logic_error("the map field was read with the row");
    return DecodeMapField(t.FieldByName("file"));
}

// The same field read ahead of a set-up, on a thread of its own; false when it gave nothing.
bool readAhead(const QByteArray& field, QByteArray& stream) {
    QTemporaryDir dir;
    plat::db::Connection c;
    // The database is complete before the reader exists, since writeTownDb runs to its end to give
    // the constructor its path. Take then hands over the result of the reader's thread.
    TMapFieldAhead ahead(writeTownDb(dir, field, c));
    return ahead.Take(stream);
}

// Gives the first column of the first row as an integer, so the query must yield a row. SELECT
// COUNT(*) does so even for an empty table.
int count(plat::db::Connection& c, const QString& sql) {
    plat::db::Query q(&c);
    q.SQL = sql;
    q.Open();
    return q.FieldAt(0).AsInteger();
}

} // namespace

// Encodes one stream in eighteen ways, six block sizes by three values of thousands, and decodes
// each from memory, from a table and ahead on a thread. The three results must agree, so a fault
// in one path shows even where the stream itself would still look right.
TEST(MapField, RoundTripThroughTheWriter) {
    const QByteArray stream = townbuilder::mapStreamBytes(testtown::squareMap());
    // 1000003: a block read from the database in more than one piece.
    for (int blockSize : {1, 7, 64, 4096, 150007, 1000003})
        for (int thousands : {0, 1, 3}) {
            SCOPED_TRACE(QString("S=%1 +%2000").arg(blockSize).arg(thousands).toStdString());
            const QByteArray field =
                townbuilder::mapFieldBytes(stream, blockSize, static_cast<unsigned>(blockSize), thousands);
            ASSERT_NO_THROW(ValidateMapField(field));
            const QByteArray decoded = DecodeMapField(field);
            EXPECT_EQ(decodeFromDb(field), decoded);
            QByteArray ahead;
            EXPECT_TRUE(readAhead(field, ahead));
            EXPECT_EQ(ahead, decoded);
            // The decoder gives whole blocks, so the stream may be followed by padding, which has
            // to be zero. A stream of 1000 bytes in blocks of 64, for instance, needs at least 16
            // blocks, or 1024 bytes, and the 24 bytes behind it are padding.
            ASSERT_EQ(decoded.size() % blockSize, 0);
            EXPECT_EQ(decoded.left(stream.size()), stream);
            EXPECT_EQ(decoded.mid(stream.size()), QByteArray(decoded.size() - stream.size(), '\0'));
        }
}

// Columns behind the map field are read with the row; the schedule, which lies behind it
// too and which only its command reads, stays in the database like the field itself.
TEST(MapField, TheTownRowLeavesTheMapFieldAndTheScheduleInTheDatabase) {
    const QByteArray field = testtown::squareMapField(64);
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // Bytes lost behind that zero would then go unnoticed in the comparison below.
    const QByteArray schedule("schedule \0 bytes", 16);
    QTemporaryDir dir;
    plat::db::Connection c;
    c.Open(dir.filePath("info.db"), plat::db::OpenMode::Create);
    c.ExecSQL("CREATE TABLE Town (Name TEXT, file BLOB, raspB BLOB, Year INTEGER)");
    c.ExecSQL("INSERT INTO Town VALUES ('Alpha', :f, :r, 2024)", {{"f", field}, {"r", schedule}});
    plat::db::Table t(&c);
    TDataModule1::DescribeTownTable(t);
    t.Open();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Alpha");
    // Year stands behind both blobs in the table, so its value shows that reading the row got past
    // them although they were left where they are.
    EXPECT_EQ(t.FieldByName("Year").AsInteger(), 2024);
    EXPECT_TRUE(t.FieldByName("file").IsDeferred());
    EXPECT_TRUE(t.FieldByName("raspB").IsDeferred());
    // Deferred means read on demand: asking for the bytes fetches the whole value, the part behind
    // the zero byte included.
    EXPECT_EQ(t.FieldByName("raspB").AsBytes(), schedule);
    EXPECT_EQ(DecodeMapField(t.FieldByName("file")), DecodeMapField(field));
}

// The writer scrambles with the same function, so a round trip cannot show a wrong
// key position: each size and start is checked against the byte-by-byte rule.
TEST(MapField, DescrambleXorsEachByteWithTheKeyByteOfItsPositionInTheBlock) {
    // The longest block tried ends at 3 + 1003 = 1006, which leaves bytes behind it to check for
    // an overrun.
    QByteArray buffer(1200, Qt::Uninitialized);
    // Neighbouring bytes differ, since 37 is odd and the values repeat only after 256 positions:
    // 11, 48, 85 and so on. A result shifted by a few places can't pass for the right one.
    for (qsizetype i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 37 + 11);
    // Starts 1 and 3 put the block at addresses of other alignment, and the sizes lie on and
    // around multiples of the ten-byte key, with 1003 leaving a tail of three bytes. Code that
    // works on several bytes at a time has its edges at such places.
    for (int start : {0, 1, 3})
        for (int size : {1, 9, 10, 39, 40, 41, 79, 80, 81, 1000, 1003}) {
            SCOPED_TRACE(QString("start %1 size %2").arg(start).arg(size).toStdString());
            QByteArray block = buffer;
            // The non-const data() detaches block from buffer, which shared its bytes until then.
            // buffer therefore keeps the values from before the call, and the loop below can
            // compare with them.
            auto* bytes = reinterpret_cast<uint8_t*>(block.data()) + start;
            MapBlobDescramble(bytes, size);
            for (int j = 0; j < size; ++j)
                ASSERT_EQ(bytes[j], static_cast<uint8_t>(buffer[start + j]) ^ kMapBlobKey[size_t(j) % 10]) << j;
            // The key position counts from the start of the block, not of the buffer, and nothing
            // outside the block may change: with start 3 and size 9, bytes 0 to 2 and those from
            // 12 on stay as they were.
            EXPECT_EQ(block.left(start), buffer.left(start));
            EXPECT_EQ(block.mid(start + size), buffer.mid(start + size));
        }
}

// Blocks stored out of order come back in table order, each descrambled from its own start.
TEST(MapField, DecodePutsEachStoredBlockAtItsTablePosition) {
    // 45 is no multiple of the key's ten bytes. A key that ran on from one block into the next
    // would begin the second block at key byte 5 instead of 0, and the comparison would fail.
    constexpr int kBlock = 45;
    const std::vector<int32_t> numbers = {3, 1002, 2}; // stored order; 1002 is block 2 read modulo 1000
    // Header of 18 bytes, then five bytes for each table entry, then the stored blocks, here from
    // byte 33. The block count stands at byte 5, the block size at byte 14, and an entry's block
    // number begins at its second byte.
    QByteArray field(18 + 5 * 3, '\0');
    putInt32(field, 5, 3);
    putInt32(field, 14, kBlock);
    for (int e = 0; e < 3; ++e) putInt32(field, 18 + 5 * e + 1, numbers[size_t(e)]);
    QByteArray stored;
    // Block b holds the values from b * 100 to b * 100 + 44, thus 0 to 44, 100 to 144 and 200 to
    // 244. The ranges don't overlap and fit in a byte, so each decoded byte tells which stored
    // block it came from.
    for (int b = 0; b < 3; ++b)
        for (int j = 0; j < kBlock; ++j)
            stored.append(static_cast<char>((b * 100 + j) ^ kMapBlobKey[size_t(j) % 10]));
    field.append(stored);
    const QByteArray stream = DecodeMapField(field);
    ASSERT_EQ(stream.size(), 3 * kBlock);
    // The zero-based stored block for each place in the stream: 3 gives 2, 1002 modulo 1000 gives
    // 1, and 2 gives 1 again. A block may thus be named twice, and another, here the first, not at
    // all.
    const int storedAt[] = {2, 1, 1};
    for (int e = 0; e < 3; ++e)
        for (int j = 0; j < kBlock; ++j)
            ASSERT_EQ(static_cast<uint8_t>(stream[e * kBlock + j]), static_cast<uint8_t>(storedAt[e] * 100 + j))
                << e << ' ' << j;
}

TEST(MapField, HostileTablesAreRefused) {
    const QByteArray good = testtown::squareMapField(64);
    // Each block takes five bytes in the table and 64 of data behind the 18-byte header, so a
    // field of three blocks has 18 + 3 * 69 = 225 bytes.
    const int32_t n = static_cast<int32_t>((good.size() - 18) / (5 + 64));
    ASSERT_GT(n, 2);
    // One way to spoil a good field. damage changes the copy it is handed, so the entries of the
    // table don't depend on their order.
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    // Offsets 5 and 14 are the block count and block size, and 19 is the number in the first table
    // entry, 18 + 1. Number 1000 is refused because it is 0 modulo 1000, and numbers start at 1. A
    // size of 0x40000000 with at least three blocks asks for 3 GiB or more, a product that no
    // longer fits a signed 32-bit integer.
    const std::vector<Case> cases = {
        {"empty", [](QByteArray& b) { b.clear(); }},
        {"header cut", [](QByteArray& b) { b.truncate(16); }},
        {"no blocks", [](QByteArray& b) { putInt32(b, 5, 0); }},
        {"negative count", [](QByteArray& b) { putInt32(b, 5, -3); }},
        {"huge count", [](QByteArray& b) { putInt32(b, 5, 0x7FFFFFFF); }},
        {"block size 0", [](QByteArray& b) { putInt32(b, 14, 0); }},
        {"negative block size", [](QByteArray& b) { putInt32(b, 14, -64); }},
        {"blocks beyond the field", [](QByteArray& b) { putInt32(b, 14, 0x40000000); }},
        {"last block cut", [](QByteArray& b) { b.chop(1); }},
        {"block number 0", [](QByteArray& b) { putInt32(b, 19, 0); }},
        {"block number 1000", [](QByteArray& b) { putInt32(b, 19, 1000); }},
        {"block number above N", [n](QByteArray& b) { putInt32(b, 19, n + 1); }},
        {"negative block number", [](QByteArray& b) { putInt32(b, 19, -1); }},
        {"one 2 GiB block in 23 bytes",
         [](QByteArray& b) {
             // 23 bytes are the header and one table entry with no data behind them. Memory
             // reserved for the claimed size before the check could end in bad_alloc, which is no
             // runtime_error, and the expectations below would then fail.
             b.truncate(23);
             putInt32(b, 5, 1);
             putInt32(b, 14, 0x7FFFFFFF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the good field again, so the damage of one case is not carried into the
        // next.
        QByteArray field = good;
        c.damage(field);
        EXPECT_THROW(ValidateMapField(field), std::runtime_error);
        EXPECT_THROW(DecodeMapField(field), std::runtime_error); // on its own too
        EXPECT_THROW(decodeFromDb(field), std::runtime_error);
        // A value that no decoding gives. Finding it unchanged afterwards shows that a failed Take
        // leaves the caller's bytes alone.
        QByteArray ahead("left");
        EXPECT_FALSE(readAhead(field, ahead));
        EXPECT_EQ(ahead, "left");
    }
}

// A read ahead gives its stream once; one of a file that has no map field gives none;
// one that is never taken ends with its owner, mid-read or not.
TEST(MapField, AReadAheadIsTakenOnceOrEndsWithItsOwner) {
    QTemporaryDir dir;
    // A large block is read in more than one piece, so a reader destroyed early can be caught
    // between two pieces.
    const QByteArray field = testtown::squareMapField(1000003);
    plat::db::Connection c;
    const QString path = writeTownDb(dir, field, c);
    {
        TMapFieldAhead ahead(path);
        EXPECT_EQ(ahead.InfoDb(), path);
        QByteArray stream;
        ASSERT_TRUE(ahead.Take(stream));
        EXPECT_EQ(stream, DecodeMapField(field));
        EXPECT_FALSE(ahead.Take(stream));
    }
    // Each reader is destroyed as soon as it is made, and twenty rounds let that moment fall at
    // different points of its work. The test passes when each destructor comes back without a
    // crash or a hang.
    for (int i = 0; i < 20; ++i)
        TMapFieldAhead gone(path);

    // A new, empty stream, so that the last expectation shows that neither of the two failed reads
    // put anything into it.
    QByteArray stream;
    EXPECT_FALSE(TMapFieldAhead(dir.filePath("missing.db")).Take(stream));
    // Opening for the read must not create the file, as SQLite can do for a path that doesn't
    // exist.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.db")));
    c.ExecSQL("DROP TABLE Town");
    EXPECT_FALSE(TMapFieldAhead(path).Take(stream));
    EXPECT_TRUE(stream.isEmpty());
}

TEST(Layers, RulesAtLoad) {
    // Plays the list of rules into a map, where a later entry for a code replaces an earlier one,
    // as it would when the rules are applied in order. A code without a rule is missing from the
    // map, and at() throws for it.
    const auto visibility = [](double scale) {
        std::map<int, bool> v;
        for (const auto& [code, on] : LayersAtLoad(scale, 5, 10, 20)) v[code] = on;
        return v;
    };
    // Scale 1 lies below all three limits, 5, 10 and 20, and scale 30 further down lies above
    // them. Codes 0 and 30 swap their state between the two.
    auto low = visibility(1);
    EXPECT_FALSE(low.at(0));
    EXPECT_TRUE(low.at(30));
    EXPECT_FALSE(low.at(99));
    EXPECT_TRUE(low.at(105));
    auto equal = visibility(20); // neither of the last two rules
    // The comparisons are strict: at exactly 20 the list has no entry for these codes, which is
    // not the same as an entry that hides them.
    EXPECT_EQ(equal.count(99), 0u);
    EXPECT_EQ(equal.count(0), 0u);
    auto high = visibility(30);
    EXPECT_TRUE(high.at(0));
    EXPECT_FALSE(high.at(30));
    EXPECT_TRUE(high.at(1));
    // Above ScaleSCND but below ScaleMA: hidden first, shown again by the later rule.
    const auto between = LayersAtLoad(15, 30, 10, 12);
    EXPECT_EQ(between.front(), std::make_pair(0, false));
    EXPECT_TRUE(std::find(between.begin(), between.end(), std::make_pair(0, true)) != between.end());
    // Codes are looked up, not passed through: 0 gives 3, 1 gives 0, and 5, the first value beyond
    // the known ones, gives -1.
    EXPECT_EQ((std::vector<int>{SmoothingCode(0), SmoothingCode(1), SmoothingCode(2), SmoothingCode(3),
                                SmoothingCode(4), SmoothingCode(5)}),
              (std::vector<int>{3, 0, 1, 2, 4, -1}));
}

// Gives each test a TTown that was not opened from a database, with just the options that saving
// and loading need. TownKey decides the name of the settings file, and messages records what would
// have been shown to the user.
class SettingsFile : public ::testing::Test {
protected:
    SettingsFile() : town(1, QString::fromUtf8("Тестоград"), dir.path(), 2009, 7) {
        EditionTitle = QString::fromUtf8("вельМОРА");
        ShowErrorMessages = true;
        town.Options->TownKey = "testograd";
    }
    // Worked out anew at each call from the current TownKey, so a test that changes the key also
    // changes the file that writeRaw and raw work on.
    QString file() const { return SettingsFileName(*town.Options); }
    // WriteOnly cuts off what the file held before. The QFile closes as it leaves the function, so
    // the bytes are on file before the next read. A failed ASSERT leaves just this helper, not the
    // test that called it.
    void writeRaw(const QByteArray& bytes) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that can't be opened gives the same empty result as an empty one, so tests that use
    // this look for text that must be there.
    QByteArray raw() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Must stay ahead of town: members are initialised in the order of declaration, and town's
    // constructor is given dir.path().
    QTemporaryDir dir;
    testsupport::MessageRecorder messages;
    TTown town;
};

// Saves a full set of options, checks the text of the file, then loads it into a second town. Two
// options are not symmetric: VerTrnsp is written but not read back, and LastSynk is not written at
// all.
TEST_F(SettingsFile, RoundTripWithPointDecimals) {
    TOptions& o = *town.Options;
    o.SprPosition = 1;
    o.MapMove = 2;
    o.VerNdv = 7;
    o.VerAfs = 8;
    o.VerTrnsp = 2;
    o.P1 = 100.25;
    o.P2 = -3.5;
    o.M1 = 1.75;
    o.CC = 0xFFFFFF;
    o.CE = 255;
    o.CEv = 1;
    o.CO = 2;
    o.CM = 3;
    o.CC2 = 4;
    o.CS = 5;
    o.Pseudo3D = true;
    o.Mini = true;
    o.AntiAliasing = 4;
    o.LastSynk = 99;
    WriteSettingsFile(town);
    EXPECT_TRUE(messages.shown.empty());
    const QByteArray text = raw();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << text.constData();
    EXPECT_TRUE(text.contains("<3d>True</3d>"));
    EXPECT_TRUE(text.contains("<p1>100.25</p1>"));
    EXPECT_TRUE(text.contains("<vertrnsp>2</vertrnsp>"));
    EXPECT_FALSE(text.contains("LastSynk"));
    // The closing bracket is part of a name where another element begins with the same letters: a
    // search for <CC would also find <CC2, and <CE would find <CEv.
    const QList<QByteArray> order = {"sprposition", "mapmove", "verndv", "verafs", "vertrnsp", "p1", "p2", "m1",
                                     "CC>",         "CE>",     "CEv",    "CO>",    "CM>",      "CC2", "CS>", "3d>",
                                     "mini",        "AntiAliasing"};
    qsizetype at = 0;
    for (const QByteArray& name : order) {
        // The search goes on from the last hit, so an element that is missing or stands too early
        // gives -1, which fails the comparison just like a wrong order.
        const qsizetype next = text.indexOf("<" + name, at);
        EXPECT_GT(next, at) << name.constData();
        at = next;
    }

    // Same folder and key, hence the same file, but new options. What is found in back has to come
    // from the file and not from the values set above.
    TTown back(1, town.Name, dir.path(), 2009, 7);
    back.Options->TownKey = "testograd";
    ASSERT_TRUE(ReadSettingsFile(back));
    const TOptions& b = *back.Options;
    EXPECT_EQ(b.SprPosition, 1);
    EXPECT_EQ(b.MapMove, 2);
    EXPECT_EQ(b.VerNdv, 7);
    EXPECT_EQ(b.VerAfs, 8);
    EXPECT_EQ(b.VerTrnsp, 0); // written, never read
    EXPECT_EQ(b.P1, 100.25);
    EXPECT_EQ(b.P2, -3.5);
    EXPECT_EQ(b.M1, 1.75);
    EXPECT_EQ((std::vector<int>{b.CC, b.CE, b.CEv, b.CO, b.CM, b.CC2, b.CS}),
              (std::vector<int>{0xFFFFFF, 255, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(b.Pseudo3D);
    EXPECT_TRUE(b.Mini);
    EXPECT_EQ(b.AntiAliasing, 4);
    // Stays 0 because the 99 set above was not saved.
    EXPECT_EQ(b.LastSynk, 0);
}

TEST_F(SettingsFile, ReadingAcceptsCommaAndStopsAtAnEmptyElement) {
    writeRaw("<?xml version=\"1.0\" encoding=\"utf-8\"?><Options><p1>12,5</p1><m1>0.5</m1><3d>False</3d>"
             "<LastSynk>39845,5</LastSynk></Options>");
    // Values that differ from both the default and the file, so it shows which fields the reading
    // touched: CC has no element and keeps 77, while the 3d element turns Pseudo3D off.
    town.Options->CC = 77;
    town.Options->Pseudo3D = true;
    ASSERT_TRUE(ReadSettingsFile(town));
    EXPECT_EQ(town.Options->P1, 12.5);
    EXPECT_EQ(town.Options->M1, 0.5);
    EXPECT_FALSE(town.Options->Pseudo3D);
    EXPECT_EQ(town.Options->LastSynk, 39845.5);
    EXPECT_EQ(town.Options->CC, 77); // missing elements leave their fields

    writeRaw("<?xml version=\"1.0\"?><Options><sprposition>1</sprposition><mapmove></mapmove>"
             "<CC>5</CC></Options>");
    // Reading stops at the empty mapmove and reports failure, but doesn't undo what came before:
    // sprposition has been taken, and CC behind it keeps 77.
    EXPECT_FALSE(ReadSettingsFile(town));
    EXPECT_EQ(town.Options->SprPosition, 1);
    EXPECT_EQ(town.Options->CC, 77);

    writeRaw("not xml at all");
    EXPECT_FALSE(ReadSettingsFile(town));
    // Nested deeper than its settings, a file does not parse: the check stops at
    // the first element inside a setting (the third start tag). A setting never
    // takes in the text of an element inside it.
    writeRaw("<Options><p1>7" + QByteArray(40000 * 3, 'x').replace("xxx", "<a>") + "</p1></Options>");
    // The counter runs on over all parses of the process, so the test takes the difference:
    // Options, p1 and the first a make three elements.
    const long long checked = plat::XmlDepthCheckedElements();
    EXPECT_FALSE(ReadSettingsFile(town));
    EXPECT_EQ(plat::XmlDepthCheckedElements() - checked, 3);
    EXPECT_EQ(town.Options->P1, 12.5);
    // The root and its settings are read; one element more is refused.
    writeRaw("<Options><p1>7</p1></Options>");
    EXPECT_TRUE(ReadSettingsFile(town));
    EXPECT_EQ(town.Options->P1, 7);
    // One file has the extra level inside a known setting, the other inside an unknown one that
    // follows a good p1. P1 stays 7 in both, so the depth is checked before a value is taken,
    // unlike the empty element above, which lets earlier values through.
    for (const char* deeper :
         {"<Options><p1>8<b/></p1></Options>", "<Options><p1>8</p1><x><y/></x></Options>"}) {
        writeRaw(deeper);
        EXPECT_FALSE(ReadSettingsFile(town)) << deeper;
        EXPECT_EQ(town.Options->P1, 7) << deeper;
    }
    QFile::remove(file());
    EXPECT_FALSE(ReadSettingsFile(town));
    // ShowErrorMessages is on in this fixture, so the silence after all these failures is the
    // reader's own: it reports them by its return value alone.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsFile, WriterKeepsOtherElementsAndAppendsMissingOnes) {
    writeRaw("<?xml version=\"1.0\" encoding=\"utf-8\"?><Options><own>x</own><mapmove>9</mapmove></Options>");
    town.Options->MapMove = 1;
    WriteSettingsFile(town);
    const QByteArray text = raw();
    EXPECT_TRUE(text.contains("<own>x</own>"));
    EXPECT_TRUE(text.contains("<mapmove>1</mapmove>"));
    // In a new file sprposition comes first. Here mapmove was in the file already and is changed
    // in place, while the missing elements are added behind it, which turns the order round.
    EXPECT_LT(text.indexOf("<mapmove>"), text.indexOf("<sprposition>"));
    EXPECT_TRUE(text.contains("<AntiAliasing>"));
}

TEST_F(SettingsFile, FileThatDoesNotParseIsSetAsideAndWrittenAnew) {
    // A different root element, a file cut off inside a tag, text without markup, and no bytes at
    // all.
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?><Settings/>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Options><sprposition>1</sprpos",
        "not xml at all",
        "",
    };
    for (const QByteArray& bad : cases) {
        SCOPED_TRACE(bad.constData());
        writeRaw(bad);
        town.Options->MapMove = 2;
        WriteSettingsFile(town);
        EXPECT_TRUE(messages.shown.empty());
        const QDir folder = QFileInfo(file()).dir();
        // The old file is renamed with a .bad- ending in the same folder, so what the user had can
        // still be recovered byte for byte.
        const QStringList aside = folder.entryList({QFileInfo(file()).fileName() + ".bad-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(folder.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bad);
        // Each round expects exactly one file set aside. Left in place, this one would make it two
        // in the next round.
        kept.remove();
        TTown back(1, town.Name, dir.path(), 2009, 7);
        back.Options->TownKey = "testograd";
        ASSERT_TRUE(ReadSettingsFile(back));
        EXPECT_EQ(back.Options->MapMove, 2);
        // The next save finds a good file.
        WriteSettingsFile(town);
        EXPECT_TRUE(folder.entryList({QFileInfo(file()).fileName() + ".bad-*"}).isEmpty());
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(SettingsFile, TemporariesOfAKilledSaveAreRemovedAtTheNextSave) {
    // The first save puts the real file and its folder in place, so that the files made below have
    // somewhere to go.
    WriteSettingsFile(town);
    const QFileInfo info(file());
    // A leftover is the settings file's own name, a point and six letters or digits. The names to
    // keep each miss that pattern: a longer ending with dashes, one of just three letters, and the
    // right ending on another file's name.
    const QStringList left = {info.fileName() + ".Ab12Cd", info.fileName() + ".zzzzzz"};
    const QStringList kept = {info.fileName() + ".bad-20090701-120000", info.fileName() + ".old", "other.xml.Ab12Cd"};
    for (const QString& name : left + kept) {
        QFile f(info.dir().filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    WriteSettingsFile(town);
    for (const QString& name : left) EXPECT_FALSE(info.dir().exists(name)) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(info.dir().exists(name)) << name.toStdString();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsFile, KeysThatLeaveTheUserFolderAreRefused) {
    // Both kinds of slash are refused, and two points in a row even in the middle of a name. A
    // single point is allowed, as town.v2 below shows.
    for (const char* key : {"../evil", "a/b", "a\\b", "..", "x..y"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(SettingsFileName("/home/u/data", QString::fromUtf8(key)).isEmpty());
        town.Options->TownKey = QString::fromUtf8(key);
        EXPECT_FALSE(ReadSettingsFile(town));
        WriteSettingsFile(town);
    }
    QString folder;
    TWorld::GetUserDataFolder(folder);
    // This is where the first key would have led if it had simply been joined to the folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("../evil.xml")));
    EXPECT_EQ(SettingsFileName("/home/u/data", ""), "/home/u/data/.xml");
    EXPECT_EQ(SettingsFileName("/home/u/data", "town.v2"), "/home/u/data/town.v2.xml");
}

// Adds the real set-up to TownFixture, so LoadTown goes through the whole opening. The tests add
// their towns first, then call open() once. Further towns are loaded with LoadTown alone, in the
// same window.
class Setup : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        installSetUp();
        // Settings files of earlier tests share the per-user folder.
        QString folder;
        TWorld::GetUserDataFolder(folder);
        // A settings file wins over the values of the Town row, so an alpha.xml left by another
        // test would change the scale and colours that a later one expects.
        for (const QString& name : QDir(folder).entryList({"*.xml"}, QDir::Files)) QDir(folder).remove(name);
    }

    // A complete town; change returns the database before it is written.
    QString addCompleteTown(const QString& name, const std::function<void(townbuilder::InfoDb&)>& change = {}) {
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.File = testtown::squareMapField();
        // The lower-case name becomes the town's key. For Alpha, the settings file is thus
        // alpha.xml and the user's data lie in userTownFolder("alpha").
        db.Town.Town = name.toLower();
        // Runs after the defaults are filled in, so a test can alter any of them, the encoded map
        // field included.
        if (change) change(db);
        const QString f = addTown(name, db);
        testtown::writeTownExtras(f);
        return f;
    }

    // Scanning finds the towns on disk, so they have to be added before this call. It also makes
    // the form, which is why a test that needs the same window for a second town doesn't call it
    // twice.
    bool open(const QString& name) {
        scan();
        makeForm();
        return LoadTown(name, true);
    }
};

TEST_F(Setup, CompleteTownOpensWithoutMessages) {
    const QString f = addCompleteTown("Alpha");
    ASSERT_TRUE(open("Alpha"));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
    TTown& t = townNamed("Alpha");
    ASSERT_NE(t.Map, nullptr);
    EXPECT_EQ(t.Map->ObjectCount(), 2);
    EXPECT_TRUE(MapReady);
    EXPECT_EQ(t.Options->TownKey, "alpha");
    EXPECT_EQ(t.Options->Period, QString::fromUtf8("Июль ' 2009"));
    // No settings file: the view and the looks come from the table.
    EXPECT_EQ(t.Options->CC, 0xFFFFFF);
    EXPECT_EQ(t.Options->AntiAliasing, 3);
    EXPECT_EQ(t.Map->Scale(), 1.5);
    EXPECT_EQ(t.Map->Options().AntiAliasing, zevSmoothingModeHighQuality);
    EXPECT_EQ(DataModule1->ZevIcon->LibraryCount(), 1);
    // Made on the first opening, in the user's folder; the town folder gains nothing.
    EXPECT_TRUE(QFileInfo::exists(userTownFolder("alpha") + "/user.db"));
    EXPECT_FALSE(QFileInfo::exists(QDir(f).filePath("user.db")));
    EXPECT_TRUE(DataModule1->ADOUserConnection.Connected());
    EXPECT_FALSE(t.Base->Topics.empty());
    EXPECT_FALSE(t.Base->Streets.empty());
    EXPECT_EQ(t.Tips, (QStringList{QString::fromUtf8("Совет первый"), QString::fromUtf8("Совет второй")}));
}

// The first drawing has house numbers of the opening scale, not the map's default size.
TEST_F(Setup, HouseNumbersFollowTheOpeningScale) {
    addCompleteTown("Alpha", [](townbuilder::InfoDb& db) {
        db.Town.M1 = 300;
        db.Town.Font = 20;
        db.Town.MaxScale = 500;
    });
    ASSERT_TRUE(open("Alpha"));
    TTown& t = townNamed("Alpha");
    ASSERT_EQ(t.Map->Scale(), 300);
    EXPECT_EQ(int(t.Map->Options().mpNumberDomSizeFont), 15); // Trunc(300 / 20)
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

// The start window's bar follows the reading of the map before the set-up's own steps.
TEST_F(Setup, StartWindowBarFollowsTheMapLoad) {
    townbuilder::MapStreamPlan plan = testtown::squareMap();
    while (plan.Objects.size() < 250) {
        plan.Objects.push_back(plan.Objects.front());
        // The size is taken after the push, so the copies are numbered by their place in the list,
        // up to 250, and don't keep the ID of the object they were copied from.
        plan.Objects.back().ID = int32_t(plan.Objects.size());
    }
    addCompleteTown("Alpha", [&](townbuilder::InfoDb& db) {
        db.Town.File = townbuilder::mapFieldBytes(townbuilder::mapStreamBytes(plan), 64, 7, 0);
    });
    std::vector<int> values;
    // Listens to the bar before the real InitSession starts, as values set earlier would be
    // missed. The start window may be absent, hence the null check.
    ui->on.InitSession = [&](TTown& t) {
        if (t.Splash != nullptr)
            QObject::connect(t.Splash->sProgressBar1, &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
        InitSession(t);
    };
    ASSERT_TRUE(open("Alpha"));
    ASSERT_EQ(townNamed("Alpha").Map->ObjectCount(), 250);
    // Gives the place of the first occurrence of v, or the length of the list when v did not
    // occur. Comparing two such places compares the times at which the bar reached the values.
    const auto at = [&](int v) { return std::find(values.begin(), values.end(), v) - values.begin(); };
    ASSERT_LT(size_t(at(100)), values.size()) << ::testing::PrintToString(values);
    EXPECT_LT(at(40), at(80));
    EXPECT_LT(at(80), at(100));
    EXPECT_LT(at(100), at(101));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(Setup, SettingsFileTakesPrecedenceOverTheTable) {
    addCompleteTown("Alpha");
    QString folder;
    TWorld::GetUserDataFolder(folder);
    QFile f(QDir(folder).filePath("alpha.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><Options><p1>-50</p1><p2>-60</p2><m1>2.5</m1>"
            "<sprposition>1</sprposition><AntiAliasing>0</AntiAliasing></Options>");
    // Closed by hand because f lives until the end of the test, and the text has to be on file
    // before the opening reads it.
    f.close();
    ASSERT_TRUE(open("Alpha"));
    TTown& t = townNamed("Alpha");
    EXPECT_EQ(t.Options->SprPosition, 1);
    // The row holds 0xFFFFFF for this, as the test of the complete town shows. A settings file
    // that can be read replaces the row's looks as a whole, not field by field.
    EXPECT_EQ(t.Options->CC, 0); // not in the file
    EXPECT_EQ(t.Map->Scale(), 2.5);
    EXPECT_EQ(t.Map->XWind(), -50.0f);
    EXPECT_EQ(t.Map->Options().AntiAliasing, zevSmoothingModeNone);
}

TEST_F(Setup, ViewOutsideTheMapFallsBackAndNoScaleBelowOneIsApplied) {
    addCompleteTown("Alpha", [](townbuilder::InfoDb& db) {
        db.Town.P1 = 5e6;
        db.Town.P2 = 5e6;
        db.Town.M1 = 0;
    });
    ASSERT_TRUE(open("Alpha"));
    TTown& t = townNamed("Alpha");
    // M1 0 reads as 10; the fallback's 0 is not applied.
    EXPECT_EQ(t.Map->Scale(), 10.0);
    EXPECT_EQ(t.Options->M1, 10.0);
    EXPECT_EQ(t.Map->XWind(), 5e6f);
}

TEST_F(Setup, MissingOptionalPartsLetTheOpeningGoOn) {
    // damage spoils the finished town folder. expected is a function because some messages contain
    // paths that are known only once the town has been built.
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> damage;
        std::function<QStringList(const QString& folder, const QString& key)> expected;
    };
    // A folder named user.db plays the file that can't be read. The last case has nothing to
    // damage, as the town is built without a transp.db although its row asks for transport. That
    // is passed over in silence.
    const std::vector<Case> cases = {
        {"no pict.lib", [](const QString& f) { QFile::remove(QDir(f).filePath("pict.lib")); },
         [](const QString&, const QString&) { return QStringList{ErrorMessage(14)}; }},
        // Nothing to take over: a fresh one is made for the user, who is told.
        {"a user.db in the town folder that cannot be read",
         [](const QString& f) { QDir(f).mkdir("user.db"); },
         [this](const QString& f, const QString& key) {
             return QStringList{
                 QString::fromUtf8("Файл пользовательских данных \"%1\" в папке города не читается. "
                                   "Для ваших комментариев и закладок создан новый файл \"%2\".")
                     .arg(QDir(f).filePath("user.db"), userTownFolder(key) + "/user.db")};
         }},
        {"no transp.db", [](const QString&) {}, [](const QString&, const QString&) { return QStringList(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // Each case gets a fixture of its own inside one test. The pair is called in this order
        // because the framework has already run SetUp once and will run TearDown once more at the
        // end.
        TearDown();
        SetUp();
        // A new name gives a new key and with it a user's folder in which no earlier case has left
        // a user.db.
        const QString name = QString("Town%1").arg(++n);
        const QString f = addCompleteTown(name, [](townbuilder::InfoDb& db) { db.Town.Trnsp = true; });
        c.damage(f);
        ASSERT_TRUE(open(name));
        EXPECT_EQ(messages.texts(), c.expected(f, name.toLower()));
        TTown& t = townNamed(name);
        EXPECT_EQ(t.Map->ObjectCount(), 2);
        EXPECT_TRUE(MapReady);
        // Rubrics and streets of the directory do not depend on user.db.
        EXPECT_FALSE(t.Base->Topics.empty());
        EXPECT_FALSE(t.Base->Streets.empty());
    }
}

TEST_F(Setup, PictLibErrorIsShownEvenWithMessagesOff) {
    const QString f = addCompleteTown("Alpha");
    QFile::remove(QDir(f).filePath("pict.lib"));
    ShowErrorMessages = false;
    ASSERT_TRUE(open("Alpha"));
    EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(14)});
}

TEST_F(Setup, TransportDatabaseIsConnectedWithoutUserDb) {
    const QString f = addCompleteTown("Alpha", [](townbuilder::InfoDb& db) { db.Town.Trnsp = true; });
    townbuilder::writeTranspDb(QDir(f).filePath("transp.db"), townbuilder::TranspDb{});
    // The user's folder for the town is taken by a file: no user.db can be made.
    QDir().mkpath(userTownFolder(""));
    ASSERT_TRUE(testsupport::writeFileBytes(userTownFolder("alpha"), "x"));
    int resets = 0;
    ui->on.ResetTransportPanel = [&](TTown&) { ++resets; };
    ASSERT_TRUE(open("Alpha"));
    EXPECT_TRUE(DataModule1->ADOTranspConnect.Connected());
    EXPECT_EQ(resets, 1);
}

TEST_F(Setup, TownSetUpLoadsTheTransport) {
    const QString f = addCompleteTown("Alpha", [](townbuilder::InfoDb& db) { db.Town.Trnsp = true; });
    townbuilder::TranspDb transp;
    transp.Types = {{1, QString::fromUtf8("Автобус")}};
    // Chosen so that the two orders differ: as text "10" comes before "2", as numbers it comes
    // after. The test expects "2" first.
    transp.Routes = {{1, "10", 0, 0, 1}, {2, "2", 0, 0, 1}};
    // Two of the three rows share a name, and the loaded transport has two stations: rows with the
    // same name end up as one.
    transp.Stations = {{1, QString::fromUtf8("Площадь"), 1}, {2, QString::fromUtf8("Площадь"), 2}, {3, "Park", 3}};
    townbuilder::writeTranspDb(QDir(f).filePath("transp.db"), transp);
    int resets = 0;
    ui->on.ResetTransportPanel = [&](TTown& t) {
        ++resets;
        EXPECT_NE(t.Transport, nullptr); // the reset sees the loaded data
    };
    ASSERT_TRUE(open("Alpha"));
    const TTown& t = townNamed("Alpha");
    ASSERT_NE(t.Transport, nullptr);
    ASSERT_EQ(t.Transport->Routes.size(), 2u);
    EXPECT_EQ(t.Transport->Routes[0]->Name, "2");
    EXPECT_EQ(t.Transport->Stations.size(), 2u);
    EXPECT_EQ(resets, 1);
}

TEST_F(Setup, BrokenTransportDatabaseLeavesTheTownOpenWithoutTransport) {
    const QString f = addCompleteTown("Alpha", [](townbuilder::InfoDb& db) { db.Town.Trnsp = true; });
    townbuilder::writeGarbageFile(QDir(f).filePath("transp.db"));
    ASSERT_TRUE(open("Alpha"));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
    const TTown& t = townNamed("Alpha");
    EXPECT_EQ(t.Map->ObjectCount(), 2);
    // Either form will do for the rest of the program: no transport object, or one without routes
    // and stations.
    EXPECT_TRUE(t.Transport == nullptr || (t.Transport->Routes.empty() && t.Transport->Stations.empty()));
}

TEST_F(Setup, CorruptMapFieldIsNotLoaded) {
    // Offset 19 is the number in the first table entry, and 0 names no block. The town still
    // opens, with message 15 and an empty map.
    addCompleteTown("Alpha", [](townbuilder::InfoDb& db) { putInt32(db.Town.File, 19, 0); });
    ASSERT_TRUE(open("Alpha"));
    EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(15)});
    EXPECT_EQ(townNamed("Alpha").Map->ObjectCount(), 0);
    EXPECT_TRUE(MapReady);
}

TEST_F(Setup, MapIsReadAgainAfterADecodingFailure) {
    addCompleteTown("Alpha");
    ASSERT_TRUE(open("Alpha"));
    TTown& t = townNamed("Alpha");
    ASSERT_EQ(t.Map->ObjectCount(), 2);
    int loads = 0;
    // Set after the opening, so only the second load is counted.
    t.Map->OnAfterLoad = [&](QObject*) { ++loads; };
    // The field is damaged after the town opened; reading the map again fails to decode it.
    DataModule1->ADOConnection1.ExecSQL("UPDATE Town SET file = x'00'");
    // Reopening the table makes it read the changed row, which LoadFromBase then works from.
    DataModule1->TblOptions.Close();
    DataModule1->TblOptions.Open();
    messages.shown.clear();
    LoadFromBase();
    EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(15)});
    // The load step still ran: the old map is gone, not shown as if it were the stored one.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(t.Map->ObjectCount(), 0);
}

TEST_F(Setup, NoTipsTableGivesTheBuiltInTips) {
    const QString f = addCompleteTown("Alpha");
    {
        // The scope ends this connection before the town is opened on the same file.
        plat::db::Connection c;
        c.Open(QDir(f).filePath("info.db"));
        c.ExecSQL("DROP TABLE Tips");
    }
    ASSERT_TRUE(open("Alpha"));
    const QStringList& tips = townNamed("Alpha").Tips;
    ASSERT_EQ(tips.size(), 14);
    EXPECT_EQ(tips[0], QString::fromUtf8("В вельМОРА Alpha есть Афиша всей культурной жизни города! Театры, музеи, "
                                         "кино, клубы, цирк, концерты, спортивные события и многое другое.."));
    EXPECT_EQ(tips[7], QString::fromUtf8("Что в вельМОРА Alpha можно расположить справочник как слева, так и справа."));
}

// The marks are the user's: they come from the user's own comments, and the
// directory, which every user shares, is never written.
// The set-up shows what it read in the rubric and bookmark lists; a town without
// rubrics leaves the rubric list as it was, an empty bookmark table empties its list.
TEST_F(Setup, TheSetUpListsTheRubricsAndBookmarksItRead) {
    addCompleteTown("Alpha");
    addCompleteTown("Beta", [](townbuilder::InfoDb& db) {
        // Rubrics come from the cards and from the extra list, so both have to be emptied for a
        // town without any.
        for (auto& c : db.Cards)
            c.Rubrics.clear();
        db.ExtraRubrics.clear();
    });
    townbuilder::UserDb user;
    user.Bookmarks = {{QString::fromUtf8("Дом"), 2.5, 10, 20}, {QString::fromUtf8("Работа"), 3, 30, 40}};
    QDir().mkpath(userTownFolder("alpha"));
    townbuilder::writeUserDb(userTownFolder("alpha") + "/user.db", user);
    const auto items = [](const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };
    ASSERT_TRUE(open("Alpha"));
    const QListWidget* rubrics = form->UserData->rubrics().sListBox1;
    const QListWidget* marks = form->UserData->bookmarks().lbMapBookmark;
    QStringList topics;
    for (const auto& r : townNamed("Alpha").Base->Topics)
        topics << r->Name;
    // With no topics for Alpha, the later check that Beta leaves the list as it was would prove
    // nothing.
    ASSERT_FALSE(topics.isEmpty());
    EXPECT_EQ(items(rubrics), topics);
    EXPECT_EQ(items(marks), (QStringList{QString::fromUtf8("Дом"), QString::fromUtf8("Работа")}));

    // Loaded straight away and not through open(), which would make another form and leave rubrics
    // and marks pointing into the old one.
    ASSERT_TRUE(LoadTown("Beta", true));
    EXPECT_TRUE(townNamed("Beta").Base->Topics.empty());
    EXPECT_EQ(items(rubrics), topics);
    EXPECT_TRUE(items(marks).isEmpty());
}

TEST_F(Setup, SynkDbMarksCommentedCardsOnceWithoutWritingTheDirectory) {
    const QString f = addCompleteTown("Alpha");
    townbuilder::UserDb user;
    user.Comments = {{101, QString::fromUtf8("хорошо")}};
    QDir().mkpath(userTownFolder("alpha"));
    townbuilder::writeUserDb(userTownFolder("alpha") + "/user.db", user);
    const QByteArray directory = testsupport::fileBytes(QDir(f).filePath("info.db"));
    ASSERT_TRUE(open("Alpha"));
    TTown& t = townNamed("Alpha");
    EXPECT_EQ(t.Base->CommentIds, std::vector<int32_t>{101});
    plat::db::Connection& info = DataModule1->ADOConnection1;
    plat::db::Connection& userDb = DataModule1->ADOUserConnection;
    ASSERT_EQ(count(info, "SELECT COUNT(*) FROM synk"), 0);
    // Emptied by hand, so that what stands in it afterwards tells whether SynkDB did the marking
    // or found nothing to do.
    t.Base->CommentIds.clear();
    SynkDB();
    EXPECT_EQ(t.Base->CommentIds, std::vector<int32_t>{101});
    EXPECT_EQ(count(info, "SELECT COUNT(*) FROM Main WHERE ucomment <> 0"), 0);
    EXPECT_EQ(count(info, "SELECT COUNT(*) FROM synk"), 0);
    // The date is noted in the user's database. The second call finds it there, marks nothing and
    // adds no row.
    EXPECT_EQ(count(userDb, "SELECT COUNT(*) FROM synk"), 1);
    t.Base->CommentIds.clear();
    SynkDB(); // the dates are equal now
    EXPECT_TRUE(t.Base->CommentIds.empty());
    EXPECT_EQ(count(userDb, "SELECT COUNT(*) FROM synk"), 1);
    EXPECT_EQ(testsupport::fileBytes(QDir(f).filePath("info.db")), directory);
    // A directory of another date: marked once more.
    info.Close();
    plat::db::Connection replaced;
    replaced.Open(QDir(f).filePath("info.db"));
    replaced.ExecSQL("INSERT INTO synk (synk_date) VALUES (40000.5)");
    replaced.Close();
    TDataModule1::ConnectTownDb(info, t, "info.db");
    t.Options->LastSynk = 0;
    SynkDB();
    EXPECT_EQ(t.Base->CommentIds, std::vector<int32_t>{101});
    // The new date differs from the one noted before, so the cards are marked again and a second
    // row is added. The call after that finds equal dates and leaves the count at 2.
    EXPECT_EQ(count(userDb, "SELECT COUNT(*) FROM synk"), 2);
    SynkDB();
    EXPECT_EQ(count(userDb, "SELECT COUNT(*) FROM synk"), 2);
    // This one row is the test's own insert, so SynkDB itself wrote nothing to the directory.
    EXPECT_EQ(count(info, "SELECT COUNT(*) FROM synk"), 1);
}

TEST_F(Setup, OpeningATownAsksTheEditionSiteForItsUpdateVersion) {
    testsupport::LoopbackHttpServer site;
    site.route("/upd/", {200, "3"});
    // The base address ends in a slash and the path asked for begins with one, so the last
    // character is taken off.
    WebSites().Editions[1] = site.baseUrl().chopped(1); // вельМОРА
    World->UserId = "424242";
    World->LastUpdate = 2;
    // An empty file will do: ShellRecorder notes the start that is asked for, and no program has
    // to run.
    QFile updater(dir.filePath("program/updater"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.close();
    addCompleteTown("Alpha");
    testsupport::ShellRecorder shell;
    ASSERT_TRUE(open("Alpha"));
    // The check waits on the network: it runs once the opening is over, from the event loop.
    EXPECT_TRUE(site.requests.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.calls.empty(); }, testsupport::kHangGuardMs));
    // The table of sites is shared by all tests. It is put back before the ASSERTs that follow,
    // since a failing one would leave the test at that point.
    ResetWebSites();
    ASSERT_EQ(site.requests.size(), 1u);
    EXPECT_EQ(site.requests[0].target, "/upd/?town=alpha&userid=424242&ver=39995"); // the first of July 2009
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].what, "start");
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

// The answered version is kept: the next opening starts the update centre only for a newer one.
TEST_F(Setup, AnAnsweredVersionStartsTheUpdateCentreOnce) {
    testsupport::LoopbackHttpServer site;
    // A version with a decimal comma, read as 3.5 below.
    site.route("/upd/", {200, "3,5"});
    WebSites().Editions[1] = site.baseUrl().chopped(1);
    World->LastUpdate = 2;
    QFile updater(dir.filePath("program/updater"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.close();
    addCompleteTown("Alpha");
    addCompleteTown("Beta");
    testsupport::ShellRecorder shell;
    // requests is the number of questions since the start of the test, not for this opening alone.
    // The loop waits on that number and not on the shell, because an opening may rightly end
    // without a start.
    const auto openAndAsk = [&](const QString& name, size_t requests) {
        ASSERT_TRUE(LoadTown(name, true));
        QElapsedTimer wait;
        wait.start();
        while (site.requests.size() < requests && wait.elapsed() < testsupport::kHangGuardMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass gives events still in the queue their turn before the counts are compared,
        // so a question too many would show up as well.
        QCoreApplication::processEvents();
        ASSERT_EQ(site.requests.size(), requests);
    };
    scan();
    makeForm();
    openAndAsk("Alpha", 1);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(World->LastUpdate, 3.5);
    // 3.5 is above the initial 2 and started the update centre. The same answer for Beta is not
    // above the 3.5 now stored, and the 4 further down is.
    openAndAsk("Beta", 2);
    EXPECT_EQ(shell.calls.size(), 1u); // the same version again
    site.route("/upd/", {200, "4"});
    // A loaded town would just be activated. Closing its tab first makes the next LoadTown a full
    // opening, which asks again.
    CloseTownTab(Form1->spcTowns->indexOf(qobject_cast<QWidget*>(townNamed("Beta").TabSheet.data())));
    openAndAsk("Beta", 3);
    EXPECT_EQ(shell.calls.size(), 2u);
    EXPECT_DOUBLE_EQ(World->LastUpdate, 4);
    ResetWebSites();
}

// The set-up leaves the check to the window's first frame, and asks once that is shown.
TEST_F(Setup, TheSetUpAsksForTheUpdateVersionOnceTheFirstFrameIsShown) {
    testsupport::LoopbackHttpServer site;
    site.route("/upd/", {200, "3"});
    WebSites().Editions[1] = site.baseUrl().chopped(1);
    addCompleteTown("Alpha");
    // Both start with values the test would reject, so it also fails if the handler is not run at
    // all.
    size_t beforeFrame = 99, afterFrame = 0;
    int waiting = 0;
    ui->on.InitSession = [&](TTown& t) {
        FakeTownUi window;
        // With the frame held, what the set-up leaves for later waits until PaintFirstFrame. That
        // splits the run in two: five passes of the event loop before it must bring no question,
        // and the one question has reached the site when it returns.
        window.holdFirstFrame = true;
        InitSession(t);
        waiting = window.count("AfterFirstFrame");
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        beforeFrame = site.requests.size();
        window.PaintFirstFrame();
        afterFrame = site.requests.size();
    };
    ASSERT_TRUE(open("Alpha"));
    ResetWebSites();
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(beforeFrame, 0u);
    EXPECT_EQ(afterFrame, 1u);
}

// A town opened in a shown window that paints nothing yet, as at start-up; its edition
// site answers the update-version question.
class SetupOnScreen : public Setup {
protected:
    // A member because the question comes after openUnpainted has returned, and the server has to
    // be there to answer it.
    testsupport::LoopbackHttpServer site;

    void openUnpainted() {
        site.route("/upd/", {200, "3"});
        WebSites().Editions[1] = site.baseUrl().chopped(1);
        addCompleteTown("Alpha");
        scan();
        makeForm();
        // The order matters: the window is shown and exposed while it can still paint, and only
        // then are updates switched off. The town is thus loaded into a visible window whose first
        // frame with it is held back.
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->setUpdatesEnabled(false);
        ASSERT_TRUE(LoadTown("Alpha", true));
    }
};

// On screen, the window shows the town's first frame before the check waits on the
// network: nothing is asked before the frame, and one question after it.
TEST_F(SetupOnScreen, AShownWindowAsksForTheUpdateVersionAfterTheTownsFirstFrame) {
    openUnpainted();
    // A failed ASSERT in the helper returns from the helper only, so the test has to stop by
    // itself.
    if (HasFatalFailure()) return;
    TCartorix* map = townNamed("Alpha").Map;
    ASSERT_NE(map, nullptr);
    int mapPaints = 0;
    // Counts the paint events and returns false, which lets them go on to the map.
    EventHook paints(map, [&](QEvent* e) {
        if (e->type() == QEvent::Paint) ++mapPaints;
        return false;
    });
    // This delivers posted events but runs no timers or sockets, so the question that a window
    // without a frame asks after a moment can't come in here.
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(site.requests.empty());
    EXPECT_EQ(mapPaints, 0);
    // Allows painting again, which brings the frame that the question waits for.
    form->setUpdatesEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !site.requests.empty(); }, testsupport::kHangGuardMs));
    EXPECT_GT(mapPaints, 0);
    // A second frame, and then up to 200 ms of events: the question belongs to the first frame and
    // must not be repeated.
    map->repaint();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ResetWebSites();
    EXPECT_EQ(site.requests.size(), 1u);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

// A shown window that paints nothing (minimised, on another desktop) is asked for
// its town all the same, a moment later.
TEST_F(SetupOnScreen, AWindowThatDoesNotPaintStillAsksForTheUpdateVersion) {
    openUnpainted();
    if (HasFatalFailure()) return;
    // Updates stay off here, so no frame can set off the question. It has to come by the passing
    // of time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !site.requests.empty(); }, testsupport::kHangGuardMs));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ResetWebSites();
    EXPECT_EQ(site.requests.size(), 1u);
}

TEST_F(Setup, AClosedTownAsksForNoUpdateVersion) {
    testsupport::LoopbackHttpServer site;
    site.route("/upd/", {200, "3"});
    WebSites().Editions[1] = site.baseUrl().chopped(1);
    addCompleteTown("Alpha");
    ASSERT_TRUE(open("Alpha"));
    // No event pass lies between the opening and this call, so the check is still pending when its
    // town goes. The passes below would let it run.
    CloseTownTab(Form1->spcTowns->indexOf(qobject_cast<QWidget*>(townNamed("Alpha").TabSheet.data())));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ResetWebSites();
    EXPECT_TRUE(site.requests.empty());
}

// The autoload rubric places its markers after the set-up: the map is drawn once, with them.
TEST_F(Setup, TheOpeningDrawsTheMapOnce) {
    addCompleteTown("Alpha");
    int draws = 0;
    ui->on.InitSession = [&](TTown& t) {
        // Has to be set before the real InitSession, or a drawing made during the set-up would be
        // missed.
        t.Map->OnAfterRisovan = [&](QPainter&) { ++draws; };
        InitSession(t);
    };
    ASSERT_TRUE(open("Alpha"));
    TTown& t = townNamed("Alpha");
    EXPECT_EQ(draws, 1);
    // The single drawing was made at the map's final size and left nothing marked for redrawing,
    // so showing the window does not need another.
    EXPECT_EQ(t.Map->Picture().size(), t.Map->size());
    EXPECT_FALSE(t.Map->Dirty);
    EXPECT_TRUE(messages.shown.empty()) << qPrintable(messages.texts().join(" | "));
}

TEST_F(Setup, AHiddenMinimapGetsItsOverviewWhenShown) {
    addCompleteTown("Alpha");
    addCompleteTown("Beta");
    scan();
    makeForm();
    TfMinimap minimap(form->Shell());
    form->SetMinimap(&minimap);
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& alpha = townNamed("Alpha");
    EXPECT_EQ(alpha.Map->SmallView(), minimap.SmallPreView);
    EXPECT_TRUE(alpha.Map->OverviewBitmap.isNull()) << "nobody sees it: not rendered";
    EXPECT_TRUE(minimap.SmallPreView->Picture().isNull());
    minimap.show();
    EXPECT_FALSE(alpha.Map->OverviewBitmap.isNull());
    EXPECT_EQ(minimap.SmallPreView->Picture().size(), alpha.Map->OverviewBitmap.size());
    // Shown already, the minimap of the next town is rendered as it is attached.
    ASSERT_TRUE(LoadTown("Beta", false));
    TTown& beta = townNamed("Beta");
    EXPECT_EQ(beta.Map->SmallView(), minimap.SmallPreView);
    EXPECT_EQ(alpha.Map->SmallView(), nullptr);
    EXPECT_FALSE(beta.Map->OverviewBitmap.isNull());
    // Hidden again, it waits for the next show, which renders the town attached then.
    minimap.hide();
    // Emptied by hand, so a bitmap found later proves that a rendering took place after this
    // point.
    alpha.Map->OverviewBitmap = QImage();
    beta.Map->OverviewBitmap = QImage();
    AttachMinimap(beta);
    EXPECT_TRUE(beta.Map->OverviewBitmap.isNull());
    minimap.show();
    EXPECT_FALSE(beta.Map->OverviewBitmap.isNull());
    EXPECT_TRUE(alpha.Map->OverviewBitmap.isNull());
    // Shown once more without a new attachment: nothing is rendered again.
    minimap.hide();
    // Nothing was attached since the last rendering, so the bitmap stays empty: showing the
    // minimap renders only what is still waiting.
    beta.Map->OverviewBitmap = QImage();
    minimap.show();
    EXPECT_TRUE(beta.Map->OverviewBitmap.isNull());
    EXPECT_TRUE(messages.shown.empty()) << qPrintable(messages.texts().join(" | "));
}

// Opening a town that is loaded already activates it with the row the opening read.
TEST_F(Setup, OpeningALoadedTownReadsItsRowOnce) {
    addCompleteTown("Alpha");
    addCompleteTown("Beta");
    ASSERT_TRUE(open("Alpha"));
    // Makes Beta the current town, so that opening Alpha again is a real switch to a town that is
    // loaded but not shown.
    ASSERT_TRUE(LoadTown("Beta", false));
    int activations = 0;
    ui->on.HideBalloon = [&](TTown&) {
        ++activations;
        // Changed after the opening's read: a second read would show it.
        DataModule1->ADOConnection1.ExecSQL("UPDATE Town SET Name = 'Changed'");
    };
    ASSERT_TRUE(LoadTown("Alpha", false));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(World->currentTown(), &townNamed("Alpha"));
    EXPECT_NE(DataModule1->TblOptions.FieldByName("Name").AsString(), "Changed");
    // A later activation (a tab shown again) reads the row anew.
    ActivateTown("Alpha");
    EXPECT_EQ(DataModule1->TblOptions.FieldByName("Name").AsString(), "Changed");
    EXPECT_TRUE(messages.shown.empty()) << qPrintable(messages.texts().join(" | "));
}

// The row is read once, without its map field: that is read once, by the map's load.
TEST_F(Setup, TheOpeningReadsTheTownRowOnce) {
    addCompleteTown("Alpha");
    // Changed between the opening's read and the set-up: a second read would show it.
    ui->on.InitSession = [](TTown& t) {
        DataModule1->ADOConnection1.ExecSQL("UPDATE Town SET Name = 'Changed'");
        InitSession(t);
    };
    ASSERT_TRUE(open("Alpha"));
    TTown& t = townNamed("Alpha");
    EXPECT_TRUE(messages.shown.empty()) << qPrintable(messages.texts().join(" | "));
    ASSERT_TRUE(t.Options);
    EXPECT_NE(t.Options->Name, "Changed");
    // Still deferred although the map has been loaded: the load read the field's bytes without
    // making them part of the stored row.
    EXPECT_TRUE(DataModule1->TblOptions.FieldByName("file").IsDeferred());
    EXPECT_EQ(t.Map->ObjectCount(), 2);
}

TEST_F(Setup, ADamagedUserDbIsSetAsideAndMadeAnew) {
    // Four kinds of damage, each tried in both folders, eight rounds in all. The third is a sound
    // SQLite file that lacks the tables the program needs, and the last has no bytes of its own,
    // just a link whose target doesn't exist.
    const std::pair<const char*, QByteArray> kinds[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray(5000, '\x5a')},
        {"another database", testsupport::sqliteBytes(dir.path(), "CREATE TABLE other(v);")},
        {"a link to nothing", QByteArray()},
    };
    int n = 0;
    for (const auto& [what, bytes] : kinds)
        for (const bool inTownFolder : {false, true}) {
            const bool dangling = std::strcmp(what, "a link to nothing") == 0;
            SCOPED_TRACE(std::string(what) +
                         (inTownFolder ? " in the town folder" : " in the user's folder"));
            messages.shown.clear();
            TearDown();
            SetUp();
            const QString name = QString("User%1").arg(++n);
            const QString f = addCompleteTown(name);
            const QString mine = userTownFolder(name.toLower());
            QDir().mkpath(mine);
            const QString placed = QDir(inTownFolder ? f : mine).filePath("user.db");
            if (dangling)
                ASSERT_TRUE(QFile::link(dir.filePath("gone/user.db"), placed));
            else
                ASSERT_TRUE(testsupport::writeFileBytes(placed, bytes));
            ASSERT_TRUE(open(name));
            ASSERT_EQ(messages.shown.size(), 1u);
            // QDir::System is needed for the broken link, which Qt doesn't list among the plain
            // files.
            const QStringList aside = QDir(mine).entryList({"user.db.bad-*"}, QDir::Files | QDir::System);
            if (inTownFolder) {
                // The town folder's file stays where it was, as it was.
                EXPECT_EQ(QFileInfo(placed).isSymLink(), dangling);
                if (!dangling) {
                    EXPECT_EQ(testsupport::fileBytes(placed), bytes);
                }
                EXPECT_TRUE(QDir(f).entryList({"user.db.bad-*"}, QDir::AllEntries | QDir::System).isEmpty());
            }
            // A link that leads nowhere in the town folder leaves nothing to copy, so nothing is
            // set aside and the message is about the town folder's file. In the other rounds the
            // damaged file, or a copy of the town folder's, is kept under a .bad- name in the
            // user's folder.
            if (inTownFolder && dangling) {
                EXPECT_TRUE(aside.isEmpty());
                EXPECT_TRUE(messages.texts()[0].contains(QString::fromUtf8("в папке города не читается")));
            } else {
                ASSERT_EQ(aside.size(), 1);
                const QString asidePath = QDir(mine).filePath(aside[0]);
                // The link itself was renamed and is still a link, so there are no bytes to
                // compare.
                if (dangling)
                    EXPECT_TRUE(QFileInfo(asidePath).isSymLink());
                else
                    EXPECT_EQ(testsupport::fileBytes(asidePath), bytes);
                EXPECT_TRUE(messages.texts()[0].contains(QDir::toNativeSeparators(asidePath)));
            }
            // The fresh file takes comments and bookmarks.
            ASSERT_TRUE(DataModule1->ADOUserConnection.Connected());
            EXPECT_EQ(DataModule1->ADOUserConnection.Path(), mine + "/user.db");
            EXPECT_TRUE(DataModule1->TblAdditional.Active());
            EXPECT_TRUE(DataModule1->TblMapBookmark.Active());
            EXPECT_EQ(townNamed(name).Base->UserTopics.size(), 5u);
        }
}

namespace {

// Opens read-only, so counting can neither create the file nor change one that a test compares
// byte by byte.
int commentCount(const QString& userDb) {
    plat::db::Connection c;
    c.Open(userDb, plat::db::OpenMode::ReadOnly);
    return count(c, "SELECT COUNT(*) FROM additional");
}

// Sets the process's umask for the scope.
class UmaskScope {
public:
    // umask sets the new mask and returns the old one in a single call, and that is what the
    // destructor puts back.
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }
    // A copy would put the old mask back a second time, perhaps after someone else had set
    // another.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t saved_;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    // Keeps the permission bits and drops the file type. A path that can't be examined gives
    // 07777, which equals none of the modes expected here, so a missing file fails the check.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

} // namespace

// Two users of one machine, each with a data folder of their own: each keeps their
// own comments, in a file only they can read even under a permissive umask.
TEST_F(Setup, EachUserKeepsTheirOwnUserDb) {
    const QString f = addCompleteTown("Alpha");
    const QString program = testsupport::fileBytes(QDir(f).filePath("info.db"));
    // With a mask of 0 nothing is taken away from the mode a file is created with, so 0600 and
    // 0700 below have to be set by the program itself.
    const UmaskScope permissive(0);
    const QString homes[] = {dir.filePath("anna"), dir.filePath("boris")};
    for (int user = 0; user < 2; ++user) {
        SCOPED_TRACE(user);
        TearDown();
        SetUp();
        // Set after SetUp and before the opening, so the paths worked out during the opening lead
        // to this user's folder. The town folder from before the loop serves both users.
        qputenv("XDG_DATA_HOME", homes[user].toUtf8());
        ASSERT_TRUE(open("Alpha"));
        const QString mine = homes[user] + "/velMORA/towns/alpha/user.db";
        ASSERT_EQ(DataModule1->ADOUserConnection.Path(), mine);
        EXPECT_EQ(commentCount(mine), 0); // the other user's comment is not here
        DataModule1->ADOUserConnection.ExecSQL("INSERT INTO additional (id_main, comment) VALUES (101, :c)",
                                               {{"c", QString("of user %1").arg(user)}});
        EXPECT_EQ(modeOf(mine), mode_t(0600));
        EXPECT_EQ(modeOf(homes[user] + "/velMORA/towns/alpha"), mode_t(0700));
    }
    for (const QString& home : homes)
        EXPECT_EQ(commentCount(home + "/velMORA/towns/alpha/user.db"), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(f).filePath("user.db")));
}

// A user.db of the town folder, where earlier versions kept it, becomes the user's
// once, as it is; the original stays, and is not copied again over the user's own.
TEST_F(Setup, TownFolderUserDbIsTakenOverOnce) {
    const QString f = addCompleteTown("Alpha");
    townbuilder::UserDb old;
    old.Comments = {{101, QString::fromUtf8("из папки города")}};
    old.Bookmarks = {{"Дом", 50, 10, 20}};
    const QString original = QDir(f).filePath("user.db");
    townbuilder::writeUserDb(original, old);
    // Readable by group and others, mode 0644. The copy must still end up as 0600, so the
    // permissions are not taken over along with the bytes.
    QFile::setPermissions(original, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray originalBytes = testsupport::fileBytes(original);
    const QString mine = userTownFolder("alpha") + "/user.db";
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        TearDown();
        SetUp();
        ASSERT_TRUE(open("Alpha"));
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
        TTown& t = townNamed("Alpha");
        EXPECT_EQ(t.Base->CommentIds, std::vector<int32_t>{101});
        ASSERT_EQ(t.Base->Bookmarks.size(), 1u);
        EXPECT_EQ(t.Base->Bookmarks[0]->Name, QString::fromUtf8("Дом"));
        EXPECT_EQ(modeOf(mine), mode_t(0600));
        EXPECT_EQ(testsupport::fileBytes(original), originalBytes);
        // The first opening must give an exact copy, then the test changes the comment in it. On
        // the second, the text "changed" shows that the town folder's file was not copied over it
        // again.
        if (opening == 1) {
            EXPECT_EQ(testsupport::fileBytes(mine), originalBytes); // as it is
            // The user's own change, which the next opening must keep.
            DataModule1->ADOUserConnection.ExecSQL(
                "UPDATE additional SET comment = 'changed' WHERE id_main = 101");
        } else {
            plat::db::Connection c;
            c.Open(mine, plat::db::OpenMode::ReadOnly);
            plat::db::Query q(&c);
            q.SQL = "SELECT comment FROM additional";
            q.Open();
            EXPECT_EQ(q.FieldByName("comment").AsString(), "changed");
        }
    }
    EXPECT_EQ(commentCount(original), 1);
}

// A program folder the user cannot write, as any install into /opt or /usr:
// the town opens without a word and comments are kept in the user's folder.
TEST_F(Setup, ReadOnlyProgramFolderKeepsTheUsersData) {
    const QString f = addCompleteTown("Alpha");
    // Hidden entries are listed as well, so a journal or temporary file left in the town folder
    // would make the two lists differ.
    const QStringList before = QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray directory = testsupport::fileBytes(QDir(f).filePath("info.db"));
    testsupport::ReadOnlyFolder readOnly(f);
    // Where the folder can't be made read-only, the test is skipped, since passing would then say
    // nothing.
    if (!readOnly.ok()) GTEST_SKIP() << readOnly.why().toStdString();
    ASSERT_TRUE(open("Alpha"));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
    ASSERT_TRUE(DataModule1->ADOUserConnection.Connected());
    DataModule1->ADOUserConnection.ExecSQL("INSERT INTO additional (id_main, comment) VALUES (101, 'kept')");
    // Run here because it notes a date: in a read-only town folder that only works if it goes to
    // the user's database.
    SynkDB();
    EXPECT_EQ(commentCount(userTownFolder("alpha") + "/user.db"), 1);
    EXPECT_EQ(QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(testsupport::fileBytes(QDir(f).filePath("info.db")), directory);
}

// A user.db that another program holds is not damaged: it is kept as it is, and
// the user is told that the town's own data cannot be saved now.
TEST_F(Setup, LockedUserDbIsKeptAndSaid) {
    addCompleteTown("Alpha");
    const QString mine = userTownFolder("alpha") + "/user.db";
    QDir().mkpath(userTownFolder("alpha"));
    townbuilder::UserDb user;
    user.Comments = {{101, "mine"}};
    townbuilder::writeUserDb(mine, user);
    const QByteArray bytes = testsupport::fileBytes(mine);
    plat::db::Connection other;
    other.Open(mine);
    // SQLite's exclusive transaction keeps other connections from reading or writing the file
    // until it ends, which is what the opening meets here.
    other.ExecSQL("BEGIN EXCLUSIVE");
    ASSERT_TRUE(open("Alpha"));
    EXPECT_FALSE(DataModule1->ADOUserConnection.Connected());
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join("|").toStdString();
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Warning);
    EXPECT_TRUE(messages.texts()[0].contains(QString::fromUtf8("занят другой программой")));
    // A busy file is told apart from a damaged one: it is not renamed, and no new one is made in
    // its place.
    EXPECT_TRUE(QDir(userTownFolder("alpha")).entryList({"user.db.bad-*"}, QDir::AllEntries).isEmpty());
    // The lock has to be gone before the bytes are compared and before ActivateTown tries again.
    // That second try needs no new opening of the town.
    other.ExecSQL("ROLLBACK");
    other.Close();
    EXPECT_EQ(testsupport::fileBytes(mine), bytes);
    // Free again: the next switch to the town connects it.
    ActivateTown("Alpha");
    EXPECT_TRUE(DataModule1->ADOUserConnection.Connected());
    EXPECT_EQ(DataModule1->ADOUserConnection.Path(), mine);
}
