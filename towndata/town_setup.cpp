/*
 * Turns an opened town into a working session: fills its options from the Town row and the
 * settings file, loads the icons and the map, opens the side databases, and later keeps the user's
 * comment marks in step with the directory. The steps of TSessionSetUp build on each other:
 * MakeWorkObjects creates the options that ReadOptions fills and LoadMap and CheckView use, and
 * the map does not draw from the constructor until EndDrawing. The map field may be read ahead on
 * another thread; that read waits in one file-level slot until a set-up takes it. Options come
 * from the one open Town row, reached through the global data module.
 */
#include "towndata/town_setup.h"

#include "towndata/card_details.h"

#include "map/cartorix.h"
#include "map/icon_library.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/house_number_font.h"
#include "towndata/map_blob.h"
#include "towndata/map_field_ahead.h"
#include "towndata/search_index.h"
#include "towndata/settings_file.h"
#include "towndata/town_ui.h"
#include "towndata/transport.h"
#include "towndata/user_db.h"
#include "towndata/world.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// The map field read ahead of the set-up to come (ReadMapFieldAhead).
std::unique_ptr<TMapFieldAhead> pendingMapField;

// For parts the session can do without: passes -1 where other guarded steps pass an error number
// such as 4 or 16.
template <class F> void silent(const F& step) {
    GuardedStep(-1, step);
}

// A town without a splash reports nothing, so the steps can call this without checking first.
void progress(TTown& town, int value) {
    if (town.Splash != nullptr) townUi().SplashProgress(town, value);
}

// Reads the current row of TblOptions, so DataModule1 must be set and the table open before any
// caller gets here.
const plat::db::Field field(const char* name) {
    return DataModule1->TblOptions.FieldByName(QString::fromLatin1(name));
}

// The fields that stand for the view, colours, panel side, map move, 3D and
// smoothing when there is no settings file.
void readViewFallback(TOptions& o) {
    // P1 and P2 end up in placeView as x and y, and M1 as the scale. M1 is taken as it stands
    // here; ReadOptions replaces a value that is not positive.
    o.P1 = field("P1").AsFloat();
    o.P2 = field("P2").AsFloat();
    o.M1 = field("M1").AsFloat();
    o.CC = field("CC").AsInteger();
    o.CC2 = field("CC2").AsInteger();
    o.CE = field("CE").AsInteger();
    o.CEv = field("CEV").AsInteger();
    o.CO = field("CO").AsInteger();
    o.CM = field("CM").AsInteger();
    o.CS = field("CS").AsInteger();
    o.SprPosition = field("SprPosition").AsInteger();
    o.MapMove = field("MapMove").AsInteger();
    o.Pseudo3D = field("3d").AsBoolean();
    o.AntiAliasing = static_cast<uint8_t>(field("AntiAliasing").AsInteger());
}

// Runs after the settings file or its fallback, so what it assigns comes from the Town row in both
// cases. A field read without a guard lets its exception out through ReadOptions. Version numbers
// are read only when the flag of their feature is on.
void readTownFields(TTown& town, TOptions& o) {
    silent([&] { town.IdTown = field("idtown").AsInteger(); });
    o.Name = field("Name").AsString();
    // Month 3 of 2008 becomes the result of MonthName(3) followed by " ' 2008".
    o.Period = MonthName(field("Month").AsInteger()) + QStringLiteral(" ' ") + QString::number(field("Year").AsInteger());
    o.Www = field("WWW").AsString();
    o.Email = field("email").AsString();
    o.Font = field("font").AsInteger();
    GuardedStep(4, [&] { o.PhoneKode = field("PhoneKode").AsString(); });
    if (town.Map != nullptr) town.Map->SetMashtab(field("Mas").AsInteger());
    o.KMap = field("kmap").AsInteger();
    o.MinScale = field("minscale").AsFloat();
    o.MaxScale = field("maxscale").AsFloat();
    o.ScaleMA = field("ScaleMA").AsInteger();
    o.ScaleFNT = field("ScaleFNT").AsInteger();
    o.ScaleSCND = field("ScaleSCND").AsInteger();
    o.Min3 = field("min_3").AsInteger();
    o.MinAdr = field("min_adr").AsInteger();
    o.Help = field("help").AsInteger();
    o.Tips = field("tips").AsBoolean();
    o.Afs = field("afs").AsBoolean();
    o.Ndv = field("ndv").AsBoolean();
    o.Trnsp = field("trnsp").AsBoolean();
    o.Rasp = field("rasp").AsBoolean();
    if (o.Afs) {
        silent([&] { o.AfsUrl = field("afsurl").AsInteger(); });
        // A version that is already set is kept; the row only fills in a zero.
        if (o.VerAfs == 0) o.VerAfs = field("verafs").AsInteger();
    }
    if (o.Ndv) o.VerNdv = field("verndv").AsInteger();
    o.Discont = field("Discont").AsInteger();
    if (o.Discont == 1) o.DTop = field("dtop").AsInteger();
    if (o.Trnsp) o.VerTrnsp = static_cast<uint8_t>(field("VerTrnsp").AsInteger());
    // A tvshow field that cannot be read counts as switched off, and vertv is then not read
    // either.
    try {
        o.TvShow = field("tvshow").AsBoolean();
    } catch (const std::exception&) {
        o.TvShow = false;
    }
    if (o.TvShow) o.VerTv = field("vertv").AsInteger();
}

