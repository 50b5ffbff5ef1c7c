/*
 * Turns plain structs describing a town into SQLite files, and makes binary contents such as
 * pictures and a scrambled map field. Every database writer takes the same path: createFresh
 * replaces the file, a transaction opens, tables are created, rows go in through prepared
 * statements and the commit comes last. A table must exist before its first insert, because
 * preparing the statement looks it up. The inserters borrow the connection, so it is declared
 * before them and closed after their statements are finalized. In writeInfoDb the ids of topics,
 * streets, addresses and phones arise while the cards are written, so input order decides them.
 */
#include "townbuilder/town_db.h"

#include "townbuilder/parallel.h"
#include "towndata/map_blob.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace townbuilder {

using plat::db::Connection;
using plat::db::OpenMode;
using plat::db::Params;
using plat::db::Value;

namespace {

// A fresh database file; an existing one is replaced.
void createFresh(Connection& c, const QString& path) {
    // The writers create their tables without IF NOT EXISTS, so they need a file that holds none
    // yet.
    QFile::remove(path);
    c.Open(path, OpenMode::Create);
    // Room for the indexes a big town's rows go into in no order, so that their pages are
    // not written out and read back on every row, and no wait for the disk: a file half
    // written is thrown away anyway. The file's bytes stay as they are.
    c.ExecSQL(QStringLiteral("PRAGMA cache_size=-1048576"));
    // SQLite refuses to change this setting inside a transaction, so createFresh has to run before
    // the writer opens one. The negative cache size above counts KiB, which makes it a limit of 1
    // GiB.
    c.ExecSQL(QStringLiteral("PRAGMA synchronous=OFF"));
}

// Derives a column's type from the value it is about to hold, for the Town table, whose columns
// are not fixed. Whatever is not an integer, a float or a blob is declared TEXT.
QString declaredType(const Value& v) {
    if (v.isInteger()) return "INTEGER";
    if (v.isFloat()) return "REAL";
    if (v.isBlob()) return "BLOB";
    return "TEXT";
}

// Builds the statement with one positional mark per name: names id and name give "([id],[name])
// VALUES (?,?)". Values must later be bound in the order of names. The caller owns the statement
// and has to finalize it.
sqlite3_stmt* prepareInsert(Connection& c, const QString& table, const QStringList& names) {
    QStringList columns, marks;
    for (const QString& name : names) {
        // The brackets let through names SQL would not take bare, such as 3d, which starts with a
        // digit, or the keyword desc.
        columns << u'[' + name + u']';
        marks << QStringLiteral("?");
    }
    return c.prepare(
        QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)").arg(table, columns.join(","), marks.join(",")),
        {});
}

// Runs a statement whose values are already bound and readies it for the next row. The result code
// is kept first, so that the reset happens on failure too. A reset alone keeps the bound values,
// hence the separate clearing.
void stepInsert(Connection& c, sqlite3_stmt* st, const QString& table) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) c.fail(QStringLiteral("cannot insert into %1").arg(table));
}

// Inserts rows of named values, preparing each distinct statement once: a big
// town's millions of rows would otherwise spend their time in the SQL parser.
class RowInserter {
public:
    // Keeps only a reference, so the connection must outlive the inserter.
    explicit RowInserter(Connection& c) : c_(c) {}
    ~RowInserter() {
        for (const Statement& s : statements_)
            sqlite3_finalize(s.st);
    }
    // A copy would hold the same statement pointers and finalize them a second time.
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    // SQLite numbers parameters from 1, hence the + 1. Binding by position is right because
    // statementFor returns a statement whose names equal the row's names in the same order.
    void operator()(const QString& table, const ColumnValues& row) {
        sqlite3_stmt* st = statementFor(table, row);
        for (size_t i = 0; i < row.size(); ++i)
            Connection::bindAt(st, int(i) + 1, row[i].second);
        stepInsert(c_, st, table);
    }

private:
    // One kind of row: a table with an exact list of column names. The inserter owns st until its
    // destructor.
    struct Statement {
        QString table;
        QStringList names;
        sqlite3_stmt* st;
    };
    // A database has a few dozen kinds of rows: a look through them costs less than a key.
    sqlite3_stmt* statementFor(const QString& table, const ColumnValues& row) {
        // Table and column count are compared first, being the cheaper test. Names must agree in
        // order and in letter case, so the same columns in another order get a statement of their
        // own rather than values in the wrong places.
        for (const Statement& s : statements_) {
            if (s.table != table || s.names.size() != qsizetype(row.size())) continue;
            bool same = true;
            for (size_t i = 0; same && i < row.size(); ++i)
                same = s.names[qsizetype(i)] == row[i].first;
            if (same) return s.st;
        }
        // The first row of a kind gets here; its names are stored so that later rows can find the
        // statement.
        QStringList names;
        for (const auto& [name, value] : row)
            names << name;
        sqlite3_stmt* st = prepareInsert(c_, table, names);
        statements_.push_back({table, names, st});
        return st;
    }

