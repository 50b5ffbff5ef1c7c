// The tool panel's pages "Рубрики" and "Закладки на карте", the card menu's
// comment commands and the rubric links of the card list.
#include "mainwindow/form1.h"

#include "mainwindow/card_list.h"
#include "mainwindow/user_data.h"
#include "platform/dialogs.h"
#include "platform/richview_view.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_ui.h"
#include "towndata/world.h"
#include "windows/comment_window.h"
#include "windows/topic_window.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "mainwindow/event_hook.h"

namespace {

// Put into sEdit1 as real text, not as Qt's placeholder, so sEdit1Enter has to clear it before the
// user types.
const char* const kRubricPlaceholder = "введите название рубрики..";

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The text shown by the comment window for Initial; nullopt when it is not closed with OK.
std::optional<QString> askInCommentWindow(QWidget* parent, const QString& initial) {
    TfComment dialog(parent);
    dialog.sMemo1->setPlainText(initial);
    // exec() blocks until the window is closed. Accepting an empty memo gives an empty string,
    // which callers can tell from nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.sMemo1->toPlainText();
}

// sListBox2 drawn by its owner's handler.
class UserRubricDelegate : public QStyledItemDelegate {
public:
    UserRubricDelegate(TForm1* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
    // The whole row is painted by the form's handler; the base class draws nothing, so background,
    // picture and selection are up to sListBox2DrawItem.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        form_->sListBox2DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

private:
    TForm1* form_;
};

// The rubric filter edit shows what is typed or pasted in lower case.
class LowerCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // QLineEdit takes over the text a validator changes, which turns the check into a
        // conversion: "Аптека" becomes "аптека". As each input is acceptable, nothing typed is
        // refused.
        input = input.toLower();
        return Acceptable;
    }
};

} // namespace

