// One instance of a program per user session: the first holds a lock file and
// listens on a local socket; a later start sends "activate" there and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QLocalServer;
class QLocalSocket;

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

    // A connection is closed when a line grows past MaxLineBytes or nothing
    // arrives for IdleMs; past MaxConnections the oldest held one makes room.
    qint64 MaxLineBytes = 256;
    int IdleMs = 5000;
    int MaxConnections = 8;

    int connections() const { return static_cast<int>(held_.size()); }

private:
    void accept();
    void drop(QLocalSocket* socket);

    QString folder_;
    QString name_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::vector<QLocalSocket*> held_; // oldest first
};

} // namespace plat