    Connection& c_;
    std::vector<Statement> statements_;
};

// The rows of one table with fixed columns, bound by position: the directory's
// millions of rows need neither their names made nor a statement looked up.
class TableInserter {
public:
    // The members are initialised in the order they are declared, so table_ is already filled when
    // st_ is prepared from it. The parameter table has been moved from by then and must not be
    // used in its place.
    TableInserter(Connection& c, QString table, const QStringList& names)
        : c_(c), table_(std::move(table)), st_(prepareInsert(c, table_, names)), columns_(names.size()) {}
    ~TableInserter() { sqlite3_finalize(st_); }
    TableInserter(const TableInserter&) = delete;
    TableInserter& operator=(const TableInserter&) = delete;

    // The values must come in the order of the names given to the constructor. The assertion
    // compares only their number, so two swapped values of a row would go unnoticed.
    void operator()(std::initializer_list<Value> row) {
        Q_ASSERT(qsizetype(row.size()) == columns_);
        int i = 0;
        for (const Value& v : row)
            Connection::bindAt(st_, ++i, v);
        stepInsert(c_, st_, table_);
    }

private:
    // The order of these members matters: st_ is made from c_ and table_ and has to stay below
    // them.
    Connection& c_;
    QString table_;
    sqlite3_stmt* st_;
    qsizetype columns_;
};

// Writes the lowest byte first whatever the machine's byte order: 258 becomes 02 01 00 00. The
// shifts are done on the unsigned value, so a negative number gives its two's complement bytes.
void appendInt32(QByteArray& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8)
        out.append(static_cast<char>((u >> s) & 0xFF));
}

// Entry d belongs to WorkTime::Days[d]. Both the columns of worktime and the values of its rows
// take their names from here.
const char* const kDayPrefixes[7] = {"pn", "vt", "sr", "ch", "pt", "sb", "vs"};

} // namespace

QByteArray minimalGif() {
    static const unsigned char kGif[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
        0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B,
    };
    // The length is passed because the data holds zero bytes, at which a constructor taking a
    // plain C string would stop.
    return QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

// Takes the colour as 0xRRGGBB and fills the whole image with it. The PNG is encoded in memory:
// the buffer writes straight into bytes, which therefore has to live as long as the buffer.
QByteArray pngPicture(int width, int height, unsigned rgb) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Lays out two groups of 5 filler bytes, each followed by a number (block count, block size), then
// 5 bytes per block giving its slot, then the blocks in slot order. A stream of 10 bytes with
// block size 4 makes 3 blocks: 18 + 15 bytes of header and 12 of blocks, 45 in all. An empty
// stream gives just the 18 bytes.
QByteArray mapFieldBytes(const QByteArray& stream, int blockSize, unsigned seed, int extraThousands) {
    if (blockSize <= 0) throw std::invalid_argument("block size must be positive");
    // Rounds up, so a partly filled last block counts: (10 + 3) / 4 = 3.
    const int n = static_cast<int>((stream.size() + blockSize - 1) / blockSize);
    // A stored slot number is at most n, and thousands are added to it below. With n up to 999 the
    // two parts stay apart in the sum.
    if (n > 999) throw std::invalid_argument("too many blocks: choose a larger block size");
    // order[e] is the stored slot of stream block e.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The same seed repeats the same order within one standard library; the C++ standard fixes the
    // generator's numbers but not how shuffle uses them.
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));

    QByteArray out;
    out.append(5, '\x11');
    appendInt32(out, n);
    out.append(5, '\x22');
    appendInt32(out, blockSize);
    for (int e = 0; e < n; ++e) {
        out.append('\x33');
        // Slots are stored counting from 1. Slot 4 with extraThousands 2 is written as 5 + 2000 =
        // 2005.
        appendInt32(out, order[static_cast<size_t>(e)] + 1 + 1000 * extraThousands);
    }
    // The blocks are scrambled on a few threads: a big town's map is hundreds of megabytes.
    const qsizetype header = out.size();
    // The full size is set before the threads start, so the array does not move under them. The
    // zeros also pad the last block when the stream does not fill it.
    out.resize(header + qsizetype(n) * blockSize, '\0');
    forEachParallel(size_t(n), [&](size_t e) {
        // The order is a permutation, so no two threads write to the same slot and no lock is
        // needed.
        char* block = out.data() + header + qsizetype(order[e]) * blockSize;
        const qsizetype from = qsizetype(e) * blockSize;
        std::memcpy(block, stream.constData() + from,
                    size_t(std::min<qsizetype>(blockSize, stream.size() - from)));
        // Works in place on the whole block, padding included, so it has to follow the copy.
        MapBlobDescramble(reinterpret_cast<uint8_t*>(block), blockSize);
    });
    return out;
}

