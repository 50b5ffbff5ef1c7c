// Real estate in the main window: the search page of the tool panel, the
// results tab, and the operations on the current town's ndv.db.
#include "mainwindow/card_list.h"
#include "mainwindow/form1.h"
#include "mainwindow/realty.h"
#include "mainwindow/rv_styles.h"
#include "mainwindow/tool_icons.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/richview_view.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "mainwindow/module_update_dialog.h"
#include "towndata/town_ui.h"
#include "towndata/world.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Blanks as Trim removes them, for the agency names stored in the listings.
const char* const kTrimmed = "TRIM(id_agent, char(32, 9, 10, 13))";

// Compares addresses only and never dereferences the argument, so it may be called with a pointer
// to a town that has since been destroyed. Code that has let events run uses it before touching
// the town again.
bool townAlive(const TTown* town) {
    if (World == nullptr) return false;
    return std::any_of(World->Towns.begin(), World->Towns.end(),
                       [&](const auto& t) { return t.get() == town; });
}

// Creates the town's TBase on first use, so callers get a valid reference even for a town whose
// listings were never loaded.
TBase& baseOf(TTown& town) {
    if (!town.Base) town.Base = std::make_unique<TBase>();
    return *town.Base;
}

// Closes the query before giving it new SQL. The parameters are replaced as a whole, so a call
// without any also drops those of the previous statement.
void openQuery(plat::db::Query& q, const QString& sql, plat::db::Params params = {}) {
    q.Close();
    q.SQL = sql;
    q.Parameters = std::move(params);
    q.Open();
}

// After a query of ADONedvQuery: the sort picked in the results tab, then mode 0.
void showQueried(TTown& town, const QString& before, const QString& after = {}) {
    TBase& base = baseOf(town);
    // The row count decides the view. No rows clears the header and shows mode 1; otherwise the
    // count goes between the two texts, so 12 rows with "Найдено: (" and ")" give "Найдено: (12)".
    const int rows = DataModule1->ADONedvQuery.RecordCount();
    if (rows == 0) {
        base.NedvHeader.clear();
        ShowRealty(town, 1);
        return;
    }
    // Position 0 of the sort box leaves the rows in the order they have; only later positions sort
    // here.
    const int sort = Form1 != nullptr ? Form1->scbNedvSort->currentIndex() : 0;
    if (sort > 0) SortNedv(base.Nedv, sort);
    base.NedvHeader = before + QString::number(rows) + after;
    ShowRealty(town, 0);
}

// The card logo notes go before the markers placed under them.
void placeNedvMarkers(TTown& town) {
    townUi().ClearLogoNotes(town);
    townUi().ClearOrgMarkers(town);
    townUi().PutNedvMarkers(town);
}

} // namespace

// ---- Operations on the town's listings

void CloseRealty() {
    // Both queries are closed before the connection they run on. ConnectRealty calls this before
    // each new connection, and the update handler calls it to release the database file.
    if (DataModule1 == nullptr) return;
    DataModule1->ADONedvQuery.Close();
    DataModule1->ADONedv.Close();
    DataModule1->ADONedvConnect.Close();
}

