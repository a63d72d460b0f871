#pragma once

#include <QString>
#include <map>

#include "core/Keyring.h"

// One of the passwords of the settings and the account it opens.
struct AccountPassword {
    QString protocol;  // "smtp" or "pop3"
    QString server;
    QString user;
    QString password;
};

// The keyring's key of an account, "<protocol>://<user>@<server>" with the user name
// percent-encoded, so that no two accounts share a key.
QString keyringKey(const AccountPassword& account);

// Where the passwords live between runs: in the keyring when it answers, and the settings file
// then keeps them empty; otherwise scrambled in the settings file, as without a keyring. Every
// call blocks on the keyring: run them off the UI thread, one at a time.
class PasswordKeeper {
public:
    explicit PasswordKeeper(Keyring& keyring) : keyring_(keyring) {}

    // At start, with the password as the settings file held it. A password in the file wins: the
    // keyring did not take it at the last save. An empty one is looked for in the keyring.
    void fetch(AccountPassword& account);

    // At the save, with the password to keep. True when the keyring took it, so the settings
    // file stores it empty; false when the settings file must keep it scrambled. An emptied
    // password removes the account's entry, and a changed account the entry fetched for the old
    // one. But an empty password whose start is unknown (the keyring did not answer at start)
    // may just not have been read: then no entry is touched.
    bool store(const AccountPassword& account);

private:
    // What the start learnt of one protocol's password.
    struct Start {
        bool known = false;  // the file held it, or the keyring answered
        QString foundKey;    // the key of the keyring entry it came from, if any
    };

    Keyring& keyring_;
    std::map<QString, Start> starts_;  // by protocol
};
