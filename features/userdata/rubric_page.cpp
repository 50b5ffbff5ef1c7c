// The tool panel's page "Рубрики" and the user-rubric commands.
#include "features/userdata/rubric_page.h"

#include "features/core/guide_shell.h"
#include "features/core/search_runner.h"
#include "features/userdata/topic_window.h"
#include "features/userdata/user_data.h"
#include "platform/dialogs.h"
#include "platform/event_hook.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

namespace {

const char* const kRubricPlaceholder = "введите название рубрики..";

// Hands the same pointer back, so a control can be created, named and stored in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// sListBox2 drawn by its owner's handler.
class UserRubricDelegate : public QStyledItemDelegate {
public:
    UserRubricDelegate(RubricPage* page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        page_->sListBox2DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

private:
    // Not owned: the delegate belongs to sListBox2 and calls back into the page for each row it
    // paints, so the page must be there as long as the list is painted.
    RubricPage* page_;
};

// The rubric filter edit shows what is typed or pasted in lower case.
class LowerCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input in place and refuses nothing, so the edit takes over the lowered text and
    // typing is never blocked.
    State validate(QString& input, int&) const override {
        input = input.toLower();
        return Acceptable;
    }
};

// A user-rubric statement that fails is shown with the database's message.
template <class F> void reportingDbError(F&& f) {
    // An exception ends f at the failing call, so callers put their list changes after the
    // database call: the list then changes only if the statement went through. Only exceptions
    // derived from std::exception are caught here.
    try {
        f();
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
    }
}

} // namespace

// The asker is kept as a pointer because UseAsker may replace it later, while the shell stays the
// same for the life of the page. Neither is owned here.
RubricPage::RubricPage(GuideShell& Shell, QWidget* Page, UserDataAsker& Ask) : shell_(Shell), ask_(&Ask) {
    auto* rubrics = new QVBoxLayout(Page);
    sEdit1 = named(new QLineEdit(Page), "sEdit1");
    sEdit1->setText(QString::fromUtf8(kRubricPlaceholder));
    // Tag 0 means that the edit still holds the placeholder as real text. sEdit1Enter sets it to 1
    // when it clears that text.
    sEdit1->setProperty("Tag", 0);
    sEdit1->setValidator(new LowerCaseValidator(sEdit1));
    rubrics->addWidget(sEdit1);
    sListBox1 = named(new QListWidget(Page), "sListBox1");
    rubrics->addWidget(sListBox1, 1);
    // The user-rubric controls, never made visible.
    sRadioButton1 = named(new QRadioButton(QStringLiteral("Общие рубрики"), Page), "sRadioButton1");
    sRadioButton2 = named(new QRadioButton(QStringLiteral("Ваши рубрики"), Page), "sRadioButton2");
    sListBox2 = named(new QListWidget(Page), "sListBox2");
    sSpeedButton23 = named(new QToolButton(Page), "sSpeedButton23");
    sSpeedButton24 = named(new QToolButton(Page), "sSpeedButton24");
    sSpeedButton25 = named(new QToolButton(Page), "sSpeedButton25");
    for (QWidget* w : std::initializer_list<QWidget*>{sRadioButton1, sRadioButton2, sListBox2, sSpeedButton23,
                                                      sSpeedButton24, sSpeedButton25})
        w->setVisible(false);
    sListBox2->setItemDelegate(new UserRubricDelegate(this, sListBox2));
    N6 = named(new QAction(Shell.window()), "N6");
    N7 = named(new QAction(Shell.window()), "N7");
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

    new EventHook(sEdit1, this, [this](QEvent* event) {
        // A mouse click can bring both events. That does no harm, since sEdit1Enter acts only
        // while Tag is not 1.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) sEdit1Enter();
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A held key sends repeated releases; only the real one at the end is handled.
            if (!key->isAutoRepeat()) sEdit1KeyUp(key->key());
        }
        return false;
    });
    // textEdited follows the user's edits, not setText or clear, so removing the placeholder in
    // sEdit1Enter does not filter the list. The text is stored with the town, where sEdit1KeyUp
    // compares it later.
    connect(sEdit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        FilterRubricTab(text);
        if (TTown* town = CurrentTown(); town != nullptr && town->Find) town->Find->RubricFilterText = text;
    });
    connect(sListBox1, &QListWidget::itemClicked, this, [this] { sListBox1Click(); });
    connect(sListBox1, &QListWidget::itemActivated, this, [this] { sListBox1Click(); });
}

