#include "platform/db.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hang_guard.h"
#include "tests/towndata/town_fixture.h"
#include "townbuilder/search_words.h"
#include "towndata/search_index.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using townbuilder::Address;
using townbuilder::Card;
using townbuilder::Phone;

namespace {

townbuilder::InfoDb indexTown(const QString& extraTitle = {}) {
    townbuilder::InfoDb db;
    const auto card = [&](int id, const char* title, const char* rubric, const char* street,
                          const char* memo) {
        const QByteArray phone = QByteArray::number(220000 + id);
        Card c = townbuilder::directoryCard(id, title, rubric, street, "12А", phone.constData(), memo);
        c.Www = QStringLiteral("site%1.example").arg(id);
        db.Cards.push_back(c);
    };
    card(1, "Пекарня Колос", "Хлеб", "Ленина", "Свежий хлеб каждый день");
    card(2, "АПТЕКА Здоровье", "Аптеки", "Мира", "Лекарства");
    card(3, "Ёлочная база", "Магазины", "Берёзовая", "");
    card(4, "Studio КОЛОС", "Салоны", "Ленина", "HAIR & nails");
    if (!extraTitle.isEmpty()) card(5, extraTitle.toUtf8().constData(), "Хлеб", "Мира", "");
    return db;
}

std::vector<TWordGroup> keyword(const QString& words) {
    return {
        TWordGroup{{"Main.MEMO", "Main.Title", "Topics.Name", "Streets.Name", "Adr.Number", "Phones.Phone"},
                   words.split(u' ', Qt::SkipEmptyParts)}};
}

int mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class SearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        infoDb = dir.filePath("town/info.db");
        QDir().mkpath(dir.filePath("town"));
        townbuilder::writeInfoDb(infoDb, indexTown());
        cacheFile = dir.filePath("cache/velMORA/towns/testograd/search.db");
    }

    TSearchIndexSource source() const {
        return {.InfoDb = infoDb, .CacheFile = cacheFile, .Year = 2009, .Month = 7};
    }

    // A settled index of source; fails the test when it does not settle.
    std::unique_ptr<TSearchIndex> settled(const TSearchIndexSource& s) {
        auto index = std::make_unique<TSearchIndex>(s);
        EXPECT_TRUE(index->WaitSettled(testsupport::kHangGuardMs));
        return index;
    }

    static std::vector<int64_t> ids(TSearchIndex& index, const QString& words) {
        return index.Candidates(keyword(words)).value_or(std::vector<int64_t>{-1});
    }

    QTemporaryDir dir;
    QString infoDb;
    QString cacheFile;
};

} // namespace