// Fills the two pages once: a non-null sEdit1 means it has been done, and later calls return at
// once. Both pages must exist. If one does not, the comment and card-list handlers at the end are
// not installed either.
void TForm1::BuildUserPages() {
    if (sTabSheet1 == nullptr || Bookmarks == nullptr || sEdit1 != nullptr) return;
    auto* rubrics = new QVBoxLayout(sTabSheet1);
    sEdit1 = named(new QLineEdit(sTabSheet1), "sEdit1");
    sEdit1->setText(QString::fromUtf8(kRubricPlaceholder));
    // Tag 0 means the edit still holds the prompt; sEdit1Enter sets it to 1.
    sEdit1->setProperty("Tag", 0);
    sEdit1->setValidator(new LowerCaseValidator(sEdit1));
    rubrics->addWidget(sEdit1);
    sListBox1 = named(new QListWidget(sTabSheet1), "sListBox1");
    rubrics->addWidget(sListBox1, 1);
    // The user-rubric controls, never made visible.
    sRadioButton1 = named(new QRadioButton(QStringLiteral("Общие рубрики"), sTabSheet1), "sRadioButton1");
    sRadioButton2 = named(new QRadioButton(QStringLiteral("Ваши рубрики"), sTabSheet1), "sRadioButton2");
    sListBox2 = named(new QListWidget(sTabSheet1), "sListBox2");
    sSpeedButton23 = named(new QToolButton(sTabSheet1), "sSpeedButton23");
    sSpeedButton24 = named(new QToolButton(sTabSheet1), "sSpeedButton24");
    sSpeedButton25 = named(new QToolButton(sTabSheet1), "sSpeedButton25");
    for (QWidget* w : std::initializer_list<QWidget*>{sRadioButton1, sRadioButton2, sListBox2, sSpeedButton23,
                                                      sSpeedButton24, sSpeedButton25})
        w->setVisible(false);
    // A view does not own its delegate, so the list is made its parent as well.
    sListBox2->setItemDelegate(new UserRubricDelegate(this, sListBox2));
    N6 = named(new QAction(this), "N6");
    N7 = named(new QAction(this), "N7");
    N6->setVisible(false);
    N7->setVisible(false);
    connect(sRadioButton1, &QRadioButton::clicked, this, [this] { sRadioButton1Click(); });
    connect(sRadioButton2, &QRadioButton::clicked, this, [this] { sRadioButton2Click(); });
    connect(sSpeedButton23, &QToolButton::clicked, this, [this] { sSpeedButton23Click(); });
    connect(sSpeedButton24, &QToolButton::clicked, this, [this] { sSpeedButton24Click(); });
    connect(sSpeedButton25, &QToolButton::clicked, this, [this] { sSpeedButton25Click(); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    connect(sListBox2, &QListWidget::itemClicked, this, [this] { sListBox2Click(); });

    new EventHook(sEdit1, [this](QEvent* event) {
        // A click into the edit can bring both events. The second call does nothing, because
        // sEdit1Enter checks the Tag.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) sEdit1Enter();
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // While a key is held, the system sends repeated releases; only the real one is
            // handled.
            if (!key->isAutoRepeat()) sEdit1KeyUp(key->key());
        }
        return false;
    });
    // textEdited reports only the user's changes, so clearing the prompt in code does not filter
    // the list. The text is stored in the town's search data, so that the key release that follows
    // finds it equal and does not filter again.
    connect(sEdit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        FilterRubricTab(text);
        if (TTown* town = CurrentTown(); town != nullptr && town->Find) town->Find->RubricFilterText = text;
    });
    // One user action may send both signals. The second call usually ends early in sListBox1Click,
    // where the header already names the rubric.
    connect(sListBox1, &QListWidget::itemClicked, this, [this] { sListBox1Click(); });
    connect(sListBox1, &QListWidget::itemActivated, this, [this] { sListBox1Click(); });

    auto* marks = new QVBoxLayout(Bookmarks);
    auto* buttons = new QHBoxLayout;
    // The hint serves as tool tip and as text at first; the texts are then replaced by short ones,
    // while the tool tips keep the long wording.
    const auto button = [&](const char* name, const char* hint) {
        auto* b = named(new QToolButton(Bookmarks), name);
        b->setToolTip(QString::fromUtf8(hint));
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
    lbMapBookmark = named(new QListWidget(Bookmarks), "lbMapBookmark");
    marks->addWidget(lbMapBookmark, 1);
    connect(sSpeedButton1, &QToolButton::clicked, this, [this] { sSpeedButton1Click(); });
    connect(sSpeedButton2, &QToolButton::clicked, this, [this] { sSpeedButton2Click(); });
    connect(sSpeedButton17, &QToolButton::clicked, this, [this] { sSpeedButton17Click(); });
    connect(lbMapBookmark, &QListWidget::itemClicked, this, [this] { lbMapBookmarkClick(); });

    // The handler may be called when the form is gone; the QPointer is then null and the comment
    // window opens without a parent.
    AskComment = [self = QPointer<TForm1>(this)](const QString& initial) -> std::optional<QString> {
        return askInCommentWindow(self, initial);
    };
    // The town passed in is ignored here and in the next handler, as both methods work on the
    // current town. CommentCommand uses the one it is given.
    CardListHooks.ShowRubricByName = [this](TTown&, const QString& name) { ShowRubricByName(name); };
    CardListHooks.ShowUserRubric = [this](TTown&, int32_t id) { ShowUserRubric(id); };
    CardListHooks.CommentCommand = [this](TTown& t, int command, int32_t id) { CommentCommand(t, command, id); };
}

// Runs its body once per edit: it removes the prompt, switches the text to black and sets the Tag,
// so that later visits keep what the user has typed.
void TForm1::sEdit1Enter() {
    if (sEdit1 == nullptr || sEdit1->property("Tag").toInt() == 1) return;
    sEdit1->clear();
    QPalette palette = sEdit1->palette();
    palette.setColor(QPalette::Text, Qt::black);
    sEdit1->setPalette(palette);
    sEdit1->setProperty("Tag", 1);
}

void TForm1::sEdit1KeyUp(int Key) {
    if (sEdit1 == nullptr) return;
    TTown* town = CurrentTown();
    // Catches changes that textEdited did not store, by comparing the edit with the text last used
    // for this town.
    if (town != nullptr && town->Find && sEdit1->text() != town->Find->RubricFilterText) {
        FilterRubricTab(sEdit1->text());
        town->Find->RubricFilterText = sEdit1->text();
    }
    // Down moves from the edit into the list at its first row; with an empty list the focus stays
    // where it is.
    if (Key == Qt::Key_Down && sListBox1->count() > 0) {
        sListBox1->setFocus();
        sListBox1->setCurrentRow(0);
    } else if (Key == Qt::Key_Escape) {
        sEdit1->clear();
    }
}

// Replaces the list with the entries RubricTabEntries gives for Text. Without a town that has data
// the list keeps its old contents.
void TForm1::FilterRubricTab(const QString& Text) {
    TTown* town = CurrentTownWithData();
    if (sListBox1 == nullptr || town == nullptr) return;
    sListBox1->clear();
    // Folded only as the names are: a system lower case would turn "Ё" into "ё" on one side.
    sListBox1->addItems(RubricTabEntries(*town->Base, Text));
}

// Lists the names of all the town's topics in their stored order, without regard to the filter
// text.
void TForm1::FillRubricList(TTown& Town) {
    if (sListBox1 == nullptr || !Town.Base) return;
    sListBox1->clear();
    for (const auto& t : Town.Base->Topics) sListBox1->addItem(t->Name);
}

void TForm1::sListBox1Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || sListBox1 == nullptr || sListBox1->currentItem() == nullptr) return;
    const QString name = sListBox1->currentItem()->text();
    // The rubric is already on show, so a repeated click does not query it again.
    if (town->Base->Header == QStringLiteral("Рубрика: ") + name) return;
    // Looked up by name: a row of the filtered list is no position in TBase.Topics.
    if (const std::optional<int32_t> id = RubricIdByName(*town->Base, name)) ShowRubric(*id);
}

