// The desktop shell: opening links, files and mail addresses, and starting
// programs. Behind one replaceable interface so tests see what would have run.
#pragma once

#include <QString>
#include <QStringList>

namespace plat {

class Shell {
public:
    virtual ~Shell() = default;
    // A URL, a local file or a "mailto:" through the desktop's handler.
    virtual bool open(const QString& target) = 0;
    // Starts a program without waiting; false when it could not be started.
    virtual bool start(const QString& program, const QStringList& arguments, const QString& workingDir) = 0;
    // Starts a program and waits for it in steps of stepMs, processing the GUI's
    // events meanwhile. Returns its exit code, or -1 when it could not run or crashed.
    virtual int runAndWait(const QString& program, const QStringList& arguments, const QString& workingDir,
                           int stepMs) = 0;
};

// The shell in use; nullptr restores the desktop shell. Not owned.
void setShell(Shell* shell);
Shell& shell();

// Opens a web address or a "mailto:" through the shell. When nothing on the
// desktop opens it (no browser, no mail program set up), a message box says so
// instead of the click doing nothing; false then.
bool OpenLink(const QString& target);
// The text of that box.
QString LinkNotOpenedText(const QString& target);

} // namespace plat
