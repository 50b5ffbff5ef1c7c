// The town databases: a thin layer over the SQLite C API in the shape the guide
// uses its datasets. A Connection is one database file; a Query runs SQL text with
// named parameters and buffers every row on Open, so the record count is known
// before the first row is read; a Table is a query over one whole table. Rows are
// kept as SQLite gave them (numbers, UTF-8 text in one buffer, blobs); a field
// becomes a QString only when it is read as one.
//
// A connection may carry a budget for the statements run on it (for files from
// outside: module databases): a statement that passes it fails with BudgetError
// instead of running for ever or filling memory; a schema check tells whether a
// file has the shape its readers trust.
//
// Every connection registers a Unicode, case-insensitive like() (with "%", "_" and
// an optional escape character), Unicode upper() and lower(), and the collation RU
// (case-insensitive, Russian alphabet order, "ё" sorted as "е").
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_blob;
struct sqlite3_stmt;

namespace plat::db {

class Query;
namespace detail {
struct ReadAhead;
}

// A database that cannot be opened, a statement that fails, a field that is
// missing or does not convert.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A statement stopped by its connection's budget, or a value longer than the
// longest one the connection allows: the file is damaged or hostile.
class BudgetError : public DbError {
public:
    using DbError::DbError;
};

// The most one statement may cost; 0 leaves that measure free.
struct QueryBudget {
    int64_t maxRows = 0;      // rows a dataset buffers
    int64_t maxBytes = 0;     // bytes it buffers (cells, texts, blobs)
    int64_t maxSteps = 0;     // virtual-machine steps of one statement, sorting and joining included
    int32_t maxCellBytes = 0; // the longest text or blob any value may be, stored or computed
    bool limited() const { return maxRows > 0 || maxBytes > 0 || maxSteps > 0 || maxCellBytes > 0; }
};

// One stored value. Booleans are integers; dates are day numbers (REAL).
class Value {
public:
    Value() = default;
    Value(int v) : v_(static_cast<int64_t>(v)) {}
    Value(int64_t v) : v_(v) {}
    Value(bool v) : v_(static_cast<int64_t>(v ? 1 : 0)) {}
    Value(double v) : v_(v) {}
    Value(const QString& v) : v_(v) {}
    Value(const char* utf8) : v_(QString::fromUtf8(utf8)) {}
    Value(const QByteArray& v) : v_(v) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isFloat() const { return std::holds_alternative<double>(v_); }
    bool isText() const { return std::holds_alternative<QString>(v_); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(v_); }

    const std::variant<std::monostate, int64_t, double, QString, QByteArray>& raw() const { return v_; }

private:
    std::variant<std::monostate, int64_t, double, QString, QByteArray> v_;
};

// Named parameters, ":name" in the statement, given without or with the colon.
using Params = std::vector<std::pair<QString, Value>>;

enum class OpenMode {
    ReadOnly,  // an existing file, never written
    ReadWrite, // an existing file
    Create,    // created when missing
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes any open database, then opens path. A missing file fails (and is not
    // created) unless mode is Create; a file that is not a database fails here.
    void Open(const QString& path, OpenMode mode = OpenMode::ReadWrite);
    void Close();
    // Exchanges the open databases of two connections; datasets keep pointing at
    // their own connection object.
    void swap(Connection& other) noexcept;
    bool Connected() const { return db_ != nullptr; }
    QString Path() const { return path_; }
    // The budget of every dataset opened on this connection from now on; Close
    // and Open drop it.
    void SetBudget(const QueryBudget& budget);
    const QueryBudget& Budget() const { return budget_; }
    OpenMode Mode() const { return mode_; }

    // Runs one statement (or several separated by ";" when params is empty);
    // returns the rows changed by the last one.
    int ExecSQL(const QString& sql, const Params& params = {});

    // Reads the rows of a statement on a read-only connection of its own to this
    // database, on a thread of its own, while this one goes on: the first dataset
    // on this connection that opens the same text with the same parameters (and
    // defers no field) takes those rows, waiting for them, instead of running it.
    // Where it failed there, the dataset runs it here as ever, with this
    // connection's errors. Opening, closing and any write through this connection
    // drop what is read ahead (a read still running is interrupted), and so does a
    // budget: a connection with one reads nothing ahead.
    void ReadAhead(const QString& sql, const Params& params = {});

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    sqlite3* handle() const { return db_; }

    // Prepares sql with params bound; the caller finalizes the statement.
    sqlite3_stmt* prepare(const QString& sql, const Params& params) const;
    // Binds params to a prepared statement; an unknown name raises.
    static void bind(sqlite3_stmt* st, const Params& params);
    // Binds value to the parameter of index (from 1), as bind does.
    static void bindAt(sqlite3_stmt* st, int index, const Value& value);
    [[noreturn]] void fail(const QString& what) const;

    // Milliseconds a statement waits for another process's lock.
    static constexpr int kBusyTimeoutMs = 5000;

private:
    friend class Query;
    // The read ahead of sql with params, taken out and finished; null when there is none.
    std::unique_ptr<detail::ReadAhead> takeAhead(const QString& sql, const Params& params);
    void dropAhead();

    sqlite3* db_ = nullptr;
    QString path_;
    OpenMode mode_ = OpenMode::ReadWrite;
    QueryBudget budget_;
    std::vector<std::unique_ptr<detail::ReadAhead>> ahead_;
};

// Commits on Commit(), rolls back when destroyed without it.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.BeginTrans(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& c_;
    bool done_ = false;
};

namespace detail {

// One buffered cell: 16 bytes, no allocation of its own.
struct Cell {
    // Deferred: a field left in the database when the rows were read; n is its rowid.
    enum Type : uint8_t { Null, Integer, Float, Text, Blob, Deferred };
    int64_t n = 0;     // the integer, the bits of the double, the text's offset, the blob's index or the rowid
    uint32_t size = 0; // bytes of text
    Type type = Null;
};

// The rows of a dataset: cells row by row, the texts in one UTF-8 buffer.
struct RowStore {
    std::vector<Cell> cells;
    std::string text;
    std::vector<QByteArray> blobs;
    QString table; // of the deferred fields
    void clear();
    void swap(RowStore& other) noexcept;
};

} // namespace detail

// A field of the current row. The getters follow the dataset conventions: NULL
// reads as 0, "" or False; a value that does not convert raises DbError. A deferred
// field is read from the dataset's connection on each get (DbError when closed).
class Field {
public:
    Field(const detail::RowStore& store, const detail::Cell& cell, const QString& name, sqlite3* db = nullptr)
        : store_(&store), cell_(&cell), name_(&name), db_(db) {}

