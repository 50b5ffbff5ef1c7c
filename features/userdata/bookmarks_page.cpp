/*
 * Builds the bookmark panel and links its buttons and list to the bookmark operations of the
 * current town. Each handler fetches the town anew, and those for renaming, deleting and jumping
 * take the bookmark id from the current list item. After a successful add, rename or delete the
 * list is refilled from the town's Base, so the widget holds just names and ids, not bookmarks.
 */
#include "features/userdata/bookmarks_page.h"

#include "features/userdata/user_data.h"
#include "platform/dialogs.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The widgets are children of Page, which deletes them, while the connections have this object as
// context and end with it.
BookmarksPage::BookmarksPage(QWidget* Page) {
    auto* marks = new QVBoxLayout(Page);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* hint) {
        auto* b = new QToolButton(Page);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        // The full hint is a first caption; short ones replace it below, and the tooltip keeps the
        // long text.
        b->setText(QString::fromUtf8(hint));
        buttons->addWidget(b);
        return b;
    };
    sSpeedButton1 = button("sSpeedButton1", "Добавить закладку");
    sSpeedButton2 = button("sSpeedButton2", "Редактировать название закладки");
    sSpeedButton17 = button("sSpeedButton17", "Удалить закладку");
    for (QToolButton* b : {sSpeedButton1, sSpeedButton2, sSpeedButton17}) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sSpeedButton1->setText(QStringLiteral("Добавить"));
    sSpeedButton2->setText(QStringLiteral("Изменить"));
    sSpeedButton17->setText(QStringLiteral("Удалить"));
    buttons->addStretch(1);
    marks->addLayout(buttons);
    lbMapBookmark = new QListWidget(Page);
    lbMapBookmark->setObjectName(QStringLiteral("lbMapBookmark"));
    marks->addWidget(lbMapBookmark, 1);
    connect(sSpeedButton1, &QToolButton::clicked, this, [this] { sSpeedButton1Click(); });
    connect(sSpeedButton2, &QToolButton::clicked, this, [this] { sSpeedButton2Click(); });
    connect(sSpeedButton17, &QToolButton::clicked, this, [this] { sSpeedButton17Click(); });
    // Reacts to mouse clicks on an item, so refilling the list or moving through it by keys does
    // not move the map.
    connect(lbMapBookmark, &QListWidget::itemClicked, this, [this] { lbMapBookmarkClick(); });
}

void BookmarksPage::FillBookmarkList(TTown& Town) {
    try {
        // Cleared before the Base check, so a town without data leaves an empty list instead of
        // the previous town's bookmarks. This also drops the current item.
        lbMapBookmark->clear();
        if (!Town.Base) return;
        for (const auto& b : Town.Base->Bookmarks) {
            auto* item = new QListWidgetItem(b->Name, lbMapBookmark);
            // The id is stored with the item, so bookmarks with equal names stay distinct and the
            // row number doesn't matter.
            item->setData(Qt::UserRole, b->Id);
        }
    } catch (const std::exception&) {
        // Items added before the exception stay in the list.
        ShowErrorMessage(24);
    }
}

int32_t BookmarksPage::SelectedBookmarkId() const {
    // With no current item the result is -1, which the handlers reject through their id checks.
    if (lbMapBookmark->currentItem() == nullptr) return -1;
    return lbMapBookmark->currentItem()->data(Qt::UserRole).toInt();
}

void BookmarksPage::sSpeedButton1Click() {
    TTown* town = CurrentTownWithData();
    // The checks run left to right: the town is dereferenced only once known to be non-null, and
    // the list is refilled only if the add reports success.
    if (town != nullptr && DataModule1 != nullptr && AddMapBookmark(*town)) FillBookmarkList(*town);
}

void BookmarksPage::sSpeedButton2Click() {
    TTown* town = CurrentTownWithData();
    const int32_t id = SelectedBookmarkId();
    if (town != nullptr && DataModule1 != nullptr && id >= 0 && RenameMapBookmark(*town, id))
        FillBookmarkList(*town);
}

void BookmarksPage::sSpeedButton17Click() {
    TTown* town = CurrentTownWithData();
    // Read before the question is shown, so the answer applies to the bookmark that was current at
    // the click.
    const int32_t id = SelectedBookmarkId();
    if (town == nullptr || DataModule1 == nullptr || id < 0) return;
    const plat::MsgResult answer = plat::showMessageBox({plat::MsgKind::Confirmation,
                                                         QStringLiteral("Вы действительно хотите удалить закладку?"),
                                                         QStringLiteral("Подтверждение удаления"),
                                                         plat::MsgButtons::YesNo});
    if (answer == plat::MsgResult::Yes && DeleteMapBookmark(*town, id)) FillBookmarkList(*town);
}

void BookmarksPage::lbMapBookmarkClick() {
    TTown* town = CurrentTownWithData();
    const int32_t id = SelectedBookmarkId();
    // Unlike the editing handlers, the jump does not require DataModule1.
    if (town != nullptr && id >= 0) GoToMapBookmark(*town, id);
}
