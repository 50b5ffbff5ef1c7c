// The fixed catalogue of object class names (codes 0..21 and 100..116).
#pragma once

#include <QString>

#include <utility>
#include <vector>

using TObjectClassList = std::vector<std::pair<QString, int>>;

// Clears list and fills it with the catalogue in ascending code order.
void FillObjectClasses(TObjectClassList& list);
