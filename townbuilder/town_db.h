// Writers of the five town databases (info.db, user.db, transp.db, ndv.db,
// afisha.db) as the guide reads them: SQLite files, booleans as 0/1, dates as day
// numbers, indexes on the join columns. Value objects describe the content; ids
// of rubrics, streets and addresses are given in order of first appearance.
#pragma once

#include "platform/db.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace townbuilder {

using ColumnValues = std::vector<std::pair<QString, plat::db::Value>>;

// A 1x1 GIF89a picture (35 bytes): the smallest logo Qt decodes.
QByteArray minimalGif();
// A PNG picture of the given size and colour.
QByteArray pngPicture(int width, int height, unsigned rgb = 0x3366CC);

// The map field of table Town holding stream: blocks of blockSize bytes (the last
// padded with zeros), stored in a shuffled order given by seed, scrambled with
// the program's key. Block numbers are written plus 1000 * extraThousands to
// exercise the modulo rule.
QByteArray mapFieldBytes(const QByteArray& stream, int blockSize = 4096, unsigned seed = 1,
                         int extraThousands = 0);

// The one row of table Town, every column with a default.
struct TownRow {
    QString Name = QString::fromUtf8("Тестоград");
    QString Town = "testograd"; // the town key
    int Year = 2009;
    int Month = 7;
    QString PhoneKode = "4242";
    QString PhoneS = "22-33-44";
    QString PhoneM = "8-900-000-00-00";
    QString WWW = "www.example.org";
    QString Email = "info@example.org";
    int IdTown = 1;
    double P1 = 100, P2 = 200, M1 = 1.5;
    int CC = 0xFFFFFF, CC2 = 0xEEEEEE, CE = 0x0000FF, CEV = 0x00FF00, CO = 0xFF0000, CM = 0x808080,
        CS = 0xC0C0C0;
    int SprPosition = 0;
    int MapMove = 1;
    bool Pseudo3D = false; // column [3d]
    int AntiAliasing = 3;
    int Font = 20;
    int Mas = 1000;
    int KMap = 1;
    double MinScale = 0.05, MaxScale = 50;
    int ScaleMA = 5, ScaleFNT = 10, ScaleSCND = 20;
    int Min3 = 8, MinAdr = 4;
    int Help = 0;
    bool Tips = true;
    bool Afs = false;
    int AfsUrl = 0, VerAfs = 0;
    bool Ndv = false;
    int VerNdv = 0;
    int Discont = 0;
    int DTop = 0;
    bool Trnsp = false;
    int VerTrnsp = 2;
    bool Rasp = false;
    bool TvShow = false;
    int VerTv = 0;
    QByteArray File;  // the map field (mapFieldBytes)
    QByteArray RaspB; // transport schedule
    // Replace or add columns by name, e.g. {"Month", "x"} for a bad row.
    ColumnValues Overrides;
    // Columns left out of the table altogether.
    QStringList Omit;

    // All columns in table order with the overrides applied.
    ColumnValues columns() const;
};

struct Phone {
    QString Phone;
    QString Kind = QString::fromUtf8("т");
    QString Comment;
};

struct Address {
    QString Street; // empty: no street
    QString Pre, Post, Number;
    int MapId = -1;
    int WorkTimeId = 0;
    std::vector<Phone> Phones;
};

struct Card {
    plat::db::Value Id = 0; // text here makes a row that does not load
    QString Title;
    QString Header;
    QByteArray HeaderB; // GIF logo
    QString File;       // article name
    QByteArray FileB;   // article bytes
    QString Memo;
    int Color = 0;
    QString Ids; // "n;n;"
    QString Www, Mail;
    bool UComment = false;
    QString IdUTopics;
    int AutoLoad = 0;
    QStringList Rubrics;
    std::vector<Address> Addresses;
};

struct WorkDay {
    bool Active = true;
    double Start = 9.0 / 24, End = 18.0 / 24;
    bool LunchActive = false;
    double LunchStart = 13.0 / 24, LunchEnd = 14.0 / 24;
};

struct WorkTime {
    int Id = 1;
    bool AllTime = false;
    std::array<WorkDay, 7> Days{}; // Monday first
};

struct SplashBanner {
    QByteArray File; // PNG
    int IdMain = 0;
};

