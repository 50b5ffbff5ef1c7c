// The note and text dialogs driven through their tools, and the property frame,
// all headless: modal dialogs are answered by a timer, colour and file dialogs
// by the message recorder.
#include "map/editor/cartorix_property.h"
#include "map/editor/editor_dialogs.h"
#include "map/editor/map_editor.h"
#include "map/icon_library.h"
#include "map/icon_view.h"
#include "tests/map/drawing_support.h"
#include "tests/map/map_test_util.h"
#include "tests/map/painter_support.h"
#include "tests/support/focus_chain.h"
#include "tests/support/recorders.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds an editable map of 300 by 200 pixels. With the scale at 100 and the window at the origin,
// a press at (100, 80) is also the world point (100, 80).
std::unique_ptr<TCartorix> editMap() {
    auto map = makeMap(300, 200);
    map->Options().NotifyOwner = false;
    map->SetScale(100);
    map->SetXWind(0);
    map->SetYWind(0);
    // The note and text tools do nothing without this flag.
    map->Options().mpEdit = true;
    TMapEditor::Attach(*map);
    return map;
}

// Runs act on the modal dialog that the next call opens; a call that opens none
// is a failure the timer reports without blocking.
void answerModal(const std::function<void(QWidget*)>& act) {
    // Must be called before the call that opens the dialog, because that call blocks. The timer
    // then fires inside the dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        // The action has to close the dialog, or the blocked call never returns. It runs later, so
        // whatever it captures by reference must still be alive then.
        act(modal);
    });
}

// Typing as a person would, Cyrillic letters included (keyClicks takes ASCII only).
void typeText(QWidget* w, const QString& text) {
    // Each letter is sent as a key event that carries its text, so the edit's own handling, such
    // as upper-casing, runs for every letter.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Gives null when the modal dialog is of another type, which the tests check before using the
// form.
TZevZametForm* noteForm(QWidget* w) { return dynamic_cast<TZevZametForm*>(w); }

// Decodes the stored object rather than the edit buffer, so a test sees what really reached the
// map.
TZEVMapZametka noteOf(const TZEVMapObjectMem& obj) {
    TZEVMapZametka note;
    DecodeZametka(obj, note);
    return note;
}

QString textOf(const TZEVMapObjectMem& obj) {
    TZEVMapText text;
    DecodeText(obj, text);
    return text.Text;
}

} // namespace

// ---- Note dialog ------------------------------------------------------------------------------

