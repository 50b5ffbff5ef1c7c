/*
 * Turns the texts of eight search edits into a query on the current town's data and hands the
 * result to the shell's card list. Each keystroke goes through textChanged into the town's Find,
 * so the criteria outlive the edits and can be put back from there. The placeholders are real text
 * in the edits, told from the user's input by the "Tag" property; focus, key, reset and search
 * handlers all keep text and tag in step. A search first drops criteria whose edits show a
 * placeholder, then builds the condition, runs it on the shared QMain query, shows the cards, and
 * finally restores placeholders and discards waiting keys.
 */
#include "features/search/search_page.h"

#include "features/cards/article.h"
#include "features/cards/search_clause.h"
#include "features/core/guide_shell.h"
#include "features/core/search_suggestions.h"
#include "platform/dialogs.h"
#include "platform/rtl.h"
#include "platform/skin.h"
#include "towndata/data_module.h"
#include "towndata/world.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <optional>

namespace {

// The eight search edits: placeholder, criterion and reset button.
struct SearchEditEntry {
    QLineEdit* TSearchPage::*edit;
    const char* name;
    const char* placeholder;
    QString TFind::*field;
    QToolButton* TSearchPage::*reset;
    const char* resetName;
    std::optional<SuggestionField> suggestions; // the edit's suggestion list, if it has one
};

// The position of a row is its grid row on the page and its index in kAllOrder and kRestoreOrder.
// Inserting a row in the middle shifts those indices, and a row missing from the two arrays is
// skipped by the handlers that walk them.
const SearchEditEntry kEdits[] = {
    {&TSearchPage::sEMegaFind, "sEMegaFind", "Введите слово для поиска..", &TFind::Keyword,
     &TSearchPage::sSpeedButton13, "sSpeedButton13", std::nullopt},
    {&TSearchPage::sETitle, "sETitle", "Поиск по названию..", &TFind::Title, &TSearchPage::sSpeedButton20,
     "sSpeedButton20", std::nullopt},
    {&TSearchPage::sEPhone, "sEPhone", "№ телефона..", &TFind::Phone, &TSearchPage::sSpeedButton19,
     "sSpeedButton19", std::nullopt},
    {&TSearchPage::sETopic, "sETopic", "Поиск по рубрике..", &TFind::Topic, &TSearchPage::sSpeedButton18,
     "sSpeedButton18", SuggestionField::Topic},
    {&TSearchPage::sEStreet, "sEStreet", "Поиск по улице..", &TFind::Street, &TSearchPage::sSpeedButton16,
     "sSpeedButton16", SuggestionField::Street},
    {&TSearchPage::sENumber, "sENumber", "№ дома..", &TFind::House, &TSearchPage::sSpeedButton21,
     "sSpeedButton21", SuggestionField::House},
    {&TSearchPage::sEWWW, "sEWWW", "Адрес сайта..", &TFind::Www, &TSearchPage::sSpeedButton14,
     "sSpeedButton14", std::nullopt},
    {&TSearchPage::sEEmail, "sEEmail", "E-mail..", &TFind::Email, &TSearchPage::sSpeedButton15,
     "sSpeedButton15", std::nullopt},
};

// Indices into kEdits in the order the all-edit handlers walk them:
// keyword, title, street, house, phone, e-mail, web, rubric.
constexpr int kAllOrder[] = {0, 1, 4, 5, 2, 7, 6, 3};
// The order the texts go back into the edits: keyword, title, phone, rubric, street, house, web, e-mail.
constexpr int kRestoreOrder[] = {0, 1, 2, 3, 4, 5, 6, 7};

// Dynamic property of each edit: 0 while it shows its placeholder, 1 once the text belongs to the
// user. The text alone can't tell, since the user may type the same words.
const char* const kTag = "Tag";

// Swallows the keyboard input that piled up while a search ran.
class KeySwallower : public QObject {
protected:
    // Installed on the application, so it sees the events of every object in its thread. Returning
    // true ends an event's delivery; paint, timer and mouse events still pass.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

// A key that changes an edit's text: a character, a deletion, a paste or a cut.
bool editsText(const QKeyEvent* key) {
    // Tab and Enter do carry text, but "\t" and "\r" are not printable, and arrow keys carry none,
    // so moving about leaves a placeholder alone. Backspace, Delete, Paste and Cut also lack
    // printable text and are tested by key.
    if (!key->text().isEmpty() && key->text().at(0).isPrint()) return true;
    return key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
           key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut);
}

// Finds the row by comparing pointers with the page's members, so an edit is known only after its
// member is assigned. Null is refused first because it would match a member that is still null.
const SearchEditEntry* entryOf(const TSearchPage& page, const QObject* edit) {
    if (edit == nullptr) return nullptr;
    for (const SearchEditEntry& s : kEdits)
        if (page.*s.edit == edit) return &s;
    return nullptr;
}

} // namespace

