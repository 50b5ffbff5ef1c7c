// A catalogue of towns built in a temporary program folder, with the data module
// the town data works on.
#pragma once

#include "platform/fs.h"
#include "tests/support/recorders.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/map_stream.h"
#include "townbuilder/pict_lib.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/map_blob.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testtown {

// A map of one square polygon from -half to half on both axes, so that any
// sensible view lies inside its extents.
inline townbuilder::MapStreamPlan squareMap(float half = 100000) {
    townbuilder::MapObjectSpec o;
    o.ID = 1;
    o.Kind = 0; // polygon
    o.Points = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    o.Bounds = {townbuilder::MapPointSpec{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    o.PenColor = 0x0000FF;
    o.BrushColor = 0x00FF00;
    townbuilder::MapStreamPlan plan;
    plan.Objects.push_back(o);
    townbuilder::MapObjectSpec second = o;
    second.ID = 2;
    plan.Objects.push_back(second);
    return plan;
}

inline QByteArray squareMapField(int blockSize = 64, int extraThousands = 0) {
    return townbuilder::mapFieldBytes(townbuilder::mapStreamBytes(squareMap()), blockSize, 7, extraThousands);
}

// The files a town needs besides info.db: its icon library.
inline void writeTownExtras(const QString& townFolder) {
    townbuilder::writePictLib(QDir(townFolder).filePath("pict.lib"), townbuilder::townIconLibrary());
}

} // namespace testtown

class TownDataFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's own files of each test stay in its folder.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        plat::setProgramFolder(dir.filePath("program"));
        QDir().mkpath(dir.filePath("program"));
        EditionTitle = QString::fromUtf8("вельМОРА");
        ShowErrorMessages = true;
        dataModule = std::make_unique<TDataModule1>();
        DataModule1 = dataModule.get();
    }
    void TearDown() override {
        DataModule1 = nullptr;
        dataModule.reset();
        plat::setProgramFolder({});
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    QString folder(const QString& name) const { return dir.filePath("program/" + name); }

    // A town folder with info.dat and info.db; returns the folder.
    QString addTown(const QString& name, townbuilder::InfoDb db = townbuilder::sampleInfoDb()) {
        const QString f = folder(name);
        townbuilder::writeInfoDat(f, townbuilder::InfoDat{.Name = name});
        db.Town.Name = name;
        townbuilder::writeInfoDb(QDir(f).filePath("info.db"), db);
        return f;
    }

    void scan() { World->ScanTowns(dir.filePath("program")); }

    TTown& townNamed(const QString& name) {
        return *World->Towns[static_cast<size_t>(World->IndexOfTown(name))];
    }

    // The per-user folder of the town's user data, as the guide makes it.
    QString userTownFolder(const QString& key) const { return dir.filePath("data/velMORA/towns/" + key); }

    QTemporaryDir dir;
    QByteArray savedDataHome;
    testsupport::MessageRecorder messages;
    testsupport::ShellRecorder shell;
    std::unique_ptr<TDataModule1> dataModule;
};