// Builds the row in three steps: the fields in a fixed order, then Overrides, then Omit. Since
// Omit comes last, a name present in both ends up missing. The result decides both the columns and
// the values of the Town table.
ColumnValues TownRow::columns() const {
    ColumnValues c = {
        {"Name", Name},
        {"Town", Town},
        {"Year", Year},
        {"Month", Month},
        {"PhoneKode", PhoneKode},
        {"PhoneS", PhoneS},
        {"PhoneM", PhoneM},
        {"WWW", WWW},
        {"email", Email},
        {"idtown", IdTown},
        {"P1", P1},
        {"P2", P2},
        {"M1", M1},
        {"CC", CC},
        {"CC2", CC2},
        {"CE", CE},
        {"CEV", CEV},
        {"CO", CO},
        {"CM", CM},
        {"CS", CS},
        {"SprPosition", SprPosition},
        {"MapMove", MapMove},
        {"3d", Pseudo3D},
        {"AntiAliasing", AntiAliasing},
        {"font", Font},
        {"Mas", Mas},
        {"kmap", KMap},
        {"minscale", MinScale},
        {"maxscale", MaxScale},
        {"ScaleMA", ScaleMA},
        {"ScaleFNT", ScaleFNT},
        {"ScaleSCND", ScaleSCND},
        {"min_3", Min3},
        {"min_adr", MinAdr},
        {"help", Help},
        {"tips", Tips},
        {"afs", Afs},
        {"afsurl", AfsUrl},
        {"verafs", VerAfs},
        {"ndv", Ndv},
        {"verndv", VerNdv},
        {"Discont", Discont},
        {"dtop", DTop},
        {"trnsp", Trnsp},
        {"VerTrnsp", VerTrnsp},
        {"rasp", Rasp},
        {"tvshow", TvShow},
        {"vertv", VerTv},
        {"file", File},
        {"raspB", RaspB},
    };
    // An override replaces the value of a known column, which keeps its place and spelling, or
    // adds a new column at the end. Letter case is ignored because SQLite ignores it in column
    // names: "year" beside "Year" would make CREATE TABLE fail on a duplicate.
    for (const auto& [overrideName, value] : Overrides) {
        const QString& name = overrideName; // structured bindings are not captured by every compiler
        auto it = std::find_if(c.begin(), c.end(), [&](const auto& p) {
            return p.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != c.end())
            it->second = value;
        else
            c.emplace_back(name, value);
    }
    c.erase(std::remove_if(c.begin(), c.end(),
                           [&](const auto& p) { return Omit.contains(p.first, Qt::CaseInsensitive); }),
            c.end());
    return c;
}

// Everything goes into one transaction; otherwise SQLite would start and end one for each insert.
// The references between tables are not declared as foreign keys, so an id_main naming no card is
// written like the others.
void writeInfoDb(const QString& path, const InfoDb& db) {
    Connection c;
    createFresh(c, path);
    plat::db::Transaction t(c);
    RowInserter insertRow(c);

    // The definition comes from the very row that is inserted next, so an added or omitted column
    // changes both together. An override with a value of another type changes the declared type as
    // well.
    const ColumnValues town = db.Town.columns();
    QStringList defs;
    for (const auto& [name, value] : town)
        defs << u'[' + name + QStringLiteral("] ") + declaredType(value);
    c.ExecSQL(QStringLiteral("CREATE TABLE [Town] (%1)").arg(defs.join(", ")));
    insertRow("Town", town);

    c.ExecSQL(R"(
        CREATE TABLE Main (Id INTEGER NOT NULL, Title TEXT, Header TEXT, HeaderB BLOB, File TEXT, fileB BLOB,
            Memo TEXT, Color INTEGER, ids TEXT, www TEXT, mail TEXT, uComment INTEGER, id_uTopics TEXT,
            AutoLoad INTEGER);
        CREATE INDEX Main_Id ON Main (Id);
        CREATE TABLE Topics (Id INTEGER PRIMARY KEY, Name TEXT);
        CREATE TABLE Jumps (Id_Main INTEGER, Id_Topic INTEGER);
        CREATE INDEX Jumps_Id_Main ON Jumps (Id_Main);
        CREATE INDEX Jumps_Id_Topic ON Jumps (Id_Topic);
        CREATE TABLE Streets (Id INTEGER PRIMARY KEY, Name TEXT);
        CREATE TABLE Adr (Id INTEGER PRIMARY KEY, Id_Main INTEGER, Id_Street INTEGER, Adr_Pre TEXT, Adr_Post TEXT,
            Number TEXT, id_Map INTEGER, id_worktime INTEGER, Range INTEGER);
        CREATE INDEX Adr_Id_Main ON Adr (Id_Main);
        CREATE INDEX Adr_Id_Street ON Adr (Id_Street);
        CREATE TABLE Phones (Id INTEGER PRIMARY KEY, Id_Adr INTEGER, Kind TEXT, Phone TEXT, Comment TEXT,
            Range INTEGER);
        CREATE INDEX Phones_Id_Adr ON Phones (Id_Adr);
        CREATE TABLE discont (id INTEGER PRIMARY KEY, id_main INTEGER, disc TEXT, text TEXT);
        CREATE TABLE banner (file BLOB, id_main INTEGER);
        CREATE TABLE panel (id INTEGER PRIMARY KEY, id_main INTEGER, File BLOB);
        CREATE TABLE logo (id INTEGER PRIMARY KEY, id_main INTEGER, file BLOB);
        CREATE TABLE logo_kord (id_logo INTEGER, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER, x2 INTEGER,
            y2 INTEGER, x4 INTEGER, y4 INTEGER);
        CREATE TABLE logo_p (icon INTEGER, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER);
        CREATE TABLE logo_r (icon INTEGER, x1 INTEGER, y1 INTEGER);
        CREATE TABLE splash (File BLOB, id_main INTEGER);
        CREATE TABLE Tips (tipsText TEXT);
        CREATE TABLE synk (synk_date REAL);
    )");

    // Two columns and then six for each of seven days, 44 in all, with names such as pnactive and
    // pnobedend. The ending test makes both active and obedactive INTEGER and leaves the times
    // REAL.
    QStringList worktimeDefs{"id INTEGER PRIMARY KEY", "alltime INTEGER"};
    for (const char* p : kDayPrefixes)
        for (const char* s : {"active", "start", "end", "obedactive", "obedstart", "obedend"})
            worktimeDefs << QString::fromLatin1(p) + QString::fromLatin1(s) +
                                (QByteArray(s).endsWith("active") ? " INTEGER" : " REAL");
    c.ExecSQL(QStringLiteral("CREATE TABLE worktime (%1)").arg(worktimeDefs.join(", ")));
    for (const WorkTime& w : db.WorkTimes) {
        ColumnValues row{{"id", w.Id}, {"alltime", w.AllTime}};
        for (int d = 0; d < 7; ++d) {
            const QString p = QString::fromLatin1(kDayPrefixes[d]);
            const WorkDay& day = w.Days[static_cast<size_t>(d)];
            // These suffixes must match those of the table definition above, or the insert cannot
            // be prepared.
            row.insert(row.end(), {{p + "active", day.Active},
                                   {p + "start", day.Start},
                                   {p + "end", day.End},
                                   {p + "obedactive", day.LunchActive},
                                   {p + "obedstart", day.LunchStart},
                                   {p + "obedend", day.LunchEnd}});
        }
        insertRow("worktime", row);
    }

    // Ids in the order of first use, each row written then.
    QHash<QString, int> topics, streets;
    // Returns the id of a name, writing its row the first time. The id is the number of names
    // known so far plus one, taken before the insertion, so ids run 1, 2, 3 without gaps. Names
    // are compared exactly, letter case included. Topics and streets use separate maps and so
    // count separately.
    const auto idOf = [&](QHash<QString, int>& ids, const char* table, const QString& name) {
        auto it = ids.constFind(name);
        if (it != ids.constEnd()) return it.value();
        const int id = static_cast<int>(ids.size()) + 1;
        ids.insert(name, id);
        insertRow(table, {{"Id", id}, {"Name", name}});
        return id;
    };
    const auto topicId = [&](const QString& name) { return idOf(topics, "Topics", name); };
    const auto streetId = [&](const QString& name) { return idOf(streets, "Streets", name); };

    // From here on values are matched to columns by position: a column added to one of these lists
    // needs its value at the same place in the call below.
    TableInserter insertCard(c, "Main",
                             {"Id", "Title", "Header", "HeaderB", "File", "fileB", "Memo", "Color", "ids",
                              "www", "mail", "uComment", "id_uTopics", "AutoLoad"});
    TableInserter insertJump(c, "Jumps", {"Id_Main", "Id_Topic"});
    TableInserter insertAddress(
        c, "Adr",
        {"Id", "Id_Main", "Id_Street", "Adr_Pre", "Adr_Post", "Number", "id_Map", "id_worktime", "Range"});
    TableInserter insertPhone(c, "Phones", {"Id", "Id_Adr", "Kind", "Phone", "Comment", "Range"});
    int adrId = 0, phoneId = 0;
    for (const Card& card : db.Cards) {
        // An empty picture or article is stored as NULL instead of a blob of length zero.
        insertCard({card.Id, card.Title, card.Header, card.HeaderB.isEmpty() ? Value() : Value(card.HeaderB),
                    card.File, card.FileB.isEmpty() ? Value() : Value(card.FileB), card.Memo, card.Color,
                    card.Ids, card.Www, card.Mail, card.UComment, card.IdUTopics, card.AutoLoad});
        // A new rubric's Topics row is written while the arguments are evaluated, before the Jumps
        // row naming it. A rubric listed twice on a card gives two Jumps rows.
        for (const QString& r : card.Rubrics)
            insertJump({card.Id, topicId(r)});
        int range = 0;
        for (const Address& a : card.Addresses) {
            ++adrId;
            // An address without a street gets Id_Street 0, which no street has, as their ids
            // start at 1. Address ids run on through the whole file, while Range starts again at 1
            // for each card.
            insertAddress({adrId, card.Id, a.Street.isEmpty() ? 0 : streetId(a.Street), a.Pre, a.Post,
                           a.Number, a.MapId, a.WorkTimeId, ++range});
            // adrId still holds the address just written, which ties the phones to it. Phone ids
            // run on across addresses; only their Range restarts.
            int phoneRange = 0;
            for (const Phone& p : a.Phones)
                insertPhone({++phoneId, adrId, p.Kind, p.Phone, p.Comment, ++phoneRange});
        }
    }
    // Called for the row it writes, not for the id. Coming after the cards, these names take the
    // higher ids, and one a card has already used adds nothing.
    for (const QString& r : db.ExtraRubrics)
        topicId(r);
    for (const QString& s : db.ExtraStreets)
        streetId(s);
    for (const SplashBanner& s : db.Splash)
        insertRow("splash", {{"File", s.File.isEmpty() ? Value() : Value(s.File)}, {"id_main", s.IdMain}});
    for (const QString& tip : db.Tips)
        insertRow("Tips", {{"tipsText", tip}});
    for (double d : db.Synk)
        insertRow("synk", {{"synk_date", d}});
    for (const Discount& d : db.Discounts)
        insertRow("discont", {{"id", d.Id}, {"id_main", d.IdMain}, {"disc", d.Disc}, {"text", d.Text}});
    // The banner table has no id column, so the Id of these pictures is left out, unlike that of
    // the panels below.
    for (const AdPicture& b : db.Banners)
        insertRow("banner", {{"file", b.File}, {"id_main", b.IdMain}});
    for (const AdPicture& b : db.Panels)
        insertRow("panel", {{"id", b.Id}, {"id_main", b.IdMain}, {"File", b.File}});
    // Each logo is split over two tables, picture and coordinates, joined by its id.
    for (const MapLogo& l : db.Logos) {
        insertRow("logo", {{"id", l.Id}, {"id_main", l.IdMain}, {"file", l.File}});
        insertRow("logo_kord", {{"id_logo", l.Id},
                                {"x0", l.X0},
                                {"y0", l.Y0},
                                {"x1", l.X1},
                                {"y1", l.Y1},
                                {"x2", l.X2},
                                {"y2", l.Y2},
                                {"x4", l.X4},
                                {"y4", l.Y4}});
    }
    for (const LogoNote& l : db.PermanentLogos)
        insertRow("logo_p", {{"icon", l.Icon}, {"x0", l.X0}, {"y0", l.Y0}, {"x1", l.X1}, {"y1", l.Y1}});
    // The same struct as for logo_p, but this table takes only one point, so X0 and Y0 are not
    // stored.
    for (const LogoNote& l : db.CardLogos)
        insertRow("logo_r", {{"icon", l.Icon}, {"x1", l.X1}, {"y1", l.Y1}});
    t.Commit();
}

// The rows are inserted without ids. In a new file AUTOINCREMENT numbers each table from 1 in list
// order, so the third entry of Topics becomes id 3.
void writeUserDb(const QString& path, const UserDb& db) {
    Connection c;
    createFresh(c, path);
    plat::db::Transaction t(c);
    RowInserter insertRow(c);
    c.ExecSQL(R"(
        CREATE TABLE additional (id INTEGER PRIMARY KEY AUTOINCREMENT, id_main INTEGER NOT NULL,
            comment TEXT NOT NULL);
        CREATE TABLE uJumps (id INTEGER PRIMARY KEY AUTOINCREMENT, id_main INTEGER NOT NULL,
            id_utopic INTEGER NOT NULL, UNIQUE (id_main, id_utopic));
        CREATE TABLE usertopics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, id_icon INTEGER NOT NULL);
        CREATE TABLE synk (id INTEGER PRIMARY KEY AUTOINCREMENT, synk_date REAL NOT NULL);
        CREATE TABLE mapbookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, scale REAL NOT NULL,
            xwind REAL NOT NULL, ywind REAL NOT NULL);
    )");
    for (const auto& [card, text] : db.Comments)
        insertRow("additional", {{"id_main", card}, {"comment", text}});
    // The pair is UNIQUE in the table, so a link listed twice makes the second insert fail.
    for (const auto& [card, topic] : db.Links)
        insertRow("uJumps", {{"id_main", card}, {"id_utopic", topic}});
    for (const UserTopic& u : db.Topics)
        insertRow("usertopics", {{"name", u.Name}, {"id_icon", u.Icon}});
    for (const Bookmark& b : db.Bookmarks)
        insertRow("mapbookmarks",
                  {{"name", b.Name}, {"scale", b.Scale}, {"xwind", b.XWind}, {"ywind", b.YWind}});
    for (double d : db.Synk)
        insertRow("synk", {{"synk_date", d}});
    t.Commit();
}

