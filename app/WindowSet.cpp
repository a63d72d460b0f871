/*
 * Fills the six global window pointers and empties them in the reverse order.
 */
#include "app/WindowSet.h"

#include "addressbook/Unit2en.h"
#include "app/Unit5en.h"
#include "composer/Unit1en.h"
#include "dialogs/Unit3en.h"
#include "dialogs/Unit4en.h"
#include "reception/Unit6en.h"

void createWindows() {
    Form1en = new TForm1en;
    Configen = new TConfigen;
    NomGrpen = new TNomGrpen;
    AProposen = new TAProposen;
    msq = new Tmsq;
    Receptionen = new TReceptionen;
}

namespace {
// Takes the pointer by reference so as to clear the global itself. Deleting null does nothing, so
// destroyWindows() may run twice.
template <class Window>
void destroy(Window*& window) {
    delete window;
    window = nullptr;
}
}  // namespace

void destroyWindows() {
    destroy(Receptionen);
    destroy(msq);
    destroy(AProposen);
    destroy(NomGrpen);
    destroy(Configen);
    destroy(Form1en);
}
