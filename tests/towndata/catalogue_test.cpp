/*
 * Checks how a tree of town folders becomes the program's list of towns, and the small parsers and
 * tables around it. The catalogue tests write info.dat files into a temporary folder, run
 * ScanTowns on it, then compare the towns by order and the messages by count and text. The
 * remaining tests call the descriptor writer, the parsers and the message tables directly.
 * ShowErrorMessages and Qt's message handler belong to the whole process, so a test that changes
 * one puts it back before the next test runs.
 */
#include "platform/fs_raw.h"
#include "tests/support/hang_guard.h"
#include "tests/support/recorders.h"
#include "townbuilder/info_dat.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using townbuilder::InfoDat;

namespace {

struct Folder {
    const char* folder;
    std::optional<InfoDat> info; // none: no info.dat
    QString fileName = "info.dat";
};

// Keeps the order of Towns, so one comparison checks both which towns were found and where each
// one stands.
QStringList names(const TWorld& w) {
    QStringList n;
    for (const auto& t : w.Towns) n.append(t->Name);
    return n;
}

} // namespace

// Googletest builds a new fixture for each test, so folders, messages and towns never carry over.
// The recorder is the message sink from construction on; a second one made inside a test would
// take its place and leave no sink when it goes.
class Catalogue : public ::testing::Test {
protected:
    void make(const std::vector<Folder>& folders) {
        for (const Folder& f : folders) {
            const QString path = QDir(dir.path()).filePath(QString::fromUtf8(f.folder));
            QDir().mkpath(path);
            if (f.info) townbuilder::writeInfoDat(path, *f.info, f.fileName);
        }
    }

    QTemporaryDir dir;
    testsupport::MessageRecorder messages;
    TWorld world;
};

// Folders sort without regard to case: "alpha-region" comes before "Beta", and "Russia" falls
// between "north" and "zeta", where byte order would put the capitals first. The town's name plays
// no part, so "Alpha" in "zeta" is last. "empty" has no info.dat and is passed over without a
// message.
TEST_F(Catalogue, TownsInSortedFolderOrderWithRegions) {
    InfoDat a{.Year = 2009, .Month = 7, .Name = "Alpha"};
    InfoDat b{.Year = 2010, .Month = 12, .Name = QString::fromUtf8("НОВГОРОДСКАЯ ОБЛАСТЬ")};
    InfoDat c{.Year = 2011, .Month = 1, .Name = QString::fromUtf8("Россия")};
    InfoDat d{.Year = 2011, .Month = 2, .Name = QString::fromUtf8("Республика Север")};
    // The descriptor is the last line of the file: the lines before it, the fields after the name
    // and the missing final line break must not disturb year 2012 and month 3.
    InfoDat e{.Year = 2012, .Month = 3, .Name = "Beta", .Extra = {"x", "12", "1", "2"},
              .EarlierLines = {"junk", ""}, .FinalLineBreak = false};
    make({{"zeta", a}, {"Beta", e}, {"alpha-region", b}, {"empty"}, {"Russia", c}, {"north", d},
          {"mixedcase", InfoDat{.Name = "Gamma"}, "Info.DAT"}});
    world.ScanTowns(dir.path());

    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(names(world), (QStringList{QString::fromUtf8("НОВГОРОДСКАЯ ОБЛАСТЬ"), "Beta", "Gamma",
                                         QString::fromUtf8("Республика Север"), QString::fromUtf8("Россия"),
                                         "Alpha"}));
    ASSERT_EQ(world.Count, 6);
    // After a scan the last town is the current one: index 5 of 6.
    EXPECT_EQ(world.Current, 5);
    for (int i = 0; i < world.Count; ++i) EXPECT_EQ(world.Towns[i]->Id, i);
    const auto region = [&](int i) { return world.Towns[i]->IsRegion; };
    EXPECT_TRUE(region(0));
    EXPECT_FALSE(region(1));
    EXPECT_TRUE(region(3));
    EXPECT_TRUE(region(4));
    EXPECT_FALSE(region(5));
    EXPECT_EQ(world.Towns[1]->Year, 2012);
    EXPECT_EQ(world.Towns[1]->Month, 3);
    EXPECT_EQ(world.Towns[5]->Folder, QDir(dir.path()).filePath("zeta"));
    EXPECT_FALSE(world.Towns[5]->Loaded);
    EXPECT_FALSE(world.Towns[5]->Opened);
}

