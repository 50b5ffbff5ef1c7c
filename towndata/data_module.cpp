#include "towndata/data_module.h"

#include "platform/fs.h"
#include "platform/http.h"
#include "platform/rtl.h"
#include "towndata/user_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>

TDataModule1::TDataModule1()
    : WorldStore(std::make_unique<TWorld>()), HttpClient1(std::make_unique<plat::HttpClient>()) {
    World = WorldStore.get();
    DescribeTownTable(TblOptions);
    TblTopics.TableName = "Topics";
    TblTopics.IndexFieldName = "Name";
    TblStreets.TableName = "Streets";
    TblStreets.IndexFieldName = "Name";
    TblStreetMap.TableName = "Streets";
    TblSplash.TableName = "splash";
    QMain.SQL = "select * from [main] order by title COLLATE RU";
    qStreetMap.SQL = "SELECT * FROM StreetMap";
    TblUserTopic.TableName = "usertopics";
    TblUserTopic.IndexFieldName = "id";
    TblMapBookmark.TableName = "mapbookmarks";
    TblAdditional.TableName = "additional";
    TblUJumps.TableName = "uJumps";
    ADOTrStationsTable.TableName = "stations";
    ADOTrMarshTable.TableName = "marshrut";
    // The card details run the same statements for every card of "expand all".
    // A search of other words runs the same statement again.
    for (plat::db::Query* q : {&QMain, &QTopics, &QAdr, &QPhones})
        q->KeepPrepared = true;

    TblTopics.AfterOpen = [this](plat::db::Query& q) { TblTopicsAfterOpen(q); };
    TblStreets.AfterOpen = [this](plat::db::Query& q) { TblStreetsAfterOpen(q); };
    TblStreetMap.AfterOpen = [this](plat::db::Query& q) { TblStreetMapAfterOpen(q); };
    TblUserTopic.AfterOpen = [this](plat::db::Query& q) { TblUserTopicAfterOpen(q); };
    TblMapBookmark.AfterOpen = [this](plat::db::Query& q) { TblMapBookmarkAfterOpen(q); };
    ADONedvQuery.AfterOpen = [this](plat::db::Query& q) { ADONedvQueryAfterOpen(q); };
}

TDataModule1::~TDataModule1() {
    splashes_.clear();
    if (World == WorldStore.get()) World = nullptr;
}

QString TDataModule1::TownDbPath(const TTown& town, const QString& fileName) {
    return QDir(town.Folder).filePath(fileName);
}

namespace {

// The tables every opening reads: a file without them (an empty one, another
// program's database) is no directory or user database.
QStringList requiredTables(const QString& fileName) {
    if (fileName == u"info.db") return {QStringLiteral("Town"), QStringLiteral("Main")};
    if (fileName == u"user.db")
        return {QStringLiteral("additional"), QStringLiteral("uJumps"), QStringLiteral("usertopics"),
                QStringLiteral("mapbookmarks")};
    return {};
}

// The other tables the program reads from a directory or transport database:
// each may be missing, but where it is, it is an ordinary table, never a view
// (which may run for ever) or a virtual table.
QStringList readTables(const QString& fileName) {
    if (fileName == u"info.db")
        return {QStringLiteral("Topics"),   QStringLiteral("Jumps"),     QStringLiteral("Streets"),
                QStringLiteral("Adr"),      QStringLiteral("Phones"),    QStringLiteral("discont"),
                QStringLiteral("worktime"), QStringLiteral("banner"),    QStringLiteral("panel"),
                QStringLiteral("logo"),     QStringLiteral("logo_kord"), QStringLiteral("logo_p"),
                QStringLiteral("logo_r"),   QStringLiteral("splash"),    QStringLiteral("Tips"),
                QStringLiteral("synk")};
    if (fileName == u"transp.db")
        return {QStringLiteral("sprav"), QStringLiteral("marshrut"), QStringLiteral("stations"),
                QStringLiteral("marhr_ost")};
    return {};
}

bool isModuleDb(const QString& fileName) {
    return fileName == u"afisha.db" || fileName == u"ndv.db";
}

// The first table of required (which must be there) or of optional (which may be
// missing) that is not an ordinary table; empty when there is none.
QString notATable(plat::db::Connection& c, const QStringList& required, const QStringList& optional) {
    plat::db::Query q(&c);
    q.SQL =
        QStringLiteral("SELECT name, type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' FROM sqlite_master "
                       "WHERE type IN ('table', 'view')");
    q.Open();
    QHash<QString, bool> ordinary;
    for (; !q.Eof(); q.Next())
        ordinary.insert(q.FieldAt(0).AsString().toLower(), q.FieldAt(1).AsBoolean());
    for (const QString& t : required)
        if (!ordinary.value(t.toLower(), false)) return t;
    for (const QString& t : optional) {
        const auto it = ordinary.constFind(t.toLower());
        if (it != ordinary.constEnd() && !*it) return t;
    }
    return {};
}

// The database file at path, playing the part of fileName.
void openTownDbFile(plat::db::Connection& c, const QString& path, const QString& fileName) {
    const bool written = fileName == u"info.db" || fileName == u"user.db";
    c.Open(path, written ? plat::db::OpenMode::ReadWrite : plat::db::OpenMode::ReadOnly);
    QString bad;
    try {
        bad = notATable(c, requiredTables(fileName), readTables(fileName));
    } catch (const plat::db::DbError&) {
        c.Close();
        throw;
    }
    if (!bad.isEmpty()) {
        c.Close();
        throw plat::db::DbError((fileName + QStringLiteral(" has no table ") + bad).toStdString());
    }
    // A module comes from a web site and may be damaged or hostile: its queries run on a budget.
    if (isModuleDb(fileName)) c.SetBudget(TDataModule1::ModuleQueryBudget());
}

} // namespace