    bool IsNull() const;
    bool IsDeferred() const { return cell_->type == detail::Cell::Deferred; }
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    double AsDateTime() const { return AsFloat(); }
    bool AsBoolean() const;
    QString AsString() const;
    // The UTF-8 bytes of a text field as stored (no copy); false for any other field.
    bool TextBytes(std::string_view& bytes) const;
    QByteArray AsBytes() const;
    Value value() const;
    const QString& FieldName() const { return *name_; }

private:
    friend class BlobReader;
    QString text() const;
    double real() const;
    // A getter applied to the deferred value, read into a row of its own.
    template <typename Get> auto resolved(Get get) const;

    const detail::RowStore* store_;
    const detail::Cell* cell_;
    const QString* name_;
    sqlite3* db_;
};

// A field's bytes read piece by piece: a deferred blob straight from the database,
// without a copy of the whole value first; any other field from its bytes (AsBytes).
// A read of whole pages goes from the file into dst with one read call per page:
// large pieces cost the least (a memory map would fault in every page instead).
class BlobReader {
public:
    explicit BlobReader(const Field& field);
    ~BlobReader();
    BlobReader(const BlobReader&) = delete;
    BlobReader& operator=(const BlobReader&) = delete;

    int64_t Size() const { return size_; }
    // Bytes [offset, offset + count) into dst; a range outside the value raises DbError.
    void Read(int64_t offset, int64_t count, void* dst) const;

private:
    sqlite3_blob* blob_ = nullptr;
    QByteArray bytes_;
    int64_t size_ = 0;
};

class Query {
public:
    explicit Query(Connection* connection = nullptr) : Connection_(connection) {}
    virtual ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection* Connection_ = nullptr;
    QString SQL;
    Params Parameters;
    // Runs after the rows are loaded, inside Open; an exception leaves the
    // dataset open and goes to the caller of Open.
    std::function<void(Query&)> AfterOpen;
    // Keeps the last few statements prepared, so that running one SQL text again
    // with other parameters only re-binds them.
    bool KeepPrepared = false;

    // Runs the statement and buffers its rows; the cursor is on the first row.
    void Open();
    void Close();
    bool Active() const { return active_; }
    // Exchanges the buffered rows (and the cursor) with other, so rows read
    // through one dataset serve another without being read again.
    void SwapRows(Query& other) noexcept;
    void SetParam(const QString& name, const Value& value);

    int RecordCount() const { return static_cast<int>(rowCount_); }
    bool IsEmpty() const { return rowCount_ == 0; }
    void First() { row_ = 0; }
    void Next() {
        if (row_ < rowCount_) ++row_;
    }
    bool Eof() const { return row_ >= rowCount_; }
    int RecNo() const { return static_cast<int>(row_); }