// Ids come from the caller and are primary keys in the first three tables, so a repeated one
// fails. Table marhr_ost has no key: a route may list the same station more than once.
void writeTranspDb(const QString& path, const TranspDb& db) {
    Connection c;
    createFresh(c, path);
    plat::db::Transaction t(c);
    RowInserter insertRow(c);
    c.ExecSQL(R"(
        CREATE TABLE sprav (id INTEGER PRIMARY KEY, name TEXT, type TEXT);
        CREATE TABLE marshrut (id INTEGER PRIMARY KEY, name TEXT, start INTEGER, finish INTEGER, typetransp INTEGER);
        CREATE TABLE stations (id INTEGER PRIMARY KEY, name TEXT, id_map INTEGER, typeost INTEGER);
        CREATE TABLE marhr_ost (id_marshrut INTEGER, id_stations INTEGER, napr_tuda INTEGER, position_tuda INTEGER,
            napr_obr INTEGER, position_obr INTEGER);
        CREATE INDEX marhr_ost_id_stations ON marhr_ost (id_stations);
        CREATE INDEX marhr_ost_id_marshrut ON marhr_ost (id_marshrut);
    )");
    for (const auto& x : db.Types)
        insertRow("sprav", {{"id", x.Id}, {"name", x.Name}, {"type", x.TypeText}});
    for (const auto& r : db.Routes)
        insertRow("marshrut", {{"id", r.Id},
                               {"name", r.Name},
                               {"start", r.Start},
                               {"finish", r.Finish},
                               {"typetransp", r.TypeTransp}});
    for (const auto& s : db.Stations)
        insertRow("stations", {{"id", s.Id}, {"name", s.Name}, {"id_map", s.IdMap}, {"typeost", s.TypeOst}});
    for (const auto& s : db.Stops)
        insertRow("marhr_ost", {{"id_marshrut", s.IdMarshrut},
                                {"id_stations", s.IdStations},
                                {"napr_tuda", s.NaprTuda},
                                {"position_tuda", s.PositionTuda},
                                {"napr_obr", s.NaprObr},
                                {"position_obr", s.PositionObr}});
    t.Commit();
}

