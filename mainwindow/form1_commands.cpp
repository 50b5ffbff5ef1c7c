// Toolbar and menu commands that hand over to other windows: printing,
// transport schedule, help article, settings and the update centre.
#include "mainwindow/form1.h"

#include "features/cards/card_list.h"
#include "features/printing/print_window.h"
#include "features/userdata/user_data_feature.h"
#include "mainwindow/card_csv.h"
#include "mainwindow/options_dialog.h"
#include "map/cartorix.h"
#include "platform/fs.h"
#include "platform/richview_view.h"
#include "platform/shell.h"
#include "towndata/data_module.h"
#include "towndata/data_module_custom.h"
#include "towndata/globals.h"
#include "towndata/temp_files.h"
#include "towndata/town_setup.h"
#include "towndata/world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QListWidget>
#include <QStandardPaths>
#include <QToolButton>

namespace {

TTown* currentTown() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->Options && t->Base ? t : nullptr;
}

// True while cell is a row of a card list table (kCardRowsTable) of the view's document:
// a highlighted cell is gone once the list was rendered again.
bool isCardRowOf(const plat::RichView* view, const plat::RVTableCell* cell) {
    if (view == nullptr || cell == nullptr) return false;
    for (const plat::RVItem& item : view->Data().Items()) {
        if (item.Type != plat::RVItemType::Table || !item.Table || item.Table->Tag != kCardRowsTable)
            continue;
        const plat::RVTable& t = *item.Table;
        for (int r = 0; r < t.RowCount(); ++r)
            for (int c = 0; c < t.ColCount(); ++c)
                if (&t.Cells(r, c) == cell) return true;
    }
    return false;
}

} // namespace

TfPrint& TForm1::PrintWindow() {
    if (print_ == nullptr) print_ = std::make_unique<TfPrint>(*guideShell_);
    return *print_;
}

void TForm1::N2Click() {
    PrintWindow().printSprav(PrintKind::MapFragment);
}

void TForm1::N3Click() {
    PrintWindow().printSprav(PrintKind::Directory);
}

void TForm1::N14Click() {
    PrintWindow().printSprav(PrintKind::MapAndDirectory);
}

void TForm1::N13Click() {
    TTown* t = currentTown();
    if (t == nullptr || !t->Options->Rasp || DataModule1 == nullptr) return;
    const QString path = TownTempFile(*t, QStringLiteral("tmpr.chm"));
    // A schedule that cannot be replaced (still open) is shown as it is.
    if (!ReplaceTempFile(path, DataModule1->TblOptions.FieldByName(QStringLiteral("raspB")).AsBytes()) &&
        !QFileInfo::exists(path))
        throw std::runtime_error("cannot write a temporary file");
    OpenTownTempFile(*t, path);
}

void TForm1::sSpeedButton8Click() {
    TTown* t = currentTown();
    if (t == nullptr || t->Options->Help == 0) return;
    ShowCardHelpFile(*t, t->Options->Help);
}

void TForm1::sbOptionsClick() {
    TTown* t = currentTown();
    if (t == nullptr || options_ == nullptr) return;
    TOptions& o = *t->Options;
    plat::SkinManager* skins = DataModuleCustom != nullptr ? &DataModuleCustom->sSkinManager1 : nullptr;
    const std::optional<TOptionsChoice> chosen = options_->Ask();
    if (!chosen) {
        // A skin tried in the list was applied at once: the one kept is applied again.
        if (skins != nullptr && World != nullptr && skins->skinName() != World->SkinName) {
            skins->SetSkinName(World->SkinName);
            skins->Apply();
        }
        changeSprPosition(o.SprPosition);
        return;
    }
    if (skins != nullptr && World != nullptr) World->SkinName = skins->skinName();
    o.SprPosition = chosen->PanelSide;
    o.MapMove = chosen->MapMove;
    o.CC = chosen->CollapsedColour;
    o.CC2 = chosen->CollapsedOddColour;
    o.CE = chosen->ExpandedColour;
    o.CEv = chosen->EvenAddressColour;
    o.CO = chosen->OddAddressColour;
    o.CM = chosen->MainColour;
    o.CS = chosen->SelectedColour;
    o.Pseudo3D = chosen->Pseudo3D;
    sB3d->setChecked(o.Pseudo3D);
    if (t->Map != nullptr) t->Map->Options().View3D = o.Pseudo3D;
    o.AntiAliasing = static_cast<uint8_t>(chosen->AntiAliasing);
    const int code = SmoothingCode(chosen->AntiAliasing);
    if (code >= 0 && t->Map != nullptr) t->Map->Options().AntiAliasing = static_cast<zevSmothing>(code);
}

