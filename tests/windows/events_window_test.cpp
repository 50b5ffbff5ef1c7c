#include "tests/windows/events_fixture.h"
