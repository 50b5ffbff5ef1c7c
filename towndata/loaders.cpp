#include "mainwindow/form1.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/town_hooks.h"

#include <QElapsedTimer>
#include <QProgressBar>

namespace {

// The current town with its working set; nullptr when no town is current.
TTown* currentSession() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    if (t == nullptr) return nullptr;
    if (!t->Base) t->Base = std::make_unique<TBase>();
    if (!t->History) t->History = std::make_unique<THistory>();
    return t;
}

QProgressBar* progressBar() {
    return Form1 != nullptr ? Form1->sProgressBar1 : nullptr;
}

// The bar appears once a load has lasted a while: showing it makes room for the
// status bar, so each short load would lay the window out (and redraw the map's
// strip) twice and repaint the bar row by row, for a bar nobody could read.
constexpr int kProgressDelayMs = 250;
QElapsedTimer progressShown;

void showProgress(int maximum) {
    if (QProgressBar* p = progressBar()) {
        p->setMaximum(maximum);
        p->setValue(0);
        progressShown.start();
    }
}

void stepProgress() {
    QProgressBar* p = progressBar();
    if (p == nullptr) return;
    if (!p->isVisible() && progressShown.isValid() && progressShown.elapsed() >= kProgressDelayMs)
        p->setVisible(true);
    p->setValue(p->value() + 1);
}

void hideProgress() {
    progressShown.invalidate();
    if (QProgressBar* p = progressBar()) p->setVisible(false);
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

} // namespace

void TDataModule1::QMainAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr) return;
    TBase& base = *town->Base;
    THistory& history = *town->History;
    const int rows = q.RecordCount();
    base.Mains.clear();
    if (rows > 0) {
        showProgress(rows);
        base.Mains.reserve(static_cast<size_t>(rows));
        const CardColumns col(q);
        for (q.First(); !q.Eof(); q.Next()) {
            stepProgress();
            try {
                auto m = std::make_shared<TMain>();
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
                m->TitleRow = !(history.LogoOnly && !m->Header.isEmpty());
                if (!m->Header.isEmpty() && !m->Logo.loadFromData(q.FieldAt(col.headerB).AsBytes(), "GIF"))
                    m->Logo = QImage();
                m->HasUserComment = TownHooks.HasUserComment && TownHooks.HasUserComment(*town, m->Id);
                base.Mains.push_back(std::move(m));
            } catch (const std::exception&) {
                // A row that cannot be read is left out.
            }
        }
    }
    hideProgress();
    if (rows == 1 && base.Mains.size() == 1) {
        TMain& only = *base.Mains.front();
        only.Expanded = true;
        callHook(TownHooks.LoadCardDetails, *town, only);
        callHook(TownHooks.ShowArticle, *town, only);
    }
    history.LogoOnly = false;
    callHook(TownHooks.PushHistory, *town);
}

void TDataModule1::qMainUserAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr) return;
    TBase& base = *town->Base;
    THistory& history = *town->History;
    showProgress(q.RecordCount());
    callHook(TownHooks.ClearLogoNotes, *town);
    callHook(TownHooks.ClearOrgMarkers, *town);
    const CardColumns col(q);
    size_t added = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        auto m = std::make_shared<TMain>();
        base.Mains.push_back(m);
        stepProgress();
        m->Header = q.FieldAt(col.header).AsString();
        m->Id = q.FieldAt(col.id).AsInteger();
        m->Title = q.FieldAt(col.title).AsString();
        m->FileName = q.FieldAt(col.file).AsString();
        m->Memo = q.FieldAt(col.memo).AsString();
        m->Color = m->FileName.isEmpty() ? q.FieldAt(col.color).AsInteger() : 1;
        m->Expanded = false;
        m->TitleRow = !history.LogoOnly;
        // The town's own list, so a comment added since the town opened shows here too.
        m->HasUserComment = TownHooks.HasUserComment && TownHooks.HasUserComment(*town, m->Id);
        m->UserTopicIds = ParseIdTerms(q.FieldAt(col.idUTopics).AsString());
        m->Ids = q.FieldAt(col.ids).AsString();
        m->MapIds = ParseIdTerms(m->Ids);
        ++added;
        for (int32_t mapId : m->MapIds)
            callHook(TownHooks.PutOrgMarker, *town, mapId, m->Id, !m->Memo.isEmpty(), !m->FileName.isEmpty());
    }
    hideProgress();
    if (q.RecordCount() == 1 && added == 1) {
        TMain& only = *base.Mains.back();
        only.Expanded = true;
        callHook(TownHooks.LoadCardDetails, *town, only);
    }
    history.LogoOnly = false;
    callHook(TownHooks.PushHistory, *town);
}

