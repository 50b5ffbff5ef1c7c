// Module databases (afisha.db, ndv.db) that are sound SQLite files, pass
// quick_check and hold every table by name, yet are hostile to their readers.
#pragma once

#include <QString>

#include <cstdint>

namespace townbuilder {

struct HostileModuleDb {
    enum Kind {
        KeylessJoin,   // no keys and every id 1 in Rows rows per table: joined, the rows multiply
        GeneratedBlob, // a column the readers read is generated as zeroblob(GeneratedBytes)
        GeneratedText, // the same as printf('%.*c', GeneratedBytes, 'x')
        HugeCell,      // a text cell of CellBytes and, in afisha.db, a TV programme blob of as many
        EndlessView,   // the main table is a view over an endless recursive query
        WithTrigger,   // sound tables with a trigger beside them
        TextKeys,      // the ids are TEXT PRIMARY KEY, which a file may break, not rowids
    };
    Kind kind = KeylessJoin;
    int Rows = 1;
    int64_t GeneratedBytes = 900000000;
    int64_t CellBytes = 0;
};

// Each writes a new database file at path (an existing one is replaced). The
// rows are consistent (id 1 everywhere, events dated over every day), so each
// reader reaches the hostile part.
void writeHostileAfishaDb(const QString& path, const HostileModuleDb& h);
void writeHostileNdvDb(const QString& path, const HostileModuleDb& h);

// Replaces table in the database at path by a view over an endless recursive
// query, whose one value n is given as each of columns ("Id, Name").
void replaceWithEndlessView(const QString& path, const QString& table, const QString& columns);

} // namespace townbuilder
