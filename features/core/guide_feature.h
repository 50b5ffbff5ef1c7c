// What every feature of the guide is to the shell. The shell keeps its features in
// one list, made in one order and gone in the reverse one, and builds the tool
// panel's pages and module buttons from the rows the features bring.
#pragma once

#include "features/core/tool_page.h"

#include <span>

class TTown;

class GuideFeature {
public:
    virtual ~GuideFeature() = default;

    // The town's life, in list order: a town read, made the current one, about to close.
    virtual void townOpened(TTown&) {}
    virtual void townActivated(TTown&) {}
    virtual void townClosing(TTown&) {}

    // The feature's rows of the tool panel's table; none for a feature without pages.
    virtual std::span<const ToolPage> toolPages() const { return {}; }
};
