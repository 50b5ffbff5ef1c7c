#include "towndata/search_index.h"

#include "platform/db.h"
#include "platform/private_folder.h"
#include "towndata/model.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace {

using plat::db::Connection;
using plat::db::DbError;

// Raised when the build is asked to stop.
struct Cancelled {};
// Raised for a directory the index cannot stand for (card ids that are no integers).
struct Unindexable {};

// Bumped whenever what goes into the index or how changes: an older cache is then foreign.
constexpr int kFormat = 2;

// The index's columns, in table order, with the statement's fields each stands
// for; a card's own field has one value on every join row of the card, the
// others one of several per row.
struct IndexColumn {
    const char* column;
    const char* field;
    bool cardOwn;
};
constexpr IndexColumn kColumns[] = {
    {"memo", "Main.MEMO", true},        {"title", "Main.Title", true},    {"topics", "Topics.Name", false},
    {"streets", "Streets.Name", false}, {"numbers", "Adr.Number", false}, {"phones", "Phones.Phone", false},
    {"mail", "Main.Mail", true},        {"www", "Main.WWW", true},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// The values of one card's column go in one after another, each on a line of its
// own: no word holds a line break, so none matches across two values.
constexpr char kSeparator = '\n';

const char* const kSchema[] = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE VIRTUAL TABLE cards USING fts5(memo, title, topics, streets, numbers, phones, mail, www, "
    "content='', columnsize=0, tokenize='trigram case_sensitive 1')",
};

// Cards whose texts are read from info.db at a time: every read is a short
// statement, so a write to info.db from the window never waits long for the build.
constexpr int64_t kChunkCards = 4096;

class Statement {
public:
    Statement(const Connection& c, const char* sql, const plat::db::Params& params = {})
        : c_(c), st_(c.prepare(QString::fromUtf8(sql), params)) {}
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // True for a row, false at the end; a failure raises.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        c_.fail(QStringLiteral("search index"));
    }
    void reset() { sqlite3_reset(st_); }
    sqlite3_stmt* get() const { return st_; }
    std::string_view text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return p != nullptr ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st_, column)))
                            : std::string_view();
    }
    bool isNull(int column) const { return sqlite3_column_type(st_, column) == SQLITE_NULL; }

private:
    const Connection& c_;
    sqlite3_stmt* st_;
};

void exec(Connection& c, const char* sql) {
    c.ExecSQL(QString::fromUtf8(sql));
}

QString scalar(Connection& c, const char* sql) {
    Statement st(c, sql);
    return st.step() ? QString::fromUtf8(st.text(0)) : QString();
}

// What identifies the bytes of info.db and the town's version: a cache made for
// another stamp stands for other data.
std::optional<std::string> sourceStamp(const TSearchIndexSource& source) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(QFileInfo(source.InfoDb).absoluteFilePath());
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::to_string(kFormat) + '|' + native.toStdString() + '|' + std::to_string(st.st_dev) + ':' +
           std::to_string(st.st_ino) + '|' + std::to_string(st.st_size) + '|' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '|' +
           std::to_string(source.Year) + '.' + std::to_string(source.Month);
}

// The rows of sqlite_schema that describe a database, without the page numbers.
std::vector<std::string> schemaRows(Connection& c) {
    Statement st(c, "SELECT type || '|' || name || '|' || tbl_name || '|' || coalesce(sql, '') "
                    "FROM sqlite_schema ORDER BY name");
    std::vector<std::string> rows;
    while (st.step())
        rows.emplace_back(st.text(0));
    return rows;
}

const std::vector<std::string>& expectedSchema() {
    static const std::vector<std::string> rows = [] {
        Connection c;
        c.Open(QStringLiteral(":memory:"), plat::db::OpenMode::Create);
        for (const char* sql : kSchema)
            exec(c, sql);
        return schemaRows(c);
    }();
    return rows;
}

// Settings for a connection to a file the index made or may have made: nothing
// in it runs code, and damage is found rather than read.
void harden(Connection& c) {
    sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    exec(c, "PRAGMA cell_size_check = ON");
}

