/*
 * Reads icon libraries from memory or from a file, decodes a picture when it is first asked for,
 * and groups libraries into a set that views watch. Both loaders share readHeader and readIcons;
 * one copies the pictures, the other notes where they lie in the file. A bitmap lookup by name
 * goes from the set to a library, through its name index to a position, then to the cache or
 * DecodeIcon. A list does not know its set, so whoever edits a library must call UpdateViews for
 * the views to follow.
 */
#include "map/icon_library.h"

#include "platform/binio.h"
#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace {

QString StoredIconName(const QString& name) {
    return plat::AnsiUpperCase(plat::Trim(name)).left(TZevIconList::kNameLength);
}

uint64_t NextChangeCount() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// Starts with the highest byte, so bytes 01 02 00 00 give 0x0201 = 513. The cast to uint8_t stops
// a byte of 0x80 or more from spreading its sign into the upper bits.
int32_t LittleEndianInt32(const QByteArray& bytes, int offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
    return static_cast<int32_t>(v);
}

} // namespace

// ---- TZevIconList ----------------------------------------------------------

TZevIconList::TZevIconList() : changeCount_(NextChangeCount()), header_(kHeaderSize, '\0') {}

TZevIconList::~TZevIconList() = default;

// The fields fill the header exactly: 71 + 4 (version) + 31 (name) + 71 + 4 (count) = 181. Name
// and count are set even when the result is false, so the caller must test it before using count.
bool TZevIconList::readHeader(QByteArrayView head, qsizetype size, int32_t& count) {
    // A short file reads as a header padded with zeros: an empty library.
    header_ = head.first(std::min<qsizetype>(head.size(), kHeaderSize)).toByteArray();
    header_.append(QByteArray(kHeaderSize - header_.size(), '\0'));
    plat::BinReader r(header_);
    r.skip(71);
    const int32_t version = r.i32();
    name_ = plat::fromCp1251(r.shortString(kNameLength));
    r.skip(71);
    count = r.i32();
    return size >= kHeaderSize && version == 1;
}

// Walks the entries in order, each followed directly by its picture, and fills a separate vector,
// so a throw leaves icons_ untouched. A negative count runs no turn of the loop and gives no
// icons.
template <typename At, typename Keep>
std::vector<TZevIconList::Icon> TZevIconList::readIcons(int32_t count, qsizetype size, const At& at,
                                                        const Keep& keep) const {
    // Every length is checked against the bytes that are really there, so a
    // damaged count or picture size fails the library instead of reading on.
    std::vector<Icon> icons;
    qsizetype pos = kHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        if (size - pos < kEntrySize)
            throw EZevIconError(QString("icon library \"%1\": entry %2 of %3 is missing")
                                    .arg(name_)
                                    .arg(i)
                                    .arg(count)
                                    .toStdString());
        plat::BinReader r(at(pos, kEntrySize));
        pos += kEntrySize;
        Icon icon;
        icon.Entry.Name = plat::fromCp1251(r.shortString(kNameLength));
        icon.Entry.TransparentColor = r.i32();
        icon.Entry.TransparentFlag = r.u8();
        icon.Entry.Size = r.i32();
        // A Size equal to the bytes left is accepted, so the last picture may end exactly with the
        // data. Comparing with the remainder, instead of adding Size to pos, keeps a huge claim
        // from overflowing.
        if (icon.Entry.Size < 0 || icon.Entry.Size > size - pos)
            throw EZevIconError(QString("icon library \"%1\": picture %2 claims %3 bytes, %4 remain")
                                    .arg(name_)
                                    .arg(i)
                                    .arg(icon.Entry.Size)
                                    .arg(size - pos)
                                    .toStdString());
        keep(icon, pos);
        pos += icon.Entry.Size;
        icon.Name = StoredIconName(icon.Entry.Name);
        icons.push_back(std::move(icon));
    }
    return icons;
}

// After a throw the name and header are already those of the new data, though no icons are held.
// Two pictures of 100 and 50 bytes return 181 + 40 + 100 + 40 + 50 = 411.
qsizetype TZevIconList::LoadIconLibrary(QByteArrayView data) {
    Clear();
    int32_t count = 0;
    if (!readHeader(data, data.size(), count)) return std::min<qsizetype>(data.size(), kHeaderSize);
    qsizetype end = kHeaderSize;
    icons_ = readIcons(
        count, data.size(), [&](qsizetype pos, qsizetype n) { return data.sliced(pos, n); },
        [&](Icon& icon, qsizetype pos) {
            icon.Picture = data.sliced(pos, icon.Entry.Size).toByteArray();
            end = pos + icon.Entry.Size;
        });
    Changed();
    return end;
}

