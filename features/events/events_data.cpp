// Loading the events window's data from afisha.db, the module update offer, and
// the back and forward history.
#include "features/events/events_window.h"

#include "platform/dialogs.h"
#include "platform/fs.h"
#include "towndata/data_module.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>

using plat::TDateTime;
using plat::db::Params;
using plat::db::Query;

namespace {

// Ranges that overlap the days :dstart .. :dend. Stored dates may carry a time of
// day: whole days are compared on both sides.
constexpr char kOverlap[] = "NOT (CAST(measure_place.DateStart AS INTEGER) > :dend OR "
                            "CAST(measure_place.DateEnd AS INTEGER) < :dstart)";

// The bounds are floored to match the casts in kOverlap. An event starting at noon of the last
// day, say 45000.5 against an end of 45000.0, is compared as 45000 with 45000 and still overlaps.
Params overlapParams(TDateTime start, TDateTime end) {
    return {{QStringLiteral("dstart"), static_cast<int64_t>(std::floor(start))},
            {QStringLiteral("dend"), static_cast<int64_t>(std::floor(end))}};
}

// The start time as "H:mm". A NULL time (a range without seances) gives none, and
// so does midnight: the databases write 0:00:00 for a seance without a time.
QString timeText(const plat::db::Field& f) {
    if (f.IsNull()) return {};
    const double t = f.AsFloat() - std::floor(f.AsFloat());
    // Seconds take part in the test, so a stored 0:00:30 is not dropped but shown as "0:00".
    if (plat::FormatDateTime(QStringLiteral("h:nn:ss"), t) == QLatin1String("0:00:00")) return {};
    return plat::FormatDateTime(QStringLiteral("h:nn"), t);
}

// The rows of the events statement, one per event, venue, date range and start
// time, gathered into events with their venues, ranges and times in row order.
void addEventRows(Query& q, std::vector<std::shared_ptr<TMeasure>>& measures,
                  std::unordered_map<int32_t, TMeasure*>& byId) {
    // Column positions are resolved once by name here; the row loop then reads by index.
    const auto col = [&q](const char* name) { return q.FieldIndex(QString::fromLatin1(name)); };
    const int mId = col("m_id"), mName = col("m_name"), mDesc = col("m_desc"), mPict = col("m_pict"),
              mType = col("m_type"), pId = col("p_id"), pMain = col("p_main"), pTitle = col("p_title"),
              pDescr = col("p_descr"), pLogo = col("p_logo"), dStart = col("d_start"), dEnd = col("d_end"),
              sTime = col("s_time");
    for (; !q.Eof(); q.Next()) {
        const int32_t eventId = q.FieldAt(mId).AsInteger();
        // operator[] inserts a null pointer for an unknown id, so null means the event is new, and
        // the reference lets the new pointer be stored without a second lookup. The raw pointers
        // stay valid while measures grows, because the vector moves its shared pointers and not
        // the events they own.
        TMeasure*& event = byId[eventId];
        if (event == nullptr) {
            auto m = std::make_shared<TMeasure>();
            m->Id = eventId;
            m->PictId = q.FieldAt(mPict).AsInteger();
            m->Name = q.FieldAt(mName).AsString();
            m->Desc = q.FieldAt(mDesc).AsString();
            m->TypeId = q.FieldAt(mType).AsInteger();
            event = m.get();
            measures.push_back(std::move(m));
        }
        const int32_t placeId = q.FieldAt(pId).AsInteger();
        // The joins repeat event and venue on every row. Two ranges with three start times each
        // arrive as six rows and end up as one venue with two ranges of three times.
        auto place = std::find_if(event->Places.begin(), event->Places.end(),
                                  [&](const TPlace& p) { return p.Id == placeId; });
        if (place == event->Places.end()) {
            TPlace p;
            p.Id = placeId;
            p.Title = q.FieldAt(pTitle).AsString();
            p.MainId = q.FieldAt(pMain).AsInteger();
            p.Logo = q.FieldAt(pLogo).AsInteger();
            p.Descr = q.FieldAt(pDescr).AsString();
            event->Places.push_back(std::move(p));
            // push_back may have moved the venues, so the iterator is taken anew.
            place = event->Places.end() - 1;
        }
        const TDateTime start = q.FieldAt(dStart).AsDateTime();
        const TDateTime end = q.FieldAt(dEnd).AsDateTime();
        // Exact comparison is enough here: rows of one range repeat the same stored values. Two
        // ranges with equal bounds at one venue merge into one.
        auto range = std::find_if(place->Dates.begin(), place->Dates.end(),
                                  [&](const TDates& d) { return d.DateStart == start && d.DateEnd == end; });
        if (range == place->Dates.end()) {
            place->Dates.push_back(TDates{start, end, {}});
            range = place->Dates.end() - 1;
        }
        // The range has been added already, so one without any start time still keeps its dates.
        const QString time = timeText(q.FieldAt(sTime));
        if (!time.isEmpty()) range->Times.append(time);
    }
}

} // namespace