// Two flags shape the file: WithAgents decides whether the agent table exists, WithIdMap2 whether
// nedv has its last column. Each is tested again when rows are written, so that no insert names
// something that was not created.
void writeNdvDb(const QString& path, const NdvDb& db) {
    Connection c;
    createFresh(c, path);
    plat::db::Transaction t(c);
    RowInserter insertRow(c);
    c.ExecSQL("CREATE TABLE sprav (id INTEGER PRIMARY KEY, nameA TEXT, valueA INTEGER, typeA INTEGER)");
    if (db.WithAgents)
        c.ExecSQL("CREATE TABLE agent (id INTEGER PRIMARY KEY, name TEXT, countnedv INTEGER, pict BLOB)");
    // The %1 becomes either the extra column with its leading comma or nothing.
    c.ExecSQL(QStringLiteral(
                  "CREATE TABLE nedv (id INTEGER PRIMARY KEY, komnat INTEGER, dateadd REAL, adress TEXT, "
                  "etazh TEXT, s TEXT, pl TEXT, su TEXT, bl TEXT, t TEXT, comment TEXT, id_agent TEXT, "
                  "tel TEXT, price REAL, area INTEGER, types INTEGER, source TEXT, id_map INTEGER%1)")
                  .arg(db.WithIdMap2 ? ", id_map2 INTEGER" : ""));
    for (const auto& s : db.Sprav)
        insertRow("sprav", {{"id", s.Id}, {"nameA", s.NameA}, {"valueA", s.ValueA}, {"typeA", s.TypeA}});
    // With the flag off, entries in Agents are ignored.
    if (db.WithAgents)
        for (const auto& a : db.Agents)
            insertRow("agent", {{"id", a.Id},
                                {"name", a.Name},
                                {"countnedv", a.CountNedv},
                                {"pict", a.Pict.isEmpty() ? Value() : Value(a.Pict)}});
    for (const auto& l : db.Listings) {
        ColumnValues row{{"id", l.Id},         {"komnat", l.Komnat},   {"dateadd", l.DateAdd},
                         {"adress", l.Adress}, {"etazh", l.Etazh},     {"s", l.S},
                         {"pl", l.Pl},         {"su", l.Su},           {"bl", l.Bl},
                         {"t", l.T},           {"comment", l.Comment}, {"id_agent", l.IdAgent},
                         {"tel", l.Tel},       {"price", l.Price},     {"area", l.Area},
                         {"types", l.Types},   {"source", l.Source},   {"id_map", l.IdMap}};
        // Since the flag is the same for all listings, they share one prepared statement.
        if (db.WithIdMap2) row.emplace_back("id_map2", l.IdMap2);
        insertRow("nedv", row);
    }
    t.Commit();
}

