// The shared main of every test program: a QApplication on the offscreen
// platform, and the user's folders pointed at a fresh temporary folder so that
// tests never touch a real user's files.
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return 2;
    const QString root = QString::fromStdString(tmpl);
    for (const char* sub : {"/data", "/runtime", "/tmp", "/home"}) QDir().mkpath(root + sub);
    ::chmod((tmpl + "/runtime").c_str(), 0700);
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/home/.config").toUtf8());
    qputenv("TMPDIR", (root + "/tmp").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/home/.cache").toUtf8());
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What goes through the system proxy never leaves the machine: outside hosts
    // (the edition sites a town opening asks) meet a closed port, the loopback
    // server is reached directly.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
        qputenv(name, "http://127.0.0.1:9");
    for (const char* name : {"no_proxy", "NO_PROXY"}) qputenv(name, "127.0.0.1,localhost");

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("VELMORA_KEEP_TEST_FILES")) QDir(root).removeRecursively();
    return rc;
}
