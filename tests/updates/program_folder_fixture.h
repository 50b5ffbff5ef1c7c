// A program folder with a stand-in main program, the real installer and an
// installed town "Alpha", a per-user folder, a loopback server and a signing key:
// what every update-run test starts from.
#pragma once

#include "platform/fs.h"
#include "tests/support/hang_guard.h"
#include "tests/support/http_server.h"
#include "tests/support/program_folder_scope.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/update_list.h"
#include "updates/package_check.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace testsupport {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class Base> class ProgramFolderFixture : public Base {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = QDir(tmp.path());
        prog = root.filePath("prog");
        ASSERT_TRUE(QDir().mkpath(prog) && QDir().mkpath(root.filePath("appdata")) &&
                    QDir().mkpath(root.filePath("pkg")));
        folders.emplace(prog, root.filePath("appdata"));
        qputenv("FAKE_LOG", root.filePath("fake.log").toUtf8());
        ASSERT_TRUE(QFile::copy(FAKE_OLD_PATH, QDir(prog).filePath("velmora")));
        ASSERT_TRUE(QFile::copy(INSTALLER_PATH, QDir(prog).filePath("installer")));
        // The installed programs trust the test publisher.
        QFile keyFile(QDir(prog).filePath(kPublisherKeyFileName));
        ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(key.PublicKey.toBase64());
        keyFile.close();
        townbuilder::writeInfoDat(QDir(prog).filePath("Alpha"),
                                  {.Year = 2009, .Month = 7, .Name = "Alpha", .Extra = {"x", "12"}});
    }

    void TearDown() override {
        // Stand-ins started by the run are not children of the test: end them here.
        for (const QByteArray& line : readAll(root.filePath("fake.log")).split('\n'))
            if (line.startsWith("start ")) ::kill(line.mid(6).toInt(), SIGKILL);
        if (helper.state() != QProcess::NotRunning) helper.waitForFinished(2000);
        folders.reset();
    }

    void startHelper() {
        helper.start(QDir(prog).filePath("velmora"), {});
        ASSERT_TRUE(helper.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(root.filePath("fake.log")).contains("start"); },
                                    testsupport::kHangGuardMs));
    }

    QTemporaryDir tmp;
    QDir root;
    QString prog;
    std::optional<testsupport::ProgramFolderScope> folders;
    QByteArray alphaScript, velmoraScript;
    LoopbackHttpServer server;
    townbuilder::TestSigningKey key;
    QProcess helper;
};

} // namespace testsupport
