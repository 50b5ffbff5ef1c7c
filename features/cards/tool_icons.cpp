/*
 * Decodes the tool pictures from the compiled-in resources on the first request and returns that
 * same list afterwards. A picture that cannot be loaded is replaced rather than skipped, so list
 * positions keep matching image indexes.
 */
#include "features/cards/tool_icons.h"

#include <QFile>

// The macro declares a function, so it has to be expanded outside any namespace.
static void initToolIconResources() {
    Q_INIT_RESOURCE(tool_icons);
}

const plat::RVImageList& ToolIcons() {
    static const plat::RVImageList icons = [] {
        initToolIconResources();
        plat::RVImageList list;
        for (int i = 0; i < kToolIconCount; ++i) {
            QImage image(QStringLiteral(":/tools/tool_%1.xpm").arg(i, 2, 10, QLatin1Char('0')));
            if (image.isNull()) {
                image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
            }
            list.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        return list;
    }();
    return icons;
}

QImage ToolIcon(int index) {
    const plat::RVImageList& icons = ToolIcons();
    return index >= 0 && index < icons.size() ? icons[index] : QImage();
}
