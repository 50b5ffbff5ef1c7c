#include "mainwindow/form1.h"

void TForm1::ViewMapObj(const std::vector<int32_t>& Indices, TCartorix* Map) {
    (void)Indices;
    (void)Map;
}

void TForm1::StartBlink(const std::vector<int32_t>& Indices, TCartorix* Map) {
    (void)Indices;
    (void)Map;
}

void TForm1::BindMapEvents(TCartorix* Map) { (void)Map; }