// Opens the town's ndv.db and fills the search page from it: listing types, districts and
// agencies. The outcome is left in NedvHeader, and failures derived from std::exception are turned
// into a header text, so callers need no handler of their own. It can be called repeatedly, since
// each call that finds the file reconnects from the start.
void ConnectRealty(TTown& town) {
    if (Form1 == nullptr || DataModule1 == nullptr || Form1->scbNedvTypes == nullptr) return;
    TForm1& f = *Form1;
    TBase& base = baseOf(town);
    // Without the file there is nothing to search, so the type list and the find button are
    // disabled. A later successful connection enables them again.
    if (plat::findFileCaseInsensitive(town.Folder, QStringLiteral("ndv.db")).isEmpty()) {
        base.NedvHeader = QStringLiteral("Загрузите с сайта модуль Недвижимость");
        f.scbNedvTypes->setEnabled(false);
        f.sbNedvFind->setEnabled(false);
        return;
    }
    try {
        CloseRealty();
        TDataModule1::ConnectTownDb(DataModule1->ADONedvConnect, town, QStringLiteral("ndv.db"));
        plat::db::Query& q = DataModule1->ADONedv;
        // Reads one kind of row from the sprav table, ordered by valueA: kind 1 gives the listing
        // types and kind 0 the districts. Both readings reuse ADONedv, so the rows are copied out
        // before the next query replaces them.
        const auto readSprav = [&](int kind) {
            openQuery(q, QStringLiteral("SELECT * FROM sprav WHERE typeA = %1 ORDER BY valueA").arg(kind));
            RefArray<TNedvType> rows;
            for (q.First(); !q.Eof(); q.Next()) {
                auto t = std::make_shared<TNedvType>();
                t->Id = q.FieldByName(QStringLiteral("id")).AsInteger();
                t->Name = q.FieldByName(QStringLiteral("nameA")).AsString();
                t->Value = q.FieldByName(QStringLiteral("valueA")).AsInteger();
                rows.push_back(std::move(t));
            }
            return rows;
        };
        RefArray<TNedvType> types = readSprav(1);
        f.scbNedvTypes->clear();
        if (!types.empty()) {
            base.NedvTypes = std::move(types);
            for (const auto& t : base.NedvTypes)
                f.scbNedvTypes->addItem(t->Name, t->Value);
            f.scbNedvTypes->setCurrentIndex(0);
        }
        RefArray<TNedvArea> areas = readSprav(0);
        if (!areas.empty()) {
            base.NedvAreas = std::move(areas);
            // The number of boxes is fixed, so districts are matched to them by position. With
            // three districts the first three boxes are shown and ticked and the rest are hidden;
            // districts beyond the last box get none.
            for (size_t i = 0; i < f.NedvAreaBoxes.size(); ++i) {
                QCheckBox* box = f.NedvAreaBoxes[i];
                if (i < base.NedvAreas.size()) {
                    box->setText(base.NedvAreas[i]->Name);
                    // The search handler reads this Tag back to build its district filter, so it
                    // must hold the district's Value and not its position.
                    box->setProperty("Tag", base.NedvAreas[i]->Value);
                    box->setChecked(true);
                    box->setVisible(true);
                } else {
                    box->setVisible(false);
                }
            }
        }
        base.NedvHeader = QStringLiteral("Недвижимость");
        f.scbNedvTypes->setEnabled(true);
        f.sbNedvFind->setEnabled(true);
        // The agencies are read through the connection just opened, and inside the try block, so a
        // failure there also ends in the header text below.
        LoadNedvAgents(town);
    } catch (const std::exception&) {
        base.NedvHeader = QStringLiteral("Невозможно подключиться к базе недвижимости");
    }
}

