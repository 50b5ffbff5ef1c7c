// A current town with an afisha.db from townbuilder, a fixed clock and the
// events window, for the events tests.
#pragma once

#include "features/events/events_window.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "tests/support/recorders.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace eventsfix {

// The whole part counts days and the fraction is the time of day, so the two simply add up: noon
// adds 0.5.
inline plat::TDateTime day(int year, int month, int d, int hour = 0, int minute = 0) {
    return plat::EncodeDate(year, month, d) + plat::EncodeTime(hour, minute, 0);
}

inline plat::TDateTime dec(int d, int hour = 0, int minute = 0) {
    return day(2026, 12, d, hour, minute);
}

// JPEG is lossy, so tests can rely on the size of the decoded picture but not on its exact colour.
inline QByteArray jpeg(int w, int h, QColor colour = Qt::darkCyan) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// An event with one venue range and its times, added to db.
inline void addShow(townbuilder::AfishaDb& db, int measure, int place, plat::TDateTime start,
                    plat::TDateTime end, std::initializer_list<plat::TDateTime> times = {}) {
    // Ids follow the position in Shows: the first range gets 1, the next 2. The times refer to
    // their range by this id, so entries must not be removed between calls.
    const int id = static_cast<int>(db.Shows.size()) + 1;
    db.Shows.push_back({id, measure, place, start, end});
    for (plat::TDateTime t : times)
        db.Seanses.push_back({id, t});
}

// Every event, venue, range and time of a tree, one line per range.
inline QStringList dump(const TAfisha& a) {
    QStringList out;
    for (const auto& m : a.Measures)
        for (const TPlace& p : m->Places)
            for (const TDates& d : p.Dates)
                out << QStringLiteral("%1@%2 %3-%4 [%5]")
                           .arg(m->Id)
                           .arg(p.Id)
                           .arg(plat::FormatDateTime("d.m hh:nn", d.DateStart),
                                plat::FormatDateTime("d.m hh:nn", d.DateEnd), d.Times.join(','));
    return out;
}

} // namespace eventsfix

class EventsFixture : public ::testing::Test {
protected:
    // The window is built last, when the folder, the world, the current town and the clock it may
    // consult are in place. The starting time is noon on 10 December 2026.
    void SetUp() override {
        plat::setProgramFolder(dir.filePath("program"));
        QDir().mkpath(townFolder());
        World = &world;
        world.Towns.push_back(std::make_unique<TTown>(1, QStringLiteral("Демоград"), townFolder(), 2026, 12));
        world.Current = 0;
        // Borrowed from the vector's unique_ptr, so it stays valid if more towns are added.
        town = world.Towns.back().get();
        setToday(eventsfix::dec(10, 12));
        window = std::make_unique<TfAfisha>();
    }
    // The window goes first, while the world and the clock are still set. The rest undoes global
    // settings that would otherwise outlive the test; World would point at a destroyed member.
    void TearDown() override {
        window.reset();
        plat::setClock({});
        World = nullptr;
        plat::setProgramFolder({});
    }

    QString townFolder() const { return dir.filePath("program/town"); }
    QString dbPath() const { return QDir(townFolder()).filePath("afisha.db"); }
    void write(const townbuilder::AfishaDb& db) { townbuilder::writeAfishaDb(dbPath(), db); }
    // The time is captured by value, so the clock stands still until the next call.
    static void setToday(plat::TDateTime now) {
        plat::setClock([now] { return plat::ToQDateTime(now); });
    }
    // The event ids LoadFilms keeps for the days from start to end.
    std::vector<int> loaded(plat::TDateTime start, plat::TDateTime end) {
        window->LoadFilms(start, end);
        std::vector<int> ids;
        for (const auto& m : window->CurrentAfisha->Measures)
            ids.push_back(m->Id);
        // Sorted so that comparisons do not depend on the loading order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Declared first and so destroyed last, after the members that may use files in it.
    QTemporaryDir dir;
    TWorld world;
    TTown* town = nullptr;
    testsupport::MessageRecorder messages;
    testsupport::ShellRecorder shell;
    std::unique_ptr<TfAfisha> window;
};