// QueryRubric prepares the cards and returns the mode in which ShowCardList is to show them. The
// initial 3 never reaches the list: either the query replaces it or a failure returns before that.
void TForm1::ShowRubric(int32_t Id) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    uint8_t mode = 3;
    try {
        mode = QueryRubric(*town, Id);
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
        return;
    }
    ShowCardList(mode);
}

// A name that is not among the town's rubrics is ignored without a message.
void TForm1::ShowRubricByName(const QString& Name) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    if (const std::optional<int32_t> id = RubricIdByName(*town->Base, Name)) ShowRubric(*id);
}

void TForm1::ShowUserRubric(int32_t RubricId) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    // Made on first use, since the history is written to below.
    if (!town->History) town->History = std::make_unique<THistory>();
    // Stays 4 if the query throws. After the message the method goes on, unlike ShowRubric, so the
    // list is shown and the history gets an entry in that case too.
    uint8_t mode = 4;
    try {
        mode = QueryUserRubric(*town, RubricId);
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
    }
    ShowCardList(mode);
    // Set before PushHistory, so that the flag is already cleared when the entry is made.
    town->History->LogoOnly = false;
    townUi().PushHistory(*town);
}

// Command 4 adds, 5 edits and 8 deletes the card's comment; other numbers only refresh the list.
// The refresh at the end also follows a failure.
void TForm1::CommentCommand(TTown& Town, int Command, int32_t CardId) {
    if (!Town.Base || DataModule1 == nullptr) return;
    try {
        if (Command == 4) AddComment(Town, CardId);
        else if (Command == 5) EditComment(Town, CardId);
        else if (Command == 8) DeleteComment(Town, CardId);
    } catch (const std::exception& e) {
        // No exception leaves the menu's slot: the database's message is shown.
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
    }
    ShowCardList(1);
}

void TForm1::FillBookmarkList(TTown& Town) {
    if (lbMapBookmark == nullptr) return;
    try {
        lbMapBookmark->clear();
        // The list has been cleared by now, so a town without data shows no bookmarks instead of
        // those of the town before.
        if (!Town.Base) return;
        for (const auto& b : Town.Base->Bookmarks) {
            // Giving the list as parent both inserts the item and hands it over to the list. The
            // id travels with the item, so bookmarks of the same name stay distinct.
            auto* item = new QListWidgetItem(b->Name, lbMapBookmark);
            item->setData(Qt::UserRole, b->Id);
        }
    } catch (const std::exception&) {
        ShowErrorMessage(24);
    }
}

// Returns -1 when nothing is selected; the callers take a negative id as nothing to do.
int32_t TForm1::SelectedBookmarkId() const {
    if (lbMapBookmark == nullptr || lbMapBookmark->currentItem() == nullptr) return -1;
    return lbMapBookmark->currentItem()->data(Qt::UserRole).toInt();
}

void TForm1::sSpeedButton1Click() {
    if (TTown* town = CurrentTownWithData(); town != nullptr && DataModule1 != nullptr) AddMapBookmark(*town);
}