// Rebuilds the town's agency list from the agent table or, when that table has no rows, from the
// agency names found in the listings. The connection must already be open, and database errors
// pass to the caller except for the two optional columns.
void LoadNedvAgents(TTown& town) {
    TBase& base = baseOf(town);
    base.NedvAgents.clear();
    plat::db::Query& q = DataModule1->ADONedv;
    openQuery(q, QStringLiteral("SELECT * FROM agent"));
    if (!q.IsEmpty()) {
        // Both columns are optional: their presence is checked once before the loop, and an absent
        // one leaves the agent's default value.
        const bool hasCount = q.HasField(QStringLiteral("countnedv"));
        const bool hasPicture = q.HasField(QStringLiteral("pict"));
        for (q.First(); !q.Eof(); q.Next()) {
            auto a = std::make_shared<TNedvAgent>();
            a->Id = q.FieldByName(QStringLiteral("id")).AsInteger();
            a->Name = plat::Trim(q.FieldByName(QStringLiteral("name")).AsString());
            try {
                // An unreadable count becomes 0 instead of ending the whole load; the picture
                // below is treated likewise and becomes empty.
                if (hasCount) a->Count = q.FieldByName(QStringLiteral("countnedv")).AsInteger();
            } catch (const plat::db::DbError&) {
                a->Count = 0;
            }
            try {
                if (hasPicture) a->Picture = q.FieldByName(QStringLiteral("pict")).AsBytes();
            } catch (const plat::db::DbError&) {
                a->Picture.clear();
            }
            // Bytes that do not decode as PNG leave a null image. The agency stays in the list all
            // the same, with its raw picture data.
            if (!a->Picture.isEmpty() && !a->Image.loadFromData(a->Picture, "PNG")) a->Image = QImage();
            base.NedvAgents.push_back(std::move(a));
        }
    } else {
        // Names compared as the original's database did: trimmed, without regard to
        // case; sorted so that the running ids stay the same from run to run.
        openQuery(q,
                  QStringLiteral("SELECT MIN(%1) AS name, COUNT(*) AS n FROM nedv WHERE id_agent IS NOT NULL "
                                 "GROUP BY %1 COLLATE RU ORDER BY name COLLATE RU, name")
                      .arg(QLatin1String(kTrimmed)));
        // The position also advances over rows skipped for a blank name, because the loop header
        // increments it after a continue. If the first group is blank, the first agency kept has
        // Id 1, not 0.
        int32_t position = 0;
        for (q.First(); !q.Eof(); q.Next(), ++position) {
            const QString name = plat::Trim(q.FieldByName(QStringLiteral("name")).AsString());
            if (name.isEmpty()) continue;
            auto a = std::make_shared<TNedvAgent>();
            a->Id = position;
            a->Name = name;
            a->Count = q.FieldByName(QStringLiteral("n")).AsInteger();
            base.NedvAgents.push_back(std::move(a));
        }
    }
    if (Form1 != nullptr && Form1->scbAgent != nullptr) {
        // The combo box is emptied first, so reloading does not add the names twice. Its items
        // follow the order of NedvAgents.
        Form1->scbAgent->clear();
        for (const auto& a : base.NedvAgents)
            Form1->scbAgent->addItem(a->Name);
    }
}

// Runs the unfiltered query over nedv and shows the result with its count in brackets. The
// connection has to be open, as nothing here opens it.
void ShowAllNedv(TTown& town) {
    if (DataModule1 == nullptr) return;
    openQuery(DataModule1->ADONedvQuery, QStringLiteral("SELECT * FROM nedv"));
    showQueried(town, QStringLiteral("Найдено: ("), QStringLiteral(")"));
}

// Shows the listings of one agency. The name is trimmed here and the stored name is trimmed in the
// SQL, so blanks around either do not prevent a match. It is passed as a parameter, so quotes in a
// name cannot break the statement. A blank name leaves the view as it is.
void ShowAgentNedv(TTown& town, const QString& Name) {
    const QString name = plat::Trim(Name);
    if (name.isEmpty() || DataModule1 == nullptr) return;
    openQuery(DataModule1->ADONedvQuery,
              QStringLiteral("SELECT * FROM nedv WHERE %1 = :agent COLLATE RU").arg(QLatin1String(kTrimmed)),
              {{QStringLiteral("agent"), name}});
    showQueried(town, name + QStringLiteral(" ("), QStringLiteral(")"));
}

// Narrows the listings already in memory to the given ids without querying the database. Each
// listing is set either way, so the ids of an earlier call do not linger. When no id can be read
// from the text, the visibility flags stay as they were and the list is just drawn again.
void ShowNedvByIds(TTown& town, const QString& Ids) {
    const std::vector<int32_t> ids = NedvIdsOf(Ids);
    if (!ids.empty())
        for (const auto& n : baseOf(town).Nedv)
            n->Visible = std::find(ids.begin(), ids.end(), n->Id) != ids.end();
    ShowRealty(town, 0);
}

