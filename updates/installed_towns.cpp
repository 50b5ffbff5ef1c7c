/*
 * Builds the list of installed towns from the program folder. For each sub-folder with an
 * info.dat, the scan takes the file's last line, unscrambles it in place, decodes it from code
 * page 1251 and has the parser cut it into fields. The unscrambling must come before the decoding,
 * because it works on the raw bytes.
 */
#include "updates/installed_towns.h"

#include "platform/cp1251.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "towndata/scrambler.h"

#include <QDir>

TTownDescriptor ParseUpdaterDescriptor(const QString& descriptor) {
    QString s = descriptor;
    // Delphi's Copy(s, 1, Pos('*', s) - 1) and Delete(s, 1, Pos('*', s)): without
    // a "*" the field is empty and nothing is deleted.
    auto field = [&s] {
        const qsizetype star = s.indexOf(u'*');
        if (star < 0) return QString();
        const QString f = s.left(star);
        s.remove(0, star + 1);
        return f;
    };
    TTownDescriptor d;
    // Each call of field() consumes its text from s, so the order of these statements is the field
    // order. "2009*7*Name*x*12*" gives year 2009, month 7, name "Name", drops "x" and gives index
    // 12.
    d.year = plat::StrToInt(field());
    d.month = plat::StrToInt(field());
    d.name = field();
    // Field 4: not used.
    if (s.contains(u'*'))
        field();
    else
        s.clear();
    if (s.contains(u'*'))
        d.index = plat::StrToInt(field());
    else if (!s.isEmpty()) {
        // As the last field without a closing "*", the index is read leniently: text that is not a
        // number gives -1 and does not throw.
        d.index = plat::StrToIntDef(s, -1);
        s.clear();
    }
    // Fields 6 and 7: numbers whose values are dropped.
    for (int i = 0; i < 2; ++i) {
        if (s.contains(u'*'))
            plat::StrToFloat(field());
        else
            s.clear();
    }
    return d;
}

void ScanTownFolders(const QString& programFolder, std::vector<std::unique_ptr<TUpdatedTown>>& towns) {
    towns.clear();
    const QDir dir(programFolder);
    const QStringList entries =
        plat::sortedEntries(programFolder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString info = plat::findFileCaseInsensitive(dir.filePath(entry), QStringLiteral("info.dat"));
        if (info.isEmpty() || !QFileInfo(info).isFile()) continue;
        std::optional<QByteArray> line = plat::lastLineOfFile(info);
        if (!line) throw plat::ConvertError("cannot read " + info.toStdString());
        ScrambleText(*line, kScrambleKey, true);
        const TTownDescriptor d = ParseUpdaterDescriptor(plat::fromCp1251(*line));

        bool duplicate = false;
        // A town with an index of 1 or more is compared by index alone, so two folders with index
        // 12 count as one town even under different names. The first in sorted order is kept.
        for (const auto& t : towns)
            duplicate = duplicate || (d.index >= 1 ? t->index == d.index : t->tname == d.name);
        if (duplicate) continue;
        auto town = std::make_unique<TUpdatedTown>();
        town->index = d.index;
        town->tname = d.name;
        town->LocalFolder = dir.filePath(entry);
        // The descriptor carries only year and month, so the version starts at the first day,
        // midnight: "2009*7*" gives 2009.7.1.0.0.
        town->Version = {d.year, d.month, 1, 0, 0};
        towns.push_back(std::move(town));
    }
}
