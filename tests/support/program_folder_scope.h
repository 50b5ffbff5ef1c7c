// Points the program folder and the per-user data folder (XDG_DATA_HOME) of the
// process at a test's own folders, and puts both back when it goes.
#pragma once

#include "platform/fs.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace testsupport {

class ProgramFolderScope {
public:
    ProgramFolderScope(const QString& program, const QString& data) : savedData_(qgetenv("XDG_DATA_HOME")) {
        QDir().mkpath(program);
        qputenv("XDG_DATA_HOME", data.toUtf8());
        plat::setProgramFolder(program);
    }
    ~ProgramFolderScope() {
        plat::setProgramFolder({});
        qputenv("XDG_DATA_HOME", savedData_);
    }
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

private:
    QByteArray savedData_;
};

} // namespace testsupport
