// The data module of the guide: the catalogue World and the connections and
// datasets of the current town only. Loaders run inside the open of their
// dataset and fill the current town's working set (TBase).
#pragma once

#include "map/icon_library.h"
#include "platform/db.h"
#include "towndata/world.h"

#include <QDomDocument>
#include <QStringList>

#include <memory>
#include <vector>

class TSplash;
namespace plat {
class HttpClient;
}

class TDataModule1 {
public:
    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    std::unique_ptr<TWorld> WorldStore;
    QDomDocument XMLDocument1;
    // The town's icon libraries (pict.lib), shared by every town map.
    std::unique_ptr<TZevIcon> ZevIcon = std::make_unique<TZevIcon>();

    // Connections of the current town.
    plat::db::Connection ADOConnection1;    // info.db
    plat::db::Connection ADOUserConnection; // user.db
    plat::db::Connection ADOTranspConnect;  // transp.db
    plat::db::Connection ADONedvConnect;    // ndv.db

    // On ADOConnection1.
    plat::db::Table TblOptions{&ADOConnection1};   // Town
    plat::db::Table TblTopics{&ADOConnection1};    // Topics by Name
    plat::db::Table TblStreets{&ADOConnection1};   // Streets by Name
    plat::db::Table TblStreetMap{&ADOConnection1}; // Streets
    plat::db::Table TblSplash{&ADOConnection1};    // splash
    plat::db::Query QMain{&ADOConnection1};
    plat::db::Query qMainUser{&ADOConnection1};
    plat::db::Query QTopics{&ADOConnection1};
    plat::db::Query QAdr{&ADOConnection1};
    plat::db::Query QPhones{&ADOConnection1};
    plat::db::Query qStreetMap{&ADOConnection1};
    // On ADOUserConnection.
    plat::db::Table TblUserTopic{&ADOUserConnection};   // usertopics by id
    plat::db::Table TblMapBookmark{&ADOUserConnection}; // mapbookmarks
    plat::db::Table TblAdditional{&ADOUserConnection};  // additional
    plat::db::Table TblUJumps{&ADOUserConnection};      // uJumps
    plat::db::Query QUMain{&ADOUserConnection};
    plat::db::Query qUJumps{&ADOUserConnection};
    // On ADONedvConnect and ADOTranspConnect.
    plat::db::Query ADONedvQuery{&ADONedvConnect};
    plat::db::Query ADONedv{&ADONedvConnect};
    plat::db::Query ADOTranspQuery{&ADOTranspConnect};
    plat::db::Table ADOTrStationsTable{&ADOTranspConnect}; // stations
    plat::db::Table ADOTrMarshTable{&ADOTranspConnect};    // marshrut

    // Loaders, bound as the AfterOpen of their datasets; they act on the current
    // town and do nothing when there is none.
    void TblTopicsAfterOpen(plat::db::Query& q);
    void TblStreetMapAfterOpen(plat::db::Query& q);
    void TblStreetsAfterOpen(plat::db::Query& q);
    void TblUserTopicAfterOpen(plat::db::Query& q);
    void TblMapBookmarkAfterOpen(plat::db::Query& q);
    void ADONedvQueryAfterOpen(plat::db::Query& q);

    // Ascending ordinal quicksort of the first count items.
    static void Sort(QStringList& items, int count);