void RubricPage::sEdit1Enter() {
    // After the first entry the text is the user's own, and coming back to the edit must not wipe
    // it.
    if (sEdit1->property("Tag").toInt() == 1) return;
    sEdit1->clear();
    QPalette palette = sEdit1->palette();
    palette.setColor(QPalette::Text, Qt::black);
    sEdit1->setPalette(palette);
    sEdit1->setProperty("Tag", 1);
}

void RubricPage::sEdit1KeyUp(int Key) {
    TTown* town = CurrentTown();
    // Catches a text that textEdited did not report for this town. The filter text is kept per
    // town, so after a change of town the first key release filters the new town's rubrics by what
    // the edit holds.
    if (town != nullptr && town->Find && sEdit1->text() != town->Find->RubricFilterText) {
        FilterRubricTab(sEdit1->text());
        town->Find->RubricFilterText = sEdit1->text();
    }
    // The focus moves down only when there is a row to land on; with an empty list it stays in the
    // edit.
    if (Key == Qt::Key_Down && sListBox1->count() > 0) {
        sListBox1->setFocus();
        sListBox1->setCurrentRow(0);
    } else if (Key == Qt::Key_Escape) {
        sEdit1->clear();
    }
}

void RubricPage::FilterRubricTab(const QString& Text) {
    TTown* town = CurrentTownWithData();
    // Without a working set the list keeps its old rows, because the check comes before the
    // clearing.
    if (town == nullptr) return;
    sListBox1->clear();
    // Folded only as the names are: a system lower case would turn "Ё" into "ё" on one side.
    sListBox1->addItems(RubricTabEntries(*town->Base, Text));
}

// Lists the names of all topics in the order of TBase.Topics, whatever the filter edit holds. It
// works on the town it is given, which need not be the current one.
void RubricPage::FillRubricList(TTown& Town) {
    if (!Town.Base) return;
    sListBox1->clear();
    for (const auto& t : Town.Base->Topics) sListBox1->addItem(t->Name);
}

void RubricPage::sListBox1Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || sListBox1->currentItem() == nullptr) return;
    const QString name = sListBox1->currentItem()->text();
    // A header that already names this rubric means that its cards are on show, so choosing it
    // again runs no query.
    if (town->Base->Header == QStringLiteral("Рубрика: ") + name) return;
    // Looked up by name: a row of the filtered list is no position in TBase.Topics.
    if (const std::optional<int32_t> id = RubricIdByName(*town->Base, name)) ShowRubric(*id);
}

void RubricPage::ShowRubric(int32_t Id) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    // QueryRubric replaces this value with the mode for the card list. If it throws, the message
    // is shown and the method returns, so the card list is left alone.
    uint8_t mode = 3;
    try {
        mode = QueryRubric(*town, Id);
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
        return;
    }
    shell_.showCardList(*town, mode);
}

void RubricPage::ShowRubricByName(const QString& Name) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    // An unknown name is passed over silently.
    if (const std::optional<int32_t> id = RubricIdByName(*town->Base, Name)) ShowRubric(*id);
}