    int FieldCount() const { return static_cast<int>(names_.size()); }
    QString FieldNameAt(int index) const { return names_.at(static_cast<size_t>(index)); }
    // Column index by name ignoring letter case, -1 when there is none.
    int FieldIndex(const QString& name) const;
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    // The field of the current row; a missing field or no current row raises.
    Field FieldByName(const QString& name) const;
    Field FieldAt(int index) const;

protected:
    virtual QString statementText() const { return SQL; }
    // The table whose rowids the statement gives for its deferred fields ("" for none).
    virtual QString deferredTable() const { return {}; }
    virtual bool deferredColumn(const QString& name) const {
        (void)name;
        return false;
    }

private:
    // The parts of Open: rows another thread read ahead, the statement, the stepping.
    bool takeReadAhead(const QString& sql);
    sqlite3_stmt* statementFor(const QString& sql);
    int readRows(sqlite3_stmt* st, bool& overBudget);
    struct Prepared {
        QString sql;
        sqlite3* db = nullptr; // a closed database lives on while its statements do
        sqlite3_stmt* st = nullptr;
        std::vector<QString> names;
        std::vector<QString> lower;
        QHash<QString, int> index;
    };
    static constexpr size_t kKeptStatements = 4;
    std::vector<Prepared> prepared_; // most recent last
    std::vector<QString> names_;
    std::vector<QString> lower_; // names_ in lower case
    QHash<QString, int> index_;  // lower-case name to its first column
    detail::RowStore rows_;
    size_t rowCount_ = 0;
    size_t row_ = 0;
    bool active_ = false;
    // The size of the last rows read: a dataset opened again mostly gives as many,
    // so its buffers start there instead of growing by doubling.
    size_t cellsHint_ = 0;
    size_t textHint_ = 0;
};

// A column of a dataset looked up by name once per open, for loaders that read
// it on every row; reading a missing one fails as FieldByName does.
class ColumnRef {
public:
    ColumnRef(const Query& q, const QString& name) : q_(&q), name_(name), index_(q.FieldIndex(name)) {}
    Field operator()() const { return index_ >= 0 ? q_->FieldAt(index_) : q_->FieldByName(name_); }
    bool Exists() const { return index_ >= 0; }

private:
    const Query* q_;
    QString name_;
    int index_;
};

// A text column read on every row whose values often repeat (a kind, an agency, a
// material): each distinct text becomes one QString that the rows share, instead of
// a string decoded and allocated per row. Reads as ColumnRef()().AsString(); a column
// whose texts keep differing soon stops being pooled.
class TextColumn {
public:
    TextColumn(const Query& q, const QString& name) : column_(q, name) {}
    QString operator()();

private:
    struct Entry {
        std::string bytes;
        QString text;
    };
    static constexpr size_t kEntries = 16;
    ColumnRef column_;
    std::vector<Entry> entries_;
    size_t last_ = 0;  // the entry hit last: runs of one value check it first
    int misses_ = 0;   // once the entries are full
    int hits_ = 0;
    bool pooling_ = true;
};

// A whole table, "SELECT * FROM [TableName]", ordered by IndexFieldName (in the
// RU collation for text) when one is given, else in storage order.
class Table : public Query {
public:
    explicit Table(Connection* connection = nullptr) : Query(connection) {}
    QString TableName;
    QString IndexFieldName;
    // Fields not read with the rows (a large blob needed once): each reads from its
    // row when asked for, or piece by piece through a BlobReader.
    QStringList DeferredFields;

protected:
    QString statementText() const override;
    QString deferredTable() const override { return DeferredFields.isEmpty() ? QString() : TableName; }
    bool deferredColumn(const QString& name) const override {
        return DeferredFields.contains(name, Qt::CaseInsensitive);
    }
};

// The shape of a table that a reader trusts.
enum class Affinity { Integer, Real, Text, Blob };
struct ColumnSchema {
    QString Name;
    Affinity Type = Affinity::Text; // Integer and Real columns may also be declared NUMERIC
    bool Optional = false;          // may be missing
};
struct TableSchema {
    QString Name;
    std::vector<ColumnSchema> Columns;
    QString Key; // not empty: this column is the table's INTEGER PRIMARY KEY, so its values are unique
};
// Empty when the database holds every table as described (an ordinary table,
// found ignoring case, whose columns are stored, not generated, and default to
// nothing or a plain literal) and has no view and no trigger; else why not.
QString SchemaMismatch(Connection& c, const std::vector<TableSchema>& tables);

// The comparison behind the RU collation: <0, 0, >0.
int CompareRu(const QString& a, const QString& b);
// like() as the connections register it: pattern against text, ignoring case.
bool LikeMatch(const QString& pattern, const QString& text, QChar escape = QChar());
// The text as like() compares it: every code point, decoded as like() decodes the
// bytes (a malformed byte stands for itself), lower-cased as like() lower-cases it
// and written out as UTF-8. A pattern without wildcards matches "%word%" exactly
// when the folded word occurs in the folded text.
std::string FoldForLike(std::string_view utf8);

} // namespace plat::db
