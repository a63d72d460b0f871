#pragma once

#include <QStringList>

// velkin check: what the servers of the settings offer and whether the stored log-ins work.
int runCheck(const QStringList& arguments);
