#include "mainwindow/form1.h"

#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "features/cards/search_clause.h"
#include "platform/dialogs.h"
#include "platform/event_hook.h"
#include "platform/richview_view.h"
#include "platform/rtl.h"
#include "platform/skin.h"
#include "towndata/data_module.h"
#include "towndata/town_ui.h"
#include "towndata/world.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The eight search edits: placeholder, criterion and reset button.
struct SearchEditEntry {
    QLineEdit* TForm1::*edit;
    const char* name;
    const char* placeholder;
    QString TFind::*field;
    QToolButton* TForm1::*reset;
    const char* resetName;
    const char* suggestions; // object name of the edit's suggestion list, or nullptr
};

const SearchEditEntry kEdits[] = {
    {&TForm1::sEMegaFind, "sEMegaFind", "Введите слово для поиска..", &TFind::Keyword, &TForm1::sSpeedButton13,
     "sSpeedButton13", nullptr},
    {&TForm1::sETitle, "sETitle", "Поиск по названию..", &TFind::Title, &TForm1::sSpeedButton20, "sSpeedButton20",
     nullptr},
    {&TForm1::sEPhone, "sEPhone", "№ телефона..", &TFind::Phone, &TForm1::sSpeedButton19, "sSpeedButton19", nullptr},
    {&TForm1::sETopic, "sETopic", "Поиск по рубрике..", &TFind::Topic, &TForm1::sSpeedButton18, "sSpeedButton18",
     "sLTopicBox"},
    {&TForm1::sEStreet, "sEStreet", "Поиск по улице..", &TFind::Street, &TForm1::sSpeedButton16, "sSpeedButton16",
     "sLStreetBox"},
    {&TForm1::sENumber, "sENumber", "№ дома..", &TFind::House, &TForm1::sSpeedButton21, "sSpeedButton21",
     "sLNumberBox"},
    {&TForm1::sEWWW, "sEWWW", "Адрес сайта..", &TFind::Www, &TForm1::sSpeedButton14, "sSpeedButton14", nullptr},
    {&TForm1::sEEmail, "sEEmail", "E-mail..", &TFind::Email, &TForm1::sSpeedButton15, "sSpeedButton15", nullptr},
};

// Indices into kEdits in the order the all-edit handlers walk them:
// keyword, title, street, house, phone, e-mail, web, rubric.
constexpr int kAllOrder[] = {0, 1, 4, 5, 2, 7, 6, 3};
// The order the texts go back into the edits: keyword, title, phone, rubric, street, house, web, e-mail.
constexpr int kRestoreOrder[] = {0, 1, 2, 3, 4, 5, 6, 7};

const char* const kTag = "Tag";


// Swallows the keyboard input that piled up while a search ran.
class KeySwallower : public QObject {
protected:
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

const SearchEditEntry* entryOf(const TForm1& form, const QLineEdit* edit) {
    if (edit == nullptr) return nullptr;
    for (const SearchEditEntry& s : kEdits)
        if (form.*s.edit == edit) return &s;
    return nullptr;
}

QWidget* windowChild(const QWidget* window, const char* name) {
    return name != nullptr && window != nullptr ? window->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

void setLook(QLineEdit* edit, bool grey, bool bold) {
    plat::SetPlaceholderLook(edit, grey);
    QFont font = edit->font();
    font.setBold(bold);
    font.setItalic(false);
    font.setUnderline(false);
    edit->setFont(font);
}

} // namespace

int TForm1::EditTag(const QLineEdit* Edit) {
    return Edit != nullptr ? Edit->property(kTag).toInt() : 0;
}

QString TForm1::PlaceholderOf(const QLineEdit* Edit) const {
    const SearchEditEntry* entry = entryOf(*this, Edit);
    return entry != nullptr ? QString::fromUtf8(entry->placeholder) : QString();
}

void TForm1::MarkEditTyped(QLineEdit* Edit) {
    if (Edit == nullptr) return;
    setLook(Edit, false, false);
    Edit->setProperty(kTag, 1);
}

void TForm1::ClearEdit(QObject* Sender) {
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    if (edit == nullptr || EditTag(edit) != 0) return;
    edit->clear();
    MarkEditTyped(edit);
}

void TForm1::SearchEditEnter(QLineEdit* Edit) {
    if (Edit == nullptr || EditTag(Edit) != 0) return;
    if (Edit == sEMegaFind || Edit == sETitle)
        if (QWidget* list = windowChild(this, "sLTopicBox")) list->hide();
    Edit->clear();
    MarkEditTyped(Edit);
}

void TForm1::SearchEditReset(QLineEdit* Edit) {
    if (Edit == nullptr) return;
    Edit->setText(PlaceholderOf(Edit));
    setLook(Edit, true, Edit == sEMegaFind);
    Edit->setProperty(kTag, 0);
}

void TForm1::SearchEditExit(QLineEdit* Edit) {
    const SearchEditEntry* entry = entryOf(*this, Edit);
    if (entry == nullptr) return;
    if (QWidget* list = windowChild(this, entry->suggestions)) {
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && (focus == list || list->isAncestorOf(focus))) return;
        list->hide();
    }
    if (plat::Trim(Edit->text()).isEmpty()) SearchEditReset(Edit);
}

