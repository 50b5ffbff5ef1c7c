// Icon libraries: the pictures that note objects name by library and picture.
// A TZevIconList is one library read from an icon library file (a 181-byte
// header, then per icon a 40-byte entry and a BMP file); a TZevIcon is an
// ordered set of named libraries shared by the maps and thumbnail grids that
// attach to it. Pictures stay as BMP bytes until first drawn; decoded bitmaps
// are kept in a small cache per library. A library read from a file reads only
// its entries: each picture is read from the file when it is first drawn, so a
// town's library of tens of thousands of logos costs neither the time nor the
// memory of all of them.
//
// Bitmaps are handed out as QImage values (implicitly shared), so a picture a
// caller holds stays valid when its cache entry is reused or the library changes.
// A null QImage stands for "no picture".
#pragma once

#include "platform/color.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TZevIcon;

// A library that cannot be read: the file is missing or unreadable, or it holds
// fewer icons than its header announces or a picture size the data cannot hold.
class EZevIconError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a set tells the controls attached to it (thumbnail grids, maps).
class TZevIconView {
public:
    // The set's libraries changed (UpdateViews).
    virtual void ZevIconChanged(TZevIcon* set) = 0;
    // The set is being destroyed: forget it, without calling back into it.
    virtual void ZevIconDestroyed(TZevIcon* set) = 0;

protected:
    ~TZevIconView() = default;
};

// One entry of a library file.
struct TIconLibraryEntry {
    QString Name; // as stored in the file
    plat::TColor TransparentColor = plat::clAqua;
    uint8_t TransparentFlag = 0; // non-zero: pixels of TransparentColor are not drawn
    int32_t Size = 0;            // bytes of the picture
};

// One decoded bitmap in a library's cache.
struct TWorkBitmap {
    int32_t Index = -1;
    QString Name; // upper-cased
    QImage Bitmap;
    int32_t UseCount = 0;
};

class TZevIconList {
public:
    static constexpr int kHeaderSize = 181;
    static constexpr int kEntrySize = 40;
    static constexpr int kCacheSize = 31;
    static constexpr int kNameLength = 30;

    TZevIconList();
    ~TZevIconList();
    TZevIconList(const TZevIconList&) = delete;
    TZevIconList& operator=(const TZevIconList&) = delete;

    // Reads one library from the start of data, replacing what the list held.
    // A version other than 1, or data shorter than the header, gives an empty
    // library (named by whatever header bytes there are). Fewer icons than
    // announced, or a picture size beyond the remaining bytes, throw
    // EZevIconError and leave the list empty. Returns the bytes consumed.
    qsizetype LoadIconLibrary(QByteArrayView data);
    // Reads the file (read-only) the same way, keeping it open for the pictures;
    // throws EZevIconError as above or when it cannot be opened or read.
    void LoadIconLibraryFile(const QString& fileName);

    // Appends one icon: its name is trimmed, upper-cased and cut to 30 characters.
    void AddIcon(const TIconLibraryEntry& entry, QByteArray picture);
    void Clear();
    void Delete(int index);

    int Count() const { return int(icons_.size()); }
    // The stored (upper-cased) name of icon index; empty outside the icons.
    QString Strings(int index) const;
    // The entry as read; nullptr outside the icons.
    const TIconLibraryEntry* Entry(int index) const;
    // The picture's bytes; empty outside the icons, and where the library's file
    // no longer gives them.
    QByteArray Picture(int index) const;

    QString GetLibraryName() const { return name_; }
    void SetLibraryName(const QString& name);
    int32_t Version() const;
    // The header bytes as read (zeros where the data ended early).
    const QByteArray& Header() const { return header_; }

    // First icon of that name, without regard to letter case; -1 when absent.
    int IndexOfIcon(const QString& name) const;

    // The decoded picture (colour-key transparency applied where the entry's
    // flag says), or a null image when the icon is absent or does not decode.
    QImage GetBitmapByName(const QString& name);
    QImage GetBitmapByIndex(int index);

