/*
 * Answers HTTP requests on the loopback interface from a table of routes, inside the test's own
 * event loop, and keeps every parsed request for later checks. Each connection's readyRead leads
 * to serve(), which splits the input into requests and picks the kind of answer from the route's
 * fields. Slow and endless bodies are then sent by timers or by the socket's bytesWritten signal,
 * so the event loop must keep running for them to progress.
 */
#include "tests/support/http_server.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace testsupport {

namespace {

// The text is only for show, as clients act on the number; another status, say 500, goes out as
// "500 Status".
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    default:
        return "Status";
    }
}

// The path of a request target, without its query.
QByteArray pathOf(const QByteArray& target) {
    // A client talking to a proxy sends the whole URL as its target, so "/a.txt?x=1" and the same
    // target with scheme and host both give "/a.txt".
    if (target.startsWith('/')) {
        const qsizetype query = target.indexOf('?');
        return query < 0 ? target : target.left(query);
    }
    return QUrl(QString::fromLatin1(target)).path().toLatin1();
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    // Port 0 lets the system pick a free one, so tests running side by side don't collide; port()
    // tells which it was.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            // Deletion is deferred because the signal comes from within the socket's own code.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

quint16 LoopbackHttpServer::port() const {
    return server_.serverPort();
}

// The most the kernel may hold for one connection between writer and reader, so streamedBytes can
// run ahead of what a client has read by about this much.
qint64 SocketBufferBytes() {
    // "min default max" in each file; 8 MB each where they cannot be read.
    auto largest = [](const char* path) -> qint64 {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly)) return 8 << 20;
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        bool ok = false;
        const qint64 max = fields.size() == 3 ? fields[2].toLongLong(&ok) : 0;
        // The fallback also covers a file without exactly three fields or with a maximum that
        // isn't a positive number; with both files failing the sum is 16 MB.
        return ok && max > 0 ? max : 8 << 20;
    };
    return largest("/proc/sys/net/ipv4/tcp_rmem") + largest("/proc/sys/net/ipv4/tcp_wmem");
}

QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

// Requests refused with 407 or never answered count too, since they are recorded first. Pass the
// path without a query: "/a" counts both "/a" and "/a?x=1".
int LoopbackHttpServer::count(const QByteArray& path) const {
    int n = 0;
    for (const HttpRequest& r : requests)
        n += pathOf(r.target) == path ? 1 : 0;
    return n;
}

// One read may bring half a request or several, so the loop takes each complete header block in
// turn.
void LoopbackHttpServer::serve(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) break;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        HttpRequest req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                req.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        requests.push_back(req);

        // Only the header's presence is checked. The zero length ends the reply, so the client can
        // retry on the same connection.
        if (requireProxyAuth && !req.headers.contains("proxy-authorization")) {
            socket->write(
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\n"
                "Content-Length: 0\r\n\r\n");
            continue;
        }
        const auto it = routes_.constFind(pathOf(req.target));
        const HttpRoute r = it != routes_.constEnd() ? *it : HttpRoute{404, "missing", false, false, {}};
        // The connection stays open in silence, so the client's own timeout has to end the wait.
        if (r.neverAnswer) continue;
        if (r.streamBytes > 0 || r.trickleMs > 0) {
            socket->write("HTTP/1.1 200 OK\r\n" + r.extraHeaders + "Connection: close\r\n\r\n");
            stream(socket, r, pathOf(req.target));
            return;
        }
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n" + r.extraHeaders;
        // Without a length, closing the connection is what marks the end of the body.
        if (r.noContentLength) {
            socket->write(head + "Connection: close\r\n\r\n" +
                          (req.method == "HEAD" ? QByteArray() : r.body));
            socket->disconnectFromHost();
            return;
        }
        // A declared length replaces the real one: with 10 bytes of body and 100 declared, the
        // client sees the connection close 90 bytes short.
        const bool cut = r.declaredLength >= 0;
        head += "Content-Length: " + QByteArray::number(cut ? r.declaredLength : r.body.size()) + "\r\n\r\n";
        if (req.method == "HEAD") {
            socket->write(head);
            continue;
        }
        if (r.chunkBytes > 0 && r.chunkIntervalMs > 0) {
            socket->write(head);
            // As a child of the socket the timer dies with it. A body of 10 bytes in chunks of 4
            // goes out as 4, 4 and 2, the first one interval after the head.
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket,
                             [this, socket, timer, sent, r, cut, path = pathOf(req.target)] {
                                 socket->write(r.body.mid(*sent, r.chunkBytes));
                                 const bool first = *sent == 0;
                                 *sent += r.chunkBytes;
                                 if (first) transferStarted(path);
                                 if (*sent < r.body.size()) return;
                                 timer->stop();
                                 if (cut) socket->disconnectFromHost();
                             });
            timer->start(r.chunkIntervalMs);
            return;
        }
        socket->write(head + r.body);
        if (cut) {
            // Held open, the client keeps waiting for the missing bytes instead of seeing the
            // connection close.
            if (!r.holdOpen) socket->disconnectFromHost();
            return;
        }
    }
    // The unfinished tail waits here for the next readyRead.
    socket->setProperty("buffer", buffer);
}

void LoopbackHttpServer::transferStarted(const QByteArray& path) {
    if (OnTransferStarted) OnTransferStarted(path);
}

void LoopbackHttpServer::stream(QTcpSocket* socket, const HttpRoute& r, const QByteArray& path) {
    // Later input must not start a second answer in the middle of this one.
    socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (r.trickleMs > 0) {
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [this, socket, path, body = r.body, at = qsizetype{0}]() mutable {
                             // The close comes one tick after the last byte: "abc" takes three
                             // ticks and closes on the fourth.
                             if (at >= body.size()) return socket->disconnectFromHost();
                             socket->write(body.mid(at++, 1));
                             ++streamedBytes;
                             if (at == 1) transferStarted(path);
                         });
        timer->start(r.trickleMs);
        return;
    }
    // One chunk at a time, the next once the socket has taken the last.
    static constexpr qint64 kChunk = 16 * 1024;
    // Shared because the connection below holds its own copy of the lambda, and both must count
    // down the same total.
    auto left = std::make_shared<qint64>(r.streamBytes);
    auto next = [this, socket, left, path, total = r.streamBytes] {
        // Waiting for an empty queue ties the pace to the reader: once a client stops reading and
        // the kernel's buffers fill, streamedBytes stops growing.
        if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState) return;
        if (*left <= 0) return socket->disconnectFromHost();
        const qint64 n = std::min(kChunk, *left);
        const bool first = *left == total;
        *left -= n;
        streamedBytes += socket->write(QByteArray(static_cast<qsizetype>(n), 's'));
        if (first) transferStarted(path);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, next);
    // If the head is still queued this returns at once, and the head's own bytesWritten sends the
    // first chunk.
    next();
}

} // namespace testsupport
