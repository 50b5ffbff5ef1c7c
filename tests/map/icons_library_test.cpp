/*
 * Builds picture libraries in memory, writes them to temporary folders and reads them back through
 * TZevIcon, comparing names, pixels, counts and errors with what went in. The PictLib that was
 * written serves as the yardstick, and its override fields produce damaged files. Reading takes in
 * the entries first and decodes a picture when it is first asked for, so some tests change the
 * file between those two steps. Others work on a TZevIconList alone to follow its name lookup and
 * bitmap cache, or watch how a set informs its views and moves its change count.
 */
#include "map/icon_library.h"
#include "platform/cp1251.h"
#include "tests/map/icons_support.h"
#include "townbuilder/icon_art.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

using iconstest::icon;
using iconstest::write;
using townbuilder::PictLib;
using townbuilder::PictLibIcon;

namespace {

// Masks off the alpha byte, so a colour compares as 0xRRGGBB whether or not the pixel is
// transparent: opaque red 0xFFFF0000 gives 0xFF0000.
QRgb rgbAt(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}

// Counts the warnings Qt logs while it lives.
class WarningCounter {
public:
    WarningCounter() {
        count_ = 0;
        // Qt takes a plain function pointer here, so the lambda can capture nothing and has to
        // count in a static member. Messages are not passed on to the previous handler, so Qt's
        // log output is silent while a counter lives.
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtWarningMsg) ++count_;
        });
    }
    // Handlers are restored as a stack: nested counters would have to end in reverse order, and
    // they would share one count, which the inner one resets.
    ~WarningCounter() { qInstallMessageHandler(previous_); }
    int count() const { return count_; }

private:
    static inline int count_ = 0;
    QtMessageHandler previous_ = nullptr;
};

TEST(IconLibraryRead, TownLibraryRoundTripKeepsNamesColoursAndPictures) {
    QTemporaryDir dir;
    // The generated library supplies positions 0 to 11; the icons appended below take 12 to 16, in
    // the order of the expected list.
    PictLib lib = townbuilder::townIconLibrary({1, 27});
    lib.Icons.append(icon("  f-9 \t", Qt::red));
    PictLibIcon cyrillic = icon("аптека ёлка", Qt::green);
    lib.Icons.append(cyrillic);
    PictLibIcon control = icon({}, Qt::blue);
    // Control characters and blanks on both sides of the name must be trimmed, and the tail set
    // below, which lies after the counted length, must not leak into it.
    control.RawName = QByteArray("\x01\x02padded\x1f ", 10);
    control.NameFieldTail = "junk after the name";
    lib.Icons.append(control);
    PictLibIcon longName = icon({}, Qt::yellow);
    longName.RawName = QByteArray(30, 'x');
    // The length byte claims 200 characters, but the name must stop at the 30 that the field
    // holds.
    longName.NameLengthByte = 200;
    lib.Icons.append(longName);
    lib.Icons.append(icon("F-1", Qt::black)); // a duplicate name: lookups find the first

    TZevIcon set;
    set.AddLibraryFile(write(dir, lib, "other-name.lib"));
    ASSERT_EQ(set.LibraryCount(), 1);
    EXPECT_EQ(set.GetLibraryName(0), "tar-vin"); // the header's name, not the file's
    const TZevIconList& list = *set.Library(0);
    ASSERT_EQ(list.Count(), lib.Icons.size());
    // Strings gives names trimmed and in upper case, Cyrillic included, whereas the entry itself
    // is checked further down to keep the stored spelling.
    const QStringList expected = {
        "F-1",    "I-1",     "!-1", "F-1-B",       "I-1-B",  "!-1-B",          "NDV", "36", "37", "38",
        "LOGO_1", "LOGO_27", "F-9", "АПТЕКА ЁЛКА", "PADDED", QString(30, 'X'), "F-1"};
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.Strings(i), expected[i]);
        EXPECT_EQ(list.Picture(i), lib.Icons[i].Picture);
        EXPECT_EQ(list.Entry(i)->Size, lib.Icons[i].Picture.size());
        EXPECT_EQ(list.Entry(i)->TransparentColor, plat::clAqua);
    }
    EXPECT_EQ(list.Entry(12)->Name, "  f-9 \t"); // the entry keeps the name as stored
    EXPECT_EQ(set.IndexOfIcon("tar-vin", "f-1"), 0);
    EXPECT_EQ(set.IndexOfIcon("TAR-VIN", "логотип"), -1);
    EXPECT_EQ(set.GetIconCount("Tar-Vin"), lib.Icons.size());

    // Name lookups trim and ignore case; the first of two equal names wins,
    // also after the second was decoded by its position.
    ASSERT_FALSE(set.GetIconBitmapByIndex("tar-vin", 16).isNull());
    const QImage f1 = set.GetIconBitmap(" TAR-vin ", " f-1 ");
    ASSERT_FALSE(f1.isNull());
    EXPECT_EQ(f1, set.GetIconBitmapByIndex("tar-vin", 0));
    EXPECT_EQ(rgbAt(f1, 16, 25), rgbAt(townbuilder::drawTownMarker("F-1"), 16, 25));
    // The pixel at (4, 4) lies away from the aqua corner that solid() puts at (0, 0), so it shows
    // the icon's own colour.
    EXPECT_EQ(rgbAt(set.GetIconBitmap("tar-vin", "аптека ёлка"), 4, 4), 0x00FF00u);
    EXPECT_EQ(set.GetIconBitmap("tar-vin", "logo_27").size(), QSize(48, 32)); // a 24-bit picture
}

