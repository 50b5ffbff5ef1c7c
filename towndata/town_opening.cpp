#include "map/cartorix.h"
#include "mainwindow/form1.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_hooks.h"
#include "windows/options_dialog.h"
#include "towndata/town_map.h"
#include "towndata/world.h"
#include "windows/splash.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

// Set while the program itself adds or selects pages, so that these changes do
// not load or activate a town behind the caller's back.
bool suppressTabShow = false;

// Set while an opening hands a town it has just connected, with its Town row read,
// to the activation: the activation connects and reads neither again.
bool townRowFresh = false;

class SuppressTabShow {
public:
    SuppressTabShow() : old_(suppressTabShow) { suppressTabShow = true; }
    ~SuppressTabShow() { suppressTabShow = old_; }
    SuppressTabShow(const SuppressTabShow&) = delete;
    SuppressTabShow& operator=(const SuppressTabShow&) = delete;

private:
    bool old_;
};

// The page shown runs its town's TabShow, once per page control.
void bindTabShow(QTabWidget* tabs) {
    if (tabs->property("townTabShowBound").toBool()) return;
    tabs->setProperty("townTabShowBound", true);
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [tabs](int index) {
        if (suppressTabShow || World == nullptr) return;
        QWidget* page = tabs->widget(index);
        if (page == nullptr) return;
        for (const auto& t : World->Towns)
            if (t->TabSheet == page) {
                t->TabShow();
                return;
            }
    });
}

void removeCloseButton(QTabWidget* tabs, int index) {
    tabs->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
    tabs->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
}

QWidget* newTownPage(TTown& town, const QString& caption, bool noCloseButton) {
    QTabWidget* tabs = Form1->spcTowns;
    bindTabShow(tabs);
    SuppressTabShow quiet;
    auto* page = new QWidget(tabs);
    const int index = tabs->addTab(page, caption);
    if (noCloseButton) removeCloseButton(tabs, index);
    town.TabSheet = page;
    return page;
}

void setTabCaption(const TTown& town, const QString& caption) {
    QTabWidget* tabs = Form1->spcTowns;
    const int index = town.TabSheet ? tabs->indexOf(town.TabSheet) : -1;
    if (index >= 0) tabs->setTabText(index, caption);
}

void setApplicationTitle(const TTown& town) {
    QApplication::setApplicationDisplayName(town.Name.left(255) + u' ' + EditionTitle);
}

