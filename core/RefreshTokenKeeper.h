#pragma once

#include <QString>
#include <map>
#include <optional>

#include "core/Keyring.h"

// The keyring's key of one OAuth sign-in: "oauth://<user>@<issuer host and path>", the user name
// percent-encoded, so that two accounts, or two providers, never share a key.
QString refreshTokenKey(const QString& issuer, const QString& user);

// Where the refresh tokens of the OAuth sign-ins live: in the keyring when it answers; never in
// the settings file. Without a keyring a token lives in this object only, for the session.
// Every call may block on the keyring: run them off the UI thread, one at a time.
class RefreshTokenKeeper {
public:
    enum class Kept { InKeyring, ForThisSession };

    explicit RefreshTokenKeeper(Keyring& keyring) : keyring_(keyring) {}

    Kept keep(const QString& key, const QString& token);
    // The token kept under the key, from this session or the keyring; none when there is none.
    // `answer` (when given) tells whether the keyring was asked and answered.
    std::optional<QString> fetch(const QString& key, Keyring::Answer* answer = nullptr);
    // Forgets the token everywhere; false when the keyring could not be asked to.
    bool forget(const QString& key);

private:
    Keyring& keyring_;
    std::map<QString, QString> session_;  // tokens the keyring did not take, or read from it
};
