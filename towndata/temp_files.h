// The temporary files of a town (articles, its help article, the transport
// schedule): in the program's private temporary folder, one sub-folder per town
// key, so that two towns never share a file. Paths are recorded in the town's
// TBase.TempFiles and deleted when the main window closes.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class TTown;
namespace plat {
class HelpViewer;
}

struct TTempFileOps {
    // Deletes a file; false when it is still there. Linux deletes a file that a
    // viewer holds open, so only tests take the other branch.
    std::function<bool(const QString& path)> Remove;
};
inline TTempFileOps TempFileOps;

// The path of fileName (a bare name) in the town's folder, which is created;
// empty when the folder cannot be made or the name is not bare.
QString TownTempFile(const TTown& Town, const QString& fileName);
// Deletes path through TempFileOps; true when no file is left there.
bool RemoveTempFile(const QString& path);
// Deletes path when it is there, then writes bytes into a new file there (never
// through a link). False when the old file stays or the new one cannot be written.
bool ReplaceTempFile(const QString& path, const QByteArray& bytes);
// Adds path to the town's TBase.TempFiles once.
void RecordTempFile(TTown& Town, const QString& path);

// Records path for the town and opens it in the help viewer; nullptr when the
// file is damaged (the viewer has said so).
plat::HelpViewer* OpenTownTempFile(TTown& Town, const QString& path);
// The compiled help file of a card by id (the help command, the start window's
// banners): the town's file "tmp" + id + ".chm" when it is there, else written
// from the card's row when its article name is longer than three characters.
// Nothing happens for a card without an article.
void ShowCardHelpFile(TTown& Town, int32_t cardId);
