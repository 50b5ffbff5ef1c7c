// Real estate in the main window: the search page of the tool panel, the
// results tab, and the operations on the current town's ndv.db.
#include "features/realty/realty_page.h"

#include "features/cards/card_link_router.h"
#include "features/cards/rv_styles.h"
#include "features/cards/tool_icons.h"
#include "features/core/guide_shell.h"
#include "features/core/map_markers.h"
#include "features/core/module_update_offer.h"
#include "features/realty/realty.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/richview_view.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/world.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Blanks as Trim removes them, for the agency names stored in the listings.
const char* const kTrimmed = "TRIM(id_agent, char(32, 9, 10, 13))";

// Compares addresses only and never reads through the pointer, so it may be asked about a town
// that has since been destroyed. Code that has let events run uses it before touching the town
// again.
bool townAlive(const TTown* town) {
    if (World == nullptr) return false;
    return std::any_of(World->Towns.begin(), World->Towns.end(),
                       [&](const auto& t) { return t.get() == town; });
}

// Creates the base on first use, so callers need no null test. The reference is good only while
// the town lives.
TBase& baseOf(TTown& town) {
    if (!town.Base) town.Base = std::make_unique<TBase>();
    return *town.Base;
}

// The query objects are shared between operations, so the previous result is closed first and the
// parameters are replaced as a whole; none of an earlier search can linger. Errors from Open pass
// to the caller.
void openQuery(plat::db::Query& q, const QString& sql, plat::db::Params params = {}) {
    q.Close();
    q.SQL = sql;
    q.Parameters = std::move(params);
    q.Open();
}

// The header of a listings database whose query passed its budget.
const QString kRealtyDamaged =
    QStringLiteral("База данных недвижимости повреждена. Загрузите обновление модуля.");

// The page is 300 pixels high: the groups keep their frames tight.
QLayout* tight(QLayout* l) {
    // Returns the layout so that a call can be chained with addWidget.
    l->setContentsMargins(6, 1, 6, 2);
    l->setSpacing(0);
    return l;
}

// A failure of a handler ends in a message box, as an unhandled one would.
template <typename F> auto guarded(F f) {
    // Exceptions must not leave a slot, as Qt does not support them passing through its event
    // loop. f is copied into the lambda, whose call operator is const, so f must be callable as a
    // const object.
    return [f] {
        try {
            f();
        } catch (const std::exception& e) {
            plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
        }
    };
}

