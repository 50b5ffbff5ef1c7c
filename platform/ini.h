// INI files as the Windows profile functions read them: "[section]" lines and
// "key=value" lines, section and key names without regard to case, values as
// they stand (blanks around them removed), the first of two equal keys winning.
// Text is code page 1251. QSettings does not fit: its keys are case-sensitive,
// commas make lists and backslashes are escapes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>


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
    const QString* find(const QString& section, const QString& key) const;

    // Folded names: the sections, and section "\n" key to the key's value.
    QSet<QString> sections_;
    QHash<QString, QString> values_;
};

} // namespace plat