namespace {

// A file read through a window of it: the entries of a library lie between its
// pictures, so one large read serves many of them.
class FileWindow {
public:
    explicit FileWindow(QFile& file) : file_(file) {}
    // Answers from the window when all n bytes lie in it, otherwise reads afresh from pos. With
    // 3000-byte pictures the entries are 3040 bytes apart, so one read of 262144 bytes covers
    // about 86. The result points into window_ and holds only until the next call.
    QByteArrayView at(qint64 pos, qsizetype n) {
        if (pos < from_ || pos + n > from_ + window_.size()) {
            window_.resize(std::max<qsizetype>(n, kWindow));
            const qint64 got = file_.seek(pos) ? file_.read(window_.data(), window_.size()) : -1;
            window_.resize(std::max<qint64>(got, 0));
            from_ = pos;
            if (got < n)
                throw EZevIconError(QString("cannot read \"%1\": %2")
                                        .arg(file_.fileName(), file_.errorString())
                                        .toStdString());
        }
        return QByteArrayView(window_).sliced(pos - from_, n);
    }

private:
    static constexpr qsizetype kWindow = 256 * 1024;
    QFile& file_;
    QByteArray window_;
    qint64 from_ = 0;
};

} // namespace

// A file that cannot be opened throws before Clear, so the icons held until then stay; a later
// error leaves the list without icons.
void TZevIconList::LoadIconLibraryFile(const QString& fileName) {
    ClearCache();
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EZevIconError(
            QString("cannot open \"%1\": %2").arg(fileName, file->errorString()).toStdString());
    const qint64 size = file->size();
    FileWindow window(*file);
    Clear();
    int32_t count = 0;
    if (!readHeader(window.at(0, std::min<qint64>(size, kHeaderSize)), size, count)) return;
    icons_ = readIcons(
        count, size, [&](qsizetype pos, qsizetype n) { return window.at(pos, n); },
        [](Icon& icon, qsizetype pos) { icon.FileOffset = pos; });
    // Kept only once all entries are read, because Picture takes a FileOffset of 0 or more as a
    // place in this file. When readIcons throws, the local pointer closes it.
    file_ = std::move(file);
    Changed();
}

void TZevIconList::AddIcon(const TIconLibraryEntry& entry, QByteArray picture) {
    Icon icon;
    icon.Entry = entry;
    icon.Entry.Size = static_cast<int32_t>(picture.size());
    icon.Name = StoredIconName(entry.Name);
    icon.Picture = std::move(picture);
    icons_.push_back(std::move(icon));
    Changed();
}

void TZevIconList::Clear() {
    icons_.clear();
    file_.reset();
    Changed();
}

// Later icons move down one place, so the cache and the name index, which both go by position,
// must be dropped. Offsets into the file stay right.
void TZevIconList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    icons_.erase(icons_.begin() + index);
    Changed();
}

QString TZevIconList::Strings(int index) const {
    return index >= 0 && index < Count() ? icons_[index].Name : QString();
}

const TIconLibraryEntry* TZevIconList::Entry(int index) const {
    return index >= 0 && index < Count() ? &icons_[index].Entry : nullptr;
}

// One list can mix icons in memory (FileOffset -1) with icons in the file, as after AddIcon on a
// library read from a file. A short read gives nothing, not part of a picture.
QByteArray TZevIconList::Picture(int index) const {
    if (index < 0 || index >= Count()) return {};
    const Icon& icon = icons_[index];
    if (icon.FileOffset < 0 || file_ == nullptr) return icon.Picture;
    QByteArray bytes(icon.Entry.Size, Qt::Uninitialized);
    if (!file_->seek(icon.FileOffset) || file_->read(bytes.data(), bytes.size()) != bytes.size()) return {};
    return bytes;
}

void TZevIconList::SetLibraryName(const QString& name) {
    name_ = name.left(kNameLength);
    Changed();
}

int32_t TZevIconList::Version() const {
    return LittleEndianInt32(header_, 71);
}