// Used before the map is loaded, after it, and again when CheckView falls back to the table. The
// scale must be positive; the callers see to that.
void placeView(TCartorix& map, double scale, double x, double y) {
    map.SetScale(scale);
    map.SetXWind(static_cast<float>(x));
    map.SetYWind(static_cast<float>(y));
}

// The edges belong to the map: a centre with x equal to MaxX is still inside. A NaN coordinate
// fails all four comparisons and so counts as inside too.
bool viewCentreOutside(TCartorix& map) {
    float x = 0, y = 0;
    map.ViewCentre(x, y);
    const TMapExtents& e = map.MapExtents;
    return x < e.MinX || x > e.MaxX || y < e.MinY || y > e.MaxY;
}

// The old libraries are cleared before the new file is looked for, so after a failure no icons of
// another town remain. The town's folder is searched without regard to case first, then TownDbPath
// gives the path. A failure shows error 14 and lets the set-up go on.
void loadPictLib(TTown& town) {
    try {
        TZevIcon& icons = *DataModule1->ZevIcon;
        icons.Clear();
        QString path = plat::findFileCaseInsensitive(town.Folder, QStringLiteral("pict.lib"));
        if (path.isEmpty()) path = TDataModule1::TownDbPath(town, QStringLiteral("pict.lib"));
        icons.AddLibraryFile(path);
    } catch (const std::exception&) {
        ShowErrorMessage(14);
    }
}

// The town's map from its Town row, or from what ahead read of the same field.
void loadFromBase(TTown& town, TMapFieldAhead* ahead = nullptr) {
    if (town.Map == nullptr) return;
    QByteArray stream;
    // Take is tried first; when there is no read ahead or it yields nothing, the field is decoded
    // here from the current Town row, which blocks the caller for that long.
    if (ahead == nullptr || !ahead->Take(stream)) {
        try {
            stream = DecodeMapField(field("file"));
        } catch (const std::exception&) {
            // The map is still read, from what was decoded: nothing, so no stale map stays.
            ShowErrorMessage(15);
        }
    }
    // Given up to the map: its payloads stay in the decoded stream.
    GuardedStep(16, [&] { town.Map->LoadMapStream(std::move(stream), false, 0); });
}

bool townFileExists(const TTown& town, const char* name) {
    return !plat::findFileCaseInsensitive(town.Folder, QString::fromLatin1(name)).isEmpty();
}

// The layers are chosen by map.Scale(), so the view must have been placed before this runs;
// ReadOptions does that.
void applyMapLooks(TCartorix& map, const TOptions& o) {
    tZevMapOptions& mo = map.Options();
    mo.MinScale3D = static_cast<float>(o.Min3);
    mo.MinScaleAddress = o.MinAdr;
    mo.View3D = o.Pseudo3D;
    // Both ends are included: the 20 classes 300 to 319 are hidden whatever the scale.
    for (int code = 300; code <= 319; ++code) map.SetClassVisible(code, false);
    // The changes are applied in list order, and a class listed twice ends with its last value.
    for (const auto& [code, visible] : LayersAtLoad(map.Scale(), o.ScaleMA, o.ScaleFNT, o.ScaleSCND))
        map.SetClassVisible(code, visible);
    map.SetBackgroundColor(12779213);
    mo.mpNumberDomBorderColor = 15790320;
    mo.mpNumberDomBorder = false;
    mo.View3DAngle = 80;
    mo.ShowMeasure = true;
}

} // namespace