// The district boxes in as many columns as their captions leave room for, each
// column as wide as its widest box, wrapping to more rows: a town's names may be
// long, and a box narrower than its caption cuts it.
class DistrictColumns : public QLayout {
public:
    explicit DistrictColumns(QWidget* parent) : QLayout(parent) {}
    // A layout owns its items, so they are deleted here. The check boxes belong to their parent
    // widget and are not deleted with the items. takeAt returns null once the list is empty, which
    // ends the loop.
    ~DistrictColumns() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // QList::value gives null for an index out of range, as Qt expects of itemAt: it walks a
    // layout until it meets null.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange: the same calculation as for the real placing, without moving a box, so
    // the height promised and the height used agree.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // Room for the widest and the tallest shown box, which is one column and one row. The height
    // of all rows depends on the width and comes from heightForWidth.
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        QSize size(0, 0);
        for (QLayoutItem* item : shown())
            size = size.expandedTo(item->sizeHint());
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // An item whose widget is hidden reports itself empty, so boxes without a district take no
    // place and leave no gap between the others.
    QList<QLayoutItem*> shown() const {
        QList<QLayoutItem*> out;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) out.append(item);
        return out;
    }
    // The widths of the columns when the boxes lie in count columns.
    static std::vector<int> columnWidths(const QList<QLayoutItem*>& boxes, int count) {
        std::vector<int> widths(size_t(count), 0);
        for (int i = 0; i < boxes.size(); ++i)
            widths[size_t(i % count)] = std::max(widths[size_t(i % count)], boxes[i]->sizeHint().width());
        return widths;
    }
    // Places the shown boxes in rect when place is set; the height they take.
    int arrange(const QRect& rect, bool place) const {
        const QMargins m = contentsMargins();
        const QRect inner = rect.marginsRemoved(m);
        const QList<QLayoutItem*> boxes = shown();
        const int gap = std::max(spacing(), 0);
        // At least one column even when no box is shown, since the column count is a divisor
        // below.
        int columns = std::max<int>(1, static_cast<int>(boxes.size()));
        std::vector<int> widths = columnWidths(boxes, columns);
        const auto total = [&] {
            return std::accumulate(widths.begin(), widths.end(), 0) + (columns - 1) * gap;
        };
        // Stops at one column even if that is still too wide. The count is lowered before the
        // widths are measured again, and total reads both by reference, so each test sees a
        // matching pair.
        while (columns > 1 && total() > inner.width())
            widths = columnWidths(boxes, --columns);
        // What is left over widens the columns alike, as a grid spreads it.
        const int extra = std::max(0, inner.width() - total()) / columns;
        int rowHeight = 0;
        for (QLayoutItem* item : boxes)
            rowHeight = std::max(rowHeight, item->sizeHint().height());
        if (place) {
            std::vector<int> left(size_t(columns), inner.x());
            for (size_t c = 1; c < left.size(); ++c)
                left[c] = left[c - 1] + widths[c - 1] + extra + gap;
            for (int i = 0; i < boxes.size(); ++i)
                boxes[i]->setGeometry(QRect(left[size_t(i % columns)], inner.y() + (i / columns) * rowHeight,
                                            widths[size_t(i % columns)] + extra, rowHeight));
        }
        // Division rounded up: ten boxes in four columns take 13 / 4 = 3 rows. Without boxes it
        // gives 0, and only the margins remain.
        const int rows = (static_cast<int>(boxes.size()) + columns - 1) / columns;
        return m.top() + m.bottom() + rows * rowHeight;
    }

    QList<QLayoutItem*> items_;
};

// The district boxes' scroll area asks the page for the height of the boxes'
// rows, so that the page gives them all it can; the rest scrolls.
class DistrictScroll : public QScrollArea {
public:
    // With a resizable widget the boxes follow the width of the viewport, so they wrap into more
    // rows instead of running out sideways; that is why no horizontal bar is needed.
    // decideScrollBar counts on the missing frame.
    explicit DistrictScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return widget() != nullptr ? widget()->heightForWidth(width) : 0;
    }
    // The height follows from the present viewport width, so the hint is out of date once the
    // width or the boxes change; eventFilter calls updateGeometry for the latter.
    QSize sizeHint() const override {
        const int width = viewport()->width();
        return {QScrollArea::sizeHint().width(), heightForWidth(width)};
    }

protected:
    // QScrollArea installs itself as an event filter on the widget given to setWidget, which is
    // how the layout requests of the boxes arrive here. The event is only observed and still goes
    // on to the base class.
    bool eventFilter(QObject* object, QEvent* event) override {
        // Captions and shown boxes change with the town: the page lays itself out again.
        if (object == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            decideScrollBar();
        }
        return QScrollArea::eventFilter(object, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        decideScrollBar();
        QScrollArea::resizeEvent(event);
    }

private:
    // The scroll bar only when the rows at the full width do not fit: left to
    // itself, a bar shown while the area was low stays and narrows the columns.
    void decideScrollBar() {
        const QSize room = contentsRect().size(); // the area has no frame: all of it, less no bar
        // Measured at the full width whether or not a bar is showing, so the answer does not
        // depend on the bar itself and cannot swing back and forth.
        const bool needed = widget() != nullptr && widget()->heightForWidth(room.width()) > room.height();
        setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
};

} // namespace

