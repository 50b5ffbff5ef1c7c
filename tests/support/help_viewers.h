// The help viewer windows a test has opened.
#pragma once

#include "platform/help_viewer.h"

#include <QApplication>

#include <vector>

namespace testsupport {

inline std::vector<plat::HelpViewer*> openHelpViewers() {
    std::vector<plat::HelpViewer*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = dynamic_cast<plat::HelpViewer*>(w)) out.push_back(v);
    return out;
}

inline void closeHelpViewers() {
    for (plat::HelpViewer* v : openHelpViewers()) delete v;
}

// The page text (trimmed) of the only open viewer; empty when there is none or several.
inline QString shownHelpText() {
    const auto v = openHelpViewers();
    return v.size() == 1 ? v.front()->Browser->toPlainText().trimmed() : QString();
}

} // namespace testsupport
