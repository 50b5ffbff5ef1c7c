/*
 * Places a town's temporary files in a private folder of its own, writes them and remembers their
 * paths in the town's TBase. Showing a card's help goes through all of it: the path is built, the
 * file is written from the card's row if it is not there yet, then recorded and opened.
 */
#include "towndata/temp_files.h"

#include "platform/fs.h"
#include "platform/help_viewer.h"
#include "towndata/data_module.h"
#include "towndata/model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

// Encoding covers "." and "~" too, so a key "../x" becomes the single name "%2E%2E%2Fx". A blank
// key falls back to "town" and the town's id.
QString TownTempFile(const TTown& Town, const QString& fileName) {
    if (!plat::isBareFileName(fileName)) return {};
    QString key = Town.Options ? Town.Options->TownKey.trimmed() : QString();
    if (key.isEmpty()) key = QStringLiteral("town") + QString::number(Town.Id);
    // A key is data from the town's database: encoded into one harmless name.
    const QString folder = plat::privateTempFolder(QString::fromLatin1(QUrl::toPercentEncoding(key, {}, ".~")));
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
}

bool RemoveTempFile(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well; otherwise it would be left in the way of the new file.
    if (!info.exists() && !info.isSymLink()) return true;
    if (TempFileOps.Remove) return TempFileOps.Remove(path);
    return QFile::remove(path);
}

bool ReplaceTempFile(const QString& path, const QByteArray& bytes) {
    return !path.isEmpty() && RemoveTempFile(path) && plat::writeNewFile(path, bytes);
}

void RecordTempFile(TTown& Town, const QString& path) {
    if (!Town.Base) Town.Base = std::make_unique<TBase>();
    if (!Town.Base->TempFiles.contains(path)) Town.Base->TempFiles.append(path);
}

plat::HelpViewer* OpenTownTempFile(TTown& Town, const QString& path) {
    RecordTempFile(Town, path);
    return plat::ShowHelpFile(path);
}

void ShowCardHelpFile(TTown& Town, int32_t cardId) {
    const QString path = TownTempFile(Town, QStringLiteral("tmp%1.chm").arg(cardId));
    if (path.isEmpty() || DataModule1 == nullptr) return;
    if (QFileInfo::exists(path)) {
        OpenTownTempFile(Town, path);
        return;
    }
    // The shared query QAdr is closed and given new SQL here, so rows a caller still had open in
    // it are gone.
    plat::db::Query& q = DataModule1->QAdr;
    q.Close();
    q.SQL = QStringLiteral("SELECT Main.* FROM Main WHERE Main.Id=") + QString::number(cardId);
    q.Parameters.clear();
    q.Open();
    if (q.IsEmpty() || q.FieldByName(QStringLiteral("File")).AsString().size() <= 3) return;
    if (plat::writeNewFile(path, q.FieldByName(QStringLiteral("fileB")).AsBytes())) OpenTownTempFile(Town, path);
}
