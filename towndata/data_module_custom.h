// The second data module: the skin manager shared by all windows.
#pragma once

#include "platform/skin.h"

class TDataModuleCustom {
public:
    plat::SkinManager sSkinManager1;
};

inline TDataModuleCustom* DataModuleCustom = nullptr;