namespace {

template <class T> RefArray<T> namedRows(plat::db::Query& q) {
    RefArray<T> list;
    list.reserve(static_cast<size_t>(q.RecordCount()));
    for (q.First(); !q.Eof(); q.Next()) {
        auto item = std::make_shared<T>();
        item->Name = q.FieldByName("Name").AsString();
        item->Id = q.FieldByName("Id").AsInteger();
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace

void TDataModule1::TblTopicsAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr || q.IsEmpty()) return;
    town->Base->Topics = namedRows<TTopic>(q);
    callHook(TownHooks.FillRubricList, *town);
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
    if (!q.IsEmpty()) callHook(TownHooks.UserRubricsChanged, *town);
}

void TDataModule1::TblMapBookmarkAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr) return;
    RefArray<TMapBookmark>& list = town->Base->Bookmarks;
    list.clear();
    callHook(TownHooks.ClearBookmarkListBox, *town);
    for (q.First(); !q.Eof(); q.Next()) {
        auto b = std::make_shared<TMapBookmark>();
        b->Id = q.FieldByName("id").AsInteger();
        b->Name = q.FieldByName("name").AsString();
        b->Scale = q.FieldByName("scale").AsFloat();
        b->XWind = q.FieldByName("xwind").AsFloat();
        b->YWind = q.FieldByName("ywind").AsFloat();
        list.push_back(std::move(b));
    }
    callHook(TownHooks.FillBookmarkList, *town);
}

void TDataModule1::ADONedvQueryAfterOpen(plat::db::Query& q) {
    TTown* town = currentSession();
    if (town == nullptr) return;
    RefArray<TNedv>& list = town->Base->Nedv;
    list.clear();
    const bool hasIdMap2 = q.HasField("id_map2");
    for (q.First(); !q.Eof(); q.Next()) {
        auto n = std::make_shared<TNedv>();
        n->Id = q.FieldByName("id").AsInteger();
        n->Komnat = q.FieldByName("komnat").AsInteger();
        n->DateAdd = q.FieldByName("dateadd").AsDateTime();
        n->Adress = q.FieldByName("adress").AsString();
        n->Etazh = q.FieldByName("etazh").AsString();
        n->S = q.FieldByName("s").AsString();
        n->Pl = q.FieldByName("pl").AsString();
        n->Su = q.FieldByName("su").AsString();
        n->Bl = q.FieldByName("bl").AsString();
        n->Comment = q.FieldByName("comment").AsString();
        n->IdAgent = q.FieldByName("id_agent").AsString();
        n->Tel = q.FieldByName("tel").AsString();
        n->T = q.FieldByName("t").AsString();
        n->Price = q.FieldByName("price").AsFloat();
        n->Area = q.FieldByName("area").AsInteger();
        n->Types = q.FieldByName("types").AsInteger();
        n->Source = q.FieldByName("source").AsString();
        n->IdMap = q.FieldByName("id_map").AsInteger();
        n->IdMap2 = hasIdMap2 ? q.FieldByName("id_map2").AsInteger() : -1;
        n->Visible = true;
        list.push_back(std::move(n));
    }
}