void watchCancel(Connection& c, std::atomic<bool>& cancel) {
    sqlite3_progress_handler(
        c.handle(), 1000, [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        &cancel);
}

// A digest of every value the index holds but the digest itself, table by table
// in key order.
std::string indexDigest(Connection& c) {
    static const char* const kTables[] = {
        "SELECT * FROM cards_config ORDER BY 1",
        "SELECT * FROM cards_data ORDER BY 1",
        "SELECT * FROM cards_idx ORDER BY 1, 2",
        "SELECT * FROM meta WHERE key <> 'digest' ORDER BY 1",
    };
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const auto add = [&hash](const void* p, size_t n) {
        hash.addData(QByteArrayView(static_cast<const char*>(p), static_cast<qsizetype>(n)));
    };
    for (const char* sql : kTables) {
        Statement st(c, sql);
        const int columns = sqlite3_column_count(st.get());
        while (st.step())
            for (int k = 0; k < columns; ++k) {
                const auto type = static_cast<char>(sqlite3_column_type(st.get(), k));
                add(&type, 1);
                if (type == SQLITE_INTEGER) {
                    const int64_t v = sqlite3_column_int64(st.get(), k);
                    add(&v, sizeof v);
                } else if (type != SQLITE_NULL) {
                    const void* p = type == SQLITE_BLOB
                                        ? sqlite3_column_blob(st.get(), k)
                                        : static_cast<const void*>(sqlite3_column_text(st.get(), k));
                    const int64_t n = sqlite3_column_bytes(st.get(), k);
                    add(&n, sizeof n);
                    add(p, static_cast<size_t>(n));
                }
            }
        const char end = 0;
        add(&end, 1);
    }
    return hash.result().toHex().toStdString();
}

// The cache file opened for searching when it is exactly what this build writes
// for stamp; nullptr (and the file left to be replaced) when not.
std::unique_ptr<Connection> openCache(const QString& path, const std::string& stamp,
                                      std::atomic<bool>& cancel) {
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile() || file.ownerId() != ::getuid()) return nullptr;
    auto c = std::make_unique<Connection>();
    try {
        c->Open(path, plat::db::OpenMode::ReadWrite);
        harden(*c);
        watchCancel(*c, cancel);
        if (schemaRows(*c) != expectedSchema()) return nullptr;
        {
            Statement st(*c, "SELECT value FROM meta WHERE key = 'source'");
            if (!st.step() || st.text(0) != stamp) return nullptr;
        }
        // The index's own check cannot see damage to a table without content: every
        // byte it holds is compared with the digest taken when it was made.
        {
            Statement st(*c, "SELECT value FROM meta WHERE key = 'digest'");
            if (!st.step() || st.text(0) != indexDigest(*c)) return nullptr;
        }
        exec(*c, "PRAGMA query_only = ON");
    } catch (const DbError&) {
        if (cancel) throw Cancelled{};
        return nullptr;
    }
    return c;
}

// Every directory text a search compares, per card and column, folded as like() folds.
struct CardTexts {
    std::string columns[kColumnCount];
};

void appendFolded(std::string& to, std::string_view value) {
    if (!to.empty()) to.push_back(kSeparator);
    std::string folded = plat::db::FoldForLike(value);
    // The tokenizer stops at a NUL; a word never holds one.
    std::replace(folded.begin(), folded.end(), '\0', kSeparator);
    to += folded;
}