TSearchPage::TSearchPage(GuideShell& Shell, QWidget* Page, const SearchSuggestions* Suggestions)
    : shell_(Shell), suggestions_(Suggestions) {
    auto* grid = new QGridLayout(Page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const SearchEditEntry& s : kEdits) {
        auto* edit = new QLineEdit(Page);
        edit->setObjectName(QString::fromLatin1(s.name));
        // Assigned before the connections and the reset below: both reach entryOf, which would not
        // find the edit otherwise, and the placeholder would come out empty.
        this->*s.edit = edit;
        auto* reset = new QToolButton(Page);
        reset->setObjectName(QString::fromLatin1(s.resetName));
        reset->setText(QStringLiteral("×"));
        reset->setAutoRaise(true);
        // Reached with the mouse: Tab goes from edit to edit.
        reset->setFocusPolicy(Qt::NoFocus);
        this->*s.reset = reset;
        grid->addWidget(edit, row, 0);
        grid->addWidget(reset, row, 1);
        ++row;
        // textChanged also fires for changes made by code, unlike textEdited. The handlers depend
        // on that: a clear() empties the criterion as well.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { SearchEditChange(edit); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { sBFindClick(); });
        connect(reset, &QToolButton::clicked, this, [this, edit] { SearchEditReset(edit); });
        // The page filters its edits' focus and clicks; gone with the page, it
        // never sees an edit's last events while the window is deleted.
        edit->installEventFilter(this);
        SearchEditReset(edit);
    }
    sSpeedButton4 = new QToolButton(Page);
    sSpeedButton4->setObjectName(QStringLiteral("sSpeedButton4"));
    sSpeedButton4->setText(QStringLiteral("Показать подсказки"));
    sBFind = new QPushButton(QStringLiteral("Найти"), Page);
    sBFind->setObjectName(QStringLiteral("sBFind"));
    sBFind->setDefault(true);
    sBClear = new QPushButton(QStringLiteral("Очистить"), Page);
    sBClear->setObjectName(QStringLiteral("sBClear"));
    auto* buttons = new QHBoxLayout;
    // Its own room between the buttons: the grid's two pixels let framed buttons touch.
    buttons->setSpacing(6);
    buttons->addWidget(sSpeedButton4);
    buttons->addStretch(1);
    buttons->addWidget(sBClear);
    buttons->addWidget(sBFind);
    // After the loop row is 8, so the buttons span both columns of row 8, and the empty row 9
    // takes the spare height and keeps the edits at the top.
    grid->addLayout(buttons, row, 0, 1, 2);
    grid->setRowStretch(row + 1, 1);
    connect(sSpeedButton4, &QToolButton::clicked, this, [this] { sSpeedButton4Click(); });
    connect(sBFind, &QPushButton::clicked, this, [this] { sBFindClick(); });
    connect(sBClear, &QPushButton::clicked, this, [this] { sBClearClick(); });
}

bool TSearchPage::eventFilter(QObject* Watched, QEvent* Event) {
    auto* edit = qobject_cast<QLineEdit*>(Watched);
    if (entryOf(*this, edit) == nullptr) return false;
    if (Event->type() == QEvent::FocusIn) SearchEditEnter(edit);
    if (Event->type() == QEvent::FocusOut) SearchEditExit(edit);
    // A click on an edit that already has the focus brings no FocusIn, so the keyword edit is
    // handled here too.
    if (Event->type() == QEvent::MouseButtonPress && edit == sEMegaFind) ClearEdit(edit);
    // A placeholder put back while the edit keeps the focus (its reset button,
    // "Показать подсказки") goes at the first key that edits: the key then edits
    // the user's own text, never the placeholder.
    if (Event->type() == QEvent::KeyPress && EditTag(edit) == 0 && editsText(static_cast<QKeyEvent*>(Event)))
        SearchEditEnter(edit);
    // The event always goes on to the edit: a first key that removed the placeholder is then typed
    // into the emptied edit.
    return false;
}

QWidget* TSearchPage::suggestionList(SuggestionField Field) const {
    return suggestions_ != nullptr ? suggestions_->suggestionList(Field) : nullptr;
}

// An edit without the property reads as 0, the same as one showing its placeholder.
int TSearchPage::EditTag(const QLineEdit* Edit) {
    return Edit != nullptr ? Edit->property(kTag).toInt() : 0;
}

QString TSearchPage::PlaceholderOf(const QLineEdit* Edit) const {
    const SearchEditEntry* entry = entryOf(*this, Edit);
    return entry != nullptr ? QString::fromUtf8(entry->placeholder) : QString();
}

