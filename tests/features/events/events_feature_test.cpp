/*
 * Runs the TV and events commands of EventsFeature against a temporary town and looks at what they
 * leave behind: the version in the town's options, open help viewers, recorded messages and
 * desktop calls. The set-up stores version 1 in the options and 3 in the database, so a change
 * from 1 to 3 shows that a command read the database, and an unchanged 1 that it stored nothing.
 */
#include "tests/features/events/events_fixture.h"

#include "features/events/events_feature.h"
#include "platform/event_hook.h"
#include "tests/support/hang_guard.h"
#include "tests/support/help_viewers.h"
#include "townbuilder/help_file.h"

#include <QPushButton>
#include <QTimer>

namespace {

townbuilder::AfishaDb programmeDb() {
    townbuilder::AfishaDb db;
    db.Version = 3;
    db.Tv = townbuilder::simpleHelpFile(QString::fromUtf8("Телепрограмма"), QString::fromUtf8("Вечерний выпуск"));
    return db;
}

} // namespace

// The main window's events and TV commands on an opened town, with the events
// window handed over as the start-up hands it.
class EventsCommands : public EventsFixture {
protected:
    // The base set-up comes first because it creates the town and the folder that the next lines
    // fill in.
    void SetUp() override {
        EventsFixture::SetUp();
        town->Base = std::make_unique<TBase>();
        town->Options->VerAfs = 1;
        write(programmeDb());
    }
    // Viewers go first, so none stays open to spoil a later check for an empty viewer list.
    void TearDown() override {
        testsupport::closeHelpViewers();
        EventsFixture::TearDown();
    }

    EventsFeature events;
};

TEST_F(EventsCommands, TvProgrammeStoresTheEventsVersionAndOpensInTheHelpViewer) {
    events.SetWindow(window.get());
    events.nTVClick();
    EXPECT_EQ(town->Options->VerAfs, 3);
    EXPECT_EQ(testsupport::shownHelpText(), QString::fromUtf8("Телепрограмма\nВечерний выпуск"));
    EXPECT_TRUE(shell.calls.empty()); // not handed to the desktop
    EXPECT_FALSE(window->isVisible()); // the events window stays closed
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EventsCommands, TvProgrammeWantsAnOpenedTown) {
    events.SetWindow(window.get());
    const struct {
        const char* name;
        void (*prepare)(TWorld&, TTown&);
    } cases[] = {
        {"no current town", [](TWorld& w, TTown&) { w.Current = -1; }},
        {"town without its directory", [](TWorld&, TTown& t) { t.Base.reset(); }},
        {"town without its options", [](TWorld&, TTown& t) { t.Options.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(world, *town);
        events.nTVClick();
        EXPECT_TRUE(testsupport::openHelpViewers().empty());
        if (town->Options) {
            EXPECT_EQ(town->Options->VerAfs, 1);
        }
        // Put back whichever part the case broke, so that the next case is refused for its own
        // reason alone.
        world.Current = 0;
        town->Base = std::make_unique<TBase>();
        town->Options = std::make_unique<TOptions>();
        town->Options->VerAfs = 1;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EventsCommands, EventsMenuOpensTheWindowModally) {
    events.SetWindow(window.get());
    bool shown = false;
    EventHook closeOnShow(window.get(), [&](QEvent* e) {
        if (e->type() == QEvent::Show && !shown) {
            shown = true;
            // N12Click blocks until the window closes, so the click is queued from the show event
            // and runs once the modal loop is turning.
            QTimer::singleShot(0, window.get(), [this] { window->sBitBtn1->click(); });
        }
        return false;
    });
    // A window that stays open is ended with 99, which fails the check for 1 below instead of
    // blocking the run.
    QTimer::singleShot(testsupport::kHangGuardMs, window.get(), [this] { window->done(99); });
    events.N12Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(window->result(), 1);
    EXPECT_EQ(town->Options->VerAfs, 3); // the opening read the database
    EXPECT_TRUE(testsupport::openHelpViewers().empty());
}

TEST_F(EventsCommands, DoNothingBeforeTheWindowIsHandedOverOrAfterItIsFreed) {
    const auto nothingHappens = [this] {
        events.N12Click();
        events.nTVClick();
        EXPECT_EQ(town->Options->VerAfs, 1);
        EXPECT_TRUE(testsupport::openHelpViewers().empty());
        EXPECT_TRUE(messages.shown.empty());
    };
    EXPECT_EQ(events.Window(), nullptr);
    nothingHappens();
    events.SetWindow(window.get());
    EXPECT_EQ(events.Window(), window.get());
    // No call tells the feature about this: its pointer has to turn null by itself.
    window.reset(); // the auxiliary windows go before the main window
    EXPECT_EQ(events.Window(), nullptr);
    nothingHappens();
}
