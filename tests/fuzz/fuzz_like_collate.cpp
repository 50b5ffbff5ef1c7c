// Fuzzes the text functions the guide gives SQLite (LIKE, upper, lower and the
// RU collation) with text that need not be valid UTF-8, and holds the promise
// the search index is built on: a word matches "%word%" exactly when its folded
// form occurs in the folded text.
#include "platform/db.h"
#include "tests/fuzz/fuzz_input.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace {

plat::db::Connection* connection = nullptr;
sqlite3_stmt* statement = nullptr;
sqlite3_stmt* contains = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    connection = new plat::db::Connection();
    connection->Open(":memory:");
    const char* sql = "SELECT ?1 LIKE ?2, like(?2, ?1, ?3), upper(?1), lower(?2), ?1 < ?2 COLLATE RU, "
                      "?2 = ?1 COLLATE RU";
    if (sqlite3_prepare_v2(connection->handle(), sql, -1, &statement, nullptr) != SQLITE_OK) __builtin_trap();
    if (sqlite3_prepare_v2(connection->handle(), "SELECT like(?1, ?2, '\\')", -1, &contains, nullptr) !=
        SQLITE_OK)
        __builtin_trap();
    // Texts as the guide compares them: Cyrillic with ё, wildcards, escapes, bytes that are no UTF-8.
    const auto triple = [](const QByteArray& a, const QByteArray& b, const QByteArray& c) {
        return QByteArray(1, char(a.size())) + char(b.size()) + a + b + c;
    };
    fuzz::OfferSeeds({triple("Ёлка", "%ЕЛ_А%", ""), triple("улица Мира", "%мира", "\\"),
                      triple("50%_off", "50!%!_%", "!"), triple("\xff\xfe\xc3", "\xd0%", "\x80")},
                     true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three texts, split where the first two bytes say.
    if (size < 2) return 0;
    const size_t rest = size - 2;
    const size_t a = rest == 0 ? 0 : data[0] % (rest + 1);
    const size_t b = rest - a == 0 ? 0 : data[1] % (rest - a + 1);
    const char* p = reinterpret_cast<const char*>(data + 2);
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, p, static_cast<int>(a), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, p + a, static_cast<int>(b), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, p + a + b, static_cast<int>(rest - a - b), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    // The collation orders: a text compares equal to itself.
    const int self = plat::db::CompareRu(QString::fromUtf8(p, static_cast<qsizetype>(a)),
                                         QString::fromUtf8(p, static_cast<qsizetype>(a)));
    if (self != 0) __builtin_trap();

    // The second text as a word looked for in the first.
    std::string pattern = "%";
    for (const char c : std::string_view(p + a, b)) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    sqlite3_reset(contains);
    sqlite3_bind_text(contains, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(contains, 2, p, static_cast<int>(a), SQLITE_TRANSIENT);
    if (sqlite3_step(contains) != SQLITE_ROW) __builtin_trap();
    const bool liked = sqlite3_column_int(contains, 0) != 0;
    const std::string text = plat::db::FoldForLike({p, a});
    const std::string word = plat::db::FoldForLike({p + a, b});
    if (liked != (text.find(word) != std::string::npos)) __builtin_trap();
    return 0;
}