// Leaves the text alone, so a caller can clear the edit before it or set a text after it.
void TSearchPage::MarkEditTyped(QLineEdit* Edit) {
    if (Edit == nullptr) return;
    plat::SetEditLook(Edit, false, false);
    Edit->setProperty(kTag, 1);
}

void TSearchPage::ClearEdit(QObject* Sender) {
    plat::TakePlaceholderEdit(qobject_cast<QLineEdit*>(Sender));
}

// Does nothing once the tag is 1, so coming back to an edit keeps what the user typed.
void TSearchPage::SearchEditEnter(QLineEdit* Edit) {
    if (Edit == nullptr || EditTag(Edit) != 0) return;
    if (Edit == sEMegaFind || Edit == sETitle)
        if (QWidget* list = suggestionList(SuggestionField::Topic)) list->hide();
    // Fires SearchEditChange, which stores the empty text as the criterion of the current town.
    Edit->clear();
    MarkEditTyped(Edit);
}

// Changes what the edit shows but not its criterion, because SearchEditChange ignores the
// placeholder text. The old criterion stays in Find until enterSearchEdits drops it at the next
// search.
void TSearchPage::SearchEditReset(QLineEdit* Edit) {
    if (Edit == nullptr) return;
    Edit->setText(PlaceholderOf(Edit));
    plat::SetEditLook(Edit, true, Edit == sEMegaFind);
    Edit->setProperty(kTag, 0);
}

void TSearchPage::SearchEditExit(QLineEdit* Edit) {
    const SearchEditEntry* entry = entryOf(*this, Edit);
    if (entry == nullptr) return;
    if (QWidget* list = entry->suggestions ? suggestionList(*entry->suggestions) : nullptr) {
        QWidget* focus = QApplication::focusWidget();
        // The focus went into the edit's own suggestion list, so the user is still choosing: the
        // list stays open and a blank edit gets no placeholder yet.
        if (focus != nullptr && (focus == list || list->isAncestorOf(focus))) return;
        list->hide();
    }
    // Spaces alone count as empty: "  " gives way to the placeholder.
    if (plat::Trim(Edit->text()).isEmpty()) SearchEditReset(Edit);
}

void TSearchPage::SearchEditChange(QLineEdit* Edit) {
    const SearchEditEntry* entry = entryOf(*this, Edit);
    TTown* town = CurrentTown();
    if (entry == nullptr || town == nullptr || !town->Find) return;
    // Keeps a placeholder from being searched for as if it had been typed.
    if (Edit->text() == QString::fromUtf8(entry->placeholder)) return;
    (*town->Find).*entry->field = Edit->text();
}

void TSearchPage::EnterAllSearchEdits() {
    for (int i : kAllOrder) {
        QLineEdit* edit = this->*kEdits[i].edit;
        if (edit != nullptr && edit->text() == QString::fromUtf8(kEdits[i].placeholder)) SearchEditEnter(edit);
    }
}

// Must run before BuildSearchWhere. For example, after "Показать подсказки" the title edit shows
// its placeholder while Find.Title may still hold the earlier text; this empties it. Edits with
// tag 1 keep their criterion.
void TSearchPage::enterSearchEdits(TFind& Find) {
    for (int i : kAllOrder) {
        const SearchEditEntry& s = kEdits[i];
        QLineEdit* edit = this->*s.edit;
        if (edit == nullptr || EditTag(edit) != 0 || edit->text() != QString::fromUtf8(s.placeholder))
            continue;
        // The edit with the caret is emptied on screen too, ready for typing; its criterion is
        // cleared through textChanged.
        if (edit->hasFocus())
            SearchEditEnter(edit);
        else
            Find.*s.field = QString();
    }
}

void TSearchPage::ExitAllSearchEdits() {
    // Only the edits being left get their placeholders: the one with the caret
    // (after a search from a suggestion list) stays the user's.
    for (int i : kAllOrder)
        if (QLineEdit* edit = this->*kEdits[i].edit; edit != nullptr && !edit->hasFocus())
            SearchEditExit(edit);
}

void TSearchPage::sSpeedButton4Click() {
    if (QWidget* list = suggestionList(SuggestionField::Topic)) list->hide();
    for (const SearchEditEntry& s : kEdits) {
        QLineEdit* edit = this->*s.edit;
        // Edits with tag 0 already show their placeholder.
        if (edit != nullptr && EditTag(edit) == 1) SearchEditReset(edit);
    }
}

