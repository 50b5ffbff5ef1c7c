/*
 * Checks how TWorld reads and saves the options XML and how it chooses the per-user data folder.
 * Most cases put a file into the fixture's temporary directory, through writeOptionsXml,
 * SaveOptionsXml or as raw bytes, then call ReadOptionsXml and look at the world's fields. Town
 * names from the tabs land in the global RequestedTowns rather than in the world, so the fixture
 * empties that list before and after each test. The folder cases depend on two other pieces of
 * shared state, EditionTitle and the XDG_DATA_HOME variable.
 */
#include "platform/xml.h"
#include "tests/support/recorders.h"
#include "towndata/globals.h"
#include "towndata/world.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/options_xml.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using townbuilder::OptionsXml;

class OptionsFile : public ::testing::Test {
protected:
    void SetUp() override {
        RequestedTowns.clear();
        for (const char* n : {"Alpha", "Beta", "Gamma"})
            townbuilder::writeInfoDat(QDir(dir.path()).filePath(QString("towns/") + n),
                                      townbuilder::InfoDat{.Name = n});
        // Scanned only after the info.dat files are written. SaveOptionsXml relies on the scanned
        // towns when it writes the tabs.
        world.ScanTowns(dir.filePath("towns"));
    }
    void TearDown() override { RequestedTowns.clear(); }

    QString path() const { return dir.filePath("Options.xml"); }

    QTemporaryDir dir;
    testsupport::MessageRecorder messages;
    TWorld world;
};

