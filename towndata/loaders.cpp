#include "platform/input_clock.h"
#include "platform/rtl.h"
#include "towndata/card_details.h"
#include "towndata/data_module.h"
#include "towndata/town_ui.h"

#include <algorithm>

namespace {

// The town's working set and history, made when the town has none yet.
void makeSession(TTown& town) {
    if (!town.Base) town.Base = std::make_unique<TBase>();
    if (!town.History) town.History = std::make_unique<THistory>();
}

// The current town with its working set; nullptr when no town is current.
TTown* currentSession() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    if (t != nullptr) makeSession(*t);
    return t;
}

// The progress bar over the rows of a loader. Showing the bar makes room for the
// status bar, a layout of the whole window (and a redraw of the map's strip), and a
// shown bar repaints whenever its drawn value moves, which cost more than loading a
// row: the bar shows only once a load has taken kShowAfterMs, and then moves at most
// every kStepMs.
class RowProgress {
public:
    explicit RowProgress(int maximum) : bar_(townUi().HasRowProgress()) {
        if (!bar_) return;
        townUi().RowProgressStart(maximum);
        started_ = plat::TickCount();
    }

    // The hidden bar takes the count at the end: setting it for every row cost more than the row.
    ~RowProgress() {
        if (bar_ && townUi().HasRowProgress()) townUi().RowProgressSet(done_);
    }
    RowProgress(const RowProgress&) = delete;
    RowProgress& operator=(const RowProgress&) = delete;

    void step() {
        ++done_;
        if (!bar_ || !townUi().HasRowProgress()) return;
        TownUi& ui = townUi();
        if (ui.RowProgressHidden()) {
            if (plat::TickCount() - started_ < kShowAfterMs) return;
            ui.RowProgressSet(done_);
            ui.RowProgressShow();
            moved_ = plat::TickCount();
            return;
        }
        if (plat::TickCount() - moved_ < kStepMs) return;
        ui.RowProgressSet(done_);
        moved_ = plat::TickCount();
    }

private:
    static constexpr qint64 kShowAfterMs = 250;
    static constexpr qint64 kStepMs = 40;
    bool bar_;
    int64_t started_ = 0;
    int64_t moved_ = 0;
    int done_ = 0;
};

void hideProgress() {
    townUi().RowProgressHide();
}

// Column positions looked up once per open; a missing one (-1) fails each row
// that reads it.
struct CardColumns {
    explicit CardColumns(const plat::db::Query& q)
        : header(q.FieldIndex("Header")), headerB(q.FieldIndex("HeaderB")), id(q.FieldIndex("id")),
          title(q.FieldIndex("Title")), file(q.FieldIndex("File")), memo(q.FieldIndex("Memo")),
          color(q.FieldIndex("Color")), ids(q.FieldIndex("ids")), uComment(q.FieldIndex("uComment")),
          idUTopics(q.FieldIndex("id_uTopics")) {}
    int header, headerB, id, title, file, memo, color, ids, uComment, idUTopics;
};

// Opens q for town, whose result and history are made when it has none: the count of the rows.
TCardRows openCardQuery(plat::db::Query& q, TTown& town) {
    q.Open();
    makeSession(town);
    TCardRows rows;
    rows.RowCount = q.RecordCount();
    return rows;
}

// A result of one card opens that card expanded, with its details; every result is a
// step of the history, an empty one too.
void endCardQuery(TTown& town, const TCardRows& rows) {
    if (TMain* only = rows.Only()) {
        only->Expanded = true;
        LoadCardDetails(town, *only);
    }
    town.History->LogoOnly = false;
    town.History->Push(*town.Base);
}

} // namespace

bool HasUserComment(const TBase& Base, int32_t CardId) {
    return std::find(Base.CommentIds.begin(), Base.CommentIds.end(), CardId) != Base.CommentIds.end();
}

TCardRows OpenCards(plat::db::Query& q, TTown& Town) {
    TCardRows result = openCardQuery(q, Town);
    TBase& base = *Town.Base;
    const bool logoOnly = Town.History->LogoOnly;
    const int rows = result.RowCount;
    base.Mains.clear();
    if (rows > 0) {
        RowProgress progress(rows);
        base.Mains.reserve(static_cast<size_t>(rows));
        const CardColumns col(q);
        // The result's cards in one block that each card shares: an allocation per card
        // cost as much as reading its row. The cards of a result live and go together.
        const auto block = std::make_shared<TMain[]>(static_cast<size_t>(rows));
        size_t used = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            progress.step();
            TMain* m = &block[used];
            try {
                m->Header = plat::Trim(q.FieldAt(col.header).AsString());
                m->Id = q.FieldAt(col.id).AsInteger();
                m->Title = q.FieldAt(col.title).AsString();
                m->FileName = plat::Trim(q.FieldAt(col.file).AsString());
                m->Memo = q.FieldAt(col.memo).AsString();
                if (m->Memo.size() < 3) m->Memo.clear();
                m->Color = q.FieldAt(col.color).AsInteger();
                m->Ids = q.FieldAt(col.ids).AsString();
                m->MapIds = ParseIdTerms(m->Ids);
                m->Visible = true;
                m->Expanded = false;
                m->TitleRow = !(logoOnly && !m->Header.isEmpty());
                if (!m->Header.isEmpty() && !m->Logo.loadFromData(q.FieldAt(col.headerB).AsBytes(), "GIF"))
                    m->Logo = QImage();
                m->HasUserComment = HasUserComment(base, m->Id);
                base.Mains.push_back(std::shared_ptr<TMain>(block, m));
                ++used;
            } catch (const std::exception&) {
                // A row that cannot be read is left out; its place takes the next.
                *m = TMain();
            }
        }
    }
    hideProgress();
    result.Cards = base.Mains;
    endCardQuery(Town, result);
    return result;
}