TEST(IconLibraryRead, ColourKeyTransparencyOnlyWhereTheFlagSays) {
    QTemporaryDir dir;
    PictLib lib{.Name = "keys"};
    lib.Icons.append(icon("keyed", Qt::red, 1));
    lib.Icons.append(icon("opaque", Qt::red, 0));
    // The same picture with its key changed to red: now the aqua corner has to be drawn and the
    // body left out, which proves that the key comes from the entry and is not fixed to aqua.
    PictLibIcon redKey = icon("red key", Qt::red, 1);
    redKey.TransparentColor = plat::clRed;
    lib.Icons.append(redKey);
    QImage topDown = iconstest::solid(Qt::blue, 5, 3);
    // White at the bottom right and aqua at the top left tell the row order apart: read upside
    // down, the two marks would change rows. Five 24-bit pixels take 15 bytes, so each row also
    // carries one byte of padding.
    topDown.setPixelColor(4, 2, Qt::white);
    lib.Icons.append(PictLibIcon{
        .Name = "top-down", .TransparentFlag = 0, .Picture = townbuilder::bmp24Bytes(topDown, true)});

    TZevIcon set;
    set.AddLibraryFile(write(dir, lib));
    const QImage keyed = set.GetIconBitmap("keys", "keyed");
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0); // the aqua corner
    EXPECT_EQ(qAlpha(keyed.pixel(3, 3)), 255);
    EXPECT_EQ(rgbAt(keyed, 3, 3), 0xFF0000u);

    const QImage opaque = set.GetIconBitmap("keys", "opaque");
    // With the flag at 0 the aqua corner stays opaque, although the entry's key colour is the same
    // as for the keyed icon.
    EXPECT_EQ(qAlpha(opaque.pixel(0, 0)), 255);
    EXPECT_EQ(rgbAt(opaque, 0, 0), 0x00FFFFu);

    const QImage red = set.GetIconBitmap("keys", "red key");
    EXPECT_EQ(qAlpha(red.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(red.pixel(3, 3)), 0);

    const QImage down = set.GetIconBitmap("keys", "top-down");
    ASSERT_EQ(down.size(), QSize(5, 3));
    EXPECT_EQ(rgbAt(down, 0, 0), 0x00FFFFu);
    EXPECT_EQ(rgbAt(down, 4, 2), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(down, 2, 1), 0x0000FFu);
}

