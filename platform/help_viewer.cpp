/*
 * Checks compiled help files, opens them through chmlib and shows them in a window. ChmFile::open
 * runs its checks on the raw bytes first and hands the path to chmlib when they pass; it then
 * lists the stored paths and reads the system record, from which the start page is chosen. The
 * window owns the ChmFile and lends the browser a bare pointer to it. Pages are named by chm:
 * urls, which the browser turns back into objects of the file, decodes and bounds. The contents
 * list is parsed into flat entries with depths and built into a tree whose clicks come back
 * through followLink.
 */
#include "platform/help_viewer.h"

#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/screen_fit.h"
#include "platform/shell.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chm_lib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace plat {

namespace {

// Lowest byte first, without a bounds check: at + 4 must lie inside b, which the size tests in
// plausibleFile ensure. The bytes are widened to uint32_t before the shift, so a top byte of 0x80
// or more does not land in the sign bit of an int.
uint32_t le32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The low half comes first; at + 8 must lie inside b.
uint64_t le64(const QByteArray& b, qsizetype at) {
    return static_cast<uint64_t>(le32(b, at)) | static_cast<uint64_t>(le32(b, at + 4)) << 32;
}

// Called back by chm_enumerate with the list that open passed as context. strnlen stops at
// CHM_MAX_PATHLEN even when no closing zero comes before it. Paths ending in a slash are
// directories and are left out.
int collectPath(chmFile*, chmUnitInfo* ui, void* context) {
    auto* paths = static_cast<QStringList*>(context);
    const QString path = fromCp1251(QByteArrayView(ui->path, static_cast<qsizetype>(::strnlen(ui->path, CHM_MAX_PATHLEN))));
    if (!path.isEmpty() && !path.endsWith(u'/')) paths->append(path);
    return CHM_ENUMERATOR_CONTINUE;
}

// Names from the system record or the contents list may lack the leading slash that stored names
// have: "index.html" becomes "/index.html".
QString absolutePath(QString path) {
    if (!path.startsWith(u'/')) path.prepend(u'/');
    return path;
}

} // namespace

// ---- ChmFile

ChmFile::~ChmFile() {
    // The handle is still null when chm_open failed and open drops the half-made object.
    if (h_ != nullptr) chm_close(h_);
}

