#include "composer/Unit1en.h"

void TForm1en::buildAddressBookArea(QWidget*) {}
void TForm1en::sbCarnetAdrClick() {}
void TForm1en::lbCourrielsDblClick() {}
void TForm1en::loadAddressBook(const QString&) {}
void TForm1en::saveAddressBook(const QString&) {}
