/*
 * Runs SQL on SQLite and holds each result in memory. A Connection opens the file and installs its
 * own LIKE, UPPER, LOWER and the RU collation; a Query prepares its text there, steps it into a
 * RowStore of cells and hands out Field views that convert a cell on request. A deferred column's
 * cell holds a rowid instead, and the value is read from the table when a getter asks for it. A
 * statement can also be read ahead by a thread with a read-only connection of its own: Query::Open
 * takes those rows over when text and parameters match, and ExecSQL discards them.
 */
#include "platform/db.h"

#include "platform/rtl.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace plat::db {

namespace {

// Decodes one UTF-8 code point; malformed bytes read as themselves so that a
// comparison never loops or reads past the end.
char32_t nextCodePoint(const unsigned char*& p, const unsigned char* end) {
    // The first byte is read unchecked, so callers must make sure that p is before end.
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return c;
    }
    // A cut-off or broken sequence yields its lead byte alone. p has moved by just that byte, so
    // what follows is decoded afresh: D0 41 gives 0xD0 and then 'A'.
    if (end - p < extra) return c;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return c;
        // Each continuation byte adds six bits. For D0 90 the lead byte leaves 0x10, and (0x10 <<
        // 6) | 0x10 is U+0410.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

// Lower case, with the Russian letters handled without a table look-up.
char32_t foldCase(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // The two upper-case ranges lie at different distances from their lower case: U+0410 becomes
    // U+0430, but U+0401 becomes U+0451.
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    if (cp >= 0x430 && cp <= 0x45F) return cp;
    return QChar::toLower(cp);
}

// The sort key of one letter in the RU collation: "ё" sorts as "е".
char32_t ruKey(char32_t cp) {
    // Folding comes first so that U+0401 and U+0451 both end as U+0435. LIKE uses foldCase alone
    // and so still tells the two letters apart.
    cp = foldCase(cp);
    return cp == 0x451 ? 0x435 : cp;
}

// Decides at the first pair of differing keys; when one text runs out first, the shorter one sorts
// first. There is no tie-break, so "Ёж" and "еж" compare equal, and SQL that groups or removes
// duplicates under RU treats them as one value.
int compareRuUtf8(const unsigned char* a, int na, const unsigned char* b, int nb) {
    const unsigned char* ea = a + na;
    const unsigned char* eb = b + nb;
    while (a < ea && b < eb) {
        const char32_t ka = ruKey(nextCodePoint(a, ea));
        const char32_t kb = ruKey(nextCodePoint(b, eb));
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    if (a < ea) return 1;
    if (b < eb) return -1;
    return 0;
}

std::u32string foldedCodePoints(const unsigned char* s, int n) {
    std::u32string out;
    // A code point takes at least one byte, so n is enough room for the whole result.
    out.reserve(static_cast<size_t>(n));
    const unsigned char* end = s + n;
    while (s < end)
        out.push_back(foldCase(nextCodePoint(s, end)));
    return out;
}

// One escaped or ordinary pattern element.
struct PatternItem {
    // cp has a meaning for Literal only; the two wildcards store 0 there.
    enum Kind { Literal, AnyOne, AnyRun } kind;
    char32_t cp;
};

// Expects a folded pattern, so its literals compare directly with folded text. Neighbouring '%'
// signs collapse into one AnyRun. An escape turns the next character into a literal, but as the
// last character it has nothing to escape and is read as an ordinary one. With '\' as the escape,
// 50\%% becomes the literals 5, 0 and %, then an AnyRun.
std::vector<PatternItem> compilePattern(const std::u32string& pattern, char32_t escape, bool hasEscape) {
    std::vector<PatternItem> items;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        if (hasEscape && c == escape && i + 1 < pattern.size()) {
            items.push_back({PatternItem::Literal, pattern[++i]});
        } else if (c == U'%') {
            if (items.empty() || items.back().kind != PatternItem::AnyRun)
                items.push_back({PatternItem::AnyRun, 0});
        } else if (c == U'_') {
            items.push_back({PatternItem::AnyOne, 0});
        } else {
            items.push_back({PatternItem::Literal, c});
        }
    }
    return items;
}

// Greedy match with one back-tracking point: correct for "%" and "_" patterns.
// The text is read as folded code points straight from its UTF-8 bytes.
bool matchItems(const std::vector<PatternItem>& p, const unsigned char* s, const unsigned char* end) {
    size_t pi = 0;
    const unsigned char* si = s;
    // starP is the latest AnyRun and starS the place in the text where its run ends for now. After
    // a mismatch the run takes in one more code point and matching resumes behind it. For "%ab" on
    // "aab", 'b' fails against the second 'a', starS moves to 1, and "ab" then matches from there.
    size_t starP = std::string::npos;
    const unsigned char* starS = s;
    while (si < end) {
        if (pi < p.size() && p[pi].kind == PatternItem::AnyRun) {
            starP = pi++;
            starS = si;
            continue;
        }
        if (pi < p.size()) {
            const unsigned char* next = si;
            const char32_t c = foldCase(nextCodePoint(next, end));
            if (p[pi].kind == PatternItem::AnyOne || p[pi].cp == c) {
                ++pi;
                si = next;
                continue;
            }
        }
        // Reached on a mismatch and also when the pattern is used up while text remains. Without
        // an earlier AnyRun neither can be mended.
        if (starP == std::string::npos) return false;
        pi = starP + 1;
        nextCodePoint(starS, end);
        si = starS;
    }
    while (pi < p.size() && p[pi].kind == PatternItem::AnyRun)
        ++pi;
    // The text is used up here, so the match holds only if nothing but a run, which may be empty,
    // was left in the pattern.
    return pi == p.size();
}

// A compiled pattern with the escape it was compiled with.
struct CompiledLike {
    // The escape is kept beside the items because the same pattern text compiles differently under
    // another escape.
    std::vector<PatternItem> items;
    char32_t escape = 0;
    bool hasEscape = false;
};

CompiledLike compileLike(const unsigned char* pat, int np, char32_t escape, bool hasEscape) {
    return {compilePattern(foldedCodePoints(pat, np), escape, hasEscape), escape, hasEscape};
}

// Stands in for SQLite's built-in LIKE, which ignores case for ASCII letters only. A NULL in any
// argument, the escape included, makes the result NULL.
void sqlLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // like(X, Y) is "Y LIKE X": the pattern comes first.
    char32_t escape = 0;
    bool hasEscape = false;
    if (argc == 3) {
        // The text is asked for before its size: the first call converts the value to UTF-8 and
        // the second then counts the bytes of that form.
        const auto* e = sqlite3_value_text(argv[2]);
        const int ne = sqlite3_value_bytes(argv[2]);
        // The escape is folded just as the pattern is. Otherwise an upper-case escape letter would
        // not be found in the folded pattern.
        const std::u32string ecp = foldedCodePoints(e, ne);
        if (ecp.size() != 1)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        escape = ecp[0];
        hasEscape = true;
    }
    // A pattern that stays the same for a statement is compiled once: SQLite
    // keeps it with the argument while the argument does not change.
    auto* kept = static_cast<CompiledLike*>(sqlite3_get_auxdata(ctx, 0));
    std::unique_ptr<CompiledLike> fresh;
    // SQLite ties the kept pattern to argument 0 alone, while the escape may differ from row to
    // row, so it has to be compared as well.
    if (kept == nullptr || kept->escape != escape || kept->hasEscape != hasEscape) {
        const auto* pat = sqlite3_value_text(argv[0]);
        const int np = sqlite3_value_bytes(argv[0]);
        fresh = std::make_unique<CompiledLike>(compileLike(pat, np, escape, hasEscape));
        kept = fresh.get();
    }
    const auto* str = sqlite3_value_text(argv[1]);
    const int ns = sqlite3_value_bytes(argv[1]);
    const bool match = matchItems(kept->items, str, str + ns);
    // Handed over last: SQLite may free it at once.
    if (fresh) sqlite3_set_auxdata(ctx, 0, fresh.release(), [](void* p) { delete static_cast<CompiledLike*>(p); });
    sqlite3_result_int(ctx, match ? 1 : 0);
}