namespace {

// findEntries compares these two names byte for byte, letter case included.
constexpr char kResetTable[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
constexpr char kControlData[] = "::DataSpace/Storage/MSCompressed/ControlData";

// For section 0 the offset counts from the start of the file's data, not of the file. found tells
// an entry listed with zero values from one that was not met.
struct DirEntry {
    uint64_t section = 0, offset = 0, length = 0;
    bool found = false;
};

// A directory number: seven bits a byte, high bit set on all but the last; false
// past stop or after nine bytes.
bool readEncInt(const QByteArray& dir, qsizetype& at, qsizetype stop, uint64_t& v) {
    // Bytes 0x81 0x00 give 1, then 1 << 7 | 0 = 128. Nine bytes carry at most 63 bits, so v cannot
    // overflow. After a failure at may already have moved, so callers give up instead of trying
    // again.
    v = 0;
    for (int n = 0; n < 9; ++n) {
        if (at >= stop) return false;
        const uint8_t b = static_cast<uint8_t>(dir[at++]);
        v = v << 7 | (b & 0x7f);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// The entries named name1 and name2 of the directory's listing chunks; false
// when an entry runs past its chunk.
bool findEntries(const QByteArray& dir, uint64_t blockLen, uint64_t blocks, const char* name1, DirEntry& e1,
                 const char* name2, DirEntry& e2) {
    // Chunks are taken by position, not by their links. plausibleFile has already made sure that
    // this many chunks fit behind the 0x54 bytes of the directory header.
    for (uint64_t c = 0; c < blocks; ++c) {
        const qsizetype start = static_cast<qsizetype>(0x54 + c * blockLen);
        const qsizetype end = start + static_cast<qsizetype>(blockLen);
        if (dir.mid(start, 4) != "PMGL") continue; // index chunks repeat names only
        const uint64_t free = le32(dir, start + 4);
        // Free space lies at the end of a chunk. More of it than the chunk holds after its
        // 0x14-byte header would put stop before the first entry. With blockLen 4096 and 100 bytes
        // free, entries are read from start + 20 up to start + 3996.
        if (free > blockLen - 0x14) return false;
        qsizetype at = start + 0x14;
        const qsizetype stop = end - static_cast<qsizetype>(free);
        const auto encint = [&](uint64_t& v) { return readEncInt(dir, at, stop, v); };
        while (at < stop) {
            uint64_t nameLen = 0;
            // The length is compared while still unsigned; cast first, a huge value could turn
            // negative and move at backwards.
            if (!encint(nameLen) || nameLen > static_cast<uint64_t>(stop - at)) return false;
            const QByteArray name = dir.mid(at, static_cast<qsizetype>(nameLen));
            at += static_cast<qsizetype>(nameLen);
            DirEntry e;
            if (!encint(e.section) || !encint(e.offset) || !encint(e.length)) return false;
            e.found = true;
            if (name == name1) e1 = e;
            if (name == name2) e2 = e;
        }
    }
    return true;
}

// chmlib follows the listing chunks by their "next" numbers and the index
// chunks down to their children without looking back: both must end.
bool chunkLinksEnd(const QByteArray& dir, uint64_t blockLen, uint64_t blocks, int64_t indexRoot, int64_t firstListing) {
    const auto chunk = [&](uint64_t c) { return static_cast<qsizetype>(0x54 + c * blockLen); };
    std::vector<bool> seen(blocks, false);
    // The seen flags make the walk end after at most blocks steps: with links 0, 1, 0 the second
    // visit to chunk 0 finds its flag set and the file is refused.
    for (int64_t c = firstListing; c != -1;) {
        if (c < 0 || static_cast<uint64_t>(c) >= blocks || seen[static_cast<size_t>(c)]) return false;
        seen[static_cast<size_t>(c)] = true;
        if (dir.mid(chunk(static_cast<uint64_t>(c)), 4) != "PMGL") return false;
        // The cast through int32_t turns the stored 0xFFFFFFFF into the -1 that ends the list.
        c = static_cast<int32_t>(le32(dir, chunk(static_cast<uint64_t>(c)) + 0x10));
    }
    // Index chunks: every child a valid chunk, and no chunk its own descendant.
    std::vector<int> state(blocks, 0); // 0 new, 1 on the path, 2 done
    // Walks depth first. Meeting a chunk in state 1 means that it is its own ancestor; one in
    // state 2 was reached through another parent and is not walked again, which keeps the work in
    // step with the number of entries. The depth limit bounds the recursion. c must be below
    // blocks, as it indexes state unchecked.
    const std::function<bool(uint64_t, int)> visit = [&](uint64_t c, int depth) {
        if (state[c] == 1 || depth > 64) return false;
        if (state[c] == 2) return true;
        const qsizetype start = chunk(c);
        // A chunk without the index mark has no children to follow, so the descent ends here.
        if (dir.mid(start, 4) != "PMGI") {
            state[c] = 2;
            return true;
        }
        state[c] = 1;
        const uint64_t free = le32(dir, start + 4);
        // The header of an index chunk takes 8 bytes, against 0x14 for a listing chunk.
        if (free > blockLen - 8) return false;
        qsizetype at = start + 8;
        const qsizetype stop = start + static_cast<qsizetype>(blockLen - free);
        const auto encint = [&](uint64_t& v) { return readEncInt(dir, at, stop, v); };
        while (at < stop) {
            uint64_t nameLen = 0, child = 0;
            if (!encint(nameLen) || nameLen > static_cast<uint64_t>(stop - at)) return false;
            at += static_cast<qsizetype>(nameLen);
            // An index entry is a name and a child number. The range test has to come before
            // visit, which uses the number as an index.
            if (!encint(child) || child >= blocks || !visit(child, depth + 1)) return false;
        }
        state[c] = 2;
        return true;
    };
    // -1 means there is no index to walk. Other negative roots are refused below before the cast
    // to unsigned.
    if (indexRoot == -1) return true;
    return indexRoot >= 0 && static_cast<uint64_t>(indexRoot) < blocks && visit(static_cast<uint64_t>(indexRoot), 0);
}

} // namespace

// f must be open and stand at its start, as the head is read from the current position. The order
// of the tests matters: offsets are held inside the file before anything is read there, chunk size
// and count are bounded before the chunks are walked, and the links are checked before the listing
// is searched.
bool ChmFile::plausibleFile(QFile& f) {
    const qint64 size = f.size();
    const QByteArray head = f.read(0x60);
    // The file header: signature, version 2 or 3, where the directory lies.
    if (head.size() < 0x58 || !head.startsWith("ITSF")) return false;
    const uint32_t version = le32(head, 4);
    if (version != 2 && version != 3) return false;
    if (version == 3 && head.size() < 0x60) return false;
    const uint64_t usize = static_cast<uint64_t>(size);
    const uint64_t dirOffset = le64(head, 0x48);
    const uint64_t dirLen = le64(head, 0x50);
    // Compared by subtraction because a sum of two 64-bit values from the file could wrap round;
    // the first test keeps the difference from going below zero. The upper bound limits what is
    // read into memory at once.
    if (dirOffset > usize || dirLen > usize - dirOffset || dirLen < 0x54 || dirLen > 64 * 1024 * 1024) return false;
    // A version 2 header has no field for the data offset, so the data is taken to begin right
    // after the directory.
    const uint64_t dataOffset = version == 3 ? le64(head, 0x58) : dirOffset + dirLen;
    if (dataOffset > usize) return false;
    // The directory header and its chunks, all inside the directory.
    if (!f.seek(static_cast<qint64>(dirOffset))) return false;
    const QByteArray dir = f.read(static_cast<qint64>(dirLen));
    if (static_cast<uint64_t>(dir.size()) != dirLen) return false;
    if (!dir.startsWith("ITSP") || le32(dir, 4) != 1 || le32(dir, 8) != 0x54) return false;
    const uint64_t blockLen = le32(dir, 0x10);
    const uint64_t blocks = le32(dir, 0x2c);
    // A blockLen of at least 0x20 keeps blockLen - 0x14 and blockLen - 8 in the walks from
    // wrapping. The count is tested by division to avoid an overflowing product: a dirLen of 0x54
    // + 8192 with chunks of 4096 allows 2.
    if (blockLen < 0x20 || blockLen > 1024 * 1024 || blocks == 0 || blocks > (dirLen - 0x54) / blockLen) return false;
    // Read as signed 32-bit numbers, so that a stored -1 is still -1 after widening.
    const int64_t indexRoot = static_cast<int32_t>(le32(dir, 0x1c));
    const int64_t firstListing = static_cast<int32_t>(le32(dir, 0x20));
    if (!chunkLinksEnd(dir, blockLen, blocks, indexRoot, firstListing)) return false;

    // chmlib sizes its buffers and divides by the two tables of the compressed
    // section: a file without the section has neither, one with it has both.
    DirEntry reset, control;
    if (!findEntries(dir, blockLen, blocks, kResetTable, reset, kControlData, control)) return false;
    // With one of the two found, the checks go on; read then returns nothing for the other, and
    // the size test refuses the file.
    if (!reset.found && !control.found) return true;
    const auto read = [&](const DirEntry& e, uint64_t maxLength) {
        // Objects of section 0 lie uncompressed in the file and can be read without chmlib. The
        // offset is tested before it is subtracted, so the room left for the length cannot wrap.
        if (!e.found || e.section != 0 || e.length > maxLength || e.offset > usize - dataOffset ||
            e.length > usize - dataOffset - e.offset || !f.seek(static_cast<qint64>(dataOffset + e.offset)))
            return QByteArray();
        return f.read(static_cast<qint64>(e.length));
    };
    const QByteArray rt = read(reset, 1024 * 1024);
    const QByteArray cd = read(control, 4096);
    // These sizes cover the furthest fields read below: eight bytes at 32 in the reset table and
    // four at 20 in the control data.
    if (rt.size() < 0x28 || cd.size() < 0x1c || cd.mid(4, 4) != "LZXC") return false;
    const uint64_t count = le32(rt, 4);
    const uint64_t tableOffset = le32(rt, 12);
    const uint64_t plainLength = le64(rt, 16);
    const uint64_t packedLength = le64(rt, 24);
    const uint64_t block = le64(rt, 32);
    // A zero block must be refused before the division on the next line.
    if (block == 0 || block > 1024 * 1024 || packedLength > usize) return false;
    // The unpacked section may reach 256 MB. The table may have two entries more than there are
    // full blocks: 100000 bytes in blocks of 32768 allow 3 + 2 = 5.
    if (plainLength > static_cast<uint64_t>(kMaxObject) * 16 || count > plainLength / block + 2) return false;
    // An entry takes eight bytes. The first test keeps the unsigned difference in the second from
    // wrapping.
    if (tableOffset > static_cast<uint64_t>(rt.size()) || count > (rt.size() - tableOffset) / 8) return false;
    const uint32_t lzxVersion = le32(cd, 8);
    uint64_t resetInterval = le32(cd, 12);
    uint64_t window = le32(cd, 16);
    const uint64_t windowsPerReset = le32(cd, 20);
    // Version 2 counts both values in units of 0x8000 bytes, so a stored window of 2 becomes
    // 0x10000; version 1 gives bytes. The 64-bit variables hold the product of a 32-bit value
    // without overflow.
    if (lzxVersion == 2) {
        resetInterval *= 0x8000;
        window *= 0x8000;
    } else if (lzxVersion != 1) {
        return false;
    }
    // A power of two shares no bit with the number below it: 0x10000 & 0xFFFF is 0. The lower
    // bound has already ruled out zero, which would pass that test too.
    if (window < 0x8000 || window > 0x200000 || (window & (window - 1)) != 0) return false;
    if (windowsPerReset == 0 || windowsPerReset > 64) return false;
    // The interval must be a whole number of half windows: with a window of 0x10000, 0x8000 passes
    // and 0xC000 does not.
    return resetInterval != 0 && resetInterval % (window / 2) == 0 && resetInterval <= 64 * window;
}

// The paths must be listed and the system record read before startPage can choose. A failure after
// chm_open closes the handle through the destructor of the dropped object. error stays untouched
// on success.
std::unique_ptr<ChmFile> ChmFile::open(const QString& path, QString* error) {
    const auto fail = [&](const char* why) -> std::unique_ptr<ChmFile> {
        if (error != nullptr) *error = QString::fromLatin1(why);
        return nullptr;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail("cannot be read");
    if (!plausibleFile(f)) return fail("not a compiled help file, or a damaged one");
    f.close();
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ChmFile> file(new ChmFile);
    file->h_ = chm_open(QFile::encodeName(path).constData());
    if (file->h_ == nullptr) return fail("damaged");
    chm_enumerate(file->h_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectPath, &file->paths_);
    file->readSystem();
    if (file->startPage().isEmpty()) return fail("holds no page");
    return file;
}

// The exact pass runs over the whole list first, so two objects whose names differ in letter case
// alone can both be reached. The result has the stored spelling.
QString ChmFile::find(const QString& path) const {
    const QString wanted = absolutePath(path);
    for (const QString& p : paths_)
        if (p == wanted) return p;
    for (const QString& p : paths_)
        if (p.compare(wanted, Qt::CaseInsensitive) == 0) return p;
    return {};
}

QByteArray ChmFile::object(const QString& path) const {
    // Pages by their listed names; the file's own records ("/#SYSTEM") as named.
    QString stored = find(path);
    if (stored.isEmpty()) stored = absolutePath(path);
    chmUnitInfo ui{};
    const QByteArray name = toCp1251(stored);
    if (chm_resolve_object(h_, name.constData(), &ui) != CHM_RESOLVE_SUCCESS) return {};
    // The length comes from the file, so it is bounded before memory is reserved for it.
    if (ui.length == 0 || ui.length > static_cast<LONGUINT64>(kMaxObject)) return {};
    QByteArray bytes(static_cast<qsizetype>(ui.length), Qt::Uninitialized);
    const LONGINT64 got = chm_retrieve_object(h_, &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                              static_cast<LONGINT64>(ui.length));
    // The buffer was not cleared when it was made; a short read is dropped whole, as its tail
    // would be undefined bytes.
    if (got != static_cast<LONGINT64>(ui.length)) return {};
    return bytes;
}

void ChmFile::readSystem() {
    // "#SYSTEM": a version, then records of code, length and bytes.
    const QByteArray s = object(QStringLiteral("/#SYSTEM"));
    qsizetype at = 4;
    while (at + 4 <= s.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(s.constData() + at);
        // Both numbers are 16 bits, low byte first: 03 00 05 00 is code 3 with five bytes of
        // value, and the next record starts nine bytes after this one.
        const int code = p[0] | p[1] << 8;
        const qsizetype len = p[2] | p[3] << 8;
        at += 4;
        // A record that claims more than is left ends the reading; values already taken from
        // earlier records stay.
        if (len > s.size() - at) break;
        QByteArray value = s.mid(at, len);
        if (const qsizetype nul = value.indexOf('\0'); nul >= 0) value.truncate(nul);
        at += len;
        if (code == 0) contentsFile_ = fromCp1251(value);
        if (code == 2) defaultTopic_ = fromCp1251(value);
        if (code == 3) title_ = fromCp1251(value);
    }
}

QString ChmFile::startPage() const {
    if (!defaultTopic_.isEmpty()) {
        // A default topic that is named but not stored falls through to the search for a first
        // page.
        const QString p = find(defaultTopic_);
        if (!p.isEmpty()) return p;
    }
    for (const QString& p : paths_) {
        const QString lower = p.toLower();
        // Names starting with "/#" or "/$" are the format's own records, not pages, even if they
        // end like one.
        if (!p.startsWith(QLatin1String("/#")) && !p.startsWith(QLatin1String("/$")) &&
            (lower.endsWith(QLatin1String(".htm")) || lower.endsWith(QLatin1String(".html"))))
            return p;
    }
    return {};
}

// ---- pages and contents

QString DecodeHelpPage(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*utf-?8"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 turns each byte into one character, so the declaration can be searched for before
    // the encoding is known. It is looked for in the first 2048 bytes.
    if (charset.match(QString::fromLatin1(bytes.left(2048))).hasMatch()) return QString::fromUtf8(bytes);
    return fromCp1251(bytes);
}

// The token pattern picks out list tags and whole objects in the order of the text and skips what
// lies between. depth starts at -1 so that the first list makes it 0: a list holding A, an inner
// list with B, then C gives A 0, B 1 and C 0.
std::vector<HelpContentsEntry> ParseSitemap(const QString& html) {
    static const QRegularExpression token(
        QStringLiteral("<(/?)ul\\b[^>]*>|<object\\b[^>]*>(.*?)</object>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression param(
        QStringLiteral("<param\\s+name\\s*=\\s*\"([^\"]*)\"\\s+value\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<HelpContentsEntry> entries;
    int depth = -1;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Group 2 belongs to the object branch, so a start of -1 means a list tag. An empty object
        // still has a start and is not mistaken for one.
        if (m.capturedStart(2) < 0) { // a list opens or closes
            depth += m.captured(1).isEmpty() ? 1 : -1;
            continue;
        }
        HelpContentsEntry e;
        // The entry's depth is clamped but the counter is not, so closing tags still match their
        // lists beyond the limit. Objects outside a list, at -1 or lower, go to the top level.
        e.Depth = std::clamp(depth, 0, kMaxContentsDepth);
        for (auto p = param.globalMatch(m.captured(2)); p.hasNext();) {
            const auto pm = p.next();
            if (pm.captured(1).compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) e.Name = pm.captured(2);
            if (pm.captured(1).compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0) e.Local = pm.captured(2);
        }
        // An entry without a name is dropped; one without Local is kept as a heading that opens
        // nothing.
        if (!e.Name.isEmpty()) entries.push_back(e);
    }
    return entries;
}

// The type Qt asks for decides the form: a page comes back as bounded text, a style sheet as
// decoded text, and the rest, such as pictures, as raw bytes. Other schemes get an empty answer,
// so a page cannot pull in local files or network addresses through here.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    if (File == nullptr || name.scheme() != QLatin1String("chm")) return {};
    const QByteArray bytes = File->object(name.path());
    if (bytes.isEmpty()) return {};
    if (type == QTextDocument::HtmlResource) return BoundHelpPage(DecodeHelpPage(bytes));
    if (type == QTextDocument::StyleSheetResource) return DecodeHelpPage(bytes);
    return bytes;
}

// ---- the window

QUrl HelpViewer::urlOf(const QString& path) {
    QUrl u;
    u.setScheme(QStringLiteral("chm"));
    // setPath takes the name as plain text, so a "#" or "?" in a stored name stays part of the
    // path and does not start a fragment or a query.
    u.setPath(absolutePath(path));
    return u;
}

// file must not be null. Its start page is taken as present, which ChmFile::open has checked.
HelpViewer::HelpViewer(std::unique_ptr<ChmFile> file, QWidget* parent) : QWidget(parent), file_(std::move(file)) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(file_->title().isEmpty() ? QStringLiteral("Справка") : file_->title());
    resize(FittedSize(this, QSize(900, 650)));
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    Back = new QToolButton(this);
    Back->setText(QStringLiteral("Назад"));
    Forward = new QToolButton(this);
    Forward->setText(QStringLiteral("Вперёд"));
    bar->addWidget(Back);
    bar->addWidget(Forward);
    bar->addStretch(1);
    column->addLayout(bar);
    auto* split = new QSplitter(this);
    Contents = new QTreeWidget(split);
    Contents->setHeaderHidden(true);
    Browser = new HelpBrowser(split);
    // Must be set before the first setSource below, which loads the page through this pointer.
    Browser->File = file_.get();
    // The browser now just reports clicks through anchorClicked, and followLink decides where they
    // lead.
    Browser->setOpenLinks(false);
    split->setStretchFactor(1, 3);
    column->addWidget(split, 1);

    Back->setEnabled(false);
    Forward->setEnabled(false);
    connect(Back, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(Forward, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, Back, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, Forward, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { followLink(link); });
    connect(Contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty()) followLink(urlOf(local));
    });
    fillContents();
    // The type is given outright, so that loadResource takes the branch that bounds the page
    // whatever the name ends in.
    Browser->setSource(urlOf(file_->startPage()), QTextDocument::HtmlResource);
}

void HelpViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitOnScreen(this);
}

void HelpViewer::keyPressEvent(QKeyEvent* event) {
    // A window of its own, closed by Esc as the program's dialogs are.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// file_ goes with the members, before QWidget's destructor deletes the child browser. Without the
// reset the browser would hold a dangling pointer in between.
HelpViewer::~HelpViewer() {
    // The browser reads from the file while it goes.
    Browser->File = nullptr;
}

void HelpViewer::followLink(const QUrl& link) {
    QUrl target = link.isRelative() ? Browser->source().resolved(link) : link;
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        OpenLink(target.toString());
        return;
    }
    // "ms-its:file.chm::/page.htm" and its relatives name a page of this file.
    if (scheme == QLatin1String("ms-its") || scheme == QLatin1String("mk")) {
        // The file named before "::" is not looked at: "ms-its:help.chm::/page.htm" gives
        // "/page.htm" of the open file.
        const QString s = target.toString();
        const qsizetype at = s.indexOf(QLatin1String("::"));
        if (at < 0) return;
        target = urlOf(s.mid(at + 2));
    }
    // Other schemes, such as file: or mailto:, end here without effect.
    if (target.scheme() != QLatin1String("chm")) return;
    const QString fragment = target.fragment();
    target.setFragment({});
    // A link to a part of the page on show scrolls there without loading the page again.
    if (target.path() == Browser->source().path() && !fragment.isEmpty()) {
        Browser->scrollToAnchor(fragment);
        return;
    }
    // The url is built from the stored spelling, whatever letter case the link used. A link to a
    // page the file lacks leaves the current one in place.
    const QString stored = file_->find(target.path());
    if (stored.isEmpty()) return;
    QUrl page = urlOf(stored);
    if (!fragment.isEmpty()) page.setFragment(fragment);
    Browser->setSource(page, QTextDocument::HtmlResource);
}

// A missing contents file needs no case of its own: empty bytes parse to no entries, and the list
// is then hidden.
void HelpViewer::fillContents() {
    const QString hhc = file_->contentsFile().isEmpty() ? QString() : file_->contentsFile();
    const QByteArray bytes = hhc.isEmpty() ? QByteArray() : file_->object(hhc);
    Contents->setVisible(FillHelpContents(*Contents, ParseSitemap(DecodeHelpPage(bytes))));
}

// parents holds the chain of last items from the top level down to the entry before. Cutting it to
// the entry's depth leaves the new parent at its back. A skipped level is closed up: depths 0, 1,
// 3 put the third entry under the second, at level 2. The tree owns the items.
bool FillHelpContents(QTreeWidget& tree, const std::vector<HelpContentsEntry>& entries) {
    std::vector<QTreeWidgetItem*> parents;
    for (const HelpContentsEntry& e : entries) {
        const size_t depth = std::min(static_cast<size_t>(e.Depth), parents.size());
        parents.resize(depth);
        auto* item = parents.empty() ? new QTreeWidgetItem(&tree) : new QTreeWidgetItem(parents.back());
        item->setText(0, e.Name);
        item->setData(0, Qt::UserRole, e.Local);
        parents.push_back(item);
    }
    tree.expandAll();
    return !entries.empty();
}

HelpViewer* ShowHelpFile(const QString& path) {
    QString why;
    std::unique_ptr<ChmFile> file = ChmFile::open(path, &why);
    if (!file) {
        MessageDlg(QStringLiteral("Файл справки \"%1\" повреждён и не может быть показан.").arg(QFileInfo(path).fileName()),
                   MsgKind::Error);
        return nullptr;
    }
    auto* viewer = new HelpViewer(std::move(file));
    // The viewer has no parent and deletes itself on closing, so the caller must not delete the
    // returned pointer or count on it after that.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    return viewer;
}

} // namespace plat
