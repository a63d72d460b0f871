#pragma once

#include <QList>
#include <QString>

struct ServerReport;

// The reports of `velkin check`, for a reader or for tools; passwords are never in a report.
QString checkReportText(const QList<ServerReport>& reports);
QString checkReportJson(const QList<ServerReport>& reports);