// Entries are appended, not merged, so a later one overrides an earlier one. With scale 5, scaleMA
// 10, scaleFNT 8 and scaleSCND 3 the list starts with 0 off and 30 on; then, as 5 is above 3, 30
// goes off and 0 comes on, and those values win. A scale equal to a threshold triggers neither
// side of it, so at exactly scaleSCND the two large groups are left as they were.
std::vector<std::pair<int, bool>> LayersAtLoad(double scale, int scaleMA, int scaleFNT, int scaleSCND) {
    std::vector<std::pair<int, bool>> changes;
    const auto set = [&](std::initializer_list<int> codes, bool visible) {
        for (int c : codes) changes.emplace_back(c, visible);
    };
    if (scale < scaleMA) set({0}, false);
    if (scale < scaleFNT) set({30}, true);
    // The two groups are not mirror images: classes 0 and 1 are switched on above the threshold
    // but are not switched off here.
    if (scale < scaleSCND) {
        set({99, 98, 97, 10, 11, 12, 13, 15, 16, 29, 3, 2, 101, 107}, false);
        set({105, 106, 31, 32, 33}, true);
    }
    if (scale > scaleSCND) {
        set({30, 31, 32, 33, 105, 106}, false);
        set({99, 98, 97, 10, 11, 12, 13, 15, 16, 29, 3, 2, 1, 0, 101, 107}, true);
    }
    return changes;
}

int SmoothingCode(int antiAliasing) {
    // The stored smoothing position is the index into this table: 0 gives no smoothing and 4
    // anti-aliasing. Moving an entry would change the meaning of saved settings, and a longer
    // table needs the bound below raised with it.
    static constexpr int kCodes[] = {zevSmoothingModeNone, zevSmoothingModeDefault, zevSmoothingModeHighSpeed,
                                     zevSmoothingModeHighQuality, zevSmoothingModeAntiAlias};
    return antiAliasing >= 0 && antiAliasing <= 4 ? kCodes[antiAliasing] : -1;
}

// The data module is bound in the initialiser list, so the throw comes before drawing is switched
// off or the pending read is taken.
TSessionSetUp::TSessionSetUp(TTown& town)
    : town_(town), dm_(DataModule1 != nullptr ? *DataModule1 : throw std::runtime_error("no data module")),
      map_(town.Map) {
    MapReady = false;
    if (map_) map_->DisableDrawing();
    // The map field takes long to read and needs no window: it is read on a thread of
    // its own while the window is set up.
    mapField_ = std::exchange(pendingMapField, nullptr);
    // The pending slot is already empty here, so a read that does not fit is ended rather than
    // left for another town. The paths are compared as strings, which is why ReadMapFieldAhead has
    // to build its path just as the connection does.
    if (mapField_ && (!map_ || mapField_->InfoDb() != dm_.ADOConnection1.Path())) mapField_.reset();
    // Without a connection no read is started; mapField_ stays null and LoadMap decodes the field
    // itself.
    if (!mapField_ && map_ && dm_.ADOConnection1.Connected())
        mapField_ = std::make_unique<TMapFieldAhead>(dm_.ADOConnection1.Path());
}

// Defined here because the header only forward-declares TMapFieldAhead, and unique_ptr needs the
// complete type to delete it.
TSessionSetUp::~TSessionSetUp() = default;

// The QPointer turns null when the map is destroyed, so callers must test the result each time and
// not keep it across event processing.
TCartorix* TSessionSetUp::Map() const {
    return map_.data();
}

// Compares addresses only and does not touch the object behind dm_, so it can be asked after that
// data module has gone.
bool TSessionSetUp::SameDataModule() const {
    return DataModule1 == &dm_;
}

// Replaces whatever working objects the town had, so references into the old ones die here. It
// must come before ReadOptions, which dereferences Options without a check.
void TSessionSetUp::MakeWorkObjects() {
    town_.Base = std::make_unique<TBase>();
    town_.Find = std::make_unique<TFind>();
    town_.Options = std::make_unique<TOptions>();
    town_.History = std::make_unique<THistory>();
    LoadWorkTimes(town_);
}

