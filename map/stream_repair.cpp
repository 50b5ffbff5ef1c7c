// TCartorix::RepairObjects: the check a load may ask for, which draws every object
// once and takes out those that cannot be drawn, with a log of what went.
#include "map/cartorix.h"

#include "map/draw_object.h"
#include "map/list_summary.h"
#include "platform/canvas.h"
#include "platform/fs.h"
#include "platform/fs_raw.h"
#include "platform/rtl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QStringList>

#include <exception>
#include <vector>

namespace {

QString quoted(const char* key, const QString& value) {
    return QLatin1String(key) + QStringLiteral("=\"") + value + u'"';
}

// The log is cut off past this: a map of many broken objects cannot fill the disk with it.
constexpr qint64 kRepairLogCap = 4 << 20;

QString yesNo(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

} // namespace

void TCartorix::RepairObjects() {
    QFile log;
    const bool logging =
        plat::openRegularFileAnew(log, QDir(plat::currentFolder()).filePath(QStringLiteral("errors.log")));
    const std::vector<int> failed = undrawableObjects();

    // Each object is logged with the index it has once those deleted before it are gone.
    TZevMapList& list = Objects();
    std::vector<int> deleted;
    qint64 room = logging ? kRepairLogCap : 0;
    for (const int i : failed) {
        const TZEVMapObjectMem& obj = list[size_t(i)];
        if (room > 0) {
            const QByteArray entry = RepairLogEntry(obj, i - int(deleted.size())).toUtf8();
            // The log ends with the last entry that fits whole.
            room = entry.size() <= room && log.write(entry) == entry.size() ? room - entry.size() : 0;
        }
        // An object the map refuses to delete stays; the check goes on past it.
        if (!editRefused(obj)) deleted.push_back(i);
    }
    if (!deleted.empty()) deleteRepairedObjects(deleted);
}

// Every object drawn once on a test picture; the indexes of those whose drawing threw.
std::vector<int> TCartorix::undrawableObjects() {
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
    std::vector<int> failed;
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            PaintObject(list[i], canvas, 0);
        } catch (const std::exception&) {
            InGroup = false;
            GroupObject = nullptr;
            failed.push_back(int(i));
        }
    }
    canvas.End();
    return failed;
}

// What DeleteObjectAt does for each of deleted (ascending indexes), in one pass: the objects
// that stay move down over the gaps once, where each delete would move all those after it again.
void TCartorix::deleteRepairedObjects(const std::vector<int>& deleted) {
    TZevMapList& list = Objects();
    std::vector<TZEVMapObjectMem> copies;
    copies.reserve(deleted.size());
    for (const int i : deleted) {
        copies.push_back(list[size_t(i)]);
        if (OnBeforeDelete) OnBeforeDelete(copies.back());
    }
    size_t kept = 0;
    auto gone = deleted.begin();
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone != deleted.end() && size_t(*gone) == i) {
            ++gone;
            // The buffer lets go of what the deleted object owned.
            TZEVMapObjectMem& obj = list[i];
            if (obj.Payload && CurrentObject.Payload == obj.Payload) CurrentObject.Payload.reset();
            if (obj.Address && CurrentObject.Address == obj.Address) CurrentObject.Address.reset();
            FreeObject(obj);
            continue;
        }
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + std::ptrdiff_t(kept), list.end());
    index_->RebuildIndex();
    summary_->Invalidate();
    header_.ObjectCount = int32_t(list.size());
    SelectedObject = false;
    RegionSelection.clear();
    if (CurrentIndex >= int32_t(list.size())) CurrentIndex = int32_t(list.size()) - 1;
    Dirty = true;
    CurrentObjectLoaded = false;
    for (TZEVMapObjectMem& copy : copies) {
        FreeObject(copy);
        if (OnAfterDelete) OnAfterDelete(copy);
    }
    NotifyLinkedViews(true, true);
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
