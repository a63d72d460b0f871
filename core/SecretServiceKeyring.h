#pragma once

#include <chrono>

#include "core/Keyring.h"

// The desktop's keyring through the Secret Service (GNOME Keyring, KWallet's bridge, KeePassXC),
// its entries filed under the program's name. The keyring library queues every request of the
// process on the thread that made the first one, so they all run on one thread kept for them
// until the application object ends. A call waits for its answer at most `patience`, since an
// unlock prompt left unanswered must not hold the program, and no longer than the off-thread
// work it runs for is stopped. Call it off the UI thread.
class SecretServiceKeyring : public Keyring {
public:
    explicit SecretServiceKeyring(std::chrono::milliseconds patience) : patience_(patience) {}

    Reading read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;
    bool remove(const QString& key) override;

private:
    std::chrono::milliseconds patience_;
};
