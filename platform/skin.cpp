#include "platform/skin.h"

#include "platform/fs.h"

#include <QApplication>
#include <QStyleFactory>

namespace plat {

const QString SkinManager::kBuiltInSkin = QStringLiteral("Office2007 Blue (внутренний)");

bool SkinManager::skinFileExists(const QString& name) const {
    if (name.isEmpty() || SkinDirectory.isEmpty()) return false;
    return !findFileCaseInsensitive(SkinDirectory, name + QStringLiteral(".asz")).isEmpty();
}

void SkinManager::Apply() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
}

} // namespace plat