// ADONedvQuery with sql; a damaged database shows so with no listings, and false.
bool TRealtyPage::queryListings(TTown& town, const QString& sql, plat::db::Params params) {
    try {
        openQuery(DataModule1->ADONedvQuery, sql, std::move(params));
        return true;
    } catch (const plat::db::BudgetError&) {
        TBase& base = baseOf(town);
        base.Nedv.clear();
        base.NedvHeader = kRealtyDamaged;
        ShowRealty(town, 1);
        return false;
    }
}

// After a query of ADONedvQuery: the sort picked in the results tab, then mode 0.
void TRealtyPage::showQueried(TTown& town, const QString& before, const QString& after) {
    TBase& base = baseOf(town);
    const int rows = DataModule1->ADONedvQuery.RecordCount();
    if (rows == 0) {
        base.NedvHeader.clear();
        ShowRealty(town, 1);
        return;
    }
    // Sorting has to come before ShowRealty, because the document takes the listings in list
    // order.
    const int sort = scbNedvSort->currentIndex();
    if (sort > 0) SortNedv(base.Nedv, sort);
    base.NedvHeader = before + QString::number(rows) + after;
    ShowRealty(town, 0);
}

// The card logo notes go before the markers placed under them.
void TRealtyPage::placeNedvMarkers(TTown& town) {
    markers_->clearLogoNotes(town);
    markers_->clearOrgMarkers(town);
    markers_->putNedvMarkers(town);
}

// ---- Operations on the town's listings

void CloseRealty() {
    if (DataModule1 == nullptr) return;
    DataModule1->ADONedvQuery.Close();
    DataModule1->ADONedv.Close();
    DataModule1->ADONedvConnect.Close();
}

// Opens the town's listings database and fills the deal types, district boxes and agencies from
// it. Failures do not leave the function for std::exception or an exceeded budget: they become the
// header text, which the next BuildRealtyDocument writes at the top. Without the file the search
// controls are disabled and the function ends early.
void TRealtyPage::ConnectRealty(TTown& town) {
    if (DataModule1 == nullptr) return;
    TBase& base = baseOf(town);
    if (plat::findFileCaseInsensitive(town.Folder, QStringLiteral("ndv.db")).isEmpty()) {
        base.NedvHeader = QStringLiteral("Загрузите с сайта модуль Недвижимость");
        scbNedvTypes->setEnabled(false);
        sbNedvFind->setEnabled(false);
        return;
    }
    try {
        // The connection is shared by all towns and may still be open on another one.
        CloseRealty();
        TDataModule1::ConnectTownDb(DataModule1->ADONedvConnect, town, QStringLiteral("ndv.db"));
        plat::db::Query& q = DataModule1->ADONedv;
        // Reads one kind of entry from sprav: 1 gives the deal types, 0 the districts. The order
        // by valueA matters for the types, because a listing refers to its type by position in
        // this list. The rows are copied out, so the query can be used again at once.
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
        // Cleared even when no types were read: the index is then -1, and a search reports the
        // missing type instead of using one from another town.
        scbNedvTypes->clear();
        if (!types.empty()) {
            base.NedvTypes = std::move(types);
            for (const auto& t : base.NedvTypes)
                scbNedvTypes->addItem(t->Name, t->Value);
            scbNedvTypes->setCurrentIndex(0);
        }
        RefArray<TNedvArea> areas = readSprav(0);
        if (!areas.empty()) {
            base.NedvAreas = std::move(areas);
            // Gives the districts to the boxes by position and hides the remaining ones: with four
            // districts, boxes 0 to 3 show and the others do not. The Tag property holds the
            // district's Value, which sbNedvFindClick puts into the condition. The shown boxes
            // start out checked.
            for (size_t i = 0; i < NedvAreaBoxes.size(); ++i) {
                QCheckBox* box = NedvAreaBoxes[i];
                if (i < base.NedvAreas.size()) {
                    box->setText(base.NedvAreas[i]->Name);
                    box->setProperty("Tag", base.NedvAreas[i]->Value);
                    box->setChecked(true);
                    box->setVisible(true);
                } else {
                    box->setVisible(false);
                }
            }
        }
        // Set before the agencies are loaded, so that a failure there can still replace it with
        // its own message.
        base.NedvHeader = QStringLiteral("Недвижимость");
        scbNedvTypes->setEnabled(true);
        sbNedvFind->setEnabled(true);
        LoadNedvAgents(town);
    } catch (const plat::db::BudgetError&) {
        base.NedvHeader = kRealtyDamaged;
    } catch (const std::exception&) {
        base.NedvHeader = QStringLiteral("Невозможно подключиться к базе недвижимости");
    }
}

