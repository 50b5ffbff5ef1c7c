/*
 * Carries a note or a text label from the map's current object into dialog controls and back.
 * Filling raises filling_, so the change handlers it sets off return instead of acting on
 * half-filled controls. The note dialog keeps its edits in the controls until Button1Click stores
 * them together, while the text dialog stores all four values at each change. Both read the
 * record, alter it, set it back, call PostObject, then mark the map dirty and redraw. The map
 * pointer comes from the latest show call and is never deleted here.
 */
#include "map/editor/editor_dialogs.h"

#include "map/cartorix.h"
#include "map/icon_library.h"
#include "map/icon_view.h"
#include "platform/rtl.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kHouseLength = 12;

// With no match findText gives -1, which clears the selection; otherwise the box would keep the
// first item, which Qt selects by itself when an empty box is filled.
void selectText(QComboBox* box, const QString& text) {
    const int i = box->findText(text, Qt::MatchFixedString); // letter case ignored
    box->setCurrentIndex(i);
}

} // namespace

// textEdited fires for user input only, so the setText inside cannot call the handler again, and
// text set by code keeps its case.
void MakeUpperCaseEdit(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = plat::AnsiUpperCase(text);
        if (upper == text) return;
        // Read before setText, which moves the cursor to the end: typing b between A and C gives
        // "AbC" with the cursor at 2, and it must return to 2, not 3.
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

TZevIcon& NoteIcons(TCartorix& map) {
    return map.ZevMapIcon() != nullptr ? *map.ZevMapIcon() : map.BuiltInIcons();
}

// ---- Note dialog --------------------------------------------------------------------

TZevZametForm::TZevZametForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ZevZametForm"));
    setWindowTitle(QStringLiteral("Заметка"));
    setModal(true);

    NameLib = new QComboBox(this);
    NameLib->setObjectName(QStringLiteral("NameLib"));
    ZevViewIcon = new TZevViewIcon(this);
    ZevViewIcon->setObjectName(QStringLiteral("ZevViewIcon"));
    ZevViewIcon->setMinimumSize(190, 130);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaxLength(kHouseLength);
    MakeUpperCaseEdit(Edit1);
    MakeUpperCaseEdit(Edit2);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Button1 = new QPushButton(QStringLiteral("Запись"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Имя библиотеки значков"), this));
    layout->addWidget(NameLib);
    layout->addWidget(ZevViewIcon, 1);
    layout->addWidget(new QLabel(QStringLiteral("Категория объекта"), this));
    layout->addWidget(ComboBox1);
    layout->addWidget(new QLabel(QStringLiteral("Адрес:"), this));
    auto* address = new QFormLayout();
    address->addRow(QStringLiteral("Улица"), Edit1);
    address->addRow(QStringLiteral("Дом"), Edit2);
    layout->addLayout(address);
    layout->addWidget(Memo1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TZevZametForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TZevZametForm::Button2Click);
    connect(NameLib, &QComboBox::currentIndexChanged, this, &TZevZametForm::NameLibChange);
}

int TZevZametForm::ShowNoteEditor(TCartorix* Map) {
    map_ = Map;
    if (map_ == nullptr) return QDialog::Rejected;
    // Clearing and refilling NameLib changes its index; without the flag NameLibChange would reset
    // the picture and overwrite LastLibrary.
    filling_ = true;
    TZEVMapZametka note;
    map_->GetZametka(note);
    Memo1->setPlainText(note.Text);
    Edit1->setText(map_->CurrentAdres.Street);
    Edit2->setText(map_->CurrentAdres.House);
    ComboBox1->clear();
    for (const auto& [name, code] : map_->ObjectClassCatalogue) ComboBox1->addItem(name, code);
    // A class not in the catalogue gives -1 and an empty box; Button1Click then leaves the
    // object's class as it was.
    ComboBox1->setCurrentIndex(ComboBox1->findData(map_->CurrentObject.Class));

    TZevIcon& icons = NoteIcons(*map_);
    ZevViewIcon->SetZevIcon(&icons);
    NameLib->clear();
    for (int i = 0; i < icons.LibraryCount(); ++i) NameLib->addItem(icons.GetLibraryName(i));
    selectText(NameLib, note.Library);
    ZevViewIcon->SetNameLib(note.Library);
    ZevViewIcon->SetNamePic(note.Picture);
    // Must be lowered before exec(), which returns only when the dialog closes; otherwise library
    // choices would be ignored throughout.
    filling_ = false;
    return exec();
}

void TZevZametForm::Button1Click() {
    if (map_ == nullptr) return;
    try {
        map_->LoadObject(map_->CurrentIndex);
    } catch (const std::out_of_range&) {
        reject(); // the note is gone: nothing to store
        return;
    }
    // Starting from the stored note keeps the values of any fields that have no control here.
    TZEVMapZametka note;
    map_->GetZametka(note);
    note.Text = Memo1->toPlainText();
    note.Library = ZevViewIcon->NameLib().left(kNoteNameCapacity);
    note.Picture = ZevViewIcon->NamePic().left(kNoteNameCapacity);
    map_->SetZametka(note);
    map_->CurrentAdres.Street = plat::Trim(Edit1->text());
    // Trimmed before the cut, so outer spaces take no room: " 12A " is stored as "12A".
    map_->CurrentAdres.House = plat::Trim(Edit2->text()).left(kHouseLength);
    if (ComboBox1->currentIndex() >= 0) map_->CurrentObject.Class = ComboBox1->currentData().toInt();
    // Comes after the address and class are written, so that they are stored together with the
    // note.
    map_->PostObject();
    map_->Dirty = true;
    map_->Redraw();
    accept();
}

void TZevZametForm::Button2Click() { reject(); }

void TZevZametForm::NameLibChange(int index) {
    if (filling_ || index < 0) return;
    ZevViewIcon->SetNameLib(NameLib->itemText(index));
    // A picture of the chosen library, never one left from the other.
    ZevViewIcon->SetNomerSelect(0);
    // Read back from the view rather than the box, so it holds the name in the view's form. It is
    // set on choosing, so it stays even if the dialog is then cancelled.
    LastLibrary = ZevViewIcon->NameLib();
}

// ---- Text dialog ------------------------------------------------------------------------

TZevTextForm::TZevTextForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ZevTextForm"));
    setWindowTitle(QStringLiteral("Текстовая метка"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);

    Ugol = new QSlider(Qt::Horizontal, this);
    Ugol->setObjectName(QStringLiteral("Ugol"));
    // 900 is 90 degrees; the range stops at 3599 because 3600 would be the same direction as 0.
    Ugol->setRange(0, 3599);
    SizeFont = new QDoubleSpinBox(this);
    SizeFont->setObjectName(QStringLiteral("SizeFont"));
    // A size outside the range is shown clamped, and the next change of any control stores the
    // clamped value: 0.5 becomes 1.
    SizeFont->setRange(1, 10000);
    SizeFont->setDecimals(2);
    VybFont = new QComboBox(this);
    VybFont->setObjectName(QStringLiteral("VybFont"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Угол наклона"), Ugol);
    layout->addRow(QStringLiteral("Размер шрифта"), SizeFont);
    layout->addRow(QStringLiteral("Шрифт"), VybFont);
    layout->addRow(QStringLiteral("Текст"), Edit1);
    layout->addRow(BitBtn1);

    connect(Edit1, &QLineEdit::textChanged, this, &TZevTextForm::Edit1Change);
    connect(Ugol, &QSlider::valueChanged, this, &TZevTextForm::Edit1Change);
    connect(SizeFont, &QDoubleSpinBox::valueChanged, this, &TZevTextForm::Edit1Change);
    connect(VybFont, &QComboBox::currentIndexChanged, this, &TZevTextForm::Edit1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
}

void TZevTextForm::ShowTextEditor(TCartorix* Map) {
    map_ = Map;
    if (map_ == nullptr) return;
    filling_ = true;
    VybFont->clear();
    // The order matters: the item's index is the value stored in text.Font, 0 for FontSystem and 1
    // for FontSystem1.
    VybFont->addItem(map_->Options().FontSystem.get());
    VybFont->addItem(map_->Options().FontSystem1.get());
    TZEVMapText text;
    map_->GetText(text);
    VybFont->setCurrentIndex(text.Font == 1 ? 1 : 0);
    Ugol->setValue(text.Angle);
    SizeFont->setValue(text.Size);
    Edit1->setText(text.Text);
    filling_ = false;
    show();
}

// Serves all four controls and rewrites every value whichever one changed. Dragging Ugol runs it,
// RecordUndo included, for each value the slider reports.
void TZevTextForm::Edit1Change() {
    // The buffer may hold another object by now (the dialog is not modal).
    if (filling_ || map_ == nullptr || !map_->CurrentObjectLoaded || map_->CurrentObject.Kind != cText) return;
    // The history keeps the object as it was: the buffer shares its payload, so
    // the entry must be taken before the text changes.
    map_->RecordUndo(map_->CurrentIndex, 0);
    TZEVMapText text;
    map_->GetText(text);
    text.Angle = Ugol->value();
    // Only index 1 gives 1; no selection (-1) falls back to font 0, as ShowTextEditor does for
    // unknown values.
    text.Font = uint8_t(VybFont->currentIndex() == 1 ? 1 : 0);
    text.Size = float(SizeFont->value());
    text.Text = Edit1->text();
    map_->SetText(text);
    // Keeps the map's separate CurrentText equal to the text just put into the buffer.
    map_->CurrentText = text;
    map_->PostObject();
    map_->Dirty = true;
    map_->Redraw();
    map_->Repaint();
}
