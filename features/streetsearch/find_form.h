// Street, house and locality search over the current town's map: streets and
// localities from the map's dictionaries, houses from the address blocks of the
// chosen street's objects. Every choice is shown on the map at once.
#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class GuideShell;
class TCartorix;

class TfFindForm : public QDialog {
    Q_OBJECT

public:
    // Shell shows and blinks what the search finds on the map.
    explicit TfFindForm(GuideShell& Shell, QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void FilterStreetList();
    void FilterHouseList();
    void LoadStreetHouses(const QString& Street);
    void sListBox1Click();
    void sListHousesClick();
    void sComboEdit1Enter();
    void sComboEdit1Exit();
    // The navigation keys of the locality edit (Qt key codes).
    void sComboEdit1KeyUp(int Key);
    // Box := the localities whose name contains Text, without regard to case.
    void FiltrTown(const QString& Text, QListWidget* Box);
    void ShowLocality(const QString& Name);
    void sBitBtn1Click();
    void sBitBtn2Click();
    void sBitBtn1eeeClick();

    QLineEdit* sComboEdit1 = nullptr;
    QListWidget* sLTownBox = nullptr;
    QLineEdit* sEditFilter = nullptr;
    QListWidget* sListBox1 = nullptr;
    QLineEdit* sEditHouse = nullptr;
    QListWidget* sListHouses = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QPushButton* bCancel = nullptr;
    QCheckBox* sCheckShow = nullptr;

    // The hidden lists: every street but stops, the chosen street's houses, every locality.
    QStringList Streets;
    QStringList Houses;
    QStringList Towns;
    // The chosen street's objects, in map order.
    std::vector<int32_t> HouseObjects;
    QString LastTownText;

    static inline const QString kLocalityPlaceholder = QStringLiteral("Поиск по населенному пункту..");

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close act as "Закрыть".
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCartorix* map() const;
    void showPlaceholder();
    void setComboLook(bool placeholder);
    void comboEdited();
    void placeTownBox();
    void chooseTownLine();
    void filterKey(QLineEdit* edit, QListWidget* list, int key);
    QString selectedOrFirst(const QListWidget* list) const;
    // Flies to FindStreet, FindHouse and blinks it.
    void showFoundHouse();

    GuideShell& shell_;
};

// The search's results, read after the dialog closes.
inline bool FindOk = false;
inline QString FindStreet;
inline QString FindHouse;
