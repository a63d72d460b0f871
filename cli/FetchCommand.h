#pragma once

#include <QStringList>

// velkin fetch [--delete] [--format tsv|json] [--merge]
int runFetch(const QStringList& arguments);