TEST(NoteDialog, ANewNoteIsKeptOnRecordAndDroppedOnCancel) {
    auto map = editMap();
    // The map starts unarmed, yet the kept note ends up in the history: the tool itself takes care
    // of the arming.
    map->UndoArmed = false;
    answerModal([](QWidget* w) {
        TZevZametForm* form = noteForm(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Заметка");
        EXPECT_EQ(form->NameLib->currentText(), "Default") << "the first library of the map's set";
        form->Memo1->setPlainText("Встреча у входа");
        typeText(form->Edit1, "садовая");
        EXPECT_EQ(form->Edit1->text(), "САДОВАЯ") << "typed upper-case";
        typeText(form->Edit2, " 12а ");
        // Chosen by the item's data and not by its row; this value is what arrives as the object's
        // class.
        form->ComboBox1->setCurrentIndex(form->ComboBox1->findData(3));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    });
    map->NoteToolPress(100, 80);
    ASSERT_EQ(map->Objects().size(), 1u);
    const TZEVMapObjectMem& kept = map->Objects()[0];
    EXPECT_EQ(kept.Kind, cZametka);
    const TZEVMapZametka note = noteOf(kept);
    EXPECT_EQ(note.Text, "Встреча у входа");
    EXPECT_EQ(note.X, 100);
    EXPECT_EQ(note.Y, 80);
    EXPECT_EQ(note.Library.toUpper(), "DEFAULT");
    EXPECT_FALSE(note.Picture.isEmpty());
    // No picture was picked in the dialog, so the note falls back on picture 0 of the library
    // shown.
    EXPECT_EQ(note.Picture, map->BuiltInIcons().GetIconName("Default", 0)) << "its first picture";
    EXPECT_EQ(kept.Class, 3);
    TAdres adres;
    map->AddressStringsOf(kept, adres);
    EXPECT_EQ(adres.Street, "САДОВАЯ");
    // Typed as " 12а " with a lower-case letter: the spaces go and the letter is raised.
    EXPECT_EQ(adres.House, "12А") << "trimmed";
    ASSERT_EQ(map->UndoStack.size(), 1u);
    EXPECT_EQ(map->UndoStack[0].Kind, 2) << "the kept note is recorded as appended";

    answerModal([](QWidget* w) { QTest::mouseClick(noteForm(w)->Button2, Qt::LeftButton); });
    // Far enough from the first note to start a new one; a press close to a note would open that
    // note instead.
    map->NoteToolPress(250, 150);
    EXPECT_EQ(map->Objects().size(), 1u) << "the cancelled note is deleted";
    EXPECT_EQ(map->UndoStack.size(), 1u) << "and leaves no history";
}

TEST(NoteDialog, AnExistingNoteOpensWithItsContent) {
    auto map = editMap();
    answerModal([](QWidget* w) {
        noteForm(w)->Memo1->setPlainText("Первая");
        QTest::mouseClick(noteForm(w)->Button1, Qt::LeftButton);
    });
    map->NoteToolPress(100, 80);
    ASSERT_EQ(map->Objects().size(), 1u);

    // Shows that the dialog really opened; without it the checks inside the action could be
    // skipped unnoticed.
    bool opened = false;
    answerModal([&](QWidget* w) {
        opened = true;
        TZevZametForm* form = noteForm(w);
        EXPECT_EQ(form->Memo1->toPlainText(), "Первая");
        EXPECT_EQ(form->ZevViewIcon->NameLib(), "DEFAULT");
        EXPECT_EQ(form->ZevViewIcon->NomerSelect(), 0);
        // Changed and then cancelled, so the edit must stay in the dialog and not reach the stored
        // note.
        form->Memo1->setPlainText("Вторая");
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    });
    // One pixel off the anchor on both axes, so this is a hit test near the note and not an exact
    // match.
    map->NoteToolPress(101, 79);
    EXPECT_TRUE(opened);
    ASSERT_EQ(map->Objects().size(), 1u) << "an existing note is never deleted by Cancel";
    EXPECT_EQ(noteOf(map->Objects()[0]).Text, "Первая") << "and stays unchanged";

    map->Options().mpEdit = false;
    map->NoteToolPress(100, 80); // would block on a modal dialog if one opened
    map->TextToolPress(100, 80);
    EXPECT_EQ(map->Objects().size(), 1u);
}

TEST(NoteDialog, TheNoteAndTextToolsOpenTheirDialogsOnAPressOfTheMap) {
    auto map = editMap();
    // Sends a real press and release to the map widget, so the route from the selected instrument
    // to its tool is tested as well. sendEvent is synchronous: for a note the press returns only
    // once the dialog is closed.
    const auto pressAt = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), map->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map.get(), &e);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), map->mapToGlobal(QPointF(p)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map.get(), &up);
    };
    map->SetInstrument(iZametka);
    answerModal([](QWidget* w) {
        ASSERT_NE(noteForm(w), nullptr);
        QTest::mouseClick(noteForm(w)->Button1, Qt::LeftButton);
    });
    pressAt({120, 90});
    ASSERT_EQ(map->Objects().size(), 1u);
    EXPECT_EQ(map->Objects()[0].Kind, cZametka);

    map->SetInstrument(iText);
    // The text dialog is not modal, so the press returns at once and no answer is queued for it.
    pressAt({40, 40});
    // Attaching again gives the editor already on this map, which is how the test reaches the form
    // opened by the press.
    EXPECT_TRUE(TMapEditor::Attach(*map).TextForm().isVisible()) << "the text tool opens its dialog";
    TMapEditor::Attach(*map).TextForm().hide();
}

// ---- Text dialog -------------------------------------------------------------------------------

