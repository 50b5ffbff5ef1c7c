// A loopback HTTP/1.1 server for tests: serves fixed answers by path (the query aside) on
// 127.0.0.1 and records every request. It runs on the thread that made it; the
// client's local event loop serves it while a request waits.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <vector>

namespace testsupport {

struct HttpRoute {
    int status = 200;
    QByteArray body;
    bool noContentLength = false; // end the answer by closing instead
    bool neverAnswer = false;     // accept the request and stay silent
    QByteArray extraHeaders;      // "Name: value\r\n" lines
    qint64 declaredLength = -1;   // Content-Length sent instead of the body's; the connection then closes
    int chunkBytes = 0;           // with chunkIntervalMs > 0, the body goes out in pieces this size
    int chunkIntervalMs = 0;
};

struct HttpRequest {
    QByteArray method;
    QByteArray target;                    // as sent: origin form or, through a proxy, absolute form
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

class LoopbackHttpServer : public QObject {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    quint16 port() const;

    void route(const QByteArray& path, const HttpRoute& r) { routes_[path] = r; }
    // Answer 407 until a Proxy-Authorization header comes.
    bool requireProxyAuth = false;

    std::vector<HttpRequest> requests;
    int count(const QByteArray& path) const; // requests whose path is path

private:
    void serve(class QTcpSocket* socket);

    QTcpServer server_;
    QMap<QByteArray, HttpRoute> routes_;
};

} // namespace testsupport