// Connects a fresh connection to the town's info.db and reads its Town table
// into townRow; true when both worked. The row (with its map blob) is read only
// here for the whole opening.
bool probeTownDb(plat::db::Connection& candidate, plat::db::Table& townRow, const TTown& town,
                 bool& connected) {
    connected = false;
    try {
        TDataModule1::ConnectTownDb(candidate, town, QStringLiteral("info.db"));
    } catch (const std::exception&) {
        return false;
    }
    connected = true;
    try {
        townRow.Connection_ = &candidate;
        TDataModule1::DescribeTownTable(townRow);
        townRow.Open();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

const QString kDirectory = QStringLiteral(" телефонный справочник организаций");

} // namespace

QString LoadTownCaption(const TOptions& o) {
    if (!plat::Trim(o.PhoneKode).isEmpty())
        return EditionTitle + u' ' + o.Name + QStringLiteral(" [телефонный код: ") + o.PhoneKode +
               QStringLiteral("] за ") + o.Period + kDirectory;
    return EditionTitle + u' ' + o.Name + QStringLiteral(" за ") + o.Period + kDirectory;
}

QString ActivateTownCaption(const TOptions& o) {
    if (plat::Trim(o.PhoneKode).isEmpty())
        return EditionTitle + u' ' + o.Name + QStringLiteral(" за ") + o.Period + kDirectory;
    if (EditionTitle != QStringLiteral("Лимбра"))
        return EditionTitle + u' ' + o.Name + QStringLiteral("[телефонный код: ") + o.PhoneKode +
               QStringLiteral("] за ") + o.Period + kDirectory;
    return EditionTitle + u' ' + o.Name + u'(' + o.PhoneKode + QStringLiteral(") за ") + o.Period +
           kDirectory;
}

QString TownMapName(const TOptions& o) {
    return (EditionTitle + u' ' + o.Name + kDirectory + QStringLiteral(" (") + o.Www + u')').left(255);
}

bool TWorld::LoadTown(const QString& townName, bool noCloseButton) {
    const int i = IndexOfTown(townName);
    TTown* t = town(i);
    if (t == nullptr || Form1 == nullptr || DataModule1 == nullptr) return false;
    TDataModule1& dm = *DataModule1;
    QPointer<TForm1> form = Form1;
    QPointer<QTabWidget> tabs = form->spcTowns;
    bool result = true;
    tabs->setEnabled(false);
    const auto enableTabs = qScopeGuard([&] {
        if (tabs) tabs->setEnabled(true);
    });
    form->BannerTimer->stop();

    // The town becomes current only once its directory database answers; until
    // then the previous town keeps its connection and stays current.
    plat::db::Connection candidate;
    plat::db::Table townRow;
    bool connected = false;
    if (!probeTownDb(candidate, townRow, *t, connected)) {
        if (!connected) ShowErrorMessage(3);
        form->BannerTimer->start();
        return false;
    }
    dm.ADOConnection1.swap(candidate);
    if (i != Current) dm.CloseSideConnections();
    Current = i;
    plat::db::Table& opt = dm.TblOptions;
    opt.SwapRows(townRow);

    try {
        SplashCity = opt.FieldByName("Name").AsString();
        SplashVersion = MonthName(opt.FieldByName("Month").AsInteger()) + QStringLiteral(" ' ") +
                        QString::number(opt.FieldByName("Year").AsInteger());
        SplashPhoneCode = opt.FieldByName("PhoneKode").AsString();
    } catch (const std::exception&) {
        result = false;
        ShowErrorMessage(4);
    }

    try {
        auto splash = std::make_unique<TSplash>();
        TSplash* s = splash.get();
        dm.AdoptSplash(*t, std::move(splash));
        form->setEnabled(false);
        s->lPhoneS->setText(opt.FieldByName("PhoneS").AsString());
        s->lPhoneM->setText(opt.FieldByName("PhoneM").AsString());
        s->lWWW->setText(opt.FieldByName("WWW").AsString());
        s->lEmail->setText(opt.FieldByName("email").AsString());
        if (!s->lWWW->text().isEmpty()) {
            s->lWWW->setVisible(true);
            s->Label2->setVisible(true);
        }
        if (!s->lEmail->text().isEmpty()) {
            s->lEmail->setVisible(true);
            s->Label1->setVisible(true);
        }
        s->sProgressBar1->setRange(-10, 105);
        s->sProgressBar1->setValue(-10);
        s->sProgressBar1->setVisible(true);
        s->show();
        s->repaint();
    } catch (const std::exception&) {
        result = false;
        ShowErrorMessage(5);
    }

    if (t->Loaded || t->Opened) {
        if (t->TabSheet) {
            SuppressTabShow quiet;
            tabs->setCurrentWidget(t->TabSheet);
        }
        townRowFresh = true;
        const auto notFresh = qScopeGuard([] { townRowFresh = false; });
        ActivateTown(townName);
    } else {
        if (!t->TabSheet) {
            LayoutTownTabs(tabs->count() + 1);
            newTownPage(*t, QStringLiteral("Загрузка города.."), noCloseButton);
        } else {
            setTabCaption(*t, QStringLiteral("Загрузка города.."));
            if (noCloseButton) removeCloseButton(tabs, tabs->indexOf(t->TabSheet));
        }
        if (t->Map == nullptr) {
            try {
                CreateTownMap(*t, t->TabSheet);
            } catch (const std::exception&) {
                result = false;
                ShowErrorMessage(6);
            }
        }
        try {
            callHook(TownHooks.InitSession, *t);
        } catch (const std::exception&) {
            result = false;
            ShowErrorMessage(25);
        }
        t->Loaded = true;
        t->Opened = true;
        if (tabs && t->TabSheet && tabs->currentWidget() != t->TabSheet) tabs->setCurrentWidget(t->TabSheet);
    }
    if (!form) return false;

    // These hooks report their own failures, which must not end the opening.
    GuardedStep(-1, [&] { callHook(TownHooks.AttachMinimap, *t); });
    GuardedStep(-1, [&] { callHook(TownHooks.RestoreSearchEdits, *t); });

    if (TSplash* s = t->Splash) {
        s->sProgressBar1->setVisible(false);
        s->sbNext->setEnabled(true);
        s->Timer1->start();
        // A town without tips has a window without their room: nothing to show there.
        if (!t->Tips.isEmpty())
            for (QWidget* w : {static_cast<QWidget*>(s->pnlTips), static_cast<QWidget*>(s->lbl_DidYouKnow),
                               static_cast<QWidget*>(s->lbl_tiptext), static_cast<QWidget*>(s->lbl_NextTip)})
                w->setVisible(true);
    }

    if (t->Options) form->setWindowTitle(LoadTownCaption(*t->Options));
    if (t->Map != nullptr && t->Options) t->Map->SetNameMap(TownMapName(*t->Options));
    setTabCaption(*t, t->Name);
    setApplicationTitle(*t);
    return result;
}

void TWorld::AddTownTab(const QString& townName, bool noCloseButton) {
    TTown* t = town(IndexOfTown(townName));
    // A town with a tab already keeps it: a second tab would orphan its map.
    if (t == nullptr || t->Loaded || t->TabSheet || Form1 == nullptr) return;
    LayoutTownTabs(Form1->spcTowns->count() + 1);
    QWidget* page = newTownPage(*t, townName, noCloseButton);
    try {
        CreateTownMap(*t, page);
    } catch (const std::exception&) {
        ShowErrorMessage(6);
    }
    t->Opened = false;
}

void TWorld::ActivateTown(const QString& townName) {
    const int i = IndexOfTown(townName);
    TTown* t = town(i);
    if (t == nullptr || Form1 == nullptr || DataModule1 == nullptr) return;
    TDataModule1& dm = *DataModule1;
    QPointer<TForm1> form = Form1;
    QPointer<QTabWidget> tabs = form->spcTowns;
    const bool rowFresh = std::exchange(townRowFresh, false);
    form->BannerTimer->stop();
    // Events run between the steps: no other tab may start a second activation
    // on top of this one.
    const bool tabsEnabled = tabs->isEnabled();
    tabs->setEnabled(false);
    const auto restore = qScopeGuard([&] {
        if (tabs) tabs->setEnabled(tabsEnabled);
        if (form) form->BannerTimer->start();
    });

    if (TTown* current = currentTown()) {
        try {
            callHook(TownHooks.HideBalloon, *current);
        } catch (const std::exception&) {
            ShowErrorMessage(26);
        }
    }
    if (!t->Opened) {
        LoadTown(townName, false);
        return;
    }

    if (!rowFresh) {
        plat::db::Connection candidate;
        try {
            TDataModule1::ConnectTownDb(candidate, *t, QStringLiteral("info.db"));
        } catch (const std::exception&) {
            ShowErrorMessage(3, plat::MsgKind::Error);
            return;
        }
        dm.ADOConnection1.swap(candidate);
    }
    // The previous town's user, transport and real-estate databases go; only
    // those of this town are connected again below.
    dm.CloseSideConnections();
    Current = i;
    if (!rowFresh) {
        try {
            dm.TblOptions.Open();
        } catch (const std::exception&) {
        }
    }

    callHook(TownHooks.ApplyTownPanels, *t);
    callHook(TownHooks.LoadPictLib, *t);
    const int32_t cardMode = t->Base ? t->Base->CardMode : -1;
    callHook(TownHooks.ShowCardList, *t, cardMode < 0 ? 2 : cardMode);
    callHook(TownHooks.AttachMinimap, *t);
    QCoreApplication::processEvents();
    if (!form) return;
    callHook(TownHooks.ApplyMapTool, *t);
    callHook(TownHooks.RestoreSearchEdits, *t);
    QCoreApplication::processEvents();
    if (!form) return;
    callHook(TownHooks.ShowPanelImages, *t);
    QCoreApplication::processEvents();
    if (!form) return;
    callHook(TownHooks.ApplyModules, *t);
    if (t->Options) TfOptions::changeSprPosition(t->Options->SprPosition);
    callHook(TownHooks.NextBanner, *t);
    callHook(TownHooks.FillBookmarkList, *t);
    callHook(TownHooks.FillRubricList, *t);

    if (t->Options && t->Options->Trnsp &&
        !plat::findFileCaseInsensitive(t->Folder, QStringLiteral("transp.db")).isEmpty()) {
        TDataModule1::ConnectTownDb(dm.ADOTranspConnect, *t, QStringLiteral("transp.db"));
        callHook(TownHooks.ResetTransportPanel, *t);
    }
    if (t->Base && t->Base->NedvMode != -1) callHook(TownHooks.ConnectRealty, *t);
    if (!plat::findFileCaseInsensitive(t->Folder, QStringLiteral("user.db")).isEmpty()) {
        TDataModule1::ConnectTownDb(dm.ADOUserConnection, *t, QStringLiteral("user.db"));
        callHook(TownHooks.SynkDB, *t);
    }

    if (t->Options) form->setWindowTitle(ActivateTownCaption(*t->Options));
    if (t->Map != nullptr && t->Options) t->Map->SetNameMap(TownMapName(*t->Options));
    setTabCaption(*t, t->Name);
    setApplicationTitle(*t);
}

void TWorld::LayoutTownTabs(int tabCount) {
    // No tabs: nothing to size (the width would divide by zero).
    if (Form1 == nullptr || tabCount < 1) return;
    QTabWidget* tabs = Form1->spcTowns;
    QToolButton* add = Form1->AddTab;
    const int addWidth = add != nullptr ? add->width() : 0;
    const auto w =
        static_cast<int>(plat::Trunc(static_cast<double>(tabs->width() - addWidth - 10) / tabCount));
    const int tabWidth = std::max(0, std::min(w, 150));
    tabs->setProperty("tabWidth", tabWidth);
    tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(tabWidth));
    if (add != nullptr) add->move(tabCount * tabWidth + 10, 1);
}