TEST(IconLibraryRead, BuiltInLibraryIsTheGeneratedDefault) {
    const QByteArray bytes = BuiltInIconLibraryBytes();
    // The size adds up as 181 bytes of header plus 62 icons of 40 + 2102 bytes: 181 + 62 * 2142 =
    // 132985.
    ASSERT_EQ(bytes.size(), 132985);
    EXPECT_EQ(bytes, townbuilder::pictLibBytes(townbuilder::defaultIconLibrary())); // drawn reproducibly

    TZevIcon set;
    LoadBuiltInIconLibrary(set);
    ASSERT_EQ(set.LibraryCount(), 1);
    EXPECT_EQ(set.GetLibraryName(0), "Default");
    EXPECT_EQ(set.IndexOfLibrary("DEFAULT"), 0);
    EXPECT_EQ(set.Library(0)->Version(), 1);
    ASSERT_EQ(set.GetIconCount("DEFAULT"), 62);
    for (int i = 0; i < 62; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.GetIconName("default", i), QString::number(i));
        // An uncompressed 8-bit bitmap of 32 x 32: 54 bytes of headers, 1024 of palette and 1024
        // of pixels.
        EXPECT_EQ(set.Library(0)->Picture(i).size(), 2102);
        EXPECT_EQ(set.Library(0)->Entry(i)->TransparentFlag, 1);
        const QImage bitmap = set.GetIconBitmap("DEFAULT", QString::number(i));
        ASSERT_EQ(bitmap.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), 0); // the aqua ground is not drawn
        EXPECT_EQ(qAlpha(bitmap.pixel(16, 16)), 255);
    }
}

TEST(IconLibraryLookup, AbsentLibrariesIconsAndPositionsAnswerNothing) {
    TZevIcon empty;
    EXPECT_TRUE(empty.GetIconBitmap("Default", "0").isNull());
    EXPECT_TRUE(empty.GetIconBitmapByIndex("Default", 0).isNull());

    TZevIcon set;
    LoadBuiltInIconLibrary(set);
    set.AddLibrary("Default"); // a second library of the same name is never reached
    // A library name is cut to 30 characters when the library is added, as the next check shows.
    set.AddLibrary(QString(40, 'n'));
    EXPECT_EQ(set.GetLibraryName(2), QString(30, 'n'));
    EXPECT_EQ(set.IndexOfLibrary("default"), 0);
    EXPECT_EQ(set.GetIconCount("DEFAULT"), 62);

    EXPECT_TRUE(set.GetIconBitmap("Nowhere", "0").isNull());
    EXPECT_TRUE(set.GetIconBitmap("Default", "99").isNull());
    EXPECT_TRUE(set.GetIconBitmapByIndex("Default", -1).isNull());
    EXPECT_TRUE(set.GetIconBitmapByIndex("Default", 62).isNull());
    EXPECT_EQ(set.GetIconCount("Nowhere"), 0);
    EXPECT_EQ(set.IndexOfLibrary("Nowhere"), -1);
    // The set holds libraries 0 to 2, so 3 is the first position past the end; like -1, it gives
    // an empty name instead of an error.
    EXPECT_EQ(set.GetLibraryName(3), "");
    EXPECT_EQ(set.GetLibraryName(-1), "");
    EXPECT_EQ(set.GetIconName("Default", 62), "");
    EXPECT_EQ(set.GetIconName("Nowhere", 0), "");
    EXPECT_EQ(set.IndexOfIcon("Default", "x"), -1);
    EXPECT_EQ(set.IndexOfIcon("Nowhere", "0"), -1);
}

// A library file's pictures are read from the file as it was opened, when first drawn:
// one replaced meanwhile leaves them as they were, one cut short in place gives no
// picture (reported once) and no read beyond its end.
TEST(IconLibraryRead, PicturesComeFromTheOpenedFileWhenFirstDrawn) {
    QTemporaryDir dir;
    PictLib lib{.Name = "tar-vin"};
    lib.Icons = {icon("A", Qt::red), icon("B", Qt::green)};
    const QString path = write(dir, lib);
    PictLib other = lib;
    other.Icons = {icon("A", Qt::blue), icon("B", Qt::blue)};

    TZevIcon replaced;
    replaced.AddLibraryFile(path);
    ASSERT_TRUE(QFile::remove(path));
    // The old file is removed first because QFile::rename refuses an existing target. Writing
    // under another name and moving it into place leaves the opened file's bytes alone; writing
    // straight over the path would change them.
    ASSERT_TRUE(QFile::rename(write(dir, other, "new.lib"), path));
    // Nothing was drawn before the swap, so green can only come from the file that was opened; the
    // new one has blue under the same name.
    EXPECT_EQ(rgbAt(replaced.GetIconBitmap("tar-vin", "B"), 4, 4), 0x00FF00u);
    EXPECT_EQ(replaced.Library(0)->Picture(0), lib.Icons[0].Picture);

    TZevIcon cut;
    cut.AddLibraryFile(path);
    // Keeps the header, the first entry and ten bytes of its picture: 181 + 40 + 10 = 231. Icon A
    // is thus cut short and icon B lies wholly beyond the end. Unlike the swap above, this
    // shortens the very file that is open.
    ASSERT_TRUE(QFile::resize(path, 181 + 40 + 10));
    WarningCounter warnings;
    EXPECT_TRUE(cut.GetIconBitmap("tar-vin", "A").isNull());
    EXPECT_TRUE(cut.GetIconBitmap("tar-vin", "A").isNull());
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_TRUE(cut.Library(0)->Picture(1).isEmpty());
    // The path now holds the other library, but lib still gives the right size, since both contain
    // 8 x 8 pictures in the same format.
    EXPECT_EQ(cut.Library(0)->Entry(1)->Size, lib.Icons[1].Picture.size()); // the entries stay as read
}

