#pragma once

#include <QStringList>

struct DiscoveryNetwork;
struct DiscoveryTimes;

// velkin setup ADDRESS: finds the servers of an address, prints them, and with --apply writes
// them into the settings file.
int runSetup(const QStringList& arguments);
// The same over the given network and times (tests).
int runSetup(const QStringList& arguments, const DiscoveryNetwork& network,
             const DiscoveryTimes& times);