// The settings file has the first say on the view and colours, and the table stands in only when
// ReadSettingsFile returns false.
void TSessionSetUp::ReadOptions() {
    TOptions& o = *town_.Options;
    // The opening has read the Town row already; it is not read again.
    if (!dm_.TblOptions.Active()) dm_.TblOptions.Open();
    o.TownKey = field("Town").AsString();
    if (!ReadSettingsFile(town_)) readViewFallback(o);
    readTownFields(town_, o);
    // Written as a negation so that NaN is caught along with zero and negative scales; all of them
    // become 10.
    if (!(o.M1 > 0)) o.M1 = 10.0;
    if (map_) placeView(*map_, o.M1, o.P1, o.P2);
}

// The order matters: looks need the scale placed by ReadOptions, and the view is set once more
// after the load so that CheckView judges the wanted view against the loaded map.
void TSessionSetUp::LoadMap() {
    TOptions& o = *town_.Options;
    o.MapTool = 1;
    if (map_) applyMapLooks(*map_, o);
    loadPictLib(town_);
    loadFromBase(town_, mapField_.get());
    // The read has handed over its stream or failed to, and is of no further use; releasing it
    // here keeps it from living as long as the set-up.
    mapField_.reset();
    if (map_) placeView(*map_, o.M1, o.P1, o.P2);
}

// Must follow LoadMap, since the extents it tests the view against are those of the loaded map.
void TSessionSetUp::CheckView() {
    TOptions& o = *town_.Options;
    if (map_) {
        TCartorix& map = *map_;
        if (viewCentreOutside(map)) {
            // Another map version: the view comes from the table again, but a
            // scale that is not positive would break every transform.
            o.P1 = field("P1").AsFloat();
            o.P2 = field("P2").AsFloat();
            const double m1 = field("M1").AsFloat();
            // A table scale of 0 leaves M1 as it was, which ReadOptions has already made positive.
            if (m1 > 0) o.M1 = m1;
            placeView(map, o.M1, o.P1, o.P2);
        }
        map.SetMashtab(field("Mas").AsInteger());
        map.Options().UseGDIPlus = true;
        map.SetUseIndex(true);
        map.SetFilter(true);
    }
    // Cleared by the constructor and set here even for a town without a map.
    MapReady = true;
    if (map_) UpdateHouseNumberFont(map_.data(), map_->Scale(), o);
}

// Step by step, each with its own guard: neither the directory's rubrics and
// streets nor the transport depend on user.db being there.
TSessionSetUp::SideDatabases TSessionSetUp::OpenSideDatabases() {
    TTown& town = town_;
    TDataModule1& dm = dm_;
    // Running the events lets handlers destroy the map or replace the data module. After a false
    // answer dm must not be used again, so the callers return at once.
    const auto stillThere = [&] {
        QCoreApplication::processEvents();
        return map_ != nullptr && DataModule1 == &dm;
    };
    const bool userDb = ConnectUserDb(town, true);
    progress(town, 101);
    if (!stillThere()) return SideDatabases::Gone;
    if (userDb)
        silent([&] {
            // Returning from the lambda skips only the user tables; the directory's tables below
            // are still opened.
            if (!dm.ADOUserConnection.Connected()) return;
            LoadCommentIds(town);
            // Each table is opened under its own guard, so one that is missing does not keep the
            // others closed.
            for (plat::db::Table* t :
                 {&dm.TblUserTopic, &dm.TblMapBookmark, &dm.TblAdditional, &dm.TblUJumps})
                silent([t] { t->Open(); });
        });
    silent([&] { dm.TblTopics.Open(); });
    silent([&] { dm.TblStreetMap.Open(); });
    progress(town, 102);
    if (!stillThere()) return SideDatabases::Gone;
    bool withTransport = false;
    // Both the town's flag and the file are required; a flag without transp.db ends as Opened, not
    // as an error.
    if (town.Options->Trnsp && townFileExists(town, "transp.db")) {
        silent([&] {
            TDataModule1::ConnectTownDb(dm.ADOTranspConnect, town, QStringLiteral("transp.db"));
            town.Transport = std::make_shared<TTransport>(&town, &dm.ADOTranspQuery);
            TTransport& transport = *town.Transport;
            // This inner guard keeps a failed load from skipping the check after it: the town then
            // reports its transport with the rows read so far.
            silent([&] {
                transport.LoadTransportTypes();
                progress(town, 103);
                if (!stillThere()) return;
                // Types must be loaded by now, because LoadRoutes drops a route whose type it
                // cannot find.
                transport.LoadRoutes();
                transport.LoadStations();
            });
            // Checks again without running events, since the return inside the inner step leaves
            // only that step.
            withTransport = map_ != nullptr && DataModule1 == &dm;
        });
    }
    return withTransport ? SideDatabases::WithTransport : SideDatabases::Opened;
}