// Lookups by name follow every change of the icons: the first of a name wins.
TEST(IconLibraryLookup, NamesFollowAddedAndDeletedIcons) {
    TZevIconList list;
    const auto add = [&](const char* name) {
        list.AddIcon({.Name = name}, townbuilder::bmp8Bytes(iconstest::solid(Qt::red)));
    };
    add("a");
    add("b");
    add("A");
    EXPECT_EQ(list.IndexOfIcon("a"), 0);
    EXPECT_EQ(list.IndexOfIcon("B"), 1);
    // Deleting shifts the later icons down: "b" moves to 0 and "A" to 1, so "a" now finds the
    // former duplicate. A name table kept from before would answer with stale positions.
    list.Delete(0);
    EXPECT_EQ(list.IndexOfIcon("a"), 1);
    EXPECT_EQ(list.IndexOfIcon("b"), 0);
    add("c");
    EXPECT_EQ(list.IndexOfIcon("C"), 2);
    list.Clear();
    EXPECT_EQ(list.IndexOfIcon("b"), -1);
    add("b");
    EXPECT_EQ(list.IndexOfIcon("b"), 0);
}

TEST(IconLibraryCache, ThirtyOneEntriesUnderChurnAndHeldBitmapsStayValid) {
    TZevIconList list;
    for (int i = 0; i < 40; ++i) {
        // The colour encodes the position and stays in range: icon 39 gets red 234 and green 21. A
        // bitmap served for the wrong icon is therefore noticed.
        list.AddIcon({.Name = QString("c%1").arg(i), .TransparentFlag = 0},
                     townbuilder::bmp8Bytes(iconstest::solid(QColor(i * 6, 255 - i * 6, 100))));
    }
    std::vector<QImage> held;
    // Forty icons do not fit into the cache, so each round forces evictions. The middle round runs
    // backwards and by position, to mix the order and both ways of asking.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            const QImage bitmap =
                round == 1 ? list.GetBitmapByIndex(39 - i) : list.GetBitmapByName(QString("C%1").arg(i));
            ASSERT_LE(int(list.Cache().size()), TZevIconList::kCacheSize);
            held.push_back(bitmap);
        }
    }
    for (size_t k = 0; k < held.size(); ++k) {
        const int round = int(k / 40);
        // Recovers the icon from the order of requests: k = 45 is round 1, step 5, hence icon 39 -
        // 5 = 34.
        const int i = round == 1 ? 39 - int(k % 40) : int(k % 40);
        ASSERT_EQ(rgbAt(held[k], 4, 4), QColor(i * 6, 255 - i * 6, 100).rgb() & 0xFFFFFFu) << k;
    }

    // Eviction: with equal use counts the first entry goes; else the least used.
    list.ClearCache();
    // Fills the slots in order, so that slot i holds icon i and each has the same use count.
    for (int i = 0; i < 31; ++i)
        list.GetBitmapByIndex(i);
    // This copy shares its pixels with the cache entry and must survive the eviction that the next
    // request causes.
    const QImage firstHeld = list.Cache()[0].Bitmap;
    list.GetBitmapByIndex(31);
    EXPECT_EQ(list.Cache()[0].Index, 31);
    EXPECT_EQ(rgbAt(firstHeld, 4, 4), QColor(0, 255, 100).rgb() & 0xFFFFFFu); // still valid
    // Uses each slot once more except 17, which is left as the least used. Slot 0 now holds icon
    // 31, so that icon is asked for in place of 0; asking for 0 would evict something and spoil
    // the counts.
    for (int i = 0; i < 31; ++i)
        if (i != 17) list.GetBitmapByIndex(i == 0 ? 31 : i);
    list.GetBitmapByIndex(35);
    EXPECT_EQ(list.Cache()[17].Index, 35);
    EXPECT_EQ(list.Cache()[17].Name, "C35");
    // A newly cached bitmap starts at 0; only later hits raise the count.
    EXPECT_EQ(list.Cache()[17].UseCount, 0);

    // Any change of the library empties the cache.
    const std::vector<std::function<void()>> changes = {
        [&] { list.AddIcon({.Name = "new"}, townbuilder::bmp8Bytes(iconstest::solid(Qt::red))); },
        [&] { list.SetLibraryName("renamed"); },
        [&] { list.Delete(40); },
    };
    for (const auto& change : changes) {
        // Puts a bitmap into the cache before each change, as otherwise the check for an empty
        // cache would prove nothing. The changes depend on their order: position 40 exists only
        // because the first one added an icon after the original 0 to 39.
        list.GetBitmapByIndex(3);
        ASSERT_FALSE(list.Cache().empty());
        change();
        EXPECT_TRUE(list.Cache().empty());
    }
}

