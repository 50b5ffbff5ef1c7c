#include "platform/http.h"
#include "tests/support/hang_guard.h"
#include "tests/support/http_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using testsupport::HttpRoute;
using testsupport::LoopbackHttpServer;

TEST(Http, GetReturnsTheExactBodyAndReportsProgress) {
    LoopbackHttpServer server;
    QByteArray big(3000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    server.route("/a", {200, big});
    server.route("/close", {200, "no length", true});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    qint64 lastRead = -1, lastTotal = -1;
    c.OnProgress = [&](qint64 r, qint64 t) { lastRead = r, lastTotal = t; };
    QByteArray body;
    ASSERT_TRUE(c.Get(QUrl(server.baseUrl() + "a"), body, -1));
    EXPECT_EQ(body, big);
    EXPECT_EQ(lastRead, 3000);
    EXPECT_EQ(lastTotal, 3000);
    EXPECT_EQ(c.LastStatus(), 200);
    ASSERT_TRUE(c.Get(QUrl(server.baseUrl() + "close"), body, -1));
    EXPECT_EQ(body, "no length");
    EXPECT_EQ(c.Size(QUrl(server.baseUrl() + "a")), 3000);
    // Qt may resend a request once on a kept-alive connection the server has just closed.
    ASSERT_GE(server.requests.size(), 3u);
    ASSERT_LE(server.requests.size(), 4u);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].target, "/a"); // origin form: no proxy in the direct mode
    EXPECT_EQ(server.requests.back().method, "HEAD");
}

TEST(Http, FailuresAnswerFalse) {
    LoopbackHttpServer server;
    server.route("/missing", {404, "not here"});
    server.route("/big", {200, QByteArray(100, 'x')});
    server.route("/silent", {200, {}, false, true});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    c.Settings.transferTimeoutMs = 300;
    QByteArray body = "old";
    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "missing"), body, -1));
    EXPECT_TRUE(body.isEmpty());
    EXPECT_EQ(c.LastStatus(), 404);
    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "big"), body, 50));
    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "silent"), body, -1));
    for (const char* url : {"file:///etc/passwd", "data:text/plain,x", "ftp://127.0.0.1/x", "nonsense"})
        EXPECT_FALSE(c.Get(QUrl(url), body, -1)) << url;

    const quint16 closedPort = [] {
        LoopbackHttpServer gone;
        return gone.port();
    }();
    EXPECT_FALSE(c.Get(QUrl(QString("http://127.0.0.1:%1/x").arg(closedPort)), body, -1));
}

// A hostile server: a body without end, a trickle, a length beyond the limit.
TEST(Http, LimitsEndFloodsAndTricklesInTime) {
    LoopbackHttpServer server;
    HttpRoute flood;
    flood.streamBytes = 64 << 20;
    server.route("/flood", flood);
    HttpRoute trickle;
    trickle.body = QByteArray(1000, 't');
    trickle.trickleMs = 200;
    server.route("/trickle", trickle);
    server.route("/long", {200, QByteArray(1 << 20, 'l')});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    QByteArray body;
    QElapsedTimer clock;

    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "flood"), body, 100000));
    EXPECT_EQ(c.LastError(), "answer too long");
    EXPECT_LT(server.streamedBytes, 8 << 20); // stopped, not read to its end
    // A Content-Length beyond the limit fails before the body is taken.
    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "long"), body, 1000));
    EXPECT_EQ(c.LastError(), "answer too long");

    // The trickle brings 5 bytes a second.
    const struct {
        int deadlineMs;
        qint64 minBytesPerSecond;
        const char* error;
    } slow[] = {{700, 0, "download deadline passed"}, {0, 100, "download too slow"}};
    for (const auto& r : slow) {
        c.Settings.deadlineMs = r.deadlineMs;
        c.Settings.minBytesPerSecond = r.minBytesPerSecond;
        c.Settings.rateWindowMs = 600;
        // Ended by the client's check: the trickle would take minutes.
        clock.start();
        EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "trickle"), body, -1));
        EXPECT_EQ(c.LastError(), r.error);
        EXPECT_LT(clock.elapsed(), testsupport::kHangGuardMs);
    }
    // A quick answer passes both.
    c.Settings.deadlineMs = 5000;
    EXPECT_TRUE(c.Get(QUrl(server.baseUrl() + "long"), body, -1));
}