// Builds the results document for the given mode, places the map markers and brings the results
// tab to the front. Events are processed midway, so the form or the town may be gone before it
// returns; callers that go on using the town must check it again.
void ShowRealty(TTown& town, uint8_t Mode) {
    TBase& base = baseOf(town);
    // The flag turns away nested calls: processing events or switching the tab below can lead back
    // here while the document is still being built.
    if (base.NedvRendering || Form1 == nullptr || Form1->rvNedvView == nullptr) return;
    // A QPointer turns null when the form is destroyed, so the check after processing events can
    // notice it; a plain pointer would dangle.
    QPointer<TForm1> form = Form1;
    base.NedvRendering = true;
    // Clears the flag on each way out, exceptions included; otherwise the town's view could never
    // be drawn again. The town is looked up first, because it may have been removed while events
    // ran.
    struct Done {
        TTown* town;
        ~Done() {
            if (townAlive(town) && town->Base) town->Base->NedvRendering = false;
        }
    } done{&town};

    plat::RichView* view = form->rvNedvView;
    view->Clear();
    if (form->sBannerPanel->property("Tag").toInt() == 1) form->sSpeedButton5->click();
    TRealtyContext context;
    context.Base = &base;
    // Default options for a town that has none. They are declared at function level because the
    // context keeps only a pointer to them while the document is built.
    TOptions fallback;
    context.Options = town.Options ? town.Options.get() : &fallback;
    if (Mode == 2 && !form->NedvBtn->icon().isNull())
        context.ButtonPicture = form->NedvBtn->icon().pixmap(16, 16).toImage();
    BuildRealtyDocument(view->Data(), context, Mode);
    view->Format();
    // Handlers run here can close the window or remove the town. From this point neither the base
    // reference nor the town may be used until the next line has checked both.
    QCoreApplication::processEvents();
    if (form.isNull() || !townAlive(&town)) return;
    placeNedvMarkers(town);
    // Changing the tab fires currentChanged and so stsNedvShow, which calls ShowRealty again. That
    // inner call returns at once because NedvRendering is still set.
    if (form->spcNavigate->currentWidget() != form->stsNedv)
        form->spcNavigate->setCurrentWidget(form->stsNedv);
}

// Carries out a click on a link of the results document, chosen by its text style. sAgentShow
// takes the agency name from the link text, while sAgentLoad looks it up by the id in tag. An
// unknown id or style does nothing.
void NedvLink(TTown& town, int style, int32_t tag, const QString& text) {
    TBase& base = baseOf(town);
    switch (style) {
    case rvs::sAgentShow:
        ShowAgentNedv(town, text);
        break;
    case rvs::sAgentLoad:
        for (const auto& a : base.NedvAgents)
            if (a->Id == tag) {
                ShowAgentNedv(town, a->Name);
                break;
            }
        break;
    case rvs::sAllAgents:
        // The header of the last search is cleared, as it does not belong to the view opened next.
        base.NedvHeader.clear();
        ShowRealty(town, 2);
        break;
    case rvs::sAllListings:
        base.NedvHeader.clear();
        ShowAllNedv(town);
        break;
    default:
        break;
    }
}

// Flips one listing between expanded and collapsed, then redraws the view in its current mode. An
// unknown id changes no listing, but the redraw still takes place.
void NedvCellClick(TTown& town, int32_t listingId) {
    TBase& base = baseOf(town);
    for (const auto& n : base.Nedv)
        if (n->Id == listingId) {
            n->Expanded = !n->Expanded;
            break;
        }
    // Mode -1 means that nothing has been shown yet. It must not reach the cast, which would turn
    // it into 255.
    if (base.NedvMode != -1) ShowRealty(town, static_cast<uint8_t>(base.NedvMode));
}

// ---- The page and the results tab

