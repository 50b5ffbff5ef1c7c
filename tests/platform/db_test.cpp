/*
 * Exercises the SQLite layer from opening a file to reading single fields. A connection runs
 * statements directly or through a Query or Table, which buffers its rows when opened and is then
 * walked with a cursor; fields convert the stored values and raise DbError where no reading
 * exists. Later tests cover what can go stale between opens: kept statements, deferred fields that
 * are fetched through the connection when read, and rows read ahead on a second connection. They
 * reopen, swap and close connections to check that each of these follows its database. Files live
 * in a temporary directory made anew for each test.
 */
#include "platform/db.h"
#include "platform/db_busy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace plat::db;

namespace {

// Gives each test an empty directory, so file names can repeat between tests. makeWords writes a
// file through a connection of its own, and the test then opens that file in the mode it needs.
class Db : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(name); }

    // A database with one table of texts, made through the layer.
    void makeWords(const QString& file, const QStringList& words) {
        // The id is left to SQLite, which numbers the rows of the new table from 1 in list order.
        // Tests that look words up by id or sort by it rely on this.
        Connection c;
        c.Open(file, OpenMode::Create);
        c.ExecSQL("CREATE TABLE words (id INTEGER PRIMARY KEY, w TEXT)");
        for (const QString& w : words)
            c.ExecSQL("INSERT INTO words (w) VALUES (:w)", {{"w", w}});
    }

    QStringList column(Query& q, const char* name) {
        QStringList out;
        // First() rewinds, so the helper works wherever the cursor stands, and it leaves the
        // cursor behind the last row.
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(name).AsString();
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Db, MissingFileFailsAndIsNotCreated) {
    // Only Create may make a file. With ReadWrite a mistyped path must fail as it does with
    // ReadOnly, and no empty database may be left behind.
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        Connection c;
        EXPECT_THROW(c.Open(path("info.db"), mode), DbError);
        EXPECT_FALSE(c.Connected());
        EXPECT_FALSE(QFileInfo::exists(path("info.db")));
    }
    Connection c;
    c.Open(path("user.db"), OpenMode::Create);
    EXPECT_TRUE(c.Connected());
    EXPECT_TRUE(QFileInfo::exists(path("user.db")));
}