// Takes the agencies from the agent table if it has rows, and otherwise collects them from the
// names in the listings. Either way Id becomes the tag of the agency links and Name the value that
// ShowAgentNedv compares. Database errors outside the two optional fields go to ConnectRealty.
void TRealtyPage::LoadNedvAgents(TTown& town) {
    TBase& base = baseOf(town);
    base.NedvAgents.clear();
    plat::db::Query& q = DataModule1->ADONedv;
    openQuery(q, QStringLiteral("SELECT * FROM agent"));
    if (!q.IsEmpty()) {
        // The count and the picture are optional: a missing column or an unreadable value costs
        // the agency only that field, not its place in the list.
        const bool hasCount = q.HasField(QStringLiteral("countnedv"));
        const bool hasPicture = q.HasField(QStringLiteral("pict"));
        for (q.First(); !q.Eof(); q.Next()) {
            auto a = std::make_shared<TNedvAgent>();
            a->Id = q.FieldByName(QStringLiteral("id")).AsInteger();
            a->Name = plat::Trim(q.FieldByName(QStringLiteral("name")).AsString());
            try {
                if (hasCount) a->Count = q.FieldByName(QStringLiteral("countnedv")).AsInteger();
            } catch (const plat::db::DbError&) {
                a->Count = 0;
            }
            try {
                if (hasPicture) a->Picture = q.FieldByName(QStringLiteral("pict")).AsBytes();
            } catch (const plat::db::DbError&) {
                a->Picture.clear();
            }
            // A picture that does not decode as PNG leaves a null Image, which RealtyWriter tests
            // before adding one.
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
        // The position counts every row, including the blank name that is skipped. Rows "", "А"
        // and "Б" thus give the ids 1 and 2.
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
    scbAgent->clear();
    for (const auto& a : base.NedvAgents)
        scbAgent->addItem(a->Name);
}

void TRealtyPage::ShowAllNedv(TTown& town) {
    if (DataModule1 == nullptr) return;
    if (!queryListings(town, QStringLiteral("SELECT * FROM nedv"))) return;
    showQueried(town, QStringLiteral("Найдено: ("), QStringLiteral(")"));
}

// The name is trimmed here and the stored one in the statement, so blanks around either do not
// matter. As a parameter, a name with quotes cannot break the statement.
void TRealtyPage::ShowAgentNedv(TTown& town, const QString& Name) {
    // The copy is needed: Name may refer to an entry of the agency list, which can be reloaded
    // while ShowRealty lets events run.
    const QString name = plat::Trim(Name);
    if (name.isEmpty() || DataModule1 == nullptr) return;
    if (!queryListings(
            town,
            QStringLiteral("SELECT * FROM nedv WHERE %1 = :agent COLLATE RU").arg(QLatin1String(kTrimmed)),
            {{QStringLiteral("agent"), name}}))
        return;
    showQueried(town, name + QStringLiteral(" ("), QStringLiteral(")"));
}

// Works on the listings already loaded and runs no query. With ids 12 and 7 only those two stay
// visible; if none of the ids is loaded, the table comes out empty.
void TRealtyPage::ShowNedvByIds(TTown& town, const QString& Ids) {
    const std::vector<int32_t> ids = NedvIdsOf(Ids);
    if (!ids.empty())
        for (const auto& n : baseOf(town).Nedv)
            n->Visible = std::find(ids.begin(), ids.end(), n->Id) != ids.end();
    ShowRealty(town, 0);
}

// Rebuilds the view, then places the markers and brings the tab forward. Because it lets events
// run, it can be entered again for the same town; NedvRendering turns such a nested call into a
// no-op, so the document is not cleared while it is being shown. After the events both the page
// and the town may be gone.
void TRealtyPage::ShowRealty(TTown& town, uint8_t Mode) {
    TBase& base = baseOf(town);
    if (base.NedvRendering) return;
    QPointer<TRealtyPage> page = this;
    base.NedvRendering = true;
    // Resets the flag on each way out, exceptions included; a flag left set would block the view
    // for good. The town is checked first, since it may have been removed in the meantime.
    struct Done {
        TTown* town;
        ~Done() {
            if (townAlive(town) && town->Base) town->Base->NedvRendering = false;
        }
    } done{&town};

    plat::RichView* view = rvNedvView;
    // BuildRealtyDocument only appends, so the old document must go first.
    view->Clear();
    shell_.showHiddenDirectoryPanel();
    TRealtyContext context;
    context.Base = &base;
    // Default options for a town without its own. They may be local, because RealtyWriter copies
    // the colours and does not keep the pointer.
    TOptions fallback;
    context.Options = town.Options ? town.Options.get() : &fallback;
    if (Mode == 2 && !NedvBtn->icon().isNull())
        context.ButtonPicture = NedvBtn->icon().pixmap(16, 16).toImage();
    BuildRealtyDocument(view->Data(), context, Mode);
    view->Format();
    QCoreApplication::processEvents();
    // The page is tested through the QPointer before any member is used. base must not be used
    // below this point without the same check of the town.
    if (page.isNull() || !townAlive(&town)) return;
    placeNedvMarkers(town);
    // The rendering flag is still set here, so if showing the tab leads to stsNedvShow, its
    // ShowRealty returns at once and the two do not call each other endlessly.
    shell_.showNavigatorPage(stsNedv);
}

// Carries out a click on one of the four link styles registered in the constructor. An sAgentShow
// link is identified by its text, an sAgentLoad link by its tag; other styles are ignored.
void TRealtyPage::NedvLink(TTown& town, int style, int32_t tag, const QString& text) {
    TBase& base = baseOf(town);
    switch (style) {
    case rvs::sAgentShow:
        ShowAgentNedv(town, text);
        break;
    case rvs::sAgentLoad:
        for (const auto& a : base.NedvAgents)
            if (a->Id == tag) {
                ShowAgentNedv(town, a->Name);
                // Leaving the loop at once is necessary: ShowAgentNedv lets events run, and the
                // agency list may have been replaced by the time it returns.
                break;
            }
        break;
    case rvs::sAllAgents:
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

// Flips the listing's state and rebuilds the view in its present mode; no query runs, so order and
// visibility stay. An unknown id changes nothing, and a mode of -1 means nothing has been shown
// yet.
void TRealtyPage::NedvCellClick(TTown& town, int32_t listingId) {
    TBase& base = baseOf(town);
    for (const auto& n : base.Nedv)
        if (n->Id == listingId) {
            n->Expanded = !n->Expanded;
            break;
        }
    if (base.NedvMode != -1) ShowRealty(town, static_cast<uint8_t>(base.NedvMode));
}

// ---- The page and the results tab

TRealtyPage::TRealtyPage(GuideShell& shell, MapMarkers& markers, ModuleUpdateOffer* update,
                         QWidget* searchSheet, QWidget* resultsSheet, QToolButton* moduleButton)
    : stsNedv(resultsSheet), NedvBtn(moduleButton), shell_(shell), markers_(&markers), update_(update),
      sTabSheet3_(searchSheet) {
    buildResults();
    buildSearchPage(searchSheet);
    for (int style : {rvs::sAgentShow, rvs::sAgentLoad, rvs::sAllAgents, rvs::sAllListings})
        shell_.cardLinks().registerStyle(style, *this);
}

// The router holds a reference to this object, so it must be removed before the page is gone.
TRealtyPage::~TRealtyPage() {
    shell_.cardLinks().unregister(*this);
}

void TRealtyPage::cardLink(const CardLink& link) {
    NedvLink(link.Town, link.Style, link.Tag, link.Text);
}

void TRealtyPage::buildResults() {
    auto* nedv = new QVBoxLayout(stsNedv);
    auto* sort = new QHBoxLayout;
    sort->addWidget(new QLabel(QStringLiteral("Сортировать по:"), stsNedv));
    scbNedvSort = new QComboBox(stsNedv);
    scbNedvSort->setObjectName(QStringLiteral("scbNedvSort"));
    sort->addWidget(scbNedvSort, 1);
    nedv->addLayout(sort);
    rvNedvView = new plat::RichView(stsNedv);
    rvNedvView->setObjectName(QStringLiteral("rvNedvView"));
    nedv->addWidget(rvNedvView, 1);
    // The order of the entries is the Kind of SortNedv: 0 rooms, 1 address, 2 price.
    scbNedvSort->addItems(
        {QStringLiteral("Количеству комнат"), QStringLiteral("Адресу"), QStringLiteral("Цене")});
    scbNedvSort->setCurrentIndex(0);
    rvNedvView->Style = &shell_.cardStyles();
    rvNedvView->SetColor(plat::clWhite);
    rvNedvView->SetNoHScroll(true);
    rvNedvView->OnJump = [this](plat::RichView* sender, int id) { shell_.cardViewJump(sender, id); };
    rvNedvView->OnRVMouseUp = [this](plat::RichView* sender, Qt::MouseButton button, Qt::KeyboardModifiers,
                                     int, int x, int y) { shell_.cardViewMouseUp(sender, button, x, y); };
    // Connected after the list is filled, because adding the first entry to an empty combo box
    // changes its index and would call scbNedvSortChange during construction.
    connect(scbNedvSort, &QComboBox::currentIndexChanged, this,
            [this](int index) { scbNedvSortChange(index); });
}

void TRealtyPage::buildSearchPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(3);
    buildDealTypeRow(page, grid);
    buildDistrictGroup(page, grid);
    buildRoomGroup(page, grid);
    buildPriceColumn(page, grid);
    // The empty row below the groups takes up spare height, so they stay together at the top.
    grid->setRowStretch(3, 1);

    scbAgent = new QComboBox(page);
    scbAgent->setObjectName(QStringLiteral("scbAgent"));
    scbAgent->setVisible(false);
    // Comes last, since it connects widgets made by the steps above.
    connectSearchPage();
}

void TRealtyPage::buildDealTypeRow(QWidget* page, QGridLayout* grid) {
    sGroupBox2 = new QGroupBox(QStringLiteral("Раздел"), page);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    scbNedvTypes = new QComboBox(sGroupBox2);
    scbNedvTypes->setObjectName(QStringLiteral("scbNedvTypes"));
    tight(new QVBoxLayout(sGroupBox2))->addWidget(scbNedvTypes);
    // The update button sits beside the deal type: with both buttons beside the
    // price, the room boxes would be too narrow for their captions, and the page
    // has no height for a row of buttons of its own.
    auto* top = new QHBoxLayout;
    top->setSpacing(3);
    top->addWidget(sGroupBox2, 1);
    sbNedvUpdate = new QPushButton(QStringLiteral("Обновление"), page);
    sbNedvUpdate->setObjectName(QStringLiteral("sbNedvUpdate"));
    top->addWidget(sbNedvUpdate, 0, Qt::AlignBottom);
    grid->addLayout(top, 0, 0, 1, 2);
}

void TRealtyPage::buildDistrictGroup(QWidget* page, QGridLayout* grid) {
    sgbNedvArea = new QGroupBox(QStringLiteral("Выберите район:"), page);
    sgbNedvArea->setObjectName(QStringLiteral("sgbNedvArea"));
    // What the page's height cannot hold scrolls: ten long names need five rows.
    auto* scroll = new DistrictScroll(sgbNedvArea);
    tight(new QVBoxLayout(sgbNedvArea))->addWidget(scroll);
    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* boxes = new QWidget;
    auto* areas = new DistrictColumns(boxes);
    areas->setContentsMargins(0, 0, 0, 0);
    areas->setSpacing(6); // between the columns; the rows lie tight
    // These numbers only form the object names. The district of a box follows from its position in
    // NedvAreaBoxes, so the list needs one number for each box.
    static const int kAreaBoxes[] = {1, 2, 6, 4, 5, 3, 7, 14, 15, 16};
    for (size_t i = 0; i < NedvAreaBoxes.size(); ++i) {
        auto* box = new QCheckBox(boxes);
        box->setObjectName(QStringLiteral("sCheckBox%1").arg(kAreaBoxes[i]));
        // Hidden until ConnectRealty gives it a district.
        box->setVisible(false);
        areas->addWidget(box);
        NedvAreaBoxes[i] = box;
    }
    scroll->setWidget(boxes);
    grid->addWidget(sgbNedvArea, 1, 0, 1, 2);
}

void TRealtyPage::buildRoomGroup(QWidget* page, QGridLayout* grid) {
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
        // A check box may shrink below its caption's width: these keep theirs, and the
        // price beside them gives way.
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        // Fills column by column, three boxes in each: box 4 lands in row 1, column 1.
        rooms->addWidget(box, static_cast<int>(i % 3), static_cast<int>(i / 3));
        NedvRoomBoxes[i] = box;
    }
    grid->addWidget(sgbNedvKomn, 2, 0);
}

// The price range with "Найти" under it, beside the rooms.
void TRealtyPage::buildPriceColumn(QWidget* page, QGridLayout* grid) {
    sGroupBox1 = new QGroupBox(QStringLiteral("Цена"), page);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto* price = new QGridLayout(sGroupBox1);
    tight(price);
    int priceRow = 0;
    // Numbers only: digits with one "," or "." and blanks around.
    auto* numbers = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\s*\\d*([.,]\\d*)?\\s*$")), sGroupBox1);
    // Each slot is the address of a member, so one loop body creates both fields. They share the
    // validator, which the group box owns.
    for (auto [slot, name, label] : {std::tuple{&seNedvPriceBeg, "seNedvPriceBeg", "от: "},
                                     std::tuple{&seNedvPriceEnd, "seNedvPriceEnd", "до: "}}) {
        price->addWidget(new QLabel(QString::fromUtf8(label), sGroupBox1), priceRow, 0);
        *slot = new QLineEdit(sGroupBox1);
        (*slot)->setObjectName(QString::fromLatin1(name));
        (*slot)->setValidator(numbers);
        price->addWidget(*slot, priceRow++, 1);
    }
    auto* side = new QVBoxLayout;
    side->setSpacing(3);
    side->addWidget(sGroupBox1);
    sbNedvFind = new QPushButton(QStringLiteral("Найти"), page);
    sbNedvFind->setObjectName(QStringLiteral("sbNedvFind"));
    sbNedvFind->setDefault(true);
    side->addWidget(sbNedvFind, 0, Qt::AlignRight);
    grid->addLayout(side, 2, 1);
}

void TRealtyPage::connectSearchPage() {
    // Enter goes through the button's click, which does nothing while the button is disabled, so a
    // town without the database cannot be searched this way either.
    for (QLineEdit* price : {seNedvPriceBeg, seNedvPriceEnd})
        connect(price, &QLineEdit::returnPressed, this, [this] { sbNedvFind->click(); });
    connect(sbNedvFind, &QPushButton::clicked, this, guarded([this] { sbNedvFindClick(); }));
    connect(sbNedvUpdate, &QPushButton::clicked, this, guarded([this] { sbNedvUpdateClick(); }));
    NedvBtn->setToolTip(QStringLiteral("Недвижимость"));
    NedvBtn->setIcon(QIcon(QPixmap::fromImage(ToolIcon(kRealEstateIcon))));
    NedvBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(NedvBtn, &QToolButton::clicked, this, [this] { NedvBtnClick(); });
}

// The panel is toggled even without a town. With one, its options remember whether this page is
// open, 4 for open and -1 for closed, and each opening reconnects, as the current town may have
// changed.
void TRealtyPage::NedvBtnClick() {
    TTown* town = CurrentTownWithData();
    const bool shown = shell_.toggleToolPanelPage(sTabSheet3_, 300);
    if (town == nullptr) return;
    if (!shown) {
        town->Options->ToolPage = -1;
    } else {
        town->Options->ToolPage = 4;
        ConnectRealty(*town);
    }
}

void TRealtyPage::sbNedvFindClick() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || DataModule1 == nullptr) return;
    TNedvFilter filter;
    // The index itself is the condition, not the Value stored with the entry: the third type gives
    // 2. No selection leaves the position empty, which NedvCondition reports.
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
        // An empty message with an Error set leaves only the two price faults, so the field to
        // select is one or the other.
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
    if (!queryListings(*town, c.SQL, c.Params)) return;
    showQueried(*town, QStringLiteral("Найдено: "));
}

