#pragma once

#include <QByteArray>
#include <QList>
#include <memory>

#include "mail/LineTransport.h"

// What a WatchedTransport saw: each write as the lines it carried, and whether the server
// offered PIPELINING (in a CAPA answer or an extension greeting).
struct TransportWatch {
    QList<QList<QByteArray>> writes;
    bool pipeliningOffered = false;

    // The most lines beginning with `command` that went out in one write.
    qsizetype mostInOneWrite(const QByteArray& command) const;
};

// A real socket transport that records what the session writes and, when asked, hides the
// server's PIPELINING offer, so one server can be talked to with and without pipelining.
std::unique_ptr<LineTransport> makeWatchedTransport(std::shared_ptr<TransportWatch> watch,
                                                    bool hidePipelining);
