/*
 * Makes http and https requests. Except for Send, a call waits in a local event loop until the
 * answer has ended, so it looks synchronous to the caller while timers and other events keep
 * running. A url first passes the scheme check, start then sets the proxy from Settings and builds
 * the request, and wait streams the body into the sink under limits of size, time and rate.
 * Status, byte count, declared length and error text stay in members, where GetComplete reads them
 * after Get. current_ lets Stop abort the waiting transfer.
 */
#include "platform/http.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace plat {

namespace {

// Passes each query on to the system's settings, so the proxy can differ from one address to
// another.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

// The length the answer declares; -1 when none. After a redirect the reply can
// carry the redirect's own Content-Length joined to the answer's ("0, 5000"):
// the answer's comes last.
qint64 declaredLength(const QNetworkReply& reply) {
    const QByteArray header = reply.rawHeader("Content-Length");
    bool ok = false;
    // Without a comma lastIndexOf gives -1 and the whole header is taken. A missing header is an
    // empty string, which fails to convert and gives -1.
    const qint64 n = header.mid(header.lastIndexOf(',') + 1).trimmed().toLongLong(&ok);
    return ok && n >= 0 ? n : -1;
}

} // namespace

qint64 DownloadLimits::SizeCap(qint64 declaredSize) {
    if (declaredSize <= 0) return kUndeclaredCap;
    // Leaves room for a declared size that is slightly off: 100000 gives 100000 + 1024 + 1000 =
    // 102024.
    return declaredSize + 1024 + declaredSize / 100;
}

// The base time plus what the size takes at the lowest allowed rate: 500000 bytes at 10000 a
// second add 50000 ms. The rate is raised to at least 1 to avoid dividing by zero, and the result
// is capped before it is narrowed to int.
int DownloadLimits::DeadlineMs(qint64 declaredSize) const {
    const qint64 size = declaredSize > 0 ? declaredSize : kUndeclaredCap;
    const qint64 rate = std::max<qint64>(minBytesPerSecond, 1);
    return static_cast<int>(std::min<qint64>(baseDeadlineMs + size * 1000 / rate, INT32_MAX));
}

// A minBytesPerSecond of zero is copied as it is and turns off the rate check in wait, although
// DeadlineMs reckons with 1.
void DownloadLimits::Apply(HttpSettings& settings, qint64 declaredSize) const {
    settings.deadlineMs = DeadlineMs(declaredSize);
    settings.minBytesPerSecond = minBytesPerSecond;
    settings.rateWindowMs = rateWindowMs;
}

HttpClient::HttpClient() : manager_(std::make_unique<QNetworkAccessManager>()) {
    // Settings is read when the proxy asks, not when the handler is connected, so later changes
    // count. Leaving auth untouched makes the request fail as not authenticated.
    QObject::connect(manager_.get(), &QNetworkAccessManager::proxyAuthenticationRequired, manager_.get(),
                     [this](const QNetworkProxy&, QAuthenticator* auth) {
                         // Credentials go to the proxy a request went through when it asks for them:
                         // the one named in the settings or the system's.
                         if (Settings.access == HttpAccess::Direct || Settings.proxyUser.isEmpty()) return;
                         auth->setUser(Settings.proxyUser);
                         auth->setPassword(Settings.proxyPassword);
                     });
}

HttpClient::~HttpClient() {
    if (current_ != nullptr) current_->abort();
}