// The case mapping is Qt's and covers Unicode, so the result may have another number of characters
// than the argument: "ß" in upper case is "SS".
template <bool Upper> void sqlCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(t, sqlite3_value_bytes(argv[0]));
    const QByteArray out = (Upper ? s.toUpper() : s.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite take a copy, which it needs because out is gone once the
    // function returns.
    sqlite3_result_text(ctx, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

int collateRu(void*, int na, const void* a, int nb, const void* b) {
    return compareRuUtf8(static_cast<const unsigned char*>(a), na, static_cast<const unsigned char*>(b), nb);
}

void registerExtensions(sqlite3* db) {
    // The deterministic flag lets SQLite reuse a result for equal arguments. The functions must
    // therefore go on depending on their arguments alone.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function(db, "like", 2, flags, nullptr, sqlLike, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "like", 3, flags, nullptr, sqlLike, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "upper", 1, flags, nullptr, sqlCase<true>, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "lower", 1, flags, nullptr, sqlCase<false>, nullptr, nullptr);
    // The collation belongs to this one connection. Table::statementText orders by RU, so it has
    // to be registered before such a statement is prepared.
    if (rc == SQLITE_OK) rc = sqlite3_create_collation_v2(db, "RU", SQLITE_UTF8, nullptr, collateRu, nullptr);
    if (rc != SQLITE_OK) throw DbError(std::string("cannot register text functions: ") + sqlite3_errmsg(db));
}

// The visitor picks the SQLite call by the type the value holds. Binder needs an overload for each
// alternative of the variant, or std::visit does not compile.
void bindValue(sqlite3_stmt* st, int index, const Value& v) {
    struct Binder {
        sqlite3_stmt* st;
        int i;
        int operator()(std::monostate) const { return sqlite3_bind_null(st, i); }
        int operator()(int64_t x) const { return sqlite3_bind_int64(st, i, x); }
        int operator()(double x) const { return sqlite3_bind_double(st, i, x); }
        int operator()(const QString& x) const {
            const QByteArray u = x.toUtf8();
            // The UTF-8 copy dies with this call while the statement runs later, so SQLite has to
            // copy the bytes.
            return sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        }
        int operator()(const QByteArray& x) const {
            // sqlite3_bind_blob binds NULL when it gets a null pointer. A zeroblob of length 0
            // keeps an empty array an empty blob, whatever its pointer is.
            if (x.isEmpty()) return sqlite3_bind_zeroblob(st, i, 0);
            return sqlite3_bind_blob(st, i, x.constData(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
        }
    };
    if (std::visit(Binder{st, index}, v.raw()) != SQLITE_OK) throw DbError("cannot bind a parameter");
}

// Column c of the current row of st as a cell; its text or blob goes to rows. Read
// through the column's value, one API call per cell instead of a locked call for each
// of its type, bytes and size; the caller holds the connection's mutex.
detail::Cell makeCell(detail::RowStore& rows, sqlite3_stmt* st, int c) {
    using detail::Cell;
    sqlite3_value* v = sqlite3_column_value(st, c);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return {static_cast<int64_t>(sqlite3_value_int64(v)), 0, Cell::Integer};
    case SQLITE_FLOAT:
        // The double is stored as its bit pattern in the integer member; Field::real turns it back
        // without loss.
        return {std::bit_cast<int64_t>(sqlite3_value_double(v)), 0, Cell::Float};
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        // The offset is taken before the append: with 10 bytes in the store, a text of 4 becomes
        // offset 10, size 4. Cells hold offsets and not pointers because the buffer moves as it
        // grows.
        const Cell cell{static_cast<int64_t>(rows.text.size()), static_cast<uint32_t>(n), Cell::Text};
        if (t != nullptr) rows.text.append(t, static_cast<size_t>(n));
        return cell;
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_value_blob(v));
        rows.blobs.emplace_back(b, sqlite3_value_bytes(v));
        return {static_cast<int64_t>(rows.blobs.size() - 1), 0, Cell::Blob};
    }
    default:
        return {};
    }
}

// The connection's mutex for a scope (none when sqlite3 runs without one).
class MutexHold {
public:
    // SQLite's enter and leave do nothing for a null mutex, so that case needs no test.
    explicit MutexHold(sqlite3* db) : m_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m_); }
    ~MutexHold() { sqlite3_mutex_leave(m_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    sqlite3_mutex* m_;
};

// Counts the virtual-machine steps of one statement through the progress
// handler and interrupts the statement once they pass the budget.
class StepBudget {
public:
    // Steps are counted in ticks of kEvery, so the limit is a coarse one. A budget of 2500 sets
    // left_ to 3, and the third tick, at about 3000 steps, stops the statement. A budget of 0 or
    // less leaves db_ null: no handler is installed and spent() stays false.
    StepBudget(sqlite3* db, int64_t maxSteps)
        : db_(maxSteps > 0 ? db : nullptr), left_(maxSteps / kEvery + 1) {
        if (db_ != nullptr) sqlite3_progress_handler(db_, kEvery, &StepBudget::tick, this);
    }
    // The handler holds a pointer to this object, so it must be removed before the object goes. A
    // copy would not be the object SQLite calls, hence the deleted copy operations.
    ~StepBudget() {
        if (db_ != nullptr) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    StepBudget(const StepBudget&) = delete;
    StepBudget& operator=(const StepBudget&) = delete;
    bool spent() const { return spent_; }

private:
    static int tick(void* self) {
        auto* b = static_cast<StepBudget*>(self);
        if (--b->left_ > 0) return 0;
        b->spent_ = true;
        // A non-zero return makes SQLite break off the running step with an interrupt error;
        // spent_ then tells this cause from an interrupt made elsewhere.
        return 1;
    }
    static constexpr int kEvery = 1000;
    sqlite3* db_;
    int64_t left_;
    bool spent_ = false;
};

bool isAscii(const QString& s) {
    for (const QChar ch : s)
        if (ch.unicode() >= 0x80) return false;
    return true;
}

// a equals the lower-case ASCII text b, ignoring the case of a.
bool equalsLowerAscii(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t ch = a[i].unicode();
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
        if (ch != b[i].unicode()) return false;
    }
    return true;
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

} // namespace

// Goes through the same comparison as the RU collation, so lists sorted in memory agree with rows
// ordered by the database.
int CompareRu(const QString& a, const QString& b) {
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return compareRuUtf8(reinterpret_cast<const unsigned char*>(ua.constData()), static_cast<int>(ua.size()),
                         reinterpret_cast<const unsigned char*>(ub.constData()), static_cast<int>(ub.size()));
}

// Compiles and matches with the code that SQL LIKE uses, so both give the same answer. A null
// escape character means that there is none. Unlike in a statement, the pattern is compiled again
// on each call.
bool LikeMatch(const QString& pattern, const QString& text, QChar escape) {
    const QByteArray up = pattern.toUtf8(), ut = text.toUtf8();
    const auto* t = reinterpret_cast<const unsigned char*>(ut.constData());
    const CompiledLike p = compileLike(reinterpret_cast<const unsigned char*>(up.constData()),
                                       static_cast<int>(up.size()), foldCase(escape.unicode()), !escape.isNull());
    return matchItems(p.items, t, t + ut.size());
}

// Folds with the function LIKE uses and encodes the result as UTF-8 again. A malformed byte is
// written as the code point of its value, so a stray 0xFF becomes C3 BF. The output can thus
// outgrow the input, and the reserved size is only a first guess.
std::string FoldForLike(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = p + utf8.size();
    while (p < end) {
        const char32_t cp = foldCase(nextCodePoint(p, end));
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+0436 shows the split: its upper bits, 0x10, give D0 and its low six, 0x36, give
            // B6.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- Connection

namespace detail {

// A statement read on a connection and a thread of its own; its rows wait in a
// dataset without a connection until one on the owning connection takes them.
struct ReadAhead {
    QString sql;
    Params params;
    Query rows;
    // The thread writes read and rows without the lock. That holds because the owner looks at them
    // only after joining the thread.
    bool read = false;
    // Guards db and stopped, through which the owner stops a statement that the thread is running.
    std::mutex mutex;
    sqlite3* db = nullptr; // while the statement runs
    bool stopped = false;
    std::thread thread;

    void run(const QString& path) {
        Connection c;
        try {
            c.Open(path, OpenMode::ReadOnly);
        } catch (const DbError&) {
            // read stays false, so the dataset that asks for these rows runs the statement itself.
            // Errors of the statement below end the same way, since an exception that leaves a
            // thread's function ends the program.
            return;
        }
        {
            const std::lock_guard lock(mutex);
            // stop() may have run before there was a handle to interrupt. Testing the flag under
            // the same lock that publishes db makes sure that such a stop is seen.
            if (stopped) return;
            db = c.handle();
        }
        Query q(&c);
        q.SQL = sql;
        q.Parameters = params;
        try {
            q.Open();
            read = true;
        } catch (const std::exception&) {
        }
        {
            const std::lock_guard lock(mutex);
            // The handle is withdrawn before c closes it on return, so stop() cannot interrupt a
            // closed connection.
            db = nullptr;
        }
        if (read) rows.SwapRows(q);
    }
    void stop() {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
            if (db != nullptr) sqlite3_interrupt(db);
        }
        // The join stands outside the lock because run() needs the mutex to finish; joining while
        // holding it would block both threads. The thread is not joinable if it did not start or
        // takeAhead has joined it already.
        if (thread.joinable()) thread.join();
    }
    ~ReadAhead() { stop(); }
};

} // namespace detail

namespace {

// A leading colon in a name makes no difference, but order and value type do: pairs are compared
// by position, and an integer 1 is not a double 1.0. A difference costs only a second run of the
// statement.
bool sameParams(const Params& a, const Params& b) {
    const auto key = [](const QString& name) {
        return name.startsWith(u':') ? QStringView(name).mid(1) : QStringView(name);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
        return key(x.first) == key(y.first) && x.second.raw() == y.second.raw();
    });
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() {
    Close();
}

void Connection::ReadAhead(const QString& sql, const Params& params) {
    // The thread's connection carries no budget, so a limited connection does not read ahead; its
    // statements have to run where they are counted.
    if (db_ == nullptr || budget_.limited()) return;
    auto ahead = std::make_unique<detail::ReadAhead>();
    ahead->sql = sql;
    ahead->params = params;
    try {
        // The thread keeps a plain pointer to the heap object. That stays valid when the
        // unique_ptr moves into ahead_, and the object's destructor joins the thread. The path is
        // copied because path_ can change meanwhile.
        ahead->thread = std::thread([a = ahead.get(), path = path_] { a->run(path); });
    } catch (const std::system_error&) {
        return; // no thread to spare: the dataset runs the statement itself
    }
    ahead_.push_back(std::move(ahead));
}

// Hands over a matching read once and waits for its thread instead of interrupting it. The result
// may still hold no rows, so the caller has to look at its read flag.
std::unique_ptr<detail::ReadAhead> Connection::takeAhead(const QString& sql, const Params& params) {
    const auto it = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& a) {
        return a->sql == sql && sameParams(a->params, params);
    });
    if (it == ahead_.end()) return nullptr;
    std::unique_ptr<detail::ReadAhead> ahead = std::move(*it);
    ahead_.erase(it);
    if (ahead->thread.joinable()) ahead->thread.join();
    return ahead;
}

void Connection::dropAhead() {
    // Destroying the entries interrupts their statements and waits for their threads.
    ahead_.clear();
}

void Connection::Open(const QString& path, OpenMode mode) {
    // The old database is closed before the new one is tried, so a failed Open leaves the
    // connection closed and not on its former file.
    Close();
    // With this flag SQLite returns extended result codes. Code that looks for a basic code must
    // mask the low byte, as readRows does.
    int flags = SQLITE_OPEN_EXRESCODE;
    switch (mode) {
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // SQLite usually supplies a handle even when opening fails, to carry the message. It has
        // to be closed too, and after the message was copied.
        sqlite3_close_v2(db);
        throw DbError("cannot open " + utf8(path) + ": " + msg);
    }
    try {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        registerExtensions(db);
        // SQLite reads the file lazily: read the schema now so that a file that
        // is not a database fails at connect, not at the first query.
        char* err = nullptr;
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err != nullptr ? err : "unknown error";
            sqlite3_free(err);
            throw DbError("cannot open " + utf8(path) + ": " + msg);
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    // The members are set only when every step has succeeded; until then the local handle is
    // closed on failure and db_ stays null.
    db_ = db;
    path_ = path;
    mode_ = mode;
}

void Connection::Close() {
    dropAhead();
    // A budget lasts only as long as the open database. Open closes first, so a budget has to be
    // set after Open.
    budget_ = {};
    if (db_ == nullptr) return;
    // sqlite3_close_v2 accepts statements that are still alive and frees the connection when the
    // last is finalized. Datasets that keep prepared statements may therefore be destroyed after
    // the close.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    path_.clear();
}

// Datasets point to the Connection object, so after a swap they work on the other database.
// Query::statementFor compares handles for that reason.
void Connection::swap(Connection& other) noexcept {
    std::swap(db_, other.db_);
    std::swap(path_, other.path_);
    std::swap(mode_, other.mode_);
    std::swap(budget_, other.budget_);
    std::swap(ahead_, other.ahead_);
}

void Connection::SetBudget(const QueryBudget& budget) {
    // Rows now being read ahead were started without limits, so they must not serve a dataset
    // under the new budget.
    dropAhead();
    budget_ = budget;
    // Past the length limit SQLite neither reads a stored value nor builds one
    // (zeroblob, printf, concatenation): the statement fails with SQLITE_TOOBIG.
    // A larger request is lowered to the build's own limit.
    if (db_ != nullptr)
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH,
                      budget.maxCellBytes > 0 ? budget.maxCellBytes : std::numeric_limits<int>::max());
}

// Takes the message of the connection's latest SQLite call, so it must be called before other work
// on the connection replaces that message.
void Connection::fail(const QString& what) const {
    throw DbError(utf8(what) + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "not connected"));
}

