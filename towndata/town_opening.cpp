/*
 * Connects the shared data module to a town's databases and composes the captions shown for that
 * town. Opening a town tries a separate connection first and swaps it in only once the Town row
 * has been read; the splash texts then come from that row. Activation can build on that connection
 * and row, or make its own. When a town's page goes, the pointers into it are cleared.
 */
#include "platform/fs.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

namespace {

// Connects a fresh connection to the town's info.db and reads its Town table
// into townRow; true when both worked. The row (with its map blob) is read only
// here for the whole opening.
bool probeTownDb(plat::db::Connection& candidate, plat::db::Table& townRow, const TTown& town,
                 bool& connected) {
    // Tells the caller which step failed: still false means info.db could not be connected, true
    // with a false result means its Town table could not be read.
    connected = false;
    try {
        TDataModule1::ConnectTownDb(candidate, town, QStringLiteral("info.db"));
    } catch (const std::exception&) {
        return false;
    }
    connected = true;
    try {
        townRow.Connection_ = &candidate;
        TDataModule1::DescribeTownTable(townRow);
        townRow.Open();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Starts with a space, so the captions append it directly after the period or name.
const QString kDirectory = QStringLiteral(" телефонный справочник организаций");

} // namespace

QString LoadTownCaption(const TOptions& o) {
    if (!plat::Trim(o.PhoneKode).isEmpty())
        return EditionTitle + u' ' + o.Name + QStringLiteral(" [телефонный код: ") + o.PhoneKode +
               QStringLiteral("] за ") + o.Period + kDirectory;
    return EditionTitle + u' ' + o.Name + QStringLiteral(" за ") + o.Period + kDirectory;
}

QString ActivateTownCaption(const TOptions& o) {
    if (plat::Trim(o.PhoneKode).isEmpty())
        return EditionTitle + u' ' + o.Name + QStringLiteral(" за ") + o.Period + kDirectory;
    // Only this edition title puts the phone code in plain round brackets; others get the labelled
    // square ones. A blank code was handled above, so empty brackets do not appear.
    if (EditionTitle != QStringLiteral("Лимбра"))
        return EditionTitle + u' ' + o.Name + QStringLiteral("[телефонный код: ") + o.PhoneKode +
               QStringLiteral("] за ") + o.Period + kDirectory;
    return EditionTitle + u' ' + o.Name + u'(' + o.PhoneKode + QStringLiteral(") за ") + o.Period +
           kDirectory;
}

QString TownMapName(const TOptions& o) {
    // Cut to 255 UTF-16 units from the left, so an overlong name loses the end of the bracketed
    // address first.
    return (EditionTitle + u' ' + o.Name + kDirectory + QStringLiteral(" (") + o.Www + u')').left(255);
}

bool TWorld::ConnectOpenedTown(int index) {
    TTown* t = town(index);
    if (t == nullptr || DataModule1 == nullptr) return false;
    TDataModule1& dm = *DataModule1;
    plat::db::Connection candidate;
    // Declared after candidate, and so destroyed before it, because the table keeps a pointer to
    // that connection.
    plat::db::Table townRow;
    bool connected = false;
    if (!probeTownDb(candidate, townRow, *t, connected)) {
        if (!connected) ShowErrorMessage(3);
        return false;
    }
    // Nothing shared was touched up to here, so a failed probe leaves the previous town connected
    // and current. After the swap candidate holds the old connection, which goes when the function
    // returns.
    dm.ADOConnection1.swap(candidate);
    // Reopening the current town keeps its side databases connected; they are closed only when the
    // town changes.
    if (index != Current) dm.CloseSideConnections();
    Current = index;
    dm.TblOptions.SwapRows(townRow);
    return true;
}

bool TWorld::ReadSplashTexts() {
    if (DataModule1 == nullptr) return false;
    plat::db::Table& opt = DataModule1->TblOptions;
    try {
        // Needs the Town row in TblOptions, as ConnectOpenedTown leaves it.
        SplashCity = opt.FieldByName("Name").AsString();
        SplashVersion = MonthName(opt.FieldByName("Month").AsInteger()) + QStringLiteral(" ' ") +
                        QString::number(opt.FieldByName("Year").AsInteger());
        SplashPhoneCode = opt.FieldByName("PhoneKode").AsString();
    } catch (const std::exception&) {
        ShowErrorMessage(4);
        return false;
    }
    return true;
}

bool TWorld::ConnectActivatedTown(int index, bool rowFresh) {
    TTown* t = town(index);
    if (t == nullptr || DataModule1 == nullptr) return false;
    TDataModule1& dm = *DataModule1;
    // rowFresh says that ADOConnection1 and TblOptions already belong to this town, as after
    // ConnectOpenedTown, so neither the connection nor the row is fetched again.
    if (!rowFresh) {
        plat::db::Connection candidate;
        try {
            TDataModule1::ConnectTownDb(candidate, *t, QStringLiteral("info.db"));
        } catch (const std::exception&) {
            ShowErrorMessage(3, plat::MsgKind::Error);
            return false;
        }
        dm.ADOConnection1.swap(candidate);
    }
    // The previous town's user, transport and real-estate databases go; only
    // those of this town are connected again after.
    dm.CloseSideConnections();
    Current = index;
    if (!rowFresh) {
        try {
            dm.TblOptions.Open();
        } catch (const std::exception&) {
        }
    }
    return true;
}

bool TWorld::ConnectTownTransport(TTown& t) {
    // The checks run from cheap to costly: the folder is searched only if the town's options have
    // transport switched on. A failing connect is not caught here and reaches the caller as an
    // exception.
    if (DataModule1 == nullptr || !t.Options || !t.Options->Trnsp ||
        plat::findFileCaseInsensitive(t.Folder, QStringLiteral("transp.db")).isEmpty())
        return false;
    TDataModule1::ConnectTownDb(DataModule1->ADOTranspConnect, t, QStringLiteral("transp.db"));
    return true;
}

void TWorld::ForgetTownPage(const QObject* page) {
    // The page owns the town's map and what hangs from it: nothing may point there afterwards.
    for (const auto& t : Towns) {
        // The page is only compared, and the loop goes on after a match, so every town on that
        // page is reset.
        if (t->TabSheet != page) continue;
        t->Map = nullptr;
        t->FlyMap = nullptr;
        t->ScaleBar = nullptr;
        t->Loaded = false;
        t->Opened = false;
    }
}
