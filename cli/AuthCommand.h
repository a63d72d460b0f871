#pragma once

#include <QStringList>

// velkin auth login|status|logout [--smtp|--pop3] [--issuer URL --client-id ID ...]
int runAuth(const QStringList& arguments);
