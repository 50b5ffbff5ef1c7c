// A damaged afisha.db already in the town folder: the events window and the TV
// programme say the module is damaged instead of running for ever or filling
// memory, and the file stays as it is.
#include "tests/features/events/events_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hang_guard.h"
#include "tests/support/help_viewers.h"
#include "tests/support/module_budget.h"
#include "townbuilder/hostile_module_db.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

using townbuilder::HostileModuleDb;

class DamagedEvents : public EventsFixture {
protected:
    QByteArray writeHostile(const HostileModuleDb& h) {
        townbuilder::writeHostileAfishaDb(dbPath(), h);
        return testsupport::fileBytes(dbPath());
    }
    QStringList damaged() const { return {TfAfisha::kDamagedMessage}; }
};

TEST_F(DamagedEvents, TheWindowSaysTheModuleIsDamagedOnceAndShowsNoEvents) {
    const testsupport::ModuleBudgetScope budget(
        {.maxRows = 5000, .maxBytes = 1 << 20, .maxSteps = 5000000, .maxCellBytes = 1 << 20});
    const struct {
        const char* what;
        HostileModuleDb db;
    } cases[] = {
        // 12 rows in each of five joined tables: 248,832 rows of one event.
        {"keyless rows that all join", {HostileModuleDb::KeylessJoin, 12}},
        {"an endless view", {HostileModuleDb::EndlessView}},
        {"a generated blob", {.kind = HostileModuleDb::GeneratedBlob, .GeneratedBytes = 900000000}},
        {"a huge text cell", {.kind = HostileModuleDb::HugeCell, .CellBytes = 3 << 20}},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        const QByteArray bytes = writeHostile(c.db);
        window->FormShow();
        EXPECT_EQ(messages.texts(), damaged()) << c.what;
        EXPECT_TRUE(window->CurrentAfisha->Measures.empty()) << c.what;
        // Another range of the same showing says nothing more.
        window->sSpeedButton5Click();
        EXPECT_EQ(messages.texts(), damaged()) << c.what;
        EXPECT_EQ(testsupport::fileBytes(dbPath()), bytes) << c.what;
    }
}

TEST_F(DamagedEvents, TheTvProgrammeOfADamagedModuleOpensNothingAndSaysSo) {
    const testsupport::ModuleBudgetScope budget({.maxCellBytes = 1 << 20});
    writeHostile({.kind = HostileModuleDb::HugeCell, .CellBytes = 3 << 20});
    const QString path = QDir(plat::privateTempFolder()).filePath("tv.chm");
    window->LoadDB();
    for (int i = 0; i < 2; ++i) {
        messages.shown.clear();
        window->ShowTV();
        EXPECT_EQ(messages.texts(), damaged()) << i; // each asking is answered
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(testsupport::openHelpViewers().empty());
}

// The budget the guide itself gives stops joined rows whose count has fifteen
// digits: without it the events query would sort them for ever.
TEST_F(DamagedEvents, TheGuidesOwnBudgetBoundsAnEndlessJoin) {
    writeHostile({HostileModuleDb::KeylessJoin, 1000});
    QElapsedTimer clock;
    clock.start();
    window->LoadFilms(0, 99999);
    EXPECT_LT(clock.elapsed(), testsupport::kHangGuardMs);
    EXPECT_EQ(messages.texts(), damaged());
    EXPECT_TRUE(window->CurrentAfisha->Measures.empty());
}

} // namespace