// QUrl keeps schemes in lower case, so "HTTP" passes too. The host test refuses forms such as
// "http:page". Redirect targets go through the same test.
bool HttpClient::isFetchable(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

void HttpClient::Stop() {
    // Set before the abort, so that wait reports "stopped" and not the reply's own error. Get,
    // Size and HeadHeader clear the flag as they begin, so a Stop between calls does not reach the
    // next one.
    stopped_ = true;
    if (current_ != nullptr) current_->abort();
}

// The proxy is set anew for each request, so a change of Settings needs no new client. The caller
// has to see to the reply's deletion: wait does it, and Send connects it.
QNetworkReply* HttpClient::start(const QUrl& url, bool head, bool noCache) {
    switch (Settings.access) {
    case HttpAccess::Direct:
        manager_->setProxyFactory(nullptr);
        manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case HttpAccess::System:
    case HttpAccess::SystemNoAutoDetect:
        // The manager takes ownership of the factory and deletes the one it replaces.
        manager_->setProxyFactory(new SystemProxyFactory);
        break;
    case HttpAccess::Proxy: {
        manager_->setProxyFactory(nullptr);
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, Settings.proxyHost, Settings.proxyPort);
        if (!Settings.proxyUser.isEmpty()) {
            proxy.setUser(Settings.proxyUser);
            proxy.setPassword(Settings.proxyPassword);
        }
        manager_->setProxy(proxy);
        break;
    }
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed by Qt itself, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(Settings.transferTimeoutMs);
    if (!UserAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    if (noCache) {
        // The attribute passes over a local cache; the two headers ask caches on the way for a
        // fresh answer.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }
    QNetworkReply* reply = head ? manager_->head(request) : manager_->get(request);
    // Bounds what is read ahead of the sink, so a size limit stops the transfer soon.
    reply->setReadBufferSize(64 * 1024);
    return reply;
}

// A null sink throws the body away, and a negative maxBytes means no limit. The reply is deleted
// later by the event loop, so callers can still read its headers right after the return.
bool HttpClient::wait(QNetworkReply* reply, QIODevice* sink, qint64 maxBytes) {
    current_ = reply;
    // Events handled in the loop below may delete the reply; the guard is then null and reply must
    // not be touched.
    QPointer<QNetworkReply> guard(reply);
    qint64 written = 0;
    bool failed = false;
    // Keeps the first reason: abort makes the reply send more signals, and calls of fail that
    // follow from them change nothing.
    auto fail = [&](const QString& why) {
        if (failed) return;
        failed = true;
        lastError_ = why;
        reply->abort();
    };

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply,
                     [&] { fail(QStringLiteral("connect time-out")); });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer,
                     [&] { connectTimer.start(Settings.connectTimeoutMs); });
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    // Started here as well, so that a request that does not get as far as connecting is also
    // bounded. A socket that starts connecting begins the time afresh.
    connectTimer.start(Settings.connectTimeoutMs);

    // The whole answer must arrive by the deadline and never stall below the rate.
    QElapsedTimer clock;
    clock.start();
    qint64 windowStartMs = 0, windowStartBytes = 0, received = 0;
    QTimer paceTimer;
    QObject::connect(&paceTimer, &QTimer::timeout, reply, [&] {
        const qint64 now = clock.elapsed();
        if (Settings.deadlineMs > 0 && now >= Settings.deadlineMs)
            return fail(QStringLiteral("download deadline passed"));
        // The rate is taken per window, so a fast start cannot hide a later stall. With 1000 bytes
        // a second and a window of 5000 ms, 4000 bytes give 4000000 < 5000000 and the download
        // fails.
        if (Settings.minBytesPerSecond > 0 && now - windowStartMs >= Settings.rateWindowMs) {
            if ((received - windowStartBytes) * 1000 < Settings.minBytesPerSecond * (now - windowStartMs))
                return fail(QStringLiteral("download too slow"));
            windowStartMs = now;
            windowStartBytes = received;
        }
    });
    // The timer ticks every 250 ms, or sooner for a shorter deadline or window, but not below 10
    // ms: a deadline of 100 ms gives a tick of 100.
    if (Settings.deadlineMs > 0 || Settings.minBytesPerSecond > 0)
        paceTimer.start(std::max(
            10, std::min({250, Settings.deadlineMs > 0 ? Settings.deadlineMs : 250, Settings.rateWindowMs})));
    // Refuses a long answer by its declared length before the body is read; readyRead holds the
    // limit for answers that declare none or too little.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        if (maxBytes >= 0 && sink != nullptr && declaredLength(*reply) > maxBytes)
            fail(QStringLiteral("answer too long"));
    });

    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& to) {
        if (!isFetchable(to)) fail(QStringLiteral("redirect to another scheme"));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Read even when the bytes are not wanted: the read buffer is bounded, and a full one
        // would stall the transfer. received counts these bytes for the rate check, while written
        // counts what reached the sink.
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (status >= 400 || sink == nullptr || failed) return;
        // Tested before the write, so the sink does not get more than maxBytes.
        if (maxBytes >= 0 && written + chunk.size() > maxBytes)
            return fail(QStringLiteral("answer too long"));
        if (sink->write(chunk) != chunk.size()) return fail(QStringLiteral("cannot write the answer"));
        written += chunk.size();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 read, qint64 total) {
        if (OnProgress && !failed) OnProgress(read, total);
    });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not send the signal again, and the loop would have
    // nothing to end it.
    if (!reply->isFinished()) loop.exec();
    current_ = nullptr;
    if (guard.isNull()) return false;
    // The loop also ends when the application quits: the answer is then cut off.
    if (!reply->isFinished()) fail(QStringLiteral("stopped"));

    lastStatus_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    lastBytes_ = written;
    lastLength_ = declaredLength(*reply);
    // The reasons are tried in order, and one already set by fail is kept: a stop by the caller,
    // then a network error, then the status.
    if (!failed && stopped_) failed = true, lastError_ = QStringLiteral("stopped");
    if (!failed && reply->error() != QNetworkReply::NoError) failed = true, lastError_ = reply->errorString();
    if (!failed && lastStatus_ >= 400) failed = true, lastError_ = QStringLiteral("HTTP %1").arg(lastStatus_);
    reply->deleteLater();
    return !failed;
}

