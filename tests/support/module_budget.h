// A lower budget for the module databases a test connects, for its scope: a
// hostile file reaches it in a moment instead of in seconds.
#pragma once

#include "towndata/data_module.h"

namespace testsupport {

class ModuleBudgetScope {
public:
    explicit ModuleBudgetScope(const plat::db::QueryBudget& budget) {
        TDataModule1::ModuleQueryBudget() = budget;
    }
    ~ModuleBudgetScope() { TDataModule1::ModuleQueryBudget() = saved_; }
    ModuleBudgetScope(const ModuleBudgetScope&) = delete;
    ModuleBudgetScope& operator=(const ModuleBudgetScope&) = delete;

private:
    plat::db::QueryBudget saved_ = TDataModule1::ModuleQueryBudget();
};

} // namespace testsupport