void TSessionSetUp::SideDatabasesOpened() {
    progress(town_, 105);
    QCoreApplication::processEvents();
}

// Undoes the constructor's DisableDrawing. When the map went during the set-up there is nothing to
// draw and the call does nothing.
void TSessionSetUp::EndDrawing() {
    if (!map_) return;
    map_->EnableDrawing();
    map_->Dirty = true;
    map_->Redraw();
    map_->Repaint();
}

void AfterSessionShown(TTown& town) {
    StartSearchIndex(town);
    CheckTownUpdateVersion(town);
}

// There is one slot, so a second call replaces the read of the first town.
void ReadMapFieldAhead(const TTown& town) {
    // The file the town's connection will open (TDataModule1::ConnectTownDb).
    QString path = plat::findFileCaseInsensitive(town.Folder, QStringLiteral("info.db"));
    if (path.isEmpty()) path = TDataModule1::TownDbPath(town, QStringLiteral("info.db"));
    // Emptied before the file is checked, so when info.db does not exist no read of an earlier
    // town is left behind.
    pendingMapField.reset();
    if (QFileInfo::exists(path)) pendingMapField = std::make_unique<TMapFieldAhead>(path);
}

void DropMapFieldAhead() {
    pendingMapField.reset();
}

// A town whose folder holds no info.db keeps the index it has, if any.
void StartSearchIndex(TTown& town) {
    const QString infoDb = plat::findFileCaseInsensitive(town.Folder, QStringLiteral("info.db"));
    if (infoDb.isEmpty()) return;
    TSearchIndexSource source{.InfoDb = QFileInfo(infoDb).absoluteFilePath(),
                              .CacheFile = SearchIndexCachePath(town),
                              .Year = town.Year,
                              .Month = town.Month};
    // Year and month are part of the source, so a newer edition under the same path gets a new
    // index.
    if (town.SearchIndex && town.SearchIndex->Source() == source) return;
    // Assigning directly would construct the new index while the old one is still alive; the reset
    // makes sure the old one has ended first.
    town.SearchIndex.reset();
    town.SearchIndex = std::make_unique<TSearchIndex>(std::move(source));
}

// Reads the field on the calling thread, with no read ahead, and does nothing without a current
// town.
void LoadFromBase() {
    if (World == nullptr || DataModule1 == nullptr) return;
    if (TTown* t = World->currentTown()) loadFromBase(*t);
}

void LoadPictLib() {
    if (World == nullptr || DataModule1 == nullptr) return;
    if (TTown* t = World->currentTown()) loadPictLib(*t);
}

void LoadTownPictLib(TTown& town) {
    loadPictLib(town);
}