    void ClearCache();
    const std::vector<TWorkBitmap>& Cache() const { return cache_; }

    // Set anew by every change of the icons or the name, from a counter shared by all
    // libraries and sets, so no two states of any library share a value.
    uint64_t ChangeCount() const { return changeCount_; }

private:
    struct Icon {
        TIconLibraryEntry Entry;
        QString Name; // the list's string
        QByteArray Picture;
        qint64 FileOffset = -1; // where the picture lies in file_, when it stays there
        bool DecodeFailed = false;
    };

    // Sets the header and name from the first bytes of a library; false when no
    // icons follow (data shorter than the header, or another version).
    bool readHeader(QByteArrayView head, qsizetype size, int32_t& count);
    // The count entries of a library of size bytes, checked: at(pos, n) gives n bytes of
    // it from pos, and keep(icon, pos) takes the picture that lies at pos.
    template <typename At, typename Keep>
    std::vector<Icon> readIcons(int32_t count, qsizetype size, const At& at, const Keep& keep) const;
    QImage DecodeIcon(int index);
    void Changed();

    uint64_t changeCount_ = 0;
    QString name_;
    QByteArray header_;
    std::vector<Icon> icons_;
    std::unique_ptr<QFile> file_; // the file the pictures are read from
    // The first icon of each name, made at the first lookup after a change.
    mutable QHash<QString, int> firstOfName_;
    mutable bool namesIndexed_ = false;
    std::vector<TWorkBitmap> cache_;
};

class TZevIcon {
public:
    TZevIcon();
    // Detaches every view (each is told through ZevIconDestroyed), then frees the libraries.
    ~TZevIcon();
    TZevIcon(const TZevIcon&) = delete;
    TZevIcon& operator=(const TZevIcon&) = delete;

    int LibraryCount() const { return int(libraries_.size()); }
    // The library at index, nullptr outside the set.
    TZevIconList* Library(int index) const;

    // Appends an empty library named name (cut to 30 characters); returns it.
    TZevIconList& AddLibrary(const QString& name);
    // Appends the library read from the file, named by its header. On failure
    // throws EZevIconError and the set keeps only its earlier libraries.
    void AddLibraryFile(const QString& fileName);
    void Clear();

    // Library names are compared after upper-casing both sides; the bitmap
    // lookups also trim the requested names. The first library of a name wins.
    QImage GetIconBitmap(const QString& libName, const QString& iconName) const;
    QImage GetIconBitmapByIndex(const QString& libName, int index) const;
    int GetIconCount(const QString& libName) const;
    int IndexOfLibrary(const QString& libName) const;
    QString GetLibraryName(int index) const;
    QString GetIconName(const QString& libName, int index) const;
    int IndexOfIcon(const QString& libName, const QString& iconName) const;

    void AttachView(TZevIconView* view);
    void DetachView(TZevIconView* view);
    void UpdateViews();
    const QList<TZevIconView*>& Views() const { return views_; }

    // Differs after any change of the set or of one of its libraries, also from every
    // value of a set destroyed before (a new set may take the same address).
    uint64_t ChangeCount() const;

private:
    TZevIconList* Find(const QString& upperName) const;
    void Changed();

    uint64_t changeCount_ = 0;
    std::vector<std::unique_ptr<TZevIconList>> libraries_;
    QList<TZevIconView*> views_;
};

// The built-in library "Default" (62 icons of 32 x 32), as the program's
// resource ICONLIB/ICON holds it.
QByteArray BuiltInIconLibraryBytes();
// Adds library "Default" to set and reads the built-in library into it: what a
// map does with its own set when it is created.
void LoadBuiltInIconLibrary(TZevIcon& set);

// The set a map draws its notes from: the outside set (the town's) while one is
// attached, otherwise the map's built-in set.
inline const TZevIcon& NoteIconSet(const TZevIcon* outside, const TZevIcon& builtIn) {
    return outside != nullptr ? *outside : builtIn;
}
