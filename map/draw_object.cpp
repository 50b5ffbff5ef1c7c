#include "map/draw_object.h"

TDrawObject::TDrawObject() = default;
TDrawObject::~TDrawObject() = default;