TEST(TextDialog, EveryChangeIsStoredAndAChangeRecordedAsItWas) {
    auto map = editMap();
    // Set before the press, because a new text takes its size and font from the last style when
    // the dialog opens.
    map->LastStyle.Text.Size = 14;
    map->LastStyle.Text.Font = 1;
    map->TextToolPress(50, 60);
    // The same form serves every press, so this reference is still good after the dialog is closed
    // and opened again.
    TZevTextForm& form = TMapEditor::Attach(*map).TextForm();
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Текстовая метка");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.VybFont->count(), 2);
    EXPECT_EQ(form.VybFont->currentIndex(), 1) << "the last text style";
    EXPECT_EQ(form.SizeFont->value(), 14);
    EXPECT_TRUE(map->Objects().empty()) << "an empty text is not stored";

    // Four letters are four changes, but they make one object and one undo entry; only the first
    // one appends.
    typeText(form.Edit1, "Мост");
    ASSERT_EQ(map->Objects().size(), 1u);
    EXPECT_EQ(textOf(map->Objects()[0]), "Мост");
    ASSERT_EQ(map->UndoStack.size(), 1u);
    EXPECT_EQ(map->UndoStack[0].Kind, 2) << "a new text is recorded as appended";
    form.close();

    // An existing text: the change is recorded once, as kind 0, with the text it had.
    map->TextToolPress(52, 62);
    EXPECT_EQ(form.Edit1->text(), "Мост");
    // The angle and the letter are two changes in one session. They share one undo entry, which
    // holds the state before both: the text \"Мост\" at angle 0.
    form.Ugol->setValue(900);
    typeText(form.Edit1, "ы");
    ASSERT_EQ(map->Objects().size(), 1u);
    TZEVMapText stored;
    DecodeText(map->Objects()[0], stored);
    EXPECT_EQ(stored.Text, "Мосты");
    EXPECT_EQ(stored.Angle, 900);
    ASSERT_EQ(map->UndoStack.size(), 2u);
    EXPECT_EQ(map->UndoStack[1].Kind, 0);
    ASSERT_EQ(map->UndoStack[1].Objects.size(), 1u);
    TZEVMapText before;
    DecodeText(map->UndoStack[1].Objects[0], before);
    EXPECT_EQ(before.Text, "Мост") << "taken before the change";
    EXPECT_EQ(before.Angle, 0);
    form.close();
}

// ---- Property frame ----------------------------------------------------------------------------------

namespace {

// Ties a property frame to an editable map. The map is declared first, so the frame is destroyed
// first and can detach itself from a map that still exists.
struct FrameFixture {
    FrameFixture() : map(editMap()), frame(std::make_unique<TCartorixProperty>()) {
        frame->resize(340, 900);
        map->SetCartorixProperty(frame.get());
    }
    // Puts an object straight into the list, past the edit buffer, so its fields stay exactly as
    // given and no undo entry appears. The bounds and the count in the header, which a post would
    // look after, are therefore set here.
    int add(TZEVMapObjectMem obj) {
        map->CalcObjectBounds(obj);
        map->Objects().push_back(obj);
        map->Header().ObjectCount = int32_t(map->Objects().size());
        return int(map->Objects().size()) - 1;
    }
    // Loading fills the edit buffer, the flag marks the object as selected, and only then does the
    // frame read the state; without the flag it would show its controls disabled.
    void select(int index) {
        map->LoadObject(index);
        map->SelectedObject = true;
        frame->ShowObject();
    }
    std::unique_ptr<TCartorix> map;
    std::unique_ptr<TCartorixProperty> frame;
};

// Nearly every field gets a distinct value of its own, so a control that drops or swaps one shows
// up in the round trip.
TZEVMapObjectMem building() {
    TZEVMapObjectMem o = pointObject(cPolygon, painter_test::rect(40, 40, 120, 100));
    o.ID = 17;
    o.Layer = 3;
    o.PenColor = plat::RGB(60, 40, 20);
    o.PenStyle = plat::psDashDot;
    o.Width = 2.5f;
    o.Flags = kFlagSquareCaps | kFlagTwoPass;
    o.BrushColor = plat::RGB(210, 180, 140);
    o.BrushStyle = plat::bsDiagCross;
    o.Height = 12.5f;
    o.Alpha = 200;
    return o;
}

} // namespace

TEST(PropertyFrame, AttachAndDetach) {
    auto map = editMap();
    {
        TCartorixProperty frame;
        map->SetCartorixProperty(&frame);
        EXPECT_EQ(frame.Map(), map.get());
        auto other = editMap();
        frame.SetMap(other.get());
        EXPECT_EQ(map->CartorixProperty(), nullptr) << "the old map lets it go";
        EXPECT_EQ(other->CartorixProperty(), &frame);
        // The map goes first here, so the frame must not keep a pointer to it.
        other.reset();
        EXPECT_EQ(frame.Map(), nullptr) << "a destroyed map detaches it";
        map->SetCartorixProperty(&frame);

        // A selection on the map shows in the frame.
        TZEVMapObjectMem house = building();
        map->CalcObjectBounds(house);
        map->Objects().push_back(house);
        // The object was pushed by hand, so the header's count has to be brought in line.
        map->Header().ObjectCount = 1;
        map->SelectedObject = true;
        // The point lies inside the building, and the result is the index of the object hit. The
        // frame is not told to refresh: the selection itself has to reach it.
        ASSERT_EQ(map->SelectObjectAt(60, 60), 0);
        EXPECT_EQ(frame.ID->text(), "17");
        EXPECT_EQ(frame.Ploskost1->value(), 3);
    }
    EXPECT_EQ(map->CartorixProperty(), nullptr) << "a destroyed frame detaches itself";
}

