#include "mainwindow/form1.h"
#include "towndata/world.h"

#include <QTabBar>
#include <QTabWidget>

namespace {

// A page of the town tabs for town; the tab keeps its close button unless asked not to.
QWidget* addTownPage(TTown& town, const QString& caption, bool noCloseButton) {
    QTabWidget* tabs = Form1->spcTowns;
    auto* page = new QWidget(tabs);
    const int index = tabs->addTab(page, caption);
    if (noCloseButton) {
        tabs->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
        tabs->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
    }
    town.TabSheet = page;
    return page;
}

} // namespace

bool TWorld::LoadTown(const QString& townName, bool noCloseButton) {
    const int i = IndexOfTown(townName);
    TTown* t = town(i);
    if (t == nullptr || Form1 == nullptr) return false;
    if (!t->TabSheet) addTownPage(*t, townName, noCloseButton);
    t->Loaded = true;
    t->Opened = true;
    Current = i;
    Form1->spcTowns->setCurrentWidget(t->TabSheet);
    return true;
}

void TWorld::AddTownTab(const QString& townName, bool noCloseButton) {
    TTown* t = town(IndexOfTown(townName));
    if (t == nullptr || t->Loaded || Form1 == nullptr) return;
    addTownPage(*t, townName, noCloseButton);
    t->Opened = false;
}

bool TWorld::SaveOptionsXml(const QString& fileName) {
    QStringList captions;
    if (Form1 != nullptr)
        for (int i = 0; i < Form1->spcTowns->count(); ++i) captions.append(Form1->spcTowns->tabText(i));
    return SaveOptionsXml(fileName, captions);
}