// A database another connection holds is busy, which is not damage: the file and
// a failed statement say which it is, at once.
TEST_F(Db, FailuresSayWhetherTheDatabaseWasBusy) {
    makeWords(path("held.db"), {"a"});
    QFile garbage(path("garbage.db"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The bytes are no SQLite header, so this file is damaged rather than busy.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    Connection writer;
    writer.Open(path("held.db"));
    Connection holder;
    holder.Open(path("held.db"));
    // Nobody holds a lock yet, so none of the three may count as busy: neither a sound file, nor a
    // damaged one, nor one that does not exist.
    const std::pair<const char*, bool> free[] = {
        {"held.db", false}, {"garbage.db", false}, {"missing.db", false}};
    for (const auto& [file, busy] : free)
        EXPECT_EQ(FileIsBusy(path(file)), busy) << file;
    // The exclusive transaction keeps the other connections out until the ROLLBACK below, so both
    // the probe of the file and the write through the other connection run into the lock.
    holder.ExecSQL("BEGIN EXCLUSIVE");
    EXPECT_TRUE(FileIsBusy(path("held.db")));
    // Asking whether a missing file is busy must not have created it.
    EXPECT_FALSE(QFileInfo::exists(path("missing.db")));
    EXPECT_THROW(writer.ExecSQL("INSERT INTO words (w) VALUES (:w)", {{"w", "b"}}), DbError);
    EXPECT_TRUE(LastFailureWasBusy(writer));
    holder.ExecSQL("ROLLBACK");
    EXPECT_FALSE(FileIsBusy(path("held.db")));
    // The table does not exist, so this failure has nothing to do with locks. The answer must
    // describe the latest failure and not stay at busy from the one before.
    EXPECT_THROW(writer.ExecSQL("INSERT INTO nowhere VALUES (:v)", {{"v", 1}}), DbError);
    EXPECT_FALSE(LastFailureWasBusy(writer));
}

TEST_F(Db, GarbageFileFailsAtConnect) {
    QFile f(path("info.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    Connection c;
    // SQLite itself opens a file without reading it and would report the damage only at the first
    // statement. Open has to fail here already, so that a caller never gets a connection to such a
    // file.
    EXPECT_THROW(c.Open(path("info.db"), OpenMode::ReadOnly), DbError);
    EXPECT_FALSE(c.Connected());
    // The failed open leaves the file alone.
    EXPECT_EQ(QFileInfo(path("info.db")).size(), 4096);
}

TEST_F(Db, ReadOnlyRefusesWritesAndReopenSwitchesFiles) {
    makeWords(path("a.db"), {"a"});
    makeWords(path("b.db"), {"b1", "b2"});
    Connection c;
    c.Open(path("a.db"), OpenMode::ReadOnly);
    EXPECT_THROW(c.ExecSQL("INSERT INTO words (w) VALUES ('x')"), DbError);
    Query q(&c);
    q.SQL = "SELECT w FROM words";
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    // Opening again replaces the file behind the same connection object. The query keeps its
    // pointer and its SQL, so its next Open reads the new file and finds two rows instead of one.
    c.Open(path("b.db"), OpenMode::ReadOnly);
    EXPECT_EQ(c.Path(), path("b.db"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    c.Close();
    // A query does not reopen its connection by itself; opening it on a closed one is an error.
    EXPECT_THROW(q.Open(), DbError);
}

TEST_F(Db, BufferedCursorAndFieldsByName) {
    Connection c;
    c.Open(path("t.db"), OpenMode::Create);
    c.ExecSQL("CREATE TABLE t (Id INTEGER, Name TEXT, Price REAL, Flag INTEGER, Pic BLOB, Note TEXT)");
    // Parameters are found with or without the leading colon, as "id" and ":b" show. The blob
    // holds a zero byte, so its length is given explicitly; otherwise it would end before its
    // first byte.
    c.ExecSQL("INSERT INTO t VALUES (:id, :n, :p, :f, :b, NULL)",
              {{"id", 7}, {"n", "Пекарня"}, {"p", 2.5}, {"f", true}, {":b", QByteArray("\x00\x01\xFF", 3)}});
    // The second row is all NULL, to check below what each conversion makes of a missing value.
    c.ExecSQL("INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL)");
    Query q(&c);
    q.SQL = "SELECT * FROM t ORDER BY rowid";
    // No row count is negative, so -1 would show that AfterOpen was not called.
    int afterOpenRows = -1;
    // The handler runs when the rows are already buffered, so it can count them.
    q.AfterOpen = [&](Query& self) { afterOpenRows = self.RecordCount(); };
    q.Open();
    EXPECT_EQ(afterOpenRows, 2);
    // Field names are found in any letter case, here id for Id and NAME for Name.
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 7);
    EXPECT_EQ(q.FieldByName("NAME").AsString(), QString::fromUtf8("Пекарня"));
    EXPECT_DOUBLE_EQ(q.FieldByName("price").AsFloat(), 2.5);
    EXPECT_TRUE(q.FieldByName("flag").AsBoolean());
    EXPECT_EQ(q.FieldByName("pic").AsBytes(), QByteArray("\x00\x01\xFF", 3));
    EXPECT_TRUE(q.FieldByName("note").IsNull());
    // A missing field is not a NULL.
    EXPECT_FALSE(q.HasField("nosuch"));
    EXPECT_THROW(q.FieldByName("nosuch"), DbError);
    q.Next();
    // On NULL the conversions give the empty value of their type and do not raise: 0, an empty
    // string, false or no bytes. Callers that must tell NULL from 0 have to ask IsNull.
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 0);
    EXPECT_EQ(q.FieldByName("name").AsString(), "");
    EXPECT_EQ(q.FieldByName("price").AsFloat(), 0);
    EXPECT_FALSE(q.FieldByName("flag").AsBoolean());
    EXPECT_TRUE(q.FieldByName("pic").AsBytes().isEmpty());
    q.Next();
    EXPECT_TRUE(q.Eof());
    // Behind the last row there is no current record, so reading raises instead of repeating the
    // last values.
    EXPECT_THROW(q.FieldByName("id"), DbError);
}

TEST_F(Db, Conversions) {
    Connection c;
    c.Open(path("t.db"), OpenMode::Create);
    // The column has no declared type, so SQLite keeps each value in the type it was bound with.
    // With a type such as INTEGER the text " 12 " would be stored as a number, and the text case
    // would test nothing.
    c.ExecSQL("CREATE TABLE t (v)");
    // Where an Ok flag is false, the conversion must raise DbError and the value beside it is not
    // looked at.
    struct Row {
        const char* name;
        Value v;
        bool intOk;
        int32_t asInt;
        bool floatOk;
        double asFloat;
        bool boolOk;
        bool asBool;
    };
    // The three conversions are judged apart. A real of 2.5 becomes the integer 2, as a half goes
    // to the even neighbour. The text "1,5" reads as a float only, "True" as a boolean only. The
    // last row holds 2 to the power of 40, which is 1099511627776: too large for a 32-bit integer,
    // but fine as a float and true as a boolean.
    const Row rows[] = {
        {"integer", Value(42), true, 42, true, 42, true, true},
        {"minus one is true", Value(-1), true, -1, true, -1, true, true},
        {"real rounds to even", Value(2.5), true, 2, true, 2.5, true, true},
        {"numeric text", Value(" 12 "), true, 12, true, 12, true, true},
        {"decimal comma text", Value("1,5"), false, 0, true, 1.5, false, false},
        {"word", Value("x"), false, 0, false, 0, false, false},
        {"True text", Value("True"), false, 0, false, 0, true, true},
        {"blob", Value(QByteArray("ab")), false, 0, false, 0, false, false},
        {"too large", Value(int64_t{1} << 40), false, 0, true, 1099511627776.0, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        c.ExecSQL("DELETE FROM t");
        c.ExecSQL("INSERT INTO t VALUES (:v)", {{"v", r.v}});
        Query q(&c);
        q.SQL = "SELECT v FROM t";
        q.Open();
        const Field f = q.FieldByName("v");
        if (r.intOk)
            EXPECT_EQ(f.AsInteger(), r.asInt);
        else
            EXPECT_THROW(f.AsInteger(), DbError);
        if (r.floatOk)
            EXPECT_DOUBLE_EQ(f.AsFloat(), r.asFloat);
        else
            EXPECT_THROW(f.AsFloat(), DbError);
        if (r.boolOk)
            EXPECT_EQ(f.AsBoolean(), r.asBool);
        else
            EXPECT_THROW(f.AsBoolean(), DbError);
    }
}

TEST_F(Db, UnknownParameterAndBadSqlRaise) {
    makeWords(path("w.db"), {"a"});
    Connection c;
    c.Open(path("w.db"));
    Query q(&c);
    q.SQL = "SELECT * FROM words WHERE w = :w";
    q.SetParam("x", "a");
    // A parameter that the statement does not name is an error rather than being ignored, so a
    // misspelt name cannot silently leave :w unbound, which SQLite would treat as NULL.
    EXPECT_THROW(q.Open(), DbError);
    EXPECT_FALSE(q.Active());
    // Parameters stay with the query between opens, so the wrong one has to go before the next
    // try.
    q.Parameters.clear();
    q.SetParam(":w", "a");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    q.SQL = "SELECT * FROM nowhere";
    EXPECT_THROW(q.Open(), DbError);
}

TEST_F(Db, TransactionRollsBackUnlessCommitted) {
    makeWords(path("w.db"), {});
    Connection c;
    c.Open(path("w.db"));
    {
        // Leaving the block without Commit rolls the insert back. This is what undoes half-done
        // work when an exception leaves such a block.
        Transaction t(c);
        c.ExecSQL("INSERT INTO words (w) VALUES ('lost')");
        EXPECT_TRUE(c.InTransaction());
    }
    EXPECT_FALSE(c.InTransaction());
    {
        Transaction t(c);
        c.ExecSQL("INSERT INTO words (w) VALUES ('kept')");
        t.Commit();
    }
    Query q(&c);
    q.SQL = "SELECT w FROM words";
    q.Open();
    EXPECT_EQ(column(q, "w"), QStringList{"kept"});
}

TEST_F(Db, LikeIgnoresCaseForCyrillic) {
    // SQLite's own LIKE folds only ASCII letters, so these Cyrillic words would match just in
    // their exact case. The last three words hold or resemble wildcards.
    makeWords(path("w.db"), {"Пекарня", "пекарь", "ПЕКАРНЯ №1", "Аптека", "Ёлка", "100%", "a_b", "axb"});
    Connection c;
    c.Open(path("w.db"), OpenMode::ReadOnly);
    struct Case {
        const char* pattern;
        QStringList found;
    };
    // "пекар_" finds "пекарь" but not "Пекарня", which has two letters after the stem. "%ЕЛКА"
    // finds nothing, since ё and е stay different letters. In "a_b" the underscore stands for one
    // character, so "axb" matches as well.
    const Case cases[] = {
        {"%ПЕКАР%", {"Пекарня", "пекарь", "ПЕКАРНЯ №1"}},
        {"пекар_", {"пекарь"}},
        {"%ёлка", {"Ёлка"}},
        {"%ЕЛКА", {}}, // like() folds case only
        {"a_b", {"a_b", "axb"}},
        {"%аптека%", {"Аптека"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pattern);
        Query q(&c);
        q.SQL = "SELECT w FROM words WHERE w LIKE :p ORDER BY id";
        q.SetParam("p", k.pattern);
        q.Open();
        EXPECT_EQ(column(q, "w"), k.found);
    }
    Query q(&c);
    // With ESCAPE, SQLite calls the form of like() that takes three arguments, which needs its own
    // check. "a!_b" now asks for a real underscore, so "axb" drops out.
    q.SQL = "SELECT w FROM words WHERE w LIKE :p ESCAPE '!' ORDER BY id";
    q.SetParam("p", "a!_b");
    q.Open();
    EXPECT_EQ(column(q, "w"), QStringList{"a_b"});
    q.SQL = "SELECT upper('ёлка') AS u, lower('ПЕКАРНЯ') AS l";
    // The old p has to be cleared, since this statement has no such parameter and an unknown one
    // raises.
    q.Parameters.clear();
    q.Open();
    // The built-in upper() and lower() leave non-ASCII letters alone, so these results show that
    // the connection provides its own.
    EXPECT_EQ(q.FieldByName("u").AsString(), QString::fromUtf8("ЁЛКА"));
    EXPECT_EQ(q.FieldByName("l").AsString(), QString::fromUtf8("пекарня"));
}

TEST_F(Db, LikePatternsChangeBetweenRunsAndRows) {
    makeWords(path("w.db"), {"Пекарня", "%ек%", "Аптека", "_п%"});
    Connection c;
    c.Open(path("w.db"), OpenMode::ReadOnly);
    // One kept statement run again with other patterns.
    Query q(&c);
    q.KeepPrepared = true;
    q.SQL = "SELECT w FROM words WHERE w LIKE :p ORDER BY id";
    // The first and third patterns differ in case only and must find the same words, while the
    // second lies between them. A pattern remembered from the run before would give the wrong list
    // in the second or third run.
    const std::pair<const char*, QStringList> runs[] = {
        {"%ЕК%", {"Пекарня", "%ек%", "Аптека"}}, {"_П%", {"Аптека", "_п%"}}, {"%ек%", {"Пекарня", "%ек%", "Аптека"}}};
    for (const auto& [pattern, found] : runs) {
        q.Parameters = {{"p", QString::fromUtf8(pattern)}};
        q.Open();
        EXPECT_EQ(column(q, "w"), found) << pattern;
    }
    // A pattern that changes from row to row.
    q.SQL = "SELECT count(t.id) AS n FROM words p LEFT JOIN words t ON t.w LIKE p.w GROUP BY p.id ORDER BY p.id";
    q.Parameters.clear();
    q.Open();
    // One count for each word used as a pattern. "Пекарня" and "Аптека" have no wildcards and
    // match only themselves. "%ек%" matches "Пекарня", itself and "Аптека", so 3; "_п%" matches
    // "Аптека" and itself, so 2.
    EXPECT_EQ(column(q, "n"), (QStringList{"1", "3", "1", "2"}));
}

TEST_F(Db, CollationRuSortsRussianAndIgnoresCase) {
    makeWords(path("w.db"),
              {"Ёлка", "Жук", "ежевика", "Апрель", "аист", "Яблоко", "Елена", "Zebra", "apple", "10"});
    Connection c;
    c.Open(path("w.db"), OpenMode::ReadOnly);
    Query q(&c);
    q.SQL = "SELECT w FROM words ORDER BY w COLLATE RU, id";
    q.Open();
    // Digits come first, then Latin, then Cyrillic, with upper and lower case mixed. Plain code
    // point order would put "Ёлка" before "Апрель", as Ё is encoded ahead of А, and would move
    // "аист" and "ежевика" behind all the capitals.
    EXPECT_EQ(column(q, "w"), (QStringList{"10", "apple", "Zebra", "аист", "Апрель", "ежевика", "Елена",
                                           "Ёлка", "Жук", "Яблоко"}));
    // The collation serves comparisons too, so "ЖУК" finds "Жук" without lower() on either side.
    q.SQL = "SELECT w FROM words WHERE w = :w COLLATE RU";
    q.SetParam("w", "ЖУК");
    q.Open();
    EXPECT_EQ(column(q, "w"), QStringList{"Жук"});
    // The same order is available without a database, so code that sorts in memory can agree with
    // ORDER BY.
    EXPECT_LT(CompareRu("Ёлка", "Жук"), 0);
    EXPECT_GT(CompareRu("Ёлка", "Елена"), 0);
    EXPECT_EQ(CompareRu("ПЕКАРНЯ", "пекарня"), 0);
}

TEST_F(Db, TableOpensInIndexOrderOrStorageOrder) {
    makeWords(path("w.db"), {"Яблоко", "арбуз", "Банан"});
    Connection c;
    c.Open(path("w.db"), OpenMode::ReadOnly);
    // A table builds its own SELECT from TableName. Without an index field, rows come in storage
    // order.
    Table t(&c);
    t.TableName = "words";
    t.Open();
    EXPECT_EQ(column(t, "w"), (QStringList{"Яблоко", "арбуз", "Банан"}));
    t.IndexFieldName = "w";
    t.Open();
    // The index order is the Russian one that ignores case: by code points "арбуз" would come
    // last, as small letters follow the capitals.
    EXPECT_EQ(column(t, "w"), (QStringList{"арбуз", "Банан", "Яблоко"}));
    // A closing bracket would end a name quoted with brackets in SQL, so such a table name must
    // lead to an error and not to a different statement.
    t.TableName = "bad]name";
    EXPECT_THROW(t.Open(), DbError);
}

// What the search index relies on: a word matches "%word%" (its wildcards
// escaped) exactly when the folded word occurs in the folded text, for texts of
// mixed case, Cyrillic with ё, wildcards, and bytes that are no UTF-8.
TEST(DbLike, FoldedContainmentIsLikeWithWildcards) {
    Connection c;
    c.Open(":memory:", OpenMode::Create);
    // The function form takes the pattern first and the text second, the reverse of "text LIKE
    // pattern". The third argument, a single backslash, is the escape character. The statement is
    // prepared once and its two parameters are bound by number below.
    sqlite3_stmt* st = c.prepare("SELECT like(:p, :t, '\\')", {});
    // Besides letters in both cases and the wildcards, there are cut-off UTF-8 sequences and stray
    // bytes. Neighbours can join into a real letter: "\xd0" followed by "\x80" is one Cyrillic
    // capital. The pair Ǆ and ǅ adds a letter that has a third, title case form.
    const std::string pieces[] = {"Ё",
                                  "ё",
                                  "Е",
                                  "е",
                                  "Ж",
                                  "ж",
                                  "A",
                                  "a",
                                  "%",
                                  "_",
                                  "\\",
                                  " ",
                                  "Ǆ",
                                  "ǅ",
                                  "\xc3",
                                  "\xd0",
                                  "\x80",
                                  "\xff",
                                  "\xf0\x9f\x98",
                                  "Ω",
                                  "ω",
                                  "1",
                                  "«",
                                  "\xd0\x81"};
    // The fixed seed makes each run test the same texts, so a failure can be repeated.
    std::mt19937 g(7);
    const auto text = [&](int most) {
        std::string out;
        // The count runs from 0 to most - 1, so text(8) joins up to seven pieces and text(3) up to
        // two; both can be empty.
        for (int n = int(g() % uint32_t(most)); n > 0; --n)
            out += pieces[g() % std::size(pieces)];
        return out;
    };
    int matches = 0;
    for (int k = 0; k < 20000; ++k) {
        const std::string t = text(8);
        // About half of the words are cut out of the text, one to four bytes from a random place,
        // so that matches are common. The cut goes by bytes and may split a letter. The other
        // words are random and may not occur in the text at all.
        const std::string w =
            g() % 2 == 0 && !t.empty() ? t.substr(g() % t.size()).substr(0, g() % 4 + 1) : text(3);
        std::string pattern = "%";
        for (const char ch : w) {
            // The word's own wildcards and backslashes are escaped, so that only the outer percent
            // signs act as wildcards: the word "a%" becomes the pattern "%a\%%".
            if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
            pattern += ch;
        }
        pattern += '%';
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes first. On the first round it does nothing.
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, t.data(), int(t.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const bool liked = sqlite3_column_int(st, 0) != 0;
        matches += liked ? 1 : 0;
        // Both directions count: a match the folded search misses would lose results, and a hit
        // that LIKE denies would add false ones. On failure both texts are shown in hex, as they
        // may not be valid UTF-8.
        ASSERT_EQ(liked, FoldForLike(t).find(FoldForLike(w)) != std::string::npos)
            << QByteArray::fromStdString(t).toHex().constData() << " / "
            << QByteArray::fromStdString(w).toHex().constData();
    }
    // The raw statement belongs to this test and must be finalized before the connection goes,
    // because SQLite will not fully close a connection that still has statements.
    sqlite3_finalize(st);
    // If nearly all rounds ended without a match, the comparison would prove little. More than a
    // quarter of the 20000 must match.
    EXPECT_GT(matches, 5000);
    // Folding changes case only, so ё is not turned into е.
    EXPECT_EQ(FoldForLike("ЁЛКА Ель"), "ёлка ель");
}

TEST(DbLike, PatternTable) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // An empty pattern matches only empty text, and "_" needs exactly one character. A pattern
    // covers the whole text: "ab" fails on "abc", and "%a%b" fails on "aba". For "%bc" on "abcbc"
    // the first "bc" is not at the end, so the matcher has to go back and let the percent sign
    // take more.
    const Case cases[] = {
        {"%", "", true},      {"", "", true},         {"_", "", false},     {"%a%b%", "xaxxbx", true},
        {"%a%b", "ab", true}, {"%a%b", "aba", false}, {"Ж%", "жук", true},  {"%%%", "x", true},
        {"a%", "b", false},   {"%ЁЛ%", "ёлка", true}, {"ab", "abc", false}, {"%bc", "abcbc", true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(LikeMatch(QString::fromUtf8(k.pattern), QString::fromUtf8(k.text)), k.match)
            << k.pattern << " / " << k.text;
}

TEST_F(Db, KeptStatementsAreReboundAndFollowTheirDatabase) {
    makeWords(path("a.db"), {"one", "two", "three"});
    makeWords(path("b.db"), {"uno", "dos"});
    Connection c;
    c.Open(path("a.db"));
    Query q(&c);
    q.KeepPrepared = true;
    // Sets the same SQL text each time and changes only the parameter, so repeated calls can reuse
    // the kept statement. The colon in the name is optional here too.
    const auto word = [&](int id) {
        q.SQL = "SELECT w FROM words WHERE id = :id";
        q.Parameters = {{":id", id}};
        q.Open();
        return column(q, "w");
    };
    EXPECT_EQ(word(1), QStringList{"one"});
    EXPECT_EQ(word(3), QStringList{"three"});
    // An id without a row gives no rows; those of the previous run must not show through.
    EXPECT_EQ(word(9), QStringList{});
    // Other statements in between, more than are kept.
    for (int k = 0; k < 6; ++k) {
        // The number becomes part of the SQL text, so each round is a different statement and
        // takes a place among the kept ones. After six of them, word(2) must work whether its
        // statement is still kept or prepared anew.
        q.SQL = QString("SELECT count(*) + %1 AS n FROM words").arg(k);
        q.Parameters.clear();
        q.Open();
        EXPECT_EQ(q.FieldByName("n").AsInteger(), 3 + k);
    }
    EXPECT_EQ(word(2), QStringList{"two"});
    // A missing parameter fails and leaves the statement usable.
    q.Parameters = {{":nope", 1}};
    EXPECT_THROW(q.Open(), DbError);
    // After the failed open the same text has to run again with its proper parameter.
    EXPECT_EQ(word(2), QStringList{"two"});
    // Rows written meanwhile are seen; another file behind the connection too.
    c.ExecSQL("INSERT INTO words (id, w) VALUES (9, 'nine')");
    // The same id gave no rows above, so the kept statement really runs again and does not repeat
    // its old answer.
    EXPECT_EQ(word(9), QStringList{"nine"});
    c.Open(path("b.db"));
    // A prepared statement belongs to the database handle it was made on. After the switch the
    // text must be prepared for the new file, where id 1 is "uno".
    EXPECT_EQ(word(1), QStringList{"uno"});
    c.Close();
    EXPECT_THROW(word(1), DbError);
}

TEST_F(Db, RowsKeepEachCellsTypeAndBytes) {
    Connection c;
    c.Open(path("t.db"), OpenMode::Create);
    c.ExecSQL("CREATE TABLE t (v)");
    // What SQLite stored decides the reading: an integer, a real, a text that
    // looks like a number, empty text against NULL, an empty blob, bytes that are
    // not UTF-8 stored as text.
    c.ExecSQL("INSERT INTO t VALUES (7), (2.5), ('7'), (''), (NULL), (x''), (CAST(x'41ff42' AS TEXT)), (x'00ff')");
    Query q(&c);
    q.SQL = "SELECT v FROM t ORDER BY rowid";
    q.Open();
    ASSERT_EQ(q.RecordCount(), 8);
    // stringIsNull is kept apart from asString because Qt compares a null string and an empty one
    // as equal.
    struct Row {
        const char* name;
        bool isInteger, isFloat, isText, isBlob, isNull;
        QString asString;
        bool stringIsNull;
        QByteArray asBytes;
    };
    // A real is written with a decimal comma, 2.5 as "2,5". Empty text gives an empty string that
    // is not null, while an empty blob gives a null one. In the malformed text the byte FF becomes
    // the replacement character, EF BF BD in UTF-8, and AsBytes returns the repaired form; only a
    // blob keeps its raw bytes. The literal is split before B, which would otherwise be read as
    // part of the hex escape.
    const Row rows[] = {
        {"integer", true, false, false, false, false, "7", false, "7"},
        {"real", false, true, false, false, false, "2,5", false, "2,5"},
        {"text", false, false, true, false, false, "7", false, "7"},
        {"empty text", false, false, true, false, false, "", false, ""},
        {"null", false, false, false, false, true, QString(), true, QByteArray()},
        {"empty blob", false, false, false, true, false, "", true, QByteArray()},
        {"malformed text", false, false, true, false, false, QString::fromUtf8("A\xEF\xBF\xBD" "B"), false,
         QByteArray("A\xEF\xBF\xBD" "B")},
        {"blob", false, false, false, true, false, QString::fromUtf8(QByteArray("\x00\xFF", 2)), false,
         QByteArray("\x00\xFF", 2)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(q.Eof());
        // The cursor stands on the first row after Open and moves on at the end of each round, in
        // step with the table above.
        const Field f = q.FieldAt(0);
        const Value v = f.value();
        EXPECT_EQ(v.isInteger(), r.isInteger);
        EXPECT_EQ(v.isFloat(), r.isFloat);
        EXPECT_EQ(v.isText(), r.isText);
        EXPECT_EQ(v.isBlob(), r.isBlob);
        EXPECT_EQ(f.IsNull(), r.isNull);
        EXPECT_EQ(f.AsString(), r.asString);
        EXPECT_EQ(f.AsString().isNull(), r.stringIsNull);
        EXPECT_EQ(f.AsBytes(), r.asBytes);
        q.Next();
    }
}

TEST_F(Db, ManyRowsReadBackAndSwapAndClose) {
    Connection c;
    c.Open(path("t.db"), OpenMode::Create);
    c.ExecSQL("CREATE TABLE t (id INTEGER, name TEXT, pic BLOB)");
    {
        // One transaction around the 3000 inserts spares a commit to disk for each of them.
        Transaction t(c);
        for (int i = 0; i < 3000; ++i)
            c.ExecSQL("INSERT INTO t VALUES (:i, :n, :b)",
                      {{"i", i}, {"n", QString::fromUtf8("Улица %1").arg(i).repeated(1 + i % 7)},
                       {"b", QByteArray::number(i)}});
        t.Commit();
    }
    Query a(&c);
    a.SQL = "SELECT * FROM t ORDER BY id";
    a.Open();
    Query b(&c);
    b.SQL = "SELECT 1 AS one";
    b.Open();
    // Rows and column names change places together, so each query afterwards answers for the
    // other's statement while its own SQL stays as it was.
    a.SwapRows(b);
    EXPECT_EQ(a.RecordCount(), 1);
    EXPECT_EQ(a.FieldByName("one").AsInteger(), 1);
    ASSERT_EQ(b.RecordCount(), 3000);
    for (b.First(); !b.Eof(); b.Next()) {
        // Ids were given from 0, so a match here also shows that RecNo counts from 0.
        const int i = b.RecNo();
        ASSERT_EQ(b.FieldByName("id").AsInteger(), i);
        // The name is repeated one to seven times depending on the row, so cells differ in length
        // and a wrong offset in the buffer would show.
        ASSERT_EQ(b.FieldByName("NAME").AsString(), QString::fromUtf8("Улица %1").arg(i).repeated(1 + i % 7));
        ASSERT_EQ(b.FieldAt(2).AsBytes(), QByteArray::number(i));
    }
    b.Close();
    EXPECT_FALSE(b.Active());
    // Closing drops the buffered rows as well, so the count is 0 and reading raises.
    EXPECT_EQ(b.RecordCount(), 0);
    EXPECT_THROW(b.FieldAt(0), DbError);
}

TEST_F(Db, FieldLookupByNameAndColumnRef) {
    Connection c;
    c.Open(path("t.db"), OpenMode::Create);
    Query q(&c);
    // A repeated name finds its first column, in any letter case; Cyrillic names too.
    q.SQL = QString::fromUtf8("SELECT 1 AS Id, 2 AS id, 3 AS \"Имя\", 4 AS \"Name_2\"");
    q.Open();
    EXPECT_EQ(q.FieldIndex("ID"), 0);
    EXPECT_EQ(q.FieldIndex("iD"), 0);
    // Case is folded for Cyrillic names too, not just for ASCII ones.
    EXPECT_EQ(q.FieldIndex(QString::fromUtf8("иМЯ")), 2);
    EXPECT_EQ(q.FieldIndex("name_2"), 3);
    // Only whole names count: "name" is just the beginning of "Name_2" and gives -1, the answer
    // for no such column.
    EXPECT_EQ(q.FieldIndex("name"), -1);
    EXPECT_EQ(q.FieldIndex(QString::fromUtf8("Им")), -1);

    const ColumnRef name(q, QString::fromUtf8("имя"));
    // Building a reference to a missing column does not raise, so a reader can ask Exists() first
    // and treat the column as optional.
    const ColumnRef missing(q, "nosuch");
    EXPECT_TRUE(name.Exists());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(name().AsInteger(), 3);
    // A missing column fails only when read, with the message of FieldByName.
    try {
        missing();
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "field 'nosuch' not found");
    }
}

// A pooled text column reads every row as AsString does, whatever the column holds
// (repeating texts, texts that never repeat, other kinds of values, deferred fields);
// rows with one text share one string.
TEST_F(Db, TextColumnReadsAsAsString) {
    {
        Connection c;
        c.Open(path("t.db"), OpenMode::Create);
        c.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, kind TEXT, uniq TEXT, mixed)");
        // The kinds come in runs of four equal rows and start over after twelve, so a text recurs
        // both in the next row and much later. The uniq column never repeats among these rows, and
        // mixed goes through seven values of different types.
        const char* kinds[] = {"кирпичный", "", "панельный"};
        const Value mixed[] = {Value(7), Value(2.5), Value("7"), Value(""), Value(), Value(QByteArray("\x00\xff", 2)),
                               Value(QString::fromUtf8("Ёлочная"))};
        for (int i = 0; i < 60; ++i)
            c.ExecSQL("INSERT INTO t (kind, uniq, mixed) VALUES (:k, :u, :m)",
                      {{"k", kinds[(i / 4) % 3]}, {"u", QStringLiteral("ул. %1").arg(i)}, {"m", mixed[i % 7]}});
        // Row 61 stores text that is not valid UTF-8, which the pooled reading has to repair just
        // as AsString does.
        c.ExecSQL("INSERT INTO t (kind, uniq, mixed) VALUES (CAST(x'41ff42' AS TEXT), CAST(x'41ff42' AS TEXT), NULL)");
    }
    Connection c;
    c.Open(path("t.db"), OpenMode::ReadOnly);
    Query q(&c);
    q.SQL = "SELECT * FROM t ORDER BY id";
    Table deferred(&c);
    deferred.TableName = "t";
    deferred.DeferredFields = QStringList{"mixed"};
    // The cast gives both list entries the same pointer type; a list of a Query and a Table
    // pointer would not compile. The same checks then run on buffered and on deferred fields.
    for (Query* dataset : {&q, static_cast<Query*>(&deferred)}) {
        dataset->Open();
        ASSERT_EQ(dataset->RecordCount(), 61);
        for (const char* name : {"kind", "uniq", "mixed"}) {
            SCOPED_TRACE(name);
            TextColumn pooled(*dataset, name);
            // Maps each text to the address of the characters first returned for it. The key
            // shares those characters and keeps them alive, so the address cannot be reused for
            // another string.
            QHash<QString, const QChar*> firstData;
            for (dataset->First(); !dataset->Eof(); dataset->Next()) {
                const QString plain = dataset->FieldByName(name).AsString();
                const QString read = pooled();
                EXPECT_EQ(read, plain) << "row " << dataset->RecNo();
                // A null string equals an empty one in Qt, so the difference between NULL and
                // empty text needs its own check.
                EXPECT_EQ(read.isNull(), plain.isNull()) << "row " << dataset->RecNo();
                if (std::string(name) == "kind" && !read.isEmpty()) {
                    // On the first row with a text the lookup falls back to that row's own
                    // address; on later rows it gives the first one. Equal pointers prove that the
                    // rows share one string and not just equal contents.
                    const QChar* data = firstData.value(read, read.constData());
                    firstData.insert(read, data);
                    EXPECT_EQ(read.constData(), data) << "row " << dataset->RecNo();
                }
            }
        }
        TextColumn missing(*dataset, "nosuch");
        dataset->First();
        try {
            missing();
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_STREQ(e.what(), "field 'nosuch' not found");
        }
    }
}

// A deferred field reads as the buffered one does, for every kind of stored value; a
// BlobReader gives its bytes piece by piece, and the connection reads on after it.
TEST_F(Db, DeferredFieldsReadAsBufferedOnes) {
    {
        Connection c;
        c.Open(path("t.db"), OpenMode::Create);
        c.ExecSQL("CREATE TABLE t (id INTEGER, v)");
        c.ExecSQL("INSERT INTO t VALUES (1, 7), (2, 2.5), (3, '7'), (4, ''), (5, NULL), (6, x''), "
                  "(7, CAST(x'41ff42' AS TEXT)), (8, x'00ff'), (9, randomblob(300000))");
    }
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        SCOPED_TRACE(int(mode));
        Connection c;
        c.Open(path("t.db"), mode);
        Table buffered(&c);
        buffered.TableName = "t";
        buffered.Open();
        Table deferred(&c);
        deferred.TableName = "t";
        // The deferred column is named in another letter case than in the table and must still be
        // found.
        deferred.DeferredFields = {"V"};
        deferred.Open();
        ASSERT_EQ(deferred.RecordCount(), 9);
        // Deferring changes when a value is read, not the shape of the rows: the column keeps its
        // place, its name and its part in the count.
        ASSERT_EQ(deferred.FieldCount(), 2);
        EXPECT_EQ(deferred.FieldNameAt(1), "v");
        // Both cursors move together, so each round compares the same stored row.
        for (; !buffered.Eof(); buffered.Next(), deferred.Next()) {
            SCOPED_TRACE(buffered.RecNo());
            const Field b = buffered.FieldByName("v");
            const Field d = deferred.FieldByName("v");
            EXPECT_TRUE(d.IsDeferred());
            EXPECT_FALSE(deferred.FieldByName("id").IsDeferred());
            EXPECT_EQ(d.IsNull(), b.IsNull());
            // The raw value is compared as well, since the integer 7 and the text "7" give the
            // same string.
            EXPECT_EQ(d.value().raw(), b.value().raw());
            EXPECT_EQ(d.AsString(), b.AsString());
            EXPECT_EQ(d.AsBytes(), b.AsBytes());
            const QByteArray bytes = b.AsBytes();
            const BlobReader reader(d);
            // The size is that of the bytes AsBytes gives, also for numbers and for repaired text;
            // for NULL it is 0.
            ASSERT_EQ(reader.Size(), bytes.size());
            // Pieces across the value and at its ends; then past them.
            const int64_t size = bytes.size();
            // For the blob of 300000 bytes the third piece starts at 100000 and is 150000 long, so
            // it lies inside the value. Reading no bytes right at the end is allowed, and for
            // empty values all four pieces are of this kind.
            for (const auto& [at, n] : std::vector<std::pair<int64_t, int64_t>>{
                     {0, size}, {0, std::min<int64_t>(1, size)}, {size / 3, size / 2}, {size, 0}}) {
                QByteArray piece(n, '\0');
                reader.Read(at, n, piece.data());
                EXPECT_EQ(piece, bytes.mid(at, n));
            }
            char one = 0;
            // One byte beyond the end, or a start before it, raises rather than giving a shorter
            // piece.
            EXPECT_THROW(reader.Read(bytes.size(), 1, &one), DbError);
            EXPECT_THROW(reader.Read(-1, 1, &one), DbError);
        }
        // The readers gave their memory map up again.
        Query mapped(&c);
        mapped.SQL = "PRAGMA mmap_size";
        mapped.Open();
        EXPECT_EQ(mapped.FieldAt(0).AsLargeInt(), 0);
    }
}

// The Town row of a town opening: rows read through one dataset serve another on a
// swapped connection; a closed connection refuses the deferred field, not the others.
TEST_F(Db, DeferredFieldFollowsTheDatasetsConnection) {
    {
        Connection c;
        c.Open(path("t.db"), OpenMode::Create);
        c.ExecSQL("CREATE TABLE Town (Name TEXT, file BLOB)");
        c.ExecSQL("INSERT INTO Town VALUES ('Alpha', x'010203')");
    }
    Connection candidate;
    candidate.Open(path("t.db"), OpenMode::ReadWrite);
    Table row(&candidate);
    row.TableName = "Town";
    row.DeferredFields = {"file"};
    row.Open();
    Connection kept;
    Table options(&kept);
    // After the swap the connection of options holds the file that row was read from. Only then do
    // the rows move over, so their deferred field can be fetched through the connection of their
    // new dataset.
    kept.swap(candidate);
    options.SwapRows(row);
    EXPECT_EQ(options.FieldByName("Name").AsString(), "Alpha");
    EXPECT_EQ(options.FieldByName("file").AsBytes(), QByteArray("\x01\x02\x03"));
    kept.Close();
    // The name was buffered at opening and outlives the connection. The deferred file has yet to
    // be fetched and cannot be, neither as bytes nor through a reader.
    EXPECT_EQ(options.FieldByName("Name").AsString(), "Alpha");
    EXPECT_THROW(options.FieldByName("file").AsBytes(), DbError);
    EXPECT_THROW(BlobReader{options.FieldByName("file")}, DbError);
}

// A statement read ahead on a connection of its own serves the first dataset that
// opens it. A temporary table of this connection shadows the file's table of the
// same name, which the read ahead sees instead: the rows show which read answered.
class DbReadAhead : public Db {
protected:
    void SetUp() override {
        // The file holds a, b and c, while the connection's own temporary table holds just "own".
        // A result therefore tells which of the two reads produced it.
        makeWords(path("a.db"), {"b", "a", "c"});
        c.Open(path("a.db"), OpenMode::ReadWrite);
        shadow(c);
    }
    static void shadow(Connection& on) {
        // SQLite looks up an unqualified name among the temporary tables first, and those exist
        // only for the connection that made them. They are lost when the connection is opened
        // again, so a test that reopens has to call this once more.
        on.ExecSQL("CREATE TEMP TABLE words (id INTEGER PRIMARY KEY, w TEXT)");
        on.ExecSQL("INSERT INTO temp.words (w) VALUES ('own')");
    }
    QStringList open(const QString& sql, const Params& params = {}) {
        // A new query for each call, so no rows or kept statement of an earlier one can play a
        // part.
        Query q(&c);
        q.SQL = sql;
        q.Parameters = params;
        q.Open();
        return column(q, "w");
    }

    // With x set to "c" the file gives b and a, sorted to a and b. The word "own" passes the
    // filter too, so neither read comes back empty.
    const QString sql = "SELECT w FROM words WHERE w <> :x ORDER BY w COLLATE RU";
    const QStringList ahead{"a", "b"};
    const QStringList own{"own"};
    Connection c;
};

TEST_F(DbReadAhead, TheSameStatementTakesTheRowsReadAheadOnce) {
    // The parameter is given with a colon here and without one below; both mean the same and must
    // not keep the rows from being found.
    c.ReadAhead(sql, {{":x", "c"}});
    Query q(&c);
    q.SQL = sql;
    q.Parameters = {{"x", "c"}};
    // AfterOpen has to run for rows read ahead just as for others: two rows at the first open, one
    // at the second.
    std::vector<int> seenAfterOpen; // the rows each open's AfterOpen saw
    q.AfterOpen = [&](Query& opened) { seenAfterOpen.push_back(opened.RecordCount()); };
    q.Open();
    EXPECT_EQ(column(q, "w"), ahead);
    EXPECT_EQ(q.FieldCount(), 1);
    EXPECT_EQ(q.FieldNameAt(0), "w");
    // The rows read ahead serve one open only. The second one runs on the connection itself and
    // sees its temporary table.
    q.Open();
    EXPECT_EQ(column(q, "w"), own);
    EXPECT_EQ(seenAfterOpen, (std::vector<int>{2, 1}));
}

TEST_F(DbReadAhead, WhatChangesTheAnswerLeavesTheStatementToTheConnection) {
    // Each step reads ahead and also does something that makes the result unfit for the statement
    // opened afterwards, before or after the reading. Some writes change no data, such as the
    // insert with WHERE 0: the layer goes by the fact that a write or transaction took place and
    // not by its effect.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"another text",
         [&] {
             c.ReadAhead(sql + " LIMIT 5", {{":x", "c"}});
         }},
        {"another parameter",
         [&] {
             c.ReadAhead(sql, {{":x", "b"}});
         }},
        {"a parameter of another type",
         [&] {
             c.ReadAhead(sql, {{":x", 1}});
         }},
        {"a write",
         [&] {
             c.ReadAhead(sql, {{":x", "c"}});
             // The row already holds this value, so the expected answer stays "own" while the
             // write still counts.
             c.ExecSQL("UPDATE temp.words SET w = 'own'");
         }},
        {"a write through a dataset",
         [&] {
             c.ReadAhead(sql, {{":x", "c"}});
             Query write(&c);
             write.SQL = "INSERT INTO temp.words (w) SELECT 'x' WHERE 0";
             write.Open();
         }},
        {"a transaction",
         [&] {
             c.ReadAhead(sql, {{":x", "c"}});
             // Even a transaction that is rolled back with nothing done in it discards the rows.
             c.BeginTrans();
             c.RollbackTrans();
         }},
        {"the database opened again",
         [&] {
             c.ReadAhead(sql, {{":x", "c"}});
             c.Open(path("a.db"), OpenMode::ReadWrite);
             // The new opening has lost the temporary table; without it the connection would
             // answer with the file's words and the check could not tell the two reads apart.
             shadow(c);
         }},
        {"a budget",
         [&] {
             // A hundred rows would be plenty for this statement. A budget being set is enough to
             // have it run on the connection, where its use can be counted.
             c.SetBudget({.maxRows = 100});
             c.ReadAhead(sql, {{":x", "c"}});
         }},
    };
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name);
        // Budgets stay on the connection, so each case starts with none.
        c.SetBudget({});
        before();
        EXPECT_EQ(open(sql, {{"x", "c"}}), own);
    }
}

TEST_F(DbReadAhead, AStatementThatFailsAheadRunsOnTheConnectionWithItsErrors) {
    // This table exists for c alone, so the statement fails on the connection that reads ahead and
    // works on c.
    c.ExecSQL("CREATE TEMP TABLE mine (w TEXT)");
    c.ExecSQL("INSERT INTO mine (w) VALUES ('mine')");
    // The read ahead does not see this connection's temporary table.
    c.ReadAhead("SELECT w FROM mine");
    // A failure ahead is not reported by itself; the statement simply runs on its own connection.
    EXPECT_EQ(open("SELECT w FROM mine"), QStringList{"mine"});

    // The same wrong statement is opened without and with reading ahead, and the user must get the
    // same message both times.
    std::string direct, afterAhead;
    try {
        open("SELECT w FROM missing");
    } catch (const DbError& e) {
        direct = e.what();
    }
    c.ReadAhead("SELECT w FROM missing");
    try {
        open("SELECT w FROM missing");
    } catch (const DbError& e) {
        afterAhead = e.what();
    }
    // If neither open had raised, two empty messages would compare equal, so the first is checked
    // to hold text.
    EXPECT_FALSE(direct.empty());
    EXPECT_EQ(afterAhead, direct);
}

TEST_F(DbReadAhead, TheReadFollowsItsDatabaseAndStopsWithIt) {
    // Swapped with the database it reads.
    Connection other;
    other.Open(path("a.db"), OpenMode::ReadOnly);
    c.ReadAhead(sql, {{":x", "c"}});
    // The read in progress moves with the database to other. So does the temporary table, so
    // without the move the answer would be "own" and not the file's words.
    c.swap(other);
    Query q(&other);
    q.SQL = sql;
    q.Parameters = {{"x", "c"}};
    q.Open();
    EXPECT_EQ(column(q, "w"), ahead);
    c.swap(other);

    // A statement that would run for ever is interrupted by closing and by the end of
    // its connection.
    const QString endless =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) AS w FROM n";
    // The recursion has no end, so Close can return only if it interrupts the statement; otherwise
    // the test would hang here.
    c.ReadAhead(endless);
    c.Close();
    EXPECT_FALSE(c.Connected());
    {
        Connection gone;
        gone.Open(path("a.db"), OpenMode::ReadOnly);
        // Nothing closes this connection explicitly, so its destructor has to stop the statement.
        gone.ReadAhead(endless);
    }
    c.Open(path("a.db"), OpenMode::ReadOnly);
    // Reading ahead must work again on a connection whose earlier read was interrupted. There is
    // no temporary table after this opening, so the rows are the file's without "a", whichever
    // read gives them.
    c.ReadAhead(sql, {{":x", "a"}});
    EXPECT_EQ(open(sql, {{"x", "a"}}), (QStringList{"b", "c"}));
}