// Tab goes down the object's properties, its address, then the pages of texts, icons and images.
TEST(PropertyFrame, TabVisitsTheControlsInTheOrderTheyAreShown) {
    TCartorixProperty frame;
    const std::vector<std::string> order = {
        "ID",        "Locked",   "Ploskost",  "Ploskost1",  "HeightObject", "ZEVSpinEdit1",  "TrackBar1",
        "PenStyle",  "PenCaps",  "Border",    "BrushStyle", "AlphaTrack",   "Town",          "STREET",
        "STREET1",   "House",    "House1",    "Button1",    "FontName",     "FontSize",      "AngleText",
        "AngleText1", "EditText", "NameLib",  "ViewIcon",   "LoadImage",    "SaveImage",     "ResetImage",
        "AlphaCheckBox"};
    // The names are compared as one list, so a control that is added, renamed or moved in the tab
    // chain fails here with the full order shown.
    EXPECT_EQ(testsupport::FocusOrderBelow(&frame), order);
}

TEST(PropertyFrame, ShowsTheObjectAndAppliesItBackUnchanged) {
    FrameFixture f;
    const int i = f.add(building());
    f.select(i);
    TCartorixProperty& p = *f.frame;
    EXPECT_EQ(p.ID->text(), "17");
    EXPECT_EQ(p.Ploskost1->value(), 3);
    // The slider has no negative part, so it holds the layer plus 64: 3 becomes 67.
    EXPECT_EQ(p.Ploskost->value(), 67);
    EXPECT_EQ(p.PenStyle->currentText(), "psDashDot");
    EXPECT_EQ(p.PenCaps->currentText(), "Square");
    EXPECT_TRUE(p.Border->isChecked());
    EXPECT_EQ(p.BrushStyle->currentText(), "bsDiagCross");
    EXPECT_EQ(p.ZEVSpinEdit1->value(), 2.5);
    // The track bar holds whole numbers and shows 2 for a width of 2.5. Applying must therefore
    // take the width from the spin box, or the object would come back as 2.
    EXPECT_EQ(p.TrackBar1->value(), 2);
    EXPECT_EQ(p.Shape2->Color(), plat::RGB(210, 180, 140));
    EXPECT_EQ(p.Pages->currentIndex(), TCartorixProperty::kPageNone);
    EXPECT_TRUE(p.Shape1->isEnabled());

    // A copy and not a reference, since applying writes to this very element.
    const TZEVMapObjectMem before = f.map->Objects()[size_t(i)];
    p.ApplyToObject();
    const TZEVMapObjectMem& after = f.map->Objects()[size_t(i)];
    EXPECT_EQ(after.Layer, before.Layer);
    EXPECT_EQ(after.PenColor, before.PenColor);
    EXPECT_EQ(after.PenStyle, before.PenStyle);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Flags, before.Flags);
    EXPECT_EQ(after.BrushColor, before.BrushColor);
    EXPECT_EQ(after.BrushStyle, before.BrushStyle);
    EXPECT_EQ(after.Height, before.Height);
    EXPECT_EQ(after.Alpha, before.Alpha);
    EXPECT_EQ(after.Locked, before.Locked);
    EXPECT_EQ(pointsOf(after), pointsOf(before));

    // A text's record goes through its page and back.
    TZEVMapObjectMem label;
    label.Kind = cText;
    label.Alpha = 255;
    // The values are x, y, the angle in tenths of a degree, the font index, the size and the text.
    // The half in 7.5 shows that the size is not rounded on its way through the page.
    f.map->SetTextOf(label, {10, 20, 450, 1, 7.5f, QStringLiteral("Площадь")});
    const int t = f.add(label);
    f.select(t);
    EXPECT_EQ(p.Pages->currentIndex(), TCartorixProperty::kPageText);
    EXPECT_EQ(p.EditText->text(), "Площадь");
    EXPECT_EQ(p.AngleText1->value(), 450);
    p.ApplyToObject();
    TZEVMapText text;
    DecodeText(f.map->Objects()[size_t(t)], text);
    EXPECT_EQ(text.Text, "Площадь");
    EXPECT_EQ(text.Angle, 450);
    EXPECT_EQ(text.Font, 1);
    EXPECT_EQ(text.Size, 7.5f);
    EXPECT_EQ(text.X, 10);

    // Nothing selected, or editing off: the controls are disabled, the lock is not.
    f.map->SelectedObject = false;
    p.ShowObject();
    EXPECT_FALSE(p.Shape1->isEnabled());
    EXPECT_TRUE(p.Locked->isEnabled());
}

