// The directory data model: plain classes the data module and the main window
// fill and the auxiliary windows read. Arrays of objects hold shared references:
// cards are shared by the working set and the history snapshots, and a card
// lives as long as something still refers to it.
#pragma once

#include "platform/color.h"
#include "platform/db.h"
#include "platform/rtl.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TCartorix;
class TSplash;
class TLineMashtab;
class TzAPIBalloon;
class TTransport;
class TSearchIndex;

template <class T> using RefArray = std::vector<std::shared_ptr<T>>;

struct TPhone {
    QString Number; // formatted for display
    QString Kind;   // one letter
    QString Comment;
};

struct TWorkPeriod {
    bool Active = false;
    plat::TDateTime Start = 0;
    plat::TDateTime End = 0;
};

struct TWorkDay {
    TWorkPeriod Work;
    TWorkPeriod Lunch;
};

struct TWorkTime {
    int32_t Id = 0;
    bool AllTime = false;            // round the clock
    std::array<TWorkDay, 7> Days{}; // Monday first
};

struct TDiscont {
    int32_t Id = -1; // 0 in the database reads as -1
    int32_t IdMain = 0;
    QString Disc;
    QString Text;
};

struct TAdr {
    int32_t Id = 0;
    QString AdrPre;
    QString AdrPost;
    QString Street;
    QString Number;
    int32_t MapId = -1; // position in the town map's object list
    std::vector<TPhone> Phones;
    bool WorkTimeShown = false;
    std::shared_ptr<TWorkTime> WorkTime; // one of TBase::WorkTimes, or none
};

struct TMain {
    int32_t Id = 0;
    QString Title;
    QString Header;   // trimmed; not empty means the card has a logo
    QImage Logo;      // decoded only when Header is not empty
    QString FileName; // the card's article, trimmed
    QString Memo;     // emptied when shorter than 3 characters
    QString Www;
    QString Mail;
    int32_t Color = 0;
    QString Ids; // map object positions, each ended by ";"
    std::vector<int32_t> MapIds;
    QStringList TopicNames;
    RefArray<TAdr> Addresses;
    bool Expanded = false;
    bool TitleRow = false;
    QString UserComment;
    bool Visible = true;
    std::vector<int32_t> UserTopicIds;
    bool HasUserComment = false;
    std::optional<TDiscont> Discount;
};

struct TTopic {
    int32_t Id = 0;
    QString Name;
    int32_t IconId = 0; // user rubrics: 100 + icon index
};

struct THouse {
    QString Number; // as written on the map
};

struct TStreet {
    int32_t Id = 0;
    QString Name;
    RefArray<THouse> Houses;
    RefArray<THouse> FilteredHouses;
};

struct TMapBookmark {
    int32_t Id = 0;
    QString Name;
    double Scale = 0;
    double XWind = 0;
    double YWind = 0;
};

struct TBanner {
    int32_t Id = 0;     // panel id; 0 for banners
    int32_t IdMain = 0; // card shown on a click; 0 = none
    QImage Bitmap;
};

struct TNedv {
    int32_t Id = 0;
    plat::TDateTime DateAdd = 0;
    bool Expanded = false;
    int32_t Komnat = 0; // rooms; 0 and -1..-4 name kinds of premises
    QString Adress, Etazh, S, Pl, Su, Bl, T, Comment, IdAgent, Tel, Source;
    double Price = 0; // thousands of roubles; 0 = negotiable
    int32_t Area = 0;
    int32_t Types = 0;
    int32_t IdMap = -1;
    int32_t IdMap2 = -1; // -1 when the column is absent
    bool Visible = true;
};

struct TNedvType {
    int32_t Id = 0;
    QString Name;
    int32_t Value = 0; // sort key
};
using TNedvArea = TNedvType;

struct TNedvAgent {
    int32_t Id = 0;
    QString Name;
    int32_t Count = 0;
    QByteArray Picture; // PNG bytes; empty when the agency has none
    QImage Image;       // Picture decoded once at load; null when none or unreadable
};

struct TNoteRef {
    int32_t NoteIndex = 0; // note object in the town map
    int32_t Id = 0;        // logo icon or card id
};

class TOptions {
public:
    uint8_t AntiAliasing = 0;
    bool Pseudo3D = false;
    uint8_t MapTool = 0; // 1 drag, 2 magnifier, 3 measure
    int32_t ToolPage = 0;
    bool Mini = false;
    int32_t MapMove = 0;
    int32_t SprPosition = 0;
    int32_t Discont = 0;
    int32_t KMap = 0;
    double MinScale = 0;
    double MaxScale = 0;
    int32_t Min3 = 0;
    int32_t MinAdr = 0;
    bool SelectionFilter = false;
    int32_t ScaleMA = 0;
    int32_t ScaleFNT = 0;
    int32_t ScaleSCND = 0;
    bool Tips = false;
    bool Afs = false;
    int32_t VerAfs = 0;
    int32_t AfsUrl = 0;
    bool Ndv = false;
    bool Rasp = false;
    bool TvShow = false;
    int32_t VerTv = 0;
    int32_t VerNdv = 0;
    bool Trnsp = false;
    uint8_t VerTrnsp = 0;
    int32_t DTop = 0;
    int32_t Font = 0;
    double LastSynk = 0;
    int32_t Help = 0;
    double P1 = 0;
    double P2 = 0;
    double M1 = 0;
    QString TownKey;
    QString Name;
    QString PhoneKode;
    QString Period;
    QString Www;
    QString Email;
    plat::TColor BalloonColor = 15915452;
    plat::TColor CC = 0, CC2 = 0, CE = 0, CEv = 0, CO = 0, CM = 0, CS = 0;
};