// The application's end cuts a running request off: it fails, it is not a body.
TEST(Http, QuittingTheApplicationFailsTheRunningRequest) {
    LoopbackHttpServer server;
    HttpRoute trickle;
    trickle.body = QByteArray(1000, 't');
    trickle.trickleMs = 50;
    server.route("/trickle", trickle);
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
    QByteArray body;
    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "trickle"), body, -1));
    EXPECT_TRUE(body.isEmpty());
    // The application's own loop clears the quit, so later tests have event loops again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST(Http, StopFromProgressFailsTheRequest) {
    LoopbackHttpServer server;
    server.route("/a", {200, QByteArray(100000, 'x')});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    c.OnProgress = [&](qint64, qint64) { c.Stop(); };
    QByteArray body;
    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "a"), body, -1));
    c.OnProgress = nullptr;
    EXPECT_TRUE(c.Get(QUrl(server.baseUrl() + "a"), body, -1)); // the flag clears with the next request
}

TEST(Http, ManualProxyGetsAbsoluteFormAndCredentialsOnlyWhenGiven) {
    LoopbackHttpServer proxy;
    proxy.requireProxyAuth = true;
    proxy.route("/upd/update.php", {200, "list"});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Proxy;
    c.Settings.proxyHost = "127.0.0.1";
    c.Settings.proxyPort = proxy.port();
    QByteArray body;
    EXPECT_FALSE(c.Get(QUrl("http://updates.invalid/upd/update.php"), body, -1));
    ASSERT_FALSE(proxy.requests.empty());
    EXPECT_EQ(proxy.requests[0].target, "http://updates.invalid/upd/update.php");
    EXPECT_FALSE(proxy.requests[0].headers.contains("proxy-authorization"));

    proxy.requests.clear();
    c.Settings.proxyUser = "user";
    c.Settings.proxyPassword = "pass";
    ASSERT_TRUE(c.Get(QUrl("http://updates.invalid/upd/update.php"), body, -1));
    EXPECT_EQ(body, "list");
    EXPECT_EQ(proxy.requests.back().headers.value("proxy-authorization"),
              "Basic " + QByteArray("user:pass").toBase64());
}

} // namespace

namespace {

TEST(Http, CompleteOnlyWithStatus200AndEveryDeclaredByte) {
    LoopbackHttpServer server;
    const QByteArray body(5000, 'b');
    server.route("/whole", {200, body});
    server.route("/missing", {404, "<html>not here</html>"});
    HttpRoute cut{200, body.left(3000)};
    cut.declaredLength = 5000;
    server.route("/cut", cut);
    server.route("/nolength", {200, body, true});
    server.route("/moved", {302, "", false, false, "Location: /whole\r\n"});
    server.route("/created", {201, body});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    c.UserAgent = "Test-Agent";
    struct Case {
        const char* path;
        qint64 maxBytes;
        bool complete;
    } cases[] = {
        {"whole", -1, true},    {"whole", 5000, true}, {"whole", 4999, false}, // the last: a cap on the length
        {"missing", -1, false}, {"cut", -1, false},    {"cut", 9000, false},   {"nolength", -1, true},
        // Without a length the body read to its end is whole; the caller's figure is only a cap.
        {"nolength", 5000, true}, {"nolength", 5001, true}, {"nolength", 4999, false},
        {"moved", -1, true},      {"created", -1, false},
    };
    for (const Case& k : cases) {
        QByteArray got;
        QBuffer sink(&got);
        sink.open(QIODevice::WriteOnly);
        EXPECT_EQ(c.GetComplete(QUrl(server.baseUrl() + k.path), sink, k.maxBytes), k.complete)
            << k.path << " " << k.maxBytes << " " << c.LastError().toStdString();
        if (k.complete) {
            EXPECT_EQ(got, body) << k.path;
        }
    }
    for (const auto& r : server.requests) EXPECT_EQ(r.headers.value("user-agent"), "Test-Agent");
}

// After a redirect the answer's own length counts, not the redirect's: a whole
// answer is complete every time. Now and then the reply carries the redirect's
// length as well, most often in a session whose answers end in different ways.
TEST(Http, AFollowedRedirectIsCompleteByTheAnswersOwnLength) {
    LoopbackHttpServer server;
    const QByteArray body(5000, 'b');
    server.route("/whole", {200, body});
    server.route("/moved", {302, "", false, false, "Location: /whole\r\n"});
    server.route("/nolength", {200, body, true});
    HttpRoute cut{200, body.left(3000)};
    cut.declaredLength = 5000;
    server.route("/cut", cut);
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    int incomplete = 0;
    for (int i = 0; i < 300; ++i) {
        for (const char* before : {"whole", "cut", "nolength"}) {
            QByteArray ignored;
            QBuffer sink(&ignored);
            sink.open(QIODevice::WriteOnly);
            (void)c.GetComplete(QUrl(server.baseUrl() + before), sink, -1);
        }
        QByteArray got;
        QBuffer sink(&got);
        sink.open(QIODevice::WriteOnly);
        if (!c.GetComplete(QUrl(server.baseUrl() + "moved"), sink, -1) || got != body) {
            ++incomplete;
            ADD_FAILURE() << i << ": " << c.LastError().toStdString();
        }
    }
    EXPECT_EQ(incomplete, 0);
    EXPECT_EQ(c.Size(QUrl(server.baseUrl() + "moved")), 5000);
}

TEST(Http, HeadHeaderAsksTheServerPastAnyCache) {
    LoopbackHttpServer server;
    server.route("/f.rar", {200, QByteArray(1234, 'r'), false, false, "Content-Type: application/x-rar\r\n"});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    EXPECT_EQ(c.HeadHeader(QUrl(server.baseUrl() + "f.rar"), "Content-Length"), "1234");
    EXPECT_EQ(c.HeadHeader(QUrl(server.baseUrl() + "f.rar"), "Content-Type"), "application/x-rar");
    EXPECT_EQ(c.HeadHeader(QUrl(server.baseUrl() + "f.rar"), "X-None"), "");
    EXPECT_EQ(c.HeadHeader(QUrl(server.baseUrl() + "gone"), "Content-Length"), "");
    ASSERT_FALSE(server.requests.empty());
    EXPECT_EQ(server.requests[0].method, "HEAD");
    EXPECT_EQ(server.requests[0].headers.value("cache-control"), "no-cache");
    EXPECT_EQ(server.requests[0].headers.value("pragma"), "no-cache");
}

TEST(Http, SendReturnsAtOnceAndTheRequestStillGoesOut) {
    LoopbackHttpServer server;
    server.route("/click", {200, "ignored"});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    c.Send(QUrl(server.baseUrl() + "click?x=1"));
    EXPECT_TRUE(server.requests.empty());
    for (int i = 0; i < 200 && server.requests.empty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].target, "/click?x=1");
}