TEST(PropertyFrame, PairedControlsAndTheLayerScale) {
    FrameFixture f;
    const int i = f.add(building());
    f.select(i);
    TCartorixProperty& p = *f.frame;
    const struct {
        int track;
        int layer;
    } rows[] = {{0, -64}, {128, 64}, {64, 0}, {70, 6}};
    for (const auto& r : rows) {
        // Setting a control is enough: it moves its partner and writes to the stored object at
        // once, with no separate apply.
        p.Ploskost->setValue(r.track);
        EXPECT_EQ(p.Ploskost1->value(), r.layer) << r.track;
        EXPECT_EQ(f.map->Objects()[size_t(i)].Layer, r.layer) << r.track;
    }
    // The same rule the other way: -10 + 64 = 54.
    p.Ploskost1->setValue(-10);
    EXPECT_EQ(p.Ploskost->value(), 54);
    EXPECT_EQ(f.map->Objects()[size_t(i)].Layer, -10);

    p.TrackBar1->setValue(40);
    EXPECT_EQ(p.ZEVSpinEdit1->value(), 40);
    EXPECT_EQ(f.map->Objects()[size_t(i)].Width, 40);
    // The track bar stops at 100, and that cut value must not travel back to the spin box: the
    // object keeps 500.
    p.ZEVSpinEdit1->setValue(500);
    EXPECT_EQ(p.TrackBar1->value(), 100) << "the track bar stops at its end";
    EXPECT_EQ(f.map->Objects()[size_t(i)].Width, 500);

    p.PenCaps->setCurrentIndex(1); // "Standart"
    // Changing the line ends clears only the square-caps flag; the two-pass flag belongs to the
    // border box and goes with it on the next change.
    EXPECT_EQ(f.map->Objects()[size_t(i)].Flags, kFlagTwoPass);
    p.Border->setChecked(false);
    EXPECT_EQ(f.map->Objects()[size_t(i)].Flags, 0u);
    p.PenStyle->setCurrentIndex(p.PenStyle->findText("psInsideFrame"));
    EXPECT_EQ(f.map->Objects()[size_t(i)].PenStyle, 6);

    // A text's angle spin and track bar.
    TZEVMapObjectMem label;
    label.Kind = cText;
    f.map->SetTextOf(label, {10, 20, 0, 0, 5, QStringLiteral("Река")});
    const int t = f.add(label);
    f.select(t);
    // The pair is tried in both directions, and the value set last, 3599 or 359.9 degrees, is the
    // one that must be in the stored text.
    p.AngleText1->setValue(1800);
    EXPECT_EQ(p.AngleText->value(), 1800);
    p.AngleText->setValue(3599);
    EXPECT_EQ(p.AngleText1->value(), 3599);
    TZEVMapText text;
    DecodeText(f.map->Objects()[size_t(t)], text);
    EXPECT_EQ(text.Angle, 3599);
}

// The caption turns black as soon as one channel reaches 150, whatever the others are: pure blue
// at 150 gets black, while a grey of 149 in all three still gets white.
TEST(PropertyFrame, ContrastColorAt150) {
    const struct {
        plat::TColor background;
        plat::TColor caption;
    } rows[] = {{plat::RGB(149, 149, 149), plat::clWhite}, {plat::RGB(150, 0, 0), plat::clBlack},
                {plat::RGB(0, 150, 0), plat::clBlack},     {plat::RGB(0, 0, 150), plat::clBlack},
                {plat::clBlack, plat::clWhite},            {plat::clWhite, plat::clBlack}};
    for (const auto& r : rows) EXPECT_EQ(TCartorixProperty::ContrastColor(r.background), r.caption) << r.background;
}