// A name may come with or without its colon. A name the statement lacks is an error, while a
// parameter of the statement that is not in params keeps its former binding, which is NULL in a
// new statement.
void Connection::bind(sqlite3_stmt* st, const Params& params) {
    for (const auto& [name, value] : params) {
        const QByteArray key = (name.startsWith(u':') ? name : u':' + name).toUtf8();
        const int index = sqlite3_bind_parameter_index(st, key.constData());
        if (index == 0) throw DbError("no parameter " + key.toStdString() + " in the statement");
        bindValue(st, index, value);
    }
}

void Connection::bindAt(sqlite3_stmt* st, int index, const Value& value) {
    bindValue(st, index, value);
}

// The caller owns the returned statement and must finalize it. SQLite compiles only the first
// statement of the text; a text with nothing but blanks or comments gives no statement and is
// refused below.
sqlite3_stmt* Connection::prepare(const QString& sql, const Params& params) const {
    if (db_ == nullptr) throw DbError("the database is not connected");
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot prepare \"%1\"").arg(sql));
    if (st == nullptr) throw DbError("empty statement");
    try {
        bind(st, params);
    } catch (...) {
        // The caller does not get the statement when binding fails, so it has to be finalized
        // here.
        sqlite3_finalize(st);
        throw;
    }
    return st;
}