const QString TfAfisha::kDamagedMessage =
    QString::fromUtf8("База данных Афиши повреждена и не может быть показана. Загрузите обновление модуля.");

void TfAfisha::reportDamaged() {
    // The flag is set before the message, so later failures stay silent until offerUpdate clears
    // it after an accepted update.
    if (std::exchange(damagedReported_, true)) return;
    plat::ShowMessage(kDamagedMessage);
}

// The events query: every column has its own name (measure and place both have
// "id" and "file"); the pictures are read apart, once per event and venue.
QString TfAfisha::EventsStatement() {
    // The inner join with sprav leaves out events whose type has no row there, while the left join
    // keeps ranges without seances, with a NULL s_time. seans.ID_measure holds the id of a
    // measure_place row, not of an event. addEventRows keeps the order of first appearance, so
    // this ORDER BY also decides the order of the events: latest end first.
    return QStringLiteral("SELECT measure.id AS m_id, measure.Name AS m_name, measure.\"desc\" AS m_desc, "
                          "measure.id_pict AS m_pict, measure.type AS m_type, place.Id AS p_id, "
                          "place.Id_main AS p_main, place.title AS p_title, place.descr AS p_descr, "
                          "place.logo AS p_logo, measure_place.DateStart AS d_start, "
                          "measure_place.DateEnd AS d_end, seans.timeStart AS s_time "
                          "FROM sprav INNER JOIN ((place INNER JOIN (measure INNER JOIN measure_place "
                          "ON measure.id = measure_place.ID_measure) ON place.Id = measure_place.ID_place) "
                          "LEFT JOIN seans ON measure_place.id = seans.ID_measure) ON sprav.id = measure.type "
                          "WHERE ") +
           QLatin1String(kOverlap) +
           QStringLiteral(" ORDER BY measure_place.DateEnd DESC, measure.id, place.Id, "
                          "measure_place.DateStart, seans.timeStart");
}

// ---- the tree -------------------------------------------------------------

TDateTime TMeasure::EarliestStart() const {
    // The flag, not a special date, marks that nothing was found yet, so any stored date can win.
    // Without ranges the result is 0.
    bool any = false;
    TDateTime v = 0;
    for (const TPlace& p : Places)
        for (const TDates& d : p.Dates)
            if (!any || d.DateStart < v) {
                v = d.DateStart;
                any = true;
            }
    return v;
}

// Works like EarliestStart with the comparison turned round, and gives 0 as well when there are no
// ranges.
TDateTime TMeasure::LatestEnd() const {
    bool any = false;
    TDateTime v = 0;
    for (const TPlace& p : Places)
        for (const TDates& d : p.Dates)
            if (!any || d.DateEnd > v) {
                v = d.DateEnd;
                any = true;
            }
    return v;
}

// Copying Measures copies shared pointers: both views then refer to the same event objects,
// including their Selected marks. That is why the selected ids are copied too;
// TAfishaHist::Restore sets the marks from them. Types is not copied.
void TAfisha::CopyView(const TAfisha& from) {
    Measures = from.Measures;
    DocMode = from.DocMode;
    RangeStart = from.RangeStart;
    RangeEnd = from.RangeEnd;
    SelectedMeasure = from.SelectedMeasure;
    SelectedPlace = from.SelectedPlace;
    Caption = from.Caption;
    CalendarDay = from.CalendarDay;
}

const TMeasure* TAfisha::SelectedEvent() const {
    for (const auto& m : Measures)
        if (m->Selected) return m.get();
    return nullptr;
}

