// The machine-based user id: the serial number and model of the first disk that
// reports them, folded into a number between 200,000,001 and 699,999,999.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct DriveIdentity {
    QString Serial;
    QString Model;
};

// Folds a serial and a model into the id (600,000,000 for an empty serial).
int64_t FoldMachineNumber(const QString& firstSerial, const QString& firstModel);

// The first drive whose serial has a letter or digit as its first or twentieth
// character gives the serial and model.
int64_t MachineNumberFromDrives(const std::vector<DriveIdentity>& drives);

// The disks of this machine as the system lists them (sysfs and /dev/disk/by-id).
std::vector<DriveIdentity> ReadDriveIdentities(const QString& sysRoot = QStringLiteral("/sys/block"));

int64_t GetMachineNumber();

// Has no effect on the result.
void SetDiskIdOption(bool value);
