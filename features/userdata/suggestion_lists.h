// The suggestion lists under the search page's rubric, street and house edits:
// typing reaches them through textEdited, the keys Up, Down, Enter and Esc steer.
#pragma once

#include "features/core/search_suggestions.h"

#include <QObject>
#include <QString>

class GuideShell;
class SearchRunner;
class QLineEdit;
class QListWidget;
class QWidget;
class TCartorix;
class TTown;

class SuggestionLists : public QObject, public SearchSuggestions {
public:
    // Makes the three lists, hidden, on Host (the tool panel).
    SuggestionLists(GuideShell& Shell, QWidget* Host);

    QListWidget* sLTopicBox = nullptr;
    QListWidget* sLStreetBox = nullptr;
    QListWidget* sLNumberBox = nullptr;
    QWidget* suggestionList(SuggestionField Field) const override;
    // The edits the lists serve, handed over by Build.
    QLineEdit* sETopic = nullptr;
    QLineEdit* sEStreet = nullptr;
    QLineEdit* sENumber = nullptr;

    // Puts the lists over the whole window and binds them to the search page's edits.
    void Build(QLineEdit* Topic, QLineEdit* Street, QLineEdit* Number);
    // The search a chosen entry runs; none until handed.
    void UseSearch(SearchRunner& Search) { search_ = &Search; }
    void PlaceSuggestionList(QListWidget* List, QLineEdit* Edit);
    void SuggestionEditTyped(QLineEdit* Edit);
    void SuggestionEditKeyUp(QLineEdit* Edit, int Key);
    void SuggestionListKeyUp(QListWidget* List, int Key);
    void SuggestionListMouseUp(QListWidget* List);
    void SuggestionListChosen(QListWidget* List, bool Mouse);
    // Kind 1 rubrics, 2 streets, 3 houses of street StreetIndex of TBase.Streets.
    void FillSuggestionList(int Kind, int StreetIndex = -1);
    void StreetClick();
    void sLStreetBoxMouseUp();
    void HouseClick();

private:
    bool offerStreetHouses(TTown& Town, const QString& Name);
    void showStreetOnMap(TCartorix* Map, const QString& Name);

    void runSearch();
    void flushKeyMessages();

    GuideShell& shell_;
    SearchRunner* search_ = nullptr;
    QString lastTopicText_;
    QString lastStreetText_;
};
