/*
 * Parses INI text in one pass into a set of folded section names and a hash from section and key
 * to value; lookups then read only those two. Parsing and lookup fold names with the same
 * function, which makes them match whatever the case or surrounding blanks. The typed readers
 * share one lookup and give the caller's fallback when the key is missing or its number does not
 * parse.
 */
#include "platform/ini.h"

#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QFile>

namespace plat {

namespace {

QString fold(const QString& name) {
    return name.trimmed().toCaseFolded();
}

// A line break cannot be part of a name, so it parts the two.
QString entryKey(const QString& foldedSection, const QString& foldedKey) {
    // Width=5 under [Map] is stored as 5 under "map", a line break and "width".
    return foldedSection + u'\n' + foldedKey;
}

} // namespace

IniFile IniFile::fromBytes(const QByteArray& bytes) {
    IniFile ini;
    // One pass over the decoded text; every name is looked up by hash.
    const QString text = fromCp1251(bytes);
    const QStringView all(text);
    QString section;
    bool inSection = false;
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf(u'\n', start);
        // The last line may lack its line break; start then lands past the end and the loop stops.
        if (end < 0) end = all.size();
        const QStringView line = all.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) continue;
            section = fold(line.mid(1, close - 1).toString());
            inSection = true;
            ini.sections_.insert(section);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops keys that precede the first section header, and lines with no "=" (-1) or nothing
        // before it (0).
        if (!inSection || eq <= 0) continue;
        const QString key = fold(line.left(eq).toString());
        if (key.isEmpty()) continue;
        const QString at = entryKey(section, key);
        // Splits at the first "=" only: "a=b=c" gives a the value "b=c".
        if (!ini.values_.contains(at)) ini.values_.insert(at, line.mid(eq + 1).trimmed().toString());
    }
    return ini;
}

IniFile IniFile::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return fromBytes(f.readAll());
}

const QString* IniFile::find(const QString& section, const QString& key) const {
    const auto it = values_.constFind(entryKey(fold(section), fold(key)));
    return it != values_.constEnd() ? &*it : nullptr;
}

bool IniFile::SectionExists(const QString& section) const {
    return sections_.contains(fold(section));
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const QString* v = find(section, key);
    return v != nullptr ? *v : fallback;
}

int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t fallback) const {
    const QString* v = find(section, key);
    return v != nullptr ? StrToIntDef(*v, fallback) : fallback;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double fallback) const {
    const QString* text = find(section, key);
    double v = 0;
    return text != nullptr && TryStrToFloat(*text, v) ? v : fallback;
}

} // namespace plat