// One group of a search condition that compares words: some one of Fields (the
// statement's column names, "Main.Title") holds every one of Words.
struct TWordGroup {
    QStringList Fields;
    QStringList Words;
};

class TFind {
public:
    QString Keyword;
    QString Title;
    QString Phone;
    QString Topic;
    QString Street;
    QString House;
    QString Www;
    QString Email;
    QString StationText;
    QString RouteText;
    QString RubricFilterText;
    QString Where;
    plat::db::Params WhereParams;       // the values of Where's parameters
    std::vector<TWordGroup> WhereWords; // Where's word groups, which an index can narrow
};

class TBase {
public:
    RefArray<TMain> Mains;
    RefArray<TTopic> Topics;
    RefArray<TTopic> UserTopics;
    RefArray<TTopic> FilteredTopics;
    RefArray<TStreet> Streets;
    RefArray<TStreet> FilteredStreets;
    QStringList StationNames;
    QStringList FilteredStationNames;
    RefArray<TMapBookmark> Bookmarks;
    RefArray<TNedv> Nedv;
    RefArray<TNedvArea> NedvAreas;
    RefArray<TNedvType> NedvTypes;
    RefArray<TNedvAgent> NedvAgents;
    std::vector<TNoteRef> LogoNotes;
    std::vector<TNoteRef> CardLogoNotes;
    QString LogoIconIds;
    // logo_r as read at the map's load: card id -> its notes' places (x1, y1), in row order.
    std::unordered_map<int32_t, std::vector<std::pair<int32_t, int32_t>>> CardLogoPlaces;
    int32_t MarkerCount = 0;
    int32_t TransportMode = -1;
    int32_t NedvMode = -1;
    int32_t CardMode = -1;
    std::vector<int32_t> MarkerMapIds;
    std::vector<int32_t> MarkerNoteIndexes;
    // Target position -> index in the two lists. Rebuilt for every result list: a QHash
    // stores its entries in blocks, where a node-based map allocated one per marker.
    QHash<int32_t, int32_t> MarkerByTarget;
    int32_t BannerCount = 0;
    int32_t BannerIndex = 0;
    RefArray<TBanner> Banners;
    RefArray<TBanner> Panels;
    QString Header;
    QString TransportHeader;
    QString NedvHeader;
    std::vector<int32_t> SelectionIds;
    QStringList TempFiles;
    bool NedvRendering = false;
    TzAPIBalloon* Balloon = nullptr; // the town's map balloon; owned by its window
    std::vector<int32_t> CommentIds;
    RefArray<TWorkTime> WorkTimes;
};

// The last result sets of a town. A snapshot holds the card list (the same
// TMain objects as the working set, so expanded cards and loaded details carry
// over) and the header.
class THistory {
public:
    static constexpr int kSlots = 10;

    // A snapshot of current after the position; the snapshots above the position
    // are dropped, and with all slots full the oldest. Nothing while LogoOnly.
    void Push(const TBase& current);
    // One step back or forward, restored into current; false at either end.
    bool Back(TBase& current);
    bool Forward(TBase& current);
    // The card list and header of snapshot Index into current.
    void Restore(int Index, TBase& current) const;

    std::array<std::shared_ptr<TBase>, kSlots> Slots{};
    int32_t Top = -1;
    int32_t Position = -1;
    bool LogoOnly = false;
};

class TTown {
public:
    TTown(int32_t id, const QString& name, const QString& folder, int32_t year, int32_t month);
    ~TTown();
    TTown(const TTown&) = delete;
    TTown& operator=(const TTown&) = delete;

    int32_t IdTown = 0;
    QString Name;
    int32_t Id = 0;
    bool Loaded = false;
    bool IsRegion = false;
    bool RegionSearch = false;
    bool Ready = false;
    bool Opened = false;
    QString Folder; // no trailing separator
    int32_t Year = 0;
    int32_t Month = 0;
    // Widgets live on the town's tab sheet, which owns them; these observe.
    TCartorix* Map = nullptr;
    TCartorix* FlyMap = nullptr;
    TSplash* Splash = nullptr;
    QPointer<QObject> TabSheet; // the town's page in the window
    TLineMashtab* ScaleBar = nullptr;
    std::unique_ptr<THistory> History;
    std::unique_ptr<TFind> Find;
    std::unique_ptr<TOptions> Options;
    std::unique_ptr<TBase> Base;
    QStringList Tips;
    std::shared_ptr<TTransport> Transport;
    // The index of the directory's texts, made once the town is on screen.
    std::unique_ptr<TSearchIndex> SearchIndex;
};

// True when a town name makes a region entry.
bool IsRegionName(const QString& name);