void TForm1::BuildRealtyPage() {
    // The page is built once: scbNedvTypes doubles as the sign that this has been done, so a
    // second call cannot create the controls or connect the signals again.
    if (sTabSheet3 == nullptr || scbNedvTypes != nullptr) return;
    QWidget* page = sTabSheet3;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(3);
    // The page is 300 pixels high: the groups keep their frames tight.
    const auto tight = [](QLayout* l) {
        l->setContentsMargins(6, 1, 6, 2);
        l->setSpacing(0);
        return l;
    };

    sGroupBox2 = new QGroupBox(QStringLiteral("Раздел"), page);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    scbNedvTypes = new QComboBox(sGroupBox2);
    scbNedvTypes->setObjectName(QStringLiteral("scbNedvTypes"));
    tight(new QVBoxLayout(sGroupBox2))->addWidget(scbNedvTypes);
    grid->addWidget(sGroupBox2, 0, 0, 1, 2);

    sgbNedvArea = new QGroupBox(QStringLiteral("Выберите район:"), page);
    sgbNedvArea->setObjectName(QStringLiteral("sgbNedvArea"));
    auto* areas = new QGridLayout(sgbNedvArea);
    tight(areas);
    areas->setHorizontalSpacing(6);
    // Numbers for the object names, by position: the third box becomes sCheckBox6. The gap from 8
    // to 13 belongs to the room boxes below. The table needs an entry for each element of
    // NedvAreaBoxes.
    static const int kAreaBoxes[] = {1, 2, 6, 4, 5, 3, 7, 14, 15, 16};
    for (size_t i = 0; i < NedvAreaBoxes.size(); ++i) {
        auto* box = new QCheckBox(sgbNedvArea);
        box->setObjectName(QStringLiteral("sCheckBox%1").arg(kAreaBoxes[i]));
        box->setVisible(false);
        // Four to a row, and the buttons beside the rooms: five rows of boxes did not fit
        // the page's height and were squeezed into each other.
        areas->addWidget(box, static_cast<int>(i / 4), static_cast<int>(i % 4));
        NedvAreaBoxes[i] = box;
    }
    grid->addWidget(sgbNedvArea, 1, 0, 1, 2);

    sgbNedvKomn = new QGroupBox(QStringLiteral("Количество комнат:"), page);
    sgbNedvKomn->setObjectName(QStringLiteral("sgbNedvKomn"));
    auto* rooms = new QGridLayout(sgbNedvKomn);
    tight(rooms);
    rooms->setHorizontalSpacing(6);
    static const char* const kRooms[] = {"Комнаты", "1-комн.",         "2-комн.",
                                         "3-комн.", "4-комн. и более", "Частные дома"};
    for (size_t i = 0; i < NedvRoomBoxes.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kRooms[i]), sgbNedvKomn);
        box->setObjectName(QStringLiteral("sCheckBox%1").arg(8 + static_cast<int>(i)));
        box->setChecked(true);
        // Filled column by column, three to a column: index 4, "4-комн. и более", lands in row 1
        // of column 1. The index is also the position the search handler uses in filter.Rooms.
        rooms->addWidget(box, static_cast<int>(i % 3), static_cast<int>(i / 3));
        NedvRoomBoxes[i] = box;
    }
    grid->addWidget(sgbNedvKomn, 2, 0);

    sGroupBox1 = new QGroupBox(QStringLiteral("Цена"), page);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto* price = new QGridLayout(sGroupBox1);
    tight(price);
    int priceRow = 0;
    // Numbers only: digits with one "," or "." and blanks around.
    auto* numbers = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\s*\\d*([.,]\\d*)?\\s*$")), sGroupBox1);
    // Each tuple carries the address of a member, so that the loop can store the new edit field in
    // it.
    for (auto [slot, name, label] : {std::tuple{&seNedvPriceBeg, "seNedvPriceBeg", "от: "},
                                     std::tuple{&seNedvPriceEnd, "seNedvPriceEnd", "до: "}}) {
        price->addWidget(new QLabel(QString::fromUtf8(label), sGroupBox1), priceRow, 0);
        *slot = new QLineEdit(sGroupBox1);
        (*slot)->setObjectName(QString::fromLatin1(name));
        (*slot)->setValidator(numbers);
        price->addWidget(*slot, priceRow++, 1);
        // The find button is created further down. The lambda reads the member only when Enter is
        // pressed, by which time it is set.
        connect(*slot, &QLineEdit::returnPressed, this, [this] { sbNedvFind->click(); });
    }
    auto* side = new QVBoxLayout;
    side->setSpacing(3);
    side->addWidget(sGroupBox1);
    grid->addLayout(side, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    sbNedvUpdate = new QPushButton(QStringLiteral("Обновление"), page);
    sbNedvUpdate->setObjectName(QStringLiteral("sbNedvUpdate"));
    sbNedvFind = new QPushButton(QStringLiteral("Найти"), page);
    sbNedvFind->setObjectName(QStringLiteral("sbNedvFind"));
    sbNedvFind->setDefault(true);
    buttons->addWidget(sbNedvUpdate);
    buttons->addWidget(sbNedvFind);
    side->addLayout(buttons);
    grid->setRowStretch(3, 1);

    // This box is never shown by the code here; LoadNedvAgents fills it with the agency names.
    scbAgent = new QComboBox(page);
    scbAgent->setObjectName(QStringLiteral("scbAgent"));
    scbAgent->setVisible(false);

    scbNedvSort->addItems(
        {QStringLiteral("Количеству комнат"), QStringLiteral("Адресу"), QStringLiteral("Цене")});
    // The items and the first position are set before currentIndexChanged is connected below, so
    // filling the box does not start a sort.
    scbNedvSort->setCurrentIndex(0);
    rvNedvView->Style = &RVStyle1;
    rvNedvView->SetColor(plat::clWhite);
    rvNedvView->SetNoHScroll(true);
    rvNedvView->OnJump = [this](plat::RichView* sender, int id) { rvFullJump(sender, id); };
    rvNedvView->OnRVMouseUp = [this](plat::RichView* sender, Qt::MouseButton button, Qt::KeyboardModifiers,
                                     int, int x, int y) { rvFullRVMouseUp(sender, button, x, y); };

    // A failure of a handler ends in a message box, as an unhandled one would.
    const auto guarded = [](auto f) {
        // The handler is captured by value, because the connection outlives this function's local
        // variables.
        return [f] {
            try {
                f();
            } catch (const std::exception& e) {
                plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
            }
        };
    };
    connect(sbNedvFind, &QPushButton::clicked, this, guarded([this] { sbNedvFindClick(); }));
    connect(sbNedvUpdate, &QPushButton::clicked, this, guarded([this] { sbNedvUpdateClick(); }));
    NedvBtn->setToolTip(QStringLiteral("Недвижимость"));
    NedvBtn->setIcon(QIcon(QPixmap::fromImage(ToolIcon(kRealEstateIcon))));
    NedvBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(NedvBtn, &QToolButton::clicked, this, [this] { NedvBtnClick(); });
    connect(scbNedvSort, &QComboBox::currentIndexChanged, this,
            [this](int index) { scbNedvSortChange(index); });
    connect(spcNavigate, &QTabWidget::currentChanged, this, [this] {
        if (spcNavigate->currentWidget() == stsNedv) stsNedvShow();
    });
    RealtyHooks.CheckUpdate = [](TTown&) {
        // Without the update dialog there is nothing to offer, so the answer is Latest. When the
        // dialog offers nothing, CheckFailed tells a failed check from an up-to-date base.
        if (fUpdate == nullptr) return TRealtyHooks::Check::Latest;
        if (fUpdate->CheckUpdate(1)) return TRealtyHooks::Check::Offered;
        return fUpdate->CheckFailed ? TRealtyHooks::Check::Failed : TRealtyHooks::Check::Latest;
    };
    // Runs the dialog modally and returns true only when it was accepted. The version text is left
    // untouched otherwise.
    RealtyHooks.ShowUpdate = [](TTown&, QString& version) {
        if (fUpdate == nullptr || fUpdate->exec() != QDialog::Accepted) return false;
        version = fUpdate->sEdit2->text();
        return true;
    };
}

