/*
 * Unpacks a module archive into a folder and defines which database files, with which tables and
 * columns, such an archive may bring. Both extraction overloads resolve the archive and the
 * destination to absolute paths, then leave the work to plat::rar::ExtractSafely. The overload
 * with a list passes it on as the accepted files; ModuleFiles builds such lists from the schemas
 * here, one per kind of module.
 */
#include "towndata/module_update.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString destinationOf(const QFileInfo& archive, const QString& DestFolder) {
    QString dest = DestFolder;
    // QFileInfo's completeBaseName drops only the last suffix, so /t/a.b.rar with no folder given
    // unpacks into /t/a.b, beside the archive.
    if (dest.isEmpty()) dest = QDir(archive.absolutePath()).filePath(archive.completeBaseName());
    // A relative DestFolder is resolved against the process's working directory, not against the
    // archive's folder.
    return QFileInfo(dest).absoluteFilePath();
}

} // namespace

bool ExtractRarArchive(const QString& ArchiveName, const QString& DestFolder) {
    const QFileInfo archive(ArchiveName);
    return plat::rar::ExtractSafely(archive.absoluteFilePath(), destinationOf(archive, DestFolder));
}

bool ExtractRarArchive(const QString& ArchiveName, const QString& DestFolder,
                       const std::vector<plat::rar::AcceptedFile>& Accepted) {
    const QFileInfo archive(ArchiveName);
    return plat::rar::ExtractSafely(archive.absoluteFilePath(), destinationOf(archive, DestFolder), Accepted);
}

namespace {

using plat::db::Affinity;
using plat::db::ColumnSchema;
using plat::db::TableSchema;

// A column counts as required unless its entry passes true; only countnedv, pict and id_map2 do.
ColumnSchema col(const char* name, Affinity type, bool optional = false) {
    return {QString::fromLatin1(name), type, optional};
}

// The tables and columns the events window and the TV programme read. The ids
// the events query joins on are keys: rows that all share one id would multiply.
std::vector<TableSchema> eventsSchema() {
    const Affinity I = Affinity::Integer, R = Affinity::Real, T = Affinity::Text, B = Affinity::Blob;
    // The last member of an entry names its key column; seans, Options and tv leave it empty.
    return {
        {"measure",
         {col("id", I), col("Name", T), col("desc", T), col("id_pict", I), col("type", I), col("file", B)},
         "id"},
        {"place",
         {col("Id", I), col("Id_main", I), col("title", T), col("descr", T), col("logo", I), col("file", B)},
         "Id"},
        {"measure_place",
         {col("id", I), col("ID_measure", I), col("ID_place", I), col("DateStart", R), col("DateEnd", R)},
         "id"},
        {"seans", {col("ID_measure", I), col("timeStart", R)}, {}},
        {"sprav", {col("id", I), col("name", T), col("file", B)}, "id"},
        {"Options", {col("Version", I)}, {}},
        {"tv", {col("file", B)}, {}},
    };
}

// The tables and columns the real-estate page reads.
std::vector<TableSchema> realtySchema() {
    const Affinity I = Affinity::Integer, R = Affinity::Real, T = Affinity::Text, B = Affinity::Blob;
    return {
        {"sprav", {col("id", I), col("nameA", T), col("valueA", I), col("typeA", I)}, "id"},
        {"agent", {col("id", I), col("name", T), col("countnedv", I, true), col("pict", B, true)}, "id"},
        {"nedv",
         {col("id", I), col("komnat", I), col("dateadd", R), col("adress", T), col("etazh", T), col("s", T),
          col("pl", T), col("su", T), col("bl", T), col("t", T), col("comment", T), col("id_agent", T),
          col("tel", T), col("price", R), col("area", I), col("types", I), col("source", T), col("id_map", I),
          col("id_map2", I, true)},
         "id"},
    };
}

} // namespace

const std::vector<plat::rar::AcceptedFile>& ModuleFiles(uint8_t Kind) {
    // Both lists are built on the first call, whatever Kind is, and live until the program ends,
    // so the returned reference stays valid and later calls cost only the switch.
    static const std::vector<plat::rar::AcceptedFile> events = {
        {QStringLiteral("afisha.db"), {}, eventsSchema(), kModuleFileMaxBytes}};
    static const std::vector<plat::rar::AcceptedFile> realty = {
        {QStringLiteral("ndv.db"), {}, realtySchema(), kModuleFileMaxBytes}};
    static const std::vector<plat::rar::AcceptedFile> none;
    switch (Kind) {
    case 0:
    case 2:
        return events;
    case 1:
        return realty;
    // An unknown Kind is not reported as an error: the caller gets an empty list and has to tell
    // that case apart itself.
    default:
        return none;
    }
}

plat::rar::Handle OpenRarArchive(const QString& ArchiveName) {
    return plat::rar::OpenArchive(QFileInfo(ArchiveName).absoluteFilePath(), plat::rar::kOpenExtract);
}
