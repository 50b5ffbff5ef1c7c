/*
 * Joins a town's fields with asterisks, encodes them as cp1251, scrambles them in place and puts
 * the result after any earlier lines, all before the folder or file is touched.
 */
#include "townbuilder/info_dat.h"

#include "platform/cp1251.h"
#include "towndata/scrambler.h"

#include <QDir>
#include <QFile>

namespace townbuilder {

QString descriptorText(const InfoDat& info) {
    if (info.RawDescriptor) return *info.RawDescriptor;
    // The name is filled in last, so a %1 inside it is not taken for a placeholder.
    QString s = QStringLiteral("%1*%2*%3*").arg(info.Year).arg(info.Month).arg(info.Name);
    for (const QString& f : info.Extra) s += f + u'*';
    return s;
}

QByteArray infoDatBytes(const InfoDat& info) {
    QByteArray line = plat::toCp1251(descriptorText(info));
    ScrambleText(line, kScrambleKey, false);
    // Checked after scrambling, since it is the scrambled bytes that must stay on one line of the
    // file.
    if (line.contains('\n') || line.contains('\r'))
        throw std::invalid_argument("scrambled descriptor would contain a line break");
    QByteArray out;
    for (const QByteArray& l : info.EarlierLines) out += l + "\r\n";
    out += line;
    if (info.FinalLineBreak) out += "\r\n";
    return out;
}

void writeInfoDat(const QString& townFolder, const InfoDat& info, const QString& fileName) {
    const QByteArray bytes = infoDatBytes(info);
    if (!QDir().mkpath(townFolder)) throw std::runtime_error("cannot create town folder");
    QFile f(QDir(townFolder).filePath(fileName));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write info.dat");
}

} // namespace townbuilder
