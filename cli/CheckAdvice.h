#pragma once

#include <QStringList>

struct ServerReport;

// What the program would do with the server as found, each step a short phrase
// ("start TLS with STARTTLS", "log in with AUTH LOGIN", ...). Empty when it was not reached.
QStringList plannedSteps(const ServerReport& report);
// One line per thing the user should change or know, e.g. "the server offers STARTTLS on 587;
// set the SMTP server to host:587". Empty when nothing is missing.
QStringList recommendations(const ServerReport& report);