// One way to spoil a sound library before it is written, with the outcome expected on reading:
// either EZevIconError, or a library with the given number of icons and name.
struct DamagedCase {
    const char* name;
    std::function<void(PictLib&)> damage;
    bool throws;
    int icons = 0;                // when read
    const char* libraryName = ""; // when read
};

TEST(IconLibraryDamaged, EachDamagedFileIsRefusedCleanly) {
    const auto good = [] {
        PictLib lib{.Name = "tar-vin"};
        lib.Icons = {icon("A", Qt::red), icon("B", Qt::green)};
        return lib;
    };
    // Offset at which the second entry begins. Cutting 20 bytes after it splits that 40-byte entry
    // in half; cutting one byte before it leaves the first picture incomplete.
    const qsizetype firstPictureEnd = 181 + 40 + good().Icons[0].Picture.size();
    // Two outcomes are kept apart. A short header, a version other than 1 or a negative count
    // still adds a library, but one without icons. A count or picture size that the data cannot
    // satisfy throws, even when the icons before the damage are whole.
    const std::vector<DamagedCase> cases = {
        {"good", [](PictLib&) {}, false, 2, "tar-vin"},
        {"empty file", [](PictLib& l) { l.TruncateTo = 0; }, false, 0, ""},
        {"short header", [](PictLib& l) { l.TruncateTo = 100; }, false, 0, "tar-vin"},
        {"version 2", [](PictLib& l) { l.Version = 2; }, false, 0, "tar-vin"},
        {"version 0", [](PictLib& l) { l.Version = 0; }, false, 0, "tar-vin"},
        {"negative count", [](PictLib& l) { l.CountOverride = -3; }, false, 0, "tar-vin"},
        {"count beyond the data", [](PictLib& l) { l.CountOverride = 3; }, true},
        {"huge count", [](PictLib& l) { l.CountOverride = 0x7FFFFFFF; }, true},
        {"cut inside an entry", [&](PictLib& l) { l.TruncateTo = firstPictureEnd + 20; }, true},
        {"cut inside a picture", [&](PictLib& l) { l.TruncateTo = firstPictureEnd - 1; }, true},
        {"size past the end", [](PictLib& l) { l.Icons[1].SizeOverride = 1'000'000; }, true},
        {"size of 2 GB", [](PictLib& l) { l.Icons[0].SizeOverride = 0x7FFFFFFF; }, true},
        {"negative size", [](PictLib& l) { l.Icons[0].SizeOverride = -5; }, true},
        {"library name length 255", [](PictLib& l) { l.NameLengthByte = 255; }, false, 2, "tar-vin"},
    };
    QTemporaryDir dir;
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictLib lib = good();
        c.damage(lib);
        const QString path = write(dir, lib);
        TZevIcon set;
        // A library already present shows that a failed read adds nothing and removes nothing: the
        // count stays at 1.
        set.AddLibrary("earlier");
        if (c.throws) {
            EXPECT_THROW(set.AddLibraryFile(path), EZevIconError);
            EXPECT_EQ(set.LibraryCount(), 1);
            continue;
        }
        ASSERT_NO_THROW(set.AddLibraryFile(path));
        ASSERT_EQ(set.LibraryCount(), 2);
        EXPECT_EQ(set.Library(1)->Count(), c.icons);
        // Only the seven letters of "tar-vin" are compared, because a length byte of 255 may let
        // bytes after them into the name.
        EXPECT_EQ(set.GetLibraryName(1).left(7), QString(c.libraryName));
    }

    TZevIcon set;
    EXPECT_THROW(set.AddLibraryFile(dir.filePath("missing.lib")), EZevIconError);
    EXPECT_EQ(set.LibraryCount(), 0);
}

