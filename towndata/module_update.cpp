#include "towndata/module_update.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString destinationOf(const QFileInfo& archive, const QString& DestFolder) {
    QString dest = DestFolder;
    if (dest.isEmpty()) dest = QDir(archive.absolutePath()).filePath(archive.completeBaseName());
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

const std::vector<plat::rar::AcceptedFile>& ModuleFiles(uint8_t Kind) {
    // The tables the events window, the TV programme and the real-estate page read.
    static const std::vector<plat::rar::AcceptedFile> events = {
        {QStringLiteral("afisha.db"),
         {QStringLiteral("measure"), QStringLiteral("place"), QStringLiteral("measure_place"),
          QStringLiteral("seans"), QStringLiteral("sprav"), QStringLiteral("Options"),
          QStringLiteral("tv")}}};
    static const std::vector<plat::rar::AcceptedFile> realty = {
        {QStringLiteral("ndv.db"),
         {QStringLiteral("sprav"), QStringLiteral("agent"), QStringLiteral("nedv")}}};
    static const std::vector<plat::rar::AcceptedFile> none;
    switch (Kind) {
    case 0:
    case 2:
        return events;
    case 1:
        return realty;
    default:
        return none;
    }
}

plat::rar::Handle OpenRarArchive(const QString& ArchiveName) {
    return plat::rar::OpenArchive(QFileInfo(ArchiveName).absoluteFilePath(), plat::rar::kOpenExtract);
}