// Opens the real estate page in the tool panel, or hides the panel if it already shows that page.
// The choice is kept in the town's ToolPage, as 4 for this page and -1 for a closed panel.
void TForm1::NedvBtnClick() {
    TTown* town = CurrentTownWithData();
    sToolPanel->resize(sToolPanel->width(), 300);
    if (sToolPanel->isVisible() && sPageControl1->currentWidget() == sTabSheet3) {
        sToolPanel->hide();
        if (town != nullptr) town->Options->ToolPage = -1;
    } else {
        if (!sToolPanel->isVisible()) {
            sToolPanel->show();
            sToolPanel->raise();
        }
        sPageControl1->setCurrentWidget(sTabSheet3);
        if (town != nullptr) {
            town->Options->ToolPage = 4;
            // The database is reopened each time the page is brought up, so the lists match the
            // file now in the town's folder.
            ConnectRealty(*town);
        }
    }
    sPageControl1->update();
}

// Collects the page's settings in a filter, has NedvCondition turn them into SQL with parameters,
// and shows the rows found. Input errors end the search before the current query is touched.
void TForm1::sbNedvFindClick() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    TNedvFilter filter;
    // With nothing selected the filter keeps its default TypePosition instead of receiving -1.
    if (scbNedvTypes->currentIndex() >= 0) filter.TypePosition = scbNedvTypes->currentIndex();
    // Only the shown boxes: hidden ones keep the state of a town with more districts.
    for (QCheckBox* box : NedvAreaBoxes)
        if (!box->isHidden() && box->isChecked()) filter.Areas.push_back(box->property("Tag").toInt());
    for (size_t i = 0; i < NedvRoomBoxes.size(); ++i)
        filter.Rooms[i] = NedvRoomBoxes[i]->isChecked();
    filter.PriceBeg = seNedvPriceBeg->text();
    filter.PriceEnd = seNedvPriceEnd->text();
    const TNedvCondition c = NedvCondition(filter);
    if (c.Error != TNedvCondition::None) {
        const QString message = NedvConditionMessage(c.Error);
        // Errors with a text are shown as a message. Those without one concern a price field: the
        // field gets the focus with its contents selected, so typing replaces the wrong value.
        if (!message.isEmpty()) {
            plat::ShowMessage(message);
            return;
        }
        QLineEdit* bad = c.Error == TNedvCondition::BadPriceBeg ? seNedvPriceBeg : seNedvPriceEnd;
        bad->setFocus();
        bad->selectAll();
        QApplication::beep();
        return;
    }
    openQuery(DataModule1->ADONedvQuery, c.SQL, c.Params);
    showQueried(*town, QStringLiteral("Найдено: "));
}