int Connection::ExecSQL(const QString& sql, const Params& params) {
    if (db_ == nullptr) throw DbError("the database is not connected");
    // The statement may write, so earlier reads are dropped before it runs, without a look at what
    // it does.
    dropAhead();
    // Without parameters the text may be a script of several statements, since sqlite3_exec runs
    // them one after another. With parameters just the first statement runs.
    if (params.empty()) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err != nullptr ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw DbError(msg);
        }
        // SQLite counts the rows of the latest INSERT, UPDATE or DELETE. Statements such as CREATE
        // TABLE leave the count as it was, so it means something only after a change of rows.
        return sqlite3_changes(db_);
    }
    sqlite3_stmt* st = prepare(sql, params);
    int rc;
    // Rows that the statement returns are stepped over, since the work is complete only at
    // SQLITE_DONE.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail(QStringLiteral("cannot run \"%1\"").arg(sql));
    return sqlite3_changes(db_);
}

void Connection::BeginTrans() {
    ExecSQL(QStringLiteral("BEGIN"));
}
void Connection::CommitTrans() {
    ExecSQL(QStringLiteral("COMMIT"));
}
void Connection::RollbackTrans() {
    // SQLite ends a transaction by itself on some errors, such as a full disk, and a ROLLBACK
    // after that would be an error of its own.
    if (InTransaction()) ExecSQL(QStringLiteral("ROLLBACK"));
}
bool Connection::InTransaction() const {
    // Autocommit is off exactly while a transaction opened by BEGIN is pending.
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

// A transaction that was not committed is rolled back here, also when an exception unwinds the
// scope. The error is swallowed because one that leaves a destructor ends the program.
Transaction::~Transaction() {
    if (done_) return;
    try {
        c_.RollbackTrans();
    } catch (const DbError&) {
        // Nothing more can be done; the connection rolls back when it closes.
    }
}

void Transaction::Commit() {
    c_.CommitTrans();
    // Set only after COMMIT has succeeded. If it throws, the destructor still rolls back.
    done_ = true;
}

// ---- Rows and fields

namespace detail {

void RowStore::clear() {
    // Released, not kept: a closed dataset gives its memory back.
    std::vector<Cell>().swap(cells);
    std::string().swap(text);
    std::vector<QByteArray>().swap(blobs);
    table.clear();
}

void RowStore::swap(RowStore& other) noexcept {
    cells.swap(other.cells);
    text.swap(other.text);
    blobs.swap(other.blobs);
    table.swap(other.table);
}

} // namespace detail

// The deferred value of this field's row, read into a store of its own.
template <typename Get> auto Field::resolved(Get get) const {
    // Reads what the table holds now, not what it held when the dataset was opened. get runs on a
    // temporary Field while row is alive, so it must return a value of its own and not a view.
    // That Field's cell comes from makeCell and is not deferred, so the getter does not come back
    // here again.
    if (db_ == nullptr) throw DbError("field " + utf8(*name_) + " is read from a closed connection");
    const auto quoted = [](const QString& id) { return u'[' + id + u']'; };
    const QByteArray sql =
        (QStringLiteral("SELECT ") + quoted(*name_) + QStringLiteral(" FROM ") + quoted(store_->table) +
         QStringLiteral(" WHERE rowid = ?1"))
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw DbError("field " + utf8(*name_) + ": " + sqlite3_errmsg(db_));
    // The guard finalizes the statement on each way out, the throws included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    sqlite3_bind_int64(st, 1, cell_->n);
    detail::RowStore row;
    // makeCell reads the column value without locking, so the mutex has to be held from the step
    // on.
    const MutexHold hold(db_);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        row.cells.push_back(makeCell(row, st, 0));
    else if (rc == SQLITE_DONE)
        row.cells.push_back({}); // the row is gone: NULL
    else
        throw DbError("field " + utf8(*name_) + ": " + sqlite3_errmsg(db_));
    return get(Field(row, row.cells[0], *name_));
}

bool Field::IsNull() const {
    if (cell_->type == detail::Cell::Deferred) return resolved([](const Field& f) { return f.IsNull(); });
    return cell_->type == detail::Cell::Null;
}

QString Field::text() const {
    // The buffer's data() is never null, so an empty text stays an empty, not a null, string.
    return QString::fromUtf8(store_->text.data() + cell_->n, static_cast<qsizetype>(cell_->size));
}

double Field::real() const {
    return std::bit_cast<double>(cell_->n);
}

Value Field::value() const {
    if (cell_->type == detail::Cell::Deferred) return resolved([](const Field& f) { return f.value(); });
    switch (cell_->type) {
    case detail::Cell::Integer:
        return Value(cell_->n);
    case detail::Cell::Float:
        return Value(real());
    case detail::Cell::Text:
        return Value(text());
    case detail::Cell::Blob:
        return Value(store_->blobs[static_cast<size_t>(cell_->n)]);
    default:
        return Value();
    }
}

// NULL reads as 0 and a float is rounded, but a text must be a whole number once trimmed: a stored
// 12.5 converts while the text "12.5" throws.
int64_t Field::AsLargeInt() const {
    if (cell_->type == detail::Cell::Deferred) return resolved([](const Field& f) { return f.AsLargeInt(); });
    switch (cell_->type) {
    case detail::Cell::Null:
        return 0;
    case detail::Cell::Integer:
        return cell_->n;
    case detail::Cell::Float: {
        const double d = real();
        // The bound lies just under 2^63, about 9.223e18, so the rounded value fits in 64 bits.
        // NaN fails the isfinite test.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            throw DbError("field " + utf8(*name_) + " is out of range");
        return plat::Round(d);
    }
    case detail::Cell::Text: {
        const QString s = text();
        bool ok = false;
        const qlonglong n = plat::Trim(s).toLongLong(&ok);
        if (!ok) throw DbError("field " + utf8(*name_) + ": '" + utf8(s) + "' is not an integer");
        return n;
    }
    default:
        throw DbError("field " + utf8(*name_) + " is binary data, not an integer");
    }
}

int32_t Field::AsInteger() const {
    // Every conversion rule is that of AsLargeInt; only the range is narrower. 2147483648 throws
    // here and does not wrap to a negative number.
    const int64_t v = AsLargeInt();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw DbError("field " + utf8(*name_) + " is out of range");
    return static_cast<int32_t>(v);
}

double Field::AsFloat() const {
    if (cell_->type == detail::Cell::Deferred) return resolved([](const Field& f) { return f.AsFloat(); });
    switch (cell_->type) {
    case detail::Cell::Null:
        return 0;
    case detail::Cell::Integer:
        // A double holds whole numbers exactly up to 2^53, so a larger integer may lose its last
        // digits.
        return static_cast<double>(cell_->n);
    case detail::Cell::Float:
        return real();
    case detail::Cell::Text: {
        const QString s = text();
        double d = 0;
        if (!plat::TryStrToFloat(s, d))
            throw DbError("field " + utf8(*name_) + ": '" + utf8(s) + "' is not a number");
        return d;
    }
    default:
        throw DbError("field " + utf8(*name_) + " is binary data, not a number");
    }
}

bool Field::AsBoolean() const {
    if (cell_->type == detail::Cell::Deferred) return resolved([](const Field& f) { return f.AsBoolean(); });
    switch (cell_->type) {
    case detail::Cell::Null:
        return false;
    case detail::Cell::Integer:
        return cell_->n != 0;
    case detail::Cell::Float:
        return real() != 0;
    case detail::Cell::Text: {
        const QString s = text();
        const QString t = plat::Trim(s).toLower();
        // The words are tried before the number. "Yes" and "2" give true, "0" gives false, and a
        // text that is neither word nor integer throws.
        if (t == u"true" || t == u"t" || t == u"yes" || t == u"y") return true;
        if (t == u"false" || t == u"f" || t == u"no" || t == u"n") return false;
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (ok) return n != 0;
        throw DbError("field " + utf8(*name_) + ": '" + utf8(s) + "' is not a boolean");
    }
    default:
        throw DbError("field " + utf8(*name_) + " is binary data, not a boolean");
    }
}

// NULL gives a null QString while an empty text gives an empty one that is not null, so isNull()
// tells them apart. A blob is decoded as UTF-8 and not refused as it is by the numeric getters.
QString Field::AsString() const {
    if (cell_->type == detail::Cell::Deferred) return resolved([](const Field& f) { return f.AsString(); });
    switch (cell_->type) {
    case detail::Cell::Text:
        return text();
    case detail::Cell::Integer:
        return QString::number(cell_->n);
    case detail::Cell::Float:
        return plat::FloatToStr(real());
    case detail::Cell::Blob:
        return QString::fromUtf8(store_->blobs[static_cast<size_t>(cell_->n)]);
    default:
        return {};
    }
}

// Gives a view into the row store without a copy; it ends when the dataset is closed or opened
// again. On false, which a deferred field also gets, bytes is left as it was.
bool Field::TextBytes(std::string_view& bytes) const {
    if (cell_->type != detail::Cell::Text) return false;
    bytes = std::string_view(store_->text.data() + cell_->n, cell_->size);
    return true;
}

// A number comes back as the bytes of its text: the integer 42 gives the two characters "42".
QByteArray Field::AsBytes() const {
    if (cell_->type == detail::Cell::Deferred) return resolved([](const Field& f) { return f.AsBytes(); });
    switch (cell_->type) {
    case detail::Cell::Blob:
        return store_->blobs[static_cast<size_t>(cell_->n)];
    case detail::Cell::Null:
        return {};
    default:
        // Through QString, as text always was: malformed UTF-8 comes back replaced.
        return AsString().toUtf8();
    }
}

// ---- Query

void Query::SetParam(const QString& name, const Value& value) {
    // Names match with or without the colon, and an existing entry is overwritten in place. This
    // keeps one value per name and the order in which the parameters were first set.
    const QString key = name.startsWith(u':') ? name.mid(1) : name;
    for (auto& [n, v] : Parameters)
        if ((n.startsWith(u':') ? n.mid(1) : n) == key) {
            v = value;
            return;
        }
    Parameters.emplace_back(key, value);
}

void Query::Close() {
    // Kept statements and the size hints survive a close, so the next Open of the same text can
    // use them.
    active_ = false;
    names_.clear();
    lower_.clear();
    index_.clear();
    rows_.clear();
    rowCount_ = 0;
    row_ = 0;
}

// Exchanges the result alone. Connection, text and kept statements stay where they are, so rows
// read on the thread's connection move to a dataset while their statement remains with the
// connection that made it.
void Query::SwapRows(Query& other) noexcept {
    std::swap(names_, other.names_);
    std::swap(lower_, other.lower_);
    std::swap(index_, other.index_);
    rows_.swap(other.rows_);
    std::swap(rowCount_, other.rowCount_);
    std::swap(row_, other.row_);
    std::swap(active_, other.active_);
}

Query::~Query() {
    // Kept statements belong to the dataset. Finalizing them also releases a connection that was
    // closed while they were alive.
    for (const Prepared& p : prepared_) sqlite3_finalize(p.st);
}

void Query::Open() {
    Close();
    if (Connection_ == nullptr) throw DbError("the dataset has no connection");
    const QString sql = statementText();
    // Reading ahead uses a plain Query, which would take the rowids of deferred columns for
    // ordinary integers. A dataset that defers fields therefore reads its own rows.
    if (deferredTable().isEmpty() && takeReadAhead(sql)) return;
    sqlite3_stmt* st = statementFor(sql);
    // statementFor leaves a kept statement at the back of the list, so comparing with the last
    // entry tells whether the dataset or this call must finalize it.
    const bool keep = !prepared_.empty() && prepared_.back().st == st;
    // A write makes what was read ahead stale.
    if (sqlite3_stmt_readonly(st) == 0) Connection_->dropAhead();
    bool overBudget = false;
    const int rc = readRows(st, overBudget);
    if (keep) {
        // The reset ends the read, which would otherwise go on holding a lock on the file, and
        // makes the statement ready to be bound again. One that failed or was cut short is not
        // kept.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE || overBudget) {
            sqlite3_finalize(st);
            prepared_.pop_back();
        }
    } else {
        sqlite3_finalize(st);
    }
    // Tested before rc because a statement stopped by its step budget also ends with an error
    // code, and would be reported as an ordinary failure. Either way the partial rows are dropped
    // first.
    if (overBudget) {
        Close();
        throw BudgetError("\"" + utf8(sql) + "\" passed the budget of its database");
    }
    if (rc != SQLITE_DONE) {
        Close();
        Connection_->fail(QStringLiteral("cannot run \"%1\"").arg(sql));
    }
    active_ = true;
    row_ = 0;
    // Called last, so the handler finds an open dataset standing on its first row, if there is
    // one.
    if (AfterOpen) AfterOpen(*this);
}

