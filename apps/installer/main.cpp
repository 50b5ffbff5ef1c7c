#include "platform/process.h"
#include "platform/translations.h"
#include "updates/package_check.h"
#include "updates/package_runner.h"

#include <QCoreApplication>

#include <cstdio>

// The package runner: installer <program folder> <path of InstallList.xml>.
// It shows no window; a failure is reported on stderr and in the exit code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    plat::installQtTranslation(app);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) return 0;

    bool terminating = false;
    plat::onTerminationSignal([&terminating] { terminating = true; });

    TPackageRunner runner;
    runner.ProgramFolder = args[1];
    runner.InstallListPath = args[2];
    runner.PublisherKey = ProgramPublisherKey(QCoreApplication::applicationDirPath());
    runner.Terminating = [&terminating] { return terminating; };
    runner.LoadInstallList(runner.InstallListPath);
    const int rc = runner.InstallPackages();
    if (!runner.ErrorText.isEmpty()) std::fprintf(stderr, "installer: %s\n", qPrintable(runner.ErrorText));
    return rc;
}
