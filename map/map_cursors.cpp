/*
 * Turns XPM resources into cursors and pictures. RegisterMapCursors fills a shared table keyed by
 * cursor number, and CursorByNumber reads it, after trying the standard sizing shapes. Until
 * registration has run, the map's own numbers give the arrow.
 */
#include "map/map_cursors.h"

#include <QFile>
#include <QHash>
#include <QImageReader>

#include <array>

// Stands outside any namespace because Q_INIT_RESOURCE can't be used inside one.
static void initMapResources() { Q_INIT_RESOURCE(map); }

namespace {

QHash<int, QCursor>& table() {
    static QHash<int, QCursor> t;
    return t;
}

// XPM hot spots are the two optional numbers after the size and colour count.
QPoint xpmHotSpot(const QByteArray& data) {
    // Reads the first quoted string of the file, the XPM header. "32 32 3 1 15 8" gives the point
    // (15, 8). With fewer than six fields the result is (-1, -1), which QCursor takes as the
    // centre of the pixmap.
    const int start = data.indexOf('"');
    const int end = start < 0 ? -1 : data.indexOf('"', start + 1);
    if (end < 0) return {-1, -1};
    const QList<QByteArray> f = data.mid(start + 1, end - start - 1).simplified().split(' ');
    if (f.size() < 6) return {-1, -1};
    return {f[4].toInt(), f[5].toInt()};
}

// Resource paths are case-sensitive, so the name is lowered to match: "ZEVLEFT" becomes
// ":/map/zevleft.xpm".
QString resourcePath(const QString& name) {
    initMapResources();
    return QStringLiteral(":/map/") + name.toLower() + QStringLiteral(".xpm");
}

} // namespace

// On failure cursor keeps the value the caller gave it.
bool LoadMapCursor(const QString& name, QCursor& cursor) {
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    QImage image;
    if (!image.loadFromData(data, "XPM")) return false;
    const QPoint hot = xpmHotSpot(data);
    cursor = QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
    return true;
}

void RegisterMapCursors() {
    // Position sets the number, so the order must follow the MapCursors constants: "Linza" at
    // index 8 becomes 1008.
    static const std::array<const char*, 21> names = {
        "ZEVLEFT",     "ZEVUP",          "ZEVRight",       "ZEVDown",       "ZEVLeftUp",      "ZEVRightUp",
        "ZEVRightDown", "ZEVLeftDown",   "Linza",          "Rotate",        "MovePixel",      "ZEVSCRLEFT",
        "ZEVSCRUP",    "ZEVSCRRIGHT",    "ZEVSCRDOWN",     "ZEVSCRLEFTUP",  "ZEVSCRRIGHTUP",  "ZEVSCRRIGHTDOWN",
        "ZEVSCRLEFTDOWN", "EYEDROPPER",  "ZEVHAND"};
    for (size_t i = 0; i < names.size(); ++i) {
        const int number = MapCursors::crZevLeft + int(i);
        if (table().contains(number)) continue;
        QCursor cursor;
        // A picture that fails to load leaves no entry, so its number shows the arrow and a later
        // call tries it again.
        if (LoadMapCursor(QString::fromLatin1(names[i]), cursor)) table().insert(number, cursor);
    }
}

bool IsCursorRegistered(int number) { return table().contains(number); }

QCursor CursorByNumber(int number) {
    // The screen's own shapes that the editing tools ask for by their negative numbers.
    switch (number) {
    case MapCursors::crSizeAll: return QCursor(Qt::SizeAllCursor);
    case MapCursors::crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case MapCursors::crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case MapCursors::crSizeNS: return QCursor(Qt::SizeVerCursor);
    case MapCursors::crSizeWE: return QCursor(Qt::SizeHorCursor);
    default: return table().value(number, QCursor(Qt::ArrowCursor));
    }
}

QImage LoadMapPicture(const QString& name) {
    QImage image(resourcePath(name));
    return image;
}
