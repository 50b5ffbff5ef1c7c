/*
 * Finds the installed towns and carries the program's settings from one run to the next. ScanTowns
 * turns each folder with a readable info.dat into a TTown, moving Count and Current along with
 * Towns. ReadOptionsXml fills RequestedTowns, LastUpdate, UserId and SkinName; SaveOptionsXml
 * writes the last three back, with the given pages as town tabs. Saving looks the pages up in
 * Towns, so the scan has to come first. The user id is scrambled in the file and plain in memory.
 */
#include "towndata/world.h"

#include "platform/cp1251.h"
#include "platform/fs.h"
#include "platform/fs_raw.h"
#include "platform/rtl.h"
#include "platform/shell.h"
#include "platform/xml.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/scrambler.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QXmlStreamReader>

namespace {

// Text before the first "*" and the rest after it; no "*" gives an empty field
// and leaves the rest as it is.
QString takeField(QString& text) {
    const qsizetype star = text.indexOf(u'*');
    if (star < 0) return {};
    QString field = text.left(star);
    text.remove(0, star + 1);
    return field;
}

// XML 1.0 cannot carry most control characters.
bool isXmlText(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) return false;
        if (u == 0xFFFE || u == 0xFFFF) return false;
    }
    return true;
}

} // namespace

TTown* TWorld::town(int index) const {
    if (index < 0 || index >= static_cast<int>(Towns.size())) return nullptr;
    return Towns[static_cast<size_t>(index)].get();
}

TownDescriptor ParseTownDescriptor(const QString& descriptor) {
    QString rest = descriptor;
    TownDescriptor d;
    // The calls must keep this order, as each cuts its field off the front of rest:
    // "2020*3*Port*x" gives 2020, 3 and "Port", and "x" is ignored. A name without a closing "*"
    // comes out empty.
    d.Year = plat::StrToInt(takeField(rest));
    d.Month = plat::StrToInt(takeField(rest));
    d.Name = takeField(rest);
    return d;
}

std::optional<TownDescriptor> ReadInfoDat(const QString& townFolder) {
    const QString path = plat::findFileCaseInsensitive(townFolder, QStringLiteral("info.dat"));
    if (path.isEmpty()) return std::nullopt;
    std::optional<QByteArray> line = plat::lastLineOfFile(path);
    if (!line) return std::nullopt;
    // The key is applied to the raw bytes, so this has to come before the conversion from cp1251.
    ScrambleText(*line, kScrambleKey, true);
    try {
        return ParseTownDescriptor(plat::fromCp1251(*line));
    } catch (const plat::ConvertError&) {
        // A year or month that is no number gives no descriptor at all, the same result as an
        // absent file.
        return std::nullopt;
    }
}

void TWorld::ScanTowns(const QString& programFolder) {
    bool failed = false;
    const QStringList entries =
        plat::sortedEntries(programFolder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString folder = QDir(programFolder).filePath(entry);
        if (plat::findFileCaseInsensitive(folder, QStringLiteral("info.dat")).isEmpty()) continue;
        const std::optional<TownDescriptor> d = ReadInfoDat(folder);
        if (!d) {
            // One damaged town must not hide the towns after it.
            failed = true;
            continue;
        }
        // Count serves as the new town's index, so it must equal Towns.size() here: with folders
        // good, damaged, good and Count at 0, the towns get 0 and 1. Current is left on the last
        // one read.
        Towns.push_back(std::make_unique<TTown>(Count, d->Name, folder, d->Year, d->Month));
        Current = Count;
        ++Count;
    }
    // A town folder whose name is not UTF-8 cannot be opened through any path the
    // guide builds: its town is not read, and the user hears so as of a damaged one.
    for (const QByteArray& name : plat::undecodableFoldersHolding(programFolder, "info.dat")) {
        qWarning("Town folder \"%s\" is left out: its name is not valid UTF-8.",
                 qUtf8Printable(plat::escapedFileName(name)));
        failed = true;
    }
    if (failed) ShowErrorMessage(0);
}