// The words a search may type, looked up as like() compares them: letter case of
// Cyrillic and Latin ignored, "ё" not "е", digits, punctuation, the like() wildcards
// as characters, and a card once however many of its texts hold the word.
TEST_F(SearchIndexTest, NamesTheCardsLikeWouldMatch) {
    auto index = settled(source());
    ASSERT_EQ(index->state(), TSearchIndex::State::Ready);
    struct Case {
        const char* words;
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"колос", {1, 4}},    {"КОЛОС", {1, 4}},     {"аптека", {2}},       {"ЁЛОЧ", {3}},
        {"елоч", {}},         {"берёз", {3}},        {"березовая", {}},     {"хлеб", {1}},
        {"свежий хлеб", {1}}, {"хлеб здоровье", {}}, {"12а", {1, 2, 3, 4}}, {"220003", {3}},
        {"hair &", {4}},      {"STUDIO", {4}},       {"ленина", {1, 4}},    {"нет такого", {}},
        {"R & nails", {4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(*index, QString::fromUtf8(c.words)), c.expected) << c.words;

    // Words it cannot look up leave the search to the statement; a group with one
    // narrows by that one.
    EXPECT_FALSE(index->Candidates(keyword("12")));
    EXPECT_FALSE(index->Candidates(keyword("& n")));
    EXPECT_FALSE(index->Candidates(keyword(QString::fromUtf8("ё"))));
    EXPECT_FALSE(index->Candidates({}));
    EXPECT_FALSE(index->Candidates({TWordGroup{{"Main.Nothing"}, {QString::fromUtf8("колос")}}}));
    EXPECT_EQ(ids(*index, QString::fromUtf8("ул колос")), (std::vector<int64_t>{1, 4}));
    // Groups narrow together, each by its own fields.
    std::vector<TWordGroup> two = keyword(QString::fromUtf8("колос"));
    two.push_back(TWordGroup{{"Topics.Name"}, {QString::fromUtf8("салон")}});
    EXPECT_EQ(index->Candidates(two).value_or(std::vector<int64_t>{-1}), (std::vector<int64_t>{4}));
    EXPECT_EQ(index->Candidates({TWordGroup{{"Main.WWW"}, {"SITE3"}}}).value_or(std::vector<int64_t>{-1}),
              (std::vector<int64_t>{3}));
    EXPECT_EQ(index->Candidates({TWordGroup{{"Main.Title"}, {QString::fromUtf8("хлеб")}}})
                  .value_or(std::vector<int64_t>{-1}),
              (std::vector<int64_t>{}));
}

TEST_F(SearchIndexTest, KeepsAPrivateCacheAndTakesItUpWhileInfoDbStaysTheSame) {
    const QByteArray before = testsupport::fileBytes(infoDb);
    const QDateTime modified = QFileInfo(infoDb).lastModified();
    {
        auto index = settled(source());
        EXPECT_EQ(index->state(), TSearchIndex::State::Ready);
        EXPECT_FALSE(index->ReusedCache());
    }
    EXPECT_EQ(mode(cacheFile), 0600);
    EXPECT_EQ(mode(QFileInfo(cacheFile).absolutePath()), 0700);
    EXPECT_EQ(mode(dir.filePath("cache/velMORA/towns")), 0700);
    EXPECT_EQ(mode(dir.filePath("cache/velMORA")), 0700);
    EXPECT_FALSE(QFileInfo::exists(cacheFile + ".part"));
    // info.db is only read.
    EXPECT_EQ(testsupport::fileBytes(infoDb), before);
    EXPECT_EQ(QFileInfo(infoDb).lastModified(), modified);

    auto again = settled(source());
    EXPECT_TRUE(again->ReusedCache());
    EXPECT_EQ(ids(*again, QString::fromUtf8("колос")), (std::vector<int64_t>{1, 4}));

    // Another version of the town's data is another index.
    TSearchIndexSource newer = source();
    newer.Month = 8;
    again.reset();
    auto rebuilt = settled(newer);
    EXPECT_FALSE(rebuilt->ReusedCache());
    EXPECT_EQ(ids(*rebuilt, QString::fromUtf8("колос")), (std::vector<int64_t>{1, 4}));

    // Without a cache folder it is kept in memory.
    TSearchIndexSource memory = source();
    memory.CacheFile.clear();
    auto inMemory = settled(memory);
    EXPECT_EQ(ids(*inMemory, QString::fromUtf8("колос")), (std::vector<int64_t>{1, 4}));
}

// A new info.db, under a search's feet or between sessions, is never answered from
// the old one's index.
TEST_F(SearchIndexTest, ANewInfoDbIsIndexedAnew) {
    auto index = settled(source());
    ASSERT_EQ(ids(*index, QString::fromUtf8("колос")), (std::vector<int64_t>{1, 4}));
    QFile::remove(infoDb);
    townbuilder::writeInfoDb(infoDb, indexTown(QString::fromUtf8("Колосок")));
    // The index sees the change and gives way to the statement while it builds again.
    EXPECT_FALSE(index->Candidates(keyword(QString::fromUtf8("колос"))));
    ASSERT_TRUE(index->WaitSettled(testsupport::kHangGuardMs));
    EXPECT_FALSE(index->ReusedCache());
    EXPECT_EQ(ids(*index, QString::fromUtf8("колос")), (std::vector<int64_t>{1, 4, 5}));
    index.reset();

    auto next = settled(source());
    EXPECT_TRUE(next->ReusedCache());
    EXPECT_EQ(ids(*next, QString::fromUtf8("колос")), (std::vector<int64_t>{1, 4, 5}));
}

// Whatever lies where the cache belongs is used only when it is exactly what the
// index writes for this info.db; anything else is replaced, and a link is never followed.
TEST_F(SearchIndexTest, ADamagedOrForeignCacheIsBuiltAnew) {
    // A good cache to spoil, kept aside.
    settled(source()).reset();
    const QByteArray good = testsupport::fileBytes(cacheFile);
    ASSERT_FALSE(good.isEmpty());
    const QString elsewhere = dir.filePath("elsewhere.db");

    const auto sql = [&](const char* statement) {
        plat::db::Connection c;
        c.Open(cacheFile, plat::db::OpenMode::ReadWrite);
        c.ExecSQL(QString::fromUtf8(statement));
    };
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"garbage", [&] { testsupport::writeFileBytes(cacheFile, QByteArray(8192, 'x')); }},
        {"truncated", [&] { testsupport::writeFileBytes(cacheFile, good.left(good.size() / 2)); }},
        {"empty", [&] { testsupport::writeFileBytes(cacheFile, {}); }},
        {"another database",
         [&] {
             QFile::remove(cacheFile);
             plat::db::Connection c;
             c.Open(cacheFile, plat::db::OpenMode::Create);
             c.ExecSQL("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
         }},
        {"a trigger added", [&] { sql("CREATE TRIGGER t AFTER INSERT ON meta BEGIN SELECT 1; END"); }},
        {"a view added", [&] { sql("CREATE VIEW v AS SELECT 1"); }},
        {"made for other data", [&] { sql("UPDATE meta SET value = 'other' WHERE key = 'source'"); }},
        {"index blocks damaged",
         [&] { sql("UPDATE cards_data SET block = zeroblob(length(block)) WHERE id > 1"); }},
        {"a byte changed",
         [&] {
             // In the middle of the largest block of the index's terms.
             QByteArray block;
             {
                 plat::db::Connection c;
                 c.Open(cacheFile, plat::db::OpenMode::ReadOnly);
                 plat::db::Query q(&c);
                 q.SQL = "SELECT block FROM cards_data WHERE id > 10 ORDER BY length(block) DESC LIMIT 1";
                 q.Open();
                 block = q.FieldByName("block").AsBytes();
             }
             QByteArray bytes = good;
             const qsizetype at = bytes.indexOf(block.mid(block.size() / 2, 24));
             ASSERT_GT(at, 0);
             bytes[at + 12] = char(bytes[at + 12] ^ 0x01);
             testsupport::writeFileBytes(cacheFile, bytes);
         }},
        {"a link to a good cache elsewhere",
         [&] {
             QFile::remove(cacheFile);
             testsupport::writeFileBytes(elsewhere, good);
             QFile::link(elsewhere, cacheFile);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFileBytes(cacheFile, good);
        c.spoil();
        auto index = settled(source());
        EXPECT_EQ(index->state(), TSearchIndex::State::Ready);
        EXPECT_FALSE(index->ReusedCache());
        EXPECT_EQ(ids(*index, QString::fromUtf8("колос")), (std::vector<int64_t>{1, 4}));
        index.reset();
        EXPECT_FALSE(QFileInfo(cacheFile).isSymLink());
        EXPECT_EQ(mode(cacheFile), 0600);
        // Once replaced, the cache is taken up again.
        EXPECT_TRUE(settled(source())->ReusedCache());
    }
    EXPECT_EQ(testsupport::fileBytes(elsewhere), good);
}

// Card ids that are not integers cannot be candidates: such a town is searched
// by the statement alone.
TEST_F(SearchIndexTest, ATownItCannotStandForIsLeftToTheStatement) {
    townbuilder::InfoDb db = indexTown();
    db.Cards[1].Id = plat::db::Value("2a");
    QFile::remove(infoDb);
    townbuilder::writeInfoDb(infoDb, db);
    auto index = settled(source());
    EXPECT_EQ(index->state(), TSearchIndex::State::Failed);
    EXPECT_FALSE(index->Candidates(keyword(QString::fromUtf8("колос"))));
    EXPECT_FALSE(QFileInfo::exists(cacheFile));
    EXPECT_FALSE(QFileInfo::exists(cacheFile + ".part"));
}

// A town closed while its index is built stops the build at once.
TEST_F(SearchIndexTest, ABuildStopsWhenItsIndexGoes) {
    townbuilder::InfoDb db;
    for (int i = 1; i <= 4000; ++i) {
        Card c;
        c.Id = i;
        c.Title = QStringLiteral("Card %1").arg(i);
        c.Memo = QString::fromUtf8("Свежий хлеб каждый день, доставка по городу ") + QString::number(i);
        c.Rubrics = {QStringLiteral("R%1").arg(i % 40)};
        c.Addresses = {
            Address{.Street = QStringLiteral("S%1").arg(i % 300), .Number = QString::number(i % 90)}};
        db.Cards.push_back(std::move(c));
    }
    QFile::remove(infoDb);
    townbuilder::writeInfoDb(infoDb, db);
    for (int k = 0; k < 3; ++k)
        TSearchIndex index(source());
    EXPECT_FALSE(QFileInfo::exists(cacheFile + ".part"));
}
