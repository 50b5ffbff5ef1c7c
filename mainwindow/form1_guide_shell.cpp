#include "mainwindow/form1_guide_shell.h"

#include "mainwindow/form1.h"
#include "mainwindow/realty.h"
#include "windows/options_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

QWidget* TForm1GuideShell::window() {
    return &form_;
}

plat::RVStyle& TForm1GuideShell::cardStyles() {
    return form_.RVStyle1;
}

void TForm1GuideShell::showMapObjects(const std::vector<int32_t>& indices, TCartorix& map) {
    form_.ViewMapObj(indices, &map);
    form_.StartBlink(indices, &map);
}

// The card list shows the current town, the one a feature works on.
void TForm1GuideShell::showCardList(TTown&, uint8_t mode) {
    form_.ShowCardList(mode);
}

void TForm1GuideShell::expandAllCards() {
    form_.SpeedButton1Click();
}

bool TForm1GuideShell::printCardFrame() {
    return fOptions != nullptr && fOptions->CheckBox4 != nullptr && fOptions->CheckBox4->isChecked();
}

void TForm1GuideShell::runSearch() {
    form_.sBFindClick();
}

void TForm1GuideShell::flushKeyMessages() {
    form_.FlushKeyMessages();
}

std::optional<int32_t> TForm1GuideShell::cardMenuCardId() {
    if (form_.N4 == nullptr) return std::nullopt;
    return form_.N4->data().toInt();
}

QString TForm1GuideShell::suggestionLimitSetting() {
    return fOptions != nullptr && fOptions->sEdit2 != nullptr ? fOptions->sEdit2->text() : QString();
}

void TForm1GuideShell::blinkMapObjects(const std::vector<int32_t>& indices, TCartorix& map) {
    form_.StartBlink(indices, &map);
}

void TForm1GuideShell::showTransport(TTown& town, uint8_t mode) {
    form_.ShowTransport(town, mode);
}

void TForm1GuideShell::clearMeasureTotals() {
    form_.ClearMeasureLabels();
}

void TForm1GuideShell::showRealtyByIds(TTown& town, const QString& ids) {
    ShowNedvByIds(town, ids);
}