void RubricPage::ShowUserRubric(int32_t RubricId) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    // Created before the query because the last two lines use the history without a further check.
    if (!town->History) town->History = std::make_unique<THistory>();
    // Stays 4 if the query throws: after the message the method still shows the card list and adds
    // to the history, whereas ShowRubric stops at that point.
    uint8_t mode = 4;
    try {
        mode = QueryUserRubric(*town, RubricId);
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
    }
    shell_.showCardList(*town, mode);
    town->History->LogoOnly = false;
    town->History->Push(*town->Base);
}

// This and sRadioButton2Click are mirror images: one list is shown and the other hidden, and the
// three buttons go with the user rubrics. A control added to one method belongs in the other as
// well.
void RubricPage::sRadioButton1Click() {
    sListBox1->setVisible(true);
    for (QWidget* w : std::initializer_list<QWidget*>{sListBox2, sSpeedButton23, sSpeedButton24, sSpeedButton25})
        w->setVisible(false);
}

void RubricPage::sRadioButton2Click() {
    sListBox1->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{sListBox2, sSpeedButton23, sSpeedButton24, sSpeedButton25})
        w->setVisible(true);
}

void RubricPage::sSpeedButton23Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    const std::optional<TUserRubricEntry> entry = ask_->AskUserRubric(QString(), TUserRubricEntry{});
    if (!entry) return;
    reportingDbError([&] {
        // The dialog counts icons from 0, while user rubrics store them from 100 up, so index 5 is
        // stored as 105. The row is added after the database call, so a failed insert leaves no
        // row behind.
        AddUserRubric(*town, entry->Name, 100 + entry->IconIndex);
        sListBox2->addItem(entry->Name);
    });
}

void RubricPage::sSpeedButton24Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr || sListBox2->currentItem() == nullptr) return;
    // The row carries only its text, so the rubric is found by name.
    const TTopic* rubric = UserRubricByName(*town->Base, sListBox2->currentItem()->text());
    if (rubric == nullptr) return;
    // Copied before the dialog opens, so that the update does not rely on the pointer into the
    // town's data still being good afterwards.
    const int32_t id = rubric->Id;
    const std::optional<TUserRubricEntry> entry =
        ask_->AskUserRubric(QStringLiteral("Изменить рубрику"), TUserRubricEntry{rubric->Name, rubric->IconId - 100});
    if (!entry) return;
    reportingDbError([&] {
        // Reverses the subtraction made for the dialog: a stored 103 is offered as 3 and comes
        // back as 103. A negative index, meaning no icon chosen, is stored as -1 and not shifted
        // to 99.
        UpdateUserRubric(*town, id, entry->Name, entry->IconIndex < 0 ? -1 : 100 + entry->IconIndex);
        sListBox2->currentItem()->setText(entry->Name);
    });
}

void RubricPage::sSpeedButton25Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr || sListBox2->currentItem() == nullptr) return;
    const TTopic* rubric = UserRubricByName(*town->Base, sListBox2->currentItem()->text());
    if (rubric == nullptr) return;
    const int32_t id = rubric->Id;
    reportingDbError([&] {
        // The count is taken inside the guarded function, so if it fails, the message appears and
        // nothing is deleted. A rubric without cards goes without a question; for others any
        // answer but Yes leaves the function before the deletion.
        const int count = UserRubricCardCount(id);
        if (count > 0 &&
            plat::showMessageBox({plat::MsgKind::Confirmation,
                                  QStringLiteral("В данную рубрику входит ") + QString::number(count) +
                                      QStringLiteral(" карточек(ка). Вы действительно хотите удалить рубрику?"),
                                  QStringLiteral("Подтверждение"), plat::MsgButtons::YesNo}) != plat::MsgResult::Yes)
            return;
        DeleteUserRubric(*town, id);
        // Deleting the item also takes its row out of the list. It comes after the database call,
        // so the row stays if that call throws.
        delete sListBox2->currentItem();
    });
}

