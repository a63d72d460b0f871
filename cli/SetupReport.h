#pragma once

#include <QString>

struct DiscoveredSetup;

// What `velkin setup` found, for a reader or for tools. `writtenTo` names the settings file the
// values went into (--apply), empty when none.
QString setupReportText(const DiscoveredSetup& setup, const QString& writtenTo);
QString setupReportJson(const DiscoveredSetup& setup, const QString& writtenTo);