// Four folders fail (b, c, e and g) yet share one message. "d-no-star" is not among them: its year
// and month are readable, and a name without its closing star reads as empty, which gives the ""
// between Alpha and Zeta.
TEST_F(Catalogue, DamagedDescriptorsAreSkippedWithOneMessage) {
    make({{"a-good", InfoDat{.Name = "Alpha"}},
          {"b-bad-year", InfoDat{.RawDescriptor = "20x9*7*Beta*"}},
          {"c-empty-last", InfoDat{.Name = "Gamma", .EarlierLines = {}, .FinalLineBreak = true}},
          {"d-no-star", InfoDat{.RawDescriptor = "2009*7*Delta"}},
          {"e-bad-month", InfoDat{.RawDescriptor = "2009**Eps*"}},
          {"f-good", InfoDat{.Name = "Zeta"}}});
    // An empty last line: the descriptor is followed by an empty line.
    QFile f(QDir(dir.path()).filePath("c-empty-last/info.dat"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\r\n");
    f.close();
    QFile empty(QDir(dir.path()).filePath("g-empty-file/info.dat"));
    QDir().mkpath(QDir(dir.path()).filePath("g-empty-file"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    world.ScanTowns(dir.path());
    EXPECT_EQ(names(world), (QStringList{"Alpha", "", "Zeta"}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, ErrorMessage(0));
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Information);
}

// A descriptor that is a link to a device or a pipe is skipped at once.
TEST_F(Catalogue, InfoDatThatIsNoRegularFileIsSkippedQuickly) {
    make({{"a-good", InfoDat{.Name = "Alpha"}}});
    QDir().mkpath(QDir(dir.path()).filePath("b-zero"));
    // /dev/zero opens like a file but has neither an end nor a line break, so reading it to the
    // end would never finish.
    ASSERT_TRUE(QFile::link("/dev/zero", QDir(dir.path()).filePath("b-zero/info.dat")));
    QDir().mkpath(QDir(dir.path()).filePath("c-fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(dir.path()).filePath("c-fifo/info.dat")).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    world.ScanTowns(dir.path()); // a pipe opened for reading would wait for a writer for ever
    EXPECT_LT(clock.elapsed(), testsupport::kHangGuardMs);
    EXPECT_EQ(names(world), QStringList{"Alpha"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, ErrorMessage(0));
}

TEST_F(Catalogue, DuplicateNamesBecomeTwoTowns) {
    make({{"one", InfoDat{.Name = "Alpha"}}, {"two", InfoDat{.Name = "ALPHA"}}});
    world.ScanTowns(dir.path());
    ASSERT_EQ(world.Count, 2);
    // Both towns match when case is ignored; the lookup returns the first in catalogue order.
    EXPECT_EQ(world.IndexOfTown("alpha"), 0);
    EXPECT_EQ(world.IndexOfTown(QString::fromUtf8("Омега")), -1);
}

TEST_F(Catalogue, IndexOfTownIgnoresCyrillicCase) {
    make({{"n", InfoDat{.Name = QString::fromUtf8("Новгород")}}});
    world.ScanTowns(dir.path());
    EXPECT_EQ(world.IndexOfTown(QString::fromUtf8("НОВГОРОД")), 0);
}

TEST_F(Catalogue, SilentWithoutShowErrorMessages) {
    make({{"bad", InfoDat{.RawDescriptor = "x*7*A*"}}});
    // The switch is global, so it goes back on before the check; left off, it would silence the
    // messages that other tests count.
    ShowErrorMessages = false;
    world.ScanTowns(dir.path());
    ShowErrorMessages = true;
    EXPECT_TRUE(messages.shown.empty());
}

TEST(InfoDatWriter, RefusesNamesThatWouldSplitTheLine) {
    // 0x9B at a position whose key character is 'o' scrambles to LF.
    InfoDat bad{.RawDescriptor = QString(QChar(0x203A))};
    // The reader takes the last line as the descriptor, so a line feed inside it would leave just
    // the part behind the break.
    EXPECT_THROW(townbuilder::infoDatBytes(bad), std::invalid_argument);
    EXPECT_NO_THROW(townbuilder::infoDatBytes(InfoDat{.Name = QString::fromUtf8("Город")}));
}

// A field counts only once its star closes it. "2009*7*Alpha" therefore has an empty name but
// still parses, while "2009*7" has no closed month and throws. Whatever follows the third star is
// ignored.
TEST(Descriptor, FieldsTable) {
    struct Row {
        const char* text;
        bool ok;
        int year, month;
        const char* name;
    } rows[] = {{"2009*7*Alpha*", true, 2009, 7, "Alpha"},
                {"2009*7*Alpha", true, 2009, 7, ""},
                {"2009*7*Alpha*x*12*1*2", true, 2009, 7, "Alpha"},
                {"2009*7**", true, 2009, 7, ""},
                {"2009*7", false, 0, 0, ""},
                {"", false, 0, 0, ""},
                {"*7*A*", false, 0, 0, ""}};
    for (const Row& r : rows) {
        if (!r.ok) {
            EXPECT_THROW(ParseTownDescriptor(QString::fromUtf8(r.text)), plat::ConvertError) << r.text;
            continue;
        }
        const TownDescriptor d = ParseTownDescriptor(QString::fromUtf8(r.text));
        EXPECT_EQ(d.Year, r.year) << r.text;
        EXPECT_EQ(d.Month, r.month) << r.text;
        EXPECT_EQ(d.Name, QString::fromUtf8(r.name)) << r.text;
    }
}

// Each name needs its closing semicolon, so "Alpha;Beta" gives Alpha alone, and ";;" gives two
// empty names. Underscores stand for spaces. The first argument that begins with "town=" is used
// and later ones are ignored.
TEST(CommandLine, TownParameterTable) {
    struct Row {
        QStringList args;
        QStringList towns;
    } rows[] = {
        {{"town=New_Alpha;Beta;"}, {"New Alpha", "Beta"}},
        {{"town=Alpha;Beta"}, {"Alpha"}},
        {{"town=Alpha"}, {}},
        {{"-x", "town=A;", "town=B;"}, {"A"}},
        {{"xtown=A;"}, {}},
        {{"town=;;"}, {"", ""}},
        {{}, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(ParseTownParameter(r.args), r.towns) << r.args.join(' ').toStdString();
}

TEST(Globals, MessagesAndMonths) {
    ASSERT_EQ(ErrorMessages.size(), 41u);
    // The loop stops at 39 because the last entry, 40, carries the prefix of number 37.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(ErrorMessage(i).startsWith(QStringLiteral("Error#%1:").arg(i))) << i;
    EXPECT_EQ(ErrorMessage(29), QString::fromUtf8("Error#29: Ошибка при "));
    EXPECT_TRUE(ErrorMessage(40).startsWith("Error#37:"));
    // The error kinds are no plain range: 27 lies between 19 and 28 but is Information.
    for (int i : {19, 20, 21, 22, 23, 24, 25, 26, 28}) EXPECT_EQ(ErrorMessageKind(i), plat::MsgKind::Error) << i;
    for (int i : {0, 1, 3, 14, 18, 27}) EXPECT_EQ(ErrorMessageKind(i), plat::MsgKind::Information) << i;
    EXPECT_EQ(MonthName(7), QString::fromUtf8("Июль"));
    EXPECT_EQ(MonthName(13), QString());
    // An index above 12 is not simply out of range: 13 is empty, yet 25 names December.
    EXPECT_EQ(MonthName(25), QString::fromUtf8("Декабрь"));
    EXPECT_EQ(MonthName(-1), QString());
}

TEST(Globals, ErrorFourteenIsShownWhateverTheSwitch) {
    testsupport::MessageRecorder rec;
    ShowErrorMessages = false;
    ShowErrorMessage(13);
    ShowErrorMessage(14);
    ShowErrorMessages = true;
    // Message 3 is Information by default; the kind passed here overrides that.
    ShowErrorMessage(3, plat::MsgKind::Error);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[0].text, ErrorMessage(14));
    EXPECT_EQ(rec.shown[1].kind, plat::MsgKind::Error);
}

namespace {

// A Qt message handler is a plain function pointer and can capture nothing, so the texts go to
// this static list, which outlives each test and has to be cleared before use.
QStringList& warnings() {
    static QStringList w;
    return w;
}

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) warnings().append(text);
}

} // namespace

// A town folder whose name is not UTF-8 is in no listing Qt gives and no QString path
// names it: instead of passing over it in silence, the scan says a town could not be
// read (Error#0, once) and the log names each such folder. A folder of such a name
// without info.dat is no town and passes in silence. The towns beside them are listed.
TEST_F(Catalogue, ATownFolderWhoseNameIsNotUtf8IsReported) {
    // The names break UTF-8 in different ways: FF and FE occur in no sequence, C3 needs a
    // continuation byte that 28 is not, 80 is a continuation without a start, and E2 82 stops one
    // byte short.
    const struct {
        const char* name;
        std::vector<std::pair<QByteArray, QByteArray>> folders; // raw folder name, file in it (none: empty)
        int reported;
    } cases[] = {
        {"a town", {{"b-\xFF\xFE-town", "info.dat"}}, 1},
        {"a town whose info.dat is named in capitals", {{"c-\xC3\x28", "INFO.DAT"}}, 1},
        {"two towns", {{"b-\xFF\xFE-town", "info.dat"}, {"y-\x80", "Info.dat"}}, 2},
        {"a folder without info.dat", {{"d-\xE2\x82", ""}}, 0},
        {"a folder holding something else", {{"d-\xE2\x82", "notes.txt"}}, 0},
    };
    make({{"a-good", InfoDat{.Name = "Alpha"}}, {"z-good", InfoDat{.Name = "Zeta"}}});
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    // The content is a valid descriptor, so only the folder's name can keep Beta out of the list.
    const QByteArray bytes = townbuilder::infoDatBytes(InfoDat{.Name = "Beta"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [folder, file] : c.folders) {
            ASSERT_EQ(::mkdir((root + folder).constData(), 0700), 0);
            if (file.isEmpty()) continue;
            const int fd =
                ::open((root + folder + '/' + file).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        messages.shown.clear();
        warnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        TWorld scanned;
        scanned.ScanTowns(dir.path());
        // Restored before the checks, since a failing ASSERT returns from the test and would leave
        // the recording handler installed.
        qInstallMessageHandler(previous);
        EXPECT_EQ(names(scanned), (QStringList{"Alpha", "Zeta"}));
        EXPECT_EQ(messages.texts(), c.reported > 0 ? QStringList{ErrorMessage(0)} : QStringList{});
        ASSERT_EQ(warnings().size(), c.reported) << warnings().join("|").toStdString();
        // Warning i is matched with folder i, so a case must list its folders in the order the
        // scan reports them.
        for (int i = 0; i < c.reported; ++i)
            EXPECT_TRUE(warnings()[i].contains(plat::escapedFileName(c.folders[size_t(i)].first)))
                << warnings()[i].toStdString();
        // The cases share one root and reuse names, such as "d-\xE2\x82" in the last two, so a
        // folder left behind would make the next mkdir fail. The file goes first because rmdir
        // takes only empty folders.
        for (const auto& [folder, file] : c.folders) {
            if (!file.isEmpty()) ::unlink((root + folder + '/' + file).constData());
            ASSERT_EQ(::rmdir((root + folder).constData()), 0);
        }
    }
    // The backslash is escaped too, so a name that really contains the text "\xFF" cannot be
    // mistaken for the byte FF.
    EXPECT_EQ(plat::escapedFileName("b-\xFF\\"), "b-\\xFF\\x5C");
}
