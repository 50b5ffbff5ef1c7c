// TCartorix::RepairObjects: the check a load may ask for, which draws every object
// once and takes out those that cannot be drawn, with a log of what went.
#include "map/cartorix.h"

#include "map/draw_object.h"
#include "platform/canvas.h"
#include "platform/fs.h"
#include "platform/rtl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QStringList>

#include <exception>

namespace {

QString quoted(const char* key, const QString& value) {
    return QLatin1String(key) + QStringLiteral("=\"") + value + u'"';
}

QString yesNo(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

} // namespace

void TCartorix::RepairObjects() {
    QFile log(QDir(plat::currentFolder()).filePath(QStringLiteral("errors.log")));
    const bool logging = log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);

    QImage test(500, 500, QImage::Format_RGB32);
    test.fill(Qt::white);
    plat::Canvas canvas(&test);
    // The back-end, the group state and the opacity come back whatever a drawing threw.
    const auto restore = qScopeGuard([this, previous = drawObject_->Canvas(), opacity = drawObject_->Opacity] {
        repairing_ = false;
        InGroup = false;
        GroupObject = nullptr;
        drawObject_->Opacity = opacity;
        drawObject_->SetCanvas(previous);
    });
    repairing_ = true;

    TZevMapList& list = Objects();
    for (int i = 0; i < int(list.size());) {
        try {
            PaintObject(list[size_t(i)], canvas, 0);
            ++i;
            continue;
        } catch (const std::exception&) {
            InGroup = false;
            GroupObject = nullptr;
        }
        const TZEVMapObjectMem& obj = list[size_t(i)];
        if (logging) log.write(RepairLogEntry(obj, i).toUtf8());
        const size_t before = list.size();
        DeleteObjectAt(i, false);
        // An object the map refuses to delete stays; the check goes on past it.
        if (list.size() == before) ++i;
    }
    canvas.End();
}

QString TCartorix::RepairLogEntry(const TZEVMapObjectMem& obj, int index) const {
    const plat::TDateTime now = plat::Now();
    QStringList lines;
    lines << QStringLiteral("ДАТА КОРРЕКЦИИ:") + plat::FormatDateTime(QStringLiteral("dd.mm.yyyy"), now) + u' ' +
                 plat::FormatDateTime(QStringLiteral("h:nn:ss"), now);
    lines << QStringLiteral("========================");
    lines << QStringLiteral("порядковый # объекта:") + QString::number(index);
    lines << QStringLiteral("ID объекта:") + QString::number(obj.ID);
    lines << QStringLiteral("Размер информации о форме объекта:") + QString::number(obj.Count);
    lines << QStringLiteral("Наличие адреса:") + yesNo(obj.HasAddress == 1);
    if (obj.HasAddress == 1) {
        TAdres a;
        AddressStringsOf(obj, a);
        lines << quoted("Town", a.Town) + u' ' + quoted("Street", a.Street) + u' ' + quoted("House", a.House);
        lines << quoted("Street1", a.Street1) + u' ' + quoted("House1", a.House1);
    }
    lines << QStringLiteral("Тип объекта:") + QLatin1String(KindName(obj.Kind));
    if (IsPointKind(obj.Kind)) {
        lines << QStringLiteral("-> Координаты объекта <-");
        const int n = PointCount(obj);
        for (int p = 0; p < n; ++p) {
            TMapPoint point;
            if (!PointAt(obj, p, point)) break;
            lines << QStringLiteral("X=") + plat::FloatToStrFixed(point.X, 12) + QStringLiteral(" Y=") +
                         plat::FloatToStrFixed(point.Y, 12);
        }
    }
    lines << QStringLiteral("------------------------------") << QString() << QString();
    return lines.join(u'\n') + u'\n';
}