int TWorld::IndexOfTown(const QString& townName) const {
    const QString wanted = plat::AnsiLowerCase(townName);
    for (int i = 0; i < static_cast<int>(Towns.size()); ++i)
        if (plat::AnsiLowerCase(Towns[static_cast<size_t>(i)]->Name) == wanted) return i;
    return -1;
}

QString TWorld::editionFolder(const QString& editionTitle) {
    struct Edition {
        const char* title;
        const char* folder;
    };
    // These names are parts of paths on disk, for the user's data and the search cache: with a
    // changed one the existing files are no longer found.
    static const Edition kEditions[] = {{"Тарвин", "tar-vin"}, {"вельМОРА", "velMORA"}, {"Лимбра", "Limbra"}};
    for (const Edition& e : kEditions)
        if (plat::AnsiLowerCase(editionTitle) == plat::AnsiLowerCase(QString::fromUtf8(e.title)))
            return QString::fromUtf8(e.folder);
    // Any other title shares the folder of "Тарвин".
    return QStringLiteral("tar-vin");
}

void TWorld::GetUserDataFolder(QString& folder) {
    folder.clear();
    const QString root = plat::userDataRoot();
    if (root.isEmpty()) return;
    const QString path = QDir(root).filePath(editionFolder(EditionTitle));
    // The whole chain is made: a fresh account may lack the data folder itself.
    if (!QDir().mkpath(path)) return;
    folder = path + u'/';
}

void TWorld::RunUpdater() const {
    QString program = plat::findFileCaseInsensitive(plat::programFolder(), QStringLiteral("updater"));
    if (program.isEmpty()) return;
    plat::shell().start(program, {}, {});
}

void AppendRequestedTown(QStringList& list, const QString& name) {
    const QString key = plat::AnsiLowerCase(name);
    // Case is ignored and the first spelling stays, so a town asked for twice keeps its first
    // place in the list.
    for (const QString& n : list)
        if (plat::AnsiLowerCase(n) == key) return;
    list.append(name);
}

QStringList ParseTownParameter(const QStringList& arguments) {
    QStringList towns;
    for (const QString& arg : arguments) {
        if (!arg.startsWith(QStringLiteral("town="))) continue;
        QString text = arg.mid(5);
        text.replace(u'_', u' ');
        qsizetype semi;
        // Only names closed by ";" are taken: "town=Old_Port;Bay;Hill" gives "Old Port" and "Bay".
        // The break then leaves later arguments unread.
        while ((semi = text.indexOf(u';')) >= 0) {
            towns.append(text.left(semi));
            text.remove(0, semi + 1);
        }
        break;
    }
    return towns;
}

void TWorld::ReadOptionsXml(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.read(1 << 20);
    // Options, a group, an entry: a document nested deeper is not read.
    if (!plat::XmlDepthWithin(bytes, 3)) {
        file.close();
        plat::setAsideBadFile(fileName);
        return;
    }
    // A stream reader, not a DOM: the DOM drops text nodes that look blank, and a
    // scrambled user id can consist of no-break spaces only.
    QXmlStreamReader xml(bytes);
    // What was read stays; a file that does not parse is set aside, and the close writes a fresh one.
    const auto setAsideWhenBad = qScopeGuard([&] {
        // Runs on each return below, while xml and file still exist because they were declared
        // earlier.
        if (!xml.hasError()) return;
        file.close();
        plat::setAsideBadFile(fileName);
    });
    if (!xml.readNextStartElement() || xml.name() != u"Options") {
        // Well-formed XML with another root has no parse error, so one is raised to make the guard
        // set the file aside too.
        if (!xml.hasError()) xml.raiseError(QStringLiteral("not a settings file"));
        return;
    }
    // The first element of each name counts; a repeat goes to the skipping branch.
    bool seenLast = false, seenUser = false, seenProgramm = false, seenTabs = false;
    const auto readChild = [&xml](QStringView wanted) {
        std::optional<QString> text;
        // The loop goes on after the match, up to the parent's end tag; stopping early would leave
        // the outer loop inside the parent, taking its remaining children for options.
        while (xml.readNextStartElement()) {
            if (!text && xml.name() == wanted)
                text = xml.readElementText(QXmlStreamReader::SkipChildElements);
            else
                xml.skipCurrentElement();
        }
        return text.value_or(QString());
    };
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"TownTabs" && !seenTabs) {
            seenTabs = true;
            // Whatever its element name, each child is taken as a town name, and its Active
            // attribute is not read.
            while (xml.readNextStartElement())
                AppendRequestedTown(RequestedTowns, xml.readElementText(QXmlStreamReader::SkipChildElements));
        } else if (name == u"LastUpdate" && !seenLast) {
            seenLast = true;
            double v = 0;
            if (plat::TryStrToFloat(xml.readElementText(QXmlStreamReader::SkipChildElements), v))
                LastUpdate = v;
        } else if (name == u"User" && !seenUser) {
            seenUser = true;
            QString id = readChild(u"UserId");
            // True undoes the scrambling that SaveOptionsXml applies with false; both need the
            // same key.
            ScrambleText(id, QString::fromLatin1(kScrambleKey), true);
            UserId = id;
        } else if (name == u"Programm" && !seenProgramm) {
            seenProgramm = true;
            SkinName = readChild(u"SkinName");
        } else {
            xml.skipCurrentElement();
        }
    }
}

