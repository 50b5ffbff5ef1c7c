/*
 * Links the tool panel's pages to the current town and builds two parts of the window: the search
 * page and the card list with its context menu. Picking a page resizes the panel, records the
 * choice in the town's options and loads the data that the real estate or transport page needs.
 * Both build methods do their work once and return early if their object already exists. User data
 * features are optional: without them the search page gets no suggestions and the comment commands
 * do nothing.
 */
#include "mainwindow/form1.h"

#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "features/cards/search_clause.h"
#include "features/realty/realty_page.h"
#include "features/search/search_page.h"
#include "features/transport/transport_page.h"
#include "features/userdata/user_data_feature.h"
#include "platform/dialogs.h"
#include "platform/event_hook.h"
#include "platform/richview_view.h"
#include "towndata/world.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The module numbers of the pages whose pick does more than show them.
constexpr int kTransportModule = 2;
constexpr int kRealtyModule = 4;

} // namespace

void TForm1::sPageControl1Change() {
    if (sPageControl1 == nullptr || sToolPanel == nullptr) return;
    // A page that has no row in toolPages_ leaves the buttons, the panel height and the town's
    // options unchanged.
    const ToolPage* picked = toolPages_.rowOf(sPageControl1->currentWidget());
    if (picked == nullptr) return;
    toolPages_.pressOnly(picked->module);
    sToolPanel->resize(sToolPanel->width(), picked->height);
    TTown* town = CurrentTown();
    // The buttons and the height are set before this check, so the panel also follows the picked
    // page when no town is open.
    if (town == nullptr) return;
    if (town->Options) town->Options->ToolPage = picked->module;
    if (picked->module == kRealtyModule && Realty) Realty->ConnectRealty(*town);
    if (picked->module == kTransportModule && town->Options && town->Options->VerTrnsp == 1 && Transport)
        Transport->LoadStationNames(*town);
}

// UserData has to exist by now if the page is to have suggestions: the pointer is taken once,
// here, and stays null otherwise. The object is handed to adopt, and Search keeps only its
// address.
void TForm1::BuildSearchPage(QWidget* page) {
    if (page == nullptr || Search != nullptr) return;
    Search = &adopt(
        std::make_unique<TSearchPage>(*guideShell_, page, UserData ? &UserData->suggestions() : nullptr));
}

// Creates the card view, its context menu and the handler for the page being shown. rvFull marks
// the work as done, so a repeated call adds no second layout or menu.
void TForm1::BuildCardList(QWidget* page) {
    if (page == nullptr || rvFull != nullptr) return;
    stsSprav = page;
    rvs::InitRVStyle1(RVStyle1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    rvFull = new plat::RichView(page);
    rvFull->setObjectName(QStringLiteral("rvFull"));
    rvFull->Style = &RVStyle1;
    rvFull->SetColor(plat::clWhite);
    // The card list wraps to the view's width and never scrolls sideways.
    rvFull->SetNoHScroll(true);
    layout->addWidget(rvFull);
    rvFull->OnJump = [this](plat::RichView* sender, int id) { rvFullJump(sender, id); };
    rvFull->OnRVMouseUp = [this](plat::RichView* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int, int x,
                                 int y) { rvFullRVMouseUp(sender, button, x, y); };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N15 = PopupMenu1->addAction(QStringLiteral("Копировать &адрес сайта"), this, [this] { N15Click(); });
    N9 = PopupMenu1->addAction(QStringLiteral("Развернуть все карточки"), this, [this] { SpeedButton1Click(); });
    N10 = PopupMenu1->addAction(QStringLiteral("Свернуть все карточки"), this, [this] { SpeedButton2Click(); });
    PopupMenu1->addSeparator();
    // Makes the handler for one comment command. All three commands take their number from N4's
    // data, which is read at the moment of the click, so whoever sets that data before the menu
    // opens serves them all.
    const auto comment = [this](int command) {
        return [this, command] {
            TTown* town = CurrentTown();
            if (town != nullptr && UserData) UserData->CommentCommand(*town, command, N4->data().toInt());
        };
    };
    N4 = PopupMenu1->addAction(QStringLiteral("&Добавить комментарий"), this, comment(4));
    N5 = PopupMenu1->addAction(QStringLiteral("&Изменить комментарий"), this, comment(5));
    N8 = PopupMenu1->addAction(QStringLiteral("&Удалить комментарий"), this, comment(8));
    N15->setObjectName(QStringLiteral("N15"));
    N9->setObjectName(QStringLiteral("N9"));
    N10->setObjectName(QStringLiteral("N10"));
    N4->setObjectName(QStringLiteral("N4"));
    N5->setObjectName(QStringLiteral("N5"));
    N8->setObjectName(QStringLiteral("N8"));
    rvFull->PopupMenu = PopupMenu1;

    // The hook reacts to Show only and returns false for each event, so it does not claim any of
    // them as handled.
    new EventHook(page, [this](QEvent* event) {
        if (event->type() == QEvent::Show) stsSpravShow();
        return false;
    });
}
