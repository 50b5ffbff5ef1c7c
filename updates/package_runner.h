// The package runner `installer`: works through the install queue, removing
// each entry and saving the queue before it runs the package with "/D=" and
// the program folder as its last argument, and waits for it. A selfclose
// package (the update centre's own) is started detached and ends the run.
// Each package must be a regular file inside the queue's own folder whose
// signed statement (carried by the queue) names it, its index, its parameters
// and its digest under the publisher key.
// The runner reports per package in InstallResult.xml next to the queue.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct TInstallPackage {
    int32_t index = 0;
    QString name;
    QString path;
    QString params;
    int32_t action = 0;
    int32_t wait = 0;
    bool selfclose = false;
    QByteArray sha256; // hex
    QString statement; // Base64
    QString signature; // Base64
};

// params split as a command line (quotes group, no shell), then "/D=" + folder
// as one argument, so blanks in the folder are safe.
QStringList PackageArguments(const QString& params, const QString& programFolder);

struct TRunResult {
    bool started = false;
    int exitCode = -1; // -1 also when the program crashed
};

class TPackageRunner {
public:
    QString ProgramFolder;
    QString InstallListPath;
    std::vector<TInstallPackage> Packages;
    // The key the statements must be signed with.
    QByteArray PublisherKey;
    // True once the runner must stop waiting (SIGTERM).
    std::function<bool()> Terminating = [] { return false; };
    // Why the run failed, for the error report; empty when nothing failed.
    QString ErrorText;

    // Fills Packages from the queue: entries without an index, with an index
    // already taken, or with a value that does not convert are skipped.
    void LoadInstallList(const QString& Path);
    // Runs Packages in order. 0 when every package ran and ended with exit code
    // 0; 1 when one failed (the run ends at a package that is refused or cannot
    // be started; the later ones stay queued).
    int InstallPackages();
    // Starts the program directly (no shell, nothing expanded) and waits in
    // steps of 100 ms, processing events, until it ends or Terminating.
    TRunResult RunAndWait(const QString& FileName, const QStringList& Arguments);

    // Why p must not run; empty when it may.
    QString Refusal(const TInstallPackage& p) const;

private:
    void removeFromQueue(int32_t index) const;
};