void TSearchPage::sBClearClick() {
    // Gives edits showing a placeholder tag 1 first. Cleared with tag 0, they would stay blank,
    // since sSpeedButton4Click resets only edits with tag 1. The clear() in between is what
    // empties the criteria; a reset alone would not.
    EnterAllSearchEdits();
    for (const SearchEditEntry& s : kEdits)
        if (QLineEdit* edit = this->*s.edit) edit->clear();
    sSpeedButton4Click();
}

void TSearchPage::RestoreSearchEdits(TTown& Town) {
    if (!Town.Find) return;
    for (int i : kRestoreOrder) {
        const SearchEditEntry& s = kEdits[i];
        QLineEdit* edit = this->*s.edit;
        if (edit == nullptr) continue;
        // A copy, because setText and clear below fire SearchEditChange, which writes to the
        // current town's criteria.
        const QString text = (*Town.Find).*s.field;
        if (text != QString::fromUtf8(s.placeholder)) {
            // An empty criterion leaves the tag as it is; ExitAllSearchEdits then puts the
            // placeholder into the blank edit unless it has the focus.
            if (!text.isEmpty()) MarkEditTyped(edit);
            edit->setText(text);
        } else {
            edit->clear();
        }
    }
    ExitAllSearchEdits();
}

// Posted key events are removed for all objects first, then processEvents fetches the input still
// waiting in the system while the filter swallows it. Otherwise keys pressed during a search would
// land in the edits, and a waiting Enter could start another search.
void TSearchPage::FlushKeyMessages() {
    KeySwallower swallower;
    qApp->installEventFilter(&swallower);
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&swallower);
}

void TSearchPage::sBFindClick() {
    TTown* town = CurrentTown();
    if (town == nullptr || !town->Ready || DataModule1 == nullptr) return;
    // While a suggestion list is open, Enter in an edit starts no search.
    for (SuggestionField list : {SuggestionField::Street, SuggestionField::House, SuggestionField::Topic})
        if (QWidget* w = suggestionList(list); w != nullptr && w->isVisible()) return;
    if (!town->Find) town->Find = std::make_unique<TFind>();
    if (!town->Base) town->Base = std::make_unique<TBase>();
    // The page goes with its window, which may close while the query runs.
    QPointer<TSearchPage> self(this);
    if (sBFind != nullptr) {
        sBFind->hide();
        // Paints at once; a posted update would wait until the query returns control to the event
        // loop.
        sBFind->repaint();
    }
    shell_.repaintProgressBar();
    try {
        enterSearchEdits(*town->Find);
        QString header;
        // The header changes only when BuildSearchWhere reports success. With an empty Where no
        // query runs and the card list stays as it is.
        if (BuildSearchWhere(*town->Find, header)) town->Base->Header = header;
        if (!town->Find->Where.isEmpty()) {
            plat::db::Query& q = DataModule1->QMain;
            // ShowAutoloadRubric uses the same query object, so the previous result is closed
            // before the statement and its parameters are replaced together.
            q.Close();
            TSearchSql search = SearchSql(*town, cardColumns_.Of(DataModule1->ADOConnection1));
            q.SQL = std::move(search.Sql);
            q.Parameters = std::move(search.Params);
            const TCardRows rows = RunCardQuery(q, *town);
            // With 3 rows the Mode is 1, with none it is 6; ShowAutoloadRubric passes 2 for its
            // empty result.
            if (self) showCardList(rows.RowCount > 0 ? 1 : 6);
        }
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
    }
    // Reached after a failure too, so the button returns and the edits are tidied either way. If
    // the page is gone, its members must not be touched.
    if (!self) return;
    if (sBFind != nullptr) sBFind->show();
    ExitAllSearchEdits();
    // Comes last because it processes events, which may run other handlers; nothing of the page is
    // used after it.
    FlushKeyMessages();
}

void TSearchPage::ShowAutoloadRubric() {
    TTown* town = CurrentTown();
    if (town == nullptr || DataModule1 == nullptr) return;
    if (!town->History) town->History = std::make_unique<THistory>();
    if (!town->Base) town->Base = std::make_unique<TBase>();
    town->History->LogoOnly = true;
    town->Base->Header = QStringLiteral("Текущая рубрика: Автозагрузка");
    plat::db::Query& q = DataModule1->QMain;
    q.Close();
    q.SQL = AutoloadStatement(cardColumns_.Of(DataModule1->ADOConnection1));
    // Drops the parameters a previous search may have left in the shared query.
    q.Parameters.clear();
    showCardList(RunCardQuery(q, *town).RowCount > 0 ? 1 : 2);
}

// The card list shows whichever town is current when the query is done.
void TSearchPage::showCardList(uint8_t Mode) {
    // The town is asked for again rather than passed in, since it may have changed during the
    // query; without one that has data, nothing is shown.
    if (TTown* town = CurrentTownWithData()) shell_.showCardList(*town, Mode);
}