// The rate is counted afresh in every window: a fast start does not carry a
// stall that follows it. The silence time-out lies far beyond, so only the rate
// can end this answer in time.
TEST(Http, AFastStartThenAStallFailsOnTheRateOfItsLaterWindow) {
    LoopbackHttpServer server;
    HttpRoute stall{200, QByteArray(256 * 1024, 's')};
    stall.declaredLength = 512 * 1024;
    stall.holdOpen = true;
    server.route("/stall", stall);
    server.route("/whole", {200, QByteArray(256 * 1024, 'w')});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    c.Settings.transferTimeoutMs = testsupport::kHangGuardMs;
    c.Settings.minBytesPerSecond = 1000; // the first window's bytes would cover 256 s of it
    c.Settings.rateWindowMs = 300;
    QByteArray body;
    EXPECT_FALSE(c.Get(QUrl(server.baseUrl() + "stall"), body, -1));
    EXPECT_EQ(c.LastError(), "download too slow");
    EXPECT_TRUE(c.Get(QUrl(server.baseUrl() + "whole"), body, -1));
}

// An answer that ends without an error, its body shorter than the length it
// declares: a chunked body whose header also gives a larger Content-Length.
TEST(Http, AnAnswerEndingCleanlyShortOfItsLengthIsNotComplete) {
    LoopbackHttpServer server;
    const QByteArray part(3000, 'c');
    const QByteArray chunked = QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n0\r\n\r\n";
    server.route("/short",
                 {200, chunked, true, false, "Transfer-Encoding: chunked\r\nContent-Length: 5000\r\n"});
    server.route("/even",
                 {200, chunked, true, false, "Transfer-Encoding: chunked\r\nContent-Length: 3000\r\n"});
    plat::HttpClient c;
    c.Settings.access = plat::HttpAccess::Direct;
    const struct {
        const char* path;
        bool complete;
    } cases[] = {{"short", false}, {"even", true}};
    for (const auto& k : cases) {
        QByteArray got;
        QBuffer sink(&got);
        sink.open(QIODevice::WriteOnly);
        EXPECT_EQ(c.GetComplete(QUrl(server.baseUrl() + k.path), sink, -1), k.complete)
            << k.path << " " << c.LastError().toStdString();
        EXPECT_EQ(got, part) << k.path; // the transfer itself went well
    }
}

} // namespace
