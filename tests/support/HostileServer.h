#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The connection a hostile server's behaviour drives. Every call gives up once the client has
// gone away or the test is over, so a behaviour can loop "forever" safely.
class HostilePeer {
public:
    virtual ~HostilePeer() = default;
    // Sends the bytes as they are; false once the client has gone or the test is over.
    virtual bool send(const QByteArray& bytes) = 0;
    // The client's next line without its line end; nothing when it went away or stayed silent
    // for timeoutMs.
    virtual std::optional<QByteArray> readLine(int timeoutMs = 5'000) = 0;
    // Stays silent for ms milliseconds; false when the test ended meanwhile.
    virtual bool pause(int ms) = 0;
};

using HostileBehaviour = std::function<void(HostilePeer&)>;

// A misbehaving mail server on 127.0.0.1: it accepts one connection and runs the behaviour on
// its own thread. The processor time of that thread is measured apart, so a test can bound the
// processor time its client used.
class HostileServer {
public:
    explicit HostileServer(HostileBehaviour behaviour);
    ~HostileServer();

    QString address() const;  // "127.0.0.1:<port>"
    // Ends the behaviour (the connection is closed) and returns its thread's processor time.
    std::chrono::nanoseconds stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
