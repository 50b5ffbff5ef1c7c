// The module buttons "Поиск" and "Рубрикатор": they open the floating tool panel
// on their page, or close it when it already shows that page.
#include "mainwindow/form1.h"

#include "platform/dialogs.h"
#include "platform/richview_view.h"
#include "towndata/data_module.h"

#include <QFrame>
#include <QTabWidget>
#include <QToolButton>

namespace {

TTown* currentTownOf() {
    if (World == nullptr) return nullptr;
    return World->currentTown();
}

} // namespace

void TForm1::toggleToolPage(QWidget* page, int toolPage) {
    if (sToolPanel == nullptr || sPageControl1 == nullptr || page == nullptr) return;
    for (QToolButton* b : {sBHistoryBack, sBHistoryNext, SpeedButton1, SpeedButton2})
        if (b != nullptr) b->setVisible(true);
    sToolPanel->resize(sToolPanel->width(), 265);
    TTown* town = currentTownOf();
    const bool showing = sToolPanel->isVisible() && sPageControl1->currentWidget() == page;
    if (showing) {
        sToolPanel->hide();
        if (town != nullptr && town->Options) town->Options->ToolPage = -1;
    } else {
        sPageControl1->setCurrentWidget(page);
        sToolPanel->show();
        sToolPanel->raise();
        if (town != nullptr && town->Options) town->Options->ToolPage = toolPage;
    }
    // Called by the program too (a town's set-up opens the search page): the
    // button is down exactly while its page is shown.
    if (QToolButton* button = toolPages_.button(toolPage)) button->setChecked(!showing);
    sPageControl1->update();
}

void TForm1::BookmarkBtnClick() {
    if (rvFull != nullptr) rvFull->setVisible(true);
    toggleToolPage(Bookmarks, 3);
}

void TForm1::ToolButtonClick() {
    TTown* town = currentTownOf();
    if (town != nullptr && town->IsRegion && town->RegionSearch) {
        plat::ShowMessage(QString::fromUtf8("Поиск организаций не доступен на карте области. Выберите нужный "
                                            "город в меню \"Открыть\"."));
        return;
    }
    toggleToolPage(sTabSheet2, 1);
}

void TForm1::TopicButtonClick() {
    if (rvFull != nullptr) rvFull->setVisible(true);
    toggleToolPage(sTabSheet1, 0);
}
