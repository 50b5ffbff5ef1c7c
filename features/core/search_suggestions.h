// The suggestion lists under the search page's rubric, street and house edits, as
// the search page sees them: user data owns the lists and hands them to the page.
#pragma once

class QWidget;

enum class SuggestionField { Topic, Street, House };

class SearchSuggestions {
public:
    virtual ~SearchSuggestions() = default;

    // The list under the edit of field; null when there is none.
    virtual QWidget* suggestionList(SuggestionField field) const = 0;
};