TCardRows OpenUserRubricCards(plat::db::Query& q, TTown& Town) {
    TCardRows result = openCardQuery(q, Town);
    TBase& base = *Town.Base;
    const bool logoOnly = Town.History->LogoOnly;
    RowProgress progress(result.RowCount);
    const CardColumns col(q);
    for (q.First(); !q.Eof(); q.Next()) {
        progress.step();
        auto m = std::make_shared<TMain>();
        try {
            m->Header = q.FieldAt(col.header).AsString();
            m->Id = q.FieldAt(col.id).AsInteger();
            m->Title = q.FieldAt(col.title).AsString();
            m->FileName = q.FieldAt(col.file).AsString();
            m->Memo = q.FieldAt(col.memo).AsString();
            m->Color = m->FileName.isEmpty() ? q.FieldAt(col.color).AsInteger() : 1;
            m->Expanded = false;
            m->TitleRow = !logoOnly;
            // The town's own list, so a comment added since the town opened shows here too.
            m->HasUserComment = HasUserComment(base, m->Id);
            m->UserTopicIds = ParseIdTerms(q.FieldAt(col.idUTopics).AsString());
            m->Ids = q.FieldAt(col.ids).AsString();
            m->MapIds = ParseIdTerms(m->Ids);
        } catch (const std::exception&) {
            continue; // a row that cannot be read is left out
        }
        base.Mains.push_back(m);
        result.Cards.push_back(std::move(m));
    }
    hideProgress();
    endCardQuery(Town, result);
    return result;
}

namespace {

template <class T> RefArray<T> namedRows(plat::db::Query& q) {
    RefArray<T> list;
    list.reserve(static_cast<size_t>(q.RecordCount()));
    const plat::db::ColumnRef name(q, QStringLiteral("Name"));
    const plat::db::ColumnRef id(q, QStringLiteral("Id"));
    for (q.First(); !q.Eof(); q.Next()) {
        auto item = std::make_shared<T>();
        item->Name = name().AsString();
        item->Id = id().AsInteger();
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace

void TDataModule1::TblTopicsAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr || q.IsEmpty()) return;
    town->Base->Topics = namedRows<TTopic>(q);
}

void TDataModule1::TblStreetMapAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr || q.IsEmpty()) return;
    town->Base->Streets = namedRows<TStreet>(q);
}

void TDataModule1::TblStreetsAfterOpen(plat::db::Query& q) {
    TblStreetMapAfterOpen(q);
}

void TDataModule1::TblUserTopicAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr) return;
    RefArray<TTopic>& list = town->Base->UserTopics;
    list.clear();
    for (q.First(); !q.Eof(); q.Next()) {
        auto t = std::make_shared<TTopic>();
        t->Name = q.FieldByName("name").AsString();
        t->Id = q.FieldByName("id").AsInteger();
        t->IconId = q.FieldByName("id_icon").AsInteger();
        list.push_back(std::move(t));
    }
}

void TDataModule1::TblMapBookmarkAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr) return;
    RefArray<TMapBookmark>& list = town->Base->Bookmarks;
    list.clear();
    for (q.First(); !q.Eof(); q.Next()) {
        auto b = std::make_shared<TMapBookmark>();
        b->Id = q.FieldByName("id").AsInteger();
        b->Name = q.FieldByName("name").AsString();
        b->Scale = q.FieldByName("scale").AsFloat();
        b->XWind = q.FieldByName("xwind").AsFloat();
        b->YWind = q.FieldByName("ywind").AsFloat();
        list.push_back(std::move(b));
    }
}

void TDataModule1::ADONedvQueryAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr) return;
    RefArray<TNedv>& list = town->Base->Nedv;
    list.clear();
    list.reserve(static_cast<size_t>(q.RecordCount()));
    using plat::db::ColumnRef;
    using plat::db::TextColumn;
    const auto col = [&q](const char* name) { return ColumnRef(q, QString::fromLatin1(name)); };
    const auto text = [&q](const char* name) { return TextColumn(q, QString::fromLatin1(name)); };
    const ColumnRef id = col("id"), komnat = col("komnat"), dateadd = col("dateadd"), price = col("price"),
                    area = col("area"), types = col("types"), idMap = col("id_map"), idMap2 = col("id_map2");
    TextColumn adress = text("adress"), etazh = text("etazh"), s = text("s"), pl = text("pl"), su = text("su"),
               bl = text("bl"), comment = text("comment"), idAgent = text("id_agent"), tel = text("tel"),
               t = text("t"), source = text("source");
    for (q.First(); !q.Eof(); q.Next()) {
        auto n = std::make_shared<TNedv>();
        n->Id = id().AsInteger();
        n->Komnat = komnat().AsInteger();
        n->DateAdd = dateadd().AsDateTime();
        n->Adress = adress();
        n->Etazh = etazh();
        n->S = s();
        n->Pl = pl();
        n->Su = su();
        n->Bl = bl();
        n->Comment = comment();
        n->IdAgent = idAgent();
        n->Tel = tel();
        n->T = t();
        n->Price = price().AsFloat();
        n->Area = area().AsInteger();
        n->Types = types().AsInteger();
        n->Source = source();
        n->IdMap = idMap().AsInteger();
        n->IdMap2 = idMap2.Exists() ? idMap2().AsInteger() : -1;
        n->Visible = true;
        list.push_back(std::move(n));
    }
}
