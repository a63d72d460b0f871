#pragma once

#include <QStringList>

// velkin fetch [--delete] [--format tsv|json] [--merge] [--all]
int runFetch(const QStringList& arguments);
