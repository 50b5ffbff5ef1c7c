/*
 * Keeps the highest known version per package index and converts that record to and from its XML
 * file. Load sends each entry it can parse through Note, the method that also records new
 * installations, so the rule that the higher version wins holds for the file's content too. Towns
 * and programs live in separate maps, so the same index may occur in both.
 */
#include "updates/installed_record.h"

#include "updates/install_list.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace {

constexpr char kRoot[] = "Installed";

std::optional<std::vector<int32_t>> numbers(const QString& text, qsizetype count) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != count) return std::nullopt;
    std::vector<int32_t> out;
    for (const QString& p : parts) {
        bool ok = false;
        out.push_back(p.toInt(&ok));
        if (!ok) return std::nullopt;
    }
    return out;
}

} // namespace

// The field order must match the one in which Load fills TTownVersion from the split text.
QString TownVersionText(const TTownVersion& v) {
    return QStringLiteral("%1.%2.%3.%4.%5").arg(v.year).arg(v.month).arg(v.day).arg(v.hour).arg(v.minute);
}

QString ProgrammVersionText(const TProgrammVersion& v) {
    return QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build);
}

TInstalledRecord TInstalledRecord::Load(const QString& path) {
    TInstalledRecord r;
    const std::optional<TFlatXml> doc = TFlatXml::Load(path);
    if (!doc || doc->root != QLatin1String(kRoot)) return r;
    // A bad index or version costs only its own entry; the rest of the file is still read.
    for (const TXmlElement& e : doc->children) {
        const std::optional<int32_t> index = InstallIndex(e);
        if (!index) continue;
        const QString version = e.value(QStringLiteral("version"));
        if (e.name == u"town") {
            if (const auto n = numbers(version, 5))
                r.Note(*index, TTownVersion{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4]});
        } else if (e.name == u"programm") {
            if (const auto n = numbers(version, 4))
                r.Note(*index, TProgrammVersion{(*n)[0], (*n)[1], (*n)[2], (*n)[3]});
        }
    }
    return r;
}

bool TInstalledRecord::Save(const QString& path) const {
    TFlatXml doc{QString::fromLatin1(kRoot), {}};
    // The map iterates by ascending index, so equal records produce equal files.
    for (const auto& [index, v] : towns)
        doc.children.push_back({QStringLiteral("town"),
                                {{QStringLiteral("index"), QString::number(index)},
                                 {QStringLiteral("version"), TownVersionText(v)}}});
    for (const auto& [index, v] : programms)
        doc.children.push_back({QStringLiteral("programm"),
                                {{QStringLiteral("index"), QString::number(index)},
                                 {QStringLiteral("version"), ProgrammVersionText(v)}}});
    return doc.Save(path);
}

// Only a first version or a higher one is stored; noting an equal or older version changes
// nothing, so repeated calls do no harm.
void TInstalledRecord::Note(int32_t index, const TTownVersion& v) {
    const auto it = towns.find(index);
    if (it == towns.end() || IsTownOlder(it->second, v)) towns[index] = v;
}

void TInstalledRecord::Note(int32_t index, const TProgrammVersion& v) {
    const auto it = programms.find(index);
    if (it == programms.end() || IsProgrammOlder(it->second, v)) programms[index] = v;
}
