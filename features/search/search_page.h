// The tool panel's page "Поиск": the keyword, name, phone, rubric, street,
// house, site and e-mail edits with their placeholders, and the search they run
// over the current town's cards.
#pragma once

#include "features/cards/search_clause.h"
#include "features/core/guide_feature.h"
#include "features/core/search_runner.h"
#include "features/core/search_suggestions.h"

#include <QObject>
#include <QString>

#include <cstdint>

class GuideShell;
class QEvent;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TFind;
class TTown;

class TSearchPage : public QObject, public GuideFeature, public SearchRunner {
public:
    static constexpr ToolPage kToolPages[] = {
        {0, "sTabSheet2", "Поиск", 1, "ToolButton", "Поиск", nullptr, 265, 0, 0},
    };
    std::span<const ToolPage> toolPages() const override { return kToolPages; }
    // The town's last criteria back into the edits.
    void townOpened(TTown& Town) override { RestoreSearchEdits(Town); }

    // Builds the page's controls on Page (the page "Поиск" of the tool panel). An open
    // list of Suggestions (none: the page has no lists) holds a search back.
    TSearchPage(GuideShell& Shell, QWidget* Page, const SearchSuggestions* Suggestions = nullptr);

    QLineEdit* sEMegaFind = nullptr;
    QLineEdit* sETitle = nullptr;
    QLineEdit* sEPhone = nullptr;
    QLineEdit* sETopic = nullptr;
    QLineEdit* sEStreet = nullptr;
    QLineEdit* sENumber = nullptr;
    QLineEdit* sEWWW = nullptr;
    QLineEdit* sEEmail = nullptr;
    QToolButton* sSpeedButton13 = nullptr; // reset buttons of the edits, in the order above
    QToolButton* sSpeedButton20 = nullptr;
    QToolButton* sSpeedButton19 = nullptr;
    QToolButton* sSpeedButton18 = nullptr;
    QToolButton* sSpeedButton16 = nullptr;
    QToolButton* sSpeedButton21 = nullptr;
    QToolButton* sSpeedButton14 = nullptr;
    QToolButton* sSpeedButton15 = nullptr;
    QToolButton* sSpeedButton4 = nullptr; // "Показать подсказки"
    QPushButton* sBFind = nullptr;        // "Найти"
    QPushButton* sBClear = nullptr;       // "Очистить"

    // An edit's state: Tag 0 the placeholder is shown, 1 the user's text. Other
    // edits of the window with a placeholder share it.
    static int EditTag(const QLineEdit* Edit);
    static void ClearEdit(QObject* Sender);
    static void MarkEditTyped(QLineEdit* Edit);
    // The placeholder of a search edit; empty for other widgets.
    QString PlaceholderOf(const QLineEdit* Edit) const;

    void SearchEditEnter(QLineEdit* Edit);
    void SearchEditExit(QLineEdit* Edit);
    void SearchEditChange(QLineEdit* Edit);
    void SearchEditReset(QLineEdit* Edit);
    void EnterAllSearchEdits();
    void ExitAllSearchEdits();
    void sSpeedButton4Click();
    void sBClearClick();
    void sBFindClick();
    // Drops the key presses still queued, so a key that ended a choice acts no further.
    static void FlushKeyMessages();
    void runSearch() override { sBFindClick(); }
    void flushKeyMessages() override { FlushKeyMessages(); }
    // The town's last criteria back into the edits (town activation).
    void RestoreSearchEdits(TTown& Town);
    // The cards of the rubric "Автозагрузка" in the card list.
    void ShowAutoloadRubric();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* suggestionList(SuggestionField Field) const;
    // EnterAllSearchEdits for a search. An edit without the caret that shows its
    // placeholder gets it back when the search is done (ExitAllSearchEdits): only
    // its criterion is emptied, since emptying the edit and putting the
    // placeholder back would set its look (a style polish) twice for nothing seen.
    void enterSearchEdits(TFind& Find);
    void showCardList(uint8_t Mode);

    GuideShell& shell_;
    const SearchSuggestions* suggestions_;
    TCardColumnCache cardColumns_;
};