int TZevIconList::IndexOfIcon(const QString& name) const {
    // Every note a map draws looks its picture up by name.
    if (!namesIndexed_) {
        firstOfName_.clear();
        firstOfName_.reserve(Count());
        // Runs from last to first because insert replaces an earlier value: names A, B, A store A
        // as 2, B as 1, then A as 0, so the first icon wins.
        for (int i = Count() - 1; i >= 0; --i) firstOfName_.insert(icons_[i].Name, i);
        namesIndexed_ = true;
    }
    return firstOfName_.value(plat::AnsiUpperCase(name), -1);
}

QImage TZevIconList::GetBitmapByName(const QString& name) {
    // The cache is searched by the position of the first icon of that name, so
    // that of two icons sharing a name the first is always the answer.
    return GetBitmapByIndex(IndexOfIcon(name));
}

QImage TZevIconList::GetBitmapByIndex(int index) {
    if (index < 0 || index >= Count()) return {};
    for (TWorkBitmap& slot : cache_) {
        if (slot.Index == index) {
            // Saturates: a map that redraws for days must not overflow the count.
            if (slot.UseCount < std::numeric_limits<int32_t>::max()) ++slot.UseCount;
            return slot.Bitmap;
        }
    }
    return DecodeIcon(index);
}

// Expects an index already checked and not yet in the cache, as GetBitmapByIndex ensures;
// otherwise the icon would take a second slot.
QImage TZevIconList::DecodeIcon(int index) {
    Icon& icon = icons_[index];
    // A picture that does not decode is remembered and reported once: the map
    // draws its placeholder on every redraw without decoding again.
    if (icon.DecodeFailed) return {};
    QImage image;
    // Empty bytes from a failed file read end here too, so such an icon stays without a picture
    // until the library is loaded again.
    if (!image.loadFromData(Picture(index), "BMP") || image.isNull()) {
        icon.DecodeFailed = true;
        qWarning().noquote()
            << QString("icon \"%1\" of library \"%2\" is not a valid BMP picture").arg(icon.Name, name_);
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (icon.Entry.TransparentFlag != 0) {
        const plat::TColor key = icon.Entry.TransparentColor;
        // The top byte is masked off on both sides, so alpha plays no part: red 0, green 255, blue
        // 255 is 0x00FFFF and matches the opaque pixel 0xFF00FFFF.
        const QRgb keyRgb =
            qRgb(plat::GetRValue(key), plat::GetGValue(key), plat::GetBValue(key)) & 0xFFFFFFu;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFFu) == keyRgb) line[x] = 0;
        }
    }
    // Opaque pixels and fully transparent zeros are already premultiplied.
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);

    TWorkBitmap* slot = nullptr;
    if (int(cache_.size()) >= kCacheSize) {
        // The least-used entry; of equal counts the one nearest the start.
        slot =
            &*std::min_element(cache_.begin(), cache_.end(), [](const TWorkBitmap& a, const TWorkBitmap& b) {
                return a.UseCount < b.UseCount;
            });
    } else {
        slot = &cache_.emplace_back();
    }
    slot->Index = index;
    slot->Name = icon.Name;
    slot->Bitmap = image;
    // The count rises only on later hits, so a picture that is not drawn again is among the first
    // to be replaced.
    slot->UseCount = 0;
    return image;
}

void TZevIconList::ClearCache() {
    cache_.clear();
}

// Has to follow a change of icons_ or name_: cached slots and firstOfName_ hold positions that
// could now mean other icons, and the new number is how others notice.
void TZevIconList::Changed() {
    ClearCache();
    namesIndexed_ = false;
    firstOfName_.clear();
    changeCount_ = NextChangeCount();
}

// ---- TZevIcon --------------------------------------------------------------

TZevIcon::TZevIcon() : changeCount_(NextChangeCount()) {}

TZevIcon::~TZevIcon() {
    // Emptied first, so a DetachView made during the notice finds nothing to remove and the list
    // being walked stays whole. The libraries are freed only after this body ends.
    const QList<TZevIconView*> views = std::exchange(views_, {});
    for (TZevIconView* view : views)
        view->ZevIconDestroyed(this);
}

TZevIconList* TZevIcon::Library(int index) const {
    return index >= 0 && index < LibraryCount() ? libraries_[index].get() : nullptr;
}

// Views are told while the library is still empty, so the caller must call UpdateViews after
// filling it. The reference survives later additions, since the vector moves only pointers, but
// not Clear.
TZevIconList& TZevIcon::AddLibrary(const QString& name) {
    auto library = std::make_unique<TZevIconList>();
    library->SetLibraryName(name);
    TZevIconList& added = *libraries_.emplace_back(std::move(library));
    Changed();
    return added;
}