plat::db::QueryBudget& TDataModule1::ModuleQueryBudget() {
    static plat::db::QueryBudget budget = kModuleQueryBudget;
    return budget;
}

void TDataModule1::ConnectTownDb(plat::db::Connection& c, const TTown& town, const QString& fileName) {
    // Town files written on Windows may differ in letter case.
    QString path = plat::findFileCaseInsensitive(town.Folder, fileName);
    if (path.isEmpty()) path = TownDbPath(town, fileName);
    openTownDbFile(c, path, fileName);
}

void OpenUserDbFile(plat::db::Connection& c, const QString& path) {
    openTownDbFile(c, path, QStringLiteral("user.db"));
}

void TDataModule1::DescribeTownTable(plat::db::Table& t) {
    t.TableName = QStringLiteral("Town");
    t.DeferredFields = {QStringLiteral("file"), QStringLiteral("raspB")};
}

void TDataModule1::CloseSideConnections() {
    ADOUserConnection.Close();
    ADOTranspConnect.Close();
    ADONedvConnect.Close();
}

const QStringList& TDataModule1::UserDbStatements() {
    static const QStringList kStatements = {
        "CREATE TABLE additional (id INTEGER PRIMARY KEY AUTOINCREMENT, id_main INTEGER NOT NULL, "
        "comment TEXT NOT NULL)",
        "CREATE TABLE uJumps (id INTEGER PRIMARY KEY AUTOINCREMENT, id_main INTEGER NOT NULL, "
        "id_utopic INTEGER NOT NULL, UNIQUE (id_main, id_utopic))",
        "CREATE INDEX uJumps_id_utopic ON uJumps (id_utopic)",
        "CREATE TABLE usertopics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
        "id_icon INTEGER NOT NULL)",
        QString::fromUtf8(
            "INSERT INTO usertopics (name, id_icon) VALUES ('Партнеры', 104), ('Коллеги', 101), "
            "('Поставщики', 100), ('Должники', 102), ('Избранное', 103)"),
        "CREATE TABLE synk (id INTEGER PRIMARY KEY AUTOINCREMENT, synk_date REAL NOT NULL)",
        "CREATE TABLE mapbookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
        "scale REAL NOT NULL, xwind REAL NOT NULL, ywind REAL NOT NULL)",
    };
    return kStatements;
}

void TDataModule1::CreateUserDb(const QString& townFolder) {
    CreateUserDb(townFolder, UserDbStatements());
}

void TDataModule1::CreateUserDb(const QString& townFolder, const QStringList& statements) {
    const QString target = QDir(townFolder).filePath("user.db");
    if (QFileInfo::exists(target)) throw plat::db::DbError("user.db exists already");
    // Built under a temporary name and renamed when complete, so that neither a
    // failing statement nor a crash leaves a half-built user.db behind.
    QTemporaryFile part(QDir(townFolder).filePath(".user.db-XXXXXX"));
    if (!part.open()) throw plat::db::DbError("cannot create user.db in the town folder");
    // The temporary file is made 0600 under the user's umask: comments are nobody else's.
    part.close();
    {
        plat::db::Connection c;
        c.Open(part.fileName(), plat::db::OpenMode::ReadWrite);
        plat::db::Transaction t(c);
        for (const QString& s : statements)
            c.ExecSQL(s);
        t.Commit();
    }
    if (!QFile::rename(part.fileName(), target)) throw plat::db::DbError("cannot put user.db in place");
    part.setAutoRemove(false);
}

void TDataModule1::AdoptSplash(TTown& town, TSplash* splash, std::unique_ptr<QObject> window) {
    town.Splash = splash;
    for (auto& [t, s] : splashes_)
        if (t == &town) {
            // The old window may be the one whose handler is running.
            s.release()->deleteLater();
            s = std::move(window);
            return;
        }
    splashes_.emplace_back(&town, std::move(window));
}

void TDataModule1::Sort(QStringList& items, int count) {
    count = std::min<int>(count, static_cast<int>(items.size()));
    const std::function<void(int, int)> sort = [&](int lo, int hi) {
        int i = lo, j = hi;
        const QString pivot = items[(lo + hi) / 2];
        while (i <= j) {
            while (items[i] < pivot)
                ++i;
            while (pivot < items[j])
                --j;
            if (i <= j) {
                items.swapItemsAt(i, j);
                ++i;
                --j;
            }
        }
        if (lo < j) sort(lo, j);
        if (i < hi) sort(i, hi);
    };
    if (count > 1) sort(0, count - 1);
}

std::vector<int32_t> ParseIdTerms(const QString& text) {
    std::vector<int32_t> ids;
    qsizetype start = 0;
    for (qsizetype semi; (semi = text.indexOf(u';', start)) >= 0; start = semi + 1) {
        // Plain digits, as nearly every term is, are read in place; anything else
        // (blanks, signs, hexadecimal) goes through the general conversion.
        const qsizetype length = semi - start;
        int32_t v = 0;
        bool plain = length > 0 && length <= 9;
        for (qsizetype i = start; plain && i < semi; ++i) {
            const char16_t c = text[i].unicode();
            plain = c >= u'0' && c <= u'9';
            if (plain) v = v * 10 + (c - u'0');
        }
        if (!plain && !plat::TryStrToInt(text.mid(start, length), v)) v = 0;
        ids.push_back(v);
    }
    return ids;
}
