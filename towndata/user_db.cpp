#include "towndata/user_db.h"

#include "platform/db.h"
#include "platform/db_busy.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/private_folder.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kUserDb = QStringLiteral("user.db");
// A user.db holds comments and bookmarks: one larger than this is no user.db to copy.
constexpr qint64 kMaxTakeOverBytes = qint64(256) << 20;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool soundKey(const QString& key) {
    if (!plat::isBareFileName(key) || key.startsWith(u'.') || key.size() > 100) return false;
    for (const QChar c : key)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

void tellCannotMake(const QString& path) {
    plat::MessageDlg(QStringLiteral("Ошибка при создании файла пользовательских данных \"%1\". Комментарии, "
                                    "рубрики и закладки на карте этого города не будут сохраняться.")
                         .arg(native(path)),
                     plat::MsgKind::Error);
}

void tellDamaged(const QString& aside) {
    plat::ShowMessage(
        QStringLiteral("Файл пользовательских данных (комментарии, закладки) повреждён. Он сохранён "
                       "как \"%1\", вместо него создан новый.")
            .arg(native(aside)));
}

// The town folder's user.db, copied byte for byte into folder under a temporary
// name and put in place whole; false when it cannot be read or written.
bool takeOver(const QString& source, const QString& folder) {
    QFile in(source);
    if (!QFileInfo(source).isFile() || in.size() > kMaxTakeOverBytes || !in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.read(kMaxTakeOverBytes + 1);
    if (in.error() != QFileDevice::NoError || bytes.size() > kMaxTakeOverBytes) return false;
    const QString part = QDir(folder).filePath(QStringLiteral(".user.db-taken"));
    QFile::remove(part);
    if (!plat::writeNewFile(part, bytes)) return false;
    if (QFile::rename(part, QDir(folder).filePath(kUserDb))) return true;
    QFile::remove(part);
    return false;
}

// A missing user.db: the town folder's one taken over, else a new one. False
// (and said) when none can be made.
bool makeUserDb(const TTown& town, const QString& folder) {
    const QString source = plat::findFileCaseInsensitive(town.Folder, kUserDb);
    if (!source.isEmpty() && takeOver(source, folder)) return true;
    try {
        TDataModule1::CreateUserDb(folder);
    } catch (const std::exception&) {
        tellCannotMake(QDir(folder).filePath(kUserDb));
        return false;
    }
    if (!source.isEmpty())
        plat::ShowMessage(
            QStringLiteral("Файл пользовательских данных \"%1\" в папке города не читается. Для ваших "
                           "комментариев и закладок создан новый файл \"%2\".")
                .arg(native(source), native(QDir(folder).filePath(kUserDb))));
    return true;
}

// A file there that does not open as a user.db would fail every comment and
// bookmark: it is set aside, a fresh one is made, and the user is told.
bool replaceDamaged(const QString& folder, const QString& path) {
    QString aside;
    if (!plat::setAsideBadFile(path, &aside)) {
        tellCannotMake(path);
        return false;
    }
    try {
        TDataModule1::CreateUserDb(folder);
        OpenUserDbFile(DataModule1->ADOUserConnection, path);
    } catch (const std::exception&) {
        tellCannotMake(path);
        return false;
    }
    tellDamaged(aside);
    return true;
}

} // namespace

QString UserTownKey(const TTown& town) {
    if (town.Options && soundKey(town.Options->TownKey)) return town.Options->TownKey;
    return QFileInfo(QDir::cleanPath(town.Folder)).fileName();
}

QString UserTownFolderPath(const TTown& town) {
    QString root;
    TWorld::GetUserDataFolder(root);
    if (root.isEmpty()) return {};
    return QDir(root).filePath(QStringLiteral("towns/") + UserTownKey(town));
}

QString UserDbPath(const TTown& town) {
    const QString folder = UserTownFolderPath(town);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kUserDb);
}

QString SearchIndexCachePath(const TTown& town) {
    const QString root = plat::userCacheRoot();
    if (root.isEmpty()) return {};
    return QDir(root).filePath(TWorld::editionFolder(EditionTitle) + QStringLiteral("/towns/") +
                               UserTownKey(town) + QStringLiteral("/search.db"));
}

bool ConnectUserDb(TTown& town, bool create) {
    plat::db::Connection& c = DataModule1->ADOUserConnection;
    c.Close();
    const QString folder = UserTownFolderPath(town);
    const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(kUserDb);
    const QFileInfo file(path);
    const bool present = file.exists() || file.isSymLink();
    // Without create, only a user.db there is or one to take over is connected.
    if (!present && !create && plat::findFileCaseInsensitive(town.Folder, kUserDb).isEmpty()) return false;
    // Without a per-user folder at all the start-up has said so already (Error#28).
    if (folder.isEmpty()) return false;
    // The folder of every town's data is closed too, whatever the umask.
    if (!plat::makePrivateFolder(QFileInfo(folder).absolutePath()) || !plat::makePrivateFolder(folder)) {
        tellCannotMake(path);
        return false;
    }
    // A link to nothing is a user.db that is gone: set aside like a damaged one.
    if (file.isSymLink() && !file.exists()) return replaceDamaged(folder, path);
    if (!present && !makeUserDb(town, folder)) return false;
    try {
        OpenUserDbFile(c, path);
    } catch (const plat::db::DbError&) {
        if (!plat::db::FileIsBusy(path)) return replaceDamaged(folder, path);
        // Another program holds it: nothing is wrong with it, so it stays as it is.
        plat::MessageDlg(
            QStringLiteral("Файл пользовательских данных \"%1\" занят другой программой. Комментарии, "
                           "рубрики и закладки на карте сейчас не сохраняются; файл оставлен как есть.")
                .arg(native(path)),
            plat::MsgKind::Warning);
        return false;
    }
    return true;
}

QString UserDbWriteFailure(const std::exception& e) {
    const TTown* town = World != nullptr ? World->currentTown() : nullptr;
    const QString path = town != nullptr ? native(UserDbPath(*town)) : QString();
    if (DataModule1 == nullptr || !DataModule1->ADOUserConnection.Connected())
        return QStringLiteral("файл пользовательских данных \"%1\" не открыт").arg(path);
    (void)e;
    if (plat::db::LastFailureWasBusy(DataModule1->ADOUserConnection))
        return QStringLiteral("файл пользовательских данных \"%1\" занят другой программой").arg(path);
    return QStringLiteral("не удалось записать файл пользовательских данных \"%1\"").arg(path);
}