// Loads before joining the set, so a throw drops only the new library and the views hear nothing.
void TZevIcon::AddLibraryFile(const QString& fileName) {
    auto library = std::make_unique<TZevIconList>();
    library->LoadIconLibraryFile(fileName);
    libraries_.push_back(std::move(library));
    Changed();
}

void TZevIcon::Clear() {
    libraries_.clear();
    Changed();
}

uint64_t TZevIcon::ChangeCount() const {
    uint64_t latest = changeCount_;
    for (const auto& library : libraries_)
        latest = std::max(latest, library->ChangeCount());
    return latest;
}

// Removing libraries needs a new number too: with 5 for the set and 9 for its library, Clear would
// otherwise let ChangeCount fall back to 5. It is drawn before the views are told, so they already
// see it.
void TZevIcon::Changed() {
    changeCount_ = NextChangeCount();
    UpdateViews();
}

TZevIconList* TZevIcon::Find(const QString& upperName) const {
    for (const auto& library : libraries_)
        if (plat::AnsiUpperCase(library->GetLibraryName()) == upperName) return library.get();
    return nullptr;
}

QImage TZevIcon::GetIconBitmap(const QString& libName, const QString& iconName) const {
    if (libraries_.empty()) return {};
    TZevIconList* library = Find(plat::AnsiUpperCase(plat::Trim(libName)));
    return library != nullptr ? library->GetBitmapByName(plat::AnsiUpperCase(plat::Trim(iconName)))
                              : QImage();
}

QImage TZevIcon::GetIconBitmapByIndex(const QString& libName, int index) const {
    if (libraries_.empty()) return {};
    TZevIconList* library = Find(plat::AnsiUpperCase(plat::Trim(libName)));
    return library != nullptr ? library->GetBitmapByIndex(index) : QImage();
}

int TZevIcon::GetIconCount(const QString& libName) const {
    const TZevIconList* library = Find(plat::AnsiUpperCase(libName));
    return library != nullptr ? library->Count() : 0;
}

int TZevIcon::IndexOfLibrary(const QString& libName) const {
    const QString upper = plat::AnsiUpperCase(libName);
    for (int i = 0; i < LibraryCount(); ++i)
        if (plat::AnsiUpperCase(libraries_[i]->GetLibraryName()) == upper) return i;
    return -1;
}

QString TZevIcon::GetLibraryName(int index) const {
    const TZevIconList* library = Library(index);
    return library != nullptr ? library->GetLibraryName() : QString();
}

QString TZevIcon::GetIconName(const QString& libName, int index) const {
    const TZevIconList* library = Find(plat::AnsiUpperCase(libName));
    return library != nullptr ? library->Strings(index) : QString();
}

int TZevIcon::IndexOfIcon(const QString& libName, const QString& iconName) const {
    const TZevIconList* library = Find(plat::AnsiUpperCase(libName));
    return library != nullptr ? library->IndexOfIcon(iconName) : -1;
}

void TZevIcon::AttachView(TZevIconView* view) {
    if (view != nullptr && !views_.contains(view)) views_.append(view);
}

void TZevIcon::DetachView(TZevIconView* view) {
    views_.removeOne(view);
}

void TZevIcon::UpdateViews() {
    // A view may detach itself (or another) while it rebuilds.
    const QList<TZevIconView*> views = views_;
    // A view attached during the round is not in the copy and waits for the next one.
    for (TZevIconView* view : views)
        if (views_.contains(view)) view->ZevIconChanged(this);
}

// ---- The built-in library ---------------------------------------------------

QByteArray BuiltInIconLibraryBytes() {
    // Read once, on the first call, and shared afterwards. A resource that cannot be opened gives
    // an empty array, which LoadIconLibrary turns into a library without icons.
    static const QByteArray bytes = [] {
        // The resource lives in a static library: register it before the first use.
        Q_INIT_RESOURCE(icon_library);
        QFile file(":/ICONLIB/ICON");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// AddLibrary tells the views before there are icons and loading tells nobody, hence the second
// notice. Loading also replaces the name given here with the one in the header.
void LoadBuiltInIconLibrary(TZevIcon& set) {
    set.AddLibrary("Default").LoadIconLibrary(BuiltInIconLibraryBytes());
    set.UpdateViews();
}