bool Query::takeReadAhead(const QString& sql) {
    const std::unique_ptr<detail::ReadAhead> ahead = Connection_->takeAhead(sql, Parameters);
    if (ahead == nullptr || !ahead->read) return false;
    // active_ comes over with the rows and is true, since read is set only after the thread's Open
    // has succeeded.
    SwapRows(ahead->rows);
    row_ = 0;
    if (AfterOpen) AfterOpen(*this);
    return true;
}

// A statement kept from an earlier open of the same text is bound again and becomes the most
// recent; another is prepared, and kept when the dataset keeps its statements.
sqlite3_stmt* Query::statementFor(const QString& sql) {
    sqlite3* db = Connection_->handle();
    // The text alone is not enough: the connection may have been opened again or swapped since,
    // and a statement works only on the handle it was prepared for.
    const auto kept = std::find_if(prepared_.begin(), prepared_.end(),
                                   [&](const Prepared& p) { return p.db == db && p.sql == sql; });
    if (db != nullptr && kept != prepared_.end()) {
        sqlite3_stmt* st = kept->st;
        // SQLite keeps bindings across a reset. Without this, a parameter that is no longer set
        // would run with its former value instead of NULL.
        sqlite3_clear_bindings(st);
        try {
            Connection::bind(st, Parameters);
        } catch (...) {
            sqlite3_reset(st);
            throw;
        }
        // Close has emptied the column names, so they are restored from the copy stored with the
        // statement.
        names_ = kept->names;
        lower_ = kept->lower;
        index_ = kept->index;
        // Moves the entry to the end and keeps the order of the others: using A in A, B, C gives
        // B, C, A. The front is thus the least recently used one, which is the one dropped when
        // the list is full. kept refers to another entry afterwards, so st was copied before.
        std::rotate(kept, kept + 1, prepared_.end());
        return st;
    }
    sqlite3_stmt* st = Connection_->prepare(sql, Parameters);
    const int columns = sqlite3_column_count(st);
    names_.reserve(static_cast<size_t>(columns));
    lower_.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
        names_.push_back(name);
        lower_.push_back(name.toLower());
        // Of columns that differ only in case the first wins, as in the scan that FieldIndex makes
        // for ASCII names.
        if (!index_.contains(lower_.back())) index_.insert(lower_.back(), c);
    }
    if (KeepPrepared) {
        if (prepared_.size() == kKeptStatements) {
            sqlite3_finalize(prepared_.front().st);
            prepared_.erase(prepared_.begin());
        }
        prepared_.push_back({sql, db, st, names_, lower_, index_});
    }
    return st;
}