void TForm1::sbUpdateClick() {
    if (World != nullptr) World->RunUpdater();
}

void TForm1::sSpeedButton28Click() {
    sToolPanel->setVisible(false);
    for (QToolButton* b : {TopicButton, TranspButton, ToolButton, BookmarkBtn, NedvBtn}) b->setChecked(false);
}

void TForm1::btn1Click() {
    sTownPanel->setVisible(false);
}

void TForm1::MenuTimerTimer() {
    if (sAlphaImageList4.isEmpty()) return;
    sbMenuImageIndex = sbMenuImageIndex + 1 < sAlphaImageList4.size() ? sbMenuImageIndex + 1 : 0;
    sbMenu->setIcon(sAlphaImageList4.at(sbMenuImageIndex));
}

void TForm1::RadioGroup1Click() {
    ShowCardList(1);
}

void TForm1::HighlightCell(plat::RVTableCell* Cell) {
    if (Cell == nullptr || Cell->Table() == nullptr || Cell->Table()->Tag != kCardRowsTable ||
        Cell == HighlightedCell)
        return;
    // The row's own colour comes back, so the alternating rows stay alternating.
    if (isCardRowOf(rvFull, HighlightedCell)) HighlightedCell->Color = highlightedCellColor_;
    HighlightedCell = nullptr;
    if (Cell->Color != plat::clWhite) {
        highlightedCellColor_ = Cell->Color;
        Cell->Color = plat::clSilver;
        HighlightedCell = Cell;
    }
    if (rvFull != nullptr) rvFull->Format();
}

void TForm1::SpeedButton1134Click() {
    // Unlike "expand all" it runs with no card and expands the hidden ones too.
    if (TTown* t = CurrentTownWithData()) ExpandCards(*t, true);
}

void TForm1::SpeedButton21Click() {
    TTown* t = CurrentTownWithData();
    if (t == nullptr) return;
    for (const auto& card : t->Base->Mains) card->Expanded = false;
    ShowCardList(1);
}

void TForm1::ListBox1Click() {
    TTown* t = CurrentTownWithData();
    QListWidget* rubrics = UserData->rubrics().sListBox1;
    if (t == nullptr || rubrics->currentItem() == nullptr) return;
    // By name: the row of a filtered list is no position in TBase.Topics.
    if (const std::optional<int32_t> id = RubricIdByName(*t->Base, rubrics->currentItem()->text()))
        UserData->rubrics().ShowRubric(*id);
}

// The menu's discount entry: the discount rubric, leaving the real estate page.
void TForm1::nDiscontClick() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    TOptions& o = *town->Options;
    if (o.ToolPage == 4) {
        if (rvFull != nullptr) rvFull->setVisible(true);
        if (NedvBtn != nullptr) NedvBtn->setChecked(false);
        o.ToolPage = -1;
    }
    const QString header = QStringLiteral("% Скидки %");
    if (town->Base->Header == header) return;
    // A rubric with cards names itself ("Рубрика: ..."); an empty one leaves this header.
    town->Base->Header = header;
    UserData->rubrics().ShowRubric(o.DTop);
}

void TForm1::SpeedButton3Click() {
    sBHistoryBackClick();
}

void TForm1::SpeedButton4Click() {
    sBHistoryNextClick();
}

bool TForm1::SaveCurrenttoCsv(const QString& Path) {
    TTown* t = CurrentTownWithData();
    if (t == nullptr) return false;
    QString path = Path;
    if (path.isEmpty())
        path = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                   .filePath(SafeFileName(t->Name) + QStringLiteral(".csv"));
    return WriteCardsCsv(path, t->Base->Mains, t->Name);
}