// A venue exists once per event that takes place there, and several copies can be marked together.
// The first in list order is returned, so the result also depends on the order of the events.
const TPlace* TAfisha::SelectedVenue() const {
    for (const auto& m : Measures)
        for (const TPlace& p : m->Places)
            if (p.Selected) return &p;
    return nullptr;
}

// ---- database -------------------------------------------------------------

TTown* TfAfisha::town() const {
    return World != nullptr ? World->currentTown() : nullptr;
}

// The query is closed before the connection.
void TfAfisha::closeConnection() {
    qQuery.Close();
    ADOAfishaConnect.Close();
}

// Drops an open connection and connects afresh to the current town's database. Failures do not
// reach the caller as exceptions, so callers test Connected() afterwards.
void TfAfisha::LoadDB() {
    closeConnection();
    try {
        const TTown* t = town();
        // A missing town takes the same path as a failed connection: close, then the message.
        if (t == nullptr) throw plat::db::DbError("no current town");
        TDataModule1::ConnectTownDb(ADOAfishaConnect, *t, QStringLiteral("afisha.db"));
        return;
    } catch (const std::exception&) {
        closeConnection();
    }
    plat::ShowMessage(QString::fromUtf8("Не обнаружена база данных Афиши. Переустановите программу."));
    // The opening goes on to its update check, which can bring the database; it
    // closes the window when it does not.
    if (!showing_ && isVisible()) reject();
}

// Reuses an open connection and calls LoadDB only without one. The result is -1 when there is
// still no connection or the query fails, so a caller can tell that from a stored version.
int TfAfisha::GetCurrVersion() {
    if (!Connected()) LoadDB();
    if (!Connected()) return -1;
    int version = -1;
    try {
        // The first row is all that is read.
        qQuery.SQL = QStringLiteral("SELECT * FROM Options LIMIT 1");
        qQuery.Parameters.clear();
        qQuery.Open();
        version = qQuery.FieldByName(QStringLiteral("Version")).AsInteger();
    } catch (const std::exception&) {
        version = -1;
    }
    qQuery.Close();
    return version;
}

void TfAfisha::LoadFilms(TDateTime Start, TDateTime End) {
    LoadDB();
    std::vector<std::shared_ptr<TMeasure>>& measures = CurrentAfisha->Measures;
    // This releases the view's own references only. Events that a history snapshot shares live on,
    // so going back still finds them.
    measures.clear();
    if (!Connected()) return;
    std::unordered_map<int32_t, TMeasure*> byId;
    try {
        qQuery.SQL = EventsStatement();
        qQuery.Parameters = overlapParams(Start, End);
        qQuery.Open();
        addEventRows(qQuery, measures, byId);
        qQuery.Close();
    } catch (const plat::db::BudgetError&) {
        // Events read before the failure are dropped as well, so a part of the range is not passed
        // off as the whole. A budget failure is reported as damage; the handler below leaves the
        // list empty without a message.
        measures.clear();
        reportDamaged();
    } catch (const std::exception&) {
        measures.clear();
    }
    qQuery.Close();
    if (measures.empty()) return;

    // Pictures: one read and one decoding per event and per venue. A picture query
    // or row that fails leaves those pictures out, not the events.
    readPictures(QStringLiteral("SELECT id AS m_id, file AS m_file FROM measure WHERE id_pict <> 0 AND id IN "
                                "(SELECT ID_measure FROM measure_place WHERE ") +
                     QLatin1String(kOverlap) + QLatin1Char(')'),
                 Start, End, [&](int32_t id, const plat::db::Field& file) {
                     // This query does not join sprav, so it can return an event that the list
                     // left out. find ignores such a row, where operator[] would add a null entry.
                     auto it = byId.find(id);
                     if (it != byId.end() && it->second->PictId != 0)
                         it->second->Picture = LoadJpegFromBlob(file.AsBytes());
                 });
    std::unordered_map<int32_t, QImage> logos;
    readPictures(QStringLiteral("SELECT Id AS p_id, file AS p_file FROM place WHERE logo <> 0 AND Id IN "
                                "(SELECT ID_place FROM measure_place WHERE ") +
                     QLatin1String(kOverlap) + QLatin1Char(')'),
                 Start, End, [&](int32_t id, const plat::db::Field& file) {
                     logos[id] = LoadJpegFromBlob(file.AsBytes());
                 });
    if (!logos.empty())
        for (const auto& m : measures)
            for (TPlace& p : m->Places) {
                // One decoded logo serves every copy of the venue; QImage shares its pixel data,
                // so the assignment does not duplicate it.
                auto it = logos.find(p.Id);
                if (it != logos.end() && p.Logo != 0) p.Picture = it->second;
            }
}