void TForm1::sSpeedButton2Click() {
    TTown* town = CurrentTownWithData();
    const int32_t id = SelectedBookmarkId();
    if (town != nullptr && DataModule1 != nullptr && id >= 0) RenameMapBookmark(*town, id);
}

// Asks before deleting. Any answer other than Yes leaves the bookmark in place.
void TForm1::sSpeedButton17Click() {
    TTown* town = CurrentTownWithData();
    const int32_t id = SelectedBookmarkId();
    if (town == nullptr || DataModule1 == nullptr || id < 0) return;
    const plat::MsgResult answer = plat::showMessageBox({plat::MsgKind::Confirmation,
                                                         QStringLiteral("Вы действительно хотите удалить закладку?"),
                                                         QStringLiteral("Подтверждение удаления"),
                                                         plat::MsgButtons::YesNo});
    if (answer == plat::MsgResult::Yes) DeleteMapBookmark(*town, id);
}

void TForm1::lbMapBookmarkClick() {
    TTown* town = CurrentTownWithData();
    const int32_t id = SelectedBookmarkId();
    if (town != nullptr && id >= 0) GoToMapBookmark(*town, id);
}

// The 3 is the position of this button in toolPages_, the same one buildBannerPanel uses for
// BookmarkBtn.
void TForm1::BookmarkBtnClick() {
    if (rvFull != nullptr) rvFull->setVisible(true);
    toggleToolPage(Bookmarks, 3);
}

// Shows the common rubrics and hides the user's list with its three buttons; sRadioButton2Click
// does the reverse.
void TForm1::sRadioButton1Click() {
    sListBox1->setVisible(true);
    for (QWidget* w : std::initializer_list<QWidget*>{sListBox2, sSpeedButton23, sSpeedButton24, sSpeedButton25})
        w->setVisible(false);
}

void TForm1::sRadioButton2Click() {
    sListBox1->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{sListBox2, sSpeedButton23, sSpeedButton24, sSpeedButton25})
        w->setVisible(true);
}

namespace {

// A user-rubric statement that fails is shown with the database's message.
template <class F> void reportingDbError(F&& f) {
    // Callers put the database statement and the change to the list into one body, statement
    // first. If it throws, the list is left as it was and keeps matching the data.
    try {
        f();
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
    }
}

} // namespace

void TForm1::sSpeedButton23Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr || !AskUserRubric) return;
    const std::optional<TUserRubricEntry> entry = AskUserRubric(QString(), TUserRubricEntry{});
    if (!entry) return;
    reportingDbError([&] {
        // Icons of user rubrics are numbered from 100: index 3 in the dialog is stored as 103.
        AddUserRubric(*town, entry->Name, 100 + entry->IconIndex);
        sListBox2->addItem(entry->Name);
    });
}

void TForm1::sSpeedButton24Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr || !AskUserRubric || sListBox2->currentItem() == nullptr) return;
    const TTopic* rubric = UserRubricByName(*town->Base, sListBox2->currentItem()->text());
    if (rubric == nullptr) return;
    // Copied before the dialog opens, so that the update does not depend on the rubric pointer
    // still being valid afterwards.
    const int32_t id = rubric->Id;
    const std::optional<TUserRubricEntry> entry =
        AskUserRubric(QStringLiteral("Изменить рубрику"), TUserRubricEntry{rubric->Name, rubric->IconId - 100});
    if (!entry) return;
    reportingDbError([&] {
        // A negative index means no icon and is stored as -1; adding 100 would turn -1 into 99.
        // The dialog gets the reverse, so 103 is offered as 3, and a stored -1 becomes -101, which
        // is negative again and returns to -1.
        UpdateUserRubric(*town, id, entry->Name, entry->IconIndex < 0 ? -1 : 100 + entry->IconIndex);
        sListBox2->currentItem()->setText(entry->Name);
    });
}

