// The map field of a town read ahead of its set-up.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

// The map field of the Town row of an info.db read and decoded as DecodeMapField
// does, on a read-only connection and a thread of their own, while the caller goes
// on with what needs no map.
class TMapFieldAhead {
public:
    explicit TMapFieldAhead(const QString& infoDb);
    const QString& InfoDb() const { return infoDb_; }
    // Stops a read still running and waits for it.
    ~TMapFieldAhead();
    TMapFieldAhead(const TMapFieldAhead&) = delete;
    TMapFieldAhead& operator=(const TMapFieldAhead&) = delete;

    // Waits for the stream; false when it was not read there (the caller reads the
    // field itself, so what fails is reported as ever). Once only.
    bool Take(QByteArray& stream);

private:
    void read();

    const QString infoDb_;
    QByteArray stream_;
    bool read_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_; // last: joined before the rest goes
};