TEST(PropertyFrame, AGroupsStyleReachesEveryNestedMember) {
    testsupport::MessageRecorder rec;
    FrameFixture f;
    TZEVMapObjectMem inner;
    inner.Kind = cGroup;
    inner.Payload = MakeShared<TPayload>();
    // The tree is a polygon beside an inner group that holds a polygon and a line, so collecting
    // every level finds four members, the inner group included.
    inner.Payload->EditMembers() = {pointObject(cPolygon, painter_test::rect(0, 0, 10, 10)),
                                    pointObject(cLine, {{0, 0}, {20, 20}})};
    inner.Count = 2;
    TZEVMapObjectMem group;
    group.Kind = cGroup;
    group.Payload = MakeShared<TPayload>();
    group.Payload->EditMembers() = {pointObject(cPolygon, painter_test::rect(30, 30, 50, 50)), inner};
    group.Count = 2;
    // Pushed without the bounds calculation, so the corners are written by hand.
    group.Bounds = {TMapPoint{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    f.map->Objects().push_back(group);
    f.map->Header().ObjectCount = 1;
    f.select(0);

    // Answers are used up in order: the first goes to the pen square, the second to the fill
    // square.
    rec.colorAnswers = {plat::RGB(250, 10, 10), plat::RGB(10, 10, 250)};
    QTest::mouseClick(f.frame->Shape1, Qt::LeftButton);
    QTest::mouseClick(f.frame->Shape2, Qt::LeftButton);
    f.frame->ZEVSpinEdit1->setValue(3);
    f.frame->HeightObject->setValue(4.5);
    ASSERT_EQ(rec.colorsAsked.size(), 2u);

    const TZEVMapObjectMem& stored = f.map->Objects()[0];
    std::vector<const TZEVMapObjectMem*> all;
    // A std::function because the lambda calls itself. It collects pointers into the stored
    // payload, which hold only until the group is changed.
    std::function<void(const TZEVMapObjectMem&)> collect = [&](const TZEVMapObjectMem& g) {
        for (const TZEVMapObjectMem& m : g.Payload->Members()) {
            all.push_back(&m);
            if (m.Kind == cGroup) collect(m);
        }
    };
    collect(stored);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(stored.PenColor, plat::RGB(250, 10, 10));
    for (const TZEVMapObjectMem* m : all) {
        EXPECT_EQ(m->PenColor, plat::RGB(250, 10, 10)) << int(m->Kind);
        EXPECT_EQ(m->BrushColor, plat::RGB(10, 10, 250)) << int(m->Kind);
        EXPECT_EQ(m->Width, 3) << int(m->Kind);
        EXPECT_EQ(m->Height, 4.5f) << int(m->Kind);
    }

    // The address goes to every member once the question is answered Yes.
    rec.answers = {plat::MsgResult::Yes};
    bool applied = false;
    f.frame->OnAfterApply = [&](QObject*) { applied = true; };
    f.frame->STREET->setEditText("ЛЕСНАЯ");
    f.frame->House->setText("5");
    QTest::mouseClick(f.frame->Button1, Qt::LeftButton);
    ASSERT_FALSE(rec.shown.empty());
    EXPECT_EQ(rec.shown.back().text, "Вы действительно хотите присвоить адрес всем объектам группы?");
    EXPECT_TRUE(applied);
    // Collected afresh after the address was applied, as the old pointers may no longer lead to
    // the stored members.
    all.clear();
    collect(f.map->Objects()[0]);
    for (const TZEVMapObjectMem* m : all) {
        TAdres a;
        f.map->AddressStringsOf(*m, a);
        EXPECT_EQ(a.Street, "ЛЕСНАЯ");
        EXPECT_EQ(a.House, "5");
    }
}

TEST(PropertyFrame, PictureOfASelectedBuilding) {
    FrameFixture f;
    // Registering the names fills the dictionaries from which the frame builds its town and street
    // lists, hence one town below.
    f.map->StreetCode(QStringLiteral("САДОВАЯ"));
    f.map->TownCode(QStringLiteral("ВЕЛМОРА"));
    TZEVMapObjectMem house = building();
    const int i = f.add(house);
    f.map->LoadObject(i);
    // The address goes through the edit buffer because objects keep codes, and the post turns
    // these strings into them.
    f.map->CurrentAdres = {QStringLiteral("ВЕЛМОРА"), QStringLiteral("САДОВАЯ"), QStringLiteral("14"), {}, {}};
    f.map->PostObject();
    f.select(i);
    f.frame->show();
    // Taken before the handlers below change the lists, so the picture shows the plain state.
    const QImage shot = f.frame->grab().toImage();
    EXPECT_EQ(f.frame->STREET->currentText(), "САДОВАЯ");
    EXPECT_EQ(f.frame->House->text(), "14");
    EXPECT_EQ(f.frame->Town->count(), 1);
    // The lists are offered to the handlers before they are shown.
    f.frame->OnBeforeLoadTown = [](QStringList& towns, bool&) { towns.append(QStringLiteral("ЗАРЕЧЬЕ")); };
    f.frame->OnBeforeLoadStreet = [](QStringList&, bool& active) { active = false; };
    f.frame->ShowObject();
    EXPECT_EQ(f.frame->Town->count(), 2);
    EXPECT_EQ(f.frame->STREET->count(), 0);
    EXPECT_EQ(f.frame->STREET->currentText(), "САДОВАЯ") << "the object's street stays shown";
    f.frame->OnBeforeLoadTown = nullptr;
    f.frame->OnBeforeLoadStreet = nullptr;
    f.frame->ShowObject();
    // The fill square shows the building's colour.
    const QPoint fill = f.frame->Shape2->mapTo(f.frame.get(), f.frame->Shape2->rect().center());
    EXPECT_EQ(shot.pixelColor(fill), QColor(210, 180, 140));
    // Pictures are written only when this variable names a directory; an ordinary run leaves
    // nothing behind.
    const QByteArray dir = qgetenv("VELMORA_SAVE_PICTURES");
    if (!dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/property-frame.png"));
}

TEST(PropertyFrame, ImagePageReadsPicturesByTheirContent) {
    testsupport::MessageRecorder rec;
    FrameFixture f;
    // Encodes a small one-colour picture in memory in the given format, so the bytes can be put
    // under any file name.
    const auto encoded = [](const char* format, QColor color) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    TZEVMapObjectMem picture;
    picture.Kind = cBitmap;
    picture.Alpha = 255;
    TBitmapBlock block;
    block.Corners = {TMapPoint{10, 10}, {90, 10}, {90, 70}, {10, 70}};
    block.Image = encoded("BMP", Qt::green);
    f.map->SetBitmapBlockOf(picture, block);
    const int i = f.add(picture);
    f.select(i);
    TCartorixProperty& p = *f.frame;
    ASSERT_EQ(p.Pages->currentIndex(), TCartorixProperty::kPageImage);
    EXPECT_TRUE(p.SaveImage->isEnabled());
    p.show(); // clicked as a person would: on a laid-out frame

    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its bytes are on disk before the dialog's
    // answer is used.
    const auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    const struct {
        const char* name;
        const char* format;
        int stored; // -1: refused, the picture stays
    } rows[] = {{"a.jpeg", "JPEG", 1}, {"b.BMP", "BMP", 0}, {"c.bmp", "JPEG", 1}, {"d.bmp", "PNG", -1}};
    for (const auto& r : rows) {
        const QByteArray bytes = encoded(r.format, Qt::blue);
        // Taken anew for each row, because a refused file must leave the picture of the row before
        // it.
        const QByteArray had = [&] {
            TBitmapBlock b;
            f.map->GetBitmapBlockOf(f.map->Objects()[size_t(i)], b);
            return b.Image;
        }();
        rec.fileAnswers = {file(r.name, bytes)};
        QTest::mouseClick(p.LoadImage, Qt::LeftButton);
        TBitmapBlock now;
        f.map->GetBitmapBlockOf(f.map->Objects()[size_t(i)], now);
        if (r.stored < 0) {
            EXPECT_EQ(now.Image, had) << r.name;
        } else {
            EXPECT_EQ(now.Image, bytes) << r.name;
            EXPECT_EQ(now.Format, r.stored) << r.name;
        }
    }
    EXPECT_EQ(rec.files.back().title, "Загрузить растр");
    EXPECT_EQ(rec.files.back().filter, "Bitmaps (*.bmp *.BMP)");

    // Saving offers the filter of the picture's format (a JPEG now).
    rec.fileAnswers = {dir.filePath("saved.jpg")};
    QTest::mouseClick(p.SaveImage, Qt::LeftButton);
    EXPECT_TRUE(rec.files.back().save);
    EXPECT_EQ(rec.files.back().filter, "JPEG (*.jpg *.JPG)");
    EXPECT_EQ(rec.files.back().defaultSuffix, "jpg");
    QFile saved(dir.filePath("saved.jpg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Every JPEG stream starts with these bytes, so the saved file holds the picture in its own
    // format.
    EXPECT_TRUE(saved.readAll().startsWith("\xFF\xD8\xFF"));

    // A click on the preview picks the transparent colour from the picture.
    QTest::mouseClick(p.ImagePreview, Qt::LeftButton, {}, p.ImagePreview->PictureRect().center());
    TBitmapBlock picked;
    f.map->GetBitmapBlockOf(f.map->Objects()[size_t(i)], picked);
    const QColor c = plat::toQColor(picked.TransparentColor);
    // Ranges and not exact values, because JPEG compression shifts the blue a little.
    EXPECT_TRUE(c.blue() > 200 && c.red() < 50) << "the blue of the picture";
    const QByteArray pictures = qgetenv("VELMORA_SAVE_PICTURES");
    if (!pictures.isEmpty()) p.grab().save(QString::fromLocal8Bit(pictures) + QStringLiteral("/property-image-page.png"));
}

TEST(PropertyFrame, StyleListsDrawTheirSamples) {
    TCartorixProperty p;
    p.Shape2->SetColor(plat::RGB(200, 0, 0));
    // Paints one list row through the combo box's delegate onto a white image, so the samples can
    // be checked without opening the list.
    const auto drawRow = [](QComboBox* box, const QString& caption) {
        QImage image(160, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette.setColor(QPalette::Base, Qt::white);
        QPainter painter(&image);
        box->itemDelegate()->paint(&painter, option, box->model()->index(box->findText(caption), 0));
        painter.end();
        return image;
    };
    const auto darkIn = [](const QImage& image, QRect r) {
        // The threshold also takes in the red fill: (200, 0, 0) has a grey value of 68. The region
        // test for the word bsClear therefore means something only together with the check before
        // it that the row is not filled red.
        return !drawing_test::BoundingBox(image.copy(r), [](QRgb c) { return qGray(c) < 90; }).isNull();
    };
    // Pen styles: a line across the item, none for psClear.
    EXPECT_TRUE(darkIn(drawRow(p.PenStyle, "psSolid"), QRect(4, 9, 20, 3)));
    EXPECT_FALSE(darkIn(drawRow(p.PenStyle, "psClear"), QRect(4, 9, 20, 3)));
    // Brush styles in the fill colour; the clear one with its word.
    const QImage solid = drawRow(p.BrushStyle, "bsSolid");
    EXPECT_EQ(solid.pixelColor(80, 10), QColor(200, 0, 0));
    const QImage clear = drawRow(p.BrushStyle, "bsClear");
    EXPECT_NE(clear.pixelColor(10, 10), QColor(200, 0, 0));
    EXPECT_TRUE(darkIn(clear, QRect(50, 4, 60, 12))) << "the word bsClear";
    // Line ends: the text for Custom, a thick line for the others.
    EXPECT_TRUE(darkIn(drawRow(p.PenCaps, "Custom"), QRect(4, 4, 60, 12)));
    EXPECT_TRUE(darkIn(drawRow(p.PenCaps, "Square"), QRect(60, 7, 40, 6)));
}

TEST(NoteDialog, TheChosenLibraryIsUsedAndRemembered) {
    // Declared before the map, which is given its address, so the set is destroyed after the map.
    TZevIcon set;
    const auto addLibrary = [&set](const char* name, const char* icon, QColor color) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "BMP");
        set.AddLibrary(QString::fromLatin1(name)).AddIcon({QString::fromLatin1(icon)}, bytes);
    };
    addLibrary("SHOPS", "BAG", Qt::red);
    addLibrary("PARKS", "TREE", Qt::green);
    auto map = editMap();
    map->SetZevMapIcon(&set);

    answerModal([](QWidget* w) {
        TZevZametForm* form = noteForm(w);
        EXPECT_EQ(form->NameLib->currentText(), "SHOPS");
        // Row 1 is PARKS, as the list follows the order in which the libraries were added.
        form->NameLib->setCurrentIndex(1);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    });
    map->NoteToolPress(40, 40);
    ASSERT_EQ(map->Objects().size(), 1u);
    TZEVMapZametka note = noteOf(map->Objects()[0]);
    EXPECT_EQ(note.Library, "PARKS");
    // The picture must change with the library; BAG does not exist in PARKS.
    EXPECT_EQ(note.Picture, "TREE") << "a picture of that library";

    answerModal([](QWidget* w) {
        EXPECT_EQ(noteForm(w)->NameLib->currentText(), "PARKS") << "the next note starts there";
        QTest::mouseClick(noteForm(w)->Button1, Qt::LeftButton);
    });
    // Away from the first note at (40, 40), so a second note is created and its dialog shows the
    // remembered library.
    map->NoteToolPress(200, 150);
    ASSERT_EQ(map->Objects().size(), 2u);
    EXPECT_EQ(noteOf(map->Objects()[1]).Library, "PARKS");
    map->SetZevMapIcon(nullptr);
}
