#include "reception/Unit6en.h"

TReceptionen* Receptionen = nullptr;

TReceptionen::TReceptionen(QWidget* parent) : QWidget(parent) {}
void TReceptionen::loadReceivedList(const QString&) {}
void TReceptionen::saveReceivedList(const QString&) {}
void TReceptionen::MarqueToutLu() {}
