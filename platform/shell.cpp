/*
 * Passes requests to open links and start programs to whichever Shell is in use. DesktopShell does
 * the work through Qt, unless setShell has put another object in its place. OpenLink goes through
 * shell() like other callers and adds a message box when opening fails.
 */
#include "platform/shell.h"

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace plat {

namespace {

class DesktopShell : public Shell {
public:
    bool open(const QString& target) override {
        QUrl url(target);
        // Text without a scheme is taken as a file path, so a web address needs its scheme. A
        // one-letter scheme may be a file name with a colon, such as "a:b", and counts as a path
        // if that file exists.
        if (url.scheme().isEmpty() || (url.scheme().size() == 1 && QFileInfo::exists(target)))
            url = QUrl::fromLocalFile(target);
        return QDesktopServices::openUrl(url);
    }

    bool start(const QString& program, const QStringList& arguments, const QString& workingDir) override {
        return QProcess::startDetached(program, arguments, workingDir);
    }

    int runAndWait(const QString& program, const QStringList& arguments, const QString& workingDir,
                   int stepMs) override {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
        // The program's output goes straight to this process's own output instead of collecting in
        // QProcess.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted()) return -1;
        // Wait in steps so the windows stay responsive meanwhile.
        while (process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            // The loop ends after stepMs or when the process finishes, whichever comes first; the
            // state is then tested again. Other handlers may run meanwhile, so callers must expect
            // re-entry.
            QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (process.exitStatus() != QProcess::NormalExit) return -1;
        return process.exitCode();
    }
};

// Returns a reference to the pointer so that setShell can assign through it.
Shell*& current() {
    static Shell* s = nullptr;
    return s;
}

} // namespace

void setShell(Shell* s) { current() = s; }

Shell& shell() {
    static DesktopShell desktop;
    // Looked up on each call, so a replacement takes effect at once. It must stay alive until
    // setShell is called again.
    return current() ? *current() : desktop;
}

QString LinkNotOpenedText(const QString& target) {
    const QString trimmed = target.trimmed();
    if (trimmed.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        // Seven is the length of "mailto:". Whatever follows is shown as it stands, including a
        // subject part.
        const QString address = trimmed.mid(7).trimmed();
        return QStringLiteral("Не удалось написать письмо на адрес %1: на компьютере не настроена почтовая "
                              "программа.")
            .arg(address);
    }
    return QStringLiteral("Не удалось открыть страницу %1: на компьютере не настроен браузер.").arg(trimmed);
}

bool OpenLink(const QString& target) {
    if (shell().open(target)) return true;
    MessageDlg(LinkNotOpenedText(target), MsgKind::Warning);
    return false;
}

} // namespace plat
