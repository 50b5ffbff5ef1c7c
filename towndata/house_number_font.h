// The size of the house numbers on a town's map follows its scale by the
// town's divisor.
#pragma once

class TCartorix;
class TOptions;

// The house-number font size of the map for Scale (Error#19 when the town's
// divisor makes none).
void UpdateHouseNumberFont(TCartorix* Map, double Scale, const TOptions& Options);