TEST(IconLibraryDamaged, PictureThatDoesNotDecodeAnswersNothingAndIsReportedOnce) {
    QTemporaryDir dir;
    PictLib lib{.Name = "tar-vin"};
    lib.Icons = {icon("GOOD", Qt::red)};
    lib.Icons.append(PictLibIcon{.Name = "TEXT", .Picture = "this is not a picture at all"});
    QByteArray cut = townbuilder::bmp8Bytes(iconstest::solid(Qt::blue));
    // Sixty bytes keep the 54 bytes of headers and the first six of the palette.
    cut.truncate(60); // headers claim pixels that are not there
    lib.Icons.append(PictLibIcon{.Name = "CUT", .Picture = cut});
    QByteArray huge = townbuilder::bmp24Bytes(iconstest::solid(Qt::blue));
    // The width is stored low byte first at offset 18, so these bytes make 0x3FFFFFFF =
    // 1,073,741,823. At three bytes a pixel, one row would exceed a signed 32-bit size.
    huge[18] = '\xFF', huge[19] = '\xFF', huge[20] = '\xFF', huge[21] = '\x3F'; // width of a billion
    lib.Icons.append(PictLibIcon{.Name = "HUGE", .Picture = huge});
    lib.Icons.append(PictLibIcon{.Name = "EMPTY", .Picture = {}});

    TZevIcon set;
    set.AddLibraryFile(write(dir, lib));
    ASSERT_EQ(set.GetIconCount("tar-vin"), 5);
    WarningCounter warnings;
    for (const char* name : {"TEXT", "CUT", "HUGE", "EMPTY"}) {
        SCOPED_TRACE(name);
        const int before = warnings.count();
        EXPECT_TRUE(set.GetIconBitmap("tar-vin", name).isNull());
        // At least one warning rather than exactly one, which leaves room for messages that Qt
        // itself logs while decoding.
        EXPECT_GE(warnings.count(), before + 1);
        const int after = warnings.count();
        EXPECT_TRUE(set.GetIconBitmap("tar-vin", name).isNull()); // remembered: no second decode
        EXPECT_EQ(warnings.count(), after);
    }
    // Failures must take up no cache slot. This has to be checked before GOOD is drawn, since that
    // fills one.
    EXPECT_TRUE(set.Library(0)->Cache().empty());
    EXPECT_FALSE(set.GetIconBitmap("tar-vin", "GOOD").isNull());
}

struct RecordingView : TZevIconView {
    void ZevIconChanged(TZevIcon* set) override { changed.push_back(set); }
    void ZevIconDestroyed(TZevIcon* set) override { destroyed.push_back(set); }
    std::vector<TZevIcon*> changed;
    std::vector<TZevIcon*> destroyed;
};

TEST(IconSet, ViewsAreToldOfChangesAndOfTheSetsEnd) {
    // The views are declared outside the set's block because the set calls them from its
    // destructor; they must outlive it.
    RecordingView a;
    RecordingView b;
    // Kept as a number: the set is gone when it is compared.
    uintptr_t raw = 0;
    {
        TZevIcon set;
        raw = reinterpret_cast<uintptr_t>(&set);
        set.AttachView(&a);
        // Attaching the same view again has no effect; otherwise it would be told twice of one
        // change.
        set.AttachView(&a);
        set.AttachView(&b);
        EXPECT_EQ(set.Views().size(), 2);
        set.AddLibrary("one");
        set.DetachView(&a);
        set.Clear();
        // The view a hears only of the added library, having been detached before Clear; b hears
        // of both. Attaching a again below lets it receive the end of the set.
        EXPECT_EQ(a.changed.size(), 1u);
        EXPECT_EQ(b.changed.size(), 2u);
        set.AttachView(&a);
    }
    const auto addresses = [](const std::vector<TZevIcon*>& sets) {
        std::vector<uintptr_t> out;
        for (TZevIcon* s : sets) out.push_back(reinterpret_cast<uintptr_t>(s));
        return out;
    };
    EXPECT_EQ(addresses(a.destroyed), std::vector<uintptr_t>{raw});
    EXPECT_EQ(addresses(b.destroyed), std::vector<uintptr_t>{raw});
}

