// Qt's own texts (standard buttons, the print and file dialogs) in Russian,
// like the rest of the programs.
#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

namespace plat {

// Installs Qt's Russian translation from folder, or from Qt's translations folder
// when folder is empty, and returns it (owned by app). nullptr when none was
// found there: Qt's texts stay English.
QTranslator* installQtTranslation(QCoreApplication& app, const QString& folder = {});

} // namespace plat