// Rows of the advertising tables (all optional).
struct Discount {
    int Id, IdMain;
    QString Disc, Text;
};
struct AdPicture { // banner and panel rows
    int Id = 0; // panel only
    int IdMain = 0;
    QByteArray File; // BMP
};
struct MapLogo { // logo with its placement in logo_kord
    int Id, IdMain;
    QByteArray File; // BMP
    int X0, Y0, X1, Y1, X2, Y2, X4, Y4;
};
struct LogoNote { // logo_p (Icon = icon number) and logo_r (Icon = card id; X0, Y0 unused)
    int Icon;
    int X0, Y0, X1, Y1;
};

struct InfoDb {
    TownRow Town;
    std::vector<Card> Cards;
    QStringList ExtraRubrics; // rubrics without cards
    QStringList ExtraStreets;
    std::vector<WorkTime> WorkTimes;
    std::vector<SplashBanner> Splash;
    QStringList Tips;
    std::vector<double> Synk;
    std::vector<Discount> Discounts;
    std::vector<AdPicture> Banners;
    std::vector<AdPicture> Panels;
    std::vector<MapLogo> Logos;
    std::vector<LogoNote> PermanentLogos;
    std::vector<LogoNote> CardLogos;
};

struct UserTopic {
    QString Name;
    int Icon = 100;
};

struct Bookmark {
    QString Name;
    double Scale = 1, XWind = 0, YWind = 0;
};

struct UserDb {
    std::vector<std::pair<int, QString>> Comments; // card id, comment
    std::vector<std::pair<int, int>> Links;        // card id, user rubric id
    std::vector<UserTopic> Topics;
    std::vector<Bookmark> Bookmarks;
    std::vector<double> Synk;
};

struct TranspDb {
    struct Type {
        int Id;
        QString Name;
        QString TypeText = "0";
    };
    struct Route {
        int Id;
        QString Name;
        int Start = 0, Finish = 0, TypeTransp = 0;
    };
    struct Station {
        int Id;
        QString Name;
        int IdMap = 0, TypeOst = 0;
    };
    struct Stop {
        int IdMarshrut, IdStations;
        int NaprTuda = 1, PositionTuda = 0, NaprObr = 0, PositionObr = 0;
    };
    std::vector<Type> Types;
    std::vector<Route> Routes;
    std::vector<Station> Stations;
    std::vector<Stop> Stops;
};

struct NdvDb {
    struct Sprav {
        int Id;
        QString NameA;
        int ValueA = 0, TypeA = 0;
    };
    struct Agent {
        int Id;
        QString Name;
        int CountNedv = 0;
        QByteArray Pict;
    };
    struct Listing {
        int Id;
        int Komnat = 1;
        double DateAdd = 0;
        QString Adress, Etazh, S, Pl, Su, Bl, T, Comment, IdAgent, Tel, Source;
        double Price = 0;
        int Area = 0, Types = 0, IdMap = -1;
        int IdMap2 = -1;
    };
    std::vector<Sprav> Sprav;
    bool WithAgents = true;
    std::vector<Agent> Agents;
    bool WithIdMap2 = true;
    std::vector<Listing> Listings;
};

struct AfishaDb {
    struct Measure {
        int Id;
        QString Name, Desc;
        int IdPict = 0, Type = 0;
        QByteArray File;
    };
    struct Place {
        int Id, IdMain = 0;
        QString Title, Descr;
        int Logo = 0;
        QByteArray File;
    };
    struct Show {
        int Id, IdMeasure, IdPlace;
        double DateStart, DateEnd;
    };
    struct Seans {
        int IdMeasure;
        double TimeStart;
    };
    struct Sprav {
        int Id;
        QString Name;
        QByteArray File;
    };
    std::vector<Measure> Measures;
    std::vector<Place> Places;
    std::vector<Show> Shows;
    std::vector<Seans> Seanses;
    std::vector<Sprav> Sprav;
    int Version = 1;
    QByteArray Tv;
    bool TvNullRow = false; // with Tv empty: a tv row whose file is NULL
};

// Each writes a new database file at path (an existing one is replaced).
void writeInfoDb(const QString& path, const InfoDb& db);
void writeUserDb(const QString& path, const UserDb& db);
void writeTranspDb(const QString& path, const TranspDb& db);
void writeNdvDb(const QString& path, const NdvDb& db);
void writeAfishaDb(const QString& path, const AfishaDb& db);

// A file named path that is not a database.
void writeGarbageFile(const QString& path, int size = 4096);

// A small town with two rubrics, three cards (one with a logo and an article),
// streets, addresses, phones, a work time, two splash banners and tips.
InfoDb sampleInfoDb();

} // namespace townbuilder
