// The map's two editing dialogs: the note dialog (TZevZametForm, modal) and the
// text-label dialog (TZevTextForm, a tool window). Both edit the map's edit
// buffer (its current object) and store it back through PostObject.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class TCartorix;
class TZevIcon;
class TZevViewIcon;

class TZevZametForm : public QDialog {
    Q_OBJECT

public:
    explicit TZevZametForm(QWidget* parent = nullptr);

    // Fills the dialog from the map's current note and shows it modally; the
    // dialog's result (Accepted after "Запись").
    int ShowNoteEditor(TCartorix* Map);

    // The library last chosen in the dialog (upper case), for the next new note.
    QString LastLibrary;

    TZevViewIcon* ZevViewIcon = nullptr;
    QComboBox* NameLib = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void Button1Click();
    void Button2Click();
    void NameLibChange(int index);

    TCartorix* map_ = nullptr;
    bool filling_ = false;
};

class TZevTextForm : public QDialog {
    Q_OBJECT

public:
    explicit TZevTextForm(QWidget* parent = nullptr);

    // Fills the dialog from the map's current text and shows it (not modal).
    void ShowTextEditor(TCartorix* Map);

    QSlider* Ugol = nullptr;           // tenths of a degree
    QDoubleSpinBox* SizeFont = nullptr; // world units
    QComboBox* VybFont = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    // Every change is written into the current text and stored.
    void Edit1Change();

    TCartorix* map_ = nullptr;
    bool filling_ = false;
};

// Upper-cases what is typed into the edit, keeping the cursor (CharCase upper).
void MakeUpperCaseEdit(QLineEdit* edit);
// The map's note icon set: the attached one, else its built-in set.
TZevIcon& NoteIcons(TCartorix& map);
