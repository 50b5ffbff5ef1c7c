/*
 * Drives the message, file, colour and print dialogs without a person at the screen. Some cases
 * put a recorder in as the sink, queue answers in it, call a dialog function and compare what was
 * asked with what came back. The desktop case has no sink, so a timer queued before the blocking
 * call looks at the real box and accepts it. The print case builds the dialog under each skin
 * sheet and measures its widgets; what it changes in the application is undone by scope guards.
 */
#include "platform/dialogs.h"
#include "platform/screen_fit.h"
#include "platform/translations.h"
#include "tests/support/captions.h"
#include "tests/support/recorders.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

using namespace plat;

TEST(Dialogs, SinkSeesEveryBoxAndAnswers) {
    testsupport::MessageRecorder rec;
    ShowMessage("plain");
    // Queued only after the plain message has been shown, so this No can go to nothing but the
    // question.
    rec.answers = {MsgResult::No};
    EXPECT_EQ(MessageDlg("question?", MsgKind::Confirmation, MsgButtons::YesNo), MsgResult::No);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[0].kind, MsgKind::Plain);
    EXPECT_EQ(rec.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(rec.shown[1].kind, MsgKind::Confirmation);
    EXPECT_EQ(rec.texts(), (QStringList{"plain", "question?"}));
}

// A desktop box offers only its close button and stays over the window it answers.
TEST(Dialogs, DesktopBoxesHaveOnlyACloseButtonOverTheActiveWindow) {
    QWidget main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    setMessageSink(nullptr);
    Qt::WindowFlags flags;
    const QWindow* transient = nullptr;
    // ShowMessage blocks in an event loop of its own, so the check is queued beforehand. The zero
    // timer fires once that loop runs, when the box is the active modal widget; without accept()
    // the call would not return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        flags = box->windowFlags();
        // The pointer is used after the box has closed. That works because it points at the window
        // of main, which outlives the call.
        transient = box->windowHandle()->transientParent();
        box->accept();
    });
    ShowMessage("plain");
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(transient, main.windowHandle());

    // A short message under a long caption: the box is as wide as its title bar needs.
    int width = 0, titleWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        titleWidth = TitleWidth(box);
        box->accept();
    });
    showMessageBox({MsgKind::Error, QStringLiteral("Ошибка при скачивании"),
                    QStringLiteral("Демоград телефонный справочник"), MsgButtons::Ok});
    // Both widths start at 0. If the timer never reached the box, this check fails, where the next
    // one alone would pass with 0 >= 0.
    EXPECT_GT(titleWidth,
              QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Ошибка при скачивании")));
    EXPECT_GE(width, titleWidth);
}

