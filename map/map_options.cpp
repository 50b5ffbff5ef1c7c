#include "map/map_options.h"

namespace zevopt {

bool atLeastSix(int32_t& slot, int32_t value) {
    slot = value < 6 ? 6 : value;
    return true;
}

bool remainder360(int32_t& slot, int32_t value) {
    // C++ % keeps the sign of the dividend, as the original's mod does.
    slot = (value < 0 || value > 359) ? value % 360 : value;
    return true;
}

bool stepLinza(double& slot, double value) {
    slot = (value < 0 || value >= 100) ? 50.0 : value;
    return true;
}

bool nonNegative(int32_t& slot, int32_t value) {
    if (value < 0) return false;
    slot = value;
    return true;
}

} // namespace zevopt