bool hasIndexOn(Connection& c, const char* table, const char* column) {
    Statement list(c, "SELECT name FROM pragma_index_list(:t)", {{":t", QString::fromUtf8(table)}});
    while (list.step()) {
        Statement first(c, "SELECT name FROM pragma_index_info(:i) WHERE seqno = 0",
                        {{":i", QString::fromUtf8(list.text(0))}});
        if (first.step() &&
            QString::fromUtf8(first.text(0)).compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The texts of the cards with lo <= Main.Id <= hi, joined as the search statement
// joins them: only cards with an address on a known street and a known rubric,
// which alone the statement's join can find, and of their addresses only those
// on a known street. Each card's columns then hold exactly the values the join
// rows give it.
void readChunk(Connection& src, int64_t lo, int64_t hi, std::unordered_map<int64_t, CardTexts>& cards) {
    static const char* const kMain = "SELECT Main.Id, Main.MEMO, Main.Title, Main.Mail, Main.WWW FROM Main "
                                     "WHERE Main.Id BETWEEN :lo AND :hi";
    static const char* const kTopics =
        "SELECT Main.Id, Topics.Name FROM Main INNER JOIN Jumps ON Jumps.Id_Main = Main.Id"
        " INNER JOIN Topics ON Topics.Id = Jumps.Id_Topic WHERE Main.Id BETWEEN :lo AND :hi";
    static const char* const kAddresses =
        "SELECT Main.Id, Streets.Name, Adr.Number FROM Main INNER JOIN Adr ON Adr.Id_Main = Main.Id"
        " INNER JOIN Streets ON Streets.Id = Adr.Id_Street WHERE Main.Id BETWEEN :lo AND :hi";
    static const char* const kPhones =
        "SELECT Main.Id, Phones.Phone FROM Main INNER JOIN Adr ON Adr.Id_Main = Main.Id"
        " INNER JOIN Streets ON Streets.Id = Adr.Id_Street"
        " INNER JOIN Phones ON Phones.Id_Adr = Adr.Id WHERE Main.Id BETWEEN :lo AND :hi";
    constexpr int kTopicsColumn = 2, kStreetsColumn = 3, kNumbersColumn = 4, kPhonesColumn = 5;
    const plat::db::Params range = {{":lo", plat::db::Value(lo)}, {":hi", plat::db::Value(hi)}};
    std::unordered_map<int64_t, CardTexts> read;
    std::unordered_map<int64_t, int> joined; // bit 1: a known rubric, bit 2: an address on a known street
    {
        Statement st(src, kMain, range);
        constexpr int kFieldColumns[] = {0, 1, 6, 7}; // MEMO, Title, Mail, WWW
        while (st.step()) {
            CardTexts& card = read[sqlite3_column_int64(st.get(), 0)];
            for (int k = 0; k < 4; ++k)
                if (!st.isNull(k + 1)) appendFolded(card.columns[kFieldColumns[k]], st.text(k + 1));
        }
    }
    {
        Statement st(src, kTopics, range);
        while (st.step()) {
            const int64_t id = sqlite3_column_int64(st.get(), 0);
            joined[id] |= 1;
            if (!st.isNull(1)) appendFolded(read[id].columns[kTopicsColumn], st.text(1));
        }
    }
    {
        Statement st(src, kAddresses, range);
        while (st.step()) {
            const int64_t id = sqlite3_column_int64(st.get(), 0);
            joined[id] |= 2;
            CardTexts& card = read[id];
            if (!st.isNull(1)) appendFolded(card.columns[kStreetsColumn], st.text(1));
            if (!st.isNull(2)) appendFolded(card.columns[kNumbersColumn], st.text(2));
        }
    }
    {
        Statement st(src, kPhones, range);
        while (st.step())
            if (!st.isNull(1))
                appendFolded(read[sqlite3_column_int64(st.get(), 0)].columns[kPhonesColumn], st.text(1));
    }
    for (auto& [id, texts] : read)
        if (const auto j = joined.find(id); j != joined.end() && j->second == 3) cards[id] = std::move(texts);
}

void insertCards(Connection& dst, Statement& insert, std::unordered_map<int64_t, CardTexts>& cards) {
    std::vector<int64_t> ids;
    ids.reserve(cards.size());
    for (const auto& entry : cards)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    for (const int64_t id : ids) {
        const CardTexts& card = cards[id];
        insert.reset();
        sqlite3_bind_int64(insert.get(), 1, id);
        for (int k = 0; k < kColumnCount; ++k)
            sqlite3_bind_text(insert.get(), k + 2, card.columns[k].data(),
                              static_cast<int>(card.columns[k].size()), SQLITE_STATIC);
        insert.step();
    }
    (void)dst;
    cards.clear();
}

// Reads every card of info.db into the empty database dst: its schema, the
// texts, and the stamp they were read under.
void fillIndex(Connection& src, Connection& dst, const std::string& stamp, const std::atomic<bool>& cancel) {
    if (scalar(src, "SELECT EXISTS (SELECT 1 FROM Main WHERE typeof(Id) <> 'integer')") != QLatin1String("0"))
        throw Unindexable{};
    exec(dst, "PRAGMA journal_mode = OFF");
    exec(dst, "PRAGMA synchronous = OFF");
    plat::db::Transaction transaction(dst);
    for (const char* sql : kSchema)
        exec(dst, sql);
    Statement bounds(src, "SELECT min(Id), max(Id), count(*) FROM Main");
    bounds.step();
    const int64_t count = sqlite3_column_int64(bounds.get(), 2);
    if (count > 0) {
        const int64_t first = sqlite3_column_int64(bounds.get(), 0);
        const int64_t last = sqlite3_column_int64(bounds.get(), 1);
        // Without the indexes of the joins every chunk would read whole tables: one read then.
        const bool indexed = hasIndexOn(src, "Main", "Id") && hasIndexOn(src, "Jumps", "Id_Main") &&
                             hasIndexOn(src, "Adr", "Id_Main") && hasIndexOn(src, "Phones", "Id_Adr");
        const long double span = static_cast<long double>(last) - static_cast<long double>(first) + 1;
        const long double width = indexed ? std::max<long double>(1, span * kChunkCards / count) : span;
        Statement insert(dst,
                         "INSERT INTO cards (rowid, memo, title, topics, streets, numbers, phones, mail, www)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        std::unordered_map<int64_t, CardTexts> cards;
        for (int64_t lo = first;;) {
            if (cancel) throw Cancelled{};
            const long double end = static_cast<long double>(lo) + width - 1;
            const int64_t hi = end >= static_cast<long double>(last) ? last : static_cast<int64_t>(end);
            readChunk(src, lo, hi, cards);
            insertCards(dst, insert, cards);
            if (hi >= last) break;
            lo = hi + 1;
        }
    }
    exec(dst, "INSERT INTO cards(cards) VALUES('optimize')");
    dst.ExecSQL(QStringLiteral("INSERT INTO meta (key, value) VALUES ('source', :s)"),
                {{":s", QString::fromStdString(stamp)}});
    // Two card rows of one id share the index's row: their texts are one, as no join row sees them.
    const bool unique = scalar(src, "SELECT count(*) = count(DISTINCT Id) FROM Main") == QLatin1String("1");
    dst.ExecSQL(QStringLiteral("INSERT INTO meta (key, value) VALUES ('ids', :v)"),
                {{":v", unique ? QStringLiteral("unique") : QStringLiteral("repeated")}});
    transaction.Commit();
    // Taken once the index has written out what it held back until the commit.
    dst.ExecSQL(QStringLiteral("INSERT INTO meta (key, value) VALUES ('digest', :d)"),
                {{":d", QString::fromStdString(indexDigest(dst))}});
}

// A new file at path, 0600, that nothing else was at.
void makeEmptyFile(const QString& path) {
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw DbError("cannot make " + path.toStdString());
    ::close(fd);
}

void syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void lowerThreadPriority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

} // namespace

struct TSearchIndex::Build {
    explicit Build(TSearchIndexSource s) : source(std::move(s)) {}
    const TSearchIndexSource source;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable settled;
    State state = State::Building;
    bool reused = false;
    double seconds = 0;
    std::unique_ptr<Connection> result;
    std::string stamp;

    void finish(State s, std::unique_ptr<Connection> c = nullptr, bool fromCache = false) {
        std::lock_guard lock(mutex);
        state = s;
        result = std::move(c);
        reused = fromCache;
        settled.notify_all();
    }

    // The index built into a file or into memory, with the stamp of info.db it stands for.
    std::unique_ptr<Connection> buildInto(const QString& file, const std::string& stamped) {
        Connection src;
        src.Open(source.InfoDb, plat::db::OpenMode::ReadOnly);
        watchCancel(src, cancel);
        auto dst = std::make_unique<Connection>();
        dst->Open(file.isEmpty() ? QStringLiteral(":memory:") : file,
                  file.isEmpty() ? plat::db::OpenMode::Create : plat::db::OpenMode::ReadWrite);
        watchCancel(*dst, cancel);
        fillIndex(src, *dst, stamped, cancel);
        return dst;
    }

    std::unique_ptr<Connection> buildCacheFile(const std::string& stamped) {
        const QString& path = source.CacheFile;
        const QString folder = QFileInfo(path).absolutePath();
        const QString towns = QFileInfo(folder).absolutePath();
        if (!plat::makePrivateFolder(QFileInfo(towns).absolutePath()) || !plat::makePrivateFolder(towns) ||
            !plat::makePrivateFolder(folder))
            throw DbError("no cache folder");
        const QString part = path + QStringLiteral(".part");
        makeEmptyFile(part);
        try {
            buildInto(part, stamped).reset();
        } catch (...) {
            QFile::remove(part);
            throw;
        }
        syncFile(part);
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
            QFile::remove(part);
            throw DbError("cannot put the search index in place");
        }
        auto c = openCache(path, stamped, cancel);
        if (!c) throw DbError("the search index just made does not open");
        return c;
    }

    void run() {
        lowerThreadPriority();
        const auto started = std::chrono::steady_clock::now();
        const auto done = [&](std::unique_ptr<Connection> c, bool fromCache) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            finish(State::Ready, std::move(c), fromCache);
        };
        try {
            const std::optional<std::string> before = sourceStamp(source);
            if (!before) return finish(State::Failed);
            stamp = *before;
            if (!source.CacheFile.isEmpty()) {
                if (auto c = openCache(source.CacheFile, stamp, cancel)) return done(std::move(c), true);
                try {
                    auto c = buildCacheFile(stamp);
                    if (sourceStamp(source) == before) return done(std::move(c), false);
                } catch (const DbError&) {
                    if (cancel) return finish(State::Failed);
                }
                // A cache that cannot be made or was outrun by a new info.db: none is left behind.
                QFile::remove(source.CacheFile);
            }
            auto c = buildInto({}, stamp);
            if (sourceStamp(source) != before) return finish(State::Failed);
            done(std::move(c), false);
        } catch (...) {
            finish(State::Failed);
        }
    }
};

TSearchIndex::TSearchIndex(TSearchIndexSource source) : source_(std::move(source)) {
    start();
}

TSearchIndex::~TSearchIndex() {
    stop();
}

void TSearchIndex::start() {
    build_ = std::make_shared<Build>(source_);
    worker_ = std::thread([build = build_] { build->run(); });
}

void TSearchIndex::stop() {
    if (build_) build_->cancel = true;
    if (worker_.joinable()) worker_.join();
    sqlite3_finalize(match_);
    match_ = nullptr;
    index_.reset();
    stamp_.clear();
    uniqueIds_.reset();
}

TSearchIndex::State TSearchIndex::state() const {
    std::lock_guard lock(build_->mutex);
    return build_->state;
}

bool TSearchIndex::WaitSettled(int timeoutMs) {
    std::unique_lock lock(build_->mutex);
    return build_->settled.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return build_->state != State::Building; });
}