void TForm1::SearchEditChange(QLineEdit* Edit) {
    const SearchEditEntry* entry = entryOf(*this, Edit);
    TTown* town = CurrentTown();
    if (entry == nullptr || town == nullptr || !town->Find) return;
    if (Edit->text() == QString::fromUtf8(entry->placeholder)) return;
    (*town->Find).*entry->field = Edit->text();
}

void TForm1::EnterAllSearchEdits() {
    for (int i : kAllOrder) {
        QLineEdit* edit = this->*kEdits[i].edit;
        if (edit != nullptr && edit->text() == QString::fromUtf8(kEdits[i].placeholder)) SearchEditEnter(edit);
    }
}

void TForm1::ExitAllSearchEdits() {
    for (int i : kAllOrder)
        SearchEditExit(this->*kEdits[i].edit);
}

void TForm1::sSpeedButton4Click() {
    if (QWidget* list = windowChild(this, "sLTopicBox")) list->hide();
    for (const SearchEditEntry& s : kEdits) {
        QLineEdit* edit = this->*s.edit;
        if (edit != nullptr && EditTag(edit) == 1) SearchEditReset(edit);
    }
}

void TForm1::sBClearClick() {
    EnterAllSearchEdits();
    for (const SearchEditEntry& s : kEdits)
        if (QLineEdit* edit = this->*s.edit) edit->clear();
    sSpeedButton4Click();
}

void TForm1::RestoreSearchEdits(TTown& Town) {
    if (!Town.Find) return;
    for (int i : kRestoreOrder) {
        const SearchEditEntry& s = kEdits[i];
        QLineEdit* edit = this->*s.edit;
        if (edit == nullptr) continue;
        const QString text = (*Town.Find).*s.field;
        if (text != QString::fromUtf8(s.placeholder)) {
            if (!text.isEmpty()) MarkEditTyped(edit);
            edit->setText(text);
        } else {
            edit->clear();
        }
    }
    ExitAllSearchEdits();
}

void TForm1::FlushKeyMessages() {
    KeySwallower swallower;
    qApp->installEventFilter(&swallower);
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&swallower);
}

void TForm1::sBFindClick() {
    TTown* town = CurrentTown();
    if (town == nullptr || !town->Ready || DataModule1 == nullptr) return;
    for (const char* list : {"sLStreetBox", "sLNumberBox", "sLTopicBox"})
        if (QWidget* w = windowChild(this, list); w != nullptr && w->isVisible()) return;
    if (!town->Find) town->Find = std::make_unique<TFind>();
    if (!town->Base) town->Base = std::make_unique<TBase>();
    QPointer<TForm1> self(this);
    if (sBFind != nullptr) {
        sBFind->hide();
        sBFind->repaint();
    }
    if (sProgressBar1 != nullptr) sProgressBar1->repaint();
    try {
        EnterAllSearchEdits();
        QString header;
        if (BuildSearchWhere(*town->Find, header)) town->Base->Header = header;
        if (!town->Find->Where.isEmpty()) {
            plat::db::Query& q = DataModule1->QMain;
            q.Close();
            q.SQL = SearchStatement(town->Find->Where, CardColumns(DataModule1->ADOConnection1));
            q.Parameters = town->Find->WhereParams;
            q.Open();
            if (self) ShowCardList(q.RecordCount() > 0 ? 1 : 6);
        }
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
    }
    if (!self) return;
    if (sBFind != nullptr) sBFind->show();
    ExitAllSearchEdits();
    FlushKeyMessages();
}

void TForm1::ShowAutoloadRubric() {
    TTown* town = CurrentTown();
    if (town == nullptr || DataModule1 == nullptr) return;
    if (!town->History) town->History = std::make_unique<THistory>();
    if (!town->Base) town->Base = std::make_unique<TBase>();
    town->History->LogoOnly = true;
    town->Base->Header = QStringLiteral("Текущая рубрика: Автозагрузка");
    plat::db::Query& q = DataModule1->QMain;
    q.Close();
    q.SQL = AutoloadStatement(CardColumns(DataModule1->ADOConnection1));
    q.Parameters.clear();
    q.Open();
    ShowCardList(q.RecordCount() > 0 ? 1 : 2);
}

