/*
 * Runs the queued packages one after another and reports each outcome. LoadInstallList fills
 * Packages from the queue file; InstallPackages then takes each entry out of the file, has Refusal
 * check it, and either starts it detached or waits for it in RunAndWait. The result file is
 * rewritten after each package. A refusal, a failed start, a self-closing package or a request to
 * end stops the run, while a non-zero exit code does not. InstallListPath, ProgramFolder and
 * PublisherKey must be set before InstallPackages is called.
 */
#include "updates/package_runner.h"

#include "platform/rtl.h"
#include "updates/install_list.h"
#include "updates/package_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it on gives the package the runner's own
// environment.
extern char** environ;

// The folder is added after the split, so blanks in its path do not break it into several
// arguments. In params, double quotes keep words together.
QStringList PackageArguments(const QString& params, const QString& programFolder) {
    QStringList args = QProcess::splitCommand(params);
    args.append(QStringLiteral("/D=") + programFolder);
    return args;
}

// Adds to Packages the entries that can be read completely, in file order. Of several entries with
// the same index the first accepted one counts; a rejected one does not block a later one.
void TPackageRunner::LoadInstallList(const QString& Path) {
    const std::optional<TFlatXml> doc = TFlatXml::Load(Path);
    if (!doc || doc->root != u"InstallList") return;
    for (const TXmlElement& e : doc->children) {
        if (!e.has(QStringLiteral("index"))) continue;
        const std::optional<int32_t> index = InstallIndex(e);
        if (!index) continue;
        bool taken = false;
        for (const TInstallPackage& p : Packages)
            taken = taken || p.index == *index;
        if (taken) continue;

        TInstallPackage p;
        p.index = *index;
        p.name = e.value(QStringLiteral("name"));
        p.path = e.value(QStringLiteral("path"));
        p.params = e.value(QStringLiteral("params"));
        p.sha256 = e.value(QStringLiteral("sha256")).toLatin1();
        p.statement = e.value(QStringLiteral("statement"));
        p.signature = e.value(QStringLiteral("signature"));
        // A missing optional attribute leaves the field's default, but one that is present and
        // unreadable drops the whole entry. For selfclose, " True " and "false" are accepted, "1"
        // is not.
        bool ok = true;
        if (e.has(QStringLiteral("action")))
            ok = ok && plat::TryStrToInt(e.value(QStringLiteral("action")), p.action);
        if (e.has(QStringLiteral("wait")))
            ok = ok && plat::TryStrToInt(e.value(QStringLiteral("wait")), p.wait);
        if (e.has(QStringLiteral("selfclose"))) {
            const QString s = e.value(QStringLiteral("selfclose")).trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                p.selfclose = true;
            else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
                ok = false;
        }
        if (ok) Packages.push_back(std::move(p));
    }
}

// Reads the file afresh and does not write Packages back, so entries that were appended after
// loading are kept. The return right after erase() matters because the iterator is no longer
// valid.
void TPackageRunner::removeFromQueue(int32_t index) const {
    std::optional<TFlatXml> doc = TFlatXml::Load(InstallListPath);
    if (!doc || doc->root != u"InstallList") return;
    for (auto it = doc->children.begin(); it != doc->children.end(); ++it)
        if (InstallIndex(*it) == index) {
            doc->children.erase(it);
            doc->Save(InstallListPath);
            return;
        }
}

// Returns an empty text when the package may run, otherwise the reason. The signature is checked
// before the statement is parsed, so no field is relied on that the publisher did not sign.
QString TPackageRunner::Refusal(const TInstallPackage& p) const {
    // canonicalPath() resolves links and ".." and is empty for a folder that does not exist.
    // Comparing the resolved paths on both sides means only a file directly in the queue's own
    // folder passes.
    const QString workDir = QFileInfo(InstallListPath).absoluteDir().canonicalPath();
    const QFileInfo file(p.path);
    if (workDir.isEmpty() || !file.isAbsolute() || file.isSymLink() || !file.isFile() ||
        file.absoluteDir().canonicalPath() != workDir)
        return QStringLiteral("%1 is not a package file of the work folder").arg(p.path);
    const auto bytes =
        QByteArray::fromBase64Encoding(p.statement.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || !VerifySignature(bytes.decoded, p.signature, PublisherKey))
        return QStringLiteral("%1 has no statement signed by the publisher").arg(p.path);
    const std::optional<TPackageStatement> s = TPackageStatement::Parse(bytes.decoded);
    const std::optional<QByteArray> digest = FileSha256(p.path);
    // The statement has no selfclose field, so the expected value is derived from it: only a
    // program package whose localFile is "updater" may carry the flag, and it must carry it.
    const bool self = s && s->kind == QLatin1String(kStatementProgramm) && s->localFile == u"updater";
    if (!s || !digest || s->index != p.index || s->filename != file.fileName() || s->params != p.params ||
        s->sha256 != *digest || self != p.selfclose)
        return QStringLiteral("%1 does not match its signed statement").arg(p.path);
    return {};
}

