/*
 * Turns a disk's serial and model into one integer. Drives are gathered from sysfs, or from udev's
 * names when sysfs yields no serial, and the first one with an acceptable serial is folded. The
 * order of the list therefore decides the result, and no state is kept between calls.
 */
#include "towndata/machine_id.h"

#include "platform/fs.h"

#include <QDir>
#include <QFile>

#include <cctype>

namespace {

bool isAlnumAt(const QString& text, int index) {
    if (index >= text.size()) return false;
    const char16_t c = text[index].unicode();
    // The range test comes first because isalnum is defined only for unsigned char values and EOF.
    return c < 128 && std::isalnum(static_cast<unsigned char>(c));
}

QString readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.read(1024)).trimmed();
}

} // namespace

// Sums the serial as a decimal number whose letters, in either case, weigh 10 to 35: A-1 gives 10
// * 10 + 1 = 101, hence 600,000,101 with an empty model.
int64_t FoldMachineNumber(const QString& firstSerial, const QString& firstModel) {
    uint64_t n = 0;
    QString serial = firstSerial.left(1024);
    if (serial.startsWith(QStringLiteral("WD-W"))) serial.remove(0, 5);
    for (QChar ch : serial) {
        const char16_t c = ch.unicode();
        if (c == u'-') continue;
        // Zero and unlisted characters add nothing but still shift the sum one decimal place; only
        // the hyphen is skipped outright.
        uint64_t v = 0;
        if (c >= u'1' && c <= u'9')
            v = c - u'0';
        else if (c >= u'A' && c <= u'Z')
            v = 10 + (c - u'A');
        else if (c >= u'a' && c <= u'z')
            v = 10 + (c - u'a');
        n = n * 10 + v; // wraps modulo 2^64 on purpose
    }
    // The cast can give a negative number and % keeps its sign, so r runs from -99,999,999 to
    // 99,999,999.
    const int64_t r = static_cast<int64_t>(n) % 100000000;
    int64_t offset = 600000000;
    if (firstModel.contains(QStringLiteral("IBM-")))
        offset = 300000000;
    else if (firstModel.contains(QStringLiteral("MAXTOR")) || firstModel.contains(QStringLiteral("Maxtor")))
        offset = 400000000;
    else if (firstModel.contains(QStringLiteral("WDC ")))
        offset = 500000000;
    return r + offset;
}

int64_t MachineNumberFromDrives(const std::vector<DriveIdentity>& drives) {
    for (const DriveIdentity& d : drives)
        if (isAlnumAt(d.Serial, 0) || isAlnumAt(d.Serial, 19)) return FoldMachineNumber(d.Serial, d.Model);
    return FoldMachineNumber({}, {});
}

std::vector<DriveIdentity> ReadDriveIdentities(const QString& sysRoot) {
    std::vector<DriveIdentity> drives;
    for (const QString& name : plat::sortedEntries(sysRoot, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.startsWith(u"loop") || name.startsWith(u"ram") || name.startsWith(u"zram") ||
            name.startsWith(u"dm-") || name.startsWith(u"sr") || name.startsWith(u"md"))
            continue;
        const QDir dev(QDir(sysRoot).filePath(name));
        DriveIdentity d;
        d.Serial = readSmallFile(dev.filePath(QStringLiteral("device/serial")));
        if (d.Serial.isEmpty()) d.Serial = readSmallFile(dev.filePath(QStringLiteral("serial")));
        d.Model = readSmallFile(dev.filePath(QStringLiteral("device/model")));
        if (!d.Serial.isEmpty()) drives.push_back(d);
    }
    // SATA disks tell their serial only through udev's names: ata-<model>_<serial>.
    if (drives.empty()) {
        for (const QString& id : plat::sortedEntries(QStringLiteral("/dev/disk/by-id"), QDir::AllEntries)) {
            if (!id.startsWith(u"ata-") || id.contains(u"-part")) continue;
            const QString rest = id.mid(4);
            const qsizetype us = rest.lastIndexOf(u'_');
            if (us <= 0) continue;
            // ata-WDC_X1_S9 gives serial S9 and model "WDC X1"; the spaces matter, since
            // FoldMachineNumber looks for "WDC " with one.
            drives.push_back({rest.mid(us + 1), rest.left(us).replace(u'_', u' ')});
        }
    }
    return drives;
}

int64_t GetMachineNumber() { return MachineNumberFromDrives(ReadDriveIdentities()); }

void SetDiskIdOption(bool) {}
