#pragma once

#include "tests/support/ForwardingTransport.h"

// A server on this machine taken for one beyond loopback, so the guards against secrets in the
// clear can be seen without any traffic leaving the machine.
class FarTransport final : public ForwardingTransport {
public:
    using ForwardingTransport::ForwardingTransport;
    bool peerOnLoopback() const override { return false; }
};