TEST(Dialogs, FileFiltersBecomeQtFiltersInBothCases) {
    // Labels and patterns alternate between bars. Each pattern is listed in lower and then upper
    // case, so "*.JPG" becomes "*.jpg *.JPG"; "*.*" has no letters and stays single. A label that
    // already ends in its pattern must not show it twice.
    const struct {
        const char* name;
        const char* vcl;
        const char* qt;
    } rows[] = {
        {"two pairs", "Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg", "Bitmaps (*.bmp *.BMP);;JPEG (*.jpg *.JPG)"},
        {"trailing bar", "Bitmaps (*.bmp)|*.bmp|", "Bitmaps (*.bmp *.BMP)"},
        {"several patterns", "Pictures|*.bmp;*.JPG", "Pictures (*.bmp *.BMP *.jpg *.JPG)"},
        {"all files", "All (*.*)|*.*", "All (*.*)"},
        {"empty", "", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(QtFileFilter(QString::fromUtf8(r.vcl)), QString::fromUtf8(r.qt)) << r.name;
}

TEST(Dialogs, FileAndColourDialogsGoThroughTheSink) {
    testsupport::MessageRecorder rec;
    // Answers are used in order: the open dialog takes the path, the save dialog gets the empty
    // string, which counts as Cancel.
    rec.fileAnswers = {"/tmp/a.BMP", ""};
    QString name = "start";
    EXPECT_TRUE(OpenFileDialog("Open it", "Bitmaps (*.bmp)|*.bmp", name));
    EXPECT_EQ(name, "/tmp/a.BMP");
    EXPECT_FALSE(SaveFileDialog("Save it", "JPEG (*.jpg)|*.jpg|", "jpg", name));
    EXPECT_EQ(name, "/tmp/a.BMP") << "a cancelled dialog leaves the name";
    ASSERT_EQ(rec.files.size(), 2u);
    EXPECT_FALSE(rec.files[0].save);
    EXPECT_EQ(rec.files[0].title, "Open it");
    EXPECT_EQ(rec.files[0].filter, "Bitmaps (*.bmp *.BMP)");
    // The recorder holds the name as it was at the call, although the variable has since changed
    // to the chosen path.
    EXPECT_EQ(rec.files[0].fileName, "start");
    EXPECT_TRUE(rec.files[1].save);
    EXPECT_EQ(rec.files[1].defaultSuffix, "jpg");

    rec.colorAnswers = {RGB(1, 2, 3)};
    TColor c = RGB(200, 100, 50);
    EXPECT_TRUE(ColorDialog(c));
    EXPECT_EQ(c, RGB(1, 2, 3));
    EXPECT_FALSE(ColorDialog(c)) << "no answer left: Cancel";
    EXPECT_EQ(c, RGB(1, 2, 3));
    // Each dialog starts from the current colour, so the second one is asked with the (1, 2, 3)
    // that the first one set.
    EXPECT_EQ(rec.colorsAsked, (std::vector<TColor>{RGB(200, 100, 50), RGB(1, 2, 3)}));
}

// Qt's print dialog, in Russian, under every skin: the printer box shows the printer's name
// whole, and its properties button stands apart beside it.
TEST(Dialogs, ThePrintDialogShowsThePrinterWholeBesideItsPropertiesButton) {
    QTranslator* russian = installQtTranslation(*qApp);
    // The guard runs on an early ASSERT return too, so later tests do not meet Russian texts. The
    // pointer may be null, as the check further down allows for, and delete accepts that.
    const auto untranslated = qScopeGuard([russian] {
        QCoreApplication::removeTranslator(russian);
        delete russian;
    });
    QPrinter printer;
    const PrintRequest request{1, 5, nullptr};
    const QStringList sheets = testsupport::ShippedSkinSheets();
    ASSERT_EQ(sheets.size(), 3) << "the built-in look and the two packed skins";
    testsupport::ExpectDialogCaptionsWhole(
        "print", [&] { return std::shared_ptr<QDialog>(MakePrintDialog(printer, request)); }, sheets);

    // Clears the sheet even when an ASSERT leaves the loop half way, since the style belongs to
    // the whole application.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (int skin = 0; skin < sheets.size(); ++skin) {
        SCOPED_TRACE(skin);
        qApp->setStyleSheet(sheets[skin]);
        const std::unique_ptr<QPrintDialog> dialog = MakePrintDialog(printer, request);
        dialog->show();
        const auto* box = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        const auto* properties = dialog->findChild<QPushButton*>(QStringLiteral("properties"));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(properties, nullptr);
        EXPECT_FALSE(box->currentText().isEmpty());
        if (russian != nullptr) {
            // Qt marks a button's shortcut letter with an ampersand inside the text, so it is
            // taken out before comparing.
            EXPECT_EQ(properties->text().remove(u'&'), QStringLiteral("Свойства"));
        }
        // Both rectangles are brought into the dialog's coordinates, so they can be compared
        // whatever the direct parents of the two widgets are.
        const QRect b(box->mapTo(dialog.get(), QPoint()), box->size());
        const QRect p(properties->mapTo(dialog.get(), QPoint()), properties->size());
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A box ending
        // at pixel 99 and a button starting at 102 leave 102 - 99 - 1 = 2 free pixels, the least
        // that passes.
        EXPECT_GE(p.left() - b.right() - 1, 2) << "box " << b.right() << ", button " << p.left();
    }
}