void TWorld::CloseTownTab(int pageIndex) {
    if (Form1 == nullptr) return;
    QTabWidget* tabs = Form1->spcTowns;
    QWidget* page = tabs->widget(pageIndex);
    if (page == nullptr) return;
    // The page owns the town's map and what hangs from it: nothing may point there afterwards.
    for (const auto& t : Towns) {
        if (t->TabSheet != page) continue;
        t->Map = nullptr;
        t->FlyMap = nullptr;
        t->ScaleBar = nullptr;
        t->Loaded = false;
        t->Opened = false;
    }
    // Removing the shown page shows another one, whose town then loads or activates.
    tabs->removeTab(pageIndex);
    delete page;
}

void TTown::TabShow() {
    if (World == nullptr || Form1 == nullptr || !TabSheet) return;
    const QString caption = Form1->spcTowns->tabText(Form1->spcTowns->indexOf(TabSheet));
    try {
        if (!Loaded && !Opened)
            World->LoadTown(caption, false);
        else if (Loaded && Opened)
            World->ActivateTown(caption);
    } catch (const std::exception&) {
        // A database of the town failed while it was being shown.
        ShowErrorMessage(27, plat::MsgKind::Error);
    }
}

bool TWorld::SaveOptionsXml(const QString& fileName) {
    QStringList captions;
    if (Form1 != nullptr)
        for (int i = 0; i < Form1->spcTowns->count(); ++i)
            captions.append(Form1->spcTowns->tabText(i));
    return SaveOptionsXml(fileName, captions);
}
