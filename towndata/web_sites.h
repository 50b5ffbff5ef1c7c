// The web sites the guide talks to: one per edition for the small queries, five
// for module updates. Settings of the build (VELMORA_EDITION_SITES,
// VELMORA_MODULE_SITES); tests point them at their own server.
#pragma once

#include <QString>

#include <array>

struct TWebSites {
    // "Тарвин", "вельМОРА", "Лимбра", "Орнеста": scheme and host, no final "/".
    std::array<QString, 4> Editions;
    // Indices 0 to 4 of TOptions.AfsUrl: scheme and host followed by "/".
    std::array<QString, 5> Modules;
};

// The build's values, or what a test put there.
TWebSites& WebSites();
// Puts the build's values back.
void ResetWebSites();
