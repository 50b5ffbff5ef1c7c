/*
 * Loads and saves a town's options as a small XML file, driven by one table that pairs an element
 * name with a reader, a writer or both. Reading walks the table and converts the text of each
 * element it finds into TOptions. Writing walks the same table over the loaded document, or a
 * fresh one, and replaces the text of the elements that have a writer. Between disk and parser the
 * bytes pass through a rename of the element "3d". Reading answers failure with false, writing
 * with a message if messages are on.
 */
#include "towndata/settings_file.h"

#include "map/cartorix.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/xml.h"
#include "towndata/globals.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <functional>
#include <stdexcept>

namespace {

const QString kRoot = QStringLiteral("Options");
const QString k3dStandIn = QStringLiteral("_3d");

// 17 significant digits bring any double back unchanged when it is read again; 0.1 is written as
// 0.10000000000000001.
QString decimalText(double v) {
    return QString::number(v, 'g', 17);
}

QString boolText(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

bool readInt(const QString& text, int32_t& out) {
    return plat::TryStrToInt(text, out);
}

// Takes True and False in any letter case, or an integer where any value but 0 is true, so "-1"
// reads as true. On other text out keeps its value.
bool readBool(const QString& text, bool& out) {
    const QString t = plat::Trim(text);
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    int32_t n = 0;
    if (!plat::TryStrToInt(t, n)) return false;
    out = n != 0;
    return true;
}

// One element of the file: its name, how its text goes into the options (null
// for written-only elements) and the text written (null for read-only ones).
struct Element {
    QString name;
    std::function<bool(TOptions&, const QString&)> read;
    std::function<QString(const TTown&)> write;
};

// The field is assigned only after the text has converted, so a bad element leaves the old value
// in place. The cast lets the same helper serve enum and integer fields.
template <class T> std::function<bool(TOptions&, const QString&)> intInto(T TOptions::* field) {
    return [field](TOptions& o, const QString& text) {
        int32_t v = 0;
        if (!readInt(text, v)) return false;
        o.*field = static_cast<T>(v);
        return true;
    };
}

// Dereferences the town's Options, so the caller must have checked them; WriteSettingsFile does so
// before it walks the table.
template <class T> std::function<QString(const TTown&)> intFrom(T TOptions::* field) {
    return [field](const TTown& t) { return QString::number(static_cast<int32_t>((*t.Options).*field)); };
}

std::function<bool(TOptions&, const QString&)> decimalInto(double TOptions::* field) {
    return [field](TOptions& o, const QString& text) {
        double v = 0;
        if (!plat::TryStrToFloat(text, v)) return false;
        o.*field = v;
        return true;
    };
}

std::function<bool(TOptions&, const QString&)> boolInto(bool TOptions::* field) {
    return [field](TOptions& o, const QString& text) { return readBool(text, o.*field); };
}

std::function<QString(const TTown&)> boolFrom(bool TOptions::* field) {
    return [field](const TTown& t) { return boolText((*t.Options).*field); };
}

// The saved view is the map's current one; a town without a map keeps its options'.
double viewValue(const TTown& t, int which) {
    // which is 0 for the X position, 1 for the Y position and anything else for the scale,
    // matching the elements p1, p2 and m1.
    if (t.Map != nullptr) return which == 0 ? t.Map->XWind() : which == 1 ? t.Map->YWind() : t.Map->Scale();
    return which == 0 ? t.Options->P1 : which == 1 ? t.Options->P2 : t.Options->M1;
}

// The order counts: reading stops at the first element that does not convert, and elements new to
// a file are appended in this order. "vertrnsp" is written but not read back. "LastSynk" is only
// read; a save leaves the one in the file as it stands.
const std::vector<Element>& elements() {
    static const std::vector<Element> kElements = {
        {"sprposition", intInto(&TOptions::SprPosition), intFrom(&TOptions::SprPosition)},
        {"mapmove", intInto(&TOptions::MapMove), intFrom(&TOptions::MapMove)},
        {"verndv", intInto(&TOptions::VerNdv), intFrom(&TOptions::VerNdv)},
        {"verafs", intInto(&TOptions::VerAfs), intFrom(&TOptions::VerAfs)},
        {"vertrnsp", nullptr, intFrom(&TOptions::VerTrnsp)},
        {"p1", decimalInto(&TOptions::P1), [](const TTown& t) { return decimalText(viewValue(t, 0)); }},
        {"p2", decimalInto(&TOptions::P2), [](const TTown& t) { return decimalText(viewValue(t, 1)); }},
        {"m1", decimalInto(&TOptions::M1), [](const TTown& t) { return decimalText(viewValue(t, 2)); }},
        {"CC", intInto(&TOptions::CC), intFrom(&TOptions::CC)},
        {"CE", intInto(&TOptions::CE), intFrom(&TOptions::CE)},
        {"CEv", intInto(&TOptions::CEv), intFrom(&TOptions::CEv)},
        {"CO", intInto(&TOptions::CO), intFrom(&TOptions::CO)},
        {"CM", intInto(&TOptions::CM), intFrom(&TOptions::CM)},
        {"CC2", intInto(&TOptions::CC2), intFrom(&TOptions::CC2)},
        {"CS", intInto(&TOptions::CS), intFrom(&TOptions::CS)},
        {"3d", boolInto(&TOptions::Pseudo3D), boolFrom(&TOptions::Pseudo3D)},
        {"mini", boolInto(&TOptions::Mini), boolFrom(&TOptions::Mini)},
        {"AntiAliasing", intInto(&TOptions::AntiAliasing), intFrom(&TOptions::AntiAliasing)},
        {"LastSynk", decimalInto(&TOptions::LastSynk), nullptr},
    };
    return kElements;
}

QString parsedName(const QString& name) {
    return name == u"3d" ? k3dStandIn : name;
}

bool loadDocument(const QString& fileName, QDomDocument& doc) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // At most 1 MiB is read. A longer file is cut off before its closing root tag, so it fails to
    // parse and counts as unreadable.
    const QByteArray parsable = SettingsToParsable(f.read(1 << 20));
    // The root and its setting elements: a document nested deeper does not parse.
    return plat::XmlDepthWithin(parsable, 2) && static_cast<bool>(doc.setContent(parsable));
}

void saveDocument(const QString& fileName, const QDomDocument& doc) {
    plat::removeStaleSaveTemporaries(fileName);
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot open the settings file");
    const QByteArray bytes = SettingsToStored(doc.toByteArray(1));
    // The old file is replaced only by commit, after every byte was accepted. On a throw QSaveFile
    // discards its temporary file, and the previous settings stay as they were.
    if (out.write(bytes) != bytes.size() || !out.commit()) throw std::runtime_error("cannot write the settings file");
}

QDomDocument emptySettings() {
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    doc.appendChild(doc.createElement(kRoot));
    return doc;
}

void report(const char* text, const TTown& town) {
    if (ShowErrorMessages) plat::ShowMessage(QString::fromUtf8(text) + town.Name);
}

} // namespace

