#pragma once

#include <QStringList>

// velkin send [--urgent] [--bcc] [--no-signature] [--partial] [--format text|json]
//             [--group NAME]... ADDRESS... -- TEXT
int runSend(const QStringList& arguments);
