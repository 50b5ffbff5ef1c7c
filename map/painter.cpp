#include "map/cartorix.h"

void TCartorix::PaintObject(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Pass) {
    (void)Obj;
    (void)Canvas;
    (void)Pass;
}
