// The main window's print commands: each prints its kind of the current town
// through the window's own print window, in the window's card sheet, with the
// card frame the settings dialog asks for.
#include "features/printing/print_document.h"
#include "features/printing/print_preview_window.h"
#include "features/printing/print_window.h"
#include "mainwindow/form1.h"
#include "tests/support/recorders.h"
#include "tests/support/rich_tables.h"
#include "towndata/data_module.h"
#include "towndata/world.h"
#include "mainwindow/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The print window the main window made; it has no parent.
TfPrint* onlyPrintWindow() {
    // A second print window fails the test but does not end the walk, so the last one found is
    // returned.
    TfPrint* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* print = qobject_cast<TfPrint*>(w)) {
            EXPECT_EQ(found, nullptr) << "one print window, the main window's";
            found = print;
        }
    return found;
}

TEST(PrintCommands, PrintTheCurrentTownThroughTheWindowsOwnPrintWindow) {
    testsupport::MessageRecorder messages;
    TWorld world;
    TWorld* const previousWorld = World;
    World = &world;
    TfOptions options;
    // Declared before the form, so the form is destroyed while World still points at the local
    // world. The guard then puts the old pointer back before that world goes.
    const auto restore = qScopeGuard([previousWorld] { World = previousWorld; });
    auto town = std::make_unique<TTown>(1, QStringLiteral("Город"), QString(), 2026, 12);
    town->Base = std::make_unique<TBase>();
    town->Options = std::make_unique<TOptions>();
    auto card = std::make_shared<TMain>();
    card->Id = 1;
    card->Title = QStringLiteral("Порт");
    card->Memo = QStringLiteral("Грузы <b><i><u>любые</u></i></b>");
    card->Expanded = true;
    town->Base->Mains.push_back(card);
    world.Towns.push_back(std::move(town));
    world.Current = 0;

    const auto form = std::make_unique<TForm1>();
    form->SetOptionsDialog(&options);
    EXPECT_EQ(onlyPrintWindow(), nullptr) << "made on first use, not with the window";
    TfPrint& made = form->PrintWindow();
    TfPrint* print = onlyPrintWindow();
    ASSERT_EQ(print, &made);
    EXPECT_EQ(&form->PrintWindow(), print) << "made once";
    std::vector<PrintKind> kinds;
    // Takes the place of showing the preview, so the commands return at once. The kind is read
    // back from the two boxes, which shows that each command set them before the preview opened.
    print->ExecPreview = [&kinds, print](TfPrintSpravPreview& preview) {
        EXPECT_EQ(&preview, &print->Preview());
        kinds.push_back(PrintKindOf(preview.scbPrintMap->isChecked(), preview.sCheckBox2->isChecked()));
    };

    // Counted before the first print, because the bold, italic and underlined words of the memo
    // need a text style that the sheet gains only when the card is built.
    const int sheetStyles = form->RVStyle1.TextStyleCount();
    form->N2Click();
    form->N3Click();
    form->N14Click();
    EXPECT_EQ(kinds, (std::vector<PrintKind>{PrintKind::MapFragment, PrintKind::Directory,
                                             PrintKind::MapAndDirectory}));
    EXPECT_TRUE(messages.shown.empty()) << "an expanded card: nothing to ask";
    EXPECT_GT(form->RVStyle1.TextStyleCount(), sheetStyles)
        << "the marked text's style joins the window's sheet";

    const struct {
        bool checked;
        int border;
    } frames[] = {{false, 0}, {true, 1}, {false, 0}};
    // The frame is switched on and off again, so a print that kept the first or the last choice
    // would fail. Each pass changes the dialog's choice and prints anew, and the card's body
    // table, tag 200, must show the border of that pass.
    for (const auto& f : frames) {
        TOptionsChoice choice = options.Choice();
        choice.CardFrame = f.checked;
        options.ShowChoice(choice);
        form->N3Click();
        // Looked up after each print, since the print builds the body again.
        const plat::RVTable* body = testsupport::TableTagged(print->rvPrint, 200);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->BorderWidth, f.border) << f.checked;
    }
}

} // namespace
