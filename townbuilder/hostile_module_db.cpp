/*
 * Writes small SQLite databases whose structure is valid but whose content is costly or awkward to
 * read. Both writers follow one course: open a new file, create the tables inside a transaction,
 * insert rows that refer to each other by id 1, then add any generated column and commit. The
 * chosen kind alters single spots of that course through helpers that return pieces of SQL. Column
 * lists and value lists are built apart, so a column left out of one has to be left out of the
 * other. The last function instead changes a database that already exists.
 */
#include "townbuilder/hostile_module_db.h"

#include "platform/db.h"

#include <QFile>
#include <QStringList>

namespace townbuilder {

namespace {

using plat::db::Connection;
using K = HostileModuleDb;

// Gives the type text of the id columns. KeylessJoin needs a plain INTEGER, since a primary key
// would refuse the second row with id 1. In a TEXT key SQLite stores the inserted 1 as '1'.
QString keyType(const HostileModuleDb& h) {
    switch (h.kind) {
    case K::KeylessJoin:
        return QStringLiteral("INTEGER");
    case K::TextKeys:
        return QStringLiteral("TEXT PRIMARY KEY");
    default:
        return QStringLiteral("INTEGER PRIMARY KEY");
    }
}

// The table definition, the insert and the later ALTER TABLE all ask this, so they agree on
// whether the text column exists yet.
bool generates(const HostileModuleDb& h) {
    return h.kind == K::GeneratedBlob || h.kind == K::GeneratedText;
}

// A text column the readers read: for the generated kinds none at first, as SQLite
// would work out the value of each row written; addGenerated adds it afterwards.
QString readText(const HostileModuleDb& h, const char* name) {
    // The comma belongs to the piece, so an empty result still leaves valid SQL around it.
    return generates(h) ? QString() : QStringLiteral("[%1] TEXT,").arg(QLatin1String(name));
}

// Must run after the rows are in. The column is VIRTUAL, the one generated form that SQLite lets
// ALTER TABLE add: its value is worked out when read, so a huge one takes no room in the file.
void addGenerated(Connection& c, const HostileModuleDb& h, const char* table, const char* name) {
    if (!generates(h)) return;
    // In SQLite's printf the precision of %c repeats the character, so a count of 3 gives 'xxx'.
    const QString value = h.kind == K::GeneratedBlob
                              ? QStringLiteral("zeroblob(%1)").arg(h.GeneratedBytes)
                              : QStringLiteral("printf('%.*c', %1, 'x')").arg(h.GeneratedBytes);
    // The three values go in by one arg call, which does not scan inserted text again, so the
    // percent sign inside value is left alone.
    c.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD COLUMN [%2] TEXT GENERATED ALWAYS AS (%3) VIRTUAL")
                  .arg(QLatin1String(table), QLatin1String(name), value));
}

// A recursive query with no end, as the columns of table.
QString endlessView(const char* table, const char* columns) {
    // Creating the view stores its text without running it, so writing the file is quick. The
    // query counts 1, 2, 3 and on, and UNION ALL gives it no point at which to stop. The columns
    // are expressions over x.
    return QStringLiteral("CREATE VIEW %1 AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                          "SELECT %2 FROM n")
        .arg(QLatin1String(table), QLatin1String(columns));
}

// The old file is deleted first, so none of its tables can clash with the CREATE statements. A
// path with no file yet is fine.
Connection& fresh(Connection& c, const QString& path) {
    QFile::remove(path);
    c.Open(path, plat::db::OpenMode::Create);
    return c;
}

// CellBytes of "x" as the value of the text cells that are hostile.
QString cellText(const HostileModuleDb& h) {
    // The :n form needs a bound parameter, so the inserts pass n for HugeCell and an empty set
    // otherwise.
    return h.kind == K::HugeCell ? QStringLiteral("printf('%.*c', :n, 'x')") : QStringLiteral("'text'");
}

} // namespace

void writeHostileAfishaDb(const QString& path, const HostileModuleDb& h) {
    Connection c;
    fresh(c, path);
    plat::db::Transaction t(c);
    const QString key = keyType(h);
    // The view offers the same six column names as the table it stands in for, so a query by name
    // works on either.
    if (h.kind == K::EndlessView)
        c.ExecSQL(endlessView("measure",
                              "x AS id, 'e' AS Name, '' AS [desc], 0 AS id_pict, 1 AS type, NULL AS file"));
    else
        c.ExecSQL(QStringLiteral(
                      "CREATE TABLE measure (id %1, Name TEXT, %2 id_pict INTEGER, type INTEGER, file BLOB)")
                      .arg(key, readText(h, "desc")));
    c.ExecSQL(
        QStringLiteral("CREATE TABLE place (Id %1, Id_main INTEGER, title TEXT, descr TEXT, logo INTEGER, "
                       "file BLOB)")
            .arg(key));
    c.ExecSQL(QStringLiteral("CREATE TABLE measure_place (id %1, ID_measure INTEGER, ID_place INTEGER, "
                             "DateStart REAL, DateEnd REAL)")
                  .arg(key));
    c.ExecSQL(QStringLiteral("CREATE TABLE seans (ID_measure INTEGER, timeStart REAL)"));
    c.ExecSQL(QStringLiteral("CREATE TABLE sprav (id %1, name TEXT, file BLOB)").arg(key));
    c.ExecSQL(QStringLiteral("CREATE TABLE Options (Version INTEGER)"));
    c.ExecSQL(QStringLiteral("CREATE TABLE tv (file BLOB)"));
    // Made before the rows go in, so it fires on the insert into seans, where its SELECT changes
    // nothing.
    if (h.kind == K::WithTrigger)
        c.ExecSQL(QStringLiteral("CREATE TRIGGER seans_added AFTER INSERT ON seans BEGIN SELECT 1; END"));
    const plat::db::Params n{{QStringLiteral("n"), h.CellBytes}};
    const bool generated = generates(h);
    // With 100 rows per table, all with id 1, a join of measure, measure_place and place gives 100
    // * 100 * 100 = 1,000,000 rows.
    const int rows = h.kind == K::KeylessJoin ? h.Rows : 1;
    // The insert into measure is skipped for EndlessView, because SQLite takes no inserts into a
    // plain view; the other tables are filled as usual.
    for (int i = 0; i < rows; ++i) {
        // Without keys every row takes id 1; with them there is one row.
        if (h.kind != K::EndlessView)
            c.ExecSQL(
                QStringLiteral("INSERT INTO measure (id, Name, %1 id_pict, type) VALUES (1, 'e', %2 0, 1)")
                    .arg(generated ? QString() : QStringLiteral("[desc],"),
                         generated ? QString() : cellText(h) + u','),
                h.kind == K::HugeCell ? n : plat::db::Params{});
        c.ExecSQL(
            QStringLiteral("INSERT INTO place (Id, Id_main, title, descr, logo) VALUES (1, 1, 'p', 'd', 0)"));
        c.ExecSQL(QStringLiteral("INSERT INTO measure_place VALUES (1, 1, 1, 0, 100000)"));
        c.ExecSQL(QStringLiteral("INSERT INTO seans VALUES (1, 0.5)"));
        c.ExecSQL(QStringLiteral("INSERT INTO sprav (id, name) VALUES (1, 'k')"));
    }
    addGenerated(c, h, "measure", "desc");
    c.ExecSQL(QStringLiteral("INSERT INTO Options VALUES (3)"));
    // The blob is as long as the large text cell, as both take their length from n.
    if (h.kind == K::HugeCell)
        c.ExecSQL(QStringLiteral("INSERT INTO tv VALUES (zeroblob(:n))"), n);
    else
        c.ExecSQL(QStringLiteral("INSERT INTO tv VALUES (x'49545346')"));
    t.Commit();
}

// Follows the same course as the afisha writer, with nedv as the main table that the kinds alter.
void writeHostileNdvDb(const QString& path, const HostileModuleDb& h) {
    Connection c;
    fresh(c, path);
    plat::db::Transaction t(c);
    const QString key = keyType(h);
    c.ExecSQL(
        QStringLiteral("CREATE TABLE sprav (id %1, nameA TEXT, valueA INTEGER, typeA INTEGER)").arg(key));
    c.ExecSQL(QStringLiteral("CREATE TABLE agent (id %1, name TEXT, countnedv INTEGER, pict BLOB)").arg(key));
    // Its order has to match the 19 values in the insert below, and "comment, " must keep this
    // exact spelling, as the generated kinds cut it out by text.
    const char* listing =
        "id, komnat, dateadd, adress, etazh, s, pl, su, bl, t, comment, id_agent, tel, price, area, "
        "types, source, id_map, id_map2";
    if (h.kind == K::EndlessView)
        c.ExecSQL(endlessView("nedv",
                              "x AS id, 1 AS komnat, 0.0 AS dateadd, 'a' AS adress, '' AS etazh, '' AS s, "
                              "'' AS pl, '' AS su, '' AS bl, '' AS t, '' AS comment, 'ag' AS id_agent, "
                              "'' AS tel, 1.0 AS price, 1 AS area, 0 AS types, '' AS source, -1 AS id_map, "
                              "-1 AS id_map2"));
    else
        c.ExecSQL(
            QStringLiteral("CREATE TABLE nedv (id %1, komnat INTEGER, dateadd REAL, adress TEXT, etazh TEXT, "
                           "s TEXT, pl TEXT, su TEXT, bl TEXT, t TEXT, %2 id_agent TEXT, tel TEXT, "
                           "price REAL, area INTEGER, types INTEGER, source TEXT, id_map INTEGER, "
                           "id_map2 INTEGER)")
                .arg(key, readText(h, "comment")));
    if (h.kind == K::WithTrigger)
        c.ExecSQL(QStringLiteral("CREATE TRIGGER agent_added AFTER INSERT ON agent BEGIN SELECT 1; END"));
    const plat::db::Params n{{QStringLiteral("n"), h.CellBytes}};
    const bool generated = generates(h);
    const int rows = h.kind == K::KeylessJoin ? h.Rows : 1;
    for (int i = 0; i < rows; ++i) {
        // The last value alternates between 0 and 1 when there are several rows; a single row gets
        // 0.
        c.ExecSQL(QStringLiteral("INSERT INTO sprav VALUES (1, 'd', 1, %1)").arg(i % 2));
        c.ExecSQL(QStringLiteral("INSERT INTO agent VALUES (1, 'ag', 1, NULL)"));
        // For the view, sprav and agent still get their row before this point.
        if (h.kind == K::EndlessView) continue;
        QString columns = QString::fromLatin1(listing);
        QString values =
            QStringLiteral("1, 1, 0, 'a', '', '', '', '', '', '', %1, 'ag', '', 1, 1, 0, '', -1, -1")
                .arg(generated ? QString() : cellText(h));
        // The empty %1 leaves '', , 'ag' in the values. Replacing " , " by a space makes that '',
        // 'ag', which again matches the shortened column list.
        if (generated) {
            columns.replace(QStringLiteral("comment, "), QString());
            values.replace(QStringLiteral(" , "), QStringLiteral(" "));
        }
        c.ExecSQL(QStringLiteral("INSERT INTO nedv (%1) VALUES (%2)").arg(columns, values),
                  h.kind == K::HugeCell ? n : plat::db::Params{});
    }
    addGenerated(c, h, "nedv", "comment");
    t.Commit();
}

// "Id, Name" becomes "x AS Id, x AS Name", so every column shows the same running number. A column
// name must hold no comma, and table and column names must fit Latin-1.
void replaceWithEndlessView(const QString& path, const QString& table, const QString& columns) {
    Connection c;
    c.Open(path, plat::db::OpenMode::ReadWrite);
    QStringList named;
    for (const QString& column : columns.split(u','))
        named << QStringLiteral("x AS ") + column.trimmed();
    // The table has to go first, since a view cannot share its name.
    c.ExecSQL(QStringLiteral("DROP TABLE [%1]").arg(table));
    // The pointers refer to temporary byte arrays, which live until this whole call has ended.
    c.ExecSQL(
        endlessView(table.toLatin1().constData(), named.join(QStringLiteral(", ")).toLatin1().constData()));
}

} // namespace townbuilder