// The statement must select the id first and the picture second, and use the :dstart and :dend
// parameters. A query of its own keeps this reading apart from qQuery.
void TfAfisha::readPictures(const QString& sql, TDateTime Start, TDateTime End,
                            const std::function<void(int32_t, const plat::db::Field&)>& take) {
    Query pictures(&ADOAfishaConnect);
    pictures.Parameters = overlapParams(Start, End);
    try {
        pictures.SQL = sql;
        pictures.Open();
        for (; !pictures.Eof(); pictures.Next()) {
            // The inner handler covers one row, so the loop goes on to the next picture. A failure
            // in Open or Next ends the whole reading.
            try {
                take(pictures.FieldAt(0).AsInteger(), pictures.FieldAt(1));
            } catch (const std::exception&) {
            }
        }
    } catch (const plat::db::BudgetError&) {
        reportDamaged();
    } catch (const std::exception&) {
    }
}

void TfAfisha::LoadTypesMeasure() {
    std::vector<TTypeMeasure>& types = CurrentAfisha->Types;
    types.clear();
    // The entry with id -1 is added before the database is touched, so the list has it even when
    // nothing can be read.
    types.push_back(TTypeMeasure{-1, QString::fromUtf8("Все"), QImage(), true, true});
    try {
        if (!Connected()) LoadDB();
        if (Connected()) {
            qQuery.SQL = QStringLiteral("SELECT * FROM Sprav");
            qQuery.Parameters.clear();
            qQuery.Open();
            for (; !qQuery.Eof(); qQuery.Next())
                types.push_back(TTypeMeasure{
                    qQuery.FieldByName(QStringLiteral("id")).AsInteger(),
                    qQuery.FieldByName(QStringLiteral("name")).AsString(),
                    LoadJpegFromBlob(qQuery.FieldByName(QStringLiteral("file")).AsBytes()), false, false});
            // Every event of a type counts, whatever its dates.
            qQuery.SQL =
                QStringLiteral("SELECT type AS idtype, count(*) AS Count1 FROM measure GROUP BY type");
            // This statement has no parameters either, so the list cleared above still fits.
            qQuery.Open();
            std::unordered_map<int32_t, int> counts;
            for (; !qQuery.Eof(); qQuery.Next())
                counts[qQuery.FieldAt(0).AsInteger()] = qQuery.FieldAt(1).AsInteger();
            for (TTypeMeasure& t : types)
                if (t.Id != -1) {
                    // operator[] yields 0 for a type missing from the grouped result, which hides
                    // types without events. The entry with id -1 is skipped and keeps its initial
                    // flags.
                    t.Shown = counts[t.Id] > 0;
                    t.Active = true;
                }
        }
    } catch (const plat::db::BudgetError&) {
        reportDamaged();
    } catch (const std::exception&) {
        // What was read before the failure stays.
    }
    qQuery.Close();
    // Runs after a failure too, so the tabs are rebuilt from whatever Types holds now.
    rebuildTabs();
}

// An empty blob or one that does not decode as JPEG gives a null image, not an exception.
QImage TfAfisha::LoadJpegFromBlob(const QByteArray& blob) {
    QImage image;
    if (blob.isEmpty() || !image.loadFromData(blob, "JPEG")) return {};
    return image;
}

// Number 5 is read from afisha/5.jpg under the program folder; a missing or unreadable file gives
// a null image.
QImage TfAfisha::LoadPict(int N) {
    const QString path = QDir(plat::programFolder()).filePath(QStringLiteral("afisha/%1.jpg").arg(N));
    QImage image;
    if (!QFileInfo::exists(path) || !image.load(path, "JPEG")) return {};
    return image;
}

void TfAfisha::RussianPluralForm(int N, const QString& One, const QString& Few, const QString& Many,
                                 QString& Word) {
    const int n100 = N % 100;
    const int n10 = N % 10;
    // The teens are tested first because their last digit would mislead: 12 and 112 take Many,
    // while 22 takes Few. 1 and 21 take One, 5 and 20 take Many.
    if (n100 >= 11 && n100 <= 19)
        Word = Many;
    else if (n10 >= 2 && n10 <= 4)
        Word = Few;
    else if (n10 == 1)
        Word = One;
    else
        Word = Many;
}

