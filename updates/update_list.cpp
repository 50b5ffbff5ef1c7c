/*
 * Turns the bytes of an update list into town and program records. The body is decoded and parsed
 * into a DOM tree first, then the two sections are walked child by child, with a Reader converting
 * the attributes of one package. A conversion that fails throws BadPackage, which readSection
 * catches, so it ends that section without reaching the caller. The records read before it stay in
 * the list, and the result is still true.
 */
#include "updates/update_list.h"

#include "platform/cp1251.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/xml.h"

#include <QDomDocument>
#include <QRegularExpression>

namespace {

// A package element whose attribute is missing or does not convert.
struct BadPackage {};

// Converts the attributes of one package and throws BadPackage for a required one it cannot
// accept. A node that is no element, such as an XML comment, becomes a null element here, so the
// first required read throws for it too.
class Reader {
public:
    explicit Reader(const QDomNode& node) : e_(node.toElement()) {}

    QString text(const char* name) const {
        if (e_.isNull() || !e_.hasAttribute(QLatin1String(name))) throw BadPackage{};
        return e_.attribute(QLatin1String(name));
    }
    int32_t integer(const char* name) const {
        int32_t v = 0;
        if (!plat::TryStrToInt(text(name), v)) throw BadPackage{};
        return v;
    }
    // Takes ASCII digits only, so "+5" and "-1" are refused and a size is never negative.
    // toLongLong clears ok on overflow, so 9223372036854775808 is refused as well.
    int64_t size(const char* name) const {
        const QString t = text(name).trimmed();
        bool ok = !t.isEmpty();
        for (QChar c : t)
            ok = ok && c >= u'0' && c <= u'9';
        const qlonglong v = ok ? t.toLongLong(&ok) : 0;
        if (!ok) throw BadPackage{};
        return v;
    }
    uint8_t byte(const char* name) const {
        const int32_t v = integer(name);
        // Checked before the cast, which would turn 256 into 0.
        if (v < 0 || v > 255) throw BadPackage{};
        return static_cast<uint8_t>(v);
    }
    bool boolean(const char* name) const {
        const QString t = text(name).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        // Text other than the two words must be an integer: 0 is false, any other number is true.
        int32_t v = 0;
        if (!plat::TryStrToInt(t, v)) throw BadPackage{};
        return v != 0;
    }
    // A server-supplied name that becomes a path: a bare file name or refused.
    QString bareName(const char* name) const {
        const QString t = text(name);
        if (!plat::isBareFileName(t)) throw BadPackage{};
        return t;
    }
    // A missing attribute gives an empty string instead of throwing, so the package is kept.
    QString optional(const char* name) const {
        return e_.isNull() ? QString() : e_.attribute(QLatin1String(name));
    }

private:
    QDomElement e_;
};

std::unique_ptr<TUpdatedTown> readTown(const Reader& r) {
    auto t = std::make_unique<TUpdatedTown>();
    t->index = r.integer("index");
    t->tname = r.text("tname");
    t->mnem = r.text("mnem");
    t->Version.year = r.integer("year");
    t->Version.month = r.integer("month");
    t->Version.day = r.integer("day");
    t->Version.hour = r.integer("hour");
    t->Version.minute = r.integer("minute");
    t->file = r.text("file");
    t->filename = r.bareName("filename");
    t->filesize = r.size("filesize");
    t->isDefault = r.boolean("isDefault");
    t->text = r.text("text");
    t->action = r.byte("action");
    t->params = r.text("params");
    t->edStatement = r.optional("edStatement");
    t->edSignature = r.optional("edSignature");
    return t;
}

std::unique_ptr<TUpdatedProgramm> readProgramm(const Reader& r) {
    auto p = std::make_unique<TUpdatedProgramm>();
    p->index = r.integer("index");
    p->tname = r.text("tname");
    p->mnem = r.text("mnem");
    p->Version.major = r.integer("major");
    p->Version.minor = r.integer("minor");
    p->Version.release = r.integer("release");
    p->Version.build = r.integer("build");
    p->file = r.text("file");
    p->filename = r.bareName("filename");
    p->filesize = r.size("filesize");
    p->params = r.text("params");
    p->isDefault = r.boolean("isDefault");
    p->text = r.text("text");
    p->action = r.byte("action");
    p->localFile = r.bareName("localFile");
    p->edStatement = r.optional("edStatement");
    p->edSignature = r.optional("edSignature");
    return p;
}

// Keeps the packages before the first bad one: of A, B and C with B bad, only A is added. read
// finishes the whole record before push_back runs, so no half-filled one gets into out.
template <typename T, typename ReadFn>
void readSection(const QDomElement& section, std::vector<std::unique_ptr<T>>& out, ReadFn read) {
    if (section.isNull()) return;
    for (QDomNode n = section.firstChild(); !n.isNull(); n = n.nextSibling()) {
        try {
            out.push_back(read(Reader(n)));
        } catch (const BadPackage&) {
            return;
        }
    }
}

// The list's elements: the root, a section, a package.
constexpr int kUpdateListDepth = 3;

bool parseDocument(const QByteArray& body, QDomDocument& doc) {
    // Qt's reader knows the UTF encodings only; a windows-1251 list is decoded here.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"));
    // Latin-1 maps each byte to one character, so the declaration can be searched before the
    // encoding is known.
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(body.left(256)));
    if (m.hasMatch()) {
        const QString enc = m.captured(1).toLower();
        if (enc == u"windows-1251" || enc == u"cp1251") {
            const QString text = plat::fromCp1251(body);
            // The depth is checked first, so a document nested too deeply is refused without
            // building its tree.
            return plat::XmlDepthWithin(text, kUpdateListDepth) && bool(doc.setContent(text));
        }
    }
    return plat::XmlDepthWithin(body, kUpdateListDepth) && bool(doc.setContent(body));
}

} // namespace

bool ParseUpdateList(const QByteArray& body, const QString& rootName,
                     std::vector<std::unique_ptr<TUpdatedTown>>& towns,
                     std::vector<std::unique_ptr<TUpdatedProgramm>>& programms) {
    towns.clear();
    programms.clear();
    if (body.isEmpty()) return false;
    QDomDocument doc;
    if (!parseDocument(body, doc)) return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull() || root.tagName() != rootName) return false;
    // The sections are independent: a bad town package does not keep the programs from being read,
    // and a missing section leaves its list empty.
    readSection(root.firstChildElement(QStringLiteral("UPDATE_TOWN")), towns, readTown);
    readSection(root.firstChildElement(QStringLiteral("UPDATE_PROGRAMM")), programms, readProgramm);
    return true;
}