TEST(IconSet, NotesDrawFromTheTownSetOrTheBuiltInOne) {
    QTemporaryDir dir;
    TZevIcon builtIn;
    LoadBuiltInIconLibrary(builtIn);
    TZevIcon town;
    town.AddLibraryFile(write(dir, townbuilder::townIconLibrary()));

    // No town set attached: the map's own "Default" library.
    const QImage five = NoteIconSet(nullptr, builtIn).GetIconBitmap("Default", "5");
    ASSERT_FALSE(five.isNull());
    EXPECT_EQ(five, builtIn.GetIconBitmap("DEFAULT", "5"));
    EXPECT_TRUE(NoteIconSet(nullptr, builtIn).GetIconBitmap("Default", "99").isNull());

    // A town set attached: its pictures, and nothing for a library it lacks.
    const QImage marker = NoteIconSet(&town, builtIn).GetIconBitmap("tar-vin", "F-1");
    ASSERT_FALSE(marker.isNull());
    EXPECT_EQ(rgbAt(marker, 16, 25), rgbAt(townbuilder::drawTownMarker("F-1"), 16, 25));
    // The built-in set does have this icon, so an empty answer shows that an attached town set is
    // never supplemented from it.
    EXPECT_TRUE(NoteIconSet(&town, builtIn).GetIconBitmap("Default", "5").isNull());

    // A held picture outlives the set's refill; a failed refill leaves no libraries.
    town.Clear();
    EXPECT_EQ(rgbAt(marker, 16, 25), rgbAt(townbuilder::drawTownMarker("F-1"), 16, 25));
    EXPECT_THROW(town.AddLibraryFile(dir.filePath("absent/pict.lib")), EZevIconError);
    EXPECT_EQ(town.LibraryCount(), 0);
    EXPECT_TRUE(NoteIconSet(&town, builtIn).GetIconBitmap("tar-vin", "F-1").isNull());
}

TEST(IconSet, EveryChangeGivesACountNotSeenBefore) {
    QTemporaryDir dir;
    PictLib lib;
    lib.Name = "tar-vin";
    lib.Icons = {icon("F-1", QColor(0, 160, 0))};
    const QString file = write(dir, lib);

    std::optional<TZevIcon> set;
    // The optional keeps its value in its own storage, so reset and emplace build a new set at the
    // same address. The last change relies on this, and the address is compared at the end.
    set.emplace();
    const TZevIcon* address = &*set;
    std::set<uint64_t> seen{set->ChangeCount()};
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"read a library", [&] { set->AddLibraryFile(file); }},
        {"add an empty library", [&] { set->AddLibrary("empty"); }},
        {"add an icon", [&] { set->Library(1)->AddIcon({"X", plat::clAqua, 0, 0}, QByteArray("BM")); }},
        {"delete an icon", [&] { set->Library(1)->Delete(0); }},
        {"rename a library", [&] { set->Library(1)->SetLibraryName("other"); }},
        {"read a library in place", [&] { set->Library(0)->LoadIconLibraryFile(file); }},
        {"clear a library", [&] { set->Library(0)->Clear(); }},
        {"clear the set", [&] { set->Clear(); }},
        {"read it again", [&] { set->AddLibraryFile(file); }},
        // A set allocated again where a freed one was, holding the same library.
        {"a new set at the same address",
         [&] {
             // Counts must be unique across sets, not just within one. If each set counted from
             // its own start, this one would repeat the value recorded after the first read, and a
             // holder comparing address and count would take it for the old set.
             set.reset();
             set.emplace();
             set->AddLibraryFile(file);
         }},
    };
    for (const auto& [name, change] : changes) {
        change();
        // insert reports false for a value already present, so a change that leaves the count
        // alone fails just like one that returns to an earlier count.
        EXPECT_TRUE(seen.insert(set->ChangeCount()).second) << name;
    }
    EXPECT_EQ(&*set, address);
    // Reading pictures is no change.
    const uint64_t before = set->ChangeCount();
    EXPECT_FALSE(set->GetIconBitmap("tar-vin", "F-1").isNull());
    EXPECT_EQ(set->ChangeCount(), before);
}

} // namespace