// Steps st to its end or to the database's budget, the rows into rows_; the last step's code.
int Query::readRows(sqlite3_stmt* st, bool& overBudget) {
    const int columns = static_cast<int>(names_.size());
    rows_.table = deferredTable();
    std::vector<bool> deferred; // empty unless the dataset defers fields
    if (!rows_.table.isEmpty())
        for (const QString& name : names_) deferred.push_back(deferredColumn(name));
    // The hints are the sizes of the previous result, so a dataset opened repeatedly does not have
    // to grow its buffers step by step.
    rows_.cells.reserve(cellsHint_);
    rows_.text.reserve(textHint_);
    const QueryBudget& budget = Connection_->Budget();
    const bool bounded = budget.maxRows > 0 || budget.maxBytes > 0;
    size_t blobsCounted = 0;
    int64_t blobBytes = 0;
    int rc;
    {
        const StepBudget steps(sqlite3_db_handle(st), budget.maxSteps);
        // Held over the whole stepping: the column values are read without a lock of their
        // own, and the calls that lock again find the mutex already theirs.
        const MutexHold hold(sqlite3_db_handle(st));
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Cells are made by value and appended here, in one place: appended by a helper
            // with other callers, the append went out of line and row loading ran 40 % slower.
            for (int c = 0; c < columns; ++c)
                rows_.cells.push_back(!deferred.empty() && deferred[static_cast<size_t>(c)]
                                          ? detail::Cell{sqlite3_column_int64(st, c), 0, detail::Cell::Deferred}
                                          : makeCell(rows_, st, c));
            ++rowCount_;
            if (!bounded) continue;
            // Only the blobs added since the previous row are summed, so the total is kept without
            // going over earlier ones again.
            for (; blobsCounted < rows_.blobs.size(); ++blobsCounted)
                blobBytes += rows_.blobs[blobsCounted].size();
            const int64_t bytes =
                static_cast<int64_t>(rows_.cells.size() * sizeof(detail::Cell) + rows_.text.size()) +
                blobBytes;
            // Checked after the row was stored: with maxRows at 100 the hundredth row passes and
            // the next one stops the read. Memory can exceed maxBytes by that last row.
            overBudget = (budget.maxRows > 0 && static_cast<int64_t>(rowCount_) > budget.maxRows) ||
                         (budget.maxBytes > 0 && bytes > budget.maxBytes);
            if (overBudget) break;
        }
        // The mask reduces an extended code to its basic one. SQLITE_TOOBIG comes from the length
        // limit set by SetBudget and so counts as a budget failure too.
        overBudget = overBudget || steps.spent() || (rc & 0xFF) == SQLITE_TOOBIG;
    }
    // The rows stay while the dataset is open: without the slack of their growth.
    rows_.cells.shrink_to_fit();
    rows_.text.shrink_to_fit();
    cellsHint_ = rows_.cells.size();
    textHint_ = rows_.text.size();
    return rc;
}