bool TWorld::SaveOptionsXml(const QString& fileName, const QStringList& pageCaptions) {
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("Options"));
    doc.appendChild(root);

    const auto addText = [&doc](QDomElement& parent, const QString& name, const QString& text) {
        QDomElement e = doc.createElement(name);
        e.appendChild(doc.createTextNode(text));
        parent.appendChild(e);
        return e;
    };

    // ScrambleText works in place, so a copy is scrambled and UserId stays plain for the rest of
    // the run.
    QString scrambled = UserId;
    ScrambleText(scrambled, QString::fromLatin1(kScrambleKey), false);
    QDomElement user = doc.createElement(QStringLiteral("User"));
    root.appendChild(user);
    // An id that scrambles to characters XML cannot hold is left out; the next
    // start makes a new one from the machine.
    addText(user, QStringLiteral("UserId"), isXmlText(scrambled) ? scrambled : QString());

    QDomElement programm = doc.createElement(QStringLiteral("Programm"));
    root.appendChild(programm);
    addText(programm, QStringLiteral("SkinName"), SkinName);

    QDomElement tabs = doc.createElement(QStringLiteral("TownTabs"));
    root.appendChild(tabs);
    for (const QString& caption : pageCaptions) {
        const int i = IndexOfTown(caption);
        // A page that is no scanned town is left out; the others are saved under the town's own
        // spelling, in page order.
        if (i < 0) continue;
        QDomElement tab = addText(tabs, QStringLiteral("tab"), Towns[static_cast<size_t>(i)]->Name);
        tab.setAttribute(QStringLiteral("Active"), i == Current ? QStringLiteral("True") : QStringLiteral("False"));
    }
    // At 0 the element is left out, and the next read then keeps the value LastUpdate already has.
    if (LastUpdate != 0) addText(root, QStringLiteral("LastUpdate"), plat::FloatToStr(LastUpdate));

    // Written whole or not at all: a failed save keeps the previous settings.
    plat::removeStaleSaveTemporaries(fileName);
    QSaveFile out(fileName);
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok) {
        out.write(doc.toByteArray(2));
        // QSaveFile remembers a failed write and commit() then returns false, so the write needs
        // no check of its own.
        ok = out.commit();
    }
    // ShowErrorMessages silences only the message; the result reports the failure either way.
    if (!ok && ShowErrorMessages)
        plat::ShowMessage(QStringLiteral("Ошибка при сохранении настроек программы в: ") + fileName);
    return ok;
}

TTown* CurrentTown() {
    return World != nullptr ? World->currentTown() : nullptr;
}

TTown* CurrentTownWithData() {
    TTown* t = CurrentTown();
    if (t == nullptr) return nullptr;
    // Only what is missing is made, so data already loaded stays. Callers still have to test for
    // null, the result when there is no current town.
    if (!t->Base) t->Base = std::make_unique<TBase>();
    if (!t->Options) t->Options = std::make_unique<TOptions>();
    return t;
}