// Runs when the results tab comes to the front. The first time, while NedvMode is -1, it connects
// the database and shows mode 2; afterwards it redraws the mode last shown. The history and card
// buttons are disabled even without a current town.
void TForm1::stsNedvShow() {
    for (QToolButton* b : {sBHistoryBack, sBHistoryNext, SpeedButton1, SpeedButton2})
        b->setEnabled(false);
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    if (town->Base->NedvMode == -1) {
        ConnectRealty(*town);
        ShowRealty(*town, 2);
    } else {
        ShowRealty(*town, static_cast<uint8_t>(town->Base->NedvMode));
    }
    // ShowRealty lets events run, so the town may have been removed in the meantime.
    if (!townAlive(town)) return;
    placeNedvMarkers(*town);
    callHook(CardListHooks.RedrawMap, *town);
}

void TForm1::scbNedvSortChange(int Index) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    SortNedv(town->Base->Nedv, Index);
    ShowRealty(*town, 0);
}

// Checks for a newer listings base, offers it, and reconnects. Without a CheckUpdate hook the
// click has no effect.
void TForm1::sbNedvUpdateClick() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || !RealtyHooks.CheckUpdate) return;
    switch (RealtyHooks.CheckUpdate(*town)) {
    case TRealtyHooks::Check::Failed:
        return; // the failure was shown
    case TRealtyHooks::Check::Latest:
        plat::ShowMessage(
            QStringLiteral("Вы имеете последнюю версию базы Недвижимости. \n\rОбновление не требуется. "));
        return;
    case TRealtyHooks::Check::Offered:
        break;
    }
    // The files are replaced while the window is open: nothing may hold them.
    CloseRealty();
    QString version;
    // The dialog runs its own event loop, so the town must be looked up again before it is used.
    const bool accepted = RealtyHooks.ShowUpdate && RealtyHooks.ShowUpdate(*town, version);
    if (!townAlive(town)) return;
    // The connection was closed above, so it is opened again even when the update was declined.
    ConnectRealty(*town);
    // A version text that is not a number keeps the old value: "12" stores 12, while an empty text
    // changes nothing.
    if (accepted) town->Options->VerNdv = plat::StrToIntDef(version, town->Options->VerNdv);
}