int Query::FieldIndex(const QString& name) const {
    // Loaders ask by ASCII names: compared in place, without a lowered copy.
    if (isAscii(name)) {
        for (size_t c = 0; c < lower_.size(); ++c)
            if (equalsLowerAscii(name, lower_[c])) return static_cast<int>(c);
        return -1;
    }
    return index_.value(name.toLower(), -1);
}

Field Query::FieldAt(int index) const {
    if (!active_ || row_ >= rowCount_) throw DbError("the dataset has no current row");
    if (index < 0 || index >= FieldCount()) throw DbError("no such field");
    // Cells lie row after row: with 5 columns, field 3 of row 2 is cell 13. The Field refers to
    // this cell and to the name in place, so it must not be used after the dataset is closed or
    // opened again.
    const size_t i = row_ * names_.size() + static_cast<size_t>(index);
    return Field(rows_, rows_.cells[i], names_[static_cast<size_t>(index)],
                 Connection_ != nullptr ? Connection_->handle() : nullptr);
}

Field Query::FieldByName(const QString& name) const {
    const int index = FieldIndex(name);
    if (index < 0) throw DbError("field '" + utf8(name) + "' not found");
    return FieldAt(index);
}

QString TextColumn::operator()() {
    const Field f = column_();
    std::string_view bytes;
    // Only text cells are pooled; numbers, NULL and deferred fields are converted each time.
    if (!pooling_ || !f.TextBytes(bytes)) return f.AsString();
    // The entry used last is tried first, so a run of equal values costs one comparison per row. A
    // hit returns a QString that shares its buffer with the pooled one and needs no decoding.
    if (last_ < entries_.size() && entries_[last_].bytes == bytes) {
        ++hits_;
        return entries_[last_].text;
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].bytes == bytes) {
            last_ = i;
            ++hits_;
            return entries_[i].text;
        }
    QString text = f.AsString();
    // Entries are added until the pool is full and are not replaced. From then on misses are
    // counted: after 3 hits, the fourth miss turns pooling off for this column.
    if (entries_.size() < kEntries) {
        entries_.push_back({std::string(bytes), text});
        last_ = entries_.size() - 1;
    } else if (++misses_ > hits_) {
        // Mostly distinct texts: the look-ups would cost more than they save.
        pooling_ = false;
        entries_.clear();
    }
    return text;
}

QString Table::statementText() const {
    const auto quoted = [](const QString& id) {
        // The names become part of the SQL text, where a ']' would end the quoting early, so such
        // a name is refused.
        if (id.isEmpty() || id.contains(u']')) throw DbError("bad table or field name");
        return u'[' + id + u']';
    };
    QString columns = QStringLiteral("*");
    if (!DeferredFields.isEmpty() && Connection_ != nullptr) {
        // The table's columns by name, a deferred one as its row's rowid.
        sqlite3_stmt* st = Connection_->prepare(QStringLiteral("SELECT * FROM ") + quoted(TableName), {});
        QStringList list;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
            // The alias keeps name and position. A table with the columns id and pic, pic
            // deferred, gives SELECT [id],rowid AS [pic], and readRows then marks the second cell
            // as deferred by its name.
            list << (deferredColumn(name) ? QStringLiteral("rowid AS ") + quoted(name) : quoted(name));
        }
        sqlite3_finalize(st);
        columns = list.join(u',');
    }
    // An order is given in either case because SQL promises none without ORDER BY.
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(TableName);
    if (!IndexFieldName.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + quoted(IndexFieldName) + QStringLiteral(" COLLATE RU");
    else
        sql += QStringLiteral(" ORDER BY rowid");
    return sql;
}

namespace {

// True when the deferred value is a blob: a text would come back as its raw bytes,
// not as the getters read it. typeof() does not read the value itself.
bool deferredIsBlob(sqlite3* db, const QString& table, const QString& column, int64_t rowid) {
    const QByteArray sql =
        (QStringLiteral("SELECT typeof([") + column + QStringLiteral("]) = 'blob' FROM [") + table +
         QStringLiteral("] WHERE rowid = ?1"))
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_bind_int64(st, 1, rowid);
    // A missing row gives false, as does a failed prepare above. BlobReader then takes the
    // ordinary getter, which reads a missing row as NULL.
    const bool blob = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
    sqlite3_finalize(st);
    return blob;
}

} // namespace

