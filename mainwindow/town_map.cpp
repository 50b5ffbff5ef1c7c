/*
 * Builds a town's map widget inside its tab sheet, applies fixed display and input settings, and
 * hands it to the town. The sheet becomes the widget's parent, so deleting the sheet deletes the
 * map too. Event binding comes last, and only when the main form exists.
 */
#include "mainwindow/town_map.h"

#include "map/cartorix.h"
#include "mainwindow/form1.h"
#include "platform/color.h"
#include "towndata/data_module.h"
#include "towndata/model.h"

#include <QVBoxLayout>

void CreateTownMap(TTown& town, QWidget* tabSheet) {
    // Checked before anything is created, so on this failure the town's map pointer is unchanged.
    if (tabSheet == nullptr) throw std::runtime_error("no tab sheet for the town map");
    auto* map = new TCartorix(tabSheet);
    // An existing vertical layout is reused with its own margins and spacing; only a new one is
    // set to zero, letting the map fill the sheet to its edges.
    auto* layout = qobject_cast<QVBoxLayout*>(tabSheet->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(tabSheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(map);

    map->SetIndexSize(1000);
    map->SetInstrument(iDragMap);
    // Only a bare pointer is passed, so the data module still owns the icon.
    if (DataModule1 != nullptr) map->SetZevMapIcon(DataModule1->ZevIcon.get());
    map->SelectedObject = true;

    // A reference, not a copy: the assignments below change the object that Options() returns,
    // with no write-back step.
    tZevMapOptions& o = map->Options();
    o.AlphaBlending = 255;
    o.BorderLeft = 0;
    o.BorderRight = 0;
    o.BorderTop = 0;
    o.BorderBottom = 0;
    o.BorderSelectedObject = false;
    o.CancelAction = zevRightButton;
    o.DelayScroll = 10;
    o.FontSystem = QStringLiteral("Arial Cyr");
    o.FontSystem1 = QStringLiteral("Times New Roman Cyr");
    o.LockScrollOutMap = true;
    o.MeasureColor = 15764262;
    o.MeasureFontSize = 12;
    o.MeasureHintColor = plat::clWhite;
    o.MeasureType = zevMeasureHint;
    o.MinScaleIcon = 1.0;
    o.MoveCell = false;
    o.mpAllMapAfterLoad = false;
    o.mpDelete = false;
    o.mpEdit = false;
    o.mpGrid = false;
    o.mpGuideLines = false;
    o.mpHint = true;
    o.mpLineWidthMin = 0.0001f;
    o.mpLinzaDouble = false;
    o.mpLocked = false;
    o.mpNoScroll = false;
    o.mpNumberDom = true;
    o.mpNumberDomBold = true;
    o.mpNumberDomBorder = false;
    o.mpNumberDomBorderColor = plat::clWhite;
    o.mpNumberDomFill = false;
    o.mpNumberDomSizeFont = 8;
    o.ObjectView = 5;
    o.RefreshLink = false;
    o.ShowMeasure = true;
    o.ShowPointsObject = false;
    o.ShowRegion = true;
    o.SizeRect = 4;
    o.StepLinza = 50.0;
    o.StepScroll = 50;
    o.SystemPopUpMenu = true;
    o.Texture = false;
    o.UndoLevels = 20;
    o.View3DAngle = 0;
    o.WidthRectLinza = 3;
    o.ZoneScroll = 30;
    o.ZoneFindLine = 3;

    map->SelectedObject = true;
    map->SetTimerInterval(10);
    map->SetTypeOperand(0);
    map->SetUseIndex(true);
    map->show();
    // Set before the binding, so code reached from BindMapEvents can already find the map through
    // its town.
    town.Map = map;
    if (Form1 != nullptr) Form1->BindMapEvents(map);
}
