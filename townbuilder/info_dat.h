// Writes a town's info.dat: the descriptor scrambled as the programs read it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <stdexcept>

namespace townbuilder {

struct InfoDat {
    int Year = 2009;
    int Month = 7;
    QString Name;
    // Fields after the name: F4, Index, N6, N7 (any may be left out).
    QStringList Extra;
    // Lines written before the descriptor; only the last line counts.
    QList<QByteArray> EarlierLines;
    bool FinalLineBreak = true;
    // Written as given instead of Year*Month*Name*... (for malformed variants).
    std::optional<QString> RawDescriptor;
};

// The descriptor text "Year*Month*Name*Extra...".
QString descriptorText(const InfoDat& info);

// The file bytes. Throws std::invalid_argument when the scrambled descriptor
// would contain a line break and so could not be read back.
QByteArray infoDatBytes(const InfoDat& info);

// Writes <townFolder>/<fileName>, creating the folder.
void writeInfoDat(const QString& townFolder, const InfoDat& info, const QString& fileName = "info.dat");

} // namespace townbuilder
