// make-app-icons OUTDIR
// Writes OUTDIR/hicolor/<size>x<size>/apps/velmora.png and velmora-updater.png,
// drawn by the programs' own icon code at each size.
#include "mainwindow/guide_icon.h"
#include "updates/update_window.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // QPainter wants a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make-app-icons OUTDIR\n");
        return 2;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QDir(args[1]).filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        if (!QDir().mkpath(dir) ||
            !DrawGuideIcon(size).save(QDir(dir).filePath(QStringLiteral("velmora.png")), "PNG") ||
            !Tupdateform::DrawTrayImage(0, size).save(
                QDir(dir).filePath(QStringLiteral("velmora-updater.png")), "PNG")) {
            std::fprintf(stderr, "make-app-icons: cannot write into %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