// Starts the file and waits in a local event loop, so the runner's other events are still handled.
// When the start fails, started stays unset and ErrorText holds the reason.
TRunResult TPackageRunner::RunAndWait(const QString& FileName, const QStringList& Arguments) {
    TRunResult result;
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(FileName));
    for (const QString& a : Arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // argv only borrows the buffers of storage, which must therefore live until the spawn call
    // returns. The first entry is the file name and the null pointer marks the end.
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // posix_spawn rather than QProcess: a package still running when the runner
    // is told to end must be left alone, not killed with it.
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno, hence
    // strerror(rc).
    const int rc = ::posix_spawn(&pid, storage[0].constData(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        ErrorText =
            QStringLiteral("cannot start %1: %2").arg(FileName, QString::fromLocal8Bit(std::strerror(rc)));
        return result;
    }
    result.started = true;
    // The pidfd turns readable when the package ends; the timer re-checks Terminating.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    QEventLoop loop;
    std::unique_ptr<QSocketNotifier> ended;
    if (fd >= 0) {
        ended = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(ended.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, &loop, &QEventLoop::quit);
    step.start(100);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the package is running. Asking before each wait catches a
        // package that has already ended, and a successful call also reaps the process.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A normal end passes on the exit code, for instance 3; a package killed by a signal
            // has none and gives -1.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // An interrupted call is simply repeated after the next wake-up. Any other error, or a
        // request to end, leaves the loop without touching the package.
        if ((done < 0 && errno != EINTR) || Terminating()) break;
        loop.exec();
    }
    // The notifier goes first, so that it does not watch a descriptor that is already closed.
    ended.reset();
    if (fd >= 0) ::close(fd);
    return result;
}

// Returns 0 when each recorded code was 0, also for an empty list, and 1 otherwise. Results of an
// earlier run are cleared before the first package starts.
int TPackageRunner::InstallPackages() {
    const QString resultPath =
        QFileInfo(InstallListPath).absoluteDir().filePath(QString::fromLatin1(kInstallResultFileName));
    std::vector<std::pair<int32_t, int>> results;
    WriteInstallResults(resultPath, results);
    int status = 0;
    // Writing the full list each time keeps the finished results on disk even if the runner ends
    // during a later package.
    auto record = [&](int32_t index, int code) {
        results.emplace_back(index, code);
        WriteInstallResults(resultPath, results);
        if (code != 0) status = 1;
    };

    for (const TInstallPackage& p : Packages) {
        // Removed and saved first, so a package that fails or hangs is not run again.
        removeFromQueue(p.index);

        ErrorText = Refusal(p);
        if (!ErrorText.isEmpty()) {
            record(p.index, -1);
            break;
        }
        // Without execute permission the start would fail. The bits are added to the existing
        // ones, and only after the package has passed the check.
        QFile::setPermissions(p.path, QFile::permissions(p.path) | QFile::ReadOwner | QFile::ExeOwner);
        const QStringList args = PackageArguments(p.params, ProgramFolder);

        // This package replaces the updater, so it is not waited for, and code 0 says only that it
        // started. Packages after it are not run and their entries stay in the queue file.
        if (p.selfclose) {
            const bool started = QProcess::startDetached(p.path, args);
            if (!started) ErrorText = QStringLiteral("cannot start %1").arg(p.path);
            record(p.index, started ? 0 : -1);
            break;
        }
        const TRunResult r = RunAndWait(p.path, args);
        record(p.index, r.started ? r.exitCode : -1);
        if (!r.started || Terminating()) break;
        if (r.exitCode != 0 && ErrorText.isEmpty())
            ErrorText = QStringLiteral("%1 ended with exit code %2").arg(p.path).arg(r.exitCode);
    }
    return status;
}