// Compares the last date in the directory with the last one in the user's database and, when they
// differ, reloads the marks and records the directory's date on the user's side.
void SynkDB() {
    if (World == nullptr || DataModule1 == nullptr) return;
    TTown* t = World->currentTown();
    if (t == nullptr || !t->Options) return;
    TDataModule1& dm = *DataModule1;
    TOptions& o = *t->Options;
    const QString lastSynk = QStringLiteral("SELECT synk.synk_date FROM synk ORDER BY rowid");
    // Returns false and leaves out untouched when there are no rows. Otherwise it steps to the
    // last one: with 3 records Next runs twice after First.
    const auto lastDate = [&](plat::db::Query& q, double& out) {
        q.SQL = lastSynk;
        q.Open();
        if (q.IsEmpty()) return false;
        q.First();
        for (int i = 1; i < q.RecordCount(); ++i) q.Next();
        out = q.FieldByName(QStringLiteral("synk_date")).AsFloat();
        return true;
    };
    // Zero means not known yet; once read, the date stays in the options and later calls do not
    // query the directory again.
    if (o.LastSynk == 0) silent([&] { lastDate(dm.QAdr, o.LastSynk); });
    // The directory's date, or 1 for a directory that was never synchronised.
    const double directory = o.LastSynk != 0 ? o.LastSynk : 1;
    // A user file without rows leaves this 0, while directory is at least 1 for an undated
    // directory. So the first meeting differs and stores 1, and the next compares 1 with 1 and
    // returns.
    double mine = 0;
    lastDate(dm.qUJumps, mine);
    if (mine == directory) return;

    // The marks are the user's own: they come from the user's comments and are
    // never written into the directory, which other users share and which may not
    // be writable. The date the user's file keeps is the directory's, so the next
    // activation of the same directory finds them equal.
    LoadCommentIds(*t);
    // Adds a row instead of changing one, which is why lastDate looks at the last row.
    dm.ADOUserConnection.ExecSQL(QStringLiteral("INSERT INTO synk (synk_date) VALUES (:d)"),
                                 {{QStringLiteral(":d"), directory}});
}

// Uses the shared qUJumps query, so a caller must have finished with that query's previous result.
void LoadCommentIds(TTown& town) {
    silent([&] {
        plat::db::Query& q = DataModule1->qUJumps;
        q.SQL = QStringLiteral("SELECT additional.id, additional.id_main, additional.comment FROM additional");
        q.Open();
        if (q.IsEmpty() || !town.Base) return;
        // The ids are gathered aside and moved in at the end, so a failure midway leaves the
        // town's old list whole.
        std::vector<int32_t> ids;
        for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.FieldByName(QStringLiteral("id_main")).AsInteger());
        town.Base->CommentIds = std::move(ids);
    });
}

// Appends to the town's tips, so a second successful call would list them twice. A Tips table that
// exists but is empty raises no error and gives no built-in tips.
void LoadTips(TTown& town, const QString& e, const QString& t) {
    try {
        plat::db::Query q(&DataModule1->ADOConnection1);
        q.SQL = QStringLiteral("SELECT * FROM Tips");
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) town.Tips.append(q.FieldByName(QStringLiteral("tipsText")).AsString());
    } catch (const plat::db::DbError&) {
        // Tips read before the failure are kept; the built-in list is only for a town that got
        // none.
        if (!town.Tips.isEmpty()) return;
        const QString et = e + u' ' + t;
        town.Tips = {
            "В " + et + " есть Афиша всей культурной жизни города! Театры, музеи, кино, клубы, цирк, концерты, "
                        "спортивные события и многое другое..",
            "В " + et + " есть Расписание движения пригородных и междугородных автобусов, а также поездов "
                        "дальнего следования!",
            "С Марта 2008 года в " + et + " существует Дисконтная система! Экономьте вместе с нами!",
            QStringLiteral("Если вы обладатель \"слабого\" компьютера, вы можете ускорить работу программы включив в "
                           "настройках программы \"Мгновенный перелёт\" и отключив \"Сглаживание\" карты."),
            QStringLiteral("Если вам необходимо часто обращаться к определенному месту карты, Вы можете создать "
                           "\"Закладку на карте\" для быстрого возврата к нему."),
            QStringLiteral("Теперь вы можете перетаскивать карту как левой, так и правой кнопкой мыши."),
            QStringLiteral("Знаете ли вы, что панели поиска и справочника можно скрыть и просматривать карту на весь "
                           "экран."),
            "Что в " + et + " можно расположить справочник как слева, так и справа.",
            QStringLiteral("Можно кардинально менять внешний вид программы используя \"Скины\"."),
            QStringLiteral("Можно менять цвета карточек справочника в зависимости от Ваших предпочтений."),
            QStringLiteral("Можно менять цвета выделения объектов на карте в зависимости от Ваших предпочтений. По "
                           "умолчанию объекты выделяются красным."),
            QStringLiteral("Вы можете Распечатать текущий фрагмент карты."),
            QStringLiteral("Что можно Распечатывать информацию развёрнутых в данный момент карточек организаций."),
            QStringLiteral("Что существует возможность посмотреть Афишу на текущий день, на завтра, на выходные, на "
                           "месяц вперёд."),
        };
    }
}
