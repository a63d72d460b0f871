#pragma once

#include <QStringList>

// velkin send [--urgent] [--bcc] [--no-signature] [--group NAME]... ADDRESS... -- TEXT
int runSend(const QStringList& arguments);
