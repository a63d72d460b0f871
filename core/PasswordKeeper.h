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
    // keyring did not take it at the last save. An empty one is looked for in the keyring, unless
    // the account has neither server nor user name: then there is nothing to look for, and a
    // fresh installation never wakes the keyring (and its unlock prompt) for nothing.
    // False when the password stays unknown: the keyring was to be asked and did not answer.
    bool fetch(AccountPassword& account);

    // At the save, with the password to keep. True when the keyring took it, so the settings
    // file stores it empty; false when the settings file must keep it scrambled. An emptied
    // password removes the entry it came from (or, when it came from the file, a stale entry of
    // the account), and a changed account the entry of the old one. An empty password the
    // keyring could not be asked for at start may just be unread: then no entry is touched.
    bool store(const AccountPassword& account);

private:
    // What the start learnt of one protocol's password.
    struct Start {
        bool fromFile = false;  // the settings file held it
        QString foundKey;       // the key of the keyring entry it came from, if any
    };

    Keyring& keyring_;
    std::map<QString, Start> starts_;  // by protocol
};
