// The town's TV programme: a compiled help file stored in afisha.db, opened in
// the program's help viewer, and its module update offer.
#include "features/events/events_window.h"

#include "platform/fs.h"
#include "platform/help_viewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

void TfAfisha::ShowTV() {
    try {
        // The programme is the first row's file: only that row is read.
        qQuery.SQL = QStringLiteral("SELECT file FROM tv LIMIT 1");
        qQuery.Parameters.clear();
        qQuery.Open();
        if (!qQuery.IsEmpty()) OpenTvChm(qQuery.FieldByName(QStringLiteral("file")));
    } catch (const plat::db::BudgetError&) {
        // A damaged module is told, whatever was told before: the programme is asked for anew.
        damagedReported_ = false;
        reportDamaged();
    } catch (const std::exception&) {
        // Silent, as the programme is an extra.
    }
    qQuery.Close();
}

void TfAfisha::OpenTvChm(const plat::db::Field& field) {
    if (field.IsNull()) return;
    const QString folder = plat::privateTempFolder();
    if (folder.isEmpty()) throw std::runtime_error("no private temporary folder");
    const QString path = QDir(folder).filePath(QStringLiteral("tv.chm"));
    if (QFileInfo::exists(path) && !QFile::remove(path)) throw std::runtime_error("cannot replace tv.chm");
    QFile f(path);
    const QByteArray bytes = field.AsBytes();
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write tv.chm");
    f.close();
    // A desktop has no handler for compiled help files: the programme opens in the
    // program's own help viewer, as the articles do.
    plat::ShowHelpFile(path);
}

void TfAfisha::CheckUpdateTV() {
    offerUpdate(ModuleUpdateOffer::Module::TvProgramme);
}