// On failure the sink keeps what was written so far; the caller has to discard it.
bool HttpClient::Get(const QUrl& url, QIODevice& sink, qint64 maxBytes) {
    stopped_ = false;
    lastStatus_ = 0;
    lastError_.clear();
    if (!isFetchable(url)) {
        lastError_ = QStringLiteral("not an http or https URL");
        return false;
    }
    return wait(start(url, false), &sink, maxBytes);
}

bool HttpClient::Get(const QUrl& url, QByteArray& body, qint64 maxBytes) {
    body.clear();
    // The buffer writes straight into body, which is why a failed call clears it again below.
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    const bool ok = Get(url, buffer, maxBytes);
    if (!ok) body.clear();
    return ok;
}

// -1 stands both for a failed request and for an answer that declares no length; lastError_ tells
// them apart, except for a url refused here, which leaves it empty.
qint64 HttpClient::Size(const QUrl& url) {
    stopped_ = false;
    lastStatus_ = 0;
    lastError_.clear();
    if (!isFetchable(url)) return -1;
    QNetworkReply* reply = start(url, true);
    QPointer<QNetworkReply> guard(reply);
    if (!wait(reply, nullptr, -1) || guard.isNull()) return -1;
    return declaredLength(*reply);
}

// Unlike Size, this asks past the caches. An empty result means a failed request or a header that
// is missing or empty.
QByteArray HttpClient::HeadHeader(const QUrl& url, const QByteArray& name) {
    stopped_ = false;
    lastStatus_ = 0;
    lastError_.clear();
    if (!isFetchable(url)) return {};
    QNetworkReply* reply = start(url, true, true);
    QPointer<QNetworkReply> guard(reply);
    if (!wait(reply, nullptr, -1) || guard.isNull()) return {};
    return reply->rawHeader(name);
}

bool HttpClient::GetComplete(const QUrl& url, QIODevice& sink, qint64 maxBytes) {
    if (!Get(url, sink, maxBytes)) return false;
    // Get accepts statuses below 400, so a partial answer (206) or an empty one (204) would pass
    // there.
    if (lastStatus_ != 200) {
        lastError_ = QStringLiteral("HTTP %1").arg(lastStatus_);
        return false;
    }
    // Without a declared length, stored as -1, the count cannot be checked.
    if (lastLength_ >= 0 && lastBytes_ != lastLength_) {
        lastError_ = QStringLiteral("%1 of %2 bytes").arg(lastBytes_).arg(lastLength_);
        return false;
    }
    return true;
}

// Returns at once and reports nothing. current_ is not set, so Stop does not reach this request,
// and of the time limits in Settings just the transfer time-out applies.
void HttpClient::Send(const QUrl& url) {
    if (!isFetchable(url)) return;
    QNetworkReply* reply = start(url, false);
    // The answer is read and dropped; left unread, a long one would fill the bounded buffer and
    // not finish, and the reply would not be deleted.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace plat
