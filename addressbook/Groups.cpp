#include "composer/Unit1en.h"

void TForm1en::sbAjoutGroupeClick(QObject*) {}
void TForm1en::lbGroupesKeyDown(int) {}
void TForm1en::lbGroupesDblClick() {}
void TForm1en::loadGroups(const QString&) {}
void TForm1en::saveGroups(const QString&) {}
