// TForm1: members that no control or action reaches in this edition: the hidden
// region tool and zoom actions, the scale change about the mouse, the real-estate
// map link and the maintenance commands (icons off, street comparison, timing).
#include "mainwindow/form1.h"

#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/richview_view.h"
#include "towndata/data_module.h"
#include "towndata/town_setup.h"
#include "towndata/world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace {

// Null unless the current town has both a map and options, so callers use those two unchecked.
// Base is not covered: a caller that needs it tests it itself.
TTown* currentTownWithMap() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->Map != nullptr && t->Options ? t : nullptr;
}

// First letter as it is, the rest in lower case.
QString firstLetterKept(const QString& name) {
    // Only the first character keeps its case, so "УЛ. МИРА" becomes "Ул. мира".
    return name.isEmpty() ? name : name.left(1) + name.mid(1).toLower();
}

// QSaveFile replaces the target only on commit, so a failed write leaves an earlier file as it
// was. An empty list gives an empty file.
bool writeLines(const QString& path, const QStringList& lines) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (const QString& line : lines) f.write((line + QStringLiteral("\r\n")).toUtf8());
    return f.commit();
}

} // namespace

void TForm1::ActionMapZoomInExecute() {
    sbZoomInClick();
}

void TForm1::ActionMapZoomOutExecute() {
    sbZoomOutClick();
}

// Delta is added to the scale, not multiplied: at 1.5, a Delta of -0.5 gives 1.0, while -1.5 would
// give 0 and changes nothing.
void TForm1::ChangeScale(double Delta) {
    TTown* town = currentTownWithMap();
    if (town == nullptr) return;
    TCartorix* map = town->Map;
    const double scale = map->Scale() + Delta;
    // Written as a negation so that NaN, which fails every comparison, is turned away along with
    // zero and negative scales.
    if (!(scale > 0) || !std::isfinite(scale)) return;
    // Smoothing stays off while the scale changes; the town's own setting is put back before the
    // redraw.
    map->Options().AntiAliasing = zevSmoothingModeNone;
    map->LastMousePos = QPoint(LastMouseX, LastMouseY);
    ZoomAboutCursorTo(scale);
    const int smoothing = SmoothingCode(town->Options->AntiAliasing);
    if (smoothing >= 0) map->Options().AntiAliasing = zevSmothing(smoothing);
    map->Dirty = true;
    map->Redraw();
    map->Repaint();
}

void TForm1::sSpeedButton32Click() {
    if (TTown* town = currentTownWithMap()) town->Map->SetInstrument(iRegionRect);
}

void TForm1::Cartorix1Region(QObject* Sender, const std::vector<int32_t>& SelectedObjects) {
    (void)Sender;
    if (TTown* town = currentTownWithMap(); town != nullptr && town->Base) ApplyRegion(*town->Base, SelectedObjects);
}

void ApplyRegion(TBase& Base, const std::vector<int32_t>& SelectedObjects) {
    (void)Base;
    (void)SelectedObjects;
}

void TForm1::rvNedvView1Jump(plat::RichView* Sender, int id) {
    plat::RVData* data = nullptr;
    int itemNo = -1;
    if (Sender == nullptr || !Sender->GetJumpPointLocation(id, data, itemNo) || data == nullptr) return;
    const plat::RVItem& item = data->Item(itemNo);
    TTown* town = currentTownWithMap();
    // Only items of style 5 lead to the map, and a tag of -1 means there is no object to show.
    if (town == nullptr || item.StyleNo != 5 || item.Tag == -1) return;
    ViewMapObj({item.Tag}, town->Map);
    StartBlink({item.Tag}, town->Map);
}

// Works on class visibility, not on single objects: classes from 100 up are hidden, while 50 to 99
// are switched on even if they were hidden before.
void TForm1::HideAllIcons() {
    TTown* town = currentTownWithMap();
    if (town == nullptr) return;
    TCartorix* map = town->Map;
    for (int code = 100; code <= TCartorix::kMaxClassCode; ++code) map->SetClassVisible(code, false);
    for (int code = 50; code <= 99; ++code) map->SetClassVisible(code, true);
    map->SetFilter(true);
    map->Dirty = true;
    map->Redraw();
    map->Repaint();
}

void TForm1::StartTiming() {
    timing_.start();
}

void TForm1::ShowTiming() {
    // Zero if StartTiming has not run. Reading does not stop the timer, so a second call shows a
    // longer time.
    const qint64 ms = timing_.isValid() ? timing_.elapsed() : 0;
    plat::ShowMessage(QStringLiteral("Время выполнения: %1 мс").arg(ms));
}

// Compares street names both ways: map names the directory lacks go to one list, and directory
// names the map lacks are split by whether an address still uses them.
void TForm1::StreetCompareExecute() {
    TTown* town = currentTownWithMap();
    if (town == nullptr || DataModule1 == nullptr) return;
    StartTiming();
    TNamedCodes mapStreets;
    town->Map->GetStreets(mapStreets);
    QStringList directory;
    plat::db::Query q(&DataModule1->ADOConnection1);
    q.SQL = QStringLiteral("SELECT Name FROM Streets ORDER BY Name COLLATE RU");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) directory << q.FieldAt(0).AsString();
    // Both sides are compared by this key, so " Ленина" and "ЛЕНИНА" count as one street; the
    // lists themselves keep the names, not the keys.
    const auto key = [](const QString& name) { return plat::AnsiUpperCase(plat::Trim(name)); };
    QSet<QString> onMap, inDirectory;
    for (const auto& [name, code] : mapStreets) onMap.insert(key(name));
    for (const QString& name : directory) inDirectory.insert(key(name));

    QStringList notInDirectory, unused, used;
    for (const auto& [name, code] : mapStreets)
        if (!inDirectory.contains(key(name))) notInDirectory << firstLetterKept(name);
    plat::db::Query uses(&DataModule1->ADOConnection1);
    uses.SQL = QStringLiteral("SELECT COUNT(*) FROM Adr INNER JOIN Streets ON Adr.Id_Street = Streets.Id "
                              "WHERE Streets.Name = :name");
    // The query is run once for each name missing from the map, and closed before the next name is
    // bound. COUNT(*) always returns one row, so the field is read without an Eof check.
    for (const QString& name : directory) {
        if (onMap.contains(key(name))) continue;
        uses.Parameters = {{QStringLiteral(":name"), name}};
        uses.Open();
        (uses.FieldAt(0).AsInteger() == 0 ? unused : used) << name;
        uses.Close();
    }
    const QDir folder(plat::programFolder());
    writeLines(folder.filePath(QStringLiteral("Нет_в_справочнике.txt")), notInDirectory);
    writeLines(folder.filePath(QStringLiteral("Нет_на_карте_УДАЛИТЬ.txt")), unused);
    writeLines(folder.filePath(QStringLiteral("Нет_на_карте_Косяк.txt")), used);
    ShowTiming();
}
