#include "platform/fileversion.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A copy of a real program whose ".fileversion" section objcopy replaced.
QString withSection(const QTemporaryDir& tmp, const QString& name, const QByteArray* text) {
    const QString out = tmp.filePath(name);
    QStringList args;
    // A null text asks for a copy without the section. Otherwise the bytes go through a file,
    // because objcopy takes new section contents from one.
    if (text != nullptr) {
        QFile f(tmp.filePath(name + ".txt"));
        f.open(QIODevice::WriteOnly);
        f.write(*text);
        // Closing flushes the bytes to disk before objcopy reads them.
        f.close();
        args << "--update-section"
             << ".fileversion=" + f.fileName();
    } else {
        args << "--remove-section"
             << ".fileversion";
    }
    args << INSTALLER_PATH << out;
    QProcess p;
    p.start("objcopy", args);
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? out : QString();
}

TEST(FileVersion, ReadsTheBuildVersionOfOurPrograms) {
    EXPECT_EQ(plat::readFileVersion(INSTALLER_PATH), PROJECT_VERSION_TEXT);
}

TEST(FileVersion, MissingDamagedOrShortGiveZero) {
    QTemporaryDir tmp;
    const QString zero = "0.0.0.0";
    EXPECT_EQ(plat::readFileVersion(tmp.filePath("missing")), zero);

    QFile text(tmp.filePath("script"));
    text.open(QIODevice::WriteOnly);
    text.write("#!/bin/sh\n");
    text.close();
    EXPECT_EQ(plat::readFileVersion(text.fileName()), zero);

    QFile src(INSTALLER_PATH);
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray image = src.readAll();
    for (qsizetype cut : {qsizetype(10), qsizetype(64), image.size() - 100}) {
        QFile t(tmp.filePath(QString("cut%1").arg(cut)));
        t.open(QIODevice::WriteOnly);
        t.write(image.left(cut));
        t.close();
        EXPECT_EQ(plat::readFileVersion(t.fileName()), zero) << cut;
    }
    QByteArray badOffset = image;
    // In a 64-bit ELF header the eight bytes from 0x28 hold the offset of the section table.
    for (int i = 0; i < 8; ++i)
        badOffset[0x28 + i] = '\x7f'; // section table far past the end
    QFile t(tmp.filePath("badoffset"));
    t.open(QIODevice::WriteOnly);
    t.write(badOffset);
    t.close();
    EXPECT_EQ(plat::readFileVersion(t.fileName()), zero);

    EXPECT_EQ(plat::readFileVersion(withSection(tmp, "none", nullptr)), zero);
    const struct {
        // A QByteArray with a given length can carry zero bytes. The last row is 12 bytes, 7 of
        // version, a zero and 4 of junk, and must be read only up to the zero.
        QByteArray text;
        const char* want;
    } rows[] = {{QByteArray("\0", 1), "0.0.0.0"},
                {"1", "0.0.0.0"},
                {"8, 7, 0, 477", "8, 7, 0, 477"},
                {QByteArray("8.7.1.0\0junk", 12), "8.7.1.0"}};
    int n = 0;
    for (const auto& r : rows) {
        // The counter gives every row a file of its own in the shared folder.
        const QString path = withSection(tmp, QString("v%1").arg(n++), &r.text);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(plat::readFileVersion(path), r.want);
    }
}

} // namespace
