/*
 * Passes each call unchanged to a socket transport it owns, so a subclass can alter one answer and
 * leave the traffic real. The inner transport is a separate object: an override is seen by callers
 * of this one, not by the inner transport's own calls.
 */
#pragma once

#include <memory>

#include "mail/LineTransport.h"

// A real socket transport behind a seam: a test overrides the one call it changes.
class ForwardingTransport : public LineTransport {
public:
    // The timeout is in milliseconds and is fixed for the life of the object.
    explicit ForwardingTransport(int timeoutMs = 5'000) : inner_(makeSocketTransport(timeoutMs)) {}

    void open(const HostPort& where) override { inner_->open(where); }
    void writeLine(const QByteArray& line) override { inner_->writeLine(line); }
    void writeLines(const QList<QByteArray>& lines) override { inner_->writeLines(lines); }
    void writeBytes(const QByteArray& bytes) override { inner_->writeBytes(bytes); }
    QByteArray readLine() override { return inner_->readLine(); }
    QByteArray readSome(qsizetype most) override { return inner_->readSome(most); }
    void startTls(const TlsTrust& trust) override { inner_->startTls(trust); }
    bool isSecure() const override { return inner_->isSecure(); }
    bool peerOnLoopback() const override { return inner_->peerOnLoopback(); }
    std::optional<TlsDetails> tlsDetails() const override { return inner_->tlsDetails(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<LineTransport> inner_;
};