// ---- updates --------------------------------------------------------------

TfAfisha::UpdateOffer TfAfisha::offerUpdate(ModuleUpdateOffer::Module module) {
    if (updates_ == nullptr) return UpdateOffer::None;
    switch (updates_->CheckUpdate(module)) {
    case ModuleUpdateOffer::Check::Latest:
        return UpdateOffer::None;
    case ModuleUpdateOffer::Check::Failed:
        return UpdateOffer::Failed;
    case ModuleUpdateOffer::Check::Offered:
        break;
    }
    // The database is closed before the dialog, which may bring a new file. It stays closed after
    // a refusal too; the loading methods connect again when they need it.
    closeConnection();
    QString available;
    if (!updates_->ShowUpdate(available)) return UpdateOffer::Declined;
    damagedReported_ = false; // a new file: its faults are news
    int32_t version = 0;
    TTown* t = town();
    // A version text that is not a number leaves the stored version as it was, and the update
    // still counts as taken.
    if (t != nullptr && t->Options && plat::TryStrToInt(available, version)) t->Options->VerAfs = version;
    return UpdateOffer::Taken;
}

// ---- history --------------------------------------------------------------

void TAfishaHist::Push(const TAfisha& view, const QString& caption, TDateTime calendarDay) {
    // Position is the one-based number of the entry shown, Top the number of entries kept. After
    // going back from 5 to 3, a new view removes entries 4 and 5 and becomes entry 4 itself.
    if (Position < Top) {
        Snapshots.resize(static_cast<size_t>(Position));
        Top = Position;
    }
    if (Top < kSlots) {
        ++Top;
        ++Position;
    } else {
        // With all slots in use the oldest entry goes and both counters stay, so the new entry
        // still ends up at number Position.
        Snapshots.erase(Snapshots.begin());
    }
    auto s = std::make_unique<TAfisha>();
    s->CopyView(view);
    // Set after CopyView, which has just copied the caption and calendar day of the view itself.
    s->Caption = caption;
    s->CalendarDay = calendarDay;
    Snapshots.push_back(std::move(s));
}

std::optional<TAfishaShown> TAfishaHist::Back(TAfisha& current) {
    // Entry 1 has nothing before it, and 0 means an empty history. From Position 3 the step goes
    // to 2, which is index 1.
    if (Position < 2) return std::nullopt;
    --Position;
    return Restore(Position - 1, current);
}

std::optional<TAfishaShown> TAfishaHist::Forward(TAfisha& current) {
    // Going forward is possible only after Back: Push leaves Position equal to Top.
    if (Position >= Top) return std::nullopt;
    ++Position;
    return Restore(Position - 1, current);
}

std::optional<TAfishaShown> TAfishaHist::Restore(int index, TAfisha& current) const {
    if (index < 0 || index >= static_cast<int>(Snapshots.size())) return std::nullopt;
    const TAfisha& s = *Snapshots[static_cast<size_t>(index)];
    current.CopyView(s);
    // The marks live on the shared event objects: put back the recorded ones.
    for (const auto& m : current.Measures) {
        // The loop clears as well as sets: events with another id lose a mark they got after the
        // snapshot. Mode 1 restores event marks and mode 2 venue marks; in other modes the marks
        // stay as they are.
        if (s.DocMode == 1) m->Selected = m->Id == s.SelectedMeasure;
        if (s.DocMode == 2)
            for (TPlace& p : m->Places)
                p.Selected = p.Id == s.SelectedPlace;
    }
    // Caption, calendar and content all come from this one entry.
    if (!s.Caption.isEmpty()) return TAfishaShown{s.CalendarDay, s.Caption};
    if (s.RangeStart <= 0) {
        // "From the beginning" (the opening, "Все"): shown as those showed it, from today.
        const TDateTime today = plat::Date();
        // A range end further off than 31 days from today is cut to that day in the caption; a
        // nearer one is kept.
        return TAfishaShown{today, TfAfisha::RangeCaption(today, std::min(s.RangeEnd, today + 31))};
    }
    // The calendar holds whole days.
    const TDateTime day = std::floor(s.RangeStart);
    return TAfishaShown{day, TfAfisha::RangeCaption(day, s.RangeEnd)};
}
