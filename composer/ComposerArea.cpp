#include "composer/Unit1en.h"

void TForm1en::buildComposerArea(QWidget*) {}
void TForm1en::AdrVelkinChange() {}
void TForm1en::chxUniqueClick() {}
void TForm1en::sbListeAdrClick() {}
void TForm1en::sbInitDestinClick() {}
void TForm1en::lbDestinKeyUp(QListWidget*) {}
bool TForm1en::acceptsListDrop(QObject*) const { return false; }
void TForm1en::lbDestinDragDrop(QObject*) {}
void TForm1en::AdrVelkinDragDrop(QObject*) {}
void TForm1en::AjoutSansDoublon(QListWidget*, const QString&) {}
void TForm1en::updateResetButton() {}
