// A synchronous HTTP client for the update centre: GET into a buffer or a
// device, with progress, a stop flag, proxy modes and time-outs. Each call runs a
// local event loop, so the program's windows and timers stay served meanwhile.
// Only http and https URLs are fetched; redirects are followed unless they lead
// from https to http.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace plat {

enum class HttpAccess {
    Direct,             // no proxy
    System,             // the system's proxy configuration
    SystemNoAutoDetect, // the same without automatic detection (no difference here)
    Proxy,              // the proxy named in the settings
};

struct HttpSettings {
    HttpAccess access = HttpAccess::System;
    QString proxyHost;
    quint16 proxyPort = 8080;
    // Given, when proxyUser is set, to the proxy a request goes through: the named
    // one, or the system's when it asks for them.
    QString proxyUser;
    QString proxyPassword;
    int connectTimeoutMs = 1000;   // until the request has been sent
    int transferTimeoutMs = 60000; // longest silence while the answer arrives
    // Longest time for the whole answer; 0: no limit.
    int deadlineMs = 0;
    // Slowest answer accepted: fewer bytes than this per second, averaged over
    // each rateWindowMs, fail the request; 0: any rate.
    qint64 minBytesPerSecond = 0;
    int rateWindowMs = 10000;
};

// The limits of a file download whose size a list or an INI file declares:
// that size plus a margin (an absolute cap when none is declared), a deadline
// that grows with the size, and a minimum rate.
struct DownloadLimits {
    static constexpr qint64 kUndeclaredCap = qint64{1} << 30;
    qint64 minBytesPerSecond = 2048;
    int rateWindowMs = 30000;
    int baseDeadlineMs = 120000; // plus the time the size takes at the minimum rate
    // The whole deadline of a small answer read before any dialog shows (the
    // module INI file, at most 1 MiB).
    int iniDeadlineMs = 20000;

    // declaredSize <= 0: not declared.
    static qint64 SizeCap(qint64 declaredSize);
    int DeadlineMs(qint64 declaredSize) const;
    // The deadline and the rate of settings for such a download.
    void Apply(HttpSettings& settings, qint64 declaredSize) const;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpSettings Settings;
    // Bytes read so far and the total, -1 when the server did not say.
    std::function<void(qint64 read, qint64 total)> OnProgress;
    // Sent as the User-Agent header when not empty.
    QString UserAgent;

    // GET into sink. False on another scheme, a transport error, a time-out, a
    // missed deadline or rate, a status of 400 or more, a stop, or an answer
    // longer than maxBytes (-1: no limit; a longer Content-Length fails before
    // the body is read); the sink may then hold part of the answer.
    bool Get(const QUrl& url, QIODevice& sink, qint64 maxBytes = -1);
    bool Get(const QUrl& url, QByteArray& body, qint64 maxBytes);
    // Content-Length of a HEAD request; -1 when unknown or on failure.
    qint64 Size(const QUrl& url);

    // One header of a HEAD request that bypasses any cache; empty when the
    // request fails or the header is missing.
    QByteArray HeadHeader(const QUrl& url, const QByteArray& name);
    // A GET that counts only a whole answer: status 200 and every byte of its
    // Content-Length, or, when it sends none, the body read to its end. Longer
    // than maxBytes (-1: no limit) fails as in Get.
    bool GetComplete(const QUrl& url, QIODevice& sink, qint64 maxBytes = -1);
    // A GET whose answer nobody waits for: returns at once, the answer is dropped.
    void Send(const QUrl& url);

    // Ends the running request (e.g. from OnProgress) and fails it.
    void Stop();

    int LastStatus() const { return lastStatus_; }
    QString LastError() const { return lastError_; }

    static bool isFetchable(const QUrl& url);

private:
    QNetworkReply* start(const QUrl& url, bool head, bool noCache = false);
    bool wait(QNetworkReply* reply, QIODevice* sink, qint64 maxBytes);

    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* current_ = nullptr;
    bool stopped_ = false;
    int lastStatus_ = 0;
    QString lastError_;
    qint64 lastBytes_ = 0;   // written into the sink by the last request
    qint64 lastLength_ = -1; // its Content-Length, -1 when none
};

} // namespace plat
