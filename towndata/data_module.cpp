#include "towndata/data_module.h"

TDataModule1::TDataModule1() : WorldStore(std::make_unique<TWorld>()) { World = WorldStore.get(); }

TDataModule1::~TDataModule1() {
    if (World == WorldStore.get()) World = nullptr;
}