bool TSearchIndex::ReusedCache() const {
    std::lock_guard lock(build_->mutex);
    return build_->reused;
}

double TSearchIndex::BuildSeconds() const {
    std::lock_guard lock(build_->mutex);
    return build_->seconds;
}

bool TSearchIndex::Servable(const QString& word) {
    const std::string folded = plat::db::FoldForLike(word.toStdString());
    if (folded.find('\0') != std::string::npos) return false;
    // Code points: the bytes that do not continue one.
    const auto points = std::count_if(folded.begin(), folded.end(),
                                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return points >= 3;
}

namespace {

const IndexColumn* columnOf(const QString& field) {
    for (const IndexColumn& c : kColumns)
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// The MATCH expression for the groups, empty when none can narrow: per group
// some one of its columns holds every word it can look up.
std::string matchExpression(const std::vector<TWordGroup>& groups) {
    std::string expression;
    for (const TWordGroup& group : groups) {
        std::vector<std::string> phrases;
        for (const QString& word : group.Words) {
            if (!TSearchIndex::Servable(word)) continue;
            std::string folded = plat::db::FoldForLike(word.toStdString());
            std::string phrase = "\"";
            for (const char c : folded)
                phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
            phrases.push_back(phrase + '"');
        }
        std::vector<const char*> columns;
        bool known = !group.Fields.isEmpty();
        for (const QString& field : group.Fields) {
            const IndexColumn* column = columnOf(field);
            known = known && column != nullptr;
            columns.push_back(column != nullptr ? column->column : nullptr);
        }
        if (phrases.empty() || !known) continue;
        std::string alternatives;
        if (phrases.size() == 1) {
            // One word: one look-up of it, in any of the columns.
            alternatives = "({";
            for (const char* column : columns) {
                alternatives += column;
                alternatives += ' ';
            }
            alternatives.back() = '}';
            alternatives += " : ";
            alternatives += phrases.front();
            alternatives += ')';
        } else {
            for (const char* column : columns) {
                std::string all;
                for (const std::string& phrase : phrases)
                    all += (all.empty() ? "" : " AND ") + std::string(column) + " : " + phrase;
                alternatives += (alternatives.empty() ? "(" : " OR (") + all + ')';
            }
        }
        expression += (expression.empty() ? "(" : " AND (") + alternatives + ')';
    }
    return expression;
}

} // namespace

std::optional<std::vector<int64_t>> TSearchIndex::Candidates(const std::vector<TWordGroup>& groups) {
    if (!index_) {
        std::unique_lock lock(build_->mutex);
        if (build_->state != State::Ready) return std::nullopt;
        index_ = std::move(build_->result);
        stamp_ = build_->stamp;
        lock.unlock();
        // The worker has nothing left to do but return.
        if (worker_.joinable()) worker_.join();
    }
    if (sourceStamp(source_) != stamp_) {
        stop();
        start();
        return std::nullopt;
    }
    const std::string expression = matchExpression(groups);
    if (expression.empty()) return std::nullopt;
    try {
        if (match_ == nullptr)
            match_ = index_->prepare(QStringLiteral("SELECT rowid FROM cards WHERE cards MATCH ?1"), {});
        // Reset at every end, so that the statement holds no read of the index between searches.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> reset(match_, sqlite3_reset);
        sqlite3_bind_text(match_, 1, expression.data(), static_cast<int>(expression.size()),
                          SQLITE_TRANSIENT);
        std::vector<int64_t> ids;
        int rc;
        while ((rc = sqlite3_step(match_)) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(match_, 0));
        if (rc != SQLITE_DONE) index_->fail(QStringLiteral("search index"));
        return ids;
    } catch (const DbError&) {
        // A cache damaged since it was checked: the search reads every row, and a new one is made.
        stop();
        if (!source_.CacheFile.isEmpty()) QFile::remove(source_.CacheFile);
        start();
        return std::nullopt;
    }
}

bool TSearchIndex::Decides(const std::vector<TWordGroup>& groups) {
    if (!index_ || groups.empty()) return false;
    try {
        if (!uniqueIds_) {
            Statement st(*index_, "SELECT value FROM meta WHERE key = 'ids'");
            uniqueIds_ = st.step() && st.text(0) == "unique";
        }
    } catch (const DbError&) {
        return false;
    }
    if (!*uniqueIds_) return false;
    // A card's own fields are the same on all its join rows, so groups over them
    // hold on one row when each holds. Of the other fields a row has one value
    // each: the index sees that some value holds a word, not that one row holds
    // every word, so only one such group of one word is decided.
    int perRowGroups = 0;
    for (const TWordGroup& group : groups) {
        if (group.Words.isEmpty() || group.Fields.isEmpty()) return false;
        // U+FFFD also stands for the malformed bytes of a text in the index's tokenizer.
        for (const QString& word : group.Words)
            if (!Servable(word) || word.contains(QChar::ReplacementCharacter)) return false;
        bool perRow = false;
        for (const QString& field : group.Fields) {
            const IndexColumn* column = columnOf(field);
            if (column == nullptr) return false;
            perRow = perRow || !column->cardOwn;
        }
        if (perRow && (group.Words.size() > 1 || ++perRowGroups > 1)) return false;
    }
    return true;
}