// A mode of -1 means this town's view has not been built: the database is connected first, so that
// the header and agencies are there for the hint page. Later visits repeat the last mode without
// reconnecting.
void TRealtyPage::stsNedvShow() {
    shell_.disableCardButtons();
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    if (town->Base->NedvMode == -1) {
        ConnectRealty(*town);
        ShowRealty(*town, 2);
    } else {
        ShowRealty(*town, static_cast<uint8_t>(town->Base->NedvMode));
    }
    // ShowRealty lets events run, so the town may be gone. It may also have returned early during
    // another rendering without placing markers; the call below places them in that case too.
    if (!townAlive(town)) return;
    placeNedvMarkers(*town);
    markers_->redrawMap(*town);
}

// Sorts the loaded list in place without a new query. As the sort is stable, choosing the address
// after the price keeps listings at the same address in price order.
void TRealtyPage::scbNedvSortChange(int Index) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    SortNedv(town->Base->Nedv, Index);
    ShowRealty(*town, 0);
}

// The connection is closed only once an update is offered; the earlier returns leave it untouched.
void TRealtyPage::sbNedvUpdateClick() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || update_ == nullptr) return;
    switch (update_->CheckUpdate(ModuleUpdateOffer::Module::Realty)) {
    case ModuleUpdateOffer::Check::Failed:
        return; // the failure was shown
    case ModuleUpdateOffer::Check::Latest:
        plat::ShowMessage(
            QStringLiteral("Вы имеете последнюю версию базы Недвижимости. \n\rОбновление не требуется. "));
        return;
    case ModuleUpdateOffer::Check::Offered:
        break;
    }
    // The files are replaced while the window is open: nothing may hold them.
    CloseRealty();
    QString version;
    const bool accepted = update_->ShowUpdate(version);
    if (!townAlive(town)) return;
    // Reconnects whether or not the update was accepted, because the connection was closed above.
    // A version text that is not a number leaves the stored version unchanged.
    ConnectRealty(*town);
    if (accepted) town->Options->VerNdv = plat::StrToIntDef(version, town->Options->VerNdv);
}
