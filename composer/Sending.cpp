#include "composer/Unit1en.h"

void TForm1en::sbEnvoiAdrClick() {}
void TForm1en::sbEnvoiListeClick() {}
