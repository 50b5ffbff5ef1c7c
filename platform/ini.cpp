#include "platform/ini.h"

#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QFile>

namespace plat {

namespace {

QString fold(const QString& name) {
    return name.trimmed().toCaseFolded();
}

} // namespace

IniFile IniFile::fromBytes(const QByteArray& bytes) {
    IniFile ini;
    QString section;
    bool inSection = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = fromCp1251(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) continue;
            section = fold(line.mid(1, close - 1));
            inSection = true;
            if (!ini.SectionExists(section)) ini.sections_.push_back(section);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq <= 0) continue;
        const QString key = fold(line.left(eq));
        if (key.isEmpty() || ini.find(section, key) != nullptr) continue;
        ini.entries_.push_back({section, key, line.mid(eq + 1).trimmed()});
    }
    return ini;
}

IniFile IniFile::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return fromBytes(f.readAll());
}

const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const {
    const QString s = fold(section), k = fold(key);
    for (const Entry& e : entries_)
        if (e.section == s && e.key == k) return &e;
    return nullptr;
}

bool IniFile::SectionExists(const QString& section) const {
    const QString s = fold(section);
    for (const QString& name : sections_)
        if (name == s) return true;
    return false;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const Entry* e = find(section, key);
    return e != nullptr ? e->value : fallback;
}

int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t fallback) const {
    const Entry* e = find(section, key);
    return e != nullptr ? StrToIntDef(e->value, fallback) : fallback;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double fallback) const {
    const Entry* e = find(section, key);
    double v = 0;
    return e != nullptr && TryStrToFloat(e->value, v) ? v : fallback;
}

} // namespace plat