void writeAfishaDb(const QString& path, const AfishaDb& db) {
    Connection c;
    createFresh(c, path);
    plat::db::Transaction t(c);
    RowInserter insertRow(c);
    c.ExecSQL(R"(
        CREATE TABLE measure (id INTEGER PRIMARY KEY, Name TEXT, [desc] TEXT, id_pict INTEGER, type INTEGER, file BLOB);
        CREATE TABLE place (Id INTEGER PRIMARY KEY, Id_main INTEGER, title TEXT, descr TEXT, logo INTEGER, file BLOB);
        CREATE TABLE measure_place (id INTEGER PRIMARY KEY, ID_measure INTEGER, ID_place INTEGER, DateStart REAL,
            DateEnd REAL);
        CREATE TABLE seans (ID_measure INTEGER, timeStart REAL);
        CREATE TABLE sprav (id INTEGER PRIMARY KEY, name TEXT, file BLOB);
        CREATE TABLE Options (Version INTEGER);
        CREATE TABLE tv (file BLOB);
    )");
    // Keeps "no file" as NULL for the three tables below that have an optional one.
    const auto blob = [](const QByteArray& b) { return b.isEmpty() ? Value() : Value(b); };
    for (const auto& m : db.Measures)
        insertRow("measure", {{"id", m.Id},
                              {"Name", m.Name},
                              {"desc", m.Desc},
                              {"id_pict", m.IdPict},
                              {"type", m.Type},
                              {"file", blob(m.File)}});
    for (const auto& p : db.Places)
        insertRow("place", {{"Id", p.Id},
                            {"Id_main", p.IdMain},
                            {"title", p.Title},
                            {"descr", p.Descr},
                            {"logo", p.Logo},
                            {"file", blob(p.File)}});
    for (const auto& s : db.Shows)
        insertRow("measure_place", {{"id", s.Id},
                                    {"ID_measure", s.IdMeasure},
                                    {"ID_place", s.IdPlace},
                                    {"DateStart", s.DateStart},
                                    {"DateEnd", s.DateEnd}});
    for (const auto& s : db.Seanses)
        insertRow("seans", {{"ID_measure", s.IdMeasure}, {"timeStart", s.TimeStart}});
    for (const auto& s : db.Sprav)
        insertRow("sprav", {{"id", s.Id}, {"name", s.Name}, {"file", blob(s.File)}});
    insertRow("Options", {{"Version", db.Version}});
    // The tv table ends in one of three states: a row with data, a row holding NULL when TvNullRow
    // is set, or no row. Data wins over the flag.
    if (!db.Tv.isEmpty())
        insertRow("tv", {{"file", db.Tv}});
    else if (db.TvNullRow)
        insertRow("tv", {{"file", Value()}});
    t.Commit();
}