void RubricPage::N6Click() {
    TfTopic::FormCreate(fTopic);
    TTown* town = CurrentTownWithData();
    const std::optional<int32_t> cardId = shell_.cardMenuCardId();
    if (town == nullptr || DataModule1 == nullptr || !cardId) return;
    // Points into Mains, which keeps ownership. Empty slots are skipped, and the pointer stays
    // null if the card is not in the working set.
    TMain* card = nullptr;
    for (const auto& m : town->Base->Mains)
        if (m && m->Id == *cardId) card = m.get();
    if (card != nullptr) {
        // No value from the asker means that the choice was given up, and the assignments stay as
        // they were. An empty list is still a value and is passed on.
        if (const std::optional<QStringList> names = ask_->ChooseUserRubrics(*card))
            reportingDbError([&] { AssignUserRubrics(*town, *card, *names); });
    }
    // Reached also when the card was not found or the choice was given up, so the card list is
    // shown again in each of these cases.
    shell_.showCardList(*town, 1);
}

void RubricPage::N7Click() {
    TfTopic::FormCreate(fTopic);
    if (TTown* town = CurrentTownWithData(); town != nullptr) shell_.showCardList(*town, 1);
}

void RubricPage::sListBox2Click() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || sListBox2->currentItem() == nullptr) return;
    const QString name = sListBox2->currentItem()->text();
    const TTopic* rubric = UserRubricByName(*town->Base, name);
    if (rubric == nullptr) return;
    // Set before the call, because ShowUserRubric shows the card list and pushes this base to the
    // history, and both should meet the new header.
    town->Base->Header = QStringLiteral("Рубрика: ") + name;
    ShowUserRubric(rubric->Id);
}

void RubricPage::sListBox2DrawItem(QPainter& Canvas, const QRect& Rect, int Index, bool Selected) {
    const QListWidgetItem* item = sListBox2->item(Index);
    if (item == nullptr) return;
    // The list's background colour serves twice: as the fill of a plain row and as the text colour
    // of a selected one, which is drawn on navy.
    const QColor listColour = sListBox2->palette().color(QPalette::Base);
    Canvas.fillRect(Rect, Selected ? QColor(0x00, 0x00, 0x80) : listColour);
    const QPixmap picture = item->data(Qt::DecorationRole).value<QPixmap>();
    // The picture takes columns 1 to 25 of the row and the text starts at 29, which leaves a gap
    // of three pixels. Rows without a picture keep the same indent, so the names line up.
    if (!picture.isNull()) Canvas.drawPixmap(QRect(Rect.left() + 1, Rect.top() + 1, 25, 25), picture);
    Canvas.setPen(Selected ? listColour : sListBox2->palette().color(QPalette::Text));
    Canvas.drawText(QRect(Rect.left() + 29, Rect.top() + 5, Rect.width() - 29, Rect.height() - 5),
                    Qt::AlignLeft | Qt::AlignVCenter, item->text());
}

void RubricPage::scbTopicKeyUp(QComboBox* Combo, int Key) {
    TTown* town = CurrentTownWithData();
    if (Combo == nullptr || town == nullptr) return;
    if (Key == Qt::Key_Escape) {
        Combo->setEditText(QString());
        Combo->hidePopup();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        town->Find->Topic = Combo->currentText();
        // Null until UseSearch has been called; Enter then only stores the topic.
        if (search_ != nullptr) search_->runSearch();
    } else if ((Key >= Qt::Key_Space && Key <= Qt::Key_AsciiTilde) || (Key >= 0xC0 && Key <= 0xFF) ||
               (Key >= 0x400 && Key <= 0x4FF)) {
        // Reached for character keys only: ASCII, the upper Latin-1 range and Cyrillic, so 0x410
        // for "А" passes. Arrows, Backspace and function keys have Qt codes from 0x01000000 up and
        // do not open the popup.
        Combo->setMaxVisibleItems(8);
        Combo->showPopup();
        FilterRubricTab(Combo->currentText());
        town->Find->Topic = Combo->currentText();
    }
}