BlobReader::BlobReader(const Field& field) {
    if (field.IsDeferred() && field.db_ != nullptr &&
        deferredIsBlob(field.db_, field.store_->table, *field.name_, field.cell_->n)) {
        // Reads the blob in pieces from the file without loading it whole. The final 0 opens it
        // for reading only. SQLite expires such a handle when its row is changed, and later reads
        // then fail.
        if (sqlite3_blob_open(field.db_, "main", field.store_->table.toUtf8().constData(),
                              field.name_->toUtf8().constData(), field.cell_->n, 0, &blob_) == SQLITE_OK) {
            size_ = sqlite3_blob_bytes(blob_);
            return;
        }
        if (blob_ != nullptr) sqlite3_blob_close(blob_);
        blob_ = nullptr;
    }
    // A value that is not a blob (or a missing row) reads as the getters read it.
    bytes_ = field.AsBytes();
    size_ = bytes_.size();
}

BlobReader::~BlobReader() {
    if (blob_ != nullptr) sqlite3_blob_close(blob_);
}

void BlobReader::Read(int64_t offset, int64_t count, void* dst) const {
    // count is compared with what is left after offset, since offset + count could overflow. With
    // size 10 and offset 8 a count of 3 throws, while offset 10 with count 0 is valid.
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset)
        throw DbError("read of " + std::to_string(count) + " bytes at " + std::to_string(offset) + " past the end");
    if (count == 0) return;
    if (blob_ == nullptr) {
        std::memcpy(dst, bytes_.constData() + offset, static_cast<size_t>(count));
        return;
    }
    // The casts cannot cut anything off: size_ came from an int, and both numbers were checked
    // against it.
    if (sqlite3_blob_read(blob_, dst, static_cast<int>(count), static_cast<int>(offset)) != SQLITE_OK)
        throw DbError("cannot read a blob");
}

// ---- Schema

namespace {

// SQLite's rules for the affinity of a declared type; nullopt stands for NUMERIC.
std::optional<Affinity> declaredAffinity(const QString& declared) {
    const QString t = declared.toUpper();
    // The first match decides, so the order of the tests is part of the rule: "FLOATING POINT"
    // contains INT and is Integer, not Real. A type such as DECIMAL matches nothing and is
    // NUMERIC.
    if (t.contains(u"INT")) return Affinity::Integer;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT")) return Affinity::Text;
    if (t.contains(u"BLOB") || t.isEmpty()) return Affinity::Blob;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB")) return Affinity::Real;
    return std::nullopt;
}

bool affinityFits(Affinity want, std::optional<Affinity> got) {
    // NUMERIC passes for Integer and Real because such a column stores numbers as numbers, and a
    // Real column may also be declared as an integer one since AsFloat converts. Text and Blob
    // must match exactly, so nullopt fails for them.
    switch (want) {
    case Affinity::Integer:
        return !got || *got == Affinity::Integer;
    case Affinity::Real:
        return !got || *got == Affinity::Real || *got == Affinity::Integer;
    default:
        return got == want;
    }
}

QString tableMismatch(Connection& c, const TableSchema& table) {
    Query kind(&c);
    kind.SQL = QStringLiteral("SELECT type, wr FROM pragma_table_list(:t) WHERE schema = 'main'");
    kind.SetParam(QStringLiteral("t"), table.Name);
    kind.Open();
    if (kind.IsEmpty()) return QStringLiteral("no table ") + table.Name;
    if (kind.FieldAt(0).AsString() != u"table")
        return table.Name + QStringLiteral(" is not an ordinary table");
    const bool withoutRowid = kind.FieldAt(1).AsBoolean();

    Query columns(&c);
    columns.SQL = QStringLiteral("SELECT name, type, pk, hidden, dflt_value FROM pragma_table_xinfo(:t)");
    columns.SetParam(QStringLiteral("t"), table.Name);
    columns.Open();
    struct Held {
        QString type;
        int64_t pk;
    };
    QHash<QString, Held> held;
    int keyParts = 0;
    for (; !columns.Eof(); columns.Next()) {
        const QString name = columns.FieldAt(0).AsString();
        if (columns.FieldAt(3).AsLargeInt() != 0)
            return table.Name + u'.' + name + QStringLiteral(" is generated");
        // A default is what a row stored before the column came reads: a value, never an expression.
        const QString dflt = columns.FieldAt(4).AsString();
        // A short literal such as 0 passes. Any parenthesis causes a refusal, even one inside a
        // quoted text.
        if (dflt.contains(u'(') || dflt.size() > 64)
            return table.Name + u'.' + name + QStringLiteral(" has a computed default");
        // pk is the column's place in the primary key, counted from 1, or 0 outside it. keyParts
        // thus shows below whether the key has a single column.
        const int64_t pk = columns.FieldAt(2).AsLargeInt();
        if (pk > 0) ++keyParts;
        held.insert(name.toLower(), {columns.FieldAt(1).AsString(), pk});
    }
    // Only the expected columns are checked; others in the file are accepted. An optional column
    // may be missing, but if present it must fit its type.
    for (const ColumnSchema& col : table.Columns) {
        const auto it = held.constFind(col.Name.toLower());
        if (it == held.constEnd()) {
            if (col.Optional) continue;
            return table.Name + QStringLiteral(" has no column ") + col.Name;
        }
        if (!affinityFits(col.Type, declaredAffinity(it->type)))
            return table.Name + u'.' + col.Name + QStringLiteral(" is declared ") + it->type;
    }
    if (!table.Key.isEmpty()) {
        // Only a rowid alias is unique by the file's structure, which quick_check verifies.
        const auto it = held.constFind(table.Key.toLower());
        // SQLite makes a column the rowid alias only when it is the sole key, is declared as
        // exactly INTEGER and the table has rowids. INT PRIMARY KEY is an ordinary column with an
        // index.
        if (withoutRowid || keyParts != 1 || it == held.constEnd() || it->pk != 1 ||
            it->type.compare(u"INTEGER", Qt::CaseInsensitive) != 0)
            return table.Name + u'.' + table.Key + QStringLiteral(" is not its INTEGER PRIMARY KEY");
    }
    return {};
}

} // namespace

// Returns an empty string when the tables fit and otherwise the first reason found. A database
// error while looking becomes a reason as well, so the caller handles both alike.
QString SchemaMismatch(Connection& c, const std::vector<TableSchema>& tables) {
    try {
        Query extras(&c);
        // One view or trigger is enough to refuse the file, and it is looked for before the
        // tables. A trigger would run SQL of its own when rows are written.
        extras.SQL =
            QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('view', 'trigger') LIMIT 1");
        extras.Open();
        if (!extras.IsEmpty())
            return QStringLiteral("a %1 %2").arg(extras.FieldAt(0).AsString(), extras.FieldAt(1).AsString());
        for (const TableSchema& t : tables) {
            const QString why = tableMismatch(c, t);
            if (!why.isEmpty()) return why;
        }
    } catch (const DbError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace plat::db
