/*
 * Lists, unpacks and applies skins, and switches line edits between their placeholder and typed
 * looks. A skin name leads to a packed file in the skin folder, the file is inflated to style
 * sheet text, and the sheet is set on the application over the Fusion style. The edit helpers keep
 * their state in widget properties, so a sheet can select on it and a later call can read it back.
 */
#include "platform/skin.h"

#include "platform/fs.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <zlib.h>

#include <algorithm>

namespace plat {

const QString SkinManager::kBuiltInSkin = QStringLiteral("Office2007 Blue (внутренний)");

namespace {
// A style sheet is text of a few kilobytes; a bigger result is not a skin.
constexpr qsizetype kMaxSkinBytes = 4 * 1024 * 1024;
} // namespace

bool SkinManager::skinFileExists(const QString& name) const {
    if (name.isEmpty() || SkinDirectory.isEmpty()) return false;
    return !findFileCaseInsensitive(SkinDirectory, name + QStringLiteral(".asz")).isEmpty();
}

QStringList SkinManager::skinNames() const {
    QStringList names{kBuiltInSkin};
    if (!SkinDirectory.isEmpty()) {
        const QStringList files = QDir(SkinDirectory).entryList(QDir::Files);
        for (const QString& f : files)
            if (f.endsWith(QStringLiteral(".asz"), Qt::CaseInsensitive)) names.append(f.left(f.size() - 4));
    }
    // Upper and lower case rank equal here, while removeDuplicates() compares exactly: a file
    // named like the built-in skin merges with it, but two names that differ only in case both
    // stay.
    QCollator collator{QLocale(QLocale::Russian)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    names.removeDuplicates();
    return names;
}

QString SkinManager::readPackedSkin(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSkinBytes) return {};
    const QByteArray packed = file.readAll();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        if (out.size() > kMaxSkinBytes) {
            rc = Z_DATA_ERROR;
            break;
        }
        // Z_OK with the input used up and room left in chunk means inflate wants bytes that do not
        // exist. With chunk full, output may still be pending, so the loop goes round again.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // the stream ended early
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return {};
    return QString::fromUtf8(out);
}

void SkinManager::Apply() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    // The style is set before the sheet, and an empty sheet is set too, so going back to the
    // built-in skin clears the previous one.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    QString sheet;
    if (skinName_ != kBuiltInSkin && skinFileExists(skinName_))
        sheet = readPackedSkin(findFileCaseInsensitive(SkinDirectory, skinName_ + QStringLiteral(".asz")));
    app->setStyleSheet(sheet);
}

void SetPlaceholderLook(QWidget* edit, bool placeholder) {
    if (edit == nullptr) return;
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, placeholder ? Qt::gray : Qt::black);
    edit->setPalette(p);
    // An unset property also reads as false, so isValid() lets a first call with placeholder false
    // still store it and repolish.
    if (edit->property("placeholder").toBool() == placeholder && edit->property("placeholder").isValid())
        return;
    edit->setProperty("placeholder", placeholder);
    // A style sheet reads the property when the widget is polished.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

void SetEditLook(QLineEdit* edit, bool placeholder, bool bold) {
    SetPlaceholderLook(edit, placeholder);
    QFont font = edit->font();
    font.setBold(bold);
    font.setItalic(false);
    font.setUnderline(false);
    edit->setFont(font);
}

void TakePlaceholderEdit(QLineEdit* edit) {
    if (edit == nullptr || edit->property("Tag").toInt() != 0) return;
    edit->clear();
    SetEditLook(edit, false, false);
    edit->setProperty("Tag", 1);
}

} // namespace plat
