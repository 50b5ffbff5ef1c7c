// The search of the search page, for the features whose choices end in one (a
// suggestion or a rubric picked). The search page implements it and is handed to
// them once it is made.
#pragma once

class SearchRunner {
public:
    virtual ~SearchRunner() = default;

    // Runs the search, as the page's button "Найти" does.
    virtual void runSearch() = 0;
    // Drops the key presses still queued, so a key that ended a choice acts no further.
    virtual void flushKeyMessages() = 0;
};
