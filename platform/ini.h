// INI files as the Windows profile functions read them: "[section]" lines and
// "key=value" lines, section and key names without regard to case, values as
// they stand (blanks around them removed), the first of two equal keys winning.
// Text is code page 1251. QSettings does not fit: its keys are case-sensitive,
// commas make lists and backslashes are escapes.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace plat {

class IniFile {
public:
    IniFile() = default;
    static IniFile fromBytes(const QByteArray& bytes);
    // An unreadable or missing file reads as an empty one.
    static IniFile load(const QString& path);

    bool SectionExists(const QString& section) const;
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // Delphi's StrToIntDef of the value (decimal, or "$" hex).
    int32_t ReadInteger(const QString& section, const QString& key, int32_t fallback) const;
    // A number with "," or "." as decimal separator.
    double ReadFloat(const QString& section, const QString& key, double fallback) const;

private:
    struct Entry {
        QString section; // folded for comparison
        QString key;     // folded for comparison
        QString value;
    };
    const Entry* find(const QString& section, const QString& key) const;

    std::vector<Entry> entries_;
    std::vector<QString> sections_;
};

} // namespace plat
