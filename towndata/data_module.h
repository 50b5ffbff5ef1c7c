// The data module of the guide: the catalogue World and, once a town is open,
// the connections and datasets of the current town.
#pragma once

#include "towndata/world.h"

#include <QDomDocument>

#include <memory>

class TDataModule1 {
public:
    TDataModule1();
    ~TDataModule1();

    std::unique_ptr<TWorld> WorldStore;
    QDomDocument XMLDocument1;
};

inline TDataModule1* DataModule1 = nullptr;
// The catalogue; owned by DataModule1.
inline TWorld* World = nullptr;