QByteArray SettingsToParsable(QByteArray stored) {
    // Matches the opening, closing and self-closing tag, keeping the slash and spaces through the
    // two groups. A tag with attributes is not matched, and neither is "3d" inside an element's
    // text.
    static const QRegularExpression tag(QStringLiteral("<(/?)3d(\\s*/?)>"));
    return QString::fromUtf8(stored).replace(tag, QStringLiteral("<\\1") + k3dStandIn + QStringLiteral("\\2>")).toUtf8();
}

QByteArray SettingsToStored(QByteArray parsable) {
    static const QRegularExpression tag(QStringLiteral("<(/?)") + k3dStandIn + QStringLiteral("(\\s*/?)>"));
    // The pattern has only two groups, so Qt reads "\13d" as group 1 followed by the characters
    // "3d", not as group 13. Adding groups up to 13 would change that.
    return QString::fromUtf8(parsable).replace(tag, QStringLiteral("<\\13d\\2>")).toUtf8();
}

QString SettingsFileName(const QString& userFolder, const QString& townKey) {
    // An empty folder is refused because QDir would take it for the current directory. ".." is
    // refused anywhere in the key, so even "a..b" gives no file name.
    if (userFolder.isEmpty() || townKey.contains(u'/') || townKey.contains(u'\\') || townKey.contains(QStringLiteral("..")) ||
        townKey.contains(QChar(0)))
        return {};
    return QDir(userFolder).filePath(townKey + QStringLiteral(".xml"));
}

QString SettingsFileName(const TOptions& options) {
    QString folder;
    TWorld::GetUserDataFolder(folder);
    return SettingsFileName(folder, options.TownKey);
}

bool ReadSettingsFile(TTown& town) {
    try {
        if (!town.Options) return false;
        const QString fileName = SettingsFileName(*town.Options);
        if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return false;
        QDomDocument doc;
        if (!loadDocument(fileName, doc)) return false;
        const QDomElement root = doc.documentElement();
        // An element that is absent leaves its option alone. If "CC" holds "abc", the options from
        // sprposition to m1 are already set, CC and those after it keep their values, and the
        // result is false.
        for (const Element& e : elements()) {
            if (!e.read) continue;
            const QDomElement child = root.firstChildElement(parsedName(e.name));
            if (child.isNull()) continue;
            if (!e.read(*town.Options, plat::XmlOwnText(child))) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void WriteSettingsFile(TTown& town) {
    if (!town.Options) return;
    const QString fileName = SettingsFileName(*town.Options);
    QDomDocument doc;
    // An existing file is loaded and edited rather than written from scratch, so elements the
    // table does not write survive a save. Only a missing or set-aside file starts from the empty
    // document.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        if (fileName.isEmpty()) {
            report("Ошибка при создании файла настроек города: ", town);
            return;
        }
        doc = emptySettings();
    } else if (!loadDocument(fileName, doc) || doc.documentElement().tagName() != kRoot) {
        // A file that does not parse would fail every save: it is set aside and begun anew.
        if (!plat::setAsideBadFile(fileName)) {
            report("Ошибка при сохранении настроек города: ", town);
            return;
        }
        doc = emptySettings();
    }
    try {
        QDomElement root = doc.documentElement();
        for (const Element& e : elements()) {
            if (!e.write) continue;
            const QString name = parsedName(e.name);
            QDomElement child = root.firstChildElement(name);
            if (child.isNull()) child = root.appendChild(doc.createElement(name)).toElement();
            while (child.hasChildNodes()) child.removeChild(child.firstChild());
            child.appendChild(doc.createTextNode(e.write(town)));
        }
        saveDocument(fileName, doc);
    } catch (const std::exception&) {
        report("Ошибка при сохранении настроек города: ", town);
    }
}