TEST_F(OptionsFile, ReadsEveryPart) {
    // The comma in "1,5" has to read as a decimal point, and "beta" repeats "Beta" in another
    // letter case, so it must not become a second entry.
    townbuilder::writeOptionsXml(path(), OptionsXml{.UserId = "123456789",
                                                    .SkinName = "Blue",
                                                    .Tabs = {{{"Beta", false}, {"Alpha", true}, {"beta", false}}},
                                                    .LastUpdate = "1,5"});
    RequestedTowns = {"Alpha"}; // from the command line: keeps its place
    world.ReadOptionsXml(path());
    EXPECT_EQ(world.UserId, "123456789");
    EXPECT_EQ(world.SkinName, "Blue");
    EXPECT_DOUBLE_EQ(world.LastUpdate, 1.5);
    // Alpha was requested already and stays first, so the file adds only Beta behind it, although
    // Beta comes first in the file.
    EXPECT_EQ(RequestedTowns, (QStringList{"Alpha", "Beta"}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OptionsFile, MissingPartsKeepTheirValues) {
    world.UserId = "keep";
    world.SkinName = "keep";
    world.LastUpdate = 2;
    // Only LastUpdate is given: 2 becomes 1.25, while the two strings keep what was set above.
    townbuilder::writeOptionsXml(path(), OptionsXml{.LastUpdate = "1.25"});
    world.ReadOptionsXml(path());
    EXPECT_EQ(world.UserId, "keep");
    EXPECT_EQ(world.SkinName, "keep");
    EXPECT_DOUBLE_EQ(world.LastUpdate, 1.25);
    EXPECT_TRUE(RequestedTowns.isEmpty());
}

TEST_F(OptionsFile, MalformedFilesGiveDefaultsSilently) {
    // One file cut off inside an element, one that is no XML, one empty, and one that is well
    // formed but has the wrong root element.
    for (const QByteArray& bytes : {QByteArray("<Options><User>"), QByteArray("not xml"), QByteArray(),
                                    QByteArray("<?xml version=\"1.0\"?><Other/>")}) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // A new world for each sample, so the checks see defaults and not values left by an
        // earlier read.
        TWorld w;
        w.ReadOptionsXml(path());
        EXPECT_TRUE(w.UserId.isEmpty());
        EXPECT_TRUE(w.SkinName.isEmpty());
        EXPECT_EQ(w.LastUpdate, 0);
    }
    TWorld w;
    w.ReadOptionsXml(dir.filePath("absent.xml"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OptionsFile, UnparsableFileIsSetAsideAndTheSaveLeavesNoTemporaries) {
    // The first sample breaks off after a complete UserId, so there is readable data before the
    // error.
    for (const QByteArray& bad : {QByteArray("<Options><User><UserId>12</UserId></User><Town"), QByteArray("not xml"),
                                  QByteArray(), QByteArray("<?xml version=\"1.0\"?><Other/>")}) {
        SCOPED_TRACE(bad.constData());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
        f.close();
        TWorld w;
        w.ReadOptionsXml(path());
        EXPECT_FALSE(QFileInfo::exists(path()));
        // The end of the new name is not fixed, hence the pattern. The bytes must survive the
        // renaming unchanged.
        const QStringList aside = QDir(dir.path()).entryList({"Options.xml.bad-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bad);
        // Without this the next pass would find two files set aside and fail the check for exactly
        // one.
        kept.remove();
    }
    // A good file stays where it is.
    world.UserId = "42";
    ASSERT_TRUE(world.SaveOptionsXml(path(), {}));
    TWorld w;
    w.ReadOptionsXml(path());
    EXPECT_EQ(w.UserId, "42");
    // The pattern needs a dot after "xml", so it finds set-aside copies and temporaries but not
    // Options.xml itself.
    EXPECT_TRUE(QDir(dir.path()).entryList({"Options.xml.*"}).isEmpty());

    // What a save killed mid-way left is gone after the next one.
    QFile stray(dir.filePath("Options.xml.k3Xq9Z"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    ASSERT_TRUE(world.SaveOptionsXml(path(), {}));
    EXPECT_FALSE(stray.exists());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OptionsFile, RoundTripKeepsIdsThatScrambleToBlanks) {
    // In the scrambler tests "13" turns into two no-break spaces. If the stored text were trimmed
    // on reading, such an id would come back empty.
    for (const char* id : {"13", "1234567890", "600000000", "500028110"}) {
        world.UserId = id;
        world.SkinName = QString::fromUtf8("Зима");
        world.Current = 1;
        // The world that reads this back has scanned no towns, so it is the save that drops
        // "Unknown" and turns "alpha" into the scanned spelling "Alpha".
        ASSERT_TRUE(world.SaveOptionsXml(path(), {"Beta", "Unknown", "alpha"}));
        TWorld back;
        // Reading adds to the list, so names from the previous id would otherwise still be in it.
        RequestedTowns.clear();
        back.ReadOptionsXml(path());
        EXPECT_EQ(back.UserId, QString(id));
        EXPECT_EQ(back.SkinName, QString::fromUtf8("Зима"));
        EXPECT_EQ(RequestedTowns, (QStringList{"Beta", "Alpha"}));
    }
}

TEST_F(OptionsFile, WrittenLayout) {
    world.UserId = "42";
    world.SkinName = "Blue";
    // Current counts in the world's own towns, not in the tabs passed to the save: 0 makes Alpha
    // active, though it is the second tab.
    world.Current = 0;
    ASSERT_TRUE(world.SaveOptionsXml(path(), {"Beta", "Alpha"}));
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(bytes));
    const QDomElement root = doc.documentElement();
    QStringList order;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) order << e.tagName();
    EXPECT_EQ(order, (QStringList{"User", "Programm", "TownTabs"}));
    const QDomElement tab = root.firstChildElement("TownTabs").firstChildElement("tab");
    EXPECT_EQ(tab.text(), "Beta");
    EXPECT_EQ(tab.attribute("Active"), "False");
    EXPECT_EQ(tab.nextSiblingElement().attribute("Active"), "True");
}

TEST_F(OptionsFile, AFailedSaveKeepsThePreviousFileAndSaysWhere) {
    world.UserId = "1";
    ASSERT_TRUE(world.SaveOptionsXml(path(), {}));
    // The save does not create missing parent folders, so this path fails and gives exactly one
    // message, which ends with the full path.
    const QString blocked = dir.filePath("no/such/folder/Options.xml");
    EXPECT_FALSE(world.SaveOptionsXml(blocked, {}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf8("Ошибка при сохранении настроек программы в: ") + blocked);
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Plain);
}

TEST(UserDataFolder, EditionTitles) {
    struct Row {
        // Titles match whatever their letter case, Cyrillic included. A title without a folder of
        // its own, or an empty one, gets "tar-vin".
        const char* title;
        const char* folder;
    } rows[] = {{"вельМОРА", "velMORA"}, {"ВЕЛЬМОРА", "velMORA"}, {"Тарвин", "tar-vin"},
                {"Лимбра", "Limbra"},    {"лимбра", "Limbra"},    {"Орнеста", "tar-vin"}, {"", "tar-vin"}};
    for (const Row& r : rows) {
        EditionTitle = QString::fromUtf8(r.title);
        QString folder;
        TWorld::GetUserDataFolder(folder);
        EXPECT_EQ(folder, qEnvironmentVariable("XDG_DATA_HOME") + "/" + r.folder + "/") << r.title;
        EXPECT_TRUE(QDir(folder).exists());
    }
}

TEST(UserDataFolder, MadeWithItsParentsOrEmptyWhenImpossible) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    EditionTitle = QString::fromUtf8("вельМОРА");
    // None of the three levels exists yet, so the call has to make the parents as well as the last
    // folder.
    qputenv("XDG_DATA_HOME", dir.filePath("fresh/account/share").toUtf8());
    QString folder;
    TWorld::GetUserDataFolder(folder);
    EXPECT_EQ(folder, dir.filePath("fresh/account/share/velMORA/"));

    QFile file(dir.filePath("plainfile"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", dir.filePath("plainfile").toUtf8());
    // The variable still holds the path from the first call, so an empty result shows that a
    // failure clears it.
    TWorld::GetUserDataFolder(folder);
    EXPECT_TRUE(folder.isEmpty());
    qputenv("XDG_DATA_HOME", saved);
}

namespace {

QByteArray nested(const QByteArray& open, int depth, const QByteArray& close) {
    QByteArray inner;
    // Each level takes seven bytes, three for the start tag and four for the end tag; depth 40000
    // gives 280000.
    inner.reserve(depth * 7);
    for (int i = 0; i < depth; ++i)
        inner += "<a>";
    for (int i = 0; i < depth; ++i)
        inner += "</a>";
    return open + inner + close;
}

} // namespace

// Deep nesting is refused at once, whether inside an entry or beside them: the
// check stops at the first element below an entry (the fourth start tag), and
// nothing of the file is taken.
TEST_F(OptionsFile, DeeplyNestedFilesAreRefusedAtTheFirstElementTooDeep) {
    for (int depth : {40000, 200000}) {
        // In the third pair the nesting stands beside an entry, and the LastUpdate of 2 that
        // follows it must not be taken either.
        for (const auto& [open, close] :
             {std::pair<QByteArray, QByteArray>{"<Options><LastUpdate>1", "</LastUpdate></Options>"},
              {"<Options><User><UserId>", "</UserId></User></Options>"},
              {"<Options>", "<LastUpdate>2</LastUpdate></Options>"}}) {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(nested(open, depth, close));
            f.close();
            TWorld w;
            // The counter runs on for the whole process, so only the difference across one read
            // means anything.
            const long long checked = plat::XmlDepthCheckedElements();
            w.ReadOptionsXml(path());
            // For the first pair the four are Options, LastUpdate and two of the nested elements.
            // The count is the same at both depths, so the work does not grow with the file.
            EXPECT_EQ(plat::XmlDepthCheckedElements() - checked, 4) << depth << open.constData();
            EXPECT_EQ(w.LastUpdate, 0);
            EXPECT_TRUE(w.UserId.isEmpty());
        }
    }
    // A value never takes in the text of an element inside it.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The inner element is on the third level, which is still allowed, so the file is read and the
    // value is 1, not 15.
    f.write("<Options><LastUpdate>1<b>5</b></LastUpdate></Options>");
    f.close();
    world.ReadOptionsXml(path());
    EXPECT_DOUBLE_EQ(world.LastUpdate, 1);
}

// Options, a group and its entry are read; one element more is refused.
TEST_F(OptionsFile, NestingAtTheLimitIsReadAndOneLevelDeeperIsNot) {
    // The second row reaches level four with Options, Programm, SkinName and b. The third does so
    // through x and y, so the limit also holds for elements the reader has no use for.
    const struct {
        const char* skin;
        bool read;
    } rows[] = {
        {"<SkinName>Blue</SkinName>", true},
        {"<SkinName>Blue<b/></SkinName>", false},
        {"<SkinName>Blue</SkinName><x><y/></x>", false},
    };
    for (const auto& r : rows) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("<Options><LastUpdate>5</LastUpdate><Programm>") + r.skin +
                "</Programm></Options>");
        f.close();
        TWorld w;
        w.ReadOptionsXml(path());
        // LastUpdate stands before the element that is too deep and still stays 0: a file is taken
        // whole or not at all.
        EXPECT_EQ(w.LastUpdate, r.read ? 5 : 0) << r.skin;
        EXPECT_EQ(w.SkinName, r.read ? QStringLiteral("Blue") : TWorld().SkinName) << r.skin;
    }
}
