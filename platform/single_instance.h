// One instance of a program per user session: the first holds a lock file and
// listens on a local socket; a later start sends "activate" there and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace plat {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role { First, Second, Unguarded };

    // name: an ASCII name of the program and edition, e.g. "velMORA-updater".
    // folder: where the lock and socket live; empty means $XDG_RUNTIME_DIR, else a
    // private folder in the temp folder.
    explicit SingleInstance(const QString& name, const QString& folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the lock. First: this process serves activation requests; Second:
    // another process holds it and has been asked to activate (waits at most 1 s);
    // Unguarded: the lock could not be made, so the program runs without a guard.
    Role Check();

    // Called on the first instance for each "activate" that arrives.
    std::function<void()> OnActivate;

private:
    void accept();

    QString folder_;
    QString name_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

} // namespace plat