void TForm1::sPageControl1Change() {
    auto* pages = qobject_cast<QTabWidget*>(windowChild(this, "sPageControl1"));
    TTown* town = CurrentTown();
    if (pages == nullptr) return;
    // Page object name, its module button and the panel height.
    struct PageButton {
        const char* page;
        const char* button;
        int height;
    };
    static const PageButton kPages[] = {{"sTabSheet1", "TopicButton", 265}, {"sTabSheet2", "ToolButton", 265},
                                        {"TabTransp", "TranspButton", 265}, {"TabTransp1", "TranspButton", 265},
                                        {"Bookmarks", "BookmarkBtn", 265},  {"sTabSheet3", "NedvBtn", 300}};
    const QWidget* current = pages->currentWidget();
    const PageButton* picked = nullptr;
    for (const PageButton& p : kPages)
        if (current != nullptr && current->objectName() == QLatin1String(p.page)) picked = &p;
    if (picked == nullptr) return;
    for (const char* button : {"TopicButton", "ToolButton", "TranspButton", "BookmarkBtn", "NedvBtn"})
        if (auto* b = qobject_cast<QAbstractButton*>(windowChild(this, button)))
            b->setChecked(qstrcmp(button, picked->button) == 0);
    if (QWidget* panel = windowChild(this, "sToolPanel")) panel->resize(panel->width(), picked->height);
    if (town != nullptr && town->Options) town->Options->ToolPage = ToolPageOf(current);
    if (town != nullptr && qstrcmp(picked->page, "sTabSheet3") == 0) townUi().ConnectRealty(*town);
    if (town != nullptr && town->Options && town->Options->VerTrnsp == 1 && qstrcmp(picked->button, "TranspButton") == 0)
        LoadStationNames(*town);
}

void TForm1::BuildSearchPage(QWidget* page) {
    if (page == nullptr || sEMegaFind != nullptr) return;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const SearchEditEntry& s : kEdits) {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(s.name));
        this->*s.edit = edit;
        auto* reset = new QToolButton(page);
        reset->setObjectName(QString::fromLatin1(s.resetName));
        reset->setText(QStringLiteral("×"));
        reset->setAutoRaise(true);
        // Reached with the mouse: Tab goes from edit to edit.
        reset->setFocusPolicy(Qt::NoFocus);
        this->*s.reset = reset;
        grid->addWidget(edit, row, 0);
        grid->addWidget(reset, row, 1);
        ++row;
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { SearchEditChange(edit); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { sBFindClick(); });
        connect(reset, &QToolButton::clicked, this, [this, edit] { SearchEditReset(edit); });
        new EventHook(edit, [this, edit](QEvent* event) {
            if (event->type() == QEvent::FocusIn) SearchEditEnter(edit);
            if (event->type() == QEvent::FocusOut) SearchEditExit(edit);
            if (event->type() == QEvent::MouseButtonPress && edit == sEMegaFind) ClearEdit(edit);
            return false;
        });
        SearchEditReset(edit);
    }
    sSpeedButton4 = new QToolButton(page);
    sSpeedButton4->setObjectName(QStringLiteral("sSpeedButton4"));
    sSpeedButton4->setText(QStringLiteral("Показать подсказки"));
    sBFind = new QPushButton(QStringLiteral("Найти"), page);
    sBFind->setObjectName(QStringLiteral("sBFind"));
    sBFind->setDefault(true);
    sBClear = new QPushButton(QStringLiteral("Очистить"), page);
    sBClear->setObjectName(QStringLiteral("sBClear"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sSpeedButton4);
    buttons->addStretch(1);
    buttons->addWidget(sBClear);
    buttons->addWidget(sBFind);
    grid->addLayout(buttons, row, 0, 1, 2);
    grid->setRowStretch(row + 1, 1);
    connect(sSpeedButton4, &QToolButton::clicked, this, [this] { sSpeedButton4Click(); });
    connect(sBFind, &QPushButton::clicked, this, [this] { sBFindClick(); });
    connect(sBClear, &QPushButton::clicked, this, [this] { sBClearClick(); });
    // Escape on the page clears, as the cancel button of the panel.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, [this] { sBClearClick(); });
    for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(w)) {
            if (pages->objectName() == QLatin1String("sPageControl1"))
                connect(pages, &QTabWidget::currentChanged, this, [this] { sPageControl1Change(); });
            break;
        }
}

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
    const auto comment = [this](int command) {
        return [this, command] {
            TTown* town = CurrentTown();
            if (town != nullptr) callHook(CardListHooks.CommentCommand, *town, command, N4->data().toInt());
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

    new EventHook(page, [this](QEvent* event) {
        if (event->type() == QEvent::Show) stsSpravShow();
        return false;
    });
}