    // The path of a database file in a town folder.
    static QString TownDbPath(const TTown& town, const QString& fileName);
    // Opens a database of town on c: info.db and user.db for writing, the others
    // read-only. A missing or broken file raises plat::db::DbError, as does one
    // where a table the program reads is a view. The module databases (afisha.db,
    // ndv.db) get ModuleQueryBudget: a query past it raises plat::db::BudgetError.
    static void ConnectTownDb(plat::db::Connection& c, const TTown& town, const QString& fileName);
    // What one query of a module database may cost: far above what a town's
    // events or listings take, so that only a damaged or hostile file reaches it.
    static constexpr plat::db::QueryBudget kModuleQueryBudget{
        .maxRows = 250000, .maxBytes = int64_t{256} << 20, .maxSteps = 100000000, .maxCellBytes = 16 << 20};
    // The budget ConnectTownDb gives; kModuleQueryBudget unless a test lowers it.
    static plat::db::QueryBudget& ModuleQueryBudget();
    // The Town table of info.db as an opening reads it: the map field stays in the
    // database until the map is loaded from it (DecodeMapField), so it is read once.
    // So does the schedule after it, which only its command reads: a column that lies
    // behind the map field makes SQLite walk the whole field to reach it.
    static void DescribeTownTable(plat::db::Table& t);
    // Closes the user, transport and real-estate connections (those of a town that
    // is no longer current).
    void CloseSideConnections();

    // Creates <townFolder>/user.db with its tables and the default user rubrics,
    // all or nothing: on any failure no user.db appears. An existing file is left
    // alone and raises. Failures raise plat::db::DbError.
    static void CreateUserDb(const QString& townFolder);
    static void CreateUserDb(const QString& townFolder, const QStringList& statements);
    // The statements CreateUserDb runs, in order.
    static const QStringList& UserDbStatements();

    // The web queries of the guide, on HttpClient1; every failure is swallowed.
    // The site's base address of an edition title (ignoring case; others get the
    // first edition's).
    static void GetEditionSiteUrl(const QString& Edition, QString& Site);
    // Answer := the body of Site/upd/?town=..&userid=..&ver=.. (unchanged on failure).
    void QueryUpdateVersion(const QString& Site, const QString& TownKey, double Date, QString& Answer);
    // Sends Site/click/chm.php?...&mainid=.. without waiting; Answer is not used.
    void ReportArticleView(const QString& Site, const QString& TownKey, double Date, int32_t MainId,
                           QString& Answer);
    void SetupHttpClient();
    std::unique_ptr<plat::HttpClient> HttpClient1;

    // Start windows; a town's new one replaces and frees its previous one.
    // splash and window are the same start window, seen as itself and as what is deleted.
    void AdoptSplash(TTown& town, TSplash* splash, std::unique_ptr<QObject> window);

private:
    std::vector<std::pair<TTown*, std::unique_ptr<QObject>>> splashes_;
};

inline TDataModule1* DataModule1 = nullptr;
// The catalogue; owned by DataModule1.
inline TWorld* World = nullptr;

// The card positions of a text of terms each ended by ";": a term that is not a
// number gives 0; text after the last ";" is no term.
std::vector<int32_t> ParseIdTerms(const QString& text);

// The cards a card query gave, in its order: the rows that could be read (one
// that cannot is left out). They carry what the card list and the map markers
// show: ids, map positions, memo and article.
struct TCardRows {
    RefArray<TMain> Cards;
    int RowCount = 0; // the rows the query returned, read or not
    // The card of a result of one row, when it could be read: it opens expanded,
    // with its details loaded.
    TMain* Only() const { return RowCount == 1 && Cards.size() == 1 ? Cards.front().get() : nullptr; }
};

// Opens q, a query of the directory's cards (the columns of Main), and makes its
// cards Town's result (TBase.Mains, replaced), a step of the town's history. The
// status bar's progress follows the rows.
TCardRows OpenCards(plat::db::Query& q, TTown& Town);
// Opens q on a batch of a user rubric's cards and appends them to Town's result,
// untrimmed as that list shows them; a history step too.
TCardRows OpenUserRubricCards(plat::db::Query& q, TTown& Town);
// Whether the card has the user's comment (TBase.CommentIds).
bool HasUserComment(const TBase& Base, int32_t CardId);

// The edition's web site (scheme and host), as TDataModule1::GetEditionSiteUrl finds it.
QString EditionSiteUrl(const QString& Edition);