// Fills the file with a repeatable pattern, so two runs give equal bytes: 11, 48, 85 and so on,
// wrapping at 256, so that byte 7 is 270 - 256 = 14. An existing file is overwritten.
void writeGarbageFile(const QString& path, int size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write garbage file");
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    f.write(bytes);
}

// Three cards that share some names. Written by writeInfoDb, they give three topics, of which the
// second belongs to two cards, and two streets, with the first and third cards both on street 1.
InfoDb sampleInfoDb() {
    InfoDb db;
    db.WorkTimes.push_back(WorkTime{});
    Card bakery;
    bakery.Id = 101;
    bakery.Title = QString::fromUtf8("Пекарня «Колос»");
    // The blanks around the file names, like the x among the Ids below, are stored as they stand;
    // the writer neither trims nor checks them.
    bakery.Header = "  kolos.gif ";
    bakery.HeaderB = minimalGif();
    bakery.File = " kolos.chm ";
    bakery.FileB = QByteArray("ITSF-article-bytes");
    bakery.Memo = QString::fromUtf8("Свежий хлеб каждый день");
    bakery.Color = 3;
    bakery.Ids = "12;x;34;";
    bakery.Rubrics = {QString::fromUtf8("Хлеб"), QString::fromUtf8("Магазины")};
    // Designated initialisers must keep the order in which the struct declares its fields; those
    // left out take their defaults.
    bakery.Addresses = {Address{
        .Street = QString::fromUtf8("Ленина"),
        .Pre = QString::fromUtf8("ул. "),
        .Number = "5",
        .MapId = 12,
        .WorkTimeId = 1,
        .Phones = {Phone{.Phone = "22-33-44"}, Phone{.Phone = "22-33-45", .Kind = QString::fromUtf8("ф")}}}};
    Card tree;
    tree.Id = 102;
    tree.Title = QString::fromUtf8("Ёлка");
    tree.Memo = "ab";
    tree.Ids = "12;34";
    tree.Rubrics = {QString::fromUtf8("Магазины")};
    tree.Addresses = {Address{.Street = QString::fromUtf8("Мира"), .Number = "1", .MapId = 7}};
    Card pharmacy;
    pharmacy.Id = 103;
    pharmacy.Title = QString::fromUtf8("Аптека");
    pharmacy.Rubrics = {QString::fromUtf8("Здоровье")};
    pharmacy.Addresses = {Address{.Street = QString::fromUtf8("Ленина"), .Number = "10"}};
    db.Cards = {bakery, tree, pharmacy};
    // One splash holds a real picture and belongs to card 101. The other holds bytes that are no
    // image and names card 0, which is not in the list.
    db.Splash = {SplashBanner{pngPicture(260, 120), 101}, SplashBanner{QByteArray("not a png"), 0}};
    db.Tips = {QString::fromUtf8("Совет первый"), QString::fromUtf8("Совет второй")};
    return db;
}

} // namespace townbuilder
