// A trigram index of a town's directory texts, so that a search names its
// candidate cards without reading every row. Mostly the index narrows: the
// search statement still applies every like-comparison to the candidates it
// names, so a card named wrongly is never shown; only a condition its rows tell
// whole (Decides) is answered by its candidates alone. It must never leave out a
// card that matches, which is why every text goes in folded exactly as like()
// folds it (plat::db::FoldForLike) and a word it cannot look up is left to the
// statement.
//
// The index is built from info.db, which it only reads, on a worker thread with
// connections of its own, into a cache file under the user's cache folder (0600
// in 0700 folders), or in memory when there is none. A cache file is used only
// when it is exactly what this build writes (its schema, clean integrity checks)
// for the same info.db (path, file identity, size, modification time, the town's
// version); anything else is removed and built anew. The window never waits for
// the build: until it is done a search reads every row, as it does without one.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct TWordGroup;
struct sqlite3_stmt;
namespace plat::db {
class Connection;
}

// What an index is built from and checked against.
struct TSearchIndexSource {
    QString InfoDb;    // the town's info.db
    QString CacheFile; // empty: the index is kept in memory
    int32_t Year = 0;  // the town's data version
    int32_t Month = 0;
    bool operator==(const TSearchIndexSource&) const = default;
};

class TSearchIndex {
public:
    enum class State { Building, Ready, Failed };

    // Starts building (or taking up the cache) at once, on a thread of its own.
    explicit TSearchIndex(TSearchIndexSource source);
    // Stops a build under way and waits for its thread.
    ~TSearchIndex();
    TSearchIndex(const TSearchIndex&) = delete;
    TSearchIndex& operator=(const TSearchIndex&) = delete;

    const TSearchIndexSource& Source() const { return source_; }
    State state() const;
    // Waits until the build is over, ready or failed; false when timeoutMs passed first.
    bool WaitSettled(int timeoutMs);
    // Of the last build: true when the cache file was taken up as it was.
    bool ReusedCache() const;
    // Of the last build: seconds from its start to the index being ready.
    double BuildSeconds() const;

    // The cards (Main.Id) that may satisfy every group: a superset of the cards a
    // search with these groups finds, in ascending order. nullopt when the index
    // cannot narrow: not ready, info.db changed since it was built (a new build
    // starts), or no group holds a word it can look up. Called on the GUI thread.
    std::optional<std::vector<int64_t>> Candidates(const std::vector<TWordGroup>& groups);

    // True when, the groups being the whole search condition, the cards Candidates
    // gave for them are exactly the cards the search finds, so the statement need
    // not compare them again: the index stands for the join rows of every card the
    // join can find, each word is looked up whole, and no group needs two values
    // of one join row that the index holds apart. Only after Candidates gave ids.
    bool Decides(const std::vector<TWordGroup>& groups);

    // A word the index can look up: three characters or more once folded, no NUL.
    static bool Servable(const QString& word);

private:
    struct Build;
    void start();
    void stop();

    TSearchIndexSource source_;
    std::shared_ptr<Build> build_; // shared with the worker thread
    std::thread worker_;
    std::unique_ptr<plat::db::Connection> index_; // the GUI thread's, once ready
    sqlite3_stmt* match_ = nullptr;               // index_'s look-up, prepared once
    std::string stamp_;                           // of the info.db index_ was built from
    std::optional<bool> uniqueIds_;               // index_'s cards have one row each in Main
};
