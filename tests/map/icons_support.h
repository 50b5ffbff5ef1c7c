// Small pictures and libraries for the icon tests, written with townbuilder.
#pragma once

#include "map/icon_library.h"
#include "townbuilder/bmp.h"
#include "townbuilder/pict_lib.h"

#include <QImage>
#include <QTemporaryDir>

namespace iconstest {

// A w x h picture of one colour, with an aqua pixel at the top-left corner.
inline QImage solid(QColor color, int w = 8, int h = 8) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    image.setPixelColor(0, 0, QColor(0, 255, 255));
    return image;
}

inline townbuilder::PictLibIcon icon(const QString& name, QColor color, uint8_t flag = 1) {
    return {.Name = name, .TransparentFlag = flag, .Picture = townbuilder::bmp8Bytes(solid(color))};
}

// Writes library into the folder under fileName and returns its path.
inline QString write(const QTemporaryDir& dir, const townbuilder::PictLib& library,
                     const QString& fileName = "pict.lib") {
    const QString path = dir.filePath(fileName);
    townbuilder::writePictLib(path, library);
    return path;
}

} // namespace iconstest
