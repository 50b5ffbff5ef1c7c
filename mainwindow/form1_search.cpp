#include "mainwindow/form1.h"

void TForm1::BuildSearchPage(QWidget* page) { (void)page; }

void TForm1::BuildCardList(QWidget* page) { (void)page; }
