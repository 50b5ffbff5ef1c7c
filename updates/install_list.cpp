/*
 * Reads and writes the small XML files through which the update centre and the package runner
 * exchange work and results. TFlatXml::Load turns a file into a root name and an ordered list of
 * elements, and Save writes such a list back as a whole. The queue and result functions are built
 * on these two: they load or create a document, work on its elements in memory and, when writing,
 * replace the file in one step.
 */
#include "updates/install_list.h"

#include "platform/fs.h"
#include "platform/rtl.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// Tells a missing attribute from an empty one, which value() cannot, since it returns an empty
// string for both.
bool TXmlElement::has(const QString& attribute) const {
    for (const auto& a : attributes)
        if (a.first == attribute) return true;
    return false;
}

QString TXmlElement::value(const QString& attribute) const {
    for (const auto& a : attributes)
        if (a.first == attribute) return a.second;
    return {};
}

// A known attribute is changed in its place, so updating an entry does not disturb the attribute
// order.
void TXmlElement::set(const QString& attribute, const QString& value) {
    for (auto& a : attributes)
        if (a.first == attribute) {
            a.second = value;
            return;
        }
    attributes.emplace_back(attribute, value);
}

std::optional<TFlatXml> TFlatXml::Load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QXmlStreamReader r(&f);
    TFlatXml doc;
    int depth = 0;
    // The reader also reports atEnd() after a syntax error, so malformed input ends the loop and
    // is recognised only by hasError() below. Text and comments between elements are passed over.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // A flat document: the root and its children, nothing deeper.
            if (++depth > 2) return std::nullopt;
            if (depth == 1) doc.root = r.name().toString();
            if (depth == 2) {
                TXmlElement e;
                e.name = r.name().toString();
                for (const QXmlStreamAttribute& a : r.attributes())
                    e.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
                doc.children.push_back(std::move(e));
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    if (r.hasError() || doc.root.isEmpty()) return std::nullopt;
    return doc;
}

QByteArray TFlatXml::Bytes() const {
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartElement(root);
    for (const TXmlElement& e : children) {
        w.writeEmptyElement(e.name);
        for (const auto& [name, value] : e.attributes)
            w.writeAttribute(name, value);
    }
    w.writeEndElement();
    if (body.startsWith('\n')) body.remove(0, 1); // the writer's own line break before the root
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + body + '\n';
}

// QSaveFile collects the bytes in a temporary file that commit() renames onto path. A failed or
// short write therefore leaves the previous file as it was.
bool TFlatXml::Save(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = Bytes();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// A missing index and one that is not an integer give the same std::nullopt, so callers pass over
// both kinds of entry alike.
std::optional<int32_t> InstallIndex(const TXmlElement& e) {
    if (!e.has(QStringLiteral("index"))) return std::nullopt;
    int32_t v = 0;
    if (!plat::TryStrToInt(e.value(QStringLiteral("index")), v)) return std::nullopt;
    return v;
}

// Loads the queue, updates or adds one entry and saves the whole document. If a damaged file
// cannot be set aside, the function gives up before writing, so that file is not overwritten.
TQueueResult AppendToInstallList(const QString& path, const TQueueEntry& entry) {
    const QString root = QStringLiteral("InstallList");
    std::optional<TFlatXml> doc;
    if (QFileInfo::exists(path)) {
        doc = TFlatXml::Load(path);
        if (!doc || doc->root != root) {
            // Set the damaged queue aside so that it blocks nothing, and begin anew.
            if (!plat::setAsideBadFile(path)) return TQueueResult::Failed;
            doc.reset();
        }
    }
    if (!doc) doc = TFlatXml{root, {}};

    TQueueResult result = TQueueResult::Appended;
    TXmlElement* existing = nullptr;
    for (TXmlElement& e : doc->children)
        if (InstallIndex(e) == entry.Index) {
            existing = &e;
            break;
        }
    if (existing != nullptr) {
        // The entry waits for the newest verified download of this package.
        existing->set(QStringLiteral("path"), entry.Path);
        existing->set(QStringLiteral("params"), entry.Params);
        existing->set(QStringLiteral("sha256"), QString::fromLatin1(entry.Sha256));
        existing->set(QStringLiteral("statement"), entry.Statement);
        existing->set(QStringLiteral("signature"), entry.Signature);
        result = TQueueResult::AlreadyQueued;
    } else {
        TXmlElement e;
        e.name = QStringLiteral("package");
        e.attributes = {
            {QStringLiteral("index"), QString::number(entry.Index)},
            {QStringLiteral("name"), entry.Name},
            {QStringLiteral("path"), entry.Path},
            {QStringLiteral("params"), entry.Params},
            {QStringLiteral("action"), QString::number(entry.Action)},
            {QStringLiteral("wait"), QString::number(entry.Wait)},
            {QStringLiteral("selfclose"), entry.SelfClose ? QStringLiteral("True") : QStringLiteral("False")},
            {QStringLiteral("sha256"), QString::fromLatin1(entry.Sha256)},
            {QStringLiteral("statement"), entry.Statement},
            {QStringLiteral("signature"), entry.Signature},
        };
        doc->children.push_back(std::move(e));
    }
    // The result chosen above counts only once the file is saved; a failed save turns either
    // outcome into Failed.
    return doc->Save(path) ? result : TQueueResult::Failed;
}

// A missing or unreadable file gives an empty map, and an entry whose index or result is not an
// integer is left out. When an index occurs twice, the later entry wins.
std::map<int32_t, int> ReadInstallResults(const QString& path) {
    std::map<int32_t, int> out;
    const std::optional<TFlatXml> doc = TFlatXml::Load(path);
    if (!doc || doc->root != u"InstallResult") return out;
    for (const TXmlElement& e : doc->children) {
        const std::optional<int32_t> index = InstallIndex(e);
        int32_t code = 0;
        if (index && plat::TryStrToInt(e.value(QStringLiteral("result")), code)) out[*index] = code;
    }
    return out;
}

// An empty list is valid and writes a bare root element; the runner uses this to clear the results
// of an earlier run before it starts.
bool WriteInstallResults(const QString& path, const std::vector<std::pair<int32_t, int>>& results) {
    TFlatXml doc{QStringLiteral("InstallResult"), {}};
    for (const auto& [index, code] : results)
        doc.children.push_back({QStringLiteral("package"),
                                {{QStringLiteral("index"), QString::number(index)},
                                 {QStringLiteral("result"), QString::number(code)}}});
    return doc.Save(path);
}
