// Writes a user's Options.xml as the main program reads it at start-up.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace townbuilder {

struct OptionsXml {
    std::optional<QString> UserId;   // plain id; scrambled on writing; none: no User element
    std::optional<QString> SkinName; // none: no Programm element
    std::optional<std::vector<std::pair<QString, bool>>> Tabs; // name, Active; none: no TownTabs
    std::optional<QString> LastUpdate; // written as given
};

QByteArray optionsXmlBytes(const OptionsXml& options);
void writeOptionsXml(const QString& path, const OptionsXml& options);

} // namespace townbuilder
