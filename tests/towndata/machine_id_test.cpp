/*
 * Pins down how a drive's serial and model fold into a machine number, which drive is chosen, and
 * how drives are read from a sysfs-like tree. The literal ids fix the arithmetic, so a change to
 * the fold shows up here as a different number.
 */
#include "towndata/machine_id.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MachineId, FoldTable) {
    // Letters count from a = 10 in either case, other signs drop out, and each step multiplies by
    // ten: S1-0A gives 28, 1, 0, 10, so 28000 + 100 + 0 + 10 = 28110. The model's prefix picks the
    // base added to it.
    struct Row {
        const char* serial;
        const char* model;
        int64_t id;
    } rows[] = {
        {"S1-0A", "WDC WD800", 500028110},
        {"S1-0A", "IBM-DTLA", 300028110},
        {"S1-0A", "Maxtor 6Y", 400028110},
        {"S1-0A", "MAXTOR", 400028110},
        {"S1-0A", "Samsung", 600028110},
        {"", "", 600000000},
        {"0000", "", 600000000},
        {"WD-WCAV12345678", "", 600000000 + 12345678},
        {"ab", "", 600000000 + 10 * 10 + 11},
        // Twenty nines wrap past 2^64 to a positive number; nineteen give a negative remainder.
        {"99999999999999999999", "", 652241919},
        {"9999999999999999999", "", 590448383},
    };
    for (const Row& r : rows) EXPECT_EQ(FoldMachineNumber(r.serial, r.model), r.id) << r.serial << " " << r.model;
    // "WD-W" skips five characters: "C" goes too, "AV12345678" remains.
    EXPECT_EQ(FoldMachineNumber("WD-WCAV12345678", ""), FoldMachineNumber("AV12345678", ""));
}

TEST(MachineId, AlwaysInRangeEvenWhenTheFoldWraps) {
    for (const char* s : {"99999999999999999999", "9999999999999999999", "ZZZZZZZZZZZZZZZZZZZZZZZZ"}) {
        for (const char* model : {"", "IBM-", "WDC "}) {
            const int64_t id = FoldMachineNumber(s, model);
            // The remainder lies within ±99999999, so the lowest base, 300000000, gives 200000001
            // and the highest, 600000000, gives 699999999.
            EXPECT_GE(id, 200000001) << s;
            EXPECT_LE(id, 699999999) << s;
        }
    }
}

TEST(MachineId, FirstDriveWithAUsableSerial) {
    // The first serial has no letter or digit; a result from the 300000000 base would mean its
    // drive was not skipped.
    EXPECT_EQ(MachineNumberFromDrives({{"  --", "IBM-"}, {"S1-0A", "WDC x"}}), 500028110);
    EXPECT_EQ(MachineNumberFromDrives({{"                   X", "IBM-"}}), FoldMachineNumber("                   X", "IBM-"));
    EXPECT_EQ(MachineNumberFromDrives({}), 600000000);
}

TEST(MachineId, ReadsSysfsInSortedOrder) {
    QTemporaryDir dir;
    const auto put = [&](const QString& rel, const QByteArray& text) {
        const QString p = dir.filePath(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    put("vdb/serial", "S1-0A\n");
    put("nvme0n1/device/serial", "  N123  \n");
    put("nvme0n1/device/model", "WDC PC SN\n");
    // loop0 sorts before the others, so counting it would change both the size and the indexes
    // below.
    put("loop0/serial", "LOOP\n");
    const auto drives = ReadDriveIdentities(dir.path());
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].Serial, "N123");
    EXPECT_EQ(drives[0].Model, "WDC PC SN");
    EXPECT_EQ(drives[1].Serial, "S1-0A");
}