void TForm1::sSpeedButton25Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr || sListBox2->currentItem() == nullptr) return;
    const TTopic* rubric = UserRubricByName(*town->Base, sListBox2->currentItem()->text());
    if (rubric == nullptr) return;
    const int32_t id = rubric->Id;
    reportingDbError([&] {
        const int count = UserRubricCardCount(id);
        // Only a rubric that holds cards needs a confirmation; an empty one is deleted at once.
        // The return leaves just this lambda, before anything has been changed.
        if (count > 0 &&
            plat::showMessageBox({plat::MsgKind::Confirmation,
                                  QStringLiteral("В данную рубрику входит ") + QString::number(count) +
                                      QStringLiteral(" карточек(ка). Вы действительно хотите удалить рубрику?"),
                                  QStringLiteral("Подтверждение"), plat::MsgButtons::YesNo}) != plat::MsgResult::Yes)
            return;
        DeleteUserRubric(*town, id);
        // Deleting a QListWidgetItem also takes it out of its list.
        delete sListBox2->currentItem();
    });
}

// Lets the user choose the rubrics of one card. The card's id comes from the data of the action
// N4, and the card is then searched among the town's cards. A cancelled choice assigns nothing,
// but the list is still refreshed.
void TForm1::N6Click() {
    TfTopic::FormCreate(fTopic);
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr || N4 == nullptr) return;
    TMain* card = nullptr;
    for (const auto& m : town->Base->Mains)
        if (m && m->Id == N4->data().toInt()) card = m.get();
    if (card != nullptr && ChooseUserRubrics) {
        if (const std::optional<QStringList> names = ChooseUserRubrics(*card))
            reportingDbError([&] { AssignUserRubrics(*town, *card, *names); });
    }
    ShowCardList(1);
}

void TForm1::N7Click() {
    TfTopic::FormCreate(fTopic);
    ShowCardList(1);
}

void TForm1::sListBox2Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || sListBox2->currentItem() == nullptr) return;
    const QString name = sListBox2->currentItem()->text();
    const TTopic* rubric = UserRubricByName(*town->Base, name);
    if (rubric == nullptr) return;
    // The header is set before the rubric is queried and shown, so it is already in place when
    // ShowUserRubric puts the view into the history.
    town->Base->Header = QStringLiteral("Рубрика: ") + name;
    ShowUserRubric(rubric->Id);
}

// Draws one row of sListBox2 for UserRubricDelegate. A selected row swaps the colours: dark blue
// ground, with the text in the list's own background colour.
void TForm1::sListBox2DrawItem(QPainter& Canvas, const QRect& Rect, int Index, bool Selected) {
    const QListWidgetItem* item = sListBox2->item(Index);
    if (item == nullptr) return;
    const QColor listColour = sListBox2->palette().color(QPalette::Base);
    Canvas.fillRect(Rect, Selected ? QColor(0x00, 0x00, 0x80) : listColour);
    const QPixmap picture = item->data(Qt::DecorationRole).value<QPixmap>();
    if (!picture.isNull()) Canvas.drawPixmap(QRect(Rect.left() + 1, Rect.top() + 1, 25, 25), picture);
    Canvas.setPen(Selected ? listColour : sListBox2->palette().color(QPalette::Text));
    // The picture covers 25 pixels from offset 1, so it ends at 26, and the text starts three
    // pixels later at 29. Rows without a picture keep the same indent, which lines the names up.
    Canvas.drawText(QRect(Rect.left() + 29, Rect.top() + 5, Rect.width() - 29, Rect.height() - 5),
                    Qt::AlignLeft | Qt::AlignVCenter, item->text());
}

// Handles a key released in a topic box: Escape empties it and closes its list, Enter starts the
// search, and a character key opens the list and filters.
void TForm1::scbTopicKeyUp(QComboBox* Combo, int Key) {
    TTown* town = CurrentTownWithData();
    if (Combo == nullptr || town == nullptr) return;
    if (Key == Qt::Key_Escape) {
        Combo->setEditText(QString());
        Combo->hidePopup();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        town->Find->Topic = Combo->currentText();
        // The topic is stored first, because the search is to use the text that is in the box now.
        sBFindClick();
    } else if ((Key >= Qt::Key_Space && Key <= Qt::Key_AsciiTilde) || (Key >= 0xC0 && Key <= 0xFF) ||
               (Key >= 0x400 && Key <= 0x4FF)) {
        Combo->setMaxVisibleItems(8);
        Combo->showPopup();
        // The same text also filters sListBox1 on the tool panel's rubric page, not only this
        // box's search topic.
        FilterRubricTab(Combo->currentText());
        town->Find->Topic = Combo->currentText();
    }
}
