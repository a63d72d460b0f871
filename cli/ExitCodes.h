#pragma once

#include <sysexits.h>

class MailError;

// The program's exit status for a mail failure: what a script can act on.
int exitCodeOf(const MailError& error);
